// The burn file (.ozmi) as bytes and text: its record lines, the information block, the trailer and the
// two checksums that protect them. The burn-file maker (BurnFileMaker.h) fills the burn image and calls
// these; they are pure, so tests and the QTP reader's checks can build the same bytes.
//
// The file, in this order (every line ends with CR LF once written in text mode):
//   data records        the burn image B, 16 bytes a record, address = offset modulo 0x10000
//   information records INFO_SIZE bytes of the 128-byte information block at INFO_SADDR + offset
//   ":00000001FF"       the end-of-file record
//   trailer records     32 records of 2 bytes at 0x0000, 0x0002, ... 0x003E
// Every record has type 00.
//
// BurnCrc(bytes, nWords): the burn checksum's 16-bit CRC (polynomial 0x8005, preset 0xFFFF, no
// reflection, no final XOR) over 16-bit words stored least significant byte first, each word taken from
// bit 15 down; the same as the common CRC over the byte sequence with the two bytes of every word swapped.
#pragma once
#include <cstddef>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "platform/WinTypes.h"

class CIcInfo;

inline constexpr UINT kBurnRecordBytes = 16;
inline constexpr UINT kBurnInfoBlockSize = 128;
inline constexpr UINT kBurnTrailerSize = 64;
inline constexpr UINT kBurnImageSlack = 130;     // zero bytes after the burn image
inline constexpr UINT kChecksumImageSlack = 66;  // zero bytes after the checksum image
inline constexpr char kBurnEndRecord[] = ":00000001FF\n";

// One record line ":CCAAAA00DD...SS\n", the address masked to 16 bits.
void AppendBurnRecord(std::string& out, const BYTE* bytes, UINT address, UINT count);
// Records of `count` bytes from `bytes`, `perRecord` bytes a record, addresses from `address` on.
void AppendBurnRecords(std::string& out, const BYTE* bytes, UINT count, UINT address, UINT perRecord);

WORD BurnCrc(const BYTE* bytes, std::size_t nWords);

// Where the maker's images lie for a chip.
struct BurnImageShape {
    UINT unTotal = 0;         // burn-image bytes: the flash, plus the option bytes when they lie after it
    UINT unOptionBase = 0;    // where the option bytes lie in the image
    UINT unOptionLength = 0;  // the option length (IapOptionIndex)
};

// The shape of the burn image of `chip`; false, with the reason, when a value of the chip description
// would reach outside the images (the burn image, the 64 KB program image, the information block).
bool GetBurnImageShape(const CIcInfo& chip, BurnImageShape& shape, std::string& why);

// IAP size s of the image's IAP option byte (0 when the chip has no IAP area).
DWORD BurnIapSize(const CIcInfo& chip, const BYTE* pImage, const BurnImageShape& shape);

// The project switches the checksum rules read.
struct BurnChecksumSwitches {
    bool bPageLock12K = false;
    bool bPageLockEnd4K = false;
    bool IsEnd4K(const CIcInfo& chip) const;
};

using BurnCrcFunction = std::function<WORD(const BYTE* bytes, std::size_t nWords)>;

// The burn checksum by the first rule that applies (page lock with 12K, page lock with End-4K, IAP area,
// skip range even or odd, whole image). W holds the checksum image (total + 66 bytes, a copy of B with a
// zero tail) and is left as the rule leaves it, for the trailer checksum. False, with the reason, when
// the chip's checksum values reach outside the images.
bool ComputeBurnChecksum(const CIcInfo& chip, const BurnChecksumSwitches& sw, const BurnImageShape& shape,
                         const BYTE* B, DWORD dwIapSize, std::vector<BYTE>& W, const BurnCrcFunction& crc,
                         WORD& checksum, std::string& why);

// E of the information block: the larger of uVector + 4 and the HEX reader's top, rounded up to even.
UINT BurnCodeEnd(DWORD uVector, UINT unHexTop);

// The 128-byte information block. crc16InInfo: the on-chip CRC16 goes into bytes 12 and 13 (computed over
// B[0 .. E-1]; B holds at least E bytes).
void BuildBurnInfoBlock(BYTE (&info)[kBurnInfoBlockSize], const CIcInfo& chip, const BurnChecksumSwitches& sw,
                        const BurnImageShape& shape, const BYTE* B, WORD checksum, bool crc16InInfo, UINT E);

// The trailer's version text: "v" + version + "0" + the local time as "%04d%02d%02d%02d%02d%02d".
std::string BurnTrailerText(const std::string& version, const std::tm& local);
// The local time the trailer's time stamp takes.
std::tm BurnLocalNow();
// The box of a program that uses the debug vector's reserved bytes: a format of the first and the last
// of the eight bytes from the chip's VECTOR (0x33~0x3A on the maker's own chips).
inline constexpr char kBurnCodeRangeError[] =
    "1.Code Range Error!! 0x%02X~0x%02X Can't Be Used!!\n\n2.Please Check Options->Xld Locate->Code Range";
inline constexpr DWORD kReservedVectorBytes = 8;
// The box of a chip description that does not fit the burn file; why names what does not fit.
std::string BurnLayoutRefusal(const std::string& strChip, const std::string& why);

// The trailer with its checksum, computed over W after the trailer bytes are placed in it. A text of 62
// characters or more leaves the trailer zero; 60 and 61 are cut to 59 so the terminating zero fits.
void BuildBurnTrailer(BYTE (&trailer)[kBurnTrailerSize], const std::string& text, const CIcInfo& chip,
                      const BurnImageShape& shape, std::vector<BYTE>& W, const BurnCrcFunction& crc);
