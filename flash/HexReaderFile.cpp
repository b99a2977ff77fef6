// The HEX reader's file form: the limits of the chip in use, and the page-lock box.
#include <cstdio>

#include "flash/FlashSession.h"
#include "flash/HexReader.h"
#include "platform/Format.h"
#include "platform/TextFile.h"

int CHexReader::ReadHexFile(const char* path, UINT limit)
{
    if (path == nullptr)
        path = "";
    std::string text;
    platform::TextFile file;
    if (!file.Open(path, "r") || !file.ReadAll(text))
    {
        m_Blocks.RemoveAll();
        m_strError = platform::Format("%s open failed !", path);
        std::printf("%s\n", m_strError.c_str());
        return eHexNotHex;
    }
    file.Close();

    const HexReadRules rules = m_pSession ? m_pSession->MakeHexReadRules() : HexReadRules();
    const int result = ReadHexText(text, limit, rules, path);
    if (result == eHexForbidden && m_pSession)
    {
        m_pSession->Box(m_pSession->FormatText("AddressFobiddenRange", "Address range 0x%04X~0x%04X can't be used: 0x%04X",
                                               m_nForbidStart, m_nForbidEnd, m_nForbidAddress));
    }
    return result;
}
