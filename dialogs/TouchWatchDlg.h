// The touch watch dialog: the IDE's extension-menu row "Display Touch Key AP and Run " opens it (modeless,
// one at a time). The user names where the touch-key data lie ("I:hex", "X:hex" or a symbol the IDE
// looks up), the channel count (hexadecimal) and the bits per channel (8 or 11); OK checks them, keeps
// them in the project option file ("Project Touch state") and starts the touch-key program.
//
//   ToggleTouchWatch(row)    the row's handler: opens the dialog, or closes it when it is open
//   CloseTouchWatch(record)  the row's close function (the IDE's close-all calls it too)
//   UpdateTouchWatch()       the row's update function: nothing to update
//
// A closed dialog leaves its place in the row's record for the next opening. The links the IDE's rows
// call (core/session/DialogLinks.h) are filled at load.
#pragma once
#include <string>

#include "common/HostRecords.h"
#include "platform/WinTypes.h"
#include "platform/ui/Dialog.h"

inline constexpr int IDD_TOUCH_WATCH = 5127;
inline constexpr int IDC_TOUCH_NAME = 39502;
inline constexpr int IDC_TOUCH_CHANNELS = 5039;
inline constexpr int IDC_TOUCH_BITS = 5040;
inline constexpr int IDC_TOUCH_VALUE = 5045;

inline constexpr char TOUCH_NAME_HINT[] = "Please key-in symbol name or address";
inline constexpr char TOUCH_FIND_ERROR[] = "Find error! ";
inline constexpr char TOUCH_IDATA_RANGE[] = "Idata Out of Range! ";
inline constexpr char TOUCH_XDATA_RANGE[] = "Xdata Out of Range! ";

class CTouchWatchDlg : public platform::ui::Dialog {
public:
    explicit CTouchWatchDlg(ExtMenuRow* pRow);

    LRESULT WindowProc(std::uint32_t msg, WPARAM wParam, LPARAM lParam) override;

    // The open dialog; null while none is.
    static CTouchWatchDlg* Current();

    const std::string& NameText() const { return m_strName; }
    const std::string& ChannelText() const { return m_strChannels; }
    const std::string& BitsText() const { return m_strBits; }
    const std::string& ValueText() const { return m_strValue; }

protected:
    bool OnInitDialog() override;
    bool OnCommand(int id, int notify) override;
    void OnOK() override;
    void OnCancel() override;
    void DoDataExchange(platform::ui::DataExchange& dx) override;

private:
    // Where the entry says the data lie: false (with the dialog told why) when it names nothing.
    bool ResolveName(DWORD& dwAddress, int& nKind);
    void ShowName(const char* pszText);
    // Keeps the place, lets go of the row's record and ends the window.
    void Dismiss(int nResult);

    ExtMenuRow* m_pRow;
    std::string m_strName;
    std::string m_strChannels;
    std::string m_strBits;
    std::string m_strValue;
};

void ToggleTouchWatch(ExtMenuRow* pRow);
void CloseTouchWatch(ExtMenuDialog* pDialog);
void UpdateTouchWatch();
