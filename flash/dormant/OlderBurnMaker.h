// COlderBurnMaker: the earlier burn-file maker that the background thread object would run
// (CMivoThread::MakeAndStop). Nothing else starts it. It writes "<output base>.ozmi" for the session's
// chip with the record writers, checksum rules, information block and trailer of the live maker
// (BurnFileFormat.h), and differs from CBurnFileMaker::MakeBurnFile in these points:
//   - chips whose CHIP_ID bits 8..23 are 0x5827 get images filled with 0xFF instead of 0; such a chip
//     refuses code above 8 KB when the byte after its flash image is 0x78 (eOlderHalfFlash), sums its
//     checksum over the upper half of the image, and carries the checksum at information bytes 16
//     and 17 as well when the second byte after the flash image is 0xE0 or 0xE1;
//   - the debug vector and the ICE section come from the debug-vector file into the image, and the
//     vector is copied to the ISP vector area;
//   - a program byte at VECTOR .. VECTOR + 7 ends the make (a box only when nArg is 0); no code-end,
//     on-chip CRC16, LVR or page-lock handling;
//   - the trailer text is "v" + version + "550200" + time stamp, and an odd ChkSum_SKIP_NUM is used as
//     it stands;
//   - nArg 0 shows the code-range note and the checksum line in a box; bCopyFile (DBG_OZMI_COPY_FILE)
//     copies the burn file to "<output folder><chip name>.ozmi" and tells so in a "Dbg Info" box.
//
// Results: eOlderMade; eOlderFailed (HEX file missing or malformed, code larger than the flash,
// debug-vector file missing, a reserved byte in use, the file could not be written); eOlderIapOverlap;
// eOlderHalfFlash. The file is written whole or not at all.
//
// ConvertHex is the HEX converter: it fills the one process-wide 64 KB buffer (HexBuffer) with `fill`,
// stores the file's bytes and writes "<HEX base>_bin.bin". Data at or past 0x10000 is refused, never
// stored outside the buffer. Makes must not overlap: the buffer is shared.
#pragma once
#include <ctime>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "flash/BurnFileFormat.h"
#include "platform/WinTypes.h"

class CFlashSession;
class CIcInfo;

inline constexpr char kOlderTrailerMark[] = "550200";

// A chip of the 0x5827 family (CHIP_ID bits 8..23).
bool IsChip5827(const CIcInfo& chip);

class COlderBurnMaker {
public:
    enum { eOlderFailed = 0, eOlderMade = 1, eOlderIapOverlap = 11, eOlderHalfFlash = 12 };

    explicit COlderBurnMaker(CFlashSession& session) : m_Session(session) { }
    COlderBurnMaker(const COlderBurnMaker&) = delete;
    COlderBurnMaker& operator=(const COlderBurnMaker&) = delete;

    int MakeOzmiFile(int nArg, bool bCopyFile);

    // 0 converted: codeSize = highest address + 1, `used` the address ranges (start, length) the file
    // gave; 1 the file is missing or not well-formed Intel HEX (error says why).
    static int ConvertHex(const std::string& strHexPath, const std::string& strBinPath, BYTE fill, UINT& codeSize,
                          std::vector<std::pair<UINT, UINT>>& used, std::string& error);
    static BYTE* HexBuffer();

    // The trailer's time stamp; tests set a fixed one.
    std::function<std::tm()> m_LocalTime;

private:
    struct OlderMake;
    // The steps of MakeOzmiFile; the bool steps show their boxes and end the make on false.
    bool LoadProgram(OlderMake& m);
    bool BuildImage(OlderMake& m);
    int CheckImage(OlderMake& m, int nArg);
    bool ComposeFile(OlderMake& m, std::string& file, std::string& strChecksumLine);
    bool Checksum(const OlderMake& m, std::vector<BYTE>& W, WORD& checksum);
    void ShowResult(const OlderMake& m, const std::string& strChecksumLine);
    void CopyForDebugPage(const OlderMake& m);
    static BurnCrcFunction BurnCrc();
    void Box(const std::string& text);

    CFlashSession& m_Session;
};
