// COzDriverBase: the command layer plus a pair of command blocks of its own and the chip-aware
// transfers: XDATA on its own blocks, chip reset, set ICE type with its extra byte (the byte-write
// delay), word-aligned code writes and the unlock of a protected chip.
#pragma once
#include "ice/COZ4710ICE_Control.h"

class COzDriverBase : public COZ4710ICE_Control {
public:
    COzDriverBase();

    using COZ4710ICE_Control::API_ICE_ReadXRAM;
    using COZ4710ICE_Control::API_ICE_SetICEType;
    using COZ4710ICE_Control::API_ICE_WriteXRAM;

    BOOL API_ICE_ReadXRAM(HANDLE hDev, BYTE* pBuf, WORD wAddr, WORD wLen) override;
    BOOL API_ICE_WriteXRAM(HANDLE hDev, const BYTE* pData, WORD wAddr, WORD wLen) override;
    virtual BOOL API_OZ4710_SetChipReset(HANDLE hDev);
    virtual BOOL API_ICE_SetICEType(HANDLE hDev, UINT unRomType, int nWaitPowerOn, int nBusy, int nIIC, BYTE byIceFlag1,
                                    BYTE byIceFlag2, BYTE byWriteWord, BYTE byExtra);
    // Unlocks a protected chip: clears its option word, resets it and, when bErase, fills the code with
    // byFill (last byte 0).
    virtual BOOL API_ICE_UnlockProtect(HANDLE hDev, UINT unRomType, BYTE bErase, BYTE byFill);

    BOOL PowerOnReset(HANDLE hDev);
    // The plain code write: word alignment where the chip writes words, then W6 of whole blocks.
    BOOL API_ICE_WriteCodeAnyLen(HANDLE hDev, const BYTE* pData, WORD wAddr, UINT unSize, UINT unFlashSize,
                                 UINT unRomType, BOOL bNvr, BYTE bDelayMode);

    const ICECommandBlock& OwnWriteBlock() const { return m_OwnWriteBlock; }
    const ICECommandBlock& OwnReadBlock() const { return m_OwnReadBlock; }

protected:
    BOOL SendChipIceType(HANDLE hDev) override;

    ICECommandBlock m_OwnWriteBlock;
    ICECommandBlock m_OwnReadBlock;
    unsigned m_unWriteCount = 0;
};
