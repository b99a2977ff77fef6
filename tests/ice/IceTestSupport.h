// Shared pieces of the ICE link tests: a session standing in for the central object, a recorder
// fixture with fake drives, and a simulated board process on a private socket.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ice/COzDriver.h"
#include "ice/SimBoardProcess.h"
#include "ice/TestSession.h"
#include "ice/transport/IceRecorder.h"

// Bytes written as a list of numbers.
inline std::vector<BYTE> Bytes(std::initializer_list<int> v) { return std::vector<BYTE>(v.begin(), v.end()); }
// A block as the tests write it: code byte, then parameter bytes 7..11.
std::vector<BYTE> Params(const IceExchangeRecord& rec, int nFirst = 7, int nLast = 11);
// "W6" / "R3" / "INQ" for an exchange.
std::string CommandName(const IceExchangeRecord& rec);
// The command names of a list of exchanges, blank-separated.
std::string CommandList(const std::vector<IceExchangeRecord>& recs);
// The journal lines of message boxes.
std::vector<std::string> BoxLines();

// Every test process keeps its shared memory to itself.

class IceRecorderTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Re-creates the recorder with these drives.
    void UseDrives(std::vector<CIceRecorder::FakeDrive> drives);
    // Starts the device through the driver object and clears the records; the claimed key.
    void Connect(const char* pszScript = "");
    // Answers R3 (the error code) with byCode, everything else with zeros.
    void AnswerErrorCode(BYTE byCode);

    std::shared_ptr<CIceRecorder> m_pRec;
    CTestSession m_Session;
    COzDriver m_Drv;
};
