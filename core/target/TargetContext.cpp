/*
 * Gives the target control code one way into the driver's globals: the selected chip, the ICE
 * driver object and its chosen board, the central object's images, switches and flash objects, and
 * message texts and boxes. The image accessors hand out the raw pointers of buffers the central
 * object owns, so they read null once those buffers are reset. The size helpers bound the chip's
 * figures by what the images can hold.
 */
#include "core/target/TargetContext.h"

#include "core/session/COzmiInfo.h"
#include "platform/ui/MessageBox.h"

CIcInfo& TargetChip() { return _gIcInfo; }

COzDriver& TargetIce() { return DevOZ4710ICE; }

HANDLE TargetDevice() { return TargetIce().CurrentBoard(); }

BOOL BoardReadXdata(BYTE* pBuf, DWORD dwAddr, DWORD n)
{
    // Address and count are narrowed to WORD, so only their low 16 bits reach the board.
    return TargetIce().API_ICE_ReadXRAM(pBuf, static_cast<WORD>(dwAddr), static_cast<WORD>(n));
}

BOOL BoardWriteXdata(const BYTE* pData, DWORD dwAddr, DWORD n)
{
    return TargetIce().API_ICE_WriteXRAM(pData, static_cast<WORD>(dwAddr), static_cast<WORD>(n));
}

BOOL BoardWriteXdataReadBack(const BYTE* pData, DWORD dwAddr, DWORD n)
{
    return TargetIce().WriteXramReadBack(pData, static_cast<WORD>(dwAddr), static_cast<WORD>(n));
}

BYTE* ProgramImage() { return g_OzmiInfo._pROMBuf.get(); }

BYTE* PageImage() { return _gDrvState._pPageBuf.get(); }

BYTE* VectorImage() { return g_OzmiInfo._pNMIBuf.get(); }

bool IsXdataWriteChip(const CIcInfo& chip) { return chip.RomType().bXdataWrite || chip.bHasXram != 0; }

DWORD XramImageBytes(const CIcInfo& chip)
{
    return chip.XRAM_SIZE < XRAM_IMAGE_SIZE ? chip.XRAM_SIZE : static_cast<DWORD>(XRAM_IMAGE_SIZE);
}

DWORD LcdImageBytes(const CIcInfo& chip)
{
    return chip.LCD_SIZE < LCD_RAM_SIZE ? chip.LCD_SIZE : static_cast<DWORD>(LCD_RAM_SIZE);
}

// A page must fit the XDATA scratch image and divide the code image evenly.
DWORD PageBytes(const CIcInfo& chip)
{
    const DWORD n = chip.ERASERSIZE;
    // n & (n - 1) is zero only for a power of two: 512 passes, while 768 gives 0x300 & 0x2FF =
    // 0x200 and so 0.
    if (n == 0 || n > XRAM_IMAGE_SIZE || (n & (n - 1)) != 0)
        return 0;
    return n;
}

std::string TargetText(const char* pszKey)
{
    std::string text;
    g_OzmiInfo.GetText(pszKey, text);
    return text;
}

void TargetBox(const std::string& text) { platform::ui::MessageBox(_gDrvState.hParentWnd, text, "", MB_OK); }

// The debug ranges are those the flash controller loaded with the debug-vector image at connect.
bool TargetDebugRanges(DebugVectorLayout& ranges)
{
    if (!VectorImage())
        return false;
    ranges = g_OzmiInfo.m_VectorLayout;
    return true;
}

bool SkipReservedAreaCheck() { return g_OzmiInfo.m_bSkip33To3ACheck != 0; }

const CFlashCtrl& TargetFlash() { return g_OzmiInfo.m_FlashCtrl; }

const BYTE* RequestedDownloadImage(DWORD& dwSize)
{
    const CHexReader& hex = g_OzmiInfo.m_HexReader;
    // The size is 0 unless a download was requested and the reader holds an image, and a size of 0
    // always returns null.
    dwSize = g_OzmiInfo.m_bDownloadRequested && hex.GetImage() ? hex.GetImageSize() : 0;
    return dwSize ? hex.GetImage() : nullptr;
}

int VerifyCodeOnChip(DWORD dwAdr, const BYTE* pData, DWORD n)
{
    // Only the verify's result is returned; the failing address it reports is dropped.
    UINT errAddr = 0;
    return g_OzmiInfo.m_FlashCtrl.VerifyFlash(dwAdr, pData, n, errAddr);
}

void EndProgress() { g_OzmiInfo.m_Progress.Done(); }

std::recursive_mutex& TargetMutex()
{
    // One mutex, built on the first call, serves every caller; being recursive, a thread that
    // already holds it may take it again.
    static std::recursive_mutex mutex;
    return mutex;
}
