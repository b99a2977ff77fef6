// Windows tests that need a second process start their own program again with their own test case
// picked and a variable set that turns the case into the other process's side (a case of its own
// would only skip in every other run):
//
//   RunChildCase("Suite.Case", L"VAR", L"value")   the case's exit code, or -1 when it could not run
//                                                  (a fourth argument: a copy of the program to start)
//   ChildValue("VAR")                              the value in the child, "" in a run of its own
#pragma once
#include <windows.h>

#include <cstdlib>
#include <string>

inline std::string ChildValue(const char* pszVar)
{
    const char* psz = std::getenv(pszVar);
    return psz ? psz : "";
}

inline int RunChildCase(const std::wstring& testCase, const wchar_t* pszVar, const std::wstring& value,
                        std::wstring exe = {})
{
    if (exe.empty()) {
        wchar_t szExe[MAX_PATH];
        const DWORD n = ::GetModuleFileNameW(nullptr, szExe, MAX_PATH);
        if (n == 0 || n >= MAX_PATH)
            return -1;
        exe = szExe;
    }
    std::wstring cmd = L"\"" + exe + L"\" --gtest_filter=" + testCase;
    ::SetEnvironmentVariableW(pszVar, value.c_str());
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    const BOOL bStarted =
        ::CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi);
    ::SetEnvironmentVariableW(pszVar, nullptr);
    if (!bStarted)
        return -1;
    DWORD dwCode = static_cast<DWORD>(-1);
    if (::WaitForSingleObject(pi.hProcess, 60000) == WAIT_OBJECT_0)
        ::GetExitCodeProcess(pi.hProcess, &dwCode);
    else
        ::TerminateProcess(pi.hProcess, 1);
    ::CloseHandle(pi.hThread);
    ::CloseHandle(pi.hProcess);
    return static_cast<int>(dwCode);
}
