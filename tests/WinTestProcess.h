// Starting programs from the Windows tests under Wine. A program named without a folder is looked up
// in the Linux system's program folders first: the tools the tests lean on (srec_cat, python3, the
// board stand-in) are Linux programs, which Wine's CreateProcessW starts directly. Children go into a
// job object that ends them with the test process, so an aborted test leaves none behind. Run waits
// for a program to end, a Linux one through the status file its shell leaves.
#pragma once
#ifdef _WIN32
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/runtime/Utf16.h"

namespace testproc {

// The --idle-exit of a board stand-in (pomra-sim) a test starts: a killed test cannot stop it, and the
// job object does not hold a Linux program, so it quits once no client has been connected this long.
// Longer than any step of a passing test that leaves its boards alone.
inline constexpr const char* kStandInIdleExit = "120";

// The path to start for argv[0].
inline std::string ResolveProgram(const std::string& strName)
{
    if (strName.find_first_of("/\\") != std::string::npos)
        return strName;
    for (const char* pszDir : {"/usr/local/bin/", "/usr/bin/", "/bin/"}) {
        std::error_code ec;
        if (std::filesystem::is_regular_file(pszDir + strName, ec))
            return pszDir + strName;
    }
    return strName;
}

// The Linux path of a Windows path, for the Linux programs Wine starts (Wine's own call); the path
// itself outside Wine.
inline std::string LinuxPath(const std::string& path)
{
    using Fn = char*(CDECL*)(LPCWSTR);
    static const Fn fn = reinterpret_cast<Fn>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    char* pszUnix = fn ? fn(platform::win::Widen(path).c_str()) : nullptr;
    if (!pszUnix)
        return path;
    std::string out = pszUnix;
    ::HeapFree(::GetProcessHeap(), 0, pszUnix);
    return out;
}

// One argument quoted as CommandLineToArgvW and the C runtime read it back.
inline std::wstring QuoteArgument(const std::wstring& arg)
{
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos)
        return arg;
    std::wstring out = L"\"";
    size_t nSlashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++nSlashes;
            continue;
        }
        out.append(c == L'"' ? nSlashes * 2 + 1 : nSlashes, L'\\');
        nSlashes = 0;
        out += c;
    }
    out.append(nSlashes * 2, L'\\');
    return out + L"\"";
}

// Whether the block entry "NAME=value" sets one of the names of `extra` (names match in any case).
inline bool SetByExtra(const wchar_t* pEntry, const std::vector<std::string>& extra)
{
    const wchar_t* pEq = wcschr(pEntry + 1, L'=');  // a leading '=' belongs to the name ("=C:=C:\\")
    const std::wstring name(pEntry, pEq ? pEq - pEntry : wcslen(pEntry));
    for (const std::string& e : extra) {
        const std::wstring other = platform::win::Widen(e.substr(0, e.find('=')));
        if (_wcsicmp(name.c_str(), other.c_str()) == 0)
            return true;
    }
    return false;
}

// The process's environment with `extra` ("NAME=value") added, as CreateProcessW takes it; a name of
// `extra` replaces the inherited value (a child reads the first of two).
inline std::wstring EnvironmentBlock(const std::vector<std::string>& extra)
{
    std::wstring block;
    if (wchar_t* pEnv = ::GetEnvironmentStringsW()) {
        for (const wchar_t* p = pEnv; *p; p += wcslen(p) + 1)
            if (!SetByExtra(p, extra))
                block.append(p, wcslen(p) + 1);
        ::FreeEnvironmentStringsW(pEnv);
    }
    for (const std::string& e : extra)
        block += platform::win::Widen(e) + L'\0';
    return block + L'\0';
}

// The job that holds every child of this test process; closed only by the process's end.
inline HANDLE ChildJob()
{
    static HANDLE hJob = [] {
        HANDLE h = ::CreateJobObjectW(nullptr, nullptr);
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        if (h)
            ::SetInformationJobObject(h, JobObjectExtendedLimitInformation, &limits, sizeof limits);
        return h;
    }();
    return hJob;
}

// A started program. Wine runs a Linux program detached from the Windows process tree: the start
// succeeds without a process handle, and the program can be neither waited for nor ended through one.
struct Started {
    bool bStarted = false;
    HANDLE hProcess = nullptr;
};

// An inheritable handle of a file opened for the child's standard stream; closed at the scope's end.
struct StreamFile {
    HANDLE h = INVALID_HANDLE_VALUE;
    StreamFile(const std::string& path, bool bWrite)
    {
        SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
        if (!path.empty())
            h = ::CreateFileW(platform::win::Widen(path).c_str(), bWrite ? GENERIC_WRITE : GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, bWrite ? CREATE_ALWAYS : OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    StreamFile(const StreamFile&) = delete;
    StreamFile& operator=(const StreamFile&) = delete;
    ~StreamFile()
    {
        if (h != INVALID_HANDLE_VALUE)
            ::CloseHandle(h);
    }
    bool Open() const { return h != INVALID_HANDLE_VALUE; }
};

// Starts argv with its standard output into the file stdoutPath (none: the test's own), and its
// standard error there too when bErrorsToo; its standard input from the file stdinPath (none: the
// test's own). A program that may outlive the test must not hold the test's own streams: the test
// runner waits for every holder of them.
inline Started Launch(const std::vector<std::string>& argv, const std::string& stdoutPath = {},
                      const std::vector<std::string>& env = {}, bool bErrorsToo = false,
                      const std::string& stdinPath = {})
{
    if (argv.empty())
        return {};
    const std::string strProgram = ResolveProgram(argv[0]);
    // A Linux program reads the paths it is given as Linux paths.
    const bool bLinux = strProgram != argv[0] || strProgram.rfind('/', 0) == 0;
    const std::wstring app = platform::win::Widen(strProgram);
    std::wstring cmd = QuoteArgument(app);
    for (size_t i = 1; i < argv.size(); ++i) {
        const std::string& arg = argv[i];
        const bool bWindowsPath = arg.size() > 2 && arg[1] == ':' && (arg[2] == '\\' || arg[2] == '/');
        cmd += L' ' + QuoteArgument(platform::win::Widen(bLinux && bWindowsPath ? LinuxPath(arg) : arg));
    }
    const StreamFile out(stdoutPath, true);
    const StreamFile in(stdinPath, false);
    if ((!stdoutPath.empty() && !out.Open()) || (!stdinPath.empty() && !in.Open()))
        return {};
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = in.Open() ? in.h : ::GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = out.Open() ? out.h : ::GetStdHandle(STD_OUTPUT_HANDLE);
    si.hStdError = bErrorsToo && out.Open() ? out.h : ::GetStdHandle(STD_ERROR_HANDLE);
    std::wstring envBlock = EnvironmentBlock(env);
    PROCESS_INFORMATION pi{};
    const BOOL bStarted = ::CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
                                           envBlock.data(), nullptr, &si, &pi);
    if (!bStarted)
        return {};
    if (pi.hProcess)
        ::AssignProcessToJobObject(ChildJob(), pi.hProcess);
    if (pi.hThread)
        ::CloseHandle(pi.hThread);
    return {true, pi.hProcess};
}

// Launch for a program that is waited for: its process handle, or null.
inline HANDLE Start(const std::vector<std::string>& argv, const std::string& stdoutPath = {},
                    const std::vector<std::string>& env = {})
{
    return Launch(argv, stdoutPath, env).hProcess;
}

// Waits for the process and closes its handle; its exit status, -1 when it could not be waited for.
inline int Wait(HANDLE hProcess, DWORD dwMs = INFINITE)
{
    DWORD dwCode = 0;
    const bool bDone =
        ::WaitForSingleObject(hProcess, dwMs) == WAIT_OBJECT_0 && ::GetExitCodeProcess(hProcess, &dwCode);
    if (!bDone)
        ::TerminateProcess(hProcess, 1);
    ::CloseHandle(hProcess);
    return bDone ? static_cast<int>(dwCode) : -1;
}

// Whether argv[0] names a Linux program (Launch's rule).
inline bool IsLinuxProgram(const std::string& strName)
{
    const std::string strProgram = ResolveProgram(strName);
    return strProgram != strName || strProgram.rfind('/', 0) == 0;
}

// Runs a Linux program to its end. Wine starts it without a process handle, so a shell runs it and
// then renames a file holding its exit status into place; the test waits for that file.
inline int RunLinux(const std::vector<std::string>& argv, const std::string& stdoutPath,
                    const std::vector<std::string>& env, DWORD dwMs, bool bErrorsToo, const std::string& stdinPath)
{
    static LONG nRun = 0;
    std::error_code ec;
    const std::filesystem::path status = std::filesystem::temp_directory_path(ec) /
        ("hxstatus." + std::to_string(::GetCurrentProcessId()) + "." + std::to_string(::InterlockedIncrement(&nRun)));
    const std::string strStatus = status.string();
    std::vector<std::string> wrapped{
        "/bin/sh", "-c",      "s=$1; shift; \"$@\"; echo $? >\"$s.part\" && mv \"$s.part\" \"$s\"",
        "sh",      strStatus, ResolveProgram(argv[0])};
    wrapped.insert(wrapped.end(), argv.begin() + 1, argv.end());
    std::filesystem::remove(status, ec);  // one a killed process of the same ID left
    if (!Launch(wrapped, stdoutPath, env, bErrorsToo, stdinPath).bStarted)
        return -1;
    int nStatus = -1;
    for (DWORD dwWaited = 0; dwWaited < dwMs; dwWaited += 10) {
        if (FILE* f = _wfopen(status.c_str(), L"rb")) {
            char buf[16] = {};
            const size_t n = fread(buf, 1, sizeof buf - 1, f);
            fclose(f);
            if (n > 0) {
                nStatus = atoi(buf);
                break;
            }
        }
        ::Sleep(10);
    }
    std::filesystem::remove(status, ec);
    return nStatus;
}

// Runs argv to its end: its exit status, -1 when it could not be started or waited for. Its standard
// streams as Launch has them.
inline int Run(const std::vector<std::string>& argv, const std::string& stdoutPath = {},
               const std::vector<std::string>& env = {}, DWORD dwMs = 300000, bool bErrorsToo = false,
               const std::string& stdinPath = {})
{
    if (argv.empty())
        return -1;
    if (IsLinuxProgram(argv[0]))
        return RunLinux(argv, stdoutPath, env, dwMs, bErrorsToo, stdinPath);
    HANDLE hProcess = Launch(argv, stdoutPath, env, bErrorsToo, stdinPath).hProcess;
    return hProcess ? Wait(hProcess, dwMs) : -1;
}

}  // namespace testproc
#endif
