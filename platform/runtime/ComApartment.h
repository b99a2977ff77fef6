// Windows only: COM for one call on the calling thread, where the thread has none yet (the system's
// picture loader and folder browser need it); left as it was when the thread had it already.
#pragma once
#include "platform/WinTypes.h"
// after <windows.h>
#include <objbase.h>

namespace platform::win {

class ComApartment {
public:
    ComApartment() : m_bOwn(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) { }
    ~ComApartment()
    {
        if (m_bOwn)
            ::CoUninitialize();
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

private:
    bool m_bOwn;
};

}  // namespace platform::win
