/*
 * Helpers over the chip's option-menu table. DecodeOptionChoices reads the table only while
 * holding a COptionMenuLock; the other helpers work on the values passed in.
 */
#include "dialogs/OptionMenus.h"

#include <cstring>

#include "core/session/COzmiInfo.h"
#include "platform/Format.h"

int OptionMenuCount(const OptionMenuItem* pMenus)
{
    int n = 0;
    while (pMenus && n < kOptionMenuMax && pMenus[n].szTitle[0] != '\0')
        ++n;
    return n;
}

int DecodeOptionChoices(CIcInfo& chip, COzmiInfo& ozmi, const BYTE* pOptionBytes, int* pChoices)
{
    if (!pOptionBytes || !pChoices)
        return -1;
    {
        COptionMenuLock lock(chip);
        const OptionMenuItem* pMenus = lock.Get();
        const int nMenus = OptionMenuCount(pMenus);
        if (nMenus == 0)
            return -1;
        for (int k = 0; k < nMenus; ++k) {
            const OptionMenuItem& menu = pMenus[k];
            // A menu's value is its byte masked and then compared with each listed value. For
            // example, byte 0x5A with mask 0x0C gives 0x08; if nValue[2] is 0x08, choice number 3
            // is stored at index k + 1, so index 0 is never written.
            const int v = pOptionBytes[menu.nByteIndex] & menu.nMask;
            for (int j = 0; j < kOptionMenuValues; ++j)
                if (menu.nValue[j] == v) {
                    pChoices[k + 1] = j + 1;
                    break;
                }
        }
    }
    std::memcpy(ozmi.m_OptionBytes, pChoices, sizeof(ozmi.m_OptionBytes));
    return 1;
}

int ChoiceIndex(const CIcInfo& chip, int nMenu)
{
    if (nMenu < 0 || nMenu >= kOptionMenuBlock)
        return 0;
    return chip.FIRST[nMenu] > 1 ? chip.FIRST[nMenu] - 1 : 0;
}

OptionNumberText OptionNumberTexts(DWORD dwOptSize, const BYTE* pBytes)
{
    OptionNumberText text;
    if (dwOptSize < 1 || dwOptSize > kOptionBytes)
        return text;
    text.bFirst = true;
    if (dwOptSize == 1) {
        text.strFirst = platform::Format("%02X", pBytes[0]);
        return text;
    }
    // With two or more bytes, byte 1 comes before byte 0 in the first text and the rest follow in
    // order in the second; bytes 34 12 AB give "1234" and "AB".
    text.strFirst = platform::Format("%02X%02X", pBytes[1], pBytes[0]);
    for (DWORD i = 2; i < dwOptSize; ++i)
        text.strSecond += platform::Format("%02X", pBytes[i]);
    return text;
}

std::string ChoiceText(const OptionMenuItem& menu, int nIndex)
{
    if (nIndex < 0 || nIndex >= menu.Choices.GetSize())
        return {};
    return menu.Choices.GetAt(nIndex);
}
