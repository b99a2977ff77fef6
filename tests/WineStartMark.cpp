// Tells scripts/wine-run that this program has started: it writes the file HX_WINE_START_MARK names
// before main runs. A program that fails without it never ran (Wine's start of it failed), and only
// such a failure is started once more; a failure of the program itself always stands.
#include <windows.h>

namespace {

struct CWineStartMark {
    CWineStartMark()
    {
        char szPath[MAX_PATH];
        const DWORD n = ::GetEnvironmentVariableA("HX_WINE_START_MARK", szPath, MAX_PATH);
        if (n == 0 || n >= MAX_PATH)
            return;
        const HANDLE h =
            ::CreateFileA(szPath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE)
            ::CloseHandle(h);
    }
};

const CWineStartMark g_hxWineStartMark;

}  // namespace
