/*
 * Option-byte logic for CIcInfo. ApplyOptionMasks writes (SYSCFG & AND) | OR into a buffer or into
 * a flash image at the option address. The menu readers turn the working bytes into each menu's
 * current choice. ApplyOptionNodeRules runs the watchdog, ICE-mode and ATK rules in that order and
 * stops at the first one whose node is missing; it then reads the CRC16 switch, sets the ICE type
 * flags and patches the alternate watchdog value. The rules share SYSCFG, the FIRST choice numbers
 * and the session flags, and they reach the menus through COptionMenuLock.
 */
#include "chipdb/OptionRules.h"

#include "platform/Format.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

const char kWdteMissing[] = "Failed to Load WDTE Disable Info";
const char kAtkMissing[] = "Failed to Load ATK Disable Info";
const char kWdtSfrChoice[] = "Set SFR 0xF7 to enable/disable WDT";

// Clears the low byte and keeps bits 8 to 23, so 0x58312F gives 0x583100.
DWORD Family(DWORD id) { return id & 0xFFFF00; }

// The number of option bytes the masks act on.
DWORD MaskedCount(const CIcInfo& chip) { return std::min<DWORD>(chip.OPT_SIZE, kOptionBytes); }

BYTE Masked(const CIcInfo& chip, DWORD i, const BYTE* pAnd, const BYTE* pOr)
{
    // For example, SYSCFG 0xF0 with AND 0x3F and OR 0x80 gives 0x30 | 0x80 = 0xB0.
    return static_cast<BYTE>((chip.SYSCFG[i] & pAnd[i]) | pOr[i]);
}

// The first choice of the menu that has this value; -1 when none has it.
int ChoiceOfValue(const OptionMenuItem& menu, int value)
{
    const int nChoices = std::min(menu.Choices.GetSize(), kOptionMenuValues);
    for (int j = 0; j < nChoices; ++j) {
        if (menu.nValue[j] == value)
            return j;
    }
    return -1;
}

// The menus on option byte `index` whose bits include `bits` take the choice the working byte now
// selects; a menu whose bits match none of its choices keeps its choice.
void SelectChoicesOfByte(CIcInfo& chip, int index, BYTE bits)
{
    COptionMenuLock lock(chip);
    const OptionMenuItem* pMenus = lock.Get();
    // The menu list ends at the first untitled record or at kOptionMenuMax, whichever comes first.
    for (int k = 0; pMenus && k < kOptionMenuMax && pMenus[k].szTitle[0]; ++k) {
        const OptionMenuItem& menu = pMenus[k];
        if (menu.nByteIndex != index || menu.nMask <= 0 || (menu.nMask & bits) == 0)
            continue;
        const int nChoice = ChoiceOfValue(menu, chip.SYSCFG[index] & menu.nMask);
        // FIRST is offset by one and its choices count from 1, so choice 0 of menu 2 sets FIRST[3]
        // = 1.
        if (nChoice >= 0)
            chip.FIRST[k + 1] = nChoice + 1;
    }
}

// What the watchdog node's bits in an option byte say.
enum EWatchdogState { kWatchdogOff, kWatchdogOn, kWatchdogAlternate };

EWatchdogState WatchdogState(const OptionNodeItem& node, BYTE optionByte)
{
    // For example, with Enable_Value 0x30 and byte 0x23, m is 0x20. That is alternate when the
    // node is enabled and Disable_Value2 is 0x20, and on otherwise.
    const BYTE m = optionByte & node.Enable_Value;
    if (m == 0)
        return kWatchdogOff;
    return (node.enable && m == node.Disable_Value2) ? kWatchdogAlternate : kWatchdogOn;
}

// The node of that name; without it the user is told `pszMissing` and the rules stop.
bool FindRequiredNode(const CIcInfo& chip, CChipSession& s, const char* pszName, const char* pszMissing,
                      OptionNodeItem& node)
{
    if (FindOptionNode(chip.SystemConfig, pszName, node))
        return true;
    s.ShowChipMessage(pszMissing);
    return false;
}

void ForceNodeDisabled(CIcInfo& chip, const OptionNodeItem& node)
{
    BYTE& b = chip.SYSCFG[node.Location];
    // The enable bits are cleared and the disable value is ORed in; for example, 0xF3 with Enable
    // 0x30 and Disable 0x10 gives 0xD3.
    b = static_cast<BYTE>((b & ~node.Enable_Value) | node.Disable_Value);
}

bool ApplyWatchdogRule(CIcInfo& chip, CChipSession& s)
{
    // A chip without the watchdog skips the rule, and this counts as success.
    if (chip.SystemConfig.NoUseWDT != 0)
        return true;
    OptionNodeItem node;
    if (!FindRequiredNode(chip, s, "WDTE", kWdteMissing, node))
        return false;
    const EWatchdogState state = WatchdogState(node, chip.SYSCFG[node.Location]);
    if (state != kWatchdogOff)
        s.m_bWdtEnabled = 1;
    // In alternate mode the enabled flag set just above is cleared again, and the ICE option bytes
    // come from the node's OPT_ICE2.
    if (state == kWatchdogAlternate) {
        s.m_bWdtEnabled = 0;
        s.m_bWdtAlternate = 1;
        std::memcpy(chip.OPT_ICE, node.OPT_ICE2, sizeof(chip.OPT_ICE));
    }
    // m_bWdtDisableShown keeps this message to once per session.
    if (s.m_bWdtEnabled == 1 && chip.SystemConfig.WDTForceDisable == 1 && !s.m_bWdtDisableShown) {
        s.m_bWdtDisableShown = 1;
        std::string text;
        s.GetText("WDTEDisable", text);
        s.ShowChipMessage(text);
    }
    // newIC forces the watchdog off in SYSCFG whatever state was read.
    if (chip.SystemConfig.newIC != 0) {
        s.m_bWdtEnabled = 0;
        ForceNodeDisabled(chip, node);
    }
    return true;
}

// The ICE link is forced to 5 wires.
bool ApplyIceModeRule(CIcInfo& chip, CChipSession& s)
{
    if (chip.SystemConfig.ICEMode4WireForceDisable != 1)
        return true;
    OptionNodeItem node;
    if (!FindRequiredNode(chip, s, "ICEMode", kWdteMissing, node))
        return false;
    if (chip.SYSCFG[node.Location] & node.Enable_Value) {
        std::string text = "After this version,we will force ICE Mode to use 5-wire.";
        // With language XML the built-in English text is replaced by the looked-up one.
        if (s.m_Settings.UseLanguageXml) {
            text.clear();
            s.GetText("ICEMode4WireForceDisable", text);
        }
        s.ShowChipMessage(text);
    }
    ForceNodeDisabled(chip, node);
    return true;
}

// The ATK bit: set while the project keeps ATK disabled, cleared when it enables it.
bool ApplyAtkRule(CIcInfo& chip, CChipSession& s)
{
    const SystemConfigRecord& cfg = chip.SystemConfig;
    if (cfg.ShowATKDisable == 0)
        return true;
    OptionNodeItem node;
    if (!FindRequiredNode(chip, s, "ATDK", kAtkMissing, node))
        return false;
    // For example, StartBit 3 gives 0x08. An enabled ATK clears that bit and a disabled one sets
    // it.
    const BYTE bit = static_cast<BYTE>(1u << node.StartBit);
    const int L = node.Location;
    auto apply = [&](BYTE& b) {
        b = s.m_bAtkEnable ? static_cast<BYTE>(b & (0xFF - bit)) : static_cast<BYTE>(b | bit);
    };
    apply(chip.SYSCFG[L]);
    // FIRST holds choice numbers per menu, not option bytes.
    SelectChoicesOfByte(chip, L, bit);
    // The same bit is set or cleared in the AND masks, so it passes SYSCFG through or zeroes it
    // wherever those masks are applied.
    apply(chip.OPT_HEX_A[L]);
    if (cfg.IsChangeCheckSum)
        apply(chip.OPT_CKS_A[L]);
    if (cfg.IsChangeFlash)
        apply(chip.OPT_ICE_A[L]);
    return true;
}

// On-chip CRC16. A chip without the node has no such option: the switch reads as off.
void ReadCrc16Option(const CIcInfo& chip, CChipSession& s)
{
    // When CRC16 is not allowed, m_bCrc16Option is left as it was.
    if (!s.m_bCrc16Allowed)
        return;
    OptionNodeItem node;
    if (FindOptionNode(chip.SystemConfig, "On Chip CRC16", node)) {
        s.m_bCrc16Option = (chip.SYSCFG[node.Location] & node.Enable_Value) ? 1 : 0;
    } else {
        s.m_bCrc16Option = 0;
        s.LogChipData("chip description has no \"On Chip CRC16\" node: on-chip CRC16 off\n");
    }
}

void SetIceTypeFlags(CIcInfo& chip)
{
    const DWORD i = chip.IapOptionIndex;
    // Indexes at or beyond kOptionBytes read as 0; IapOptionIndex 7 gives IceOptByte0 = SYSCFG[7]
    // and IceOptByte1 = 0.
    chip.IceOptByte0 = i < kOptionBytes ? chip.SYSCFG[i] : 0;
    chip.IceOptByte1 = i + 1 < kOptionBytes ? chip.SYSCFG[i + 1] : 0;
    chip.IceOptFlag0 = chip.IceOptByte1 & 0x01;
    // These flags are only ever set here, never cleared.
    if ((chip.IceOptByte0 & 0x10) || Family(chip.CHIP_ID) == 0x583100) {
        chip.IceDelayFlag = 1;
        chip.bDelayMode = 1;
    }
    if (Family(chip.CHIP_ID) == 0x583900)
        chip.bWriteWord = 1;
}

// The watchdog choice switched by SFR 0xF7 takes the alternate value.
void UseAlternateWatchdogValue(CIcInfo& chip, const CChipSession& s)
{
    COptionMenuLock lock(chip);
    OptionMenuItem* pMenus = lock.Get();
    OptionNodeItem node;
    // Nothing is patched unless a menu exists, the WDTE node is enabled and ApplyWatchdogRule put
    // the session in alternate mode.
    if (!pMenus || !pMenus[0].szTitle[0] || !FindOptionNode(chip.SystemConfig, "WDTE", node) || !node.enable ||
        s.m_bWdtAlternate != 1)
        return;
    for (int k = 0; k < kOptionMenuMax && pMenus[k].szTitle[0]; ++k) {
        if (!std::strstr(pMenus[k].szTitle, "WDT"))
            continue;
        const int nChoices = std::min(pMenus[k].Choices.GetSize(), kOptionMenuValues);
        for (int c = 0; c < nChoices; ++c) {
            // Menus are matched by "WDT" anywhere in the title, and choices by exact text.
            if (pMenus[k].Choices.GetAt(c) == kWdtSfrChoice)
                pMenus[k].nValue[c] = node.Disable_Value2;
        }
    }
}

}  // namespace

BOOL FindOptionNode(const SystemConfigRecord& config, const std::string& strName, OptionNodeItem& out)
{
    for (int i = 0; i < config.Nodes.GetSize(); ++i) {
        const OptionNodeItem* pNode = config.Nodes.GetPointerAt(i);
        if (pNode && pNode->Name == strName) {
            // The first node with that name is copied out; when none matches, out is not touched.
            out = *pNode;
            return TRUE;
        }
    }
    return FALSE;
}

int ApplyOptionMasks(BYTE* pDest, size_t nDestSize, const CIcInfo& chip, const BYTE* pAnd, const BYTE* pOr, int nMode)
{
    const DWORD n = MaskedCount(chip);
    // In buffer mode an IapOptionIndex above 8 writes nothing. In image mode the index is checked
    // only when OPT_SADDR lies inside the flash; an address at or past the flash end writes at
    // unFlashSize whatever the index.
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
        // Bytes past nDestSize are skipped, so a short image takes only the option bytes that fit.
        if (nBase + i < nDestSize)
            pDest[nBase + i] = Masked(chip, i, pAnd, pOr);
    }
    return 0;
}

// The choice whose value the working option bytes give the menu; the last choice when none has it.
static std::string CurrentChoice(const CIcInfo& chip, const OptionMenuItem& menu)
{
    const int i = menu.nByteIndex;
    // This has the same form as Masked, narrowed to the menu's bits; with OR 0x80, SYSCFG 0x23,
    // AND 0x0F and menu mask 0x83, the value is 0x83 & 0x83 = 0x83.
    const int value = menu.nMask & (chip.OPT_MASK_O[i] | (chip.SYSCFG[i] & chip.OPT_MASK_A[i]));
    const int nChoice = ChoiceOfValue(menu, value);
    // No match gives the last choice; both callers ensure at least one choice exists.
    return menu.Choices.GetAt(nChoice >= 0 ? nChoice : menu.Choices.GetSize() - 1);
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
    // Lines end in "\r\n" here and in "\n" in GetAllOptionMenuTexts.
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
    // Index 0 has no byte before it and gives FALSE.
    return IapOptionIndex >= 1 && IapOptionIndex <= kOptionBytes && (SYSCFG[IapOptionIndex - 1] & 0x80) ? TRUE : FALSE;
}

BOOL CIcInfo::IsMovcLocked() const
{
    const DWORD mask = W_LKMOVC[2];
    // W_LKMOVC[1] is the byte index and W_LKMOVC[2] the mask, and every mask bit must be set; mask
    // 0x40 with byte 0xC0 counts as locked.
    return mask != 0 && W_LKMOVC[1] < kOptionBytes && (SYSCFG[W_LKMOVC[1]] & mask) == mask ? TRUE : FALSE;
}

BOOL CIcInfo::ShowLvrWarning()
{
    const DWORD index = W_LVR[0];
    // Index 255 is the key's default and means no warning. The warning fires when the byte masked
    // by W_LVR[1] equals W_LVR[2].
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
    // Texts of zero or one character leave pOut untouched.
    if (!pText || !pOut || std::strlen(pText) <= 1)
        return;
    int n = 0;
    const char* p = pText;
    while (*p && n < kOptionBytes) {
        while (IsOptionByteSeparator(*p))
            ++p;
        if (!*p)
            break;
        // strtoul stops at the first non-hex character, so "FF 0A" gives 0xFF and then 0x0A if the
        // space is a separator; at most kOptionBytes values are written.
        pOut[n++] = static_cast<BYTE>(std::strtoul(p, nullptr, 16));
        while (*p && !IsOptionByteSeparator(*p))
            ++p;
    }
}

void CIcInfo::FormatOptionBytes(std::string& out, const BYTE* pBytes) const
{
    // The first byte is always printed, even when OPT_SIZE is 0, and each byte is followed by a
    // space, as in "FF 0A ".
    out = platform::Format("%02X ", pBytes[0]);
    for (DWORD i = 1; i < MaskedCount(*this); ++i)
        out += platform::Format("%02X ", pBytes[i]);
}

BOOL CIcInfo::IsWdtEnabled(const BYTE* pBytes)
{
    // Only a NoUseWDT of exactly 1 skips this check.
    if (SystemConfig.NoUseWDT == 1)
        return FALSE;
    OptionNodeItem node;
    if (!FindOptionNode(SystemConfig, "WDTE", node)) {
        if (m_pSession)
            m_pSession->ShowChipMessage(kWdteMissing);
        return FALSE;
    }
    // The alternate state counts as not enabled here.
    return WatchdogState(node, pBytes[node.Location]) == kWatchdogOn ? TRUE : FALSE;
}

void CIcInfo::ClearMovcLock(BYTE* pBytes) const
{
    OptionNodeItem node;
    // Without the node the bytes stay unchanged.
    if (FindOptionNode(SystemConfig, "MVCLOCK", node))
        pBytes[node.Location] &= static_cast<BYTE>(0xFF - node.Enable_Value);
}

BOOL CIcInfo::ApplyOptionNodeRules()
{
    if (!m_pSession)
        return FALSE;
    CChipSession& s = *m_pSession;
    // The rules run in this order and stop at the first failure, and a failed rule keeps the
    // changes made by earlier ones.
    if (!ApplyWatchdogRule(*this, s) || !ApplyIceModeRule(*this, s) || !ApplyAtkRule(*this, s))
        return FALSE;
    ReadCrc16Option(*this, s);
    SetIceTypeFlags(*this);
    // This runs after the watchdog rule, which sets m_bWdtAlternate.
    UseAlternateWatchdogValue(*this, s);
    return TRUE;
}

void CIcInfo::ShowFrequencySuggestion()
{
    static const DWORD kIds[] = {0x58282F, 0x58283F, 0x58352F, 0x58353F, 0x58372F,
                                 0x58373F, 0x58382F, 0x58383F, 0x58392F, 0x58393F};
    // Only the low 24 bits of CHIP_ID are compared, against the family or the listed IDs.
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
    // This needs the listed family and exactly these two first option bytes.
    if (m_pSession && Family(CHIP_ID) == 0x582700 && SYSCFG[0] == 0xF0 && SYSCFG[1] == 0xE0)
        m_pSession->ShowChipMessage("Important note : \nPlease change select to \"PROMSG : 16K/8K 1st\". ");
}
