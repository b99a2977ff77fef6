/*
 * Builds the burn file's pieces from a chip description and caller-supplied images: hex record
 * lines, the word CRC, the image shape, the burn checksum, the 128-byte information block and the
 * trailer. GetBurnImageShape checks the description and yields the shape that BurnIapSize,
 * ComputeBurnChecksum, BuildBurnInfoBlock and BuildBurnTrailer read. ComputeBurnChecksum
 * rearranges the checksum image W and leaves it as its rule does. BuildBurnTrailer then copies the
 * trailer into that same W for its own CRC, so the trailer must be built after the checksum. No
 * state is kept between calls, and the CRC arrives as a function object from the caller.
 */
#include "flash/BurnFileFormat.h"

#include <algorithm>
#include <cstring>

#include "chipdb/IcInfo.h"
#include "common/FileUtil.h"
#include "flash/FlashCtrl.h"
#include "platform/Clock.h"
#include "platform/Format.h"

namespace {
// Indexed by a nibble, so digits come out in upper case.
constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr UINT kMaxOptionLength = 0x100;

// High nibble first: 0x3A becomes "3A".
void AppendHexByte(std::string& out, BYTE b)
{
    out += kHexDigits[b >> 4];
    out += kHexDigits[b & 0x0F];
}

// Copies B[srcBegin, srcEnd) to W[dst...]; an empty or reversed source range copies nothing. False when
// the bytes would come from or go to outside the images.
bool MoveBytes(std::vector<BYTE>& W, long long dst, const BYTE* B, std::size_t nB, long long srcBegin, long long srcEnd)
{
    if (srcEnd <= srcBegin)
        return true;
    // The checks run in long long, so a negative offset from a caller's subtraction is refused
    // rather than wrapping to a huge size_t.
    if (dst < 0 || srcBegin < 0 || srcEnd > static_cast<long long>(nB) ||
        dst + (srcEnd - srcBegin) > static_cast<long long>(W.size()))
        return false;
    std::memmove(W.data() + dst, B + srcBegin, static_cast<std::size_t>(srcEnd - srcBegin));
    return true;
}

bool WordsFit(const std::vector<BYTE>& W, long long nWords)
{
    return nWords >= 0 && 2 * nWords <= static_cast<long long>(W.size());
}
}  // namespace

// Only the low byte of count is written, and bytes must hold count bytes. The last field is the
// two's complement of the low byte of the sum of count, both address bytes, the type and the data.
// Count 2 at 0x0010 with data 01 02 sums to 0x15 and gives ":020010000102EB". A sum whose low byte
// is 0 gives 0x100, which the BYTE cast turns into "00".
void AppendBurnRecord(std::string& out, const BYTE* bytes, UINT address, UINT count)
{
    address &= 0xFFFF;
    out += ':';
    AppendHexByte(out, static_cast<BYTE>(count));
    AppendHexByte(out, static_cast<BYTE>(address >> 8));
    AppendHexByte(out, static_cast<BYTE>(address));
    out += "00";
    unsigned sum = count + (address >> 8) + (address & 0xFF);
    for (UINT i = 0; i < count; ++i) {
        AppendHexByte(out, bytes[i]);
        sum += bytes[i];
    }
    AppendHexByte(out, static_cast<BYTE>(0x100 - (sum & 0xFF)));
    out += '\n';
}

void AppendBurnRecords(std::string& out, const BYTE* bytes, UINT count, UINT address, UINT perRecord)
{
    // The last record takes what is left: 40 bytes at 16 a record give records of 16, 16 and 8
    // bytes at address, address + 16 and address + 32. perRecord must be above zero, or p never
    // advances.
    for (UINT p = 0; p < count; p += perRecord)
        AppendBurnRecord(out, bytes + p, address + p, std::min(perRecord, count - p));
}

WORD BurnCrc(const BYTE* bytes, std::size_t nWords)
{
    // Each word is rebuilt least significant byte first and fed in from bit 15 down. The incoming
    // bit XORed with the CRC's top bit decides whether 0x8005 is XORed in after the shift. Zero
    // words give 0xFFFF, and bytes must hold 2 * nWords bytes.
    unsigned crc = 0xFFFF;
    for (std::size_t w = 0; w < nWords; ++w) {
        const unsigned word = bytes[2 * w] | (static_cast<unsigned>(bytes[2 * w + 1]) << 8);
        for (int bit = 15; bit >= 0; --bit) {
            const unsigned feedback = ((word >> bit) ^ (crc >> 15)) & 1;
            crc = (crc << 1) & 0xFFFF;
            if (feedback)
                crc ^= 0x8005;
        }
    }
    return static_cast<WORD>(crc);
}

bool GetBurnImageShape(const CIcInfo& chip, BurnImageShape& shape, std::string& why)
{
    // The option bytes lie inside the flash at OPT_SADDR, or, when OPT_SADDR is at or past the
    // flash end, they are appended after it. Flash 0x4000 with OPT_SADDR 0x4000 and length 0x10
    // gives base 0x4000 and total 0x4010. OPT_SADDR 0x3FF0 gives base 0x3FF0 and total 0x4000.
    const unsigned long long flash = chip.unFlashSize;
    const unsigned long long length = chip.IapOptionIndex;
    if (flash == 0 || flash > FLASH_IMAGE_SIZE) {
        why = platform::Format("flash size 0x%llX", flash);
        return false;
    }
    if (length > kMaxOptionLength) {
        why = platform::Format("option length %llu", length);
        return false;
    }
    const bool bAfterFlash = chip.OPT_SADDR >= flash;
    const unsigned long long base = bAfterFlash ? flash : chip.OPT_SADDR;
    const unsigned long long total = flash + (bAfterFlash ? length : 0);
    if (base + length > total) {
        why = platform::Format("option bytes 0x%llX..+%llu past the flash end", base, length);
        return false;
    }
    // Adding to 0ull makes the sum 64-bit, so VECTOR + 8 cannot wrap; all eight reserved vector
    // bytes must lie in the image.
    if (0ull + chip.VECTOR + 8 > total) {
        why = platform::Format("debug vector 0x%X", static_cast<unsigned>(chip.VECTOR));
        return false;
    }
    // IAPADDR 0xFF means no IAP option byte. Otherwise that byte must lie in the burn image or its
    // zero slack, which is the range BurnIapSize reads.
    if (chip.IAPADDR != 0xFF && base + chip.IAPADDR >= total + kBurnImageSlack) {
        why = platform::Format("IAP option byte %u", static_cast<unsigned>(chip.IAPADDR));
        return false;
    }
    if (chip.ChkSum_SKIP_NUM > total || chip.INFO_SIZE > kBurnInfoBlockSize) {
        why = "checksum skip range or information size";
        return false;
    }
    shape.unTotal = static_cast<UINT>(total);
    shape.unOptionBase = static_cast<UINT>(base);
    shape.unOptionLength = static_cast<UINT>(length);
    return true;
}

DWORD BurnIapSize(const CIcInfo& chip, const BYTE* pImage, const BurnImageShape& shape)
{
    if (chip.IAPADDR == 0xFF)
        return 0;
    // The low nibble n picks the size. It comes from the chip's IAP_SIZE table when there is one;
    // otherwise it is 0 for 0, 1 for 1 and 1 << n above that, so n = 3 gives 8 and n = 15 gives
    // 0x8000.
    const unsigned n = pImage[shape.unOptionBase + chip.IAPADDR] & 0x0F;
    if (chip.bHasIapSize)
        return chip.IAP_SIZE[n];
    return n <= 1 ? n : DWORD(1) << n;
}

bool BurnChecksumSwitches::IsEnd4K(const CIcInfo& chip) const
{
    // The 12K switch wins over End-4K, as in ComputeBurnChecksum where the 12K rule is tried
    // first; BuildBurnInfoBlock places the checksum by this answer.
    return chip.PageLock.Enable && !bPageLock12K && bPageLockEnd4K;
}

bool ComputeBurnChecksum(const CIcInfo& chip, const BurnChecksumSwitches& sw, const BurnImageShape& shape,
                         const BYTE* B, DWORD dwIapSize, std::vector<BYTE>& W, const BurnCrcFunction& crc,
                         WORD& checksum, std::string& why)
{
    const long long total = shape.unTotal;
    const long long flash = chip.unFlashSize;
    const long long s = dwIapSize;
    const long long L = shape.unOptionLength;
    const std::size_t nB = shape.unTotal + kBurnImageSlack;
    const long long skip = chip.ChkSum_SKIP;
    const long long skipNum = chip.ChkSum_SKIP_NUM;
    const bool bSkipEven = chip.bChkSumSkip && skipNum % 2 == 0;
    auto fail = [&why](const char* rule) {
        why = platform::Format("checksum rule \"%s\"", rule);
        return false;
    };
    // Refuses a count that W cannot hold; otherwise it stores the CRC of W's first nWords words in
    // checksum.
    auto sum = [&](long long nWords, const char* rule) {
        if (!WordsFit(W, nWords))
            return fail(rule);
        checksum = crc(W.data(), static_cast<std::size_t>(nWords));
        return true;
    };
    // restore copies B's image back over W's first total bytes, undoing a move before the trailer
    // checksum. skipMove copies B[from, flash) to the skip start rounded down to even.
    auto restore = [&] { std::memcpy(W.data(), B, shape.unTotal); };
    auto skipMove = [&](long long from) { return MoveBytes(W, 2 * (skip >> 1), B, nB, from, flash); };

    if (chip.PageLock.Enable && sw.bPageLock12K) {
        // The word after Checksum2.End takes the flash's last two bytes. End 0x2FFF gives w =
        // 0x1800, so B's last word lands at W offset 0x3000 and the CRC covers 0x1801 words.
        const long long w = (chip.PageLock.Checksum2.End + 1ll) >> 1;
        if (flash < 2 || 2 * w + 2 > static_cast<long long>(W.size()))
            return fail("page lock 12K");
        W[2 * w] = B[flash - 2];
        W[2 * w + 1] = B[flash - 1];
        return sum(w + 1, "page lock 12K");
    }
    if (chip.PageLock.Enable && sw.bPageLockEnd4K) {
        // B[Start .. End] moves to the front of W. Start 0x3000 and End 0x3FFF give n = 0x1000 and
        // 0x800 words; an odd n leaves its last byte out.
        const long long start = chip.PageLock.Checksum1.Start;
        const long long n = chip.PageLock.Checksum1.End - start + 1;
        if (n <= 0 || !MoveBytes(W, 0, B, nB, start, start + n))
            return fail("page lock End-4K");
        return sum(n >> 1, "page lock End-4K");
    }
    // The option bytes are moved to where the IAP area (the last s bytes of flash) begins, so the
    // CRC covers the code below it followed by the option bytes.
    if (chip.IAPADDR != 0xFF && s > 0) {
        const long long base = shape.unOptionBase;
        if (chip.ChkSum_SKIP_IAP > 0) {
            // With a chip-given IAP skip, the option bytes go to the even offset ChkSum_SKIP_IAP -
            // s, and the count also drops ChkSum_SKIP_NUM_IAP bytes.
            const long long at = 2 * ((chip.ChkSum_SKIP_IAP - s) >> 1);
            if (chip.ChkSum_SKIP_IAP < s || !MoveBytes(W, at, B, nB, base, base + L) ||
                !sum((total - s - chip.ChkSum_SKIP_NUM_IAP + L) >> 1, "IAP skip"))
                return fail("IAP skip");
            restore();
            return true;
        }
        // The option length rounded up to a word, so 5 becomes 6. With flash and total 0x4000, s
        // 0x400 and L 0x10, the options move to 0x3C00 and the sum covers (0x4000 - 0x400 + 0x10)
        // >> 1 = 0x1E08 words, which is bytes 0 to 0x3C0F.
        const long long evenL = (L + 1) & ~1ll;
        if (s > flash || !MoveBytes(W, 2 * ((flash - s) >> 1), B, nB, base, base + evenL) ||
            !sum((total - s + evenL) >> 1, "IAP"))
            return fail("IAP");
        restore();
        // After the restore, an even skip range is still removed from W for the trailer checksum;
        // the burn checksum is already set.
        if (bSkipEven && !skipMove(skip + skipNum))
            return fail("IAP");
        return true;
    }
    if (bSkipEven) {
        // B from skip + skipNum up to the flash end moves down to skip rounded to even. Skip
        // 0x100, skipNum 4 and total 0x1000 drop bytes 0x100 to 0x103 and sum 0x7FE words.
        if (!skipMove(skip + skipNum))
            return fail("skip even");
        return sum((total - skipNum) >> 1, "skip even");
    }
    if (chip.bChkSumSkip) {
        // An odd range keeps one of its bytes: skipNum 3 with total 0x1000 moves from skip + 2 and
        // sums (0xFFC >> 1) + 1 = 0x7FF words.
        if (!skipMove(skip + skipNum - 1))
            return fail("skip odd");
        return sum(((total - skipNum - 1) >> 1) + 1, "skip odd");
    }
    return sum(total >> 1, "whole image");
}

UINT BurnCodeEnd(DWORD uVector, UINT unHexTop)
{
    // uVector 0x33 and top 0x1235 give max(0x37, 0x1235) = 0x1235, which rounds up to 0x1236.
    const UINT e = std::max<UINT>(uVector + 4, unHexTop);
    return e + (e & 1);
}

// Unset bytes stay 0xFF. Bytes 0 to 2 take CHIP_ID's low 24 bits, most significant first. The
// checksum goes high byte first into bytes 8 and 9 in the End-4K layout, or into 5 and 6
// otherwise. Byte 7 takes the IAP option byte, 12 and 13 the CRC16, and 14 and 15 the low 16 bits
// of E.
void BuildBurnInfoBlock(BYTE (&info)[kBurnInfoBlockSize], const CIcInfo& chip, const BurnChecksumSwitches& sw,
                        const BurnImageShape& shape, const BYTE* B, WORD checksum, bool crc16InInfo, UINT E)
{
    std::memset(info, 0xFF, sizeof info);
    info[0] = static_cast<BYTE>(chip.CHIP_ID >> 16);
    info[1] = static_cast<BYTE>(chip.CHIP_ID >> 8);
    info[2] = static_cast<BYTE>(chip.CHIP_ID);
    const int at = sw.IsEnd4K(chip) ? 8 : 5;
    info[at] = static_cast<BYTE>(checksum >> 8);
    info[at + 1] = static_cast<BYTE>(checksum);
    if (chip.IAPADDR != 0xFF)
        info[7] = B[shape.unOptionBase + chip.IAPADDR];
    if (crc16InInfo) {
        const WORD crc = Crc16Modbus(B, static_cast<int>(E));
        info[12] = static_cast<BYTE>(crc >> 8);
        info[13] = static_cast<BYTE>(crc);
    }
    info[14] = static_cast<BYTE>(E >> 8);
    info[15] = static_cast<BYTE>(E);
}

std::tm BurnLocalNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    platform::LocalTime(now, local);
    return local;
}

std::string BurnTrailerText(const std::string& version, const std::tm& local)
{
    // tm_year counts from 1900 and tm_mon from 0, hence the offsets. The year is padded to four
    // digits and every other field to two.
    return "v" + version + "0" +
        platform::Format("%04d%02d%02d%02d%02d%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                         local.tm_hour, local.tm_min, local.tm_sec);
}

void BuildBurnTrailer(BYTE (&trailer)[kBurnTrailerSize], const std::string& text, const CIcInfo& chip,
                      const BurnImageShape& shape, std::vector<BYTE>& W, const BurnCrcFunction& crc)
{
    // Bytes 0 and 1 stay zero, 2 and 3 take the checksum high byte first, and the text starts at 4
    // and ends with a zero. Bytes 32 to 34 hold CHIP_ID only while the checksum is taken.
    std::memset(trailer, 0, sizeof trailer);
    if (text.size() >= 62)
        return;
    const std::size_t n = std::min<std::size_t>(text.size(), kBurnTrailerSize - 5);
    std::memcpy(trailer + 4, text.data(), n);
    trailer[4 + n] = 0;
    trailer[32] = static_cast<BYTE>(chip.CHIP_ID >> 16);
    trailer[33] = static_cast<BYTE>(chip.CHIP_ID >> 8);
    trailer[34] = static_cast<BYTE>(chip.CHIP_ID);
    // The skip count is rounded down to even, so 5 becomes 4. The trailer goes into W at the even
    // offset total - k, so W must hold total - k + 64 bytes.
    const UINT k = chip.ChkSum_SKIP_NUM & ~1u;
    const UINT at = 2 * ((shape.unTotal - k) >> 1);
    std::memcpy(W.data() + at, trailer, kBurnTrailerSize);
    // The CRC runs over W's first total - k bytes and the 64 trailer bytes: total 0x4000 and k 4
    // give (0x4000 + 64 - 4) >> 1 = 0x201E words.
    const WORD cs = crc(W.data(), (shape.unTotal + kBurnTrailerSize - k) >> 1);
    trailer[2] = static_cast<BYTE>(cs >> 8);
    trailer[3] = static_cast<BYTE>(cs);
    // The chip ID enters only the checksum; the file carries 0, 0, 0xFF in those bytes.
    trailer[32] = 0;
    trailer[33] = 0;
    trailer[34] = 0xFF;
}

std::string BurnLayoutRefusal(const std::string& strChip, const std::string& why)
{
    return platform::Format("The chip description of %s does not fit the burn file: %s.", strChip.c_str(), why.c_str());
}
