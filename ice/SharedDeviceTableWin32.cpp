// The device table in the library's shared data section ".myseg": the system keeps one copy of it for
// every process that loads this library file. A named mutex, named after the file as the section is
// bound to it, serialises the updates; a claim names its holder in the record.
#include "ice/SharedDeviceTable.h"

#include <atomic>
#include <cstdio>
#include <memory>

#include "platform/WinTypes.h"

namespace {

// Initialised, so that it lands in a data section of the file and not in zero-filled memory; aligned
// as its fields need and no more, so that the section is the table's 117,588 bytes and no padding.
SharedDeviceSection g_SharedDeviceSection __attribute__((section(".myseg"), shared, aligned(4))) = {};

struct HandleCloser {
    void operator()(HANDLE h) const { ::CloseHandle(h); }
};
using UniqueHandle = std::unique_ptr<void, HandleCloser>;

// Attachments are numbered within the process, so that two tables of one process tell their claims apart.
constinit std::atomic<std::uint32_t> g_dwLastAttachment{0};

std::uint64_t FileTimeValue(const FILETIME& ft)
{
    return (static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

// When the process started, 0 when the system does not say.
std::uint64_t ProcessStart(HANDLE hProcess)
{
    FILETIME created{}, exited{}, kernel{}, user{};
    return ::GetProcessTimes(hProcess, &created, &exited, &kernel, &user) ? FileTimeValue(created) : 0;
}

std::uint64_t OwnStart()
{
    static const std::uint64_t qwStart = ProcessStart(::GetCurrentProcess());
    return qwStart;
}

// Whether the process that started at qwStarted under this id still runs. A process that is there but
// cannot be asked (another user's) counts as running: its claim is not ours to take.
bool ProcessRuns(DWORD dwProcess, std::uint64_t qwStarted)
{
    UniqueHandle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, dwProcess));
    if (!process)
        return ::GetLastError() == ERROR_ACCESS_DENIED;
    if (::WaitForSingleObject(process.get(), 0) == WAIT_OBJECT_0)
        return false;
    // The id may have been given again to a process started later.
    const std::uint64_t qwStart = ProcessStart(process.get());
    return qwStart == 0 || qwStart == qwStarted;
}

// The library file's path as the system has it, in one spelling: long names, upper case.
std::wstring LibraryPath()
{
    HMODULE hModule = nullptr;
    if (!::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                              reinterpret_cast<LPCWSTR>(&g_SharedDeviceSection), &hModule))
        return {};
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(hModule, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0)
            return {};
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        if (path.size() >= 32768)
            return {};
        path.resize(path.size() * 2);
    }
    std::wstring longPath(32768, L'\0');
    const DWORD n = ::GetLongPathNameW(path.c_str(), longPath.data(), static_cast<DWORD>(longPath.size()));
    if (n > 0 && n < longPath.size())
        path.assign(longPath.data(), n);
    ::CharUpperBuffW(path.data(), static_cast<DWORD>(path.size()));
    return path;
}

}  // namespace

std::string CSharedDeviceTable::SystemName()
{
    // One lock per library file, as there is one section per file. The tests' prefix stays out of it:
    // it cannot part the section either. The lock is the session's (the system's default namespace)
    // while the section is the machine's: IDEs in two sessions at once update it unserialised.
    const std::wstring path = LibraryPath();
    char sz[48];
    std::snprintf(sz, sizeof sz, "halvorin-myseg-%016llx",
                  static_cast<unsigned long long>(Hash(path.data(), path.size() * sizeof(wchar_t))));
    return sz;
}

bool CSharedDeviceTable::Attach()
{
    if (m_hMutex)
        return true;
    m_strError.clear();
    const std::string strName = SystemName();
    const std::wstring name(strName.begin(), strName.end());
    m_hMutex = ::CreateMutexW(nullptr, FALSE, name.c_str());
    if (!m_hMutex) {
        m_strError = "its lock cannot be made: " + platform::shm::SystemErrorText(::GetLastError());
        return false;
    }
    m_dwAttachment = ++g_dwLastAttachment;
    return true;
}

void CSharedDeviceTable::Detach()
{
    if (!m_hMutex)
        return;
    {
        CLock lock(*this);
        for (int i = 0; i < SHARED_DEVICE_RECORDS && lock.Held(); ++i) {
            const SharedDeviceRecord& rec = g_SharedDeviceSection.aRecords[i];
            if (m_abMine[i] && rec.dwClaimProcess == ::GetCurrentProcessId() &&
                rec.dwClaimAttachment == m_dwAttachment) {
                g_SharedDeviceSection.aRecords[i].nInUse = 0;
                UnmarkClaim(i);
            }
        }
        ReleaseBoardLocks();
    }
    ::CloseHandle(m_hMutex);
    m_hMutex = nullptr;
    m_dwAttachment = 0;
    for (bool& b : m_abMine)
        b = false;
}

const std::string& CSharedDeviceTable::AttachError() const { return m_strError; }

bool CSharedDeviceTable::IsAttached() const { return m_hMutex != nullptr; }

SharedDeviceSection* CSharedDeviceTable::Section() { return &g_SharedDeviceSection; }

bool CSharedDeviceTable::MarkClaim(int nRecord)
{
    SharedDeviceRecord& rec = g_SharedDeviceSection.aRecords[nRecord];
    rec.dwClaimProcess = ::GetCurrentProcessId();
    rec.qwClaimStarted = OwnStart();
    rec.dwClaimAttachment = m_dwAttachment;
    return true;
}

void CSharedDeviceTable::UnmarkClaim(int nRecord)
{
    SharedDeviceRecord& rec = g_SharedDeviceSection.aRecords[nRecord];
    rec.dwClaimProcess = 0;
    rec.qwClaimStarted = 0;
    rec.dwClaimAttachment = 0;
}

bool CSharedDeviceTable::ClaimedElsewhere(int nRecord)
{
    const SharedDeviceRecord& rec = g_SharedDeviceSection.aRecords[nRecord];
    const DWORD dwProcess = rec.dwClaimProcess;
    if (dwProcess == 0)
        return false;
    if (dwProcess != ::GetCurrentProcessId())
        return ProcessRuns(dwProcess, rec.qwClaimStarted);
    // This process's: another attachment's claim stands until it detaches (which clears it). One of an
    // earlier process with the same id is stale.
    return rec.qwClaimStarted == OwnStart() && rec.dwClaimAttachment != m_dwAttachment;
}

CSharedDeviceTable::CLock::CLock(CSharedDeviceTable& table) : m_hMutex(table.m_hMutex)
{
    if (!m_hMutex)
        return;
    // Abandoned: its holder died inside an update. The records are checked on every read anyway.
    const DWORD dw = ::WaitForSingleObject(m_hMutex, INFINITE);
    m_bHeld = dw == WAIT_OBJECT_0 || dw == WAIT_ABANDONED;
}

CSharedDeviceTable::CLock::~CLock()
{
    if (m_bHeld)
        ::ReleaseMutex(m_hMutex);
}
