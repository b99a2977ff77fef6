// COlderFlashPath: the erase, write, verify and program routines that the flash controller and the
// download entry points replaced. Nothing in the driver calls them; they work on the session's chip and
// ICE driver object, with the transfers of CFlashCtrl (ReadCode / WriteCode: the chip's ROM type, 16-bit
// addresses, nothing past 0xFFFF).
//
//   SetConnected() / CleanUp()   the connect flag the entries require, and its clearing
//   CheckDeviceSupport()         0: nothing against the chip
//   EraseFlash()                 zeros over the flash less the IAP size (less 2 bytes without IAP),
//                                read back: 0 erased, 1 failed
//   WriteBlock(a, data, n, err)  refuses a block that touches VECTOR .. VECTOR + 7 (the code-range box)
//                                or reaches the flash end; after a written block 0x33..0x37 get 0x32
//   VerifyFlash(a, data, n, err) reads the block back; a difference goes to the debugger output
//   EraseEntry()                 progress "Flash Erase..." and the erase; 0 done
//   ProgramEntry()               the project's HEX file (converted by the older burn-file maker's
//                                converter) written and verified range by range; 0 done
//   WriteDebugVector()           the debug vector and ICE section of the debug-vector file
//   PrintError(text)             "*** Error: %s\n" to the IDE
//
// Traces ("int EraseFlash (void)\n" and the like) go to the debugger output.
#pragma once
#include <string>

#include "platform/WinTypes.h"

class CFlashSession;

class COlderFlashPath {
public:
    explicit COlderFlashPath(CFlashSession& session) : m_Session(session) { }
    COlderFlashPath(const COlderFlashPath&) = delete;
    COlderFlashPath& operator=(const COlderFlashPath&) = delete;

    void SetConnected() { m_bConnected = TRUE; }
    void CleanUp() { m_bConnected = FALSE; }
    BOOL IsConnected() const { return m_bConnected; }
    int CheckDeviceSupport() const { return 0; }

    int EraseFlash();
    int WriteBlock(UINT address, const BYTE* data, UINT length, UINT& errAddr);
    int VerifyFlash(UINT address, const BYTE* data, UINT length, UINT& errAddr);
    int EraseEntry();
    int ProgramEntry();
    BOOL WriteDebugVector();
    void PrintError(const char* text);

private:
    CFlashSession& m_Session;
    BOOL m_bConnected = FALSE;
};
