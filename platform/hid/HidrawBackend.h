// The HID backend on Linux: the hidraw devices. Interfaces are the entries of /sys/class/hidraw in
// number order, opened as /dev/hidrawN; vendor and product come from HIDIOCGRAWINFO, the version from
// the USB device's bcdDevice, the report descriptor from HIDIOCGRDESC.
//
// hidraw reads of a device without numbered reports carry no report ID byte: the backend puts a 0 in
// front, so reads look as they do on Windows. Writes pass the report ID byte through.
//
// The system calls that name devices go through HidrawSysOps so that tests can stand a socket pair in
// for a device node.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/hid/Hid.h"

namespace platform::hid {

class HidrawSysOps {
public:
    virtual ~HidrawSysOps() = default;
    // Names of the hidraw devices ("hidraw0", ...), in any order.
    virtual std::vector<std::string> ListHidraw();
    // The version of the USB device behind a hidraw device (bcdDevice), 0 when unknown.
    virtual std::uint16_t UsbVersion(const std::string& name);
    virtual int Open(const char* path, int flags);
    virtual int Ioctl(int fd, unsigned long request, void* arg);
    virtual int Close(int fd);
};

class HidrawBackend : public Backend {
public:
    explicit HidrawBackend(std::shared_ptr<HidrawSysOps> ops = std::make_shared<HidrawSysOps>());
    std::vector<std::string> EnumerateHidInterfaces() override;
    std::unique_ptr<Device> Open(const std::string& path) override;

private:
    std::shared_ptr<HidrawSysOps> m_ops;
};

}  // namespace platform::hid
