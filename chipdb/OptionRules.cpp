#include "chipdb/OptionRules.h"

#include "platform/Format.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

const char kWdteMissing[] = "Failed to Load WDTE Disable Info";
const char kAtkMissing[] = "Failed to Load ATK Disable Info";
const char kWdtSfrChoice[] = "Set SFR 0xF7 to enable/disable WDT";

DWORD Family(DWORD id) { return id & 0xFFFF00; }

// The number of option bytes the masks act on.
DWORD MaskedCount(const CIcInfo& chip) { return std::min<DWORD>(chip.OPT_SIZE, kOptionBytes); }

BYTE Masked(const CIcInfo& chip, DWORD i, const BYTE* pAnd, const BYTE* pOr)
{
    return static_cast<BYTE>((chip.SYSCFG[i] & pAnd[i]) | pOr[i]);
}

// The menus on option byte `index` whose bits include `bits` take the choice the working byte now
// selects; a menu whose bits match none of its choices keeps its choice.
void SelectChoicesOfByte(CIcInfo& chip, int index, BYTE bits)
{
    COptionMenuLock lock(chip);
    const OptionMenuItem* pMenus = lock.Get();
    for (int k = 0; pMenus && k < kOptionMenuMax && pMenus[k].szTitle[0]; ++k) {
        const OptionMenuItem& menu = pMenus[k];
        if (menu.nByteIndex != index || menu.nMask <= 0 || (menu.nMask & bits) == 0)
            continue;
        const int value = chip.SYSCFG[index] & menu.nMask;
        const int nChoices = std::min(menu.Choices.GetSize(), kOptionMenuValues);
        for (int j = 0; j < nChoices; ++j) {
            if (menu.nValue[j] == value) {
                chip.FIRST[k + 1] = j + 1;
                break;
            }
        }
    }
}

} // namespace

BOOL FindOptionNode(const SystemConfigRecord& config, const std::string& strName, OptionNodeItem& out)
{
    for (int i = 0; i < config.Nodes.GetSize(); ++i) {
        const OptionNodeItem* pNode = config.Nodes.GetPointerAt(i);
        if (pNode && pNode->Name == strName) {
            out = *pNode;
            return TRUE;
        }
    }
    return FALSE;
}

int ApplyOptionMasks(BYTE* pDest, size_t nDestSize, const CIcInfo& chip, const BYTE* pAnd, const BYTE* pOr,
                     int nMode)
{
    const DWORD n = MaskedCount(chip);
    const bool bIndexFits = chip.IapOptionIndex <= 8;
    size_t nBase = 0;
    if (nMode == kApplyToBuffer) {
        if (!bIndexFits)
            return 0;
    } else if (chip.OPT_SADDR >= chip.unFlashSize) {
        nBase = chip.unFlashSize;
    } else {
        if (!bIndexFits)
            return 0;
        nBase = chip.OPT_SADDR;
    }
    for (DWORD i = 0; i < n; ++i) {
        if (nBase + i < nDestSize)
            pDest[nBase + i] = Masked(chip, i, pAnd, pOr);
    }
    return 0;
}

// The choice whose value the working option bytes give the menu; the last choice when none has it.
static std::string CurrentChoice(const CIcInfo& chip, const OptionMenuItem& menu)
{
    const int i = menu.nByteIndex;
    const int value = menu.nMask & (chip.OPT_MASK_O[i] | (chip.SYSCFG[i] & chip.OPT_MASK_A[i]));
    const int nChoices = std::min(menu.Choices.GetSize(), kOptionMenuValues);
    for (int k = 0; k < nChoices; ++k) {
        if (menu.nValue[k] == value)
            return menu.Choices.GetAt(k);
    }
    return menu.Choices.GetAt(menu.Choices.GetSize() - 1);
}

BOOL CIcInfo::GetOptionMenuText(int nMenu, std::string& out)
{
    if (nMenu < 0 || nMenu >= kOptionMenuMax)
        return FALSE;
    COptionMenuLock lock(*this);
    if (!lock.Get())
        return FALSE;
    const OptionMenuItem& menu = lock.Get()[nMenu];
    if (menu.szTitle[0] == '\0' || menu.Choices.GetSize() == 0)
        return FALSE;
    out = platform::Format("%s:%s\r\n", menu.szTitle, CurrentChoice(*this, menu).c_str());
    return TRUE;
}

void CIcInfo::GetAllOptionMenuTexts(std::string& out)
{
    out.clear();
    COptionMenuLock lock(*this);
    const OptionMenuItem* pMenus = lock.Get();
    for (int k = 0; pMenus && k < kOptionMenuMax && pMenus[k].szTitle[0]; ++k) {
        if (pMenus[k].Choices.GetSize() > 0)
            out += platform::Format("%s:%s\n", pMenus[k].szTitle, CurrentChoice(*this, pMenus[k]).c_str());
    }
}

BOOL CIcInfo::GetIapRangeOption(BYTE& value) const
{
    if (!bHasIapRangeMenu || IapOptionIndex >= kOptionBytes)
        return FALSE;
    value = SYSCFG[IapOptionIndex];
    return TRUE;
}

BOOL CIcInfo::IsIapOptionBit7Set() const
{
    return IapOptionIndex >= 1 && IapOptionIndex <= kOptionBytes && (SYSCFG[IapOptionIndex - 1] & 0x80) ? TRUE : FALSE;
}

BOOL CIcInfo::IsMovcLocked() const
{
    const DWORD mask = W_LKMOVC[2];
    return mask != 0 && W_LKMOVC[1] < kOptionBytes && (SYSCFG[W_LKMOVC[1]] & mask) == mask ? TRUE : FALSE;
}

BOOL CIcInfo::ShowLvrWarning()
{
    const DWORD index = W_LVR[0];
    if (!m_pSession || index == 255 || index >= IapOptionIndex || index >= kOptionBytes ||
        (SYSCFG[index] & W_LVR[1]) != W_LVR[2])
        return FALSE;
    m_pSession->ShowChipMessage("-----If LV Reset Disable, ICE will debug failed----\n");
    return TRUE;
}

void CIcInfo::SetIapRangeOption(BYTE value)
{
    if (bHasIapRangeMenu && IapOptionIndex < kOptionBytes)
        SYSCFG[IapOptionIndex] = value;
}

void CIcInfo::ParseHexBytes(const char* pText, BYTE* pOut) const
{
    if (!pText || !pOut || std::strlen(pText) <= 1)
        return;
    int n = 0;
    const char* p = pText;
    while (*p && n < kOptionBytes) {
        while (*p == ' ')
            ++p;
        if (!*p)
            break;
        pOut[n++] = static_cast<BYTE>(std::strtoul(p, nullptr, 16));
        while (*p && *p != ' ')
            ++p;
    }
}

void CIcInfo::FormatOptionBytes(std::string& out, const BYTE* pBytes) const
{
    out = platform::Format("%02X ", pBytes[0]);
    for (DWORD i = 1; i < MaskedCount(*this); ++i)
        out += platform::Format("%02X ", pBytes[i]);
}

BOOL CIcInfo::IsWdtEnabled(const BYTE* pBytes)
{
    if (SystemConfig.NoUseWDT == 1)
        return FALSE;
    OptionNodeItem node;
    if (!FindOptionNode(SystemConfig, "WDTE", node)) {
        if (m_pSession)
            m_pSession->ShowChipMessage(kWdteMissing);
        return FALSE;
    }
    const BYTE m = pBytes[node.Location] & node.Enable_Value;
    if (m == 0)
        return FALSE;
    return (node.enable && m == node.Disable_Value2) ? FALSE : TRUE;
}

void CIcInfo::ClearMovcLock(BYTE* pBytes) const
{
    OptionNodeItem node;
    if (FindOptionNode(SystemConfig, "MVCLOCK", node))
        pBytes[node.Location] &= static_cast<BYTE>(0xFF - node.Enable_Value);
}

BOOL CIcInfo::ApplyOptionNodeRules()
{
    if (!m_pSession)
        return FALSE;
    CChipSession& s = *m_pSession;
    OptionNodeItem node;

    // 1. Watchdog.
    if (SystemConfig.NoUseWDT == 0) {
        if (!FindOptionNode(SystemConfig, "WDTE", node)) {
            s.ShowChipMessage(kWdteMissing);
            return FALSE;
        }
        const BYTE m = SYSCFG[node.Location] & node.Enable_Value;
        if (m != 0) {
            s.m_bWdtEnabled = 1;
            if (node.enable && m == node.Disable_Value2) {
                s.m_bWdtEnabled = 0;
                s.m_bWdtAlternate = 1;
                std::memcpy(OPT_ICE, node.OPT_ICE2, sizeof(OPT_ICE));
            }
        }
        if (s.m_bWdtEnabled == 1 && SystemConfig.WDTForceDisable == 1 && !s.m_bWdtDisableShown) {
            s.m_bWdtDisableShown = 1;
            std::string text;
            s.GetText("WDTEDisable", text);
            s.ShowChipMessage(text);
        }
        if (SystemConfig.newIC != 0) {
            s.m_bWdtEnabled = 0;
            SYSCFG[node.Location] =
                static_cast<BYTE>((SYSCFG[node.Location] & ~node.Enable_Value) | node.Disable_Value);
        }
    }

    // 2. ICE mode forced to 5 wires.
    if (SystemConfig.ICEMode4WireForceDisable == 1) {
        if (!FindOptionNode(SystemConfig, "ICEMode", node)) {
            s.ShowChipMessage(kWdteMissing);
            return FALSE;
        }
        if (SYSCFG[node.Location] & node.Enable_Value) {
            std::string text = "After this version,we will force ICE Mode to use 5-wire.";
            if (s.m_Settings.UseLanguageXml) {
                text.clear();
                s.GetText("ICEMode4WireForceDisable", text);
            }
            s.ShowChipMessage(text);
        }
        SYSCFG[node.Location] = static_cast<BYTE>((SYSCFG[node.Location] & ~node.Enable_Value) | node.Disable_Value);
    }

    // 3. ATK bit: set while the project keeps ATK disabled, cleared when it enables it.
    if (SystemConfig.ShowATKDisable != 0) {
        if (!FindOptionNode(SystemConfig, "ATDK", node)) {
            s.ShowChipMessage(kAtkMissing);
            return FALSE;
        }
        const BYTE bit = static_cast<BYTE>(1u << node.StartBit);
        const int L = node.Location;
        auto apply = [&](BYTE& b) { b = s.m_bAtkEnable ? static_cast<BYTE>(b & (0xFF - bit)) : static_cast<BYTE>(b | bit); };
        apply(SYSCFG[L]);
        // FIRST holds choice numbers per menu, not option bytes.
        SelectChoicesOfByte(*this, L, bit);
        apply(OPT_HEX_A[L]);
        if (SystemConfig.IsChangeCheckSum)
            apply(OPT_CKS_A[L]);
        if (SystemConfig.IsChangeFlash)
            apply(OPT_ICE_A[L]);
    }

    // 4. On-chip CRC16. A chip without the node has no such option: the switch reads as off.
    if (s.m_bCrc16Allowed) {
        if (FindOptionNode(SystemConfig, "On Chip CRC16", node)) {
            s.m_bCrc16Option = (SYSCFG[node.Location] & node.Enable_Value) ? 1 : 0;
        } else {
            s.m_bCrc16Option = 0;
            s.LogChipData("chip description has no \"On Chip CRC16\" node: on-chip CRC16 off\n");
        }
    }

    // 5. ICE type flags.
    IceOptByte0 = IapOptionIndex < kOptionBytes ? SYSCFG[IapOptionIndex] : 0;
    IceOptByte1 = IapOptionIndex + 1 < kOptionBytes ? SYSCFG[IapOptionIndex + 1] : 0;
    IceOptFlag0 = IceOptByte1 & 0x01;
    if ((IceOptByte0 & 0x10) || Family(CHIP_ID) == 0x583100) {
        IceDelayFlag = 1;
        bDelayMode = 1;
    }
    if (Family(CHIP_ID) == 0x583900)
        bWriteWord = 1;

    // 6. The watchdog choice switched by SFR 0xF7 takes the alternate value.
    COptionMenuLock lock(*this);
    OptionMenuItem* pMenus = lock.Get();
    if (pMenus && pMenus[0].szTitle[0] && FindOptionNode(SystemConfig, "WDTE", node) && node.enable &&
        s.m_bWdtAlternate == 1) {
        for (int k = 0; k < kOptionMenuMax && pMenus[k].szTitle[0]; ++k) {
            if (!std::strstr(pMenus[k].szTitle, "WDT"))
                continue;
            const int nChoices = std::min(pMenus[k].Choices.GetSize(), kOptionMenuValues);
            for (int c = 0; c < nChoices; ++c) {
                if (pMenus[k].Choices.GetAt(c) == kWdtSfrChoice)
                    pMenus[k].nValue[c] = node.Disable_Value2;
            }
        }
    }
    return TRUE;
}

void CIcInfo::ShowFrequencySuggestion()
{
    static const DWORD kIds[] = {0x58282F, 0x58283F, 0x58352F, 0x58353F, 0x58372F,
                                 0x58373F, 0x58382F, 0x58383F, 0x58392F, 0x58393F};
    const DWORD id = CHIP_ID & 0xFFFFFF;
    const bool bListed = Family(id) == 0x583100 || std::find(std::begin(kIds), std::end(kIds), id) != std::end(kIds);
    if (!m_pSession || W_IRCF >= IapOptionIndex || !bListed || !bOptionChanged)
        return;
    std::string text;
    m_pSession->GetText("FrequencySuggestion_6M", text);
    m_pSession->ShowChipMessage(text);
}

void CIcInfo::ShowPromsgNote()
{
    if (m_pSession && Family(CHIP_ID) == 0x582700 && SYSCFG[0] == 0xF0 && SYSCFG[1] == 0xE0)
        m_pSession->ShowChipMessage("Important note : \nPlease change select to \"PROMSG : 16K/8K 1st\". ");
}
