// CDlgDownloadTest: the settings page "Debug2" (template 5148), a test bench for the download path. It
// writes an Intel HEX file into the chip block by block (the project's own output when no file is
// named), with an optional erase in front; it writes and reads the chip ID; and it switches the
// central object's skip flags and the 12K page-lock layout.
//
// Every button connects the board and releases it again, whether it succeeded or not. The skip flags
// are saved with the project options; the 12K box also writes its key (stored inverted) at once.
#pragma once
#include <string>

#include "platform/ui/Dialog.h"

class COzmiInfo;
class CFlashCtrl;
class COzDriver;
class CIcInfo;

inline constexpr int IDD_DOWNLOAD_TEST = 5148;
inline constexpr int IDC_DLTEST_DOWNLOAD = 5127;
inline constexpr int IDC_DLTEST_ERASE = 5128;
inline constexpr int IDC_DLTEST_HEX_PATH = 5129;
inline constexpr int IDC_DLTEST_BROWSE = 5130;
inline constexpr int IDC_DLTEST_WRITE_ID = 5160;
inline constexpr int IDC_DLTEST_READ_ID = 5161;
inline constexpr int IDC_DLTEST_ID = 5085;
inline constexpr int IDC_DLTEST_SKIP_SFR = 5131;
inline constexpr int IDC_DLTEST_SKIP_XRAM = 5132;
inline constexpr int IDC_DLTEST_SKIP_PC = 5133;
inline constexpr int IDC_DLTEST_SKIP_33TO3A = 5134;
inline constexpr int IDC_DLTEST_PAGELOCK_12K = 5135;

class CDlgDownloadTest : public platform::ui::Dialog {
public:
    CDlgDownloadTest();

protected:
    bool OnInitDialog() override;
    bool OnCommand(int id, int notify) override;
    void DoDataExchange(platform::ui::DataExchange& dx) override;

private:
    void OnDownloadHex();
    void OnBrowse();
    void OnWriteId();
    void OnReadId();
    void OnSwitch(int id);
    void EnableIdButtons(bool enable);
    // The chip runs again from reset and the board is let go (the ID commands connected it).
    void RestartAndRelease();

    COzmiInfo* m_pOzmiInfo = nullptr;
    CFlashCtrl* m_pFlashCtrl = nullptr;
    COzDriver* m_pOzDriver = nullptr;
    CIcInfo* m_pChipInfo = nullptr;

    int m_nEraseFlash = 0;
    std::string m_strHexPath;
    std::string m_strId;
    int m_nSkipReadPc = 0;
    int m_nSkipReadSfr = 0;
    int m_nSkipReadXram = 0;
    int m_nSkip33To3A = 0;
    int m_nPageLock12K = 0;
};
