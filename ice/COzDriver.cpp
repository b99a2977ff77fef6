/*
 * Most public methods here take the operation lock, log, and forward to the base class with
 * m_hDev, the board the last device start chose. Init and restart run the command layer's device
 * choice, then copy g_hDev into m_hDev and the connected mark. Code reads and writes first shrink
 * a two-byte option-word access to its second byte unless the two-byte switch is on. Code writes
 * in ICE mode first run the writer-entry plan, then take the board's error code as the write's
 * verdict. The firmware version text is kept in m_strFWVersion and compared as two hexadecimal
 * numbers.
 */
#include "ice/COzDriver.h"

#include <algorithm>
#include <charconv>
#include <string_view>
#include <vector>

#include "chipdb/RomType.h"
#include "common/LogFile.h"

COzDriver::COzDriver()
{
    m_bySoftwareReset = 0;
    m_byWriterEntry = 0;
}

COzDriver::~COzDriver() = default;

// Held under the lock so no operation sees the new session with the old log; a null session also
// leaves m_pLog null. Returns this so the binding can be chained.
COzDriver* COzDriver::AttachSession(CIceSession* pSession)
{
    CIceOpLock lock;
    m_pSession = pSession;
    m_pLog = pSession ? pSession->GetMainLog() : nullptr;
    return this;
}

int COzDriver::API_OZ4710_Init(BYTE byShowMessages)
{
    CIceOpLock lock;
    Log("COzDriver::API_OZ4710_Init()\n");
    COZ4710ICE_Control::API_OZ4710_Init(byShowMessages);
    FollowChosenBoard();
    Log("COzDriver::API_OZ4710_Init() exit\n");
    // The result comes from m_hDev after FollowChosenBoard, not from the base call's return value.
    return m_hDev != nullptr ? 0 : 1;
}

void COzDriver::API_OZ4710_StopTarget()
{
    CIceOpLock lock;
    Log("COzDriver::API_OZ4710_StopTarget()\n");
    COZ4710ICE_Control::API_OZ4710_StopTarget();
    // Only the connected mark is cleared here; m_hDev keeps its old value until the next
    // FollowChosenBoard.
    m_nConnected = 0;
    Log("COzDriver::API_OZ4710_StopTarget() exit\n");
}

int COzDriver::API_OZ4710_RestartTarget()
{
    CIceOpLock lock;
    const int nResult = COZ4710ICE_Control::API_OZ4710_RestartTarget();
    // The stop closed the old handle: keeping it would aim later commands at nothing.
    FollowChosenBoard();
    return nResult;
}

BOOL COzDriver::API_OZ4710_SetChipReset()
{
    CIceOpLock lock;
    Log("BOOL COzDriver::API_OZ4710_SetChipReset()\n");
    return COzDriverBase::API_OZ4710_SetChipReset(m_hDev);
}

BOOL COzDriver::API_OZ4710_ReadROM(BYTE* pBuf, UINT unLen, UINT unRomType, BOOL bFlag)
{
    return COZ4710ICE_Control::API_OZ4710_ReadROM(m_hDev, pBuf, unLen, unRomType, bFlag);
}

BOOL COzDriver::API_ICE_ReadXRAM(BYTE* pBuf, WORD wAddr, WORD wLen)
{
    return COzDriverBase::API_ICE_ReadXRAM(m_hDev, pBuf, wAddr, wLen);
}

BOOL COzDriver::API_ICE_WriteXRAM(const BYTE* pData, WORD wAddr, WORD wLen)
{
    return COzDriverBase::API_ICE_WriteXRAM(m_hDev, pData, wAddr, wLen);
}

// Null data with a nonzero length fails before any transfer. A zero length compares two empty
// ranges, so it succeeds when both transfers do. Both transfers use this object's own blocks and
// pass false for the per-command verdict: the comparison of the bytes read back takes its place.
BOOL COzDriver::WriteXramReadBack(const BYTE* pData, WORD wAddr, WORD wLen)
{
    CIceOpLock lock;
    if (wLen && !pData)
        return FALSE;
    std::vector<BYTE> back(wLen);
    return MemoryTransfer(m_hDev, m_OwnWriteBlock, ICE_W_XRAM, const_cast<BYTE*>(pData), wAddr, wLen, true, false,
                          false) &&
        MemoryTransfer(m_hDev, m_OwnReadBlock, ICE_R_XRAM, back.data(), wAddr, wLen, false, false, false) &&
        std::equal(back.begin(), back.end(), pData);
}

BOOL COzDriver::API_ICE_SetICEType(UINT unRomType, int nWait, int nBusy, int nIIC, BYTE byIceFlag1, BYTE byIceFlag2,
                                   BYTE byWriteWord, BYTE byExtra)
{
    CIceOpLock lock;
    // Stored before the transfer, so GetWaitPowerOn reports the requested wait even when the
    // command fails.
    nWaitPowerOn = nWait;
    Log("BOOL COzDriver::API_ICE_SetICEType()\n");
    Log("waitPowerOn = %d\n", nWait);
    return COzDriverBase::API_ICE_SetICEType(m_hDev, unRomType, nWait, nBusy, nIIC, byIceFlag1, byIceFlag2, byWriteWord,
                                             byExtra);
}

BOOL COzDriver::API_ICE_UnlockProtect(UINT unRomType, BYTE bErase, BYTE byFill)
{
    CIceOpLock lock;
    Log("BOOL COzDriver::API_ICE_UnlockProtect()\n");
    Log(bErase ? "Erase Data After Reset Power On\n" : "No Erase Data After Reset Power On\n");
    return COzDriverBase::API_ICE_UnlockProtect(m_hDev, unRomType, bErase, byFill);
}

void COzDriver::FollowChosenBoard()
{
    // A snapshot of g_hDev: a later change to g_hDev is not seen here until this runs again.
    m_hDev = g_hDev;
    m_nConnected = m_hDev != nullptr ? 1 : 0;
}

void COzDriver::LogLinkMode() const
{
    // Any mode other than eIceMode is logged as writer mode, including 0 after a failed device
    // start.
    Log(_gEVMode == eIceMode ? "_gEVMode = eIceMode()\n" : "_gEVMode = eWtriterMode()\n");
}

BOOL COzDriver::API_ICE_ReadCodeAnyLen(BYTE* pBuf, WORD wAddr, UINT unLen, UINT unRomType, BOOL bNvr)
{
    CIceOpLock lock;
    Log("COzDriver::API_ICE_ReadCodeAnyLen() Block In ==============>\n");
    // The option word is one byte unless the flow asked for both.
    if (!m_byConfig2Byte && unLen == 2 && pBuf && wAddr == ChipParams().OPT_SADDR) {
        ++pBuf;
        ++wAddr;
        unLen = 1;
    }
    Log("COzDriver::API_ICE_ReadCodeAnyLen()\n");
    LogLinkMode();
    const BOOL bOk = COZ4710ICE_Control::API_ICE_ReadCodeAnyLen(m_hDev, pBuf, wAddr, unLen, unRomType, bNvr);
    if (bOk) {
        Log("Start Address :0x%04X\n", wAddr);
        Log("Length        :0x%04X\n", unLen);
        Log("Read Data");
        if (m_pLog && pBuf)
            m_pLog->LogHexDump(pBuf, static_cast<int>(unLen));
        Log("\n");
    }
    Log("COzDriver::API_ICE_ReadCodeAnyLen() Block Out <==============\n");
    // The read's verdict already asked the board for its error code.
    LogErrorText(LastVerdict());
    return bOk;
}

BOOL COzDriver::API_ICE_WriteCodeAnyLen(const BYTE* pData, WORD wAddr, UINT unSize, UINT unFlashSize, UINT unRomType,
                                        BOOL bNvr, BYTE bDelayMode)
{
    CIceOpLock lock;
    if (!m_byConfig2Byte && unSize == 2 && pData && wAddr == ChipParams().OPT_SADDR) {
        ++pData;
        ++wAddr;
        unSize = 1;
    }
    Log("COzDriver::API_ICE_WriteCodeAnyLen() Block In ==============>\n");
    Log("COzDriver::API_ICE_WriteCodeAnyLen()\n");
    LogLinkMode();
    // Flash is never written under a target that run control holds.
    if (unSize == 0 || nIceState != 0)
        return FALSE;

    if (_gEVMode == eIceMode) {
        const IceChipParams chip = ChipParamsFor(unRomType);
        const WriterPlan plan =
            PlanWriterEntry(bNvr ? WriterRule::CodeWriteNvr : WriterRule::CodeWriteMain, chip, bDelayMode);
        // The erase count is unFlashSize in whole pages; integer division drops any remainder.
        if (!RunWriterPlan(m_hDev, plan, unFlashSize / ICE_PAGE_SIZE)) {
            LogICEErrCode();
            return FALSE;
        }
        // An NVR write leaves the link in ICE mode, so the next one enters writer mode again.
        if (!bNvr && plan.HasEntry())
            _gEVMode = eWtriterMode;
    }

    // In writer mode the entry plan is skipped, and the write goes straight to the board.
    BOOL bResult =
        COzDriverBase::API_ICE_WriteCodeAnyLen(m_hDev, pData, wAddr, unSize, unFlashSize, unRomType, bNvr, bDelayMode);
    if (!bResult)
        return FALSE;
    // The board's verdict on the write, the busy case among them.
    BoardAccepted(m_hDev);
    const BYTE byCode = LastVerdict();
    // A busy code has two causes: on a ROM type whose busy means voltage, with the chip's first
    // option flag set, the user is asked to switch to 3V; otherwise it is reported as a busy
    // timeout.
    if (byCode == ICE_ERR_BUSY) {
        const IceChipParams chip = ChipParams();
        if (RomTypeOf(unRomType).bBusyIsVoltage && chip.IceOptFlag0)
            ShowMessage(
                MessageText("OperateVoltage3V", "Please change operating voltage to 3V mode by option window!!"));
        else
            ShowMessage(MessageText("WaitBusyTimeout",
                                    "Wait busy timeout!! Please check ICE Mode Option or Try to Download again!!"));
        bResult = FALSE;
    } else {
        Log("Start Address :0x%04X\n", wAddr);
        Log("Length        :0x%04X\n", unSize);
        Log("Write Data");
        if (m_pLog)
            m_pLog->LogHexDump(pData, static_cast<int>(unSize));
        Log("\n");
        Log("COzDriver::API_ICE_WriteCodeAnyLen() Block Out <==============\n");
        // The transfer went through, but the board says the flash was not written (or could not say).
        if (byCode != ICE_ERR_NONE)
            bResult = FALSE;
    }
    // Logged on every path that reached the board, busy included.
    LogErrorText(byCode);
    return bResult;
}

BOOL COzDriver::GetFWVersionText(std::string& strText)
{
    CIceOpLock lock;
    // While this process is connected, the board is asked in place: a device start and stop here would
    // close the debugging session's handles and release its claim.
    if (m_nConnected && g_hDev != nullptr) {
        if (API_ICE_ReadFWVersion(g_hDev, m_strFWVersion))
            strText = m_strFWVersion;
        // TRUE once a connected board was asked; strText keeps its old value when the query fails.
        return TRUE;
    }
    // Not connected: a device start just for the query, then a stop. A start that finds no board
    // gives "No Device".
    if (API_OZ4710_Init(0) != 0) {
        strText = "No Device";
        return FALSE;
    }
    if (API_ICE_ReadFWVersion(g_hDev, m_strFWVersion))
        strText = m_strFWVersion;
    API_OZ4710_StopTarget();
    return TRUE;
}

BOOL COzDriver::RefreshFWVersion()
{
    CIceOpLock lock;
    // Old firmware clears the text but still returns TRUE. Only Unread (a failed transfer or an
    // error code) returns FALSE.
    const FWVersionReply reply = QueryFWVersion(g_hDev, m_strFWVersion);
    if (reply != FWVersionReply::Read)
        m_strFWVersion.clear();
    return reply == FWVersionReply::Unread ? FALSE : TRUE;
}

namespace {
// "M.m" with one or two hexadecimal digits each.
bool ParseFWVersion(std::string_view text, unsigned& nMajor, unsigned& nMinor)
{
    // Each part must be one or two hex digits using all of its characters. "3.b9" gives 3 and 0xB9
    // = 185; "3.abc", "3." and "3.b.9" fail.
    auto part = [](std::string_view digits, unsigned& nValue) {
        const char* const pEnd = digits.data() + digits.size();
        const auto [p, ec] = std::from_chars(digits.data(), pEnd, nValue, 16);
        return !digits.empty() && digits.size() <= 2 && ec == std::errc() && p == pEnd;
    };
    const std::size_t nDot = text.find('.');
    return nDot != std::string_view::npos && part(text.substr(0, nDot), nMajor) && part(text.substr(nDot + 1), nMinor);
}
}  // namespace

BOOL COzDriver::IsFWVersionBelow(const std::string& strVersion) const
{
    unsigned nMajor = 0, nMinor = 0, nMinMajor = 0, nMinMinor = 0;
    // An empty cached text (firmware too old to say its version) fails to parse, so it counts as
    // below any version.
    if (!ParseFWVersion(FWVersionText(), nMajor, nMinor) || !ParseFWVersion(strVersion, nMinMajor, nMinMinor))
        return TRUE;
    // Example: "3.c" against "3.b9" compares 12 with 185 on equal majors, so it is below.
    return nMajor < nMinMajor || (nMajor == nMinMajor && nMinor < nMinMinor) ? TRUE : FALSE;
}

BYTE COzDriver::LogICEErrCode()
{
    CIceOpLock lock;
    // The chosen board's code: device 0 may be another session's board.
    const BYTE byCode = API_ICE_GetICEErrCode(m_hDev != nullptr ? m_hDev : g_hDev.load());
    LogErrorText(byCode);
    return byCode;
}

void COzDriver::LogErrorText(BYTE byCode) const
{
    // Codes for which IceErrorText gives null log nothing.
    if (byCode != ICE_ERR_NONE && byCode != ICE_ERR_READ_FAILED)
        if (const char* pszText = IceErrorText(byCode))
            Log("%s\n", pszText);
}

BOOL COzDriver::PowerOnReset()
{
    Log("BOOL COzDriver::PowerOnReset()\n");
    return COzDriverBase::PowerOnReset(m_hDev);
}

void COzDriver::EnableWriteSystemConfig2Byte(BYTE byOn)
{
    Log("COzDriver::EnableWriteSystemConfig2Byte(%d)\n", byOn);
    // Read by the code read and write forms: while it is 0, a two-byte access at the option word's
    // address is cut to its second byte.
    m_byConfig2Byte = byOn;
}
