// CFlashCtrl: the flash controller. It turns the selected chip's description into ICE operations on
// the target's flash: the chip checks (ID, VBG, firmware version, writer-only chips), the system
// configuration read and merge, the HEX loading entry points, the target initialisation LoadNMI2K
// that runs at connect, and the programming primitives (erase, block write and verify under the
// code-range and page-lock rules, the configuration write, diagnostic reads).
//
// Every board access goes through the ICE driver object with the chip's ROM type, flash size and delay
// mode; before each group of accesses a flow-control step runs (CFlowControl::RunFlowStep).
//
// Addresses are 16-bit on the wire: a transfer that would reach past 0xFFFF is refused, never wrapped.
// Block results are ints (0 success, 1 failure); the checks are BOOL.
#pragma once
#include <functional>
#include <string>

#include "platform/WinTypes.h"

class CFlashSession;
class CIcInfo;
class COzDriver;

// Where the debug vector, the ISP vector and the ICE monitor section lie in code memory.
struct DebugVectorLayout {
    DWORD uVector = 0;     // [VECTOR]
    DWORD uIspVector = 0;  // [ISPVECTOR]
    DWORD uIceStart = 0;   // [SADDR_ICE]
    DWORD uIceEnd = 0;     // [EADDR_ICE], inclusive
};

// Bytes of an image; its marks follow. The debug vector's reserved bytes (5 from the chip's VECTOR,
// 0x33 on the maker's chips) hold 0x32 in every image and are written back after each block.
inline constexpr DWORD FLASH_IMAGE_SIZE = 0x10000;
inline constexpr DWORD kVectorFillBytes = 5;
inline constexpr BYTE kVectorFill = 0x32;

// [address, address + length) widened to whole units of `unit` bytes (unit > 0).
void WidenSpan(UINT& address, UINT& length, UINT unit);

class CFlashCtrl {
public:
    CFlashCtrl() = default;
    CFlashCtrl(const CFlashCtrl&) = delete;
    CFlashCtrl& operator=(const CFlashCtrl&) = delete;

    void Bind(CFlashSession* pSession) { m_pSession = pSession; }

    // ---- chip checks and target initialisation ----------------------------------------------
    BOOL CheckID();
    // A chip the ID check switched to serves the connection it was found in; each connect starts from
    // the project's chip again. FALSE (after a box) when its description no longer loads.
    BOOL RestoreProjectChip();
    BOOL ReadID(int& id);
    BOOL WriteID(int id);
    BOOL CheckVbg(BYTE hv, BYTE lv);
    BOOL CheckMinFirmwareVersion();
    BOOL CheckDownloadOnlyWriter();
    void MergeSystemConfig(BYTE* dst, const BYTE* chipCfg, CIcInfo* pChip);
    void ApplyAtkBit(BYTE* cfg);
    BOOL LoadHexForDownload(const std::string& name, UINT bufferSize, bool nameHasExtension);
    BOOL LoadHexForBurn(const std::string& name, bool nameHasExtension);
    BOOL PrepareImage(const std::string& outputBase);
    BOOL LoadNMI2K(const std::string& strOutFilePath, const BYTE* hexImage);

    // ---- programming primitives --------------------------------------------------------------
    int EraseFlash();
    BOOL WriteNMIsection();
    int WriteToFlash(UINT address, UINT pre, const BYTE* image, UINT length, UINT post, UINT& errAddr, BYTE flags);
    int WriteToFlash(UINT address, const BYTE* data, UINT length, UINT& errAddr, BYTE flags);
    int VerifyFlash(UINT address, const BYTE* data, UINT length, UINT& errAddr);
    int VerifyFlash(UINT address, const BYTE* data, UINT length, UINT& errAddr, const BYTE* readBack);
    BOOL CheckCodeRange(UINT address);
    // While debugging: the loaded program leaves free the code the connect writes (the debug vector's
    // reserved bytes unless SKIP_33TO3A_CHECK, and the ICE section); else FALSE after one box that names
    // the bytes and the range.
    BOOL CheckConnectRanges();
    // The loaded program's blocks pass the page lock; else FALSE after its box.
    BOOL CheckPageLockBlocks();
    // What the chip's page lock, in the project's mode, keeps out of flash of [address, address +
    // length): nothing, the first address in its protected window, or (12K mode) the first at or past
    // its code end; with the range that keeps it out, inclusive.
    struct PageLockHit {
        enum Kind { eOpen, eWindow, ePastEnd } eKind = eOpen;
        UINT nAt = 0;
        UINT nStart = 0;
        UINT nEnd = 0;
    };
    PageLockHit PageLockHitIn(UINT address, UINT length) const;
    // The box of code past the 12K lock's code end: the range it keeps out, and the setting that does it.
    std::string PageLockPastEndText(const PageLockHit& hit) const;
    void ReadRom();
    void ReadSystemConfig(bool keepMode);

    // ---- transfers with the chip's parameters ------------------------------------------------
    BOOL ReadCode(BYTE* buf, UINT address, UINT length, BOOL nvr = FALSE);
    BOOL WriteCode(const BYTE* data, UINT address, UINT length, BOOL nvr = FALSE);
    // [address, address + length) widened to whole write units on chips that write units of 4 or more.
    void WidenToUnit(UINT& address, UINT& length) const;

    // The standalone download of a HEX file (DownloadHex export): 1 success, 0 failure; one box says
    // which.
    int DownloadHexFile(const char* hexPath, bool erase);
    // The same block-by-block download for the download test page: the file by name (a path, or an
    // output base without ".hex") and a flow step run once a board is claimed (none when null). The
    // board is released on every path; nothing is written without a board or a loaded file.
    int DownloadHexBlocks(const std::string& name, bool nameHasExtension, bool erase, const char* pszFlowStep);

    // The chip ID the board answered last (0 before any read).
    DWORD GetBoardChipId() const { return m_dwBoardChipId; }

    std::string m_strMessage;  // text of the last failed code-range check

    enum { eFlagCheck = 1, eFlagWrite = 2, eFlagAll = 0xFF };

private:
    // The ICE link's mode (ICE or writer) on the session's driver object.
    int LinkMode() const;
    void SetLinkMode(int nMode);
    enum PageLockVerdict { ePagePass = 0, ePageRefuse = 1 };
    PageLockVerdict PageLockRule(UINT address, UINT length);
    int CheckBlock(UINT address, UINT length, UINT& errAddr, BYTE flags);
    int WriteChecked(UINT address, UINT length, UINT& errAddr, BYTE flags, const BYTE* data,
                     const std::function<bool(const CIcInfo&)>& write);
    int VerifyGate(UINT address, UINT length, UINT& errAddr);
    BOOL ValidateLayout();
    // The connect's steps after the chip-ID check.
    enum ConfigPhase { eConfigFailed, eConfigDone, eConfigGoOn };
    enum ConfigRead { eConfigRead, eConfigUnstable, eConfigRefused };
    BOOL ReadDebugVectorFile(const CIcInfo& chip, std::string& bytes);
    BOOL SetVectorLayout(const CIcInfo& chip);
    BOOL CheckDebugVectorSize(const CIcInfo& chip, std::size_t nSize);
    ConfigPhase ConnectConfiguration(CIcInfo& chip, COzDriver& ice, BOOL bDebugging);
    ConfigRead ReadConnectConfiguration(CIcInfo& chip, COzDriver& ice, BYTE* cfg);
    BOOL WriteDebugSections(const CIcInfo& chip, COzDriver& ice, BOOL bDebugging);
    BOOL ReadBackConfiguration(const CIcInfo& chip);
    // image's bytes [address, address + length) widened to whole write units; TRUE when nothing is left.
    BOOL WriteWidened(const BYTE* image, UINT address, UINT length);
    bool LogOn() const;
    BOOL StableConfigRead(BYTE* cfg, BYTE* last16);
    // The chip-ID check: the board's ID against the selected chip (strName: the chip the ID names),
    // then the ForceChip list and the switch to the chip the ID names.
    BOOL MatchBoardId(CIcInfo& chip, COzDriver& ice, const std::string& strSelected, std::string& strName);
    BOOL AcceptBoardChip(CIcInfo& chip, const std::string& strSelected, std::string strName);

    CFlashSession* m_pSession = nullptr;
    DWORD m_dwBoardChipId = 0;
};
