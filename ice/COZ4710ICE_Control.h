// COZ4710ICE_Control: the ICE command layer. One method per board command, each building its command
// block and handing it to the transport library, plus the composite operations (reset, restart, code
// read, ROM pages, erase, version query) and the device choice with the shared device table.
//
// Forms: a method without a handle goes to device 0 of the last search (the first board found), by
// running the form with a handle there where the two do the same; a method with a handle goes to that
// board (callers pass the chosen board, CurrentBoard()). Results are TRUE when the board took the
// command and FALSE otherwise; the error-code and status reads give 0xFF for a failed transfer.
//
// The board's verdict: a transfer that went through is not yet a command that was carried out. Where
// the reply itself cannot tell, the error-code read that follows gives the board's verdict, and an
// error code fails the command: mode changes, breaks, break return, resets, memory reads and writes,
// erases, code reads (the verdict on their second read). A break opcode's write is read back instead.
// The status block and the control status are left to run control, which knows what a halt looks
// like; the error-code read is the verdict itself.
//
// Buffers: every transfer copies exactly the caller's length in or out; the board still sees whole
// 64-byte blocks (zero-padded). Memory transfers longer than one command can carry are sent as several
// commands. Every public operation holds the operation lock (IceGlobals.h) for its whole length.
#pragma once
#include <string>

#include "ice/BoardStatus.h"
#include "ice/IceGlobals.h"
#include "ice/IceSession.h"
#include "ice/WriterModeRules.h"
#include "platform/Format.h"
#include "platform/WinTypes.h"

class CLogFile;

inline constexpr WORD ICE_NO_SELECTION = 0x999;
inline constexpr BYTE ICE_DEVICE_FREE = 1;
inline constexpr BYTE ICE_DEVICE_TAKEN = 0;
inline constexpr BYTE ICE_DEVICE_NONE = 0x39;
inline constexpr int ICE_CHOICE_DEVICES = 4;

// Run states of the target (nIceState).
inline constexpr int ICE_RUN_IDLE = 0;
inline constexpr int ICE_RUN_RUNNING = 3;
inline constexpr int ICE_RUN_HALTED = 4;

class COZ4710ICE_Control {
public:
    COZ4710ICE_Control();
    virtual ~COZ4710ICE_Control();
    COZ4710ICE_Control(const COZ4710ICE_Control&) = delete;
    COZ4710ICE_Control& operator=(const COZ4710ICE_Control&) = delete;

    // --- Board commands -----------------------------------------------------------------------------
    BOOL API_OZ4710_EnterWriterMode(BYTE bySubMode);
    BOOL API_OZ4710_EnterWriterMode(HANDLE hDev, BYTE bySubMode);
    BOOL API_OZ4710_EnterICEMode();
    BOOL API_OZ4710_EnterICEMode(HANDLE hDev);
    BOOL API_OZ4710_SetHWBreak();
    BOOL API_OZ4710_SetHWBreak(HANDLE hDev);
    BOOL API_OZ4710_ClearHWBreak();
    BOOL API_OZ4710_ClearHWBreak(HANDLE hDev);
    BOOL API_OZ4710_SetBreakReturn(WORD wAddr, const BYTE* pCtx64);
    BOOL API_OZ4710_SetBreakReturn(HANDLE hDev, WORD wAddr, const BYTE* pCtx64);
    BOOL API_OZ4710_ReadPC(BYTE* pBuf64);
    BOOL API_OZ4710_ReadPC(HANDLE hDev, BYTE* pBuf64);
    BOOL API_OZ4710_SetChipReset(HANDLE hDev);
    BOOL API_OZ4710_ResetNoBreak();
    BOOL API_OZ4710_ResetNoBreak(HANDLE hDev);
    BOOL API_OZ4710_ReadAllSFR(BYTE* pBuf128);
    BOOL API_OZ4710_ReadAllSFR(HANDLE hDev, BYTE* pBuf128);
    BOOL API_OZ4710_WriteAllSFR(const BYTE* pBuf128);
    BOOL API_ICE_SetICEType(HANDLE hDev, UINT unRomType, int nWaitPowerOn, int nBusy, int nIIC, BYTE byIceFlag1,
                            BYTE byIceFlag2, BYTE byWriteWord);
    BOOL API_ICE_SetNVR(BYTE byArea);
    BOOL API_ICE_SetNVR(HANDLE hDev, BYTE byArea);
    BYTE API_ICE_GetICEErrCode();
    BYTE API_ICE_GetICEErrCode(HANDLE hDev);
    BYTE API_ICE_GetICECtrlStatus();
    BYTE API_ICE_GetICECtrlStatus(HANDLE hDev);
    BOOL API_ICE_SetClrBP(WORD wAddr, BYTE byData);
    BOOL API_ICE_SetClrBP(HANDLE hDev, WORD wAddr, BYTE byData);
    BOOL API_ICE_SetRetroCode(BYTE byCode);
    BOOL API_ICE_SetRetroCode(HANDLE hDev, BYTE byCode);
    BOOL API_ICE_ReadIRAM(BYTE* pBuf, BYTE byAddr, WORD wLen);
    BOOL API_ICE_ReadIRAM(HANDLE hDev, BYTE* pBuf, BYTE byAddr, WORD wLen);
    BOOL API_ICE_WriteIRAM(const BYTE* pData, BYTE byAddr, WORD wLen);
    BOOL API_ICE_WriteIRAM(HANDLE hDev, const BYTE* pData, BYTE byAddr, WORD wLen);
    virtual BOOL API_ICE_ReadXRAM(HANDLE hDev, BYTE* pBuf, WORD wAddr, WORD wLen);
    virtual BOOL API_ICE_ReadXRAM(BYTE* pBuf, WORD wAddr, WORD wLen);
    virtual BOOL API_ICE_WriteXRAM(HANDLE hDev, const BYTE* pData, WORD wAddr, WORD wLen);
    BOOL API_ICE_ReadEEProm(HANDLE hDev, BYTE* pBuf, WORD wAddr, UINT unLen);
    BOOL API_ICE_LoadCodePage(HANDLE hDev, UINT unCodeAddr);
    BOOL API_ICE_StoreCodePage(HANDLE hDev, UINT unCodeAddr);
    BOOL API_ICE_WriteSFR(HANDLE hDev, BYTE bySfr, BYTE byValue);
    // Erases the 2 KB sectors covering unPageCount 256-byte pages.
    BOOL API_ICE_EraseSectors(UINT unPageCount);
    BOOL API_ICE_EraseSectors(HANDLE hDev, UINT unPageCount);

    // ROM pages: the length must be a multiple of 256 from 256 to 65,280.
    BOOL API_OZ4710_ReadROM(HANDLE hDev, BYTE* pBuf, UINT unLen, UINT unRomType, BOOL bFlag);
    BOOL API_OZ4710_WriteROM(const BYTE* pData, UINT unLen, UINT unRomType);
    // Code read in writer mode; lengths up to 64 KB.
    BOOL API_ICE_ReadCodeAnyLen(HANDLE hDev, BYTE* pBuf, WORD wAddr, UINT unLen, UINT unRomType, BOOL bNvr);
    // Firmware version query: TRUE with strText = "%x.%x" (major, minor) when the board echoed.
    BOOL API_ICE_ReadFWVersion(HANDLE hDev, std::string& strText);
    // What a version query found: the version, firmware too old to echo the pattern (told to the user),
    // or nothing (the transfer failed or the board answered with an error code; nothing is said).
    enum class FWVersionReply { Read, Old, Unread };
    FWVersionReply QueryFWVersion(HANDLE hDev, std::string& strText);

    // --- Firmware update (FirmwareUpdate.cpp) -------------------------------------------------------
    // Replaces the firmware of every board that started in update mode (at most twelve), asking the
    // user per board; strCustomName fills the question's title. 0 when no board is in update mode or
    // the file is no valid firmware file; else 1 when a board was written or found up to date.
    // Every handle is closed at the end and g_hDev cleared.
    BOOL UpdateICEFirmware(const std::string& strPath, const std::string& strCustomName = std::string());
    BOOL EnterUpdateMode(HANDLE hDev);
    BOOL ProbeUpdateDevice(HANDLE hDev, BYTE* pBuf64);
    // The board's image: its version record gets byte 29 = minor, byte 31 = major.
    BOOL ReadFWImage(HANDLE hDev, BYTE* pVersion256);
    BOOL WriteFWImage(HANDLE hDev, const BYTE* pImage);
    BOOL VerifyFWImage(HANDLE hDev, const BYTE* pImage);

    // Enter ICE mode, chip reset and set hardware break on g_hDev, a message box for each step that
    // fails (none once the board stopped answering); 0 when every step was taken, else 1.
    int API_OZ4710_ResetTarget();
    // Device stop, then device start with messages; 0 when a device was opened.
    int API_OZ4710_RestartTarget();

    // --- Device choice and shared device table ------------------------------------------------------
    // Finds the boards whose identity is the chip's ICE name, asks the user when several are free,
    // claims the chosen one; 0 when a device was chosen and claimed (g_hDev set), 1 otherwise.
    int API_OZ4710_Init(BYTE byShowMessages);
    void API_OZ4710_StopTarget();
    BOOL FillSharedDevices(BYTE byFound);
    // FALSE with the message that says why the board cannot be had.
    BOOL ClaimSharedDevice(BYTE byKey, HANDLE hDev, std::string& strRefusal);
    BOOL ReleaseSharedDevice(BYTE byKey);

    // Per-process state of the current choice (tests and the ICE test page read it).
    BYTE GetDeviceAvailability(int i) const
    {
        return i >= 0 && i < ICE_CHOICE_DEVICES ? m_abyDevAvail[i] : ICE_DEVICE_NONE;
    }
    BYTE GetDeviceKey(int i) const { return i >= 0 && i < ICE_CHOICE_DEVICES ? m_abyDevKey[i] : 0; }
    // The claimed board's name, the same in every process (its device path, or "sim:" and a simulated
    // board's socket path); "" while no board is claimed.
    std::string GetCurrentBoardId() const;
    WORD GetDevicesFound() const { return m_wDevFound; }
    WORD GetSelection() const { return m_wSelection; }

    int GetWaitPowerOn() const { return nWaitPowerOn; }
    // The error code the board gave as its last verdict (0xFF when it could not be read).
    BYTE LastVerdict() const { return m_byLastVerdict; }
    // The board stopped answering: every exchange with it fails at once until it is opened again.
    bool BoardLost(HANDLE hDev) const;
    // Boards this process lost so far (also those whose handles are closed by now).
    DWORD LostBoards() const { return IceLibLostCount(); }
    BYTE GetWriterEntrySwitch() const { return m_byWriterEntry; }

    // --- Link state (LinkState.cpp) -------------------------------------------------------------------
    // The link's program-wide state (IceGlobals.h) as the driver core and the dialogs see and change it.
    // The chosen board (g_hDev); null when there is none.
    HANDLE CurrentBoard() const;
    // eIceMode, eWtriterMode, or 0 after a device start that found no board (_gEVMode).
    int LinkMode() const;
    void SetLinkMode(int nMode);
    // ICE_RUN_IDLE, ICE_RUN_RUNNING or ICE_RUN_HALTED (nIceState); run control keeps it.
    int RunState() const;
    void SetRunState(int nState);
    // 0 forgets the last hardware-break operation (nLastBreakOp); 1 set, 2 clear.
    void SetLastBreakOp(int nOp);
    void ClearWriterEntryCode();
    // Run control's PC read, one at a time (bInBoardReadPC): false while another one is under way.
    bool BeginPcRead();
    void EndPcRead();
    // The status block of the last halt (pIceStatus) and the read-PC command's receiving block
    // (pIceReadBuf); read PC on hDev into the receiving block, which KeepReceivedStatus makes the halt's.
    CBoardStatus HaltStatus();
    CBoardStatus ReceivedStatus();
    BOOL ReadStatusBlock(HANDLE hDev);
    void KeepReceivedStatus();
    // The 256 bytes of internal RAM at a halt, without the board's verdict: the caller checks them
    // against the status block (the monitor pushed the halt's PC below its SP + 3).
    BOOL ReadHaltIram(HANDLE hDev, BYTE* pBuf256);
    // The register banks of an internal RAM image (0x02-0x0F, with 0x10 when bWithIram10, and 0x12-0x1F;
    // 0x11 goes with the break return) to the board, as far as they differ from what the board holds
    // (pBoard32: its internal RAM 0x00-0x1F), read back in one piece as the board's verdict on both
    // writes: 0 when both are there (or nothing differed), 1 or 2 for the first or the second that is not.
    int WriteRegisterBanks(HANDLE hDev, const BYTE* pIram256, const BYTE* pBoard32, bool bWithIram10);
    // Break return at wPC on hDev, ctx the used bytes of the context block (pBreakReturnCtx).
    BOOL SendBreakReturn(HANDLE hDev, WORD wPC, const BreakReturnContext& ctx);

protected:
    // The chip's ICE parameters (defaults, with an empty ICE name, before a session is bound).
    IceChipParams ChipParams() const;
    // The same with the caller's ROM type.
    IceChipParams ChipParamsFor(UINT unRomType) const;
    std::string MessageText(const char* pszKey, const char* pszEnglish, bool bTableAlways = false) const;
    void ShowMessage(const std::string& text) const;
    void Log(const char* pszFormat, ...) const HX_PRINTF_FORMAT(2, 3);

    // The board's verdict on the command just sent to hDev, from its error code (kept as the last
    // verdict): TRUE when it reports none, or byAlso.
    BOOL BoardAccepted(HANDLE hDev, BYTE byAlso = ICE_ERR_NONE);
    // Command byCode without data, then the board's verdict on it.
    BOOL SendChecked(HANDLE hDev, ICECommandBlock& cb, BYTE byCode);

    // The transfer helpers every form of every command goes through.
    static BOOL SendNoData(HANDLE hDev, ICECommandBlock& cb);
    // Command byCode (block byte 6) with the block's other bytes as they stand, and no data.
    static BOOL SendCommand(HANDLE hDev, ICECommandBlock& cb, BYTE byCode);
    // The first byte of a one-block reply on the read block; byFailed when the transfer failed.
    static BYTE ReadReplyByte(HANDLE hDev, BYTE byCode, BYTE byFailed);
    static BOOL ReadBlocks(HANDLE hDev, ICECommandBlock& cb, BYTE* pBuf, DWORD dwLen);
    static BOOL WriteBlocks(HANDLE hDev, ICECommandBlock& cb, const BYTE* pData, DWORD dwLen);
    // Memory form (IRAM, XRAM, code in ICE mode): bytes 7-8 the address (IRAM: 0 and the 8-bit address),
    // bytes 10-11 the length; cut into commands of at most 255 blocks, each with the board's verdict.
    BOOL MemoryTransfer(HANDLE hDev, ICECommandBlock& cb, BYTE byCode, BYTE* pBuf, DWORD dwAddr, DWORD dwLen,
                        bool bWrite, bool bIram, bool bVerdict = true);
    // Code form (writer mode): bytes 7-8 the address, 9-11 the length.
    static BOOL CodeTransfer(HANDLE hDev, ICECommandBlock& cb, BYTE byCode, BYTE* pBuf, WORD wAddr, DWORD dwLen,
                             bool bWrite);

    // Runs a writer-entry plan on hDev. Enter steps go through the handle form, or the always-sent
    // device-0 form for the ROM page write; erase steps erase unErasePages pages of hDev.
    BOOL RunWriterPlan(HANDLE hDev, const WriterPlan& plan, UINT unErasePages, bool bAlwaysSend = false);

    BOOL SetHWBreakOn(HANDLE hDev, BYTE byCode, int nBreakOp);
    // Set/clear breakpoint: the byte byData placed at wAddr and, unSettleUs later, read back to see
    // that it is there.
    BOOL SendBreakpointByte(HANDLE hDev, WORD wAddr, BYTE byData, UINT unSettleUs);
    // Load or store code page: byCode with the page of unCodeAddr.
    BOOL SendCodePage(HANDLE hDev, BYTE byCode, UINT unCodeAddr);
    // Stores the ICE type in the members and sends W15 on the given block.
    BOOL SetIceTypeOn(HANDLE hDev, ICECommandBlock& cb, UINT unRomType, int nWait, int nBusy, int nIIC, BYTE byIceFlag1,
                      BYTE byIceFlag2, BYTE byWriteWord);
    // Set ICE type of the chip to one board of the choice. The fill and the claim send it on the
    // command layer's block; the dialog's click goes through the driver object's form (own block,
    // extra byte 0).
    virtual BOOL SendChipIceType(HANDLE hDev);
    void UpdateSharedVersion(HANDLE hDev, const std::string& strVersion);
    BOOL EnterWriterModeDev0(HANDLE hDev, BYTE bySubMode);

    int nWaitPowerOn = 0;
    int m_nLastPositiveWait = 0;
    int m_nBusyOption = 0;
    int m_nIICOption = 0;
    BYTE m_abyIceFlags[3] = {};
    BYTE m_bySoftwareReset = 0;
    BYTE m_byWriterEntry = 0;
    BYTE m_byLastVerdict = ICE_ERR_NONE;
    CLogFile* m_pLog = nullptr;
    BYTE m_abyDevAvail[ICE_CHOICE_DEVICES] = {ICE_DEVICE_NONE, ICE_DEVICE_NONE, ICE_DEVICE_NONE, ICE_DEVICE_NONE};
    BYTE m_abyDevKey[ICE_CHOICE_DEVICES] = {};
    std::string m_astrDevBoard[ICE_CHOICE_DEVICES];  // what the shared table knows each board by
    std::string m_strBoard;                          // the claimed board's
    WORD m_wDevFound = 0;
    WORD m_wSelection = 0;
    bool m_bClaimed = false;  // this process holds the shared record of g_byDevKey
    CIceSession* m_pSession = nullptr;

    friend class CSelectDeviceDlg;
};
