// An in-memory HID backend for the tests: a list of device interfaces with their identity and
// report descriptor, and one board behind the board's two interfaces that records what the writer-mode
// link sends (each header with the data that followed it) and answers its reads.
#pragma once
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/WinTypes.h"
#include "platform/hid/Hid.h"

// A report descriptor of one application collection with 8-bit input and output reports of the given
// payload sizes (0: none).
std::vector<BYTE> HidDescriptor(WORD wUsagePage, WORD wUsage, int nInputBytes, int nOutputBytes);

struct FakeHidExchange {
    std::array<BYTE, 8> header{};
    std::vector<BYTE> out;  // payload of the data-interface reports written after the header
    int nReadReports = 0;   // data-interface reports read after the header
};

class CFakeHidBackend : public platform::hid::Backend {
public:
    enum class Mode { Done, PendingOk, PendingTimeout, PendingError, Fail };

    struct FakeInterface {
        std::string strPath;
        WORD wVendor = 0;
        WORD wProduct = 0;
        std::vector<BYTE> descriptor;
        bool bCommand = false;  // the board's command interface (else its data interface)
    };

    // The board's two interfaces with 64-byte payloads.
    static FakeInterface BoardData(const std::string& strPath);
    static FakeInterface BoardCommand(const std::string& strPath);

    std::vector<FakeInterface> interfaces;
    // Paths in the order they were opened.
    std::vector<std::string> opened;
    int nEnumerations = 0;
    int nLive = 0;  // devices open now
    int nCancels = 0;
    std::uint32_t uLastWaitMs = 0;
    Mode writeMode = Mode::Done;
    Mode readMode = Mode::Done;

    // The board: exchanges in order, and the reply of each read header (default: the error-code read
    // answers byErrCode, others zeros).
    std::vector<FakeHidExchange> exchanges;
    BYTE byErrCode = 0;
    std::function<std::vector<BYTE>(const std::array<BYTE, 8>& header)> fnReply;
    std::deque<BYTE> dataIn;
    // Whole reports written, per interface kind (0 data, 1 command).
    std::vector<std::vector<BYTE>> reports[2];

    std::vector<std::string> EnumerateHidInterfaces() override;
    std::unique_ptr<platform::hid::Device> Open(const std::string& strPath) override;

    // The headers sent, as "code/byte2" in hex, blank-separated; error-code reads left out.
    std::string HeaderTrail() const;

    void Received(bool bCommand, const BYTE* pReport, std::size_t n);
    void FillInput(BYTE* pReport, std::size_t n);
};

#include <gtest/gtest.h>

// A board on the fake backend behind the global HID device; message boxes are journalled.
class HidBoardTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Opens the board and forgets what the opening did.
    void OpenBoard();

    CFakeHidBackend m_fake;
    platform::hid::ScopedBackend m_scope{m_fake};
};
