/*
 * Implements the test session that stands in for the IDE and the central object. The constructor
 * points the host link record at the session's own callback, window, message and option members
 * and attaches both chips and the driver to it. SetUpChip loads the message table, the chip XML
 * and the chip description into both chip objects before binding the flash objects. A file-scope
 * pointer to the most recently constructed session lets the plain host callback record progress
 * and hand out the segments that SetSegments prepared.
 */
#include "FlashTestSession.h"

#include <cstring>

#include "chipdb/ChipDescription.h"
#include "chipdb/ChipPlainCopy.h"
#include "platform/Path.h"
#include "platform/SystemInfo.h"

namespace flashtest {

namespace {
// Set by each constructor and cleared only by the destructor of the session it names; the free
// callback reaches a session through nothing else.
CFlashTestSession* g_pCurrent = nullptr;

// Returns 0 when no session is live, after recording progress, or when no segments are set.
// Progress is stored as a snapshot, with a null text kept as "".
HostCallbackResult RecordCallback(int nCode, void* pArg)
{
    if (!g_pCurrent)
        return 0;
    if (nCode == HOST_CB_PROGRESS) {
        const auto* p = static_cast<const HostProgressRecord*>(pArg);
        g_pCurrent->m_ProgressLog.push_back({p->nState, p->nPercent, p->nMin, p->nMax, p->pszText ? p->pszText : ""});
    } else if (nCode == HOST_CB_FLASHSEGMENT && !g_pCurrent->m_Segments.empty()) {
        HostFlashSegment* pFirst = g_pCurrent->m_Segments.data();
        auto* pPrev = static_cast<HostFlashSegment*>(pArg);
        // Walks m_Segments by pointer: a null argument yields the first entry, and any other
        // yields the entry after it. For segments A and B: null gives A, A gives B, and B gives
        // the length-0 terminator.
        return reinterpret_cast<HostCallbackResult>(pPrev ? pPrev + 1 : pFirst);
    }
    return 0;
}
}  // namespace

// Each message the window receives is recorded as its wParam plus its lParam read as text.
CFlashTestSession::CFlashTestSession()
    : m_Window("flash test IDE", [this](HWND, std::uint32_t, WPARAM w, LPARAM l) -> LRESULT {
          m_Messages.push_back({w, l ? reinterpret_cast<const char*>(l) : ""});
          return 0;
      })
{
    g_pCurrent = this;
    // The link stores pointers to members, so values set later by ConnectIde show through it
    // without rebinding.
    m_Link.ppfnCallback = &m_pfnCallback;
    m_Link.phParentWnd = &m_hParent;
    m_Link.pnHostMsg = &m_nMsg;
    m_Link.pbFlashOutput = &m_bFlashOutput;
    m_Link.pOptions = &m_Options;
    m_Chip.AttachSession(this);
    m_SecondChip.AttachSession(this);
    m_Ice.AttachSession(this);
}

CFlashTestSession::~CFlashTestSession()
{
    m_Ice.API_OZ4710_StopTarget();
    if (g_pCurrent == this)
        g_pCurrent = nullptr;
}

void CFlashTestSession::ConnectIde()
{
    // Until this runs, the IDE callback stays null and the parent window is null.
    m_pfnCallback = RecordCallback;
    m_hParent = m_Window.Handle();
    m_nMsg = platform::win::RegisterWindowMessage("flash test message");
}

bool CFlashTestSession::SetUpChip(const std::string& strChip)
{
    m_strDriverFolder = HX_DRIVER_DIR;
    m_strChipName = strChip;
    platform::SetLanguageOverride(1033);
    m_MessageTable.PickSystemLanguage();
    m_MessageTable.LoadMessageTable(m_strDriverFolder + "/Halvorin.ozt");
    if (!LoadDecipheredXml(*this, m_strDriverFolder + "/Halvorin.xml", m_ChipInfoXml))
        return false;
    const std::string ozd = m_strDriverFolder + "/lib/Option/" + strChip + ".ozd";
    // Both chip objects read the same XML and description. A failure in either returns false
    // before the flash objects are bound.
    for (CIcInfo* p : {&m_Chip, &m_SecondChip}) {
        std::strncpy(p->szChipName, strChip.c_str(), sizeof p->szChipName - 1);
        p->ReadCustomization(m_ChipInfoXml);
        p->ReadSettings(m_ChipInfoXml);
        if (!p->LoadChipList(m_ChipInfoXml) || !LoadChipDescription(*p, ozd))
            return false;
        p->LoadIceOptionBytes();
        p->ApplyOptionNodeRules();
    }
    BindFlashObjects();
    return true;
}

void CFlashTestSession::BindFlashObjects()
{
    m_Progress.Bind(this);
    m_FlashCtrl.Bind(this);
    m_Notes.Bind(this, &m_Chip);
    m_HexReader.Bind(this);
    m_FlowControl.Bind(this);
    m_FlowControl.ReadFlowControl();
}

// Each segment's bytes are copied into m_SegmentData before any data pointer is taken, so no later
// push moves them. Every entry carries the total length: 4- and 6-byte segments give three entries
// with total 10, the last with length 0 and no data.
void CFlashTestSession::SetSegments(const std::vector<std::pair<UINT, std::vector<BYTE>>>& segments)
{
    m_SegmentData.clear();
    m_Segments.clear();
    UINT nTotal = 0;
    for (const auto& s : segments)
        nTotal += static_cast<UINT>(s.second.size());
    for (const auto& s : segments)
        m_SegmentData.push_back(s.second);
    for (size_t i = 0; i < segments.size(); ++i)
        m_Segments.push_back(
            {segments[i].first, static_cast<std::uint32_t>(m_SegmentData[i].size()), m_SegmentData[i].data(), nTotal});
    m_Segments.push_back({0, 0, nullptr, nTotal});
}

// When the driver's Init reports nonzero, this returns true with EV mode 0 and no NMI image. When
// Init returns 0, it sets ICE mode, allocates the NMI image and returns false.
bool CFlashTestSession::InitTarget()
{
    m_pRom.reset(new BYTE[2 * FLASH_IMAGE_SIZE]());
    m_pPage.reset(new BYTE[2 * FLASH_IMAGE_SIZE]());
    if (m_Ice.API_OZ4710_Init(0) != 0) {
        _gEVMode = 0;
        return true;
    }
    _gEVMode = eIceMode;
    m_pNmi.reset(new BYTE[2 * FLASH_IMAGE_SIZE]());
    return false;
}

void CFlashTestSession::StopTarget()
{
    // The target is stopped only when a ROM image exists, which is after InitTarget.
    if (m_pRom)
        m_Ice.API_OZ4710_StopTarget();
    m_pRom.reset();
    m_pNmi.reset();
    m_pPage.reset();
    if (m_Progress.GetState() == CProgressReporter::eStateText ||
        m_Progress.GetState() == CProgressReporter::eStatePercent)
        m_Progress.Done();
}

IceChipParams CFlashTestSession::GetIceChipParams() { return IceChipParamsOf(m_Chip); }

std::string CFlashTestSession::GetIceMessageText(const char* pszKey, const char* pszEnglish, bool bTableAlways)
{
    std::string text = pszEnglish;
    // The English text stands unless the language XML is on or the caller forces the table.
    if (m_Settings.UseLanguageXml || bTableAlways)
        GetText(pszKey, text);
    return text;
}

std::string CFlashTestSession::OutputText() const
{
    std::string s;
    for (const HostMessage& m : m_Messages)
        if (m.wParam == HOST_MSG_TEXT || m.wParam == HOST_MSG_FLASHTEXT)
            s += m.strText;
    return s;
}

}  // namespace flashtest
