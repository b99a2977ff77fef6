/*
 * Holds the one background thread object and the reset that rebuilds it in place. Start creates
 * its thread suspended, once, and sets its priority. Resume and Suspend drive the suspend count.
 * Stop signals the kill event, runs ExitInstance and drops both events under the mutex that
 * KillEvent and HasEvents also take. MakeAndStop runs the older burn maker for the bound session,
 * stores the result there, then suspends and stops.
 */
#include "flash/dormant/MivoThread.h"

#include <algorithm>
#include <memory>
#include <new>

#include "flash/FlashCtrl.h"
#include "flash/FlashSession.h"
#include "flash/dormant/OlderBurnMaker.h"
#include "platform/ServiceObject.h"
#include "platform/ui/MessageBox.h"

HX_SERVICE_OBJECT CMivoThread g_MivoThread;

void ResetFlashGlobals()
{
    // Built afresh: an object whose thread has ended never makes another.
    std::destroy_at(&g_MivoThread);
    // The default constructor rebuilds it with no events and no session bound.
    std::construct_at(&g_MivoThread);
    // Zeroes the older maker's shared HEX buffer, the same FLASH_IMAGE_SIZE bytes that ConvertHex
    // fills.
    std::fill_n(COlderBurnMaker::HexBuffer(), FLASH_IMAGE_SIZE, BYTE{0});
}

namespace {

const platform::win::MessageMapEntry kMivoThreadEntries[] = {platform::win::kEndOfMessageMap};

std::shared_ptr<platform::Event> NewEvent(const char* failure)
{
    // nothrow new gives null on failure, so a failed allocation shows the given text in a box and
    // yields an empty pointer instead of throwing.
    std::shared_ptr<platform::Event> event(new (std::nothrow) platform::Event(true, false));
    if (!event)
        platform::ui::AfxMessageBox(failure);
    return event;
}

}  // namespace

const platform::win::MessageMap* CMivoThread::GetThisMessageMap()
{
    static const platform::win::MessageMap map = {&platform::win::CmdTarget::GetThisMessageMap, kMivoThreadEntries};
    return &map;
}

CMivoThread::CMivoThread(int nPriority, HWND hMainWnd, int nOption) : m_nPriority(nPriority), m_nOption(nOption)
{
    m_pMainWnd = hMainWnd;
    m_bAutoDelete = FALSE;
    m_hEventKill = NewEvent("m_hEventKill==NULL");
    m_hEventDead = NewEvent("m_hEventDead==NULL");
}

CMivoThread::~CMivoThread()
{
    if (auto kill = KillEvent())
        kill->Set();
    EndThread();
}

std::shared_ptr<platform::Event> CMivoThread::KillEvent() const
{
    std::lock_guard<std::mutex> lock(m_EventMutex);
    return m_hEventKill;
}

bool CMivoThread::HasEvents() const
{
    std::lock_guard<std::mutex> lock(m_EventMutex);
    return m_hEventKill || m_hEventDead;
}

BOOL CMivoThread::Start()
{
    // One thread serves every enumeration; each new one would be a thread that never ends.
    if (HasThread())
        return TRUE;
    if (!CreateThread(kCreateSuspended, 0))
        return FALSE;
    SetThreadPriority(m_nPriority);
    return TRUE;
}

void CMivoThread::Resume(int nArg)
{
    m_nResumeArg = nArg;
    DWORD dwPrevious = 0;
    // ResumeThread returns the previous suspend count. The loop repeats until that count is 0 or 1
    // or the call reports no thread, so a count of 3 takes three calls.
    do
        dwPrevious = ResumeThread();
    while (dwPrevious > 1 && dwPrevious != kNoThread);
}

void CMivoThread::Suspend()
{
    m_bWorking = 0;
    SuspendThread();
}

void CMivoThread::Stop()
{
    if (auto kill = KillEvent())
        kill->Set();
    ExitInstance();
    // Both events are dropped under the mutex, so a concurrent KillEvent gets either the event or
    // null, and a holder of a copy keeps it alive.
    std::lock_guard<std::mutex> lock(m_EventMutex);
    m_hEventKill.reset();
    m_hEventDead.reset();
}

int CMivoThread::MakeAndStop()
{
    int nResult = COlderBurnMaker::eOlderFailed;
    if (m_pSession) {
        COlderBurnMaker maker(*m_pSession);
        // Argument 1 keeps the maker from showing its result and reserved-byte boxes. The copy
        // switch is read only at this call and counts as off when unbound.
        nResult = maker.MakeOzmiFile(1, m_pnCopyFile && *m_pnCopyFile != 0);
        m_pSession->SetBurnMakeStatus(static_cast<BYTE>(nResult));
    }
    SuspendThread();
    Stop();
    return nResult;
}

BOOL CMivoThread::InitInstance()
{
    // A wait on no event fails at once, as a wait on a null handle does.
    if (auto kill = KillEvent())
        kill->Wait();
    return FALSE;
}

int CMivoThread::ExitInstance() { return WinThread::ExitInstance(); }
