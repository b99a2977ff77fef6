/*
 * Implements the Linux HID backend on hidraw devices. HidrawSysOps wraps the sysfs listing, the
 * bcdDevice lookup, open, ioctl and close. HidrawBackend keeps names that are "hidraw" followed by
 * digits, sorts them by number, and opens only /dev/hidraw paths, non-blocking. HidrawDevice has
 * no system overlapped I/O: each transfer is tried at once, and when the non-blocking descriptor
 * would block it stays pending until WaitForTransfer polls and tries again. Reads of devices
 * without numbered reports are shifted one byte so they begin with a 0 report ID.
 */
#include "platform/hid/HidrawBackend.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/hidraw.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

namespace platform::hid {

std::vector<std::string> HidrawSysOps::ListHidraw()
{
    std::vector<std::string> out;
    DIR* d = ::opendir("/sys/class/hidraw");
    if (!d)
        return out;
    // The prefix test also drops "." and "..".
    while (dirent* e = ::readdir(d))
        if (std::strncmp(e->d_name, "hidraw", 6) == 0)
            out.emplace_back(e->d_name);
    ::closedir(d);
    return out;
}

std::uint16_t HidrawSysOps::UsbVersion(const std::string& name)
{
    // hidrawN/device is the HID device; its parent the USB interface, whose parent the USB device.
    char buf[PATH_MAX];
    const std::string link = "/sys/class/hidraw/" + name + "/device";
    // realpath resolves the device symlink to its real sysfs directory, from which "../.." reaches
    // the USB device; any failed step gives 0.
    if (!::realpath(link.c_str(), buf))
        return 0;
    std::ifstream in(std::string(buf) + "/../../bcdDevice");
    unsigned v = 0;
    // bcdDevice is hex text: "0110" reads as 0x110.
    if (!(in >> std::hex >> v))
        return 0;
    return static_cast<std::uint16_t>(v);
}

int HidrawSysOps::Open(const char* path, int flags) { return ::open(path, flags); }
int HidrawSysOps::Ioctl(int fd, unsigned long request, void* arg) { return ::ioctl(fd, request, arg); }
int HidrawSysOps::Close(int fd) { return ::close(fd); }

namespace {

// The number of a hidraw name, for ordering hidraw2 before hidraw10.
long NumberOf(const std::string& name) { return std::strtol(name.c_str() + 6, nullptr, 10); }

class HidrawDevice : public Device {
public:
    // The descriptor is read once here; if that fails, reports count as unnumbered and every read
    // gets a 0 in front.
    HidrawDevice(std::shared_ptr<HidrawSysOps> ops, int fd, std::string name)
        : m_ops(std::move(ops)), m_fd(fd), m_name(std::move(name))
    {
        PreparsedData pd;
        if (GetPreparsedData(pd))
            m_bNumbered = pd.bNumberedReports;
    }
    ~HidrawDevice() override { m_ops->Close(m_fd); }

    bool GetAttributes(Attributes& out) override
    {
        hidraw_devinfo info{};
        if (m_ops->Ioctl(m_fd, HIDIOCGRAWINFO, &info) < 0)
            return false;
        // Vendor and product are cast to the unsigned 16-bit fields.
        out.VendorID = static_cast<std::uint16_t>(info.vendor);
        out.ProductID = static_cast<std::uint16_t>(info.product);
        out.VersionNumber = m_ops->UsbVersion(m_name);
        return true;
    }

    bool GetPreparsedData(PreparsedData& out) override
    {
        int size = 0;
        if (m_ops->Ioctl(m_fd, HIDIOCGRDESCSIZE, &size) < 0)
            return false;
        // The size must be between 1 and HID_MAX_DESCRIPTOR_SIZE.
        if (size <= 0 || size > HID_MAX_DESCRIPTOR_SIZE)
            return false;
        hidraw_report_descriptor desc{};
        desc.size = static_cast<std::uint32_t>(size);
        if (m_ops->Ioctl(m_fd, HIDIOCGRDESC, &desc) < 0)
            return false;
        // std::min keeps parsing within the value array even if the kernel reports a larger size.
        return ParseReportDescriptor(desc.value, std::min<std::size_t>(desc.size, sizeof desc.value), out);
    }

    IoResult WriteFile(const std::uint8_t* pReport, std::size_t n, Overlapped& ov) override
    {
        // The fields are set in declaration order: active, write, no input buffer, the report, its
        // length, the caller.
        m_write = {true, false, nullptr, pReport, n, &ov};
        return Start(m_write);
    }

    IoResult ReadFile(std::uint8_t* pReport, std::size_t n, Overlapped& ov) override
    {
        if (n == 0)
            return IoResult::Failed;
        m_read = {true, true, pReport, nullptr, n, &ov};
        return Start(m_read);
    }

    WaitResult WaitForTransfer(Overlapped& ov, std::uint32_t timeoutMs) override
    {
        Pending* p = m_read.bActive && m_read.pOv == &ov ? &m_read
            : m_write.bActive && m_write.pOv == &ov      ? &m_write
                                                         : nullptr;
        if (!p)
            return ov.pEvent && ov.pEvent->IsSet() ? WaitResult::Signalled : WaitResult::Failed;
        pollfd pfd{m_fd, static_cast<short>(p->bRead ? POLLIN : POLLOUT), 0};
        // poll takes an int; a time-out above INT_MAX is clamped, because its cast would turn
        // negative and poll would then wait without limit.
        const int r = ::poll(&pfd, 1, static_cast<int>(std::min<std::uint32_t>(timeoutMs, INT_MAX)));
        if (r == 0)
            return WaitResult::Timeout;
        if (r < 0 || (pfd.revents & (POLLERR | POLLHUP | POLLNVAL)))
            return WaitResult::Failed;
        // Readiness is only a hint: if the retry would still block, the result is Timeout and the
        // transfer stays active for another wait.
        switch (Start(*p)) {
        case IoResult::Done: return WaitResult::Signalled;
        case IoResult::Pending: return WaitResult::Timeout;
        default: return WaitResult::Failed;
        }
    }

    void CancelIo() override
    {
        // No call is queued with the kernel, so cancelling only forgets both transfers.
        m_read.bActive = false;
        m_write.bActive = false;
    }

    bool WriteBlocking(const std::uint8_t* pReport, std::size_t n) override
    {
        Pending p{true, false, nullptr, pReport, n, nullptr};
        return Blocking(p);
    }

    bool ReadBlocking(std::uint8_t* pReport, std::size_t n) override
    {
        if (n == 0)
            return false;
        Pending p{true, true, pReport, nullptr, n, nullptr};
        return Blocking(p);
    }

private:
    struct Pending {
        bool bActive = false;
        bool bRead = false;
        std::uint8_t* pIn = nullptr;
        const std::uint8_t* pOut = nullptr;
        std::size_t n = 0;
        Overlapped* pOv = nullptr;
    };

    // One attempt at the transfer; Done signals the caller's event.
    IoResult Start(Pending& p)
    {
        ssize_t r;
        if (p.bRead) {
            const std::size_t skip = m_bNumbered ? 0 : 1;
            // For an unnumbered device the read lands one byte in and gets one byte less, leaving
            // room for the 0 report ID.
            r = ::read(m_fd, p.pIn + skip, p.n - skip);
            if (r >= 0) {
                if (skip)
                    p.pIn[0] = 0;
                r += static_cast<ssize_t>(skip);
                // Example: with n = 9 and 4 bytes from the kernel on an unnumbered device, r
                // becomes 5, byte 0 is 0 and bytes 5 to 8 are zeroed.
                std::memset(p.pIn + r, 0, p.n - static_cast<std::size_t>(r));
            }
        } else {
            r = ::write(m_fd, p.pOut, p.n);
        }
        // Only would-block keeps the transfer active; any other outcome ends it.
        if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return IoResult::Pending;
        p.bActive = false;
        // A write must move the whole report; a short write fails.
        if (r < 0 || (!p.bRead && static_cast<std::size_t>(r) != p.n))
            return IoResult::Failed;
        if (p.pOv && p.pOv->pEvent)
            p.pOv->pEvent->Set();
        return IoResult::Done;
    }

    bool Blocking(Pending& p)
    {
        // Retries after each poll with no time-out; a poll interrupted by a signal is retried too.
        for (;;) {
            const IoResult r = Start(p);
            if (r != IoResult::Pending)
                return r == IoResult::Done;
            pollfd pfd{m_fd, static_cast<short>(p.bRead ? POLLIN : POLLOUT), 0};
            if (::poll(&pfd, 1, -1) < 0 && errno != EINTR)
                return false;
            if (pfd.revents & (POLLERR | POLLHUP | POLLNVAL))
                return false;
        }
    }

    std::shared_ptr<HidrawSysOps> m_ops;
    int m_fd;
    std::string m_name;
    bool m_bNumbered = false;
    Pending m_read;
    Pending m_write;
};

}  // namespace

HidrawBackend::HidrawBackend(std::shared_ptr<HidrawSysOps> ops) : m_ops(std::move(ops)) { }

std::vector<std::string> HidrawBackend::EnumerateHidInterfaces()
{
    std::vector<std::string> names = m_ops->ListHidraw();
    names.erase(std::remove_if(names.begin(), names.end(),
                               [](const std::string& s) {
                                   // Keeps only "hidraw" followed by one or more digits, so
                                   // NumberOf always parses a number: "hidraw12" stays, while
                                   // "hidraw" and "hidrawx" go.
                                   return s.size() <= 6 || s.find_first_not_of("0123456789", 6) != std::string::npos;
                               }),
                names.end());
    // Sorts by number, not by text: hidraw9 comes before hidraw10.
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return NumberOf(a) < NumberOf(b); });
    for (auto& s : names)
        s = "/dev/" + s;
    return names;
}

std::unique_ptr<Device> HidrawBackend::Open(const std::string& path)
{
    // rfind at position 0 is a prefix test.
    if (path.rfind("/dev/hidraw", 0) != 0)
        return nullptr;
    // O_NONBLOCK makes read and write return EAGAIN instead of waiting, which is what turns into
    // Pending.
    const int fd = m_ops->Open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    // Dropping "/dev/" leaves the "hidrawN" name that UsbVersion looks up in sysfs.
    return std::make_unique<HidrawDevice>(m_ops, fd, path.substr(5));
}

Backend& SystemBackend()
{
    static HidrawBackend backend;
    return backend;
}

}  // namespace platform::hid
