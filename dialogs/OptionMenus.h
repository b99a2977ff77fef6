// The chip's option menus as the option dialogs read them: the menus in use, the choice a set of
// option bytes selects, and the option number shown in hexadecimal. No window is involved.
//
//   OptionMenuCount(menus)           records before the first one without a title (at most 63)
//   DecodeOptionChoices(...)         for each menu, the first choice whose value equals the menu's bits
//                                    of the option bytes: choices[k + 1] = its number (1-based); a menu
//                                    whose bits match no choice keeps its entry. -1 when a pointer is
//                                    null or the chip has no menu; else 1, and the choices are copied
//                                    into the central object's m_OptionBytes.
//   ChoiceIndex(chip, menu)          FIRST[menu] - 1, at least 0 (menus count from 1)
//   OptionNumberTexts(size, bytes)   the two option-number texts: bytes 1 and 0, then bytes 2 on
#pragma once
#include <string>
#include <utility>

#include "chipdb/IcInfo.h"

class COzmiInfo;

int OptionMenuCount(const OptionMenuItem* pMenus);
int DecodeOptionChoices(CIcInfo& chip, COzmiInfo& ozmi, const BYTE* pOptionBytes, int* pChoices);
int ChoiceIndex(const CIcInfo& chip, int nMenu);

struct OptionNumberText {
    bool bFirst = false;  // false: the first text is left as it was
    std::string strFirst;
    std::string strSecond;
};
OptionNumberText OptionNumberTexts(DWORD dwOptSize, const BYTE* pBytes);

// The text of a choice of a menu; "" past its last choice.
std::string ChoiceText(const OptionMenuItem& menu, int nIndex);
