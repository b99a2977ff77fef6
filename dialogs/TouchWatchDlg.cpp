/*
 * A modeless dialog that asks where the touch-key data lies and starts the touch-key program on
 * it. ToggleTouchWatch opens or closes it for an extension-menu row, whose ExtMenuDialog record
 * holds the window and its last place. OnInitDialog loads four texts from the project option
 * file's touch section, the edits keep them as typed, and OnOK checks them, writes them back and
 * calls StartTouchKeyProgram. OK, Cancel and WM_CLOSE each close through Dismiss, while the object
 * lives on in s_pTouchWatchObject until the next open or ResetTouchWatch.
 */
#include "dialogs/TouchWatchDlg.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "common/HostText.h"
#include "common/IniFile.h"
#include "core/session/CHalvorinApp.h"
#include "core/session/DialogLinks.h"
#include "core/session/DriverState.h"
#include "core/session/HostOutput.h"
#include "core/session/ProjectOptionFile.h"
#include "core/target/TargetContext.h"
#include "dialogs/DialogGlobals.h"
#include "dialogs/ExtRecordDialog.h"
#include "dialogs/TouchKeyLink.h"
#include "platform/Path.h"
#include "platform/ui/WindowRegistry.h"
#include "platform/window/Window.h"

using namespace platform::ui;

namespace {

constexpr DWORD kSymbolMask = 0x20F;
// At most 16 channels; the channel edit is read in hexadecimal, so the limit text is "10".
constexpr DWORD kMaxChannels = 0x10;
// One past the last IDATA address: an I: watch of n channels needs address + n <= 0x100.
constexpr DWORD kIdataEnd = 0x100;
// Starting texts before the option file is read; kDefaultValue replaces a stored value that is
// missing or below 1.
constexpr char kDefaultChannels[] = "1";
constexpr char kDefaultBits[] = "11";
constexpr char kDefaultValue[] = "240";

DialogTemplate TouchWatchTemplate()
{
    DialogTemplate t{IDD_TOUCH_WATCH, "Key-in symbol name for watch", 260, 200, "MS Sans Serif", 8, {}};
    t.controls = {
        {IDOK, ControlType::DefPushButton, "OK", true, true, false, false, 203, 7, 50, 14},
        {IDCANCEL, ControlType::PushButton, "Cancel", true, true, false, false, 203, 24, 50, 14},
        {-1, ControlType::Static, "TK Name or Address (Ex: \"i:0x20\" ; \"x:0xFF00\" ) :", true, true, false, false, 7,
         7, 190, 8},
        {IDC_TOUCH_NAME, ControlType::Edit, "", true, true, false, false, 7, 18, 190, 14},
        {-2, ControlType::Static, "Total TK channels : 0x", true, true, false, false, 7, 40, 90, 8},
        {IDC_TOUCH_CHANNELS, ControlType::Edit, "", true, true, false, false, 100, 38, 40, 14},
        {-3, ControlType::Static, "TK data bits(8 or 11) :", true, true, false, false, 7, 58, 90, 8},
        {IDC_TOUCH_BITS, ControlType::Edit, "", true, true, false, false, 100, 56, 40, 14},
        {-4, ControlType::Static, "TK Value:", true, true, false, false, 7, 76, 90, 8},
        {IDC_TOUCH_VALUE, ControlType::Edit, "", true, true, false, false, 100, 74, 40, 14},
        {-5, ControlType::Static,
         "8 bits: one byte per channel, the channel's TKDL[7:0], at consecutive addresses from the given address.",
         true, true, false, false, 7, 100, 246, 16},
        {-6, ControlType::Static, "11 bits: two bytes per channel, first {5'b00000, TKOVF, TKDH}, then TKDL[7:0].",
         true, true, false, false, 7, 120, 246, 16},
        {-7, ControlType::Static, "Touch-key channels on the ICE pins cannot be enabled.", true, true, false, false, 7,
         140, 246, 8},
        {-8, ControlType::Static, "After OK the user code runs freely and breakpoints are ignored.", true, true, false,
         false, 7, 156, 246, 8},
    };
    for (ControlTemplate& c : t.controls)
        if (c.nId == IDC_TOUCH_NAME)
            c.nLimitText = 255;  // what the IDE's symbol record holds
    return t;
}

// The open dialog, and the object of the last one (deleted when the next opens or the library goes:
// a dialog that closes itself is still running its handler).
CTouchWatchDlg* s_pTouchWatch = nullptr;
std::unique_ptr<CTouchWatchDlg> s_pTouchWatchObject;

std::string Trimmed(const std::string& text)
{
    // Only blanks and tabs are trimmed, at both ends; a text made only of these gives "".
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// A hexadecimal number ("20" or "0x20"), whole: false for no digits, other characters or overflow.
bool ParseHex(const std::string& text, DWORD& value)
{
    const std::string s = Trimmed(text);
    // The first character must be a hex digit, so a sign or "x20" is refused. "0x20" passes,
    // because strtoull accepts the 0x prefix in base 16.
    if (s.empty() || !std::isxdigit(static_cast<unsigned char>(s[0])))
        return false;
    errno = 0;
    char* end = nullptr;
    const unsigned long long n = std::strtoull(s.c_str(), &end, 16);
    // The whole text must be used and must fit in 32 bits, so "2G" and "100000000" both fail.
    if (errno != 0 || *end != '\0' || n > 0xFFFFFFFFull)
        return false;
    value = static_cast<DWORD>(n);
    return true;
}

bool IsHexDigits(const std::string& text)
{
    // An empty text counts as digits, so the channel edit may be cleared.
    for (char c : text)
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
    return true;
}

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

std::string ReadTouchKey(const std::string& file, const char* key)
{
    std::string value;
    GetIniValue(file.c_str(), kSectionTouchState, key, value);
    return value;
}

// Runs at static initialisation and puts this file's three entry points into g_DialogLinks.
const bool s_bLinked = [] {
    g_DialogLinks.pfnToggleTouchWatch = &ToggleTouchWatch;
    g_DialogLinks.pfnUpdateTouchWatch = &UpdateTouchWatch;
    g_DialogLinks.pfnCloseTouchWatch = &CloseTouchWatch;
    return true;
}();

}  // namespace

CTouchWatchDlg::CTouchWatchDlg(ExtMenuRow* pRow) : Dialog(TouchWatchTemplate()), m_pRow(pRow) { }

CTouchWatchDlg* CTouchWatchDlg::Current() { return s_pTouchWatch; }

void CTouchWatchDlg::DoDataExchange(DataExchange& dx)
{
    dx.Text(IDC_TOUCH_NAME, m_strName);
    dx.Text(IDC_TOUCH_CHANNELS, m_strChannels);
    dx.Text(IDC_TOUCH_BITS, m_strBits);
    dx.Text(IDC_TOUCH_VALUE, m_strValue);
}

bool CTouchWatchDlg::OnInitDialog()
{
    ExtMenuDialog* pRecord = m_pRow ? m_pRow->pDialog : nullptr;
    // A record whose rcPlace.left is -1 has no saved place; otherwise the dialog reopens where
    // Dismiss last left it.
    if (!pRecord || pRecord->rcPlace.left == -1)
        CenterWindow();
    else
        MoveWindow(pRecord->rcPlace);

    m_strName = TOUCH_NAME_HINT;
    m_strChannels = kDefaultChannels;
    m_strBits = kDefaultBits;
    m_strValue.clear();
    const std::string file = ProjectOptionFilePath();
    // Without the file, the value text stays empty and the other three keep their defaults.
    if (!file.empty() && platform::FileExists(platform::ToNativePath(file))) {
        if (std::string v = ReadTouchKey(file, kKeyTouchVarName); !v.empty())
            m_strName = v;
        if (std::string v = ReadTouchKey(file, kKeyTouchVarLen); !v.empty())
            m_strChannels = v;
        if (std::string v = ReadTouchKey(file, kKeyTouchVarBit); !v.empty())
            m_strBits = v;
        // atoi gives 0 for an empty or non-numeric entry, so that case and any value of 0 or below
        // become 240.
        const int nValue = std::atoi(ReadTouchKey(file, kKeyTouchValve).c_str());
        m_strValue = nValue < 1 ? kDefaultValue : std::to_string(nValue);
    }
    // The edits' change handlers see the same texts and keep them.
    UpdateData(false);
    return true;
}

bool CTouchWatchDlg::OnCommand(int id, int notify)
{
    switch (id) {
    case IDC_TOUCH_NAME:
        if (notify == EN_CHANGE)
            m_strName = GetDlgItemText(IDC_TOUCH_NAME);
        else if (notify == EN_SETFOCUS &&
                 (m_strName == TOUCH_NAME_HINT || m_strName == TOUCH_XDATA_RANGE || m_strName == TOUCH_IDATA_RANGE ||
                  m_strName == TOUCH_FIND_ERROR)) {
            m_strName.clear();
            SetDlgItemText(IDC_TOUCH_NAME, "");
        }
        return true;
    case IDC_TOUCH_CHANNELS:
        if (notify == EN_CHANGE) {
            const std::string text = GetDlgItemText(IDC_TOUCH_CHANNELS);
            // Only hex digits are kept; typing 'g' after "1" puts "1" back.
            if (IsHexDigits(text))
                m_strChannels = text;
            else  // back to the last good text (which raises this once more, with it)
                SetDlgItemText(IDC_TOUCH_CHANNELS, IsHexDigits(m_strChannels) ? m_strChannels : "");
        }
        return true;
    case IDC_TOUCH_BITS:
        if (notify == EN_CHANGE)
            m_strBits = GetDlgItemText(IDC_TOUCH_BITS);
        return true;
    case IDC_TOUCH_VALUE:
        if (notify == EN_CHANGE)
            m_strValue = GetDlgItemText(IDC_TOUCH_VALUE);
        return true;
    default: return Dialog::OnCommand(id, notify);
    }
}

void CTouchWatchDlg::ShowName(const char* pszText)
{
    m_strName = pszText;
    SetDlgItemText(IDC_TOUCH_NAME, pszText);
}

bool CTouchWatchDlg::ResolveName(DWORD& dwAddress, int& nKind)
{
    // Prefixes and hex digits are matched on an upper-case copy, so "i:0x20" and "I:0X20" both
    // give 0x20; the symbol lookup uses the name as typed.
    std::string upper = m_strName;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const CIcInfo& chip = TargetChip();
    bool bValid = false;
    if (StartsWith(upper, "I:")) {
        bValid = ParseHex(upper.substr(2), dwAddress) && dwAddress <= 0xFF;
        nKind = TOUCH_KIND_IDATA;
    } else if (StartsWith(upper, "X:")) {
        // The start check comes first, so dwAddress - XRAM_SADDR cannot wrap; the last valid
        // address is XRAM_SADDR + XRAM_SIZE - 1.
        bValid = ParseHex(upper.substr(2), dwAddress) && dwAddress >= chip.XRAM_SADDR &&
            dwAddress - chip.XRAM_SADDR < chip.XRAM_SIZE;
        nKind = TOUCH_KIND_XDATA;
    } else if (const std::string hostName = ToHostText(m_strName); hostName.size() < sizeof(HostSymbolRecord::szName)) {
        HostSymbolRecord record{};
        record.dwMask = kSymbolMask;
        std::memcpy(record.szName, hostName.c_str(), hostName.size() + 1);
        HostCallback(HOST_CB_SYMBOL, &record);
        bValid = record.dwFound != 0;
        // Only the low 32 bits are kept; TouchKeyFields reads the space from the top byte and the
        // address from the low 24 bits.
        dwAddress = static_cast<DWORD>(static_cast<std::uint64_t>(record.nValue) & 0xFFFFFFFFu);
        nKind = TOUCH_KIND_BY_SPACE;
    }
    if (!bValid)
        ShowName(TOUCH_FIND_ERROR);
    return bValid;
}

void CTouchWatchDlg::OnOK()
{
    DWORD dwAddress = 0;
    int nKind = TOUCH_KIND_BY_SPACE;
    // The checks run in order: name, bits, channels, then ranges. Each failure shows a corrected
    // text or an error text and returns with the dialog still open, so OK must be pressed again.
    if (!ResolveName(dwAddress, nKind))
        return;
    // A bits text other than exactly "8" or "11" is replaced by "8".
    if (m_strBits != "8" && m_strBits != "11") {
        m_strBits = "8";
        SetDlgItemText(IDC_TOUCH_BITS, m_strBits);
        return;
    }
    DWORD dwChannels = 0;
    m_strChannels = Trimmed(m_strChannels);
    // Channels must be hex from 1 to 0x10; otherwise the edit is set to "10", the maximum.
    if (!ParseHex(m_strChannels, dwChannels) || dwChannels == 0 || dwChannels > kMaxChannels) {
        m_strChannels = "10";
        SetDlgItemText(IDC_TOUCH_CHANNELS, m_strChannels);
        return;
    }
    const CIcInfo& chip = TargetChip();
    // For example, I:0xF8 with 0x10 channels ends at 0x108, which exceeds 0x100, so it is refused;
    // the check counts one address per channel.
    if (nKind == TOUCH_KIND_IDATA && dwAddress + dwChannels > kIdataEnd) {
        ShowName(TOUCH_IDATA_RANGE);
        return;
    }
    // The sum is taken in 64 bits so that XRAM_SADDR + XRAM_SIZE cannot wrap in 32.
    const std::uint64_t xdataEnd = static_cast<std::uint64_t>(chip.XRAM_SADDR) + chip.XRAM_SIZE;
    if (nKind == TOUCH_KIND_XDATA && static_cast<std::uint64_t>(dwAddress) + dwChannels > xdataEnd) {
        ShowName(TOUCH_XDATA_RANGE);
        return;
    }
    // The texts are stored only after every check passes, and the next OnInitDialog reads them
    // back.
    CreateProjectOptionFile(ProjectOptionFilePath());
    WriteProjectOption(kSectionTouchState, kKeyTouchVarName, m_strName.c_str());
    WriteProjectOption(kSectionTouchState, kKeyTouchVarLen, m_strChannels.c_str());
    WriteProjectOption(kSectionTouchState, kKeyTouchVarBit, m_strBits.c_str());
    WriteProjectOption(kSectionTouchState, kKeyTouchValve, m_strValue.c_str());
    DWORD dwBits = 0;
    // "8" parses as 8 and gives code 1; "11", read in hex as 0x11, gives code 2.
    const int nBitsCode = ParseHex(m_strBits, dwBits) && dwBits == 8 ? 1 : 2;
    StartTouchKeyProgram(dwAddress, static_cast<int>(dwChannels), nBitsCode, nKind);
    Dismiss(IDOK);
}

void CTouchWatchDlg::OnCancel() { Dismiss(IDCANCEL); }

LRESULT CTouchWatchDlg::WindowProc(std::uint32_t msg, WPARAM wParam, LPARAM lParam)
{
    // Closing from the title bar also goes through Dismiss, so the place is saved and the row is
    // released.
    if (msg == WM_CLOSE) {
        Dismiss(IDCANCEL);
        return 0;
    }
    const LRESULT r = Dialog::WindowProc(msg, wParam, lParam);
    // The IDE routes its keys to the modeless dialog that is active.
    if (msg == WM_ACTIVATE)
        NoteHostActiveDialog(wParam, GetSafeHwnd());
    return r;
}

void CTouchWatchDlg::Dismiss(int nResult)
{
    // A call after the dialog has ended does nothing.
    if (!IsOpen())
        return;
    if (ExtMenuDialog* pRecord = m_pRow ? m_pRow->pDialog : nullptr) {
        // OnInitDialog moves the next dialog to the place saved here; clearing hWnd makes the next
        // toggle open the dialog rather than close it.
        pRecord->rcPlace = GetWindowRect();
        pRecord->hWnd = nullptr;
    }
    // Only the current dialog clears the pointer, so an older object cannot unset a newer one.
    if (s_pTouchWatch == this)
        s_pTouchWatch = nullptr;
    EndDialog(nResult);
}

void ToggleTouchWatch(ExtMenuRow* pRow)
{
    ExtMenuDialog* pRecord = pRow ? pRow->pDialog : nullptr;
    if (!pRecord)
        return;
    // An open window turns the toggle into a close.
    if (pRecord->hWnd) {
        CloseTouchWatch(pRecord);
        return;
    }
    s_pTouchWatchObject.reset();
    auto dlg = std::make_unique<CTouchWatchDlg>(pRow);
    _gDrvState.hResInstance = theApp.GetInstanceHandle();
    {
        ResourceSwitch resources(_gDrvState.hResInstance);
        _gDrvState.hSavedResInstance = resources.Saved();
        // If Create fails, the new object is freed on return and the record keeps a null window.
        if (!dlg->Create(nullptr))
            return;
    }
    s_pTouchWatch = dlg.get();
    // The row records the window only after Create has succeeded.
    pRecord->hWnd = dlg->GetSafeHwnd();
    s_pTouchWatchObject = std::move(dlg);
}

void CloseTouchWatch(ExtMenuDialog* pDialog)
{
    if (s_pTouchWatch && s_pTouchWatch->IsOpen())
        platform::win::SendMessage(s_pTouchWatch->GetSafeHwnd(), WM_CLOSE, 0, 0);
    // The pointer is cleared even when no dialog was open; the object itself stays in
    // s_pTouchWatchObject.
    s_pTouchWatch = nullptr;
    if (pDialog) {
        // nOpen is cleared here, not by Dismiss.
        pDialog->nOpen = 0;
        pDialog->hWnd = nullptr;
    }
}

// Does nothing; it fills the update slot in g_DialogLinks.
void UpdateTouchWatch() { }

void ResetTouchWatch()
{
    // Closes any open dialog without touching a row record, then frees the last dialog object.
    CloseTouchWatch(nullptr);
    s_pTouchWatchObject.reset();
}
