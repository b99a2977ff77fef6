/*
 * Routes the free HID functions to the backend held in an atomic pointer, falling back to the
 * system backend while that pointer is null.
 */
#include "platform/hid/Hid.h"

#include <atomic>

namespace platform::hid {

namespace {

std::atomic<Backend*> g_pBackend{nullptr};

}  // namespace

Backend& CurrentBackend()
{
    Backend* p = g_pBackend.load();
    return p ? *p : SystemBackend();
}

void SetBackend(Backend* pBackend) { g_pBackend = pBackend; }

std::vector<std::string> EnumerateHidInterfaces() { return CurrentBackend().EnumerateHidInterfaces(); }

std::unique_ptr<Device> OpenHidDevice(const std::string& path) { return CurrentBackend().Open(path); }

}  // namespace platform::hid
