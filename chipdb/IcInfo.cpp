/*
 * CIcInfo's own upkeep: the ROM type number kept together with its looked-up row, an option-menu
 * block replaced per load with a lock count, working option bytes with the masks applied, and the
 * CANTEDIT_SFR lookup.
 */
#include "chipdb/IcInfo.h"

#include "chipdb/OptionRules.h"

#include <algorithm>
#include <cstring>

CIcInfo::CIcInfo() = default;

CIcInfo::~CIcInfo() { m_pOptionMenus.reset(); }

void CIcInfo::SetRomType(DWORD dwType)
{
    unICROM_TYPE = dwType;
    m_RomType = RomTypeOf(dwType);
}

void CIcInfo::AllocOptionMenus()
{
    m_pOptionMenus.reset();
    m_pOptionMenus = std::make_unique<std::array<OptionMenuItem, kOptionMenuBlock>>();
    // A new block has no holders, so the lock count starts over.
    m_nMenuLocks = 0;
}

OptionMenuItem* CIcInfo::LockOptionMenus()
{
    if (!m_pOptionMenus)
        return nullptr;
    ++m_nMenuLocks;
    return m_pOptionMenus->data();
}

void CIcInfo::UnlockOptionMenus()
{
    if (m_nMenuLocks > 0)
        --m_nMenuLocks;
}

void CIcInfo::SetOptionBytes(const BYTE* pBytes)
{
    // Copying SYSCFG onto itself is skipped.
    if (pBytes != SYSCFG)
        std::memcpy(SYSCFG, pBytes, sizeof(SYSCFG));
    ApplyOptionMasks(SYSCFG, sizeof(SYSCFG), *this, OPT_MASK_A, OPT_MASK_O, kApplyToBuffer);
}

BOOL CIcInfo::IsCantEditSfr(BYTE addr) const
{
    if (CANTEDIT_SFR.empty())
        return FALSE;
    // The last byte is the 0xFF terminator and is left out of the search; with NUM 3 and
    // {0x81,0x82,0x83,0xFF}, only the first three bytes are searched.
    const size_t n = std::min<size_t>(CANTEDIT_SFR_NUM, CANTEDIT_SFR.size() - 1);
    return std::find(CANTEDIT_SFR.begin(), CANTEDIT_SFR.begin() + static_cast<long>(n), addr) !=
            CANTEDIT_SFR.begin() + static_cast<long>(n)
        ? TRUE
        : FALSE;
}
