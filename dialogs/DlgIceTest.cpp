/*
 * Builds the ICE test page in code and runs one driver command per button through the kCommands
 * table. OnCommand reads every control into the members and calls the matching handler only when
 * both the driver and the chip information exist. It then writes the members back, so each handler
 * reports by setting m_strStatus or another field. Address, length and data texts are checked with
 * ParseHexNumber, ParseHexBytes and TakeRange against the 64 KB code space before anything is
 * sent. The code transfers first run a flow step through PrepareCodeTransfer, while most other
 * commands go straight to the driver with g_hDev.
 */
#include "dialogs/DlgIceTest.h"

#include <utility>
#include <vector>

#include "chipdb/IcInfo.h"
#include "core/session/COzmiInfo.h"
#include "dialogs/DialogSupport.h"
#include "dialogs/HexText.h"
#include "ice/BoardStatus.h"
#include "ice/COzDriver.h"
#include "platform/Format.h"

using namespace platform::ui;

namespace {

// Addresses run from 0 to 0xFFFF, and a range may end exactly at 0x10000.
constexpr DWORD kCodeSpace = 0x10000;

// Context byte <- status byte. Internal RAM 0x11 and 0x12 are status bytes 3 and 4 (2 is 0x10), so
// a step keeps them as they are.
constexpr std::pair<std::size_t, std::size_t> kContextFromStatus[] = {
    {CONTEXT_DPTR0, STATUS_DPTR0},       {CONTEXT_DPTR0 + 1, STATUS_DPTR0 + 1},
    {CONTEXT_DPTR1, STATUS_DPTR1},       {CONTEXT_DPTR1 + 1, STATUS_DPTR1 + 1},
    {CONTEXT_IRAM11, STATUS_IRAM10 + 1}, {CONTEXT_IRAM12, STATUS_IRAM10 + 2},
    {CONTEXT_SFRF8, STATUS_SFRF8},       {CONTEXT_IRAM00, STATUS_IRAM00},
    {CONTEXT_IRAM01, STATUS_IRAM01},     {CONTEXT_PSW, STATUS_PSW},
    {CONTEXT_ACC, STATUS_ACC},
};

DialogTemplate IceTestTemplate()
{
    DialogTemplate t{IDD_ICE_TEST, "", 307, 222, "Arial", 10, {}, false};
    t.controls = {
        {-1, ControlType::Static, "First Step : 0 to Init", true, true, false, false, 7, 4, 290, 9},
        {-2, ControlType::Static, "Step(F11): 1 + 2 + 3 + 4 + 5 + 5 + 5 + 5(keep going)", true, true, false, false, 7,
         13, 290, 9},
        {-3, ControlType::Static, "ReadE2PRom (read rom code) : 1 + 2 + 4 + 7 + 7 + 7 (keep going)", true, true, false,
         false, 7, 22, 290, 9},
        {-4, ControlType::Static, "WriteCode/ReadCode: 8/9", true, true, false, false, 7, 31, 290, 9},
        {IDC_ICETEST_INIT, ControlType::PushButton, "0.Init", true, true, false, false, 7, 44, 60, 14},
        {IDC_ICETEST_STOP, ControlType::PushButton, "Stop", true, true, false, false, 72, 44, 40, 14},
        {IDC_ICETEST_STATUS, ControlType::Edit, "", true, true, false, false, 117, 44, 183, 14},
        {IDC_ICETEST_ENTER_ICE, ControlType::PushButton, "1.EnterICEMode", true, true, false, false, 7, 62, 70, 14},
        {IDC_ICETEST_CHIP_RESET, ControlType::PushButton, "2.SetChipReset", true, true, false, false, 80, 62, 70, 14},
        {IDC_ICETEST_SET_HWBREAK, ControlType::PushButton, "3.SetHWBreak", true, true, false, false, 153, 62, 70, 14},
        {IDC_ICETEST_READ_PC, ControlType::PushButton, "4.ReadPC", true, true, false, false, 226, 62, 70, 14},
        {IDC_ICETEST_STEP, ControlType::PushButton, "5.Step", true, true, false, false, 7, 80, 70, 14},
        {IDC_ICETEST_RESET_NOBREAK, ControlType::PushButton, "6.ResetNoBreak", true, true, false, false, 80, 80, 70,
         14},
        {IDC_ICETEST_READ_EEPROM, ControlType::PushButton, "7.ReadEEProm", true, true, false, false, 7, 98, 70, 14},
        {IDC_ICETEST_EEPROM_ADDR, ControlType::Edit, "", true, true, false, false, 80, 98, 40, 14},
        {IDC_ICETEST_EEPROM_LEN, ControlType::Edit, "", true, true, false, false, 124, 98, 40, 14},
        {IDC_ICETEST_WRITE_CODE, ControlType::PushButton, "8.WriteCode", true, true, false, false, 7, 116, 70, 14},
        {IDC_ICETEST_READ_CODE, ControlType::PushButton, "9.ReadCode", true, true, false, false, 80, 116, 70, 14},
        {IDC_ICETEST_CODE_ADDR, ControlType::Edit, "", true, true, false, false, 153, 116, 40, 14},
        {IDC_ICETEST_CODE_LEN, ControlType::Edit, "", true, true, false, false, 197, 116, 40, 14},
        {IDC_ICETEST_INFOROM, ControlType::CheckBox, "InfoRom", true, true, true, false, 241, 118, 50, 10},
        {IDC_ICETEST_DATA, ControlType::Edit, "", true, true, false, false, 7, 134, 200, 14},
        {-5, ControlType::Static, "example : 01 1a 0b 1f", true, true, false, false, 211, 136, 90, 9},
        {IDC_ICETEST_SET_BP, ControlType::PushButton, "10.SetCtrlBP", true, true, false, false, 7, 152, 70, 14},
        {IDC_ICETEST_RETRO_CODE, ControlType::PushButton, "11.SetRetroCode", true, true, false, false, 80, 152, 70, 14},
        {IDC_ICETEST_BP_ADDR, ControlType::Edit, "", true, true, false, false, 153, 152, 40, 14},
        {IDC_ICETEST_BP_DATA, ControlType::Edit, "", true, true, false, false, 197, 152, 40, 14},
    };
    return t;
}

}  // namespace

void BuildContextFromStatus(BYTE* pContext, const BYTE* pStatus)
{
    // Only the listed context bytes are written; every other byte of pContext keeps its value, so
    // a caller sets those itself, as OnStep does for the stack byte.
    for (const auto& [nContext, nStatus] : kContextFromStatus)
        pContext[nContext] = pStatus[nStatus];
}

// OnCommand searches this table by button ID. A button missing here falls through to
// Dialog::OnCommand, so a new button needs an entry here as well as a control in the template. The
// InfoRom box is listed too, so it passes the same driver and chip check.
const CDlgIceTest::Command CDlgIceTest::kCommands[] = {
    {IDC_ICETEST_INIT, &CDlgIceTest::OnInit},
    {IDC_ICETEST_STOP, &CDlgIceTest::OnStop},
    {IDC_ICETEST_ENTER_ICE, &CDlgIceTest::OnEnterIceMode},
    {IDC_ICETEST_CHIP_RESET, &CDlgIceTest::OnChipReset},
    {IDC_ICETEST_SET_HWBREAK, &CDlgIceTest::OnSetHwBreak},
    {IDC_ICETEST_READ_PC, &CDlgIceTest::OnReadPc},
    {IDC_ICETEST_STEP, &CDlgIceTest::OnStep},
    {IDC_ICETEST_RESET_NOBREAK, &CDlgIceTest::OnResetNoBreak},
    {IDC_ICETEST_READ_EEPROM, &CDlgIceTest::OnReadEeprom},
    {IDC_ICETEST_WRITE_CODE, &CDlgIceTest::OnWriteCode},
    {IDC_ICETEST_READ_CODE, &CDlgIceTest::OnReadCode},
    {IDC_ICETEST_SET_BP, &CDlgIceTest::OnSetBreakpoint},
    {IDC_ICETEST_RETRO_CODE, &CDlgIceTest::OnRetroCode},
    {IDC_ICETEST_INFOROM, &CDlgIceTest::OnInfoRom},
};

CDlgIceTest::CDlgIceTest() : Dialog(IceTestTemplate()) { }

bool CDlgIceTest::OnInitDialog()
{
    m_pOzmiInfo = &OzmiInfoOf(*this);
    m_pFlowControl = &m_pOzmiInfo->m_FlowControl;
    m_pChipInfo = m_pOzmiInfo->m_pChipInfo;
    m_pOzDriver = m_pOzmiInfo->m_pOzDriver;
    // The status line becomes read-only; only the handlers write it, through m_strStatus.
    ModifyStyle(IDC_ICETEST_STATUS, 0, ES_READONLY);
    UpdateData(false);
    return true;
}

void CDlgIceTest::DoDataExchange(DataExchange& dx)
{
    dx.Text(IDC_ICETEST_STATUS, m_strStatus);
    dx.Text(IDC_ICETEST_EEPROM_ADDR, m_strEepromAddr);
    dx.Text(IDC_ICETEST_EEPROM_LEN, m_strEepromLen);
    dx.Text(IDC_ICETEST_CODE_ADDR, m_strCodeAddr);
    dx.Text(IDC_ICETEST_DATA, m_strData);
    dx.Text(IDC_ICETEST_CODE_LEN, m_strCodeLen);
    dx.Check(IDC_ICETEST_INFOROM, m_nInfoRom);
    dx.Text(IDC_ICETEST_BP_ADDR, m_strBpAddr);
    dx.Text(IDC_ICETEST_BP_DATA, m_strBpData);
}

bool CDlgIceTest::OnCommand(int id, int notify)
{
    if (notify == BN_CLICKED)
        for (const Command& c : kCommands) {
            if (c.nId != id)
                continue;
            // Reading the controls first lets a handler see texts typed since the last click.
            // Writing back afterwards shows the status and any field a handler changed, such as
            // the data that OnInfoRom fills in.
            UpdateData(true);
            // Because of this check, the handlers use m_pOzDriver and m_pChipInfo without testing
            // them; when either is missing, the page only says "No ICE driver".
            if (m_pOzDriver && m_pChipInfo)
                (this->*c.pfnRun)();
            else
                m_strStatus = "No ICE driver";
            UpdateData(false);
            return true;
        }
    return Dialog::OnCommand(id, notify);
}

void CDlgIceTest::Report(const char* pszName, BOOL bOk)
{
    m_strStatus = platform::Format("%s %s", pszName, bOk ? "OK" : "Failed");
}

// The PC is shown in hexadecimal without a prefix, for example 1A3.
void CDlgIceTest::ShowPc() { m_strStatus = platform::Format("%X", StatusPC(pIceStatus)); }

void CDlgIceTest::OnInit()
{
    // A true return is taken as failure here: the target is stopped again and the status says
    // "Init Failed".
    const bool bFailed = m_pOzmiInfo->InitTarget();
    if (bFailed)
        m_pOzmiInfo->StopTarget();
    Report("Init", bFailed ? FALSE : TRUE);
}

void CDlgIceTest::OnStop()
{
    // A connection made by "0.Init" holds the central object's images too: let them go with the board.
    if (m_pOzmiInfo->_pROMBuf)
        m_pOzmiInfo->StopTarget();
    else
        m_pOzDriver->API_OZ4710_StopTarget();
    m_strStatus = "StopTarget";
}

void CDlgIceTest::OnEnterIceMode() { Report("EnterICEMode", m_pOzDriver->API_OZ4710_EnterICEMode(g_hDev)); }

void CDlgIceTest::OnChipReset() { Report("SetChipReset", m_pOzDriver->API_OZ4710_SetChipReset()); }

void CDlgIceTest::OnSetHwBreak() { Report("SetHWBreak", m_pOzDriver->API_OZ4710_SetHWBreak(g_hDev)); }

// The chosen board, not the first one found: that may be another process's.
void CDlgIceTest::OnResetNoBreak() { Report("ResetNoBreak", m_pOzDriver->API_OZ4710_ResetNoBreak(g_hDev)); }

void CDlgIceTest::OnReadPc()
{
    const BOOL bOk = m_pOzDriver->API_OZ4710_ReadPC(g_hDev, pIceStatus);
    // The context is rebuilt from pIceStatus whether or not the read succeeded; only the status
    // line tells the two cases apart.
    BuildContextFromStatus(pBreakReturnCtx, pIceStatus);
    if (bOk)
        ShowPc();
    else
        m_strStatus = "ReadPC Failed";
}

void CDlgIceTest::OnStep()
{
    // The context goes back with the status of this halt, not of the one before it: otherwise every
    // step would undo the registers of the step before.
    if (!m_pOzDriver->API_OZ4710_ReadPC(g_hDev, pIceStatus)) {
        m_strStatus = "ReadPC Failed";
        return;
    }
    ShowPc();
    BuildContextFromStatus(pBreakReturnCtx, pIceStatus);
    // The stack byte of the context is the status block's SP3 byte less 2, kept to eight bits. For
    // example, 0x3A gives 0x38, and 0x01 wraps to 0xFF.
    pBreakReturnCtx[CONTEXT_SP1] = static_cast<BYTE>(pIceStatus[STATUS_SP3] - 2);
    // The board gets the PC just read together with the context rebuilt from the same halt.
    if (!m_pOzDriver->API_OZ4710_SetBreakReturn(g_hDev, StatusPC(pIceStatus), pBreakReturnCtx))
        m_strStatus = "SetBreakReturn Failed";
}

bool CDlgIceTest::TakeRange(const std::string& address, const std::string& length, const char* pszWhat, WORD& wAddr,
                            UINT& unLen)
{
    DWORD dwAddr = 0;
    DWORD dwLen = 0;
    // The address may be at most 0xFFFF and the length at most 0x10000, with a zero length
    // refused. Address FFF0 with length 20 ends at 0x10010 and is refused, while address 0 with
    // length 10000 is accepted. The sum cannot overflow a DWORD because both parts are bounded
    // first.
    if (!ParseHexNumber(address, kCodeSpace - 1, dwAddr) || !ParseHexNumber(length, kCodeSpace, dwLen) || dwLen == 0 ||
        dwAddr + dwLen > kCodeSpace) {
        m_strStatus = platform::Format("%s address or length out of range", pszWhat);
        return false;
    }
    // Both values fit after the checks: the address is at most 0xFFFF and the length at most
    // 0x10000.
    wAddr = static_cast<WORD>(dwAddr);
    unLen = dwLen;
    return true;
}

bool CDlgIceTest::PrepareCodeTransfer()
{
    // The global mode is set before the flow step and stays set even when the step is refused.
    _gEVMode = eIceMode;
    if (m_pFlowControl->RunFlowStep("InitialTarget_ReadID"))
        return true;
    m_strStatus = "The board refused the preparation of the code transfer";
    return false;
}

void CDlgIceTest::OnReadEeprom()
{
    WORD wAddr = 0;
    UINT unLen = 0;
    if (!TakeRange(m_strEepromAddr, m_strEepromLen, "EEPROM", wAddr, unLen))
        return;
    // The buffer always spans the whole code space, so any accepted length fits; HexBytesText
    // shows only the first unLen bytes.
    std::vector<BYTE> buf(kCodeSpace, 0);
    if (m_pOzDriver->API_ICE_ReadEEProm(g_hDev, buf.data(), wAddr, unLen))
        m_strStatus = HexBytesText(buf.data(), unLen);
    else
        m_strStatus = "ReadEEProm Failed";
}

void CDlgIceTest::OnWriteCode()
{
    DWORD dwAddr = 0;
    std::vector<BYTE> data;
    // This command has no length field: the length is the number of data bytes parsed from the
    // data field.
    if (!ParseHexNumber(m_strCodeAddr, kCodeSpace - 1, dwAddr)) {
        m_strStatus = "Code address out of range";
        return;
    }
    if (!ParseHexBytes(m_strData, data) || data.empty()) {
        m_strStatus = "Data must be hexadecimal bytes separated by blanks";
        return;
    }
    // For example, address FFFE with data "01 02 03" ends at 0x10001 and is refused.
    if (dwAddr + data.size() > kCodeSpace) {
        m_strStatus = "Data reach past the code space";
        return;
    }
    // The board is prepared only after every input has passed, so bad input sends nothing at all.
    if (!PrepareCodeTransfer())
        return;
    const CIcInfo& chip = *m_pChipInfo;
    // The write also passes the chip's flash size, its ROM type code, the InfoRom box and the
    // chip's delay mode.
    Report("WriteCodeAnyLen",
           m_pOzDriver->API_ICE_WriteCodeAnyLen(data.data(), static_cast<WORD>(dwAddr), static_cast<UINT>(data.size()),
                                                chip.unFlashSize, chip.RomType().dwCode, m_nInfoRom ? TRUE : FALSE,
                                                chip.bDelayMode));
}

void CDlgIceTest::OnReadCode()
{
    WORD wAddr = 0;
    UINT unLen = 0;
    if (!TakeRange(m_strCodeAddr, m_strCodeLen, "Code", wAddr, unLen))
        return;
    if (!PrepareCodeTransfer())
        return;
    std::vector<BYTE> buf(kCodeSpace, 0);
    // Unlike the write, the read passes no flash size or delay mode, only the ROM type code and
    // the InfoRom box.
    if (m_pOzDriver->API_ICE_ReadCodeAnyLen(buf.data(), wAddr, unLen, m_pChipInfo->RomType().dwCode,
                                            m_nInfoRom ? TRUE : FALSE))
        m_strStatus = HexBytesText(buf.data(), unLen);
    else
        m_strStatus = "ReadCodeAnyLen Failed";
}

void CDlgIceTest::OnSetBreakpoint()
{
    DWORD dwAddr = 0;
    DWORD dwData = 0;
    // The breakpoint data is a single byte, so any value above FF is refused.
    if (!ParseHexNumber(m_strBpAddr, kCodeSpace - 1, dwAddr) || !ParseHexNumber(m_strBpData, 0xFF, dwData)) {
        m_strStatus = "Breakpoint address or data out of range";
        return;
    }
    Report("SetClrBP", m_pOzDriver->API_ICE_SetClrBP(g_hDev, static_cast<WORD>(dwAddr), static_cast<BYTE>(dwData)));
}

void CDlgIceTest::OnRetroCode()
{
    DWORD dwData = 0;
    // The retro code takes its byte from the breakpoint data field; the breakpoint address field
    // is not used.
    if (!ParseHexNumber(m_strBpData, 0xFF, dwData)) {
        m_strStatus = "Breakpoint data out of range";
        return;
    }
    Report("SetRetroCode", m_pOzDriver->API_ICE_SetRetroCode(g_hDev, static_cast<BYTE>(dwData)));
}

void CDlgIceTest::OnInfoRom()
{
    // m_nInfoRom already holds the new state, because OnCommand read the controls before calling
    // this. Clearing the box leaves the data field unchanged.
    if (!m_nInfoRom)
        return;
    const DWORD id = m_pChipInfo->CHIP_ID;
    // The low three bytes of CHIP_ID are written high byte first, so 0x12AB34 gives "12 AB 34";
    // any bits above 24 are dropped.
    m_strData = platform::Format("%02X %02X %02X", static_cast<unsigned>((id >> 16) & 0xFF),
                                 static_cast<unsigned>((id >> 8) & 0xFF), static_cast<unsigned>(id & 0xFF));
}
