// Option nodes and option masks. The rules that act on a chip's working option bytes are members of
// CIcInfo (IcInfo.h); these are the free helpers they share with the flash code and the dialogs.
#pragma once
#include "chipdb/IcInfo.h"

#include <cstddef>

// The first node of this name, copied into `out`; FALSE (out untouched) when there is none.
BOOL FindOptionNode(const SystemConfigRecord& config, const std::string& strName, OptionNodeItem& out);

// What separates the option bytes in the text of SYSCFG: a blank, or a tab as a hand-edited file may
// hold. The check of the text and CIcInfo::ParseHexBytes split it by this one rule.
inline bool IsOptionByteSeparator(char c) { return c == ' ' || c == '\t'; }

enum { kApplyToImage = 0, kApplyToBuffer = 1 };

// For each i below OPT_SIZE: (SYSCFG[i] AND pAnd[i]) OR pOr[i].
//   kApplyToBuffer: stored at pDest[i], only when IapOptionIndex is at most 8.
//   any other mode (a code image): at pDest[unFlashSize + i] when OPT_SADDR is at or past unFlashSize,
//   else at pDest[OPT_SADDR + i] only when IapOptionIndex is at most 8.
// Nothing is written at or past nDestSize. Returns 0.
int ApplyOptionMasks(BYTE* pDest, size_t nDestSize, const CIcInfo& chip, const BYTE* pAnd, const BYTE* pOr, int nMode);
