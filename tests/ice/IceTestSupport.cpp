#include "ice/IceTestSupport.h"

#include "ice/SharedDeviceTable.h"
#include "platform/ui/UiScript.h"

namespace {

const char* kNames[] = {"W", "R"};

}  // namespace

std::vector<BYTE> Params(const IceExchangeRecord& rec, int nFirst, int nLast) {
  return std::vector<BYTE>(rec.abCdb.begin() + nFirst, rec.abCdb.begin() + nLast + 1);
}

std::string CommandName(const IceExchangeRecord& rec) {
  if (rec.abCdb[0] == 0x12) return "INQ";
  if (rec.abCdb[0] != ICE_DIR_WRITE && rec.abCdb[0] != ICE_DIR_READ) return "?";
  return kNames[rec.abCdb[0] == ICE_DIR_READ] + std::to_string(rec.abCdb[6]);
}

std::string CommandList(const std::vector<IceExchangeRecord>& recs) {
  std::string out;
  for (const auto& r : recs) out += (out.empty() ? "" : " ") + CommandName(r);
  return out;
}

std::vector<std::string> BoxLines() {
  std::vector<std::string> out;
  for (const auto& line : platform::ui::Journal())
    if (line.rfind("box ", 0) == 0) out.push_back(line);
  return out;
}

void IceRecorderTest::SetUp() {
  UsePrivateSharedMemory();
  platform::ui::ClearScript();
  platform::ui::ClearJournal();
  _gEVMode = eIceMode;
  nIceState = 0;
  UseDrives({{'E', "TST-ICE1"}});
  m_Drv.AttachSession(&m_Session);
}

void IceRecorderTest::TearDown() {
  m_Drv.API_OZ4710_StopTarget();
  IceLibSetTransport(nullptr);
  SharedDeviceTable().Detach();
}

void IceRecorderTest::UseDrives(std::vector<CIceRecorder::FakeDrive> drives) {
  m_pRec = std::make_shared<CIceRecorder>(std::move(drives));
  IceLibSetTransport(m_pRec);
}

void IceRecorderTest::Connect(const char* pszScript) {
  platform::ui::SetScript(pszScript);
  ASSERT_EQ(m_Drv.API_OZ4710_Init(1), 0);
  m_pRec->Clear();
}

void IceRecorderTest::AnswerErrorCode(BYTE byCode) {
  m_pRec->SetResponder([byCode](const IceExchangeRecord& rec, BYTE* pData) {
    if (rec.abCdb[0] == ICE_DIR_READ && rec.abCdb[6] == ICE_R_ERR_CODE) pData[0] = byCode;
    return TRUE;
  });
}
