// CDlgPageLCD: the settings page where the user picks the chip's LCD file and LCD pattern file,
// switches the LCD view on or off, and starts the maker's LCD editor by hand ("Edit LCD File"). The
// start is the LCD editor link's own (LcdLink.h) in the page's style: every message sent and followed
// by a pause, the window that opened the settings dialog's owner as the editor's owner, the top of
// the z-order on a re-attach, and no stop after the editor's time-out. When it is done the settings
// dialog closes, and so does the window that opened it when that is a dialog (owned), never a main
// window. Every key goes to the project option file's "Project LCD state" at once.
#pragma once
#include <string>

#include "platform/ui/Dialog.h"

class COzmiInfo;
class CMessageTable;

inline constexpr int IDD_PAGE_LCD = 5125;
inline constexpr int IDC_LCD_EDIT = 5025;
inline constexpr int IDC_LCD_TIMER = 5026;
inline constexpr int IDC_LCD_TIMER_LABEL = 5027;
inline constexpr int IDC_LCD_VIEW = 5029;
inline constexpr int IDC_LCD_FILE_LABEL = 5047;
inline constexpr int IDC_LCD_FILE = 5048;
inline constexpr int IDC_LCD_FILE_BROWSE = 5049;
inline constexpr int IDC_LCD_PAT_LABEL = 5137;
inline constexpr int IDC_LCD_PAT = 5045;
inline constexpr int IDC_LCD_PAT_BROWSE = 5046;

class CDlgPageLCD : public platform::ui::Dialog {
public:
    CDlgPageLCD();
    void OnEditLcdFile();

    const std::string& LcdFile() const { return m_strLcdFile; }
    const std::string& PatternPath() const { return m_strPatternPath; }

protected:
    bool OnInitDialog() override;
    bool OnCommand(int id, int notify) override;
    void DoDataExchange(platform::ui::DataExchange& dx) override;

private:
    void OnBrowse(bool bLcdFile);
    void OnViewClick();
    void OnTimerChange();

    COzmiInfo* m_pOzmiInfo = nullptr;
    CMessageTable* m_pMessageTable = nullptr;
    std::string m_strTimer = "50";
    std::string m_strPatternPath;
    std::string m_strLcdFile;
    int m_nViewCheck = 0;
};
