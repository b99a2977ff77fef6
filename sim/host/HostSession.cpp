/*
 * Runs the IDE's side of one driver session. Load opens the driver, resolves its exported entries
 * and fills the project and capability records in the IDE's code page. InitArgument and
 * HandOverItems then give the driver the host's window, its variables and the callback address.
 * The driver calls back through the static Callback, which reaches the single session through
 * g_pSession, and through messages sent or posted to the host window. Both are printed through
 * Output, posts only when PrintPostedMessages drains the queue. Breakpoints form a linked list the
 * driver walks itself, and StopAfter's timed stop on a second thread meets RunScope through
 * m_runMutex and m_runBegan.
 */
#include "sim/host/HostSession.h"

#include "sim/host/ProjectFile.h"

#include <chrono>
#include <cstdio>
#include <cstring>

namespace sim {

using namespace ide;

namespace {

// This is the one session the static Callback forwards to. The constructor sets it and the
// destructor clears it, so a callback that comes later returns 0.
HostSession* g_pSession = nullptr;

template <std::size_t N>
void CopyField(char (&field)[N], const std::string& text)
{
    // snprintf cuts the text to N-1 characters and always ends it with a terminator, so an
    // overlong text cannot overrun the fixed field.
    std::snprintf(field, N, "%s", text.c_str());
}

std::string Hex32(std::uint32_t v)
{
    char sz[16];
    // For example, 0x1A2B gives "0x00001A2B": 10 characters and the terminator fit in 16.
    std::snprintf(sz, sizeof(sz), "0x%08X", v);
    return sz;
}

// The command text without its line ends, as the IDE's command line takes it.
std::string CommandText(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

}  // namespace

// The window gets two handlers: messages sent to it go to OnWindowMessage, whose result is
// returned to the sender, and posted ones go to OnWindowPost.
HostSession::HostSession(Output& out, ProjectSettings project)
    : m_out(out), m_project(std::move(project)), m_pProject(std::make_unique<HostProjectRecord>()),
      m_window(
          "Hxworks",
          [this](std::uint32_t uMsg, WPARAM wParam, LPARAM lParam) { return OnWindowMessage(uMsg, wParam, lParam); },
          [this](std::uint32_t uMsg, WPARAM wParam, LPARAM lParam) { OnWindowPost(uMsg, wParam, lParam); })
{
    // The record is zeroed as a block of bytes, so every field that Load leaves unset reads as
    // zero or null.
    std::memset(m_pProject.get(), 0, sizeof(HostProjectRecord));
    g_pSession = this;
}

HostSession::~HostSession()
{
    // Unload joins the stop thread before it closes the driver.
    Unload();
    g_pSession = nullptr;
}

bool HostSession::Load(const std::string& driverPath, std::string& error)
{
    std::string reason;
    if (!m_driver.Open(driverPath, reason)) {
        error = "cannot load the driver " + driverPath + ": " + reason;
        return false;
    }
    // The cast takes its type from the entry being assigned. An export the driver lacks leaves
    // that entry null.
    auto find = [this](auto& pfn, const char* name) {
        pfn = reinterpret_cast<std::remove_reference_t<decltype(pfn)>>(m_driver.Find(name));
    };
    find(m_entries.pfnInit, "AG_Init");
    find(m_entries.pfnMemAcc, "AG_MemAcc");
    find(m_entries.pfnAllReg, "AG_AllReg");
    find(m_entries.pfnRegAcc, "AG_RegAcc");
    find(m_entries.pfnMemAtt, "AG_MemAtt");
    find(m_entries.pfnBpInfo, "AG_BpInfo");
    find(m_entries.pfnBreakFunc, "AG_BreakFunc");
    find(m_entries.pfnGoStep, "AG_GoStep");
    find(m_entries.pfnSerial, "AG_Serial");
    find(m_entries.pfnHistFunc, "AG_HistFunc");
    find(m_entries.pfnEnumHx351, "EnumHx351");
    find(m_entries.pfnDllHx3Cap, "DllHx3Cap");

    // The project as the IDE describes it to the driver, in the IDE's text.
    const std::string base = m_project.folder + kPathSeparator + m_project.name;
    m_outputBase = ProjectOutputBase(m_project.folder, base + ".hxproj", base);
    std::string outputBase;
    std::string chip;
    // Each text is converted into its own member, and those members hold the storage the records
    // point at. At the first text the code page cannot express, the driver is closed again and
    // Load fails.
    for (const auto& [text, ide] : {std::pair<std::string, std::string*>{driverPath, &m_driverPath},
                                    {base + ".hxproj", &m_projectFile},
                                    {base + "_Target 1.cfg", &m_capProjectFile},
                                    {m_outputBase, &outputBase},
                                    {m_project.chip, &chip}}) {
        if (!ToIdeText(text, *ide)) {
            error = "the IDE cannot name " + text + " in its code page";
            m_driver.Close();
            return false;
        }
    }
    HostProjectRecord& rec = *m_pProject;
    CopyField(rec.szDriverPath, m_driverPath);
    // The record points into m_projectFile's buffer, so that string must not be reassigned while
    // the driver holds the record.
    rec.pszProjectFile = m_projectFile.data();
    CopyField(rec.szOutputBase, outputBase);
    CopyField(rec.szProjectPath2, m_projectFile);
    CopyField(rec.szDeviceText, chip);
    CopyField(rec.szChipName, chip);
    // The capability record also points into m_driverPath, m_szCapOptions and m_capProjectFile,
    // which live as long as the session.
    m_cap.pszDriverPath = m_driverPath.data();
    m_cap.pszOptions = m_szCapOptions;
    m_cap.pszProjectFile = m_capProjectFile.data();
    return true;
}

void HostSession::Unload()
{
    // The stop thread is joined first because it calls pfnGoStep. Done before the IsOpen check,
    // this also happens when no driver was loaded.
    JoinStop();
    if (!m_driver.IsOpen())
        return;
    m_driver.Close();
    // The entries are cleared so that no stale pointer into the unloaded library stays callable.
    m_entries = {};
    m_out.EndWindowText();
}

void* HostSession::InitArgument(std::uint16_t nCode)
{
    // A code carries AG_INITITEM in its high byte and the item in its low byte; any other high
    // byte gives null.
    if ((nCode & 0xFF00) != AG_INITITEM)
        return nullptr;
    switch (nCode & 0xFF) {
    // Most items are answered with the address of a member the driver reads or fills. The parent
    // window and instance are handle values, the message is kHostMessage carried as a
    // pointer-sized integer, and the callback is the static function's address.
    case AG_ITEM_EXTMENU: return &m_pExtMenu;
    case AG_ITEM_UPDATEALL: return &m_pfnUpdateAll;
    case AG_ITEM_HOSTDLGWND: return &m_hDialogWnd;
    case AG_ITEM_PARENTWND: return m_window.Handle();
    case AG_ITEM_INSTANCE: return m_driver.Handle();
    case AG_ITEM_BPLIST: return &m_pBpHead;
    case AG_ITEM_PCVAR: return &m_dwPC;
    case AG_ITEM_MESSAGE: return reinterpret_cast<void*>(static_cast<std::uintptr_t>(kHostMessage));
    case AG_ITEM_CALLBACK: return reinterpret_cast<void*>(&HostSession::Callback);
    default: return nullptr;
    }
}

const std::uint16_t* HostSession::HandOverItems(std::size_t& count)
{
    static const std::uint16_t items[] = {
        AG_INITITEM | AG_ITEM_EXTMENU,
        AG_INITITEM | AG_ITEM_UPDATEALL,
        AG_INITITEM | AG_ITEM_HOSTDLGWND,
        AG_INITITEM | AG_ITEM_PARENTWND,
        AG_INITITEM | AG_ITEM_INSTANCE,
        AG_INITITEM | 12,
        AG_INITITEM | 13,
        AG_INITITEM | AG_ITEM_BPLIST,
        AG_INITITEM | AG_ITEM_PCVAR,
        AG_INITITEM | 16,
        AG_INITITEM | AG_ITEM_MESSAGE,
        AG_INITITEM | AG_ITEM_CALLBACK,
    };
    // The count comes from the array's own size, so adding an item keeps it right.
    count = sizeof(items) / sizeof(items[0]);
    return items;
}

void HostSession::PrintPostedMessages()
{
    m_window.Settle();
    std::deque<std::pair<WPARAM, LPARAM>> posted;
    {
        // The queue is swapped out under the lock and printed after it is released, so the
        // driver's threads can go on posting while Output writes.
        std::lock_guard lock(m_postMutex);
        posted.swap(m_posted);
    }
    for (const auto& [wParam, lParam] : posted)
        m_out.Event("post",
                    lParam == 0 ? std::to_string(wParam) : std::to_string(wParam) + " " + std::to_string(lParam));
}

LRESULT HostSession::OnWindowMessage(std::uint32_t uMsg, WPARAM wParam, LPARAM lParam)
{
    // Messages other than the host's are printed with all three values and answered with 0.
    if (uMsg != kHostMessage) {
        m_out.Event("message", std::to_string(uMsg) + " " + std::to_string(wParam) + " " + std::to_string(lParam));
        return 0;
    }
    switch (wParam) {
    case HOST_MSG_TEXT:
    case HOST_MSG_FLASHTEXT: {
        // lParam points to the text, in the IDE's code page.
        m_out.WindowText(FromIdeText(reinterpret_cast<const char*>(lParam)));
        break;
    }
    case HOST_MSG_SERIAL: {
        const auto* rec = reinterpret_cast<const HostSerialRecord*>(lParam);
        // A null lParam prints nothing.
        if (rec)
            m_out.Event("serial", Hex32(rec->dwA) + " " + Hex32(rec->dwB));
        break;
    }
    default:
        m_out.Event("message", std::to_string(uMsg) + " " + std::to_string(wParam) + " " + std::to_string(lParam));
        break;
    }
    return 0;
}

void HostSession::OnWindowPost(std::uint32_t uMsg, WPARAM wParam, LPARAM lParam)
{
    if (uMsg != kHostMessage)
        return;
    // The atomic flag is set before the lock is taken. kPostDisconnected also clears m_bConnected
    // under the lock, so Connected sees the change.
    if (wParam == HOST_MSG_DISCONNECTED)
        m_bDisconnected = true;
    std::lock_guard lock(m_postMutex);
    m_posted.emplace_back(wParam, lParam);
    if (wParam == kPostDisconnected)
        m_bConnected = false;
}

bool HostSession::Connected() const
{
    std::lock_guard lock(m_postMutex);
    return m_bConnected;
}

bool HostSession::ConnectTried() const
{
    std::lock_guard lock(m_postMutex);
    return m_bConnectTried;
}

void HostSession::SetConnected(bool bConnected)
{
    std::lock_guard lock(m_postMutex);
    m_bConnected = bConnected;
    // Every call records that a connect was tried, whether it succeeded or not.
    m_bConnectTried = true;
    if (bConnected)
        m_bDisconnected = false;
}

HostCallbackResult HostSession::Callback(int nCode, void* pArg)
{
    // The callback is a static function so it fits the driver's plain function pointer; the
    // session comes from g_pSession.
    return g_pSession ? g_pSession->OnCallback(nCode, pArg) : 0;
}

HostCallbackResult HostSession::OnCallback(int nCode, void* pArg)
{
    switch (nCode) {
    case HOST_CB_PROGRESS: {
        const auto* rec = static_cast<const HostProgressRecord*>(pArg);
        // State 1 carries text, 3 a percentage and 2 the end, so a record with state 3 and
        // nPercent 40 prints "40%". Any other state prints nothing.
        if (rec->nState == 1)
            m_out.Event("progress", FromIdeText(rec->pszText));
        else if (rec->nState == 3)
            m_out.Event("progress", std::to_string(rec->nPercent) + "%");
        else if (rec->nState == 2)
            m_out.Event("progress", "done");
        return 0;
    }
    case HOST_CB_REGVIEW: {
        // The pointer is kept as given and is later returned by RegisterView.
        m_pRegView = static_cast<RegViewDesc*>(pArg);
        m_out.Event("callback",
                    "3 register view, " + std::to_string(m_pRegView->nGroups) + " groups, " +
                        std::to_string(m_pRegView->nItems) + " items");
        return 0;
    }
    case HOST_CB_COMMAND:
        m_out.Event("callback", "4 " + CommandText(FromIdeText(static_cast<const char*>(pArg))));
        return 0;
    case HOST_CB_SYMBOL: {
        auto* rec = static_cast<HostSymbolRecord*>(pArg);
        // szName may fill its field with no terminator, so strnlen bounds the name by the field's
        // size.
        m_out.Event("callback",
                    "11 " + FromIdeText(std::string(rec->szName, strnlen(rec->szName, sizeof(rec->szName))).c_str()));
        // Setting dwFound to 0 answers that the symbol was not found.
        rec->dwFound = 0;
        return 0;
    }
    case HOST_CB_MEMSLOTS:
        m_out.Event("callback", "12 memory slots");
        MapMemory(static_cast<HostMemSlot*>(pArg));
        return 0;
    case HOST_CB_FLASHSEGMENT:
        m_out.Event("callback", "15 flash segments");
        return NextFlashSegment(static_cast<const HostFlashSegment*>(pArg));
    // The IDE's scope and function list follow every halt; its user sees nothing of them.
    case HOST_CB_SCOPE:
        m_out.Detail("callback", "21 " + Hex32(static_cast<const HostScopeRecord*>(pArg)->dwAddress));
        return 0;
    case HOST_CB_FUNCLIST: m_out.Detail("callback", "22 function list"); return 0;
    default: m_out.Event("callback", std::to_string(nCode)); return 0;
    }
}

// The project's HEX output in segments of consecutive bytes, read again at each request for the first
// one, as the IDE hands over what its last build made; a missing or malformed file gives no segments.
HostCallbackResult HostSession::NextFlashSegment(const HostFlashSegment* pPrevious)
{
    // A null previous segment, or a list not yet built, starts over and reads the HEX file again.
    if (!pPrevious || m_segments.empty()) {
        std::string error;
        m_segments.clear();
        if (!ReadHexRuns(m_outputBase + ".hex", m_hexRuns, error)) {
            // An error that matches the previous one is not printed again, so a file that stays
            // broken is reported only once.
            if (error != m_segmentsError)
                m_out.Event("error", error);
            m_hexRuns.clear();
        }
        m_segmentsError = error;
        std::uint32_t total = 0;
        for (const HexRun& run : m_hexRuns)
            total += static_cast<std::uint32_t>(run.bytes.size());
        // The segments point into m_hexRuns' byte vectors, which stay untouched until the next
        // reread. Each segment carries the total of all runs, so runs of 16 and 32 bytes give 48
        // in all three entries.
        for (HexRun& run : m_hexRuns)
            m_segments.push_back({run.start, static_cast<std::uint32_t>(run.bytes.size()), run.bytes.data(), total});
        m_segments.push_back({0, 0, nullptr, total});
        return reinterpret_cast<HostCallbackResult>(&m_segments[0]);
    }
    // For runs A and B and the closing entry, A leads to B, while B, the closing entry and any
    // unknown pointer all lead to the closing entry.
    std::size_t next = m_segments.size() - 1;
    for (std::size_t i = 0; i + 1 < m_segments.size(); ++i)
        if (&m_segments[i] == pPrevious)
            next = i + 1;
    return reinterpret_cast<HostCallbackResult>(&m_segments[next]);
}

HostBreakpoint* HostSession::AddBreakpoint(std::uint32_t dwAddress, std::uint32_t dwPassCount)
{
    // The nodes are kept in a std::list so their addresses stay fixed as others are added or
    // removed, because the driver follows the pNext links directly.
    HostBreakpoint& node = m_bpNodes.emplace_back();
    std::memset(&node, 0, sizeof(node));
    node.dwFlags = HOST_BP_ENABLED;  // kind 0: an execution breakpoint
    node.dwAddress = dwAddress;
    node.dwPassCount = dwPassCount;
    // The walk goes to the end of the chain, so the list keeps the order in which nodes were
    // added.
    HostBreakpoint** ppLink = &m_pBpHead;
    while (*ppLink)
        ppLink = &(*ppLink)->pNext;
    *ppLink = &node;
    return &node;
}

HostBreakpoint* HostSession::FindBreakpoint(std::uint32_t dwAddress)
{
    // The first node with the address is returned. AddBreakpoint does not refuse a second node at
    // the same address.
    for (HostBreakpoint* p = m_pBpHead; p; p = p->pNext)
        if (p->dwAddress == dwAddress)
            return p;
    return nullptr;
}

void HostSession::RemoveBreakpoint(HostBreakpoint* pNode)
{
    // The node is unlinked from the chain the driver sees before its storage is freed.
    for (HostBreakpoint** ppLink = &m_pBpHead; *ppLink; ppLink = &(*ppLink)->pNext) {
        if (*ppLink == pNode) {
            *ppLink = pNode->pNext;
            break;
        }
    }
    m_bpNodes.remove_if([&](const HostBreakpoint& n) { return &n == pNode; });
}

std::uint32_t HostSession::RequestStop()
{
    // Boxes shown while pfnGoStep runs are counted as the stop's: 3 boxes before and 4 after adds
    // 1. The counter is atomic because the stop thread updates it.
    const unsigned nBefore = m_out.BoxesShown();
    const std::uint32_t result = m_entries.pfnGoStep(AG_GOSTEP_STOP, 0, nullptr);
    m_nStopBoxes += m_out.BoxesShown() - nBefore;
    return result;
}

void HostSession::StopAfter(std::uint32_t ms)
{
    // The previous stop is joined first, so at most one is scheduled at a time.
    JoinStop();
    {
        std::lock_guard lock(m_runMutex);
        // The flags are reset so that a run which began earlier, or a drop, cannot release the new
        // wait.
        m_bRunBegan = false;
        m_bStopDropped = false;
    }
    // Timed from the run's start, not from this command: on a loaded machine the go that follows may begin
    // later than the stop was due, and the driver drops a stop that comes while nothing runs.
    m_stopThread = std::thread([this, ms] {
        {
            std::unique_lock lock(m_runMutex);
            // The thread wakes when RunScope marks a run begun or JoinStop drops the stop. A
            // dropped stop whose run never began ends without stopping anything.
            m_runBegan.wait(lock, [this] { return m_bRunBegan || m_bStopDropped; });
            if (!m_bRunBegan)
                return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        // The entry is checked because a driver may not export AG_GoStep.
        if (m_entries.pfnGoStep)
            m_out.Event("stop", std::to_string(RequestStop()));
    });
}

HostSession::BoxMark HostSession::MarkBoxes() { return {m_out.BoxesShown(), m_nStopBoxes}; }

bool HostSession::BoxShownSince(const BoxMark& mark)
{
    // With a mark of 2 boxes and 0 stop boxes, and later 4 boxes of which 1 was a stop's, 4-2=2
    // exceeds 1, so the result is true. Unsigned differences stay right even if a counter wraps.
    const unsigned nStopBoxes = m_nStopBoxes - mark.nStopBoxes;
    return m_out.BoxesShown() - mark.nBoxes > nStopBoxes;
}

void HostSession::JoinStop()
{
    if (!m_stopThread.joinable())
        return;
    {
        std::lock_guard lock(m_runMutex);
        // Dropping releases a thread still waiting for its run. A thread already past the wait
        // finishes its sleep and its stop before join returns.
        m_bStopDropped = true;
    }
    m_runBegan.notify_all();
    m_stopThread.join();
}

HostSession::RunScope::RunScope(HostSession& s) : m_s(s)
{
    {
        // Both flags are set under the lock before the notify, so the waiting thread's predicate
        // sees them when it wakes.
        std::lock_guard lock(m_s.m_runMutex);
        m_s.m_bRunning = true;
        m_s.m_bRunBegan = true;
    }
    m_s.m_runBegan.notify_all();
}

HostSession::RunScope::~RunScope()
{
    std::lock_guard lock(m_s.m_runMutex);
    // Once the scope ends, StopRunning answers false.
    m_s.m_bRunning = false;
}

bool HostSession::StopRunning()
{
    // The lock is held across RequestStop, so RunScope's destructor cannot mark the run over while
    // the stop call is still in the driver.
    std::lock_guard lock(m_runMutex);
    if (!m_bRunning || !m_entries.pfnGoStep)
        return false;
    RequestStop();
    return true;
}

// The IDE maps the memories it shows: all of code and XDATA bank 0, DATA, SFR and IDATA.
void HostSession::MapMemory(HostMemSlot* pSlots)
{
    // The slots pointer is kept even when the driver has no AG_MemAtt entry.
    m_pMemSlots = pSlots;
    if (!m_entries.pfnMemAtt)
        return;
    const struct {
        std::uint32_t adr;
        std::uint32_t len;
    } maps[] = {
        {0xFF000000u, 0x10000}, {0x01000000u, 0x10000}, {0xF0000000u, 0x80}, {0xF0000080u, 0x80}, {0xF3000000u, 0x100},
    };
    for (const auto& m : maps) {
        HostAddress a{};
        a.Adr = m.adr;
        a.nLen = m.len;
        // Each range is registered with its own AG_MEMMAP call, in the order the table lists them.
        m_entries.pfnMemAtt(AG_MEMMAP, 0, &a);
    }
}

}  // namespace sim
