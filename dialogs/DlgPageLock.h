// CDlgPageLock: the settings page that chooses the page-lock mode of chips whose description enables
// page-lock: End-4K or 12K, one excluding the other. A click always leaves the clicked box checked,
// sets the central object's two flags, and writes both keys of "Project Function Enable Section" into
// the project option file when it exists (it is not made here). The 12K key is stored inverted.
#pragma once
#include <string>

#include "platform/ui/Dialog.h"

class COzmiInfo;
class CIcInfo;

inline constexpr int IDD_PAGE_LOCK = 5154;
inline constexpr int IDC_PAGELOCK_END4K = 5175;
inline constexpr int IDC_PAGELOCK_12K = 5176;

class CDlgPageLock : public platform::ui::Dialog {
public:
    CDlgPageLock();

protected:
    bool OnInitDialog() override;
    bool OnCommand(int id, int notify) override;
    void DoDataExchange(platform::ui::DataExchange& dx) override;

private:
    void OnEnd4K();
    void On12K();
    bool WriteKey(const char* key, int value);

    COzmiInfo* m_pOzmiInfo = nullptr;
    CIcInfo* m_pChipInfo = nullptr;
    std::string m_strOptionFile;
    int m_n12KCheck = 0;
    int m_nEnd4KCheck = 0;
};
