#include <algorithm>
#include <cwctype>
#include <memory>

#include "platform/WinTypes.h"
#include "platform/proc/CommandLine.h"
#include "platform/proc/StartProgram.h"
#include "platform/runtime/Utf16.h"

namespace platform::proc::detail {

namespace {

struct HandleCloser {
    void operator()(HANDLE h) const { ::CloseHandle(h); }
};
using UniqueHandle = std::unique_ptr<void, HandleCloser>;

// CreateProcessW runs a batch file through the command interpreter, which reads its arguments as
// commands; the system drops trailing dots and blanks of a name before it looks at the extension.
bool IsBatchFile(const std::wstring& program)
{
    std::wstring name = program;
    while (!name.empty() && (name.back() == L'.' || name.back() == L' '))
        name.pop_back();
    const std::size_t dot = name.find_last_of(L".\\/");
    if (dot == std::wstring::npos || name[dot] != L'.')
        return false;
    std::wstring ext = name.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](wchar_t c) { return std::towlower(c); });
    return ext == L"bat" || ext == L"cmd";
}

}  // namespace

bool StartProgramSystem(const std::string& program, const std::vector<std::string>& args)
{
    std::string line;
    if (!BuildCommandLine(program, args, line))
        return false;
    const std::wstring wideProgram = platform::win::WidePath(program);
    if (IsBatchFile(wideProgram))
        return false;
    std::wstring wideLine = platform::win::Widen(line);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    // The program by its path only (no search), no handle inherited.
    if (!::CreateProcessW(wideProgram.c_str(), wideLine.data(), nullptr, nullptr, FALSE,
                          CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT, nullptr, nullptr, &si, &pi))
        return false;
    const UniqueHandle process(pi.hProcess);
    const UniqueHandle thread(pi.hThread);
    return true;
}

}  // namespace platform::proc::detail
