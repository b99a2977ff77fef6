#include "platform/ProcessEnd.h"
#include "platform/WinTypes.h"

// A detach with lpReserved set is the process exiting: its other threads are gone already, and the
// static objects torn down after this call must not wait for them. Without it the library is unloaded
// and its objects are torn down under the loader lock.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD dwReason, LPVOID lpReserved)
{
    if (dwReason == DLL_PROCESS_DETACH) {
        if (lpReserved != nullptr)
            platform::MarkProcessEnding();
        else
            platform::MarkLibraryUnloading();
    }
    return TRUE;
}
