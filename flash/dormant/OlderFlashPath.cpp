/*
 * Drives the chip directly through the session's flash control. EraseEntry and ProgramEntry check
 * the connection, report through the session's progress reporter and end with Done once progress
 * has begun. ProgramEntry refuses to run when the last make ended in an IAP or half-flash refusal.
 * Otherwise it converts the HEX file into the shared buffer, then writes and verifies each range
 * the file gave. The int methods return 0 on success; WriteDebugVector returns TRUE.
 */
#include "flash/dormant/OlderFlashPath.h"

#include <algorithm>
#include <vector>

#include "chipdb/IcInfo.h"
#include "chipdb/OptionRules.h"
#include "flash/BurnFileFormat.h"
#include "flash/FlashSession.h"
#include "flash/dormant/OlderBurnMaker.h"
#include "platform/Format.h"
#include "platform/Path.h"
#include "platform/TextFile.h"
#include "platform/runtime/DebugOutput.h"

namespace {
constexpr UINT kReservedStart = 0x33;

void Trace(const std::string& text) { platform::win::OutputDebugString(text.c_str()); }
}  // namespace

int COlderFlashPath::EraseFlash()
{
    Trace("int EraseFlash (void)\n");
    const CIcInfo* pChip = m_Session.GetChipInfo();
    // A flash size outside 2..FLASH_IMAGE_SIZE is refused before any buffer is sized from it.
    if (!pChip || pChip->unFlashSize < 2 || pChip->unFlashSize > FLASH_IMAGE_SIZE)
        return 1;
    const CIcInfo& chip = *pChip;

    // The IAP area at the top of the flash keeps its contents.
    DWORD nIapN = 0;
    DWORD dwIap = 0;
    if (chip.IAPADDR != 0xFF && chip.IAPADDR < kOptionBytes) {
        BYTE opt[kOptionBytes] = {};
        ApplyOptionMasks(opt, sizeof opt, chip, chip.OPT_HEX_A, chip.OPT_HEX_O, kApplyToBuffer);
        // The IAP size comes from the low four bits of the masked option byte at IAPADDR. A value
        // of 0 or 1 stands as it is, and a larger n means 2^n bytes, so 10 gives 0x400.
        nIapN = opt[chip.IAPADDR] & 0x0F;
        dwIap = nIapN <= 1 ? nIapN : DWORD(1) << nIapN;
    }
    if (dwIap >= chip.unFlashSize)
        return 1;
    // Without an IAP area the top two bytes are still left out, so flash 0x2000 erases 0x1FFE
    // bytes; with IAP 0x400 it erases 0x1C00.
    const UINT nSize = chip.unFlashSize - (dwIap ? dwIap : 2);
    Trace(platform::Format("Buf_cal,size = %u ; nIAP_n = %u\n", nSize, static_cast<unsigned>(nIapN)));

    std::vector<BYTE> buf(nSize, 0);
    if (!m_Session.m_FlashCtrl.WriteCode(buf.data(), 0, nSize))
        return 1;
    // Set to 0xFF before the read, so bytes the read leaves untouched cannot pass as erased.
    std::fill(buf.begin(), buf.end(), 0xFF);
    if (!m_Session.m_FlashCtrl.ReadCode(buf.data(), 0, nSize))
        return 1;
    for (UINT i = 0; i < nSize; ++i) {
        if (buf[i] != 0) {
            Trace(platform::Format("EraseFlash failed! Buf_cal[%u] = 0x%02X ; nIAP_n = %u\n", i, buf[i],
                                   static_cast<unsigned>(nIapN)));
            return 1;
        }
    }
    return 0;
}

int COlderFlashPath::WriteBlock(UINT address, const BYTE* data, UINT length, UINT& errAddr)
{
    errAddr = 0;
    const CIcInfo* pChip = m_Session.GetChipInfo();
    if (!pChip || !data)
        return 1;
    // Any byte of the block in the debug vector's eight bytes refuses it, not only its first eight.
    if (address < pChip->VECTOR + 8ull && address + 0ull + length > pChip->VECTOR) {
        m_Session.Box(platform::Format(kBurnCodeRangeError, static_cast<unsigned>(pChip->VECTOR),
                                       static_cast<unsigned>(pChip->VECTOR + kReservedVectorBytes - 1)));
        errAddr = address;
        return 1;
    }
    // A block that reaches the flash size is refused too, for example address 0x1F00 with length
    // 0x100 on flash 0x2000; errAddr is then the end address.
    if (address + 0ull + length >= pChip->unFlashSize) {
        errAddr = address + length;
        return 1;
    }
    if (!m_Session.m_FlashCtrl.WriteCode(data, address, length)) {
        errAddr = address;
        return 1;
    }
    // After each block is written, the five bytes at kReservedStart are written again with 0x32.
    static const BYTE kReserved[5] = {0x32, 0x32, 0x32, 0x32, 0x32};
    m_Session.m_FlashCtrl.WriteCode(kReserved, kReservedStart, sizeof kReserved);
    return 0;
}

int COlderFlashPath::VerifyFlash(UINT address, const BYTE* data, UINT length, UINT& errAddr)
{
    errAddr = 0;
    if (!data)
        return 1;
    std::vector<BYTE> buf(length, 0);
    if (!m_Session.m_FlashCtrl.ReadCode(buf.data(), address, length)) {
        errAddr = address;
        return 1;
    }
    for (UINT i = 0; i < length; ++i) {
        if (buf[i] != data[i]) {
            errAddr = address + i;
            Trace(platform::Format("VerifyFlash * * FAIL * * : nAdr = %08X ;\n", errAddr));
            return 1;
        }
    }
    return 0;
}

void COlderFlashPath::PrintError(const char* text) { m_Session.m_Progress.Error(text); }

int COlderFlashPath::EraseEntry()
{
    CProgressReporter& progress = m_Session.m_Progress;
    if (!m_bConnected) {
        PrintError("Programming failed. Device in programming socket does not response.");
        return 1;
    }
    if (CheckDeviceSupport() != 0) {
        PrintError("Programming failed. This device is not supported");
        return 1;
    }
    progress.SetText("Flash Erase...");
    progress.SetPercent(0);
    if (EraseFlash() != 0) {
        PrintError("Flash Erase failed.");
        progress.Done();
        return 1;
    }
    progress.SetPercent(100);
    progress.Printf("Flash Erase Done.\n");
    progress.Done();
    return 0;
}

int COlderFlashPath::ProgramEntry()
{
    CProgressReporter& progress = m_Session.m_Progress;
    const CIcInfo* pChip = m_Session.GetChipInfo();
    if (!m_bConnected || !pChip) {
        PrintError("Programming failed. Device in programming socket does not response.");
        return 1;
    }
    progress.SetText("Loading...");
    const BYTE status = m_Session.GetBurnMakeStatus();
    // The status MakeAndStop stored in the session stops programming before any HEX file is read.
    if (status == COlderBurnMaker::eOlderIapOverlap || status == COlderBurnMaker::eOlderHalfFlash) {
        PrintError("IAP area error!");
        progress.Done();
        return 1;
    }
    const std::string strBase = m_Session.GetOutputBase();
    UINT codeSize = 0;
    std::vector<std::pair<UINT, UINT>> used;
    std::string error;
    if (COlderBurnMaker::ConvertHex(strBase + ".hex", strBase + "_bin.bin", IsChip5827(*pChip) ? 0xFF : 0x00, codeSize,
                                    used, error) != 0) {
        PrintError("File convert error!");
        progress.Done();
        return 1;
    }
    const BYTE* image = COlderBurnMaker::HexBuffer();
    UINT nDone = 0;
    UINT nTotal = 0;
    // The total is summed first so each step reports the share of bytes written; ranges of 0x100
    // and 0x300 report 25, then 100.
    for (const auto& range : used)
        nTotal += range.second;
    for (const auto& [start, length] : used) {
        UINT errAddr = 0;
        if (WriteBlock(start, image + start, length, errAddr) != 0 ||
            VerifyFlash(start, image + start, length, errAddr) != 0) {
            PrintError(platform::Format("Flash Write Failed at %04X", errAddr).c_str());
            progress.Done();
            return 1;
        }
        nDone += length;
        progress.SetPercent(nTotal ? nDone * 100 / nTotal : 100);
    }
    progress.Done();
    return 0;
}

BOOL COlderFlashPath::WriteDebugVector()
{
    const CIcInfo* pChip = m_Session.GetChipInfo();
    if (!pChip)
        return FALSE;
    const CIcInfo& chip = *pChip;
    std::string file;
    const std::string strPath = platform::JoinPath(m_Session.GetDriverFolder(), std::string(chip.FILE_ID) + ".bin");
    auto fits = [&file](DWORD from, DWORD count) {
        // A range fits only when it is non-empty and lies wholly in the file; comparing against
        // size minus from avoids overflow in from + count.
        return count > 0 && from < file.size() && count <= file.size() - from;
    };
    // The ICE section only where the chip has one; the vector always. WriteCode writes by the chip's
    // ROM type.
    BOOL bOk = chip.FILE_ID[0] != '\0' && platform::ReadFileBytes(platform::ToNativePath(strPath), file) &&
        fits(chip.VECTOR, 3);
    const auto* bytes = reinterpret_cast<const BYTE*>(file.data());
    // EADDR_ICE must be strictly above SADDR_ICE here, so a one-byte section that BuildImage would
    // copy is skipped.
    if (bOk && chip.EADDR_ICE > chip.SADDR_ICE) {
        const DWORD nIce = chip.EADDR_ICE - chip.SADDR_ICE + 1;
        bOk =
            fits(chip.SADDR_ICE, nIce) && m_Session.m_FlashCtrl.WriteCode(bytes + chip.SADDR_ICE, chip.SADDR_ICE, nIce);
    }
    if (bOk)
        bOk = m_Session.m_FlashCtrl.WriteCode(bytes + chip.VECTOR, chip.VECTOR, 3);
    if (!bOk)
        m_Session.m_Progress.Printf("Write ROM failed!\n");
    return bOk;
}
