#include "platform/win/Module.h"

#include <dlfcn.h>

namespace platform::win {

HINSTANCE GetModuleHandleOf(const void* address)
{
    Dl_info info{};
    if (address == nullptr || dladdr(address, &info) == 0)
        return nullptr;
    return static_cast<HINSTANCE>(info.dli_fbase);
}

}  // namespace platform::win
