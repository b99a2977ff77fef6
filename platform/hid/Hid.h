// The HID seam, shaped after the Windows HID class and device-setup functions: the present HID device
// interfaces, an open device with its attributes and capabilities ("preparsed data"), and one-report
// overlapped transfers that complete at once or later (a wait with a time-out, a cancel).
//
//   EnumerateHidInterfaces()    paths of the present HID device interfaces, in enumeration order
//   OpenHidDevice(path)         opened for reading and writing, shared, for overlapped I/O; null on failure
//   Device::GetAttributes       vendor, product, version
//   Device::GetPreparsedData    capabilities and item lists of the report descriptor
//   Device::WriteFile/ReadFile  one report: Done, Pending (then WaitForTransfer) or Failed
//
// Reports always start with the report ID byte (0 for a device without numbered reports), for reads
// too, as on Windows. The backend is the machine's own (hidraw on Linux, the HID class on Windows)
// unless a test installs another.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Event.h"

namespace platform::hid {

inline constexpr std::uint32_t kHidpStatusSuccess = 0x00110000;

struct Attributes {
    std::uint16_t VendorID = 0;
    std::uint16_t ProductID = 0;
    std::uint16_t VersionNumber = 0;
};

struct Caps {
    std::uint16_t Usage = 0;
    std::uint16_t UsagePage = 0;
    // Whole report lengths, the report ID byte included; 0 when the device has no such report.
    std::uint16_t InputReportByteLength = 0;
    std::uint16_t OutputReportByteLength = 0;
    std::uint16_t FeatureReportByteLength = 0;
    std::uint16_t NumberInputButtonCaps = 0;
    std::uint16_t NumberInputValueCaps = 0;
    std::uint16_t NumberOutputButtonCaps = 0;
    std::uint16_t NumberOutputValueCaps = 0;
    std::uint16_t NumberFeatureButtonCaps = 0;
    std::uint16_t NumberFeatureValueCaps = 0;
};

enum class ReportType { Input = 0, Output = 1, Feature = 2 };

// One data item of a report (a main item that is not constant).
struct ItemCaps {
    std::uint16_t UsagePage = 0;
    std::uint8_t ReportID = 0;
    bool IsButton = false;
    bool IsRange = false;
    std::uint16_t Usage = 0;  // the usage, or the range's minimum
    std::uint16_t UsageMax = 0;
    std::uint16_t BitSize = 0;
    std::uint16_t ReportCount = 0;
};

struct PreparsedData {
    Caps caps;
    std::vector<ItemCaps> items[3];  // by ReportType
    bool bNumberedReports = false;
};

enum class IoResult { Done, Pending, Failed };
enum class WaitResult { Signalled, Timeout, Failed };

// The caller's record of one overlapped transfer: the manual-reset event the device sets when a
// pending transfer completes.
struct Overlapped {
    Event* pEvent = nullptr;
};

class Device {
public:
    virtual ~Device() = default;
    virtual bool GetAttributes(Attributes& out) = 0;
    virtual bool GetPreparsedData(PreparsedData& out) = 0;
    // One whole report (report ID byte first). Pending: the transfer goes on until WaitForTransfer
    // sees it complete or CancelIo drops it; the caller's buffer must stay valid until then.
    virtual IoResult WriteFile(const std::uint8_t* pReport, std::size_t n, Overlapped& ov) = 0;
    virtual IoResult ReadFile(std::uint8_t* pReport, std::size_t n, Overlapped& ov) = 0;
    virtual WaitResult WaitForTransfer(Overlapped& ov, std::uint32_t timeoutMs) = 0;
    virtual void CancelIo() = 0;
    // Transfers that block until done, with no time-out.
    virtual bool WriteBlocking(const std::uint8_t* pReport, std::size_t n) = 0;
    virtual bool ReadBlocking(std::uint8_t* pReport, std::size_t n) = 0;
};

class Backend {
public:
    virtual ~Backend() = default;
    virtual std::vector<std::string> EnumerateHidInterfaces() = 0;
    virtual std::unique_ptr<Device> Open(const std::string& path) = 0;
};

// The backend in use; SetBackend(nullptr) restores the system's backend.
Backend& CurrentBackend();
void SetBackend(Backend* pBackend);
// The machine's HID devices: hidraw on Linux, the HID class on Windows.
Backend& SystemBackend();

std::vector<std::string> EnumerateHidInterfaces();
std::unique_ptr<Device> OpenHidDevice(const std::string& path);

class ScopedBackend {
public:
    explicit ScopedBackend(Backend& backend) { SetBackend(&backend); }
    ~ScopedBackend() { SetBackend(nullptr); }
    ScopedBackend(const ScopedBackend&) = delete;
    ScopedBackend& operator=(const ScopedBackend&) = delete;
};

// Parses a HID report descriptor into capabilities; false when it is malformed.
bool ParseReportDescriptor(const std::uint8_t* p, std::size_t n, PreparsedData& out);

}  // namespace platform::hid
