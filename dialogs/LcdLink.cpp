#include "dialogs/LcdLink.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/IniFile.h"
#include "core/session/DriverState.h"
#include "core/session/HostOutput.h"
#include "core/session/LcdLinks.h"
#include "core/session/ProjectOptionFile.h"
#include "core/session/ProjectPaths.h"
#include "core/target/TargetContext.h"
#include "dialogs/DialogGlobals.h"
#include "dialogs/DialogSupport.h"
#include "platform/Clock.h"
#include "platform/Path.h"
#include "platform/TextFile.h"
#include "platform/proc/StartProgram.h"
#include "platform/ui/MessageBox.h"

int bLcdView = 0;

namespace {

using namespace platform::win;

static_assert(LCD_SEGMENT_COUNT == LCD_SHARE_COUNT);

// Every segment: a little-endian length, then the data.
struct LcdSegmentRecord {
    std::int32_t nLength;
    BYTE abData[256];
};
static_assert(sizeof(LcdSegmentRecord) == CShareMemory::kSegmentSize);

constexpr const char* kSegmentFormats[LCD_SEGMENT_COUNT] = {
    "shareLCDFileName_%d", "shareChipInfo_%d",   "shareRPlaneRameData_%d", "shareProjectPath_%d",
    "sharePatDir_%d",      "shareMivoHandle_%d", "shareBreakPoint_%d",
};

constexpr int kKeyBuffer = 256;
constexpr DWORD kLcdRamBytes = sizeof(LcdSegmentRecord::abData);

HWND s_hEditor = nullptr;
int s_nStartCounter = 0;
int s_nLinkNumber = 0;

LcdSegmentRecord* SegmentRecord(LcdSegment seg)
{
    return reinterpret_cast<LcdSegmentRecord*>(g_LcdShare[seg].GetData());
}

// A text into a segment, with or without a NUL after it. A text the segment cannot hold whole is not
// put there (a cut path would name another file): false, and the host is told.
bool PutText(LcdSegment seg, const std::string& text, bool bNul)
{
    LcdSegmentRecord* p = SegmentRecord(seg);
    if (!p)
        return false;
    if (text.size() + (bNul ? 1 : 0) > sizeof p->abData) {
        HostPrintf("LCD editor: text too long for the link (%zu characters): %s\n", text.size(), text.c_str());
        return false;
    }
    const std::int32_t nLength = static_cast<std::int32_t>(text.size());
    std::memcpy(&p->nLength, &nLength, sizeof nLength);
    std::memcpy(p->abData, text.data(), text.size());
    if (bNul)
        p->abData[text.size()] = 0;
    return true;
}

std::string ReadLcdKey(const char* pszKey)
{
    char buf[kKeyBuffer] = {};
    const std::string file = ProjectOptionFilePath();
    if (!file.empty())
        GetIniValue(file.c_str(), kSectionLcdState, pszKey, buf, kKeyBuffer);
    return buf;
}

// The editor window stored by an earlier start, when it is still the editor: a stored number may name
// any window after a restart, and only the editor is to be sent the link's messages.
HWND StoredEditorWindow()
{
    const std::string text = ReadLcdKey(kKeyLcdWinHwnd);
    if (text.empty())
        return nullptr;
    char* end = nullptr;
    const unsigned long n = std::strtoul(text.c_str(), &end, 16);
    if (end == text.c_str() || n == 0 || n > 0xFFFFFFFFul)
        return nullptr;
    const HWND hWnd = WindowFromNumber(static_cast<std::uint32_t>(n));
    if (!platform::win::IsWindow(hWnd) || GetWindowTitle(hWnd) != LCD_EDITOR_TITLE)
        return nullptr;
    return hWnd;
}

void CreateSegments(int nLink)
{
    for (int i = 0; i < LCD_SEGMENT_COUNT; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, kSegmentFormats[i], nLink);
        g_LcdShare[i].Create(name);
    }
    s_nLinkNumber = nLink;
}

std::string HexNumber(const char* pszFormat, std::uint32_t n)
{
    char text[16];
    std::snprintf(text, sizeof text, pszFormat, n);
    return text;
}

// The messages of one start, in the style the caller asked for.
class CStartMessages {
public:
    explicit CStartMessages(const LcdStartStyle& style) : m_Style(style) { }

    // Posted by the connect; sent and followed by a pause on the LCD page.
    void Deliver(UINT uMsg, WPARAM wParam) const
    {
        if (m_Style.bSendEach) {
            SendMessage(s_hEditor, uMsg, wParam, 0);
            platform::Sleep(LCD_START_PAUSE_MS);
        } else {
            PostMessage(s_hEditor, uMsg, wParam, 0);
        }
    }
    // Sent in either style.
    void Send(UINT uMsg, WPARAM wParam) const
    {
        SendMessage(s_hEditor, uMsg, wParam, 0);
        if (m_Style.bSendEach)
            platform::Sleep(LCD_START_PAUSE_MS);
    }
    void PauseAfterPost() const
    {
        if (!m_Style.bSendEach)
            platform::Sleep(LCD_START_PAUSE_MS);
    }

private:
    const LcdStartStyle& m_Style;
};

void PutAndDeliver(const CStartMessages& messages, LcdSegment seg, const std::string& text, UINT uMsg,
                   std::size_t nExtra)
{
    if (PutText(seg, text, true))
        messages.Deliver(uMsg, text.size() + nExtra);
}

// Makes the segments and hands the editor the link number and the owner window; false when the
// editor did not answer.
bool Handshake(const CStartMessages& messages, const LcdStartStyle& style, bool bReattach)
{
    int nLink = static_cast<int>(platform::GetTickCount());
    if (bReattach) {
        const std::string stored = ReadLcdKey(kKeyLcdTick);
        if (!stored.empty())
            nLink = std::atoi(stored.c_str());
    }
    CreateSegments(nLink);
    platform::Sleep(LCD_START_PAUSE_MS);
    s_hEditor = FindWindow(LCD_EDITOR_TITLE);
    WriteProjectOption(kSectionLcdState, kKeyLcdWinHwnd, HexNumber("%x", WindowNumber(s_hEditor)).c_str());
    WriteProjectOption(kSectionLcdState, kKeyLcdTick, std::to_string(nLink).c_str());
    LRESULT r = 0;
    if (!SendMessageTimeout(s_hEditor, WM_LCD_LINK, static_cast<WPARAM>(static_cast<std::uint32_t>(nLink)), 0,
                            SMTO_BLOCK, LCD_LINK_TIMEOUT_MS, &r)) {
        platform::ui::MessageBox(
            _gDrvState.hParentWnd,
            DialogText(g_OzmiInfo, "Timeout_Msg_SetFileMapDate", "The LCD editor did not answer within 10 seconds."),
            "", MB_OK);
        if (!style.bGoOnAfterTimeout)
            return false;
    }
    platform::Sleep(LCD_START_PAUSE_MS);
    const std::string owner = HexNumber("%X", WindowNumber(style.hOwner));
    if (PutText(LCD_SEG_OWNER, owner, true))
        messages.Deliver(WM_LCD_OWNER, owner.size());
    messages.PauseAfterPost();
    return true;
}

std::string DefaultLcdFile() { return gstrProjectBase + ".LCD"; }

// ---- the target code's links -----------------------------------------------------------------------

int IsViewOn() { return bLcdView; }
int EditorWindowExists() { return s_hEditor != nullptr && platform::win::IsWindow(s_hEditor) ? 1 : 0; }

void EditorTopmost() { platform::win::SetWindowPos(s_hEditor, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); }

void ShowEditor()
{
    EditorTopmost();
    platform::win::ShowWindow(s_hEditor, SW_SHOW);
}

void HideEditor() { platform::win::ShowWindow(s_hEditor, SW_HIDE); }
void EditorToForeground() { platform::win::SetForegroundWindow(s_hEditor); }

// A run without end goes on while the editor leaves data byte 0 of the break segment at other than 1;
// a chip without LCD RAM, or no segment, ends it.
int BreakSegmentByte()
{
    const LcdSegmentRecord* p = SegmentRecord(LCD_SEG_BREAKPOINT);
    if (!p || TargetChip().LCD_SIZE == 0)
        return -1;
    return p->abData[0];
}

void StopLink()
{
    NotifyLcdEditorStop();
    platform::win::SetWindowPos(s_hEditor, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

const bool s_bLinked = [] {
    g_LcdLinks.pfnIsViewOn = &IsViewOn;
    g_LcdLinks.pfnEditorWindowExists = &EditorWindowExists;
    g_LcdLinks.pfnShowEditor = &ShowEditor;
    g_LcdLinks.pfnHideEditor = &HideEditor;
    g_LcdLinks.pfnStartLcdEditor = &StartLcdEditor;
    g_LcdLinks.pfnNotifyStart = &NotifyLcdEditorStart;
    g_LcdLinks.pfnUpdateRamNotice = &LCDUpdateRamNotice;
    g_LcdLinks.pfnEditorTopmost = &EditorTopmost;
    g_LcdLinks.pfnEditorToForeground = &EditorToForeground;
    g_LcdLinks.pfnBreakSegmentByte = &BreakSegmentByte;
    g_LcdLinks.pfnStopLink = &StopLink;
    return true;
}();

}  // namespace

HWND GetLcdEditorWindow() { return s_hEditor; }
int GetLcdStartCounter() { return s_nStartCounter; }
void ResetLcdStartCounter() { s_nStartCounter = 0; }

void ResetLcdLink()
{
    bLcdView = 0;
    s_hEditor = nullptr;
    s_nStartCounter = 0;
    s_nLinkNumber = 0;
}
int GetLcdLinkNumber() { return s_nLinkNumber; }

std::string LcdChipText()
{
    const CIcInfo& chip = TargetChip();
    const long nAddr = static_cast<long>(chip.LCD_ADDR) - 0xF000;
    const long nAddr1 = chip.LCD_ADDR1 ? static_cast<long>(chip.LCD_ADDR1) - 0xF000 : 0;
    char text[128];
    std::snprintf(text, sizeof text, "%.*s;%u;%u;%ld;%ld;", static_cast<int>(sizeof chip.szChipName), chip.szChipName,
                  static_cast<unsigned>(chip.LCD_SEG), static_cast<unsigned>(chip.LCD_COM), nAddr, nAddr1);
    return text;
}

void MakeLcdFileIfMissing(const std::string& strLcdFile)
{
    const std::string path = platform::ToNativePath(strLcdFile);
    platform::TextFile file;
    if (path.empty() || file.Open(path, "r"))
        return;
    // Nothing is reported when it cannot be made: its name still goes to the editor.
    if (file.Open(path, "w")) {
        const CIcInfo& chip = TargetChip();
        file.Printf("%.*s\n", static_cast<int>(sizeof chip.szChipName), chip.szChipName);
        file.Close();
    }
}

int RunLcdEditorStart(const std::string& strPatternPath, const std::string& strLcdFile, const LcdStartStyle& style)
{
    const CStartMessages messages(style);
    const HWND hStored = StoredEditorWindow();
    const bool bReattach = hStored != nullptr;
    s_hEditor = hStored;
    if (bReattach)
        platform::win::ShowWindow(hStored, SW_RESTORE);
    // The editor opens the file it is started with, so it is there first.
    MakeLcdFileIfMissing(strLcdFile);
    if (bReattach) {
        platform::win::ShowWindow(hStored, SW_RESTORE);
        platform::win::SetWindowPos(hStored, style.hReattachOrder, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        platform::win::SetForegroundWindow(hStored);
    } else {
        const std::string program = platform::JoinPath(gstrDriverFolder, LCD_EDITOR_PROGRAM);
        platform::proc::StartProgram(program, {strLcdFile});
    }
    s_hEditor = FindWindow(LCD_EDITOR_TITLE);

    // A newly started editor learns the link number whatever the counter says: without it, it could
    // open none of the segments.
    if ((s_nStartCounter == 0 || !bReattach) && !Handshake(messages, style, bReattach))
        return 0;

    const std::string chipText = LcdChipText();
    if (PutText(LCD_SEG_CHIPINFO, chipText, false))
        messages.Send(WM_LCD_CHIPINFO, chipText.size());
    PutAndDeliver(messages, LCD_SEG_PROJECTPATH, gstrProjectFolder, WM_LCD_PROJECTPATH, 1);
    PutAndDeliver(messages, LCD_SEG_PATDIR, strPatternPath, WM_LCD_PATDIR, 1);
    messages.PauseAfterPost();
    if (PutText(LCD_SEG_FILENAME, strLcdFile, true) && bReattach)
        messages.Deliver(WM_LCD_FILENAME, strLcdFile.size());
    ++s_nStartCounter;
    return 1;
}

int StartLcdEditor(const char* pszPatternPath, const char* pszLcdFile)
{
    LcdStartStyle style;
    style.hOwner = _gDrvState.hParentWnd;
    return RunLcdEditorStart(pszPatternPath ? pszPatternPath : "", pszLcdFile ? pszLcdFile : "", style);
}

void NotifyLcdEditorStart() { PostMessage(s_hEditor, WM_LCD_START, 0, 0); }

void LCDUpdateRamNotice()
{
    LcdSegmentRecord* p = SegmentRecord(LCD_SEG_RAMDATA);
    if (!p)
        return;
    const std::int32_t nLength = kLcdRamBytes;
    std::memcpy(&p->nLength, &nLength, sizeof nLength);
    const CIcInfo& chip = TargetChip();
    if (chip.LCD_SIZE >= kLcdRamBytes)
        return;
    BYTE block[kLcdRamBytes];
    std::memcpy(block, _gDrvState.LcdRam, sizeof block);
    // The byte after the LCD RAM carries the LCD-on SFR; an LCD_ON below 0x80 names no SFR.
    block[chip.LCD_SIZE] = chip.LCD_ON >= 0x80 ? _gDrvState.SfrImage[SfrIndex(chip.LCD_ON)] : 0;
    std::memcpy(p->abData, block, sizeof block);
    PostMessage(s_hEditor, WM_LCD_RAM, kLcdRamBytes, 0);
}

void NotifyLcdEditorStop()
{
    PostMessage(s_hEditor, WM_LCD_STOP, 0, 0);
    SendLcdFileName();
}

void SendLcdFileName()
{
    std::string name = ReadLcdKey(kKeyLcdLcdPath);
    if (name.empty()) {
        name = DefaultLcdFile();
        WriteProjectOption(kSectionLcdState, kKeyLcdLcdPath, name.c_str());
    }
    MakeLcdFileIfMissing(name);
    if (PutText(LCD_SEG_FILENAME, name, true))
        PostMessage(s_hEditor, WM_LCD_FILENAME, name.size(), 0);
}
