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
#include "ice/IceSession.h"
#include "ice/transport/IceRecorder.h"

class CTestSession : public CIceSession {
 public:
  IceChipParams params;
  CLogFile* pLog = nullptr;
  std::map<std::string, std::string> texts;  // message-table texts
  bool bUseTable = false;
  bool bHideMaker = false;
  UINT unSettle = 1;
  std::vector<std::string> hostLines;

  explicit CTestSession(const char* pszIceName = "TST-ICE1") { SetIceName(pszIceName); }
  void SetIceName(const char* psz) {
    std::memset(params.ICE_NAME, 0, sizeof params.ICE_NAME);
    std::strncpy(params.ICE_NAME, psz, sizeof params.ICE_NAME - 1);
  }

  IceChipParams GetIceChipParams() override { return params; }
  CLogFile* GetMainLog() override { return pLog; }
  std::string GetIceMessageText(const char* pszKey, const char* pszEnglish, bool bTableAlways) override {
    auto it = texts.find(pszKey);
    return (bUseTable || bTableAlways) && it != texts.end() ? it->second : pszEnglish;
  }
  void HostPrint(const std::string& text) override { hostLines.push_back(text); }
  BOOL HideMakerName() override { return bHideMaker; }
  UINT GetBreakpointSettle() override { return unSettle; }
  HWND GetParentWindow() override { return nullptr; }
};

// A block as the tests write it: code byte, then parameter bytes 7..11.
std::vector<BYTE> Params(const IceExchangeRecord& rec, int nFirst = 7, int nLast = 11);
// "W6" / "R3" / "INQ" for an exchange.
std::string CommandName(const IceExchangeRecord& rec);
// The command names of a list of exchanges, blank-separated.
std::string CommandList(const std::vector<IceExchangeRecord>& recs);
// The journal lines of message boxes.
std::vector<std::string> BoxLines();

// Every test process keeps its shared memory to itself.
void UsePrivateSharedMemory();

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

// A pomra-sim process serving boards on private sockets; stopped with the object.
class CSimBoards {
 public:
  // One board per profile text (empty: the default profile).
  explicit CSimBoards(const std::vector<std::string>& profiles);
  ~CSimBoards();
  bool Ready() const { return m_pid > 0; }
  const std::string& Socket(size_t i) const { return m_vecSockets.at(i); }
  // HALVORIN_BOARDS value listing every board.
  std::string BoardList() const;
  // Runs a control command on board i; its answer text (empty and bOk false when refused).
  std::string Ctl(size_t i, const std::string& command, bool* pbOk = nullptr) const;

 private:
  std::string m_strDir;
  std::vector<std::string> m_vecSockets;
  int m_pid = -1;
};
