/*
 * Speaks the board's writer-mode protocol over the HID interfaces. Every operation sends a
 * WriterHeader on the command interface, and block commands then write or read their payload on
 * the data interface. PlanHidWriterEntry turns direction, NVR choice and ROM type into a short
 * list of steps (NVR select, control sub-mode, erase), and RunPlan executes that list before a
 * code transfer. SendCode and ReceiveCode then move the code itself in block-sized buffers. Status
 * reads such as GetWriterErrCode are header-plus-read exchanges of their own, so each status check
 * is a full round trip.
 */
#include "ice/dormant/WriterModeLink.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "ice/IceGlobals.h"
#include "ice/IceProtocol.h"
#include "ice/dormant/HidDevice.h"
#include "platform/Clock.h"
#include "platform/ui/MessageBox.h"

// Set by the driver's code read and write calls. Only the value 1 selects the NVR variants of the
// entry plans below.
int g_nWriterNvrFlag = 0;

namespace {

// Builds the header byte for a read command by adding WRITER_READ_CODE_BASE; the BYTE cast wraps
// the sum.
constexpr BYTE ReadCode(BYTE byCode) { return static_cast<BYTE>(WRITER_READ_CODE_BASE + byCode); }

// Longest code-form transfer: the whole 64 KB code space.
constexpr DWORD kMaxCodeLength = 0x10000;

// All error messages in this file are shown through this one call.
void Box(const char* pszText) { platform::ui::AfxMessageBox(pszText); }

// Appends steps to a WriterPlan in call order. Each plan built below has at most three steps.
struct PlanBuilder {
    WriterPlan plan;
    PlanBuilder& Nvr()
    {
        plan.aSteps[plan.nSteps++] = {WriterStep::SetNvr, 1, false};
        return *this;
    }
    PlanBuilder& Enter(BYTE bySubMode)
    {
        plan.aSteps[plan.nSteps++] = {WriterStep::Enter, bySubMode, false};
        return *this;
    }
    PlanBuilder& Erase()
    {
        plan.aSteps[plan.nSteps++] = {WriterStep::Erase, 0, false};
        return *this;
    }
};

// ROM types that share type 0's code-write entry: Enter(0), or SetNvr then Enter(16).
bool InWriteGroup(UINT t) { return t == 3 || t == 4 || t == 10 || t == 12 || t == 13 || t == 14; }

}  // namespace

// Reuses ICECommandBlock's length encoding: the three bytes it places at offset 9 become header
// bytes 4 to 6.
void WriterHeader::SetCodeLength(DWORD dwLen)
{
    ICECommandBlock cb{};
    cb.SetCodeLength(dwLen);
    std::memcpy(ab + 4, cb.ab + 9, 3);
}

// Same reuse for the memory form. Two bytes from offset 10 become header bytes 5 and 6, leaving
// bytes 2 to 4 for the address or the command's own fields.
void WriterHeader::SetMemoryLength(DWORD dwLen)
{
    ICECommandBlock cb{};
    cb.SetMemoryLength(dwLen);
    std::memcpy(ab + 5, cb.ab + 10, 2);
}

// A type 1 write to NVR gives SetNvr(1), Enter(26), Erase, and the matching read gives Enter(16)
// then SetNvr(1). A type 2 read from NVR gives Enter(0), Enter(80). An unlisted type read from
// main gives Enter(8).
WriterPlan PlanHidWriterEntry(bool bWrite, bool bNvr, UINT t, bool bMemory, BYTE byControl)
{
    PlanBuilder b;
    const bool bOwnTable = t == 0 || t == 1 || t == 2 || t == 6;
    // A memory-form write uses the caller's control value for every type except the four with
    // their own table. In NVR, control 0x05 becomes SetNvr then Enter(0x15).
    if (bWrite && bMemory && !bOwnTable)
        return bNvr ? b.Nvr().Enter(byControl | 0x10).plan : b.Enter(byControl).plan;
    if (bWrite) {
        switch (t) {
        case 0: return bNvr ? b.Nvr().Enter(16).plan : b.Enter(0).plan;
        case 1: return bNvr ? b.Nvr().Enter(26).Erase().plan : b.Enter(10).Erase().plan;
        case 2: return bNvr ? b.Enter(112).Enter(10).plan : b.Enter(96).Enter(10).plan;
        case 6: return b.Enter(bNvr ? 24 : 8).plan;
        default: break;
        }
        if (InWriteGroup(t))
            return bNvr ? b.Nvr().Enter(16).plan : b.Enter(0).plan;
        // Write types outside all these groups get an empty plan, so RunPlan does nothing and the
        // transfer goes ahead directly.
        return b.plan;
    }
    // For types 0 and 1, reads select NVR after entering; in the default case they select it
    // before entering.
    switch (t) {
    case 0: return bNvr ? b.Enter(0).Nvr().plan : b.Enter(0).plan;
    case 1: return bNvr ? b.Enter(16).Nvr().plan : b.Enter(0).plan;
    case 2: return b.Enter(0).Enter(bNvr ? 80 : 64).plan;
    case 6: return b.Enter(bNvr ? 24 : 8).plan;
    default: return bNvr ? b.Nvr().Enter(24).plan : b.Enter(8).plan;
    }
}

// --- Primitives ------------------------------------------------------------------------------------

BOOL CWriterModeLink::SendWriterHeader(const WriterHeader& header)
{
    CIceOpLock lock;
    int nDone = 0;
    // nDone is discarded, so success rests only on WriteReports' result.
    return g_HidDevice.WriteReports(HID_COMMAND_INTERFACE, header.ab, sizeof header.ab, nDone);
}

BOOL CWriterModeLink::SendWriterBlock(const WriterHeader& header, int n, const BYTE* pData)
{
    CIceOpLock lock;
    int nDone = 0;
    // && short-circuits, so a rejected header sends nothing on the data interface.
    return SendWriterHeader(header) && g_HidDevice.WriteReports(HID_DATA_INTERFACE, pData, n, nDone);
}

BOOL CWriterModeLink::ReadWriterBlock(const WriterHeader& header, int n, BYTE* pBuf)
{
    CIceOpLock lock;
    int nDone = 0;
    // The data read starts only after the header was delivered.
    return SendWriterHeader(header) && g_HidDevice.ReadReports(HID_DATA_INTERFACE, pBuf, n, nDone);
}

// --- Transfer helpers ------------------------------------------------------------------------------

BOOL CWriterModeLink::SendCode(WORD wAddr, const BYTE* pData, DWORD dwSize)
{
    if (dwSize > kMaxCodeLength || (dwSize && !pData))
        return FALSE;
    // Bytes past dwSize in the last block are sent as 0xFF, while the header still carries the
    // exact dwSize.
    std::vector<BYTE> buf(IceBlockCount(dwSize) * ICE_BLOCK_SIZE, 0xFF);
    if (dwSize)
        std::memcpy(buf.data(), pData, dwSize);
    WriterHeader h = WriterHeader::Make(ICE_W_CODE);
    h.SetAddress(wAddr);
    h.SetCodeLength(dwSize);
    return SendWriterBlock(h, static_cast<int>(buf.size()), buf.data());
}

BOOL CWriterModeLink::ReceiveCode(WORD wAddr, BYTE* pBuf, DWORD dwLen)
{
    if (dwLen > kMaxCodeLength || (dwLen && !pBuf))
        return FALSE;
    // The device fills whole blocks, but only the first dwLen bytes reach the caller, so pBuf
    // needs no room for the padding.
    std::vector<BYTE> buf(IceBlockCount(dwLen) * ICE_BLOCK_SIZE, 0);
    WriterHeader h = WriterHeader::Make(ReadCode(ICE_R_CODE));
    h.SetAddress(wAddr);
    h.SetCodeLength(dwLen);
    if (!ReadWriterBlock(h, static_cast<int>(buf.size()), buf.data()))
        return FALSE;
    if (dwLen)
        std::memcpy(pBuf, buf.data(), dwLen);
    return TRUE;
}

// Takes the header by value because its length field is filled here. Callers pass it with the
// command code and address already set.
BOOL CWriterModeLink::MemoryWrite(WriterHeader header, const BYTE* pData, DWORD dwLen)
{
    // The memory form carries at most 255 whole blocks and a part.
    if (dwLen > ICE_MAX_MEMORY_FORM_LENGTH || (dwLen && !pData))
        return FALSE;
    // Padding here is 0, not the 0xFF used by SendCode.
    std::vector<BYTE> buf(IceBlockCount(dwLen) * ICE_BLOCK_SIZE, 0);
    if (dwLen)
        std::memcpy(buf.data(), pData, dwLen);
    header.SetMemoryLength(dwLen);
    return SendWriterBlock(header, static_cast<int>(buf.size()), buf.data());
}

BOOL CWriterModeLink::MemoryRead(WriterHeader header, BYTE* pBuf, DWORD dwLen)
{
    if (dwLen > ICE_MAX_MEMORY_FORM_LENGTH || (dwLen && !pBuf))
        return FALSE;
    std::vector<BYTE> buf(IceBlockCount(dwLen) * ICE_BLOCK_SIZE, 0);
    header.SetMemoryLength(dwLen);
    if (!ReadWriterBlock(header, static_cast<int>(buf.size()), buf.data()))
        return FALSE;
    if (dwLen)
        std::memcpy(pBuf, buf.data(), dwLen);
    return TRUE;
}

// Writes address and count big-endian from nAt on. With nAt 3, wAddr 0x1234 and wCount 0x0040,
// bytes 3 to 6 become 0x12, 0x34, 0x00, 0x40.
WriterHeader CWriterModeLink::AddressCountHeader(BYTE byCode, int nAt, WORD wAddr, WORD wCount)
{
    WriterHeader h = WriterHeader::Make(byCode);
    h[nAt] = static_cast<BYTE>(wAddr >> 8);
    h[nAt + 1] = static_cast<BYTE>(wAddr);
    h[nAt + 2] = static_cast<BYTE>(wCount >> 8);
    h[nAt + 3] = static_cast<BYTE>(wCount);
    return h;
}

BOOL CWriterModeLink::RunPlan(const WriterPlan& plan, UINT unFlashSize)
{
    // Steps run in order, and the first failing step stops the plan, leaving the board in whatever
    // mode the earlier steps set.
    for (int i = 0; i < plan.nSteps; ++i) {
        const WriterStep& step = plan.aSteps[i];
        BOOL bOk = FALSE;
        switch (step.eKind) {
        case WriterStep::SetNvr: bOk = WriterSetNVR(step.byValue); break;
        case WriterStep::Enter: bOk = SetWriterControl(step.byValue); break;
        // The page count at full width: cut to 8 bits, a 64 KB chip would be written unerased.
        case WriterStep::Erase: bOk = WriterErase(unFlashSize / ICE_PAGE_SIZE); break;
        }
        if (!bOk)
            return FALSE;
    }
    return TRUE;
}

// --- ROM pages -------------------------------------------------------------------------------------

BOOL CWriterModeLink::WriterRomPageWrite(BYTE byFirstPage, BYTE byPageCount, const BYTE* pData)
{
    // pData must hold byPageCount whole pages; for example, 4 pages send 4 * ICE_PAGE_SIZE bytes.
    if (byPageCount && !pData)
        return FALSE;
    WriterHeader h = WriterHeader::Make(ICE_W_ROM_PAGE);
    h[2] = byFirstPage;
    h[3] = byPageCount;
    return SendWriterBlock(h, byPageCount * static_cast<int>(ICE_PAGE_SIZE), pData);
}

BOOL CWriterModeLink::WriterRomPageWriteBytes(BYTE byPage, WORD wByteCount, const BYTE* pData)
{
    if (wByteCount && !pData)
        return FALSE;
    // Same command code as WriterRomPageWrite, but with a different header layout. The page goes
    // in byte 3 and a big-endian byte count in bytes 4 and 5, so the length need not be whole
    // pages.
    WriterHeader h = WriterHeader::Make(ICE_W_ROM_PAGE);
    h[3] = byPage;
    h[4] = static_cast<BYTE>(wByteCount >> 8);
    h[5] = static_cast<BYTE>(wByteCount);
    return SendWriterBlock(h, wByteCount, pData);
}

BOOL CWriterModeLink::WriterRomWrite16K(const BYTE* pImage)
{
    // Any failure, including a null image, shows the error box before FALSE is returned.
    if (pImage && SendWriterBlock(WriterHeader::Make(ICE_W_ROM_PAGE), WRITER_ROM_IMAGE_SIZE, pImage))
        return TRUE;
    Box("Write ROM Error!!");
    return FALSE;
}

BOOL CWriterModeLink::WriterRomPageRead(BYTE byFirstPage, BYTE byPageCount, BYTE* pBuf)
{
    if (byPageCount && !pBuf)
        return FALSE;
    WriterHeader h = WriterHeader::Make(ReadCode(ICE_R_ROM_PAGE));
    h[2] = byFirstPage;
    h[3] = byPageCount;
    return ReadWriterBlock(h, byPageCount * static_cast<int>(ICE_PAGE_SIZE), pBuf);
}

BOOL CWriterModeLink::WriterRomReadCompare16K(const BYTE* pImage)
{
    if (!pImage)
        return FALSE;
    std::vector<BYTE> buf(WRITER_ROM_IMAGE_SIZE);
    const WriterHeader h = WriterHeader::Make(ReadCode(ICE_R_ROM_PAGE));
    // The block is read twice into the same buffer, and only the second read's data is compared.
    // If either read fails, the read error box is shown and the call stops.
    for (int i = 0; i < 2; ++i) {
        if (!ReadWriterBlock(h, static_cast<int>(buf.size()), buf.data())) {
            Box("Read ROM Error!!");
            return FALSE;
        }
    }
    if (std::memcmp(buf.data(), pImage, buf.size()) != 0) {
        Box("Compare Error!!");
        return FALSE;
    }
    return TRUE;
}

// --- Modes and control -----------------------------------------------------------------------------

BOOL CWriterModeLink::SetWriterControl(BYTE bySubMode)
{
    CIceOpLock lock;
    platform::Sleep(1);
    WriterHeader h = WriterHeader::Make(ICE_W_ENTER_WRITER);
    h[2] = bySubMode;
    if (!SendWriterHeader(h))
        return FALSE;
    // Each check below is its own error-code read, so the device is queried twice. A failed read
    // returns ICE_ERR_READ_FAILED, which the second check catches.
    if (GetWriterErrCode() == ICE_ERR_WRITER_CONTROL) {
        Box("Set Control fail!!");
        return FALSE;
    }
    if (GetWriterErrCode() == ICE_ERR_READ_FAILED) {
        Box("Enter write mode fail!!");
        return FALSE;
    }
    return TRUE;
}

// Unlike SetWriterControl, these single-header commands read no error code afterwards; TRUE only
// means the header was delivered.
BOOL CWriterModeLink::EnterWriterModeUnchecked() { return SendWriterHeader(WriterHeader::Make(ICE_W_ENTER_WRITER)); }
BOOL CWriterModeLink::WriterEnterICEMode() { return SendWriterHeader(WriterHeader::Make(ICE_W_ENTER_ICE)); }
BOOL CWriterModeLink::WriterSetHWBreak() { return SendWriterHeader(WriterHeader::Make(ICE_W_SET_HW_BREAK)); }
BOOL CWriterModeLink::WriterChipReset() { return SendWriterHeader(WriterHeader::Make(ICE_W_CHIP_RESET)); }
BOOL CWriterModeLink::WriterClearHWBreak() { return SendWriterHeader(WriterHeader::Make(ICE_W_CLEAR_HW_BREAK)); }
BOOL CWriterModeLink::WriterResetNoBreak() { return SendWriterHeader(WriterHeader::Make(ICE_W_RESET_NO_BREAK)); }

BOOL CWriterModeLink::WriterSetBreakReturn(WORD wAddr, const BYTE* pCtx64)
{
    if (!pCtx64)
        return FALSE;
    WriterHeader h = WriterHeader::Make(ICE_W_BREAK_RETURN);
    h.SetAddress(wAddr);
    // pCtx64 must hold one full block of ICE_BLOCK_SIZE bytes.
    return SendWriterBlock(h, ICE_BLOCK_SIZE, pCtx64);
}

BOOL CWriterModeLink::WriterSetClrBP(WORD wAddr, BYTE byData)
{
    WriterHeader h = WriterHeader::Make(ICE_W_SET_CLR_BP);
    h.SetAddress(wAddr);
    h[4] = byData;
    return SendWriterHeader(h);
}

BOOL CWriterModeLink::WriterSetRetroCode(BYTE byCode)
{
    WriterHeader h = WriterHeader::Make(ICE_W_RETRO_CODE);
    h[4] = byCode;
    return SendWriterHeader(h);
}

BOOL CWriterModeLink::WriterSetNVR(BYTE byArea)
{
    WriterHeader h = WriterHeader::Make(ICE_W_SET_NVR);
    h[2] = byArea;
    return SendWriterHeader(h);
}

BOOL CWriterModeLink::WriterSetICEType(UINT unRomType, int nWaitPowerOn, int nBusy, int nIIC, BYTE byIceFlag1,
                                       BYTE bDelayMode, BYTE byIceFlag3)
{
    WriterHeader h = WriterHeader::Make(ICE_W_SET_ICE_TYPE);
    h[2] = static_cast<BYTE>(unRomType);
    h[3] = static_cast<BYTE>(nWaitPowerOn);
    // For example, busy set, IIC clear, flag1 set, delay mode clear and flag3 set pack to 0x01 |
    // 0x04 | 0x10 = 0x15.
    h[4] = static_cast<BYTE>((nBusy ? 0x01 : 0) | (nIIC ? 0x02 : 0) | (byIceFlag1 ? 0x04 : 0) |
                             (bDelayMode ? 0x08 : 0) | (byIceFlag3 ? 0x10 : 0));
    return SendWriterHeader(h);
}

BOOL CWriterModeLink::WriterErase(UINT unPageCount)
{
    // The first page of a sector is one byte, so 256 pages (64 KB) is as far as the command reaches.
    const UINT unPages = std::min<UINT>(unPageCount, 256);
    // A count of 10 sends sectors at pages 0 and 8, and a count of 256 sends 32 commands for pages
    // 0 to 248. A count of 0 sends nothing.
    for (UINT unPage = 0; unPage < unPages; unPage += 8) {
        WriterHeader h = WriterHeader::Make(ICE_W_ERASE_SECTOR);
        h[2] = static_cast<BYTE>(unPage);
        if (!SendWriterHeader(h))
            return FALSE;
    }
    return TRUE;
}

BOOL CWriterModeLink::WriterWriteSFR(BYTE bySfr, BYTE byValue)
{
    WriterHeader h = WriterHeader::Make(ICE_W_SFR);
    h[2] = bySfr;
    h[3] = byValue;
    return SendWriterHeader(h);
}

BOOL CWriterModeLink::WriterCommand15(WORD wAddr, const BYTE* pBlock64)
{
    if (!pBlock64)
        return FALSE;
    WriterHeader h = WriterHeader::Make(WRITER_DEFINED_15);
    h.SetAddress(wAddr);
    return SendWriterBlock(h, ICE_BLOCK_SIZE, pBlock64);
}

// --- Status reads ----------------------------------------------------------------------------------

BOOL CWriterModeLink::WriterReadPC(BYTE* pBuf64)
{
    if (!pBuf64)
        return FALSE;
    return ReadWriterBlock(WriterHeader::Make(ReadCode(ICE_R_PC)), ICE_BLOCK_SIZE, pBuf64);
}

BOOL CWriterModeLink::WriterReadAllSFR(BYTE* pBuf128)
{
    if (!pBuf128)
        return FALSE;
    return ReadWriterBlock(WriterHeader::Make(ReadCode(ICE_R_ALL_SFR)), 2 * ICE_BLOCK_SIZE, pBuf128);
}

BYTE CWriterModeLink::GetWriterErrCode()
{
    BYTE ab[ICE_BLOCK_SIZE];
    // The buffer is pre-filled with 0xFF. A lost transfer returns ICE_ERR_READ_FAILED, the same
    // value a device could report.
    std::memset(ab, 0xFF, sizeof ab);
    if (!ReadWriterBlock(WriterHeader::Make(ReadCode(ICE_R_ERR_CODE)), sizeof ab, ab))
        return ICE_ERR_READ_FAILED;
    return ab[0];
}

BYTE CWriterModeLink::GetWriterCtrlStatus()
{
    BYTE ab[ICE_BLOCK_SIZE];
    std::memset(ab, 0xFF, sizeof ab);
    // 0xFF here signals a failed read; unlike GetWriterErrCode, there is no named code for it.
    if (!ReadWriterBlock(WriterHeader::Make(ReadCode(ICE_R_CTRL_STATUS)), sizeof ab, ab))
        return 0xFF;
    return ab[0];
}

BOOL CWriterModeLink::ReadWriterVersion(std::string& strText)
{
    WriterHeader h = WriterHeader::Make(ReadCode(ICE_R_CTRL_STATUS));
    // Uses the control-status read code, but puts the two echo bytes in header bytes 2 and 3; the
    // reply block is read as text.
    h[2] = ICE_VERSION_ECHO[0];
    h[3] = ICE_VERSION_ECHO[1];
    char ab[ICE_BLOCK_SIZE] = {};
    if (!ReadWriterBlock(h, sizeof ab, reinterpret_cast<BYTE*>(ab)))
        return FALSE;
    // The text ends at the first NUL, or takes the whole block when there is none.
    strText.assign(ab, strnlen(ab, sizeof ab));
    return TRUE;
}

// --- Memory ----------------------------------------------------------------------------------------

BOOL CWriterModeLink::WriterWriteIRAM(const BYTE* pData, BYTE byAddr, WORD wLen)
{
    WriterHeader h = WriterHeader::Make(ICE_W_IRAM);
    // IRAM addresses are one byte and go in header byte 3; the XRAM and code reads use SetAddress
    // instead.
    h[3] = byAddr;
    return MemoryWrite(h, pData, wLen);
}

BOOL CWriterModeLink::WriterWriteXRAM(const BYTE* pData, WORD wAddr, WORD wLen)
{
    WriterHeader h = WriterHeader::Make(ICE_W_XRAM);
    h.SetAddress(wAddr);
    return MemoryWrite(h, pData, wLen);
}

BOOL CWriterModeLink::WriterReadIRAM(BYTE* pBuf, BYTE byAddr, WORD wLen)
{
    WriterHeader h = WriterHeader::Make(ReadCode(ICE_R_IRAM));
    h[3] = byAddr;
    return MemoryRead(h, pBuf, wLen);
}

BOOL CWriterModeLink::WriterReadXRAM(BYTE* pBuf, WORD wAddr, WORD wLen)
{
    WriterHeader h = WriterHeader::Make(ReadCode(ICE_R_XRAM));
    h.SetAddress(wAddr);
    return MemoryRead(h, pBuf, wLen);
}

BOOL CWriterModeLink::WriterReadCodeICE(BYTE* pBuf, WORD wAddr, WORD wLen)
{
    WriterHeader h = WriterHeader::Make(ReadCode(ICE_R_CODE_ICE));
    h.SetAddress(wAddr);
    return MemoryRead(h, pBuf, wLen);
}

BOOL CWriterModeLink::WriterCommand89(WORD wAddr, BYTE byValue, BYTE byLength, BYTE* pBuf64)
{
    if (!pBuf64)
        return FALSE;
    WriterHeader h = WriterHeader::Make(WRITER_DEFINED_89);
    h.SetAddress(wAddr);
    h[5] = byValue;
    // The length is taken modulo ICE_BLOCK_SIZE, so a length of exactly one block is sent as 0.
    h[6] = static_cast<BYTE>(byLength % ICE_BLOCK_SIZE);
    return ReadWriterBlock(h, ICE_BLOCK_SIZE, pBuf64);
}

BOOL CWriterModeLink::WriterBlockWrite(WORD wAddr, WORD wCount, const BYTE* pData)
{
    if (wCount && !pData)
        return FALSE;
    // Unlike the memory form, exactly wCount bytes follow the header, with no block padding.
    return SendWriterBlock(AddressCountHeader(WRITER_BLOCK_WRITE, 3, wAddr, wCount), wCount, pData);
}

BOOL CWriterModeLink::WriterBlockRead(WORD wAddr, WORD wCount, BYTE* pBuf)
{
    if (wCount && !pBuf)
        return FALSE;
    return ReadWriterBlock(AddressCountHeader(WRITER_BLOCK_READ, 3, wAddr, wCount), wCount, pBuf);
}

BOOL CWriterModeLink::WriterBlockReadAt(WORD wAddr, WORD wCount, BYTE* pBuf)
{
    if (wCount && !pBuf)
        return FALSE;
    return ReadWriterBlock(AddressCountHeader(WRITER_BLOCK_READ_AT, 2, wAddr, wCount), wCount, pBuf);
}

BOOL CWriterModeLink::WriterBlockWriteAt(WORD wAddr, WORD wCount, const BYTE* pData)
{
    if (wCount && !pData)
        return FALSE;
    return SendWriterBlock(AddressCountHeader(WRITER_BLOCK_WRITE_AT, 2, wAddr, wCount), wCount, pData);
}

BOOL CWriterModeLink::WriterPlainCommand(BYTE byCode)
{
    // Only these three codes are allowed; any other returns FALSE without touching the device.
    if (byCode != WRITER_DEFINED_10 && byCode != WRITER_DEFINED_E5 && byCode != WRITER_DEFINED_FF)
        return FALSE;
    return SendWriterHeader(WriterHeader::Make(byCode));
}

BOOL CWriterModeLink::WriterWordsCommand(BYTE byCode, WORD w1, WORD w2)
{
    if (byCode != WRITER_DEFINED_E3 && byCode != WRITER_DEFINED_E4)
        return FALSE;
    return SendWriterHeader(AddressCountHeader(byCode, 3, w1, w2));
}

BOOL CWriterModeLink::WriterBlockInCommand(BYTE byCode, BYTE* pBuf64)
{
    if (!pBuf64 || (byCode != WRITER_DEFINED_E6 && byCode != WRITER_DEFINED_F6 && byCode != WRITER_DEFINED_F8))
        return FALSE;
    return ReadWriterBlock(WriterHeader::Make(byCode), ICE_BLOCK_SIZE, pBuf64);
}

BOOL CWriterModeLink::WriterCommandF7(BYTE byValue, const BYTE abBytes[3])
{
    if (!abBytes)
        return FALSE;
    WriterHeader h = WriterHeader::Make(WRITER_DEFINED_F7);
    h[2] = byValue;
    // abBytes fills header bytes 3 to 5, after byValue in byte 2.
    std::memcpy(h.ab + 3, abBytes, 3);
    return SendWriterHeader(h);
}

// --- Code ------------------------------------------------------------------------------------------

BOOL CWriterModeLink::WriteWriterCode(const BYTE* pData, WORD wAddr, UINT unSize, UINT unFlashSize, UINT unRomType)
{
    CIceOpLock lock;
    if (unSize > kMaxCodeLength || (unSize && !pData))
        return FALSE;
    // The plan is built from g_nWriterNvrFlag at this point, so the driver must set the flag
    // before calling.
    if (!RunPlan(PlanHidWriterEntry(true, g_nWriterNvrFlag == 1, unRomType), unFlashSize))
        return FALSE;
    return SendCode(wAddr, pData, unSize);
}

BOOL CWriterModeLink::WriteWriterMemory(const BYTE* pData, WORD wAddr, UINT unSize, UINT unFlashSize, UINT unRomType,
                                        BYTE byControl)
{
    CIceOpLock lock;
    if (unSize > kMaxCodeLength || (unSize && !pData))
        return FALSE;
    if (!RunPlan(PlanHidWriterEntry(true, g_nWriterNvrFlag == 1, unRomType, true, byControl), unFlashSize))
        return FALSE;

    DWORD dwAddr = wAddr;
    DWORD dwSize = unSize;
    // Type 14 writes whole two-byte words. For wAddr 0x101 and 4 bytes, the start moves to 0x100
    // and the size becomes 5, then 6. buf[0] is read back from 0x100, and buf[5] is the second
    // byte of the word read at 0x104.
    const bool bLead = unRomType == 14 && (dwAddr & 1);
    if (bLead) {
        --dwAddr;
        ++dwSize;
    }
    const bool bTrail = unRomType == 14 && (dwSize & 1);
    if (bTrail)
        ++dwSize;
    if (dwSize > kMaxCodeLength)
        return FALSE;
    std::vector<BYTE> buf(dwSize);
    if (unSize)
        std::memcpy(buf.data() + (bLead ? 1 : 0), pData, unSize);
    // The word's other byte comes from the chip, read back with the code read.
    BYTE abWord[2];
    if (bLead) {
        if (!ReceiveCode(static_cast<WORD>(dwAddr), abWord, 2))
            return FALSE;
        buf.front() = abWord[0];
    }
    if (bTrail) {
        if (!ReceiveCode(static_cast<WORD>(dwAddr + dwSize - 2), abWord, 2))
            return FALSE;
        buf.back() = abWord[1];
    }
    if (!SendCode(static_cast<WORD>(dwAddr), buf.data(), dwSize))
        return FALSE;
    // A busy error reported after the send counts as failure; other error codes are not checked
    // here.
    if (GetWriterErrCode() == ICE_ERR_BUSY) {
        Box("Waiting BUSY Timeout!!");
        return FALSE;
    }
    return TRUE;
}

BOOL CWriterModeLink::ReadWriterCode(BYTE* pBuf, WORD wAddr, UINT unLen, UINT unRomType)
{
    CIceOpLock lock;
    if (unLen > kMaxCodeLength || (unLen && !pBuf))
        return FALSE;
    // Reads pass a flash size of 0, which read plans never use because they contain no Erase step.
    if (!RunPlan(PlanHidWriterEntry(false, g_nWriterNvrFlag == 1, unRomType), 0))
        return FALSE;
    return ReceiveCode(wAddr, pBuf, unLen);
}

BOOL CWriterModeLink::WriterUnlock(UINT unRomType, BYTE bErase, BYTE byFill)
{
    CIceOpLock lock;
    DWORD dwCodeSize = 0;
    DWORD dwOptionTop = 0;  // the option word sits in the last two bytes below it
    switch (unRomType) {
    case 3:
    case 4:
    case 15:
    case 16:
    case 23:
    case 24:
    case 25: dwCodeSize = dwOptionTop = 0x4000; break;
    case 10:
    case 12:
    case 13: dwCodeSize = dwOptionTop = 0x2000; break;
    case 14: dwCodeSize = dwOptionTop = 0x8000; break;
    // Type 17 has 4 KB of code but its option word at 0xFFFE, at the top of the 64 KB space.
    case 17:
        dwCodeSize = 0x1000;
        dwOptionTop = 0x10000;
        break;
    default: Box("UP Not supported this device type!!"); return FALSE;
    }
    const WriterPlan plan = PlanHidWriterEntry(true, false, unRomType);
    if (!RunPlan(plan, 0))
        return FALSE;
    // The sequence zeroes the bottom page, reads it back into the same buffer and clears that
    // buffer again. It then zeroes the option word, runs the entry plan again and, when asked,
    // fills the code space.
    std::vector<BYTE> zeros(ICE_PAGE_SIZE, 0);
    const BOOL bBottom = SendCode(0, zeros.data(), ICE_PAGE_SIZE);
    ReceiveCode(0, zeros.data(), ICE_PAGE_SIZE);
    std::fill(zeros.begin(), zeros.end(), 0);
    // For example, type 3 zeroes the bytes at 0x3FFE and 0x3FFF, and type 17 zeroes those at
    // 0xFFFE and 0xFFFF.
    const BOOL bOption = SendCode(static_cast<WORD>(dwOptionTop - 2), zeros.data(), 2);
    if (!RunPlan(plan, 0))
        return FALSE;
    BOOL bFill = TRUE;
    if (bErase) {
        // The fill image covers dwCodeSize bytes, with its last byte forced to 0.
        std::vector<BYTE> image(dwCodeSize, byFill);
        image.back() = 0;
        bFill = SendCode(0, image.data(), dwCodeSize);
    }
    // A failed plan returns early, but the three transfers are all attempted and combined only
    // here.
    return bBottom && bOption && bFill;
}

BOOL CWriterModeLink::WriteControlPattern(BYTE bySubMode, BYTE byValue, BOOL bFlag)
{
    CIceOpLock lock;
    // The sub-mode gets bit 0x10 set, the same bit PlanHidWriterEntry adds for NVR memory writes.
    // The four-byte pattern then goes out in code form at address 0.
    if (!SetWriterControl(static_cast<BYTE>(bySubMode | 0x10)))
        return FALSE;
    const BYTE abPattern[4] = {WRITER_CONTROL_PATTERN_FIRST, byValue,
                               bFlag ? WRITER_CONTROL_PATTERN_FLAG_SET : WRITER_CONTROL_PATTERN_FLAG_CLEAR, 0};
    return SendCode(0, abPattern, sizeof abPattern);
}
