// The HEX reader's file form: the limits of the chip in use, and the page-lock box.
#include "common/LogFile.h"
#include "flash/FlashSession.h"
#include "flash/HexReader.h"
#include "platform/Format.h"
#include "platform/TextFile.h"

// The whole file is read into memory before any parsing, so every failure to get its text gives
// result 1 and an "open failed" error; IsMissing() is true only when Open itself failed, not when
// the read after it did.
int CHexReader::ReadHexFile(const char* path, UINT limit)
{
    if (path == nullptr)
        path = "";
    std::string text;
    platform::TextFile file;
    m_bMissing = !file.Open(path, "r");
    if (m_bMissing || !file.ReadAll(text)) {
        m_Blocks.RemoveAll();
        SetError(platform::Format("%s open failed !", path));
        LogError();
        return m_nResult = eHexNotHex;
    }
    file.Close();

    // Without a bound session the default rules apply: code end 0xFFFF and no page-lock window.
    const HexReadRules rules = m_pSession ? m_pSession->MakeHexReadRules() : HexReadRules();
    const int result = ReadHexText(text, limit, rules, path);
    // Only result 1 goes to the session's main log. SetError has already sent the debugger copy.
    if (result == eHexNotHex)
        LogError();
    // The box needs a bound session. Without one, the window stays readable through
    // GetForbidden().
    if (result == eHexForbidden && m_pSession) {
        m_pSession->Box(m_pSession->FormatText("AddressFobiddenRange",
                                               "Address range 0x%04X~0x%04X can't be used: 0x%04X", m_nForbidStart,
                                               m_nForbidEnd, m_nForbidAddress));
    }
    return result;
}

void CHexReader::LogError() const
{
    if (CLogFile* pLog = m_pSession ? m_pSession->GetMainLog() : nullptr)
        pLog->LogPrintf("%s\n", m_strError.c_str());
}
