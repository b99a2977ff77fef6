// The IDE's side of one debugging session: the loaded driver and its entries, the project and
// capability records, the IDE's window with its registered message, the callback, the PC variable,
// the breakpoint list and what the driver handed back (extension menu, update-all function, memory
// slots, register view).
//
// The driver calls back into the session from any of its threads (the callback is a plain function,
// so there is one session per process).
#pragma once
#include <atomic>
#include <condition_variable>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sim/host/HexImage.h"
#include "sim/host/HostPlatform.h"
#include "sim/host/HostWindow.h"
#include "sim/host/IdeRecords.h"
#include "sim/host/Output.h"

namespace sim {

// The registered message hxhost hands over as its own (AG_INITITEM 17).
inline constexpr std::uint32_t kHostMessage = 0xC100;
// What the driver posts with it when it has disconnected.
inline constexpr ide::WPARAM kPostDisconnected = 5;

struct DriverEntries {
    ide::PFN_AG_Init pfnInit = nullptr;
    ide::PFN_AG_MemAcc pfnMemAcc = nullptr;
    ide::PFN_AG_AllReg pfnAllReg = nullptr;
    ide::PFN_AG_RegAcc pfnRegAcc = nullptr;
    ide::PFN_AG_MemAtt pfnMemAtt = nullptr;
    ide::PFN_AG_BpInfo pfnBpInfo = nullptr;
    ide::PFN_AG_BreakFunc pfnBreakFunc = nullptr;
    ide::PFN_AG_GoStep pfnGoStep = nullptr;
    ide::PFN_AG_Serial pfnSerial = nullptr;
    ide::PFN_AG_HistFunc pfnHistFunc = nullptr;
    ide::PFN_EnumHx351 pfnEnumHx351 = nullptr;
    ide::PFN_DllHx3Cap pfnDllHx3Cap = nullptr;
};

struct ProjectSettings {
    std::string folder;  // absolute, without trailing '/'
    std::string name;    // project name (file title of its .hxproj)
    std::string chip;
    std::string chipFrom;  // where the chip was named: "--chip", or the project file's "<Device>"
};

class HostSession {
public:
    HostSession(Output& out, ProjectSettings project);
    ~HostSession();
    HostSession(const HostSession&) = delete;
    HostSession& operator=(const HostSession&) = delete;

    // Loads the driver; false with a reason when it cannot be loaded.
    bool Load(const std::string& driverPath, std::string& error);
    // Unloads the driver (its global objects are destroyed now).
    void Unload();

    const DriverEntries& Entries() const { return m_entries; }
    Output& Out() { return m_out; }
    // The driver's path and the project's chip, as loaded.
    const std::string& DriverPath() const { return m_driverPath; }
    const std::string& Chip() const { return m_project.chip; }

    ide::HostProjectRecord* ProjectRecord() { return m_pProject.get(); }
    ide::HostCapRecord* CapRecord() { return &m_cap; }

    // The argument the IDE passes with an AG_Init code.
    void* InitArgument(std::uint16_t nCode);
    // The hand-over items in the IDE's order.
    static const std::uint16_t* HandOverItems(std::size_t& count);

    // Prints the messages the driver posted to the IDE's window since the last call.
    void PrintPostedMessages();
    // The driver told the IDE it is disconnected (a posted wParam 5) since the last successful connect:
    // a run or step then ran against no board, or the driver ended it. Its posts so far are taken first.
    bool DriverDisconnected()
    {
        m_window.Settle();
        return m_bDisconnected;
    }

    // A connection to a board is open: the last connect succeeded, and neither a disconnect nor the
    // driver's notice that it disconnected (posted wParam 5) came since.
    bool Connected() const;
    // A successful connect also forgets the driver's notice of an earlier disconnect.
    void SetConnected(bool bConnected);
    // A connect was made in this session, whatever its outcome: the IDE asks for the target's memory,
    // runs and resets only in a debugging session.
    bool ConnectTried() const;
    // An enum ran in this session: the IDE's opening of the project, which sets the driver up.
    void NoteProjectOpened() { m_bProjectOpened = true; }
    bool ProjectOpened() const { return m_bProjectOpened; }

    ide::HostMemSlot* MemSlots() const { return m_pMemSlots; }
    std::uint32_t CurrentPC() const { return m_dwPC; }
    // The register view the driver registered at connect; null before.
    ide::RegViewDesc* RegisterView() const { return m_pRegView; }

    // The IDE's breakpoint list: nodes in the order they were added.
    ide::HostBreakpoint* AddBreakpoint(std::uint32_t dwAddress, std::uint32_t dwPassCount);
    ide::HostBreakpoint* FindBreakpoint(std::uint32_t dwAddress);
    void RemoveBreakpoint(ide::HostBreakpoint* pNode);
    ide::HostBreakpoint* FirstBreakpoint() const { return m_pBpHead; }

    // A stop request (AG_GoStep 1) from a second thread `ms` milliseconds after the next go or step series
    // has begun (as a user presses stop while the run shows), whatever the load on the machine; its result
    // is printed as "stop: <result>" when it comes. One at a time: a new one waits for the last.
    void StopAfter(std::uint32_t ms);
    // Waits for the scheduled stop to be answered; one whose run never began is dropped.
    void JoinStop();

    // A run or step series in AG_GoStep on the calling thread, for as long as the scope lasts.
    class RunScope {
    public:
        explicit RunScope(HostSession& s);
        ~RunScope();
        RunScope(const RunScope&) = delete;
        RunScope& operator=(const RunScope&) = delete;

    private:
        HostSession& m_s;
    };
    // Where a run or step series began, to tell afterwards whether the driver showed a box of its own
    // during it.
    struct BoxMark {
        unsigned nBoxes = 0;
        unsigned nStopBoxes = 0;
    };
    BoxMark MarkBoxes();
    // The driver showed a message box since the mark that was no stop request's: the driver's run and
    // step report their failures in boxes (AG_GoStep answers 0 whatever happens). A box shown while a
    // stop request was in the driver is the stop's. After the stop scheduled for the run has ended.
    bool BoxShownSince(const BoxMark& mark);
    // From any thread: stops the run in progress as the IDE's stop button does; false when none runs.
    bool StopRunning();

private:
    // AG_GoStep 1, counting the boxes shown meanwhile as the stop's.
    std::uint32_t RequestStop();
    ide::LRESULT OnWindowMessage(std::uint32_t uMsg, ide::WPARAM wParam, ide::LPARAM lParam);
    void OnWindowPost(std::uint32_t uMsg, ide::WPARAM wParam, ide::LPARAM lParam);
    static ide::HostCallbackResult Callback(int nCode, void* pArg);
    ide::HostCallbackResult OnCallback(int nCode, void* pArg);
    void MapMemory(ide::HostMemSlot* pSlots);
    ide::HostCallbackResult NextFlashSegment(const ide::HostFlashSegment* pPrevious);

    Output& m_out;
    ProjectSettings m_project;
    DriverLibrary m_driver;
    DriverEntries m_entries;

    std::string m_driverPath;
    std::string m_projectFile;
    std::string m_capProjectFile;
    std::unique_ptr<ide::HostProjectRecord> m_pProject;
    char m_szCapOptions[256] = {};
    ide::HostCapRecord m_cap{};

    mutable std::mutex m_postMutex;
    std::deque<std::pair<ide::WPARAM, ide::LPARAM>> m_posted;
    bool m_bConnected = false;
    bool m_bProjectOpened = false;
    bool m_bConnectTried = false;
    std::atomic<bool> m_bDisconnected{false};
    HostWindow m_window;

    void* m_pExtMenu = nullptr;
    ide::HostUpdateAllFn m_pfnUpdateAll = nullptr;
    ide::HWND m_hDialogWnd = nullptr;
    ide::HostBreakpoint* m_pBpHead = nullptr;
    std::uint32_t m_dwPC = 0;
    ide::HostMemSlot* m_pMemSlots = nullptr;
    ide::RegViewDesc* m_pRegView = nullptr;
    std::string m_outputBase;
    std::string m_segmentsError;  // the last read's, told once
    std::vector<HexRun> m_hexRuns;
    std::vector<ide::HostFlashSegment> m_segments;  // the last one has length 0 and ends the list
    std::list<ide::HostBreakpoint> m_bpNodes;
    std::thread m_stopThread;
    std::atomic<unsigned> m_nStopBoxes{0};  // boxes shown while a stop request was in the driver
    std::mutex m_runMutex;                  // guards the three flags below; m_runBegan waits on it
    bool m_bRunning = false;
    bool m_bRunBegan = false;  // since the stop was scheduled
    bool m_bStopDropped = false;
    std::condition_variable m_runBegan;
};

}  // namespace sim
