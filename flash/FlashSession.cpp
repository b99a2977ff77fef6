#include "flash/FlashSession.h"

#include "chipdb/IcInfo.h"

std::string CFlashSession::MessageText(const char* key) const
{
    std::string text;
    GetText(key, text);
    return text;
}

std::string CFlashSession::LanguageText(const char* key, const char* english) const
{
    std::string text = english;
    if (m_Settings.UseLanguageXml)
        GetText(key, text);
    return text;
}

HexReadRules CFlashSession::MakeHexReadRules()
{
    HexReadRules rules;
    const CIcInfo* pChip = GetChipInfo();
    if (pChip == nullptr)
        return rules;
    rules.unCodeEndAddr = pChip->unCodeEndAddr;
    if (pChip->PageLock.Enable)
    {
        rules.bLock12K = m_bPageLock12K ? TRUE : FALSE;
        rules.un12KErrStart = pChip->PageLock.Checksum2.CodeErrStart;
        rules.un12KErrEnd = pChip->PageLock.Checksum2.CodeErrEnd;
        rules.bLockEnd4K = m_bPageLockEnd4K ? TRUE : FALSE;
        rules.unEnd4KErrStart = pChip->PageLock.Checksum1.CodeErrStart;
        rules.unEnd4KErrEnd = pChip->PageLock.Checksum1.CodeErrEnd;
    }
    return rules;
}
