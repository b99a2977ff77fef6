/*
 * Fakes a HID backend in memory and sets up a test board on it. Open hands out CFakeDevice
 * objects, each holding a copy of its interface and a reference to the backend. Their writes go to
 * Received, which logs each whole report, starts an exchange for each command report, adds
 * data-report payloads to the latest exchange and queues any reply in dataIn. Their reads drain
 * that queue through FillInput. writeMode and readMode choose whether a transfer finishes at once,
 * stays pending until WaitForTransfer resolves it, or fails. HidBoardTest installs one data and
 * one command interface, and OpenBoard clears the logs so a test sees only its own traffic.
 */
#include "ice/FakeHid.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

class CFakeDevice : public platform::hid::Device {
public:
    // Counts itself in nLive until destroyed; the destructor writes through m_backend, so the
    // backend must outlive every device it opened.
    CFakeDevice(CFakeHidBackend& backend, const CFakeHidBackend::FakeInterface& itf) : m_backend(backend), m_itf(itf)
    {
        ++m_backend.nLive;
    }
    ~CFakeDevice() override { --m_backend.nLive; }

    // Only vendor and product come from the interface; the version is the same for every fake
    // device.
    bool GetAttributes(platform::hid::Attributes& out) override
    {
        out.VendorID = m_itf.wVendor;
        out.ProductID = m_itf.wProduct;
        out.VersionNumber = 0x0100;
        return true;
    }
    // Parses the interface's own descriptor bytes, so a descriptor a test changes before opening
    // shows up in the device's capabilities here.
    bool GetPreparsedData(platform::hid::PreparsedData& out) override
    {
        return platform::hid::ParseReportDescriptor(m_itf.descriptor.data(), m_itf.descriptor.size(), out);
    }
    // Fail returns before recording, so a refused write leaves nothing in reports or exchanges;
    // every other mode records the report first and only then decides between done and pending.
    platform::hid::IoResult WriteFile(const std::uint8_t* p, std::size_t n, platform::hid::Overlapped& ov) override
    {
        if (m_backend.writeMode == CFakeHidBackend::Mode::Fail)
            return platform::hid::IoResult::Failed;
        m_backend.Received(m_itf.bCommand, p, n);
        return Finish(m_backend.writeMode, ov);
    }
    // Pending modes still take the bytes from dataIn at once; only the completion is deferred to
    // WaitForTransfer.
    platform::hid::IoResult ReadFile(std::uint8_t* p, std::size_t n, platform::hid::Overlapped& ov) override
    {
        if (m_backend.readMode == CFakeHidBackend::Mode::Fail)
            return platform::hid::IoResult::Failed;
        m_backend.FillInput(p, n);
        return Finish(m_backend.readMode, ov);
    }
    // The outcome comes from m_ePending, set by the last pending transfer on this device, not from
    // the backend's current modes; PendingError and Done both answer Failed. The timeout is only
    // recorded, never waited out.
    platform::hid::WaitResult WaitForTransfer(platform::hid::Overlapped& ov, std::uint32_t timeoutMs) override
    {
        m_backend.uLastWaitMs = timeoutMs;
        switch (m_ePending) {
        case CFakeHidBackend::Mode::PendingOk:
            if (ov.pEvent)
                ov.pEvent->Set();
            return platform::hid::WaitResult::Signalled;
        case CFakeHidBackend::Mode::PendingTimeout: return platform::hid::WaitResult::Timeout;
        default: return platform::hid::WaitResult::Failed;
        }
    }
    // Only counted; m_ePending is left as it was.
    void CancelIo() override { ++m_backend.nCancels; }
    // Blocking transfers ignore writeMode and readMode and always succeed.
    bool WriteBlocking(const std::uint8_t* p, std::size_t n) override
    {
        m_backend.Received(m_itf.bCommand, p, n);
        return true;
    }
    bool ReadBlocking(std::uint8_t* p, std::size_t n) override
    {
        m_backend.FillInput(p, n);
        return true;
    }

private:
    // Callers have already returned for Fail, so mode is Done or a pending mode here. Done signals
    // the event at once, as a finished transfer would; a pending mode is kept for the next
    // WaitForTransfer.
    platform::hid::IoResult Finish(CFakeHidBackend::Mode mode, platform::hid::Overlapped& ov)
    {
        if (mode == CFakeHidBackend::Mode::Done) {
            if (ov.pEvent)
                ov.pEvent->Set();
            return platform::hid::IoResult::Done;
        }
        m_ePending = mode;
        return platform::hid::IoResult::Pending;
    }

    CFakeHidBackend& m_backend;
    CFakeHidBackend::FakeInterface m_itf;
    // Before any pending transfer this is Done, which a wait answers with Failed.
    CFakeHidBackend::Mode m_ePending = CFakeHidBackend::Mode::Done;
};

}  // namespace

// Writes the usage page low byte first and keeps only the low byte of wUsage and of each size, so
// sizes above 255 wrap. The input or output part is left out for a size of 0, and one closing byte
// always ends the list; the parser turns a 64-byte payload into a 65-byte report by adding the ID
// byte.
std::vector<BYTE> HidDescriptor(WORD wUsagePage, WORD wUsage, int nInputBytes, int nOutputBytes)
{
    std::vector<BYTE> d = {0x06,
                           static_cast<BYTE>(wUsagePage),
                           static_cast<BYTE>(wUsagePage >> 8),
                           0x09,
                           static_cast<BYTE>(wUsage),
                           0xA1,
                           0x01,
                           0x15,
                           0x00,
                           0x26,
                           0xFF,
                           0x00,
                           0x75,
                           0x08};
    if (nInputBytes)
        d.insert(d.end(), {0x95, static_cast<BYTE>(nInputBytes), 0x09, 0x01, 0x81, 0x02});
    if (nOutputBytes)
        d.insert(d.end(), {0x95, static_cast<BYTE>(nOutputBytes), 0x09, 0x01, 0x91, 0x02});
    d.push_back(0xC0);
    return d;
}

// Both board interfaces share vendor and product; only the descriptor's usage page and usage and
// the bCommand flag tell them apart.
CFakeHidBackend::FakeInterface CFakeHidBackend::BoardData(const std::string& strPath)
{
    return {strPath, 0x2F4A, 0x4710, HidDescriptor(0xFFA0, 1, 64, 64), false};
}

CFakeHidBackend::FakeInterface CFakeHidBackend::BoardCommand(const std::string& strPath)
{
    return {strPath, 0x2F4A, 0x4710, HidDescriptor(1, 3, 64, 64), true};
}

// Lists paths in the order of interfaces, duplicates included, and counts each call so tests can
// check that no enumeration happened.
std::vector<std::string> CFakeHidBackend::EnumerateHidInterfaces()
{
    ++nEnumerations;
    std::vector<std::string> out;
    for (const auto& itf : interfaces)
        out.push_back(itf.strPath);
    return out;
}

// The first interface with the path wins. Each successful open is logged, so a path opened twice
// appears twice; an unknown path gives null and is not logged.
std::unique_ptr<platform::hid::Device> CFakeHidBackend::Open(const std::string& strPath)
{
    for (const auto& itf : interfaces)
        if (itf.strPath == strPath) {
            opened.push_back(strPath);
            return std::make_unique<CFakeDevice>(*this, itf);
        }
    return nullptr;
}

// The whole report, ID byte included, is logged before the length check, so even 0- or 1-byte
// reports appear in reports.
void CFakeHidBackend::Received(bool bCommand, const BYTE* pReport, std::size_t n)
{
    reports[bCommand].emplace_back(pReport, pReport + n);
    // Shorter reports have no byte after the report ID and change no exchange.
    if (n < 2)
        return;
    if (!bCommand) {
        // Data payload that arrives before any header is dropped.
        if (!exchanges.empty())
            exchanges.back().out.insert(exchanges.back().out.end(), pReport + 1, pReport + n);
        return;
    }
    FakeHidExchange ex;
    // The header is up to 8 bytes after the ID byte, with the rest left zero: a 5-byte report
    // fills header[0] to header[3].
    std::memcpy(ex.header.data(), pReport + 1, std::min<std::size_t>(8, n - 1));
    exchanges.push_back(ex);
    std::vector<BYTE> reply;
    if (fnReply)
        reply = fnReply(ex.header);
    // With no reply from fnReply, a header whose byte 7 is 0x83 (the error-code read) gets a
    // 64-byte reply of byErrCode followed by zeros; other headers get nothing queued.
    if (reply.empty() && ex.header[7] == 0x83)
        reply.assign(64, 0), reply[0] = byErrCode;
    // Appended behind bytes not yet read, so replies are served in header order.
    dataIn.insert(dataIn.end(), reply.begin(), reply.end());
}

void CFakeHidBackend::FillInput(BYTE* pReport, std::size_t n)
{
    // Byte 0, the report ID, stays 0, and bytes the queue cannot fill stay 0: with 65 bytes asked
    // and 3 queued, bytes 1 to 3 are set and bytes 4 to 64 are zero.
    std::memset(pReport, 0, n);
    for (std::size_t i = 1; i < n && !dataIn.empty(); ++i) {
        pReport[i] = dataIn.front();
        dataIn.pop_front();
    }
    // Every read counts against the latest exchange, even when the queue was empty.
    if (!exchanges.empty())
        ++exchanges.back().nReadReports;
}

std::string CFakeHidBackend::HeaderTrail() const
{
    std::string out;
    for (const auto& ex : exchanges) {
        if (ex.header[7] == 0x83)
            continue;
        char sz[16];
        // Byte 7 and then byte 2 of each header, each as two hex digits: header[7] 0x10 and
        // header[2] 0x05 give "10/05".
        std::snprintf(sz, sizeof sz, "%02x/%02x", ex.header[7], ex.header[2]);
        out += (out.empty() ? "" : " ") + std::string(sz);
    }
    return out;
}

#include "ice/IceGlobals.h"
#include "ice/dormant/HidDevice.h"
#include "ice/dormant/WriterModeLink.h"
#include "platform/ui/UiScript.h"

void HidBoardTest::SetUp()
{
    // Clears what an earlier test left in the globals and in the UI script and journal before the
    // board is put in place.
    ResetIceGlobals();
    platform::ui::ClearScript();
    platform::ui::ClearJournal();
    // Data interface first at /hid/0, then command at /hid/1.
    m_fake.interfaces = {CFakeHidBackend::BoardData("/hid/0"), CFakeHidBackend::BoardCommand("/hid/1")};
}

// Closing here drops the devices, which hold references into m_fake, before the fixture and its
// backend go away.
void HidBoardTest::TearDown() { g_HidDevice.Close(); }

void HidBoardTest::OpenBoard()
{
    // ASSERT_TRUE in a helper only leaves the helper; the calling test goes on unless it checks
    // for fatal failures.
    ASSERT_TRUE(g_HidDevice.Open(0, HID_ICE_VENDOR_ID, HID_ICE_PRODUCT_ID, HID_ICE_VERSION));
    // Only the exchange and report logs are cleared; dataIn, opened and the counters keep what the
    // open did.
    m_fake.exchanges.clear();
    m_fake.reports[0].clear();
    m_fake.reports[1].clear();
}
