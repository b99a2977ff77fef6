// CBurnFileMaker: makes the burn file (.ozmi) of a project from its Intel HEX output, and writes the
// companion program's job folder. One member of the central object (m_BurnFileMaker), bound to it when
// the central object is built; each operation reads the chip, the notes and the switches it needs from
// the central object when it runs.
//
//   MakeBurnFile(chip, path, hexBase, flags)
//       flags: eMakeEmptyChip (no HEX file, a zero program), eMakeShowResult (the result text in a box
//       at the end), eMakeRangeBoxes (a box per reserved byte in use, and the check of the area between
//       the code end and the option bytes). Results: eBurnMade; eBurnFailed (the HEX load failed, code
//       lies past the code end, or the file could not be written; the boxes have been shown);
//       eBurnIapOverlap (the program reaches into the IAP area); eBurnCrc16Used (the program uses the
//       on-chip CRC16 bytes). A make that fails before the writing leaves an earlier file in place; the
//       file is written whole or not at all. The file is checked and reported as the given chip's: its
//       code end, its notes and option menus, and its name (szChipName when the caller set it, as for a
//       chip loaded apart; the selected chip's otherwise).
//   WriteCompanionJob()
//       eJobWritten, eJobNotAllowed (the chip data do not allow companion jobs), eJobFolderFailed (the
//       job folder could not be made), eJobUpToDate (nothing written). The folder is
//       "<project folder>_MakeOzmi_<project name>"; m_strBatchPath names its batch file for the user.
//       A job folder that is the driver folder itself (the companion's own driver copy at unload) is
//       never rewritten.
//   ReadBurnData(path)
//       the reader of burn files that no path of the driver calls: unFlashSize + 32 bytes of a burn file
//       of the bound chip into m_BurnData, read as 45-byte lines (a 16-byte record and its CR LF); the top
//       bit of the last flash byte into m_byTopBit. False when the file cannot be opened or a line is not
//       such a record.
//
// Side files: "<HEX base>_bin.bin" (the converted program) and "crc16.ttt" in the user's own state
// folder (the words of the last checksum, one "%04X" line each).
#pragma once
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "flash/FlashCtrl.h"
#include "platform/WinTypes.h"

class CChipNotes;
class CFlashSession;
class CIcInfo;

// The project's names the companion job is made of (the central object's project path values).
struct CompanionJobPaths {
    std::string strProjectFileName;  // the project file's name with its extension
    std::string strProjectFolder;    // ends with a separator
    std::string strOutputName;
    std::string strOutFolderName;
};

// Names of the companion program and of the files its job folder holds on this platform.
#ifdef _WIN32
inline constexpr char kCompanionProgramFile[] = "CallMivoDll.exe";
inline constexpr char kDriverLibraryExtension[] = ".dll";
#else
inline constexpr char kCompanionProgramFile[] = "CallMivoDll";
inline constexpr char kDriverLibraryExtension[] = ".so";
#endif
inline constexpr char kCompanionJobFile[] = "CallMivoDll.xml";
inline constexpr char kCompanionBatchFile[] = "run.bat";
inline constexpr char kVersionFile[] = "appCheck";

class CHexReader;

class CBurnFileMaker {
public:
    enum { eMakeEmptyChip = 1, eMakeShowResult = 2, eMakeRangeBoxes = 4 };
    enum { eBurnFailed = 0, eBurnMade = 1, eBurnIapOverlap = 11, eBurnCrc16Used = 13 };
    enum { eJobWritten = 0, eJobNotAllowed = 1, eJobFolderFailed = 2, eJobUpToDate = 3 };

    explicit CBurnFileMaker(CFlashSession* pSession = nullptr) { Bind(pSession); }
    CBurnFileMaker(const CBurnFileMaker&) = delete;
    CBurnFileMaker& operator=(const CBurnFileMaker&) = delete;

    void Bind(CFlashSession* pSession);

    int MakeBurnFile(CIcInfo* pChip, const char* pszPath, const char* pszHexBase, int flags);
    // Converts the HEX file into hexBuf (0x10000 bytes) and builds the program image (0x20000 bytes:
    // the program, then the marks of the debug vector, the ICE section and the ISP vector area).
    bool LoadHexImage(const CIcInfo& chip, std::vector<BYTE>& hexBuf, std::vector<BYTE>& image,
                      const std::string& strHexBase, int flags);
    // 0 converted (codeSize = highest address + 1, the binary side file written); 1 the file is missing or
    // not well-formed Intel HEX (error says where).
    static int HexToBin(std::vector<BYTE>& hexBuf, const std::string& strHexPath, const std::string& strBinPath,
                        UINT& codeSize, std::string& error);
    // Reads a whole HEX file for a burn image (64 KiB at most); false with error when it is missing or
    // not well-formed.
    static bool ReadBurnHex(CHexReader& reader, const std::string& strHexPath, std::string& error);

    // Reads the chip's debug-vector file (its FILE_ID + ".bin" in the driver folder, named in strPath);
    // false after the boxes that say why not.
    static bool ReadDebugVectorBin(CFlashSession& session, const CIcInfo& chip, std::string& strPath,
                                   std::string& bytes);
    // The burn checksum's CRC over n 16-bit words (least significant byte first); rewrites crc16.ttt.
    static WORD BurnChecksum(const BYTE* words, int n);

    int WriteCompanionJob();

    bool ReadBurnData(const char* pszPath);

    BYTE m_byCrc16Low = 0;  // on-chip CRC16 placed by the last make
    BYTE m_byCrc16High = 0;
    std::string m_strResult;  // the text of the last successful make
    std::string m_strBatchPath;
    DebugVectorLayout* m_pVectorLayout = nullptr;
    CFlashSession* m_pSession = nullptr;
    CIcInfo* m_pChipInfo = nullptr;
    CChipNotes* m_pChipNotes = nullptr;
    UINT m_unCodeSize = 0;  // highest HEX address + 1 of the last conversion
    DebugVectorLayout m_Layout;
    // The trailer's time stamp; tests set a fixed one.
    std::function<std::tm()> m_LocalTime;
    std::vector<BYTE> m_BurnData;  // the reader's buffer; empty until a read
    BYTE m_byTopBit = 0;           // set by the reader only

private:
    struct BurnMake;
    // The steps of MakeBurnFile; the bool steps show their boxes and end the make on false.
    bool RefuseLayout(const BurnMake& m, const std::string& why) const;
    bool FitBurnLayout(BurnMake& m) const;
    bool BuildBurnImage(BurnMake& m, const char* pszHexBase);
    int CheckBurnImage(BurnMake& m);
    void NoteOptionOverlap(const BurnMake& m);
    bool CheckCodeEnd(const BurnMake& m) const;
    void PlaceCrc16(BurnMake& m);
    bool ComposeBurnFile(BurnMake& m, std::string& file, std::string& strChecksumLine);

    void Refresh();
    void Box(const std::string& text) const;
    bool LvrWarning(CIcInfo& chip, std::string& text) const;
    std::string ResultBody(const CIcInfo& chip, const std::string& strChip, const std::string& strChecksumLine) const;
    void LogCrc16(const CIcInfo& chip, const BYTE* pImage) const;
};
