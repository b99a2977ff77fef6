/*
 * Implements the non-template helpers of the flash session. They copy chip parameters into the ICE
 * link's record, fetch message-table texts with fixed English fallbacks, write to the main log,
 * check whether the board was lost, and derive the HEX reader's limits from the chip description.
 * Board, log and chip queries go through the virtual accessors the central object supplies, and
 * the helpers that use them do nothing or return defaults when those return null.
 */
#include "flash/FlashSession.h"

#include <cstring>

#include "chipdb/IcInfo.h"
#include "common/LogFile.h"
#include "flash/BurnFileFormat.h"
#include "ice/COzDriver.h"

IceChipParams IceChipParamsOf(const CIcInfo& chip)
{
    IceChipParams p;
    p.unICROM_TYPE = chip.unICROM_TYPE;
    p.ICROM_DLTIME = chip.ICROM_DLTIME;
    p.ICROM_BUSY = chip.ICROM_BUSY;
    p.ICROM_IIC2 = chip.ICROM_IIC2;
    p.IceOptFlag0 = chip.IceOptFlag0;
    p.IceDelayFlag = chip.IceDelayFlag;
    p.bWriteWord = chip.bWriteWord;
    p.nWriteWordUnit = chip.nWriteWordUnit;
    p.bDelayMode = chip.bDelayMode;
    p.OPT_SADDR = chip.OPT_SADDR;
    for (int i = 0; i < 4; ++i) {
        p.SETCTRL_VALUE[i].byEnable = chip.SETCTRL_VALUE[i].bEnable;
        p.SETCTRL_VALUE[i].dwValue = chip.SETCTRL_VALUE[i].dwValue;
    }
    // The sizes must match for the memcpy to fill the whole array. The last byte is then forced to
    // '\0', so a name that fills the array is cut by one character rather than left unterminated.
    static_assert(sizeof p.ICE_NAME == sizeof chip.ICE_NAME);
    std::memcpy(p.ICE_NAME, chip.ICE_NAME, sizeof p.ICE_NAME);
    p.ICE_NAME[sizeof p.ICE_NAME - 1] = '\0';
    return p;
}

std::string CFlashSession::MessageText(const char* key) const
{
    std::string text;
    GetText(key, text);
    return text;
}

bool CFlashSession::BoardLost()
{
    const COzDriver* pIce = GetOzDriver();
    // Without an ICE driver object the board does not count as lost, so Box still shows its
    // message.
    return pIce && pIce->BoardLost(pIce->CurrentBoard());
}

void CFlashSession::LogText(const std::string& text)
{
    if (CLogFile* pLog = GetMainLog())
        pLog->LogString(text.c_str());
}

std::string CFlashSession::LanguageText(const char* key, const char* english) const
{
    std::string text = english;
    if (m_Settings.UseLanguageXml)
        GetText(key, text);
    return text;
}

std::string CFlashSession::ReservedBytesText(DWORD uVector) const
{
    // Inclusive last address of the reserved bytes, so the text names both the first and the last
    // reserved address.
    const DWORD uLast = uVector + kReservedVectorBytes - 1;
    if (m_Settings.UseLanguageXml)
        return FormatText("CodeRangeError", kBurnCodeRangeError, uVector, uLast);
    return platform::Format(kBurnCodeRangeError, static_cast<unsigned>(uVector), static_cast<unsigned>(uLast));
}

HexReadRules CFlashSession::MakeHexReadRules()
{
    HexReadRules rules;
    const CIcInfo* pChip = GetChipInfo();
    // Without a chip description the rules keep their defaults, and no code end address is
    // applied.
    if (pChip == nullptr)
        return rules;
    rules.unCodeEndAddr = pChip->unCodeEndAddr;
    // The page-lock limits are set only when the chip enables page lock. Checksum2's error range
    // belongs to the 12K lock and Checksum1's to the end-4K lock.
    if (pChip->PageLock.Enable) {
        rules.bLock12K = m_bPageLock12K ? TRUE : FALSE;
        rules.un12KErrStart = pChip->PageLock.Checksum2.CodeErrStart;
        rules.un12KErrEnd = pChip->PageLock.Checksum2.CodeErrEnd;
        rules.bLockEnd4K = m_bPageLockEnd4K ? TRUE : FALSE;
        rules.unEnd4KErrStart = pChip->PageLock.Checksum1.CodeErrStart;
        rules.unEnd4KErrEnd = pChip->PageLock.Checksum1.CodeErrEnd;
    }
    return rules;
}
