// The burn-file maker: the HEX conversion, the checks of the chip's reserved areas, the on-chip CRC16,
// the file itself and the result text.
#include "flash/BurnFileMaker.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "chipdb/ChipNotes.h"
#include "chipdb/IcInfo.h"
#include "chipdb/OptionRules.h"
#include "common/FileUtil.h"
#include "common/LogFile.h"
#include "flash/BurnFileFormat.h"
#include "flash/FlashSession.h"
#include "flash/HexReader.h"
#include "flash/HexRecord.h"
#include "platform/Format.h"
#include "platform/Path.h"
#include "platform/SystemInfo.h"
#include "platform/TextFile.h"

namespace {
// The first half holds program bytes by address, and the second half holds a 1 at each address
// Mark reserves.
constexpr std::size_t kProgramImageSize = 2 * FLASH_IMAGE_SIZE;  // the program, then its marks
// The largest debug-vector file LoadHexImage accepts.
constexpr std::size_t kDebugVectorLimit = 0x8000;

std::string Native(const std::string& path) { return platform::ToNativePath(path); }

// Sets marks for addresses [from, from + count) in the image's second half, stopping at the
// image's end, so an empty image gets none.
void Mark(std::vector<BYTE>& image, std::size_t from, std::size_t count)
{
    for (std::size_t a = FLASH_IMAGE_SIZE + from; a < FLASH_IMAGE_SIZE + from + count && a < image.size(); ++a)
        image[a] = 1;
}

std::string WithoutTabs(std::string text)
{
    text.erase(std::remove(text.begin(), text.end(), '\t'), text.end());
    return text;
}
}  // namespace

// A null session also clears the layout pointer. Chip info and notes are fetched later, by
// Refresh.
void CBurnFileMaker::Bind(CFlashSession* pSession)
{
    m_pSession = pSession;
    m_pVectorLayout = pSession ? &pSession->m_VectorLayout : nullptr;
}

// Called at the start of MakeBurnFile and ReadBurnData, so both read the session's current chip
// description and notes.
void CBurnFileMaker::Refresh()
{
    if (!m_pSession)
        return;
    m_pChipInfo = m_pSession->GetChipInfo();
    m_pChipNotes = m_pSession->GetChipNotes();
    m_pVectorLayout = &m_pSession->m_VectorLayout;
}

void CBurnFileMaker::Box(const std::string& text) const { m_pSession->Box(text); }

WORD CBurnFileMaker::BurnChecksum(const BYTE* words, int n)
{
    const std::size_t nWords = n > 0 ? static_cast<std::size_t>(n) : 0;
    const std::string folder = platform::GetUserStateFolder();
    if (!folder.empty()) {
        static constexpr char kHex[] = "0123456789ABCDEF";
        std::string list(nWords * 5, '\n');
        for (std::size_t w = 0; w < nWords; ++w) {
            const unsigned word = words[2 * w] | (words[2 * w + 1] << 8);
            for (int d = 0; d < 4; ++d)
                list[5 * w + d] = kHex[(word >> (12 - 4 * d)) & 0xF];
        }
        platform::TextFile side;
        if (side.OpenNoFollow(platform::JoinPath(folder, "crc16.ttt"), true)) {
            side.Write(list);
            side.Close();
        }
    }
    return BurnCrc(words, nWords);
}

bool CBurnFileMaker::ReadBurnHex(CHexReader& reader, const std::string& strHexPath, std::string& error)
{
    // The image is FLASH_IMAGE_SIZE bytes, so data past 0xFFFF comes back as eHexOverLimit with
    // its own message. Any other failure carries the reader's error text.
    reader.AllocImage(FLASH_IMAGE_SIZE);
    const int result = reader.ReadHexFile(Native(strHexPath).c_str(), FLASH_IMAGE_SIZE);
    if (result == CHexReader::eHexOverLimit) {
        error = platform::Format("File %s: data past address 0xFFFF", strHexPath.c_str());
        return false;
    }
    if (result != CHexReader::eHexOk) {
        error = reader.GetError();
        return false;
    }
    return true;
}

int CBurnFileMaker::HexToBin(std::vector<BYTE>& hexBuf, const std::string& strHexPath, const std::string& strBinPath,
                             UINT& codeSize, std::string& error)
{
    // The zero fill makes addresses the HEX file does not set read as 0. Returns 0 on success and
    // 1 on a read failure with error set. codeSize is the reader's top, and the .bin file gets
    // that many bytes from the start of the image.
    hexBuf.assign(FLASH_IMAGE_SIZE, 0);
    codeSize = 0;
    CHexReader reader;
    if (!ReadBurnHex(reader, strHexPath, error))
        return 1;
    std::memcpy(hexBuf.data(), reader.GetImage(), FLASH_IMAGE_SIZE);
    codeSize = reader.GetTop();
    platform::WriteFileBytes(Native(strBinPath),
                             std::string_view(reinterpret_cast<const char*>(hexBuf.data()), codeSize));
    return 0;
}

bool CBurnFileMaker::ReadDebugVectorBin(CFlashSession& session, const CIcInfo& chip, std::string& strPath,
                                        std::string& bytes)
{
    // The file is named by FILE_ID in the driver folder. strPath is set even when opening fails,
    // so the caller can name it.
    strPath = platform::JoinPath(session.GetDriverFolder(), std::string(chip.FILE_ID) + ".bin");
    platform::TextFile vector;
    if (!vector.Open(Native(strPath), "rb")) {
        session.Box("Fail to open file(.bin)");
        session.Box(strPath);
        return false;
    }
    if (!vector.ReadAll(bytes)) {
        session.Box("Fail to read file");
        return false;
    }
    return true;
}

bool CBurnFileMaker::LoadHexImage(const CIcInfo& chip, std::vector<BYTE>& hexBuf, std::vector<BYTE>& image,
                                  const std::string& strHexBase, int flags)
{
    m_unCodeSize = 0;
    const DebugVectorLayout layout{chip.VECTOR, chip.ISPVECTOR, chip.SADDR_ICE, chip.EADDR_ICE};
    // An empty-chip make reads no HEX: image is zeroed only if it is empty, m_unCodeSize stays 0
    // and the layout is still stored.
    if (flags & eMakeEmptyChip) {
        if (image.empty())
            image.assign(kProgramImageSize, 0);
        m_Layout = layout;
        return true;
    }
    CFlashSession& s = *m_pSession;
    // Each failure clears image and shows its text once.
    auto fail = [&image, this](const std::string& text) {
        image.clear();
        Box(text);
        return false;
    };

    const std::string strHexPath = strHexBase + ".hex";
    platform::TextFile probe;
    if (!probe.Open(Native(strHexPath), "r"))
        return fail(s.FormatText("DownloadMissHex", "The HEX file cannot be found. Please build the project first."));
    probe.Close();
    std::string error;
    if (HexToBin(hexBuf, strHexPath, strHexBase + "_bin.bin", m_unCodeSize, error) != 0)
        return fail(error);
    if (m_unCodeSize > chip.unFlashSize) {
        s.PrintToHost(platform::Format("Code size over range : Chip size = 0x%X ; Code size = 0x%X; \n",
                                       static_cast<unsigned>(chip.unFlashSize), m_unCodeSize));
        return fail(s.FormatText("CodeSizeOverRange",
                                 "The code is larger than the flash.\nFlash size: 0x%X\nCode size: 0x%X",
                                 chip.unFlashSize, m_unCodeSize));
    }

    std::string strVectorPath;
    std::string vectorBytes;
    if (!ReadDebugVectorBin(s, chip, strVectorPath, vectorBytes)) {
        image.clear();
        return false;
    }

    // The layout is stored in the maker and in the session before the vector-file check, so it is
    // set even when that check fails.
    m_Layout = layout;
    if (m_pVectorLayout)
        *m_pVectorLayout = layout;
    // Without a usable debug-vector section the program would be dropped from the burn file.
    if (vectorBytes.size() > kDebugVectorLimit || layout.uIceEnd <= layout.uIceStart)
        return fail(platform::Format("The debug-vector file %s is larger than 0x%zX bytes or the chip's ICE section is "
                                     "empty, so the program cannot be placed in the burn file.",
                                     strVectorPath.c_str(), kDebugVectorLimit));
    // The three vector bytes, the ICE section with its end inclusive, and the ISP vector when the
    // chip has one are all marked as reserved.
    Mark(image, layout.uVector, 3);
    Mark(image, layout.uIceStart, layout.uIceEnd - layout.uIceStart + 1);
    if (chip.ISPVECTOR > 0)
        Mark(image, layout.uIspVector, chip.ISPVECTOR_SIZE);
    // Program bytes go in after the marks, capped at the image's first half.
    std::memcpy(image.data(), hexBuf.data(), std::min<std::size_t>(chip.unFlashSize, FLASH_IMAGE_SIZE));
    return true;
}

// Walks the option menu up to the first empty title or the block end. It looks at menus with LVR
// in the title whose masked bits differ between SYSCFG and OPT_ICE; a nonzero SkipLVRWarning skips
// every menu. The message key takes CHIP_ID's bits 8 to 15 as five hex digits, so 0x12AB34 gives
// "LVRWarning000AB". The menu lock is held for the whole walk, and the last match sets text.
bool CBurnFileMaker::LvrWarning(CIcInfo& chip, std::string& text) const
{
    COptionMenuLock lock(chip);
    const OptionMenuItem* pMenus = lock.Get();
    bool bWarn = false;
    for (int i = 0; pMenus && i < kOptionMenuBlock && pMenus[i].szTitle[0]; ++i) {
        const OptionMenuItem& menu = pMenus[i];
        if (!std::strstr(menu.szTitle, "LVR") || chip.SystemConfig.SkipLVRWarning != 0)
            continue;
        const int n = menu.nByteIndex;
        const BYTE mask = static_cast<BYTE>(menu.nMask);
        if (n < 0 || n >= kOptionBytes || (chip.SYSCFG[n] & mask) == (chip.OPT_ICE[n] & mask))
            continue;
        text = m_pSession->MessageText(
            platform::Format("LVRWarning%05X", static_cast<unsigned>((chip.CHIP_ID >> 8) & 0xFF)).c_str());
        bWarn = true;
    }
    return bWarn;
}

// For the session's selected chip, the notes are found by CHIP_ID; any other chip is looked up by
// its description and name. Tabs are dropped, and the frequency, code range and checksum line are
// separated by blank lines.
std::string CBurnFileMaker::ResultBody(const CIcInfo& chip, const std::string& strChip,
                                       const std::string& strChecksumLine) const
{
    std::string frequency;
    std::string codeRange;
    if (m_pChipNotes && strChip == m_pSession->GetChipName()) {
        m_pChipNotes->GetNoteText(chip.CHIP_ID, CChipNotes::kFrequency, frequency, false);
        m_pChipNotes->GetNoteText(chip.CHIP_ID, CChipNotes::kCodeRange, codeRange, false);
    } else if (m_pChipNotes) {
        m_pChipNotes->GetChipNoteText(chip, strChip, CChipNotes::kFrequency, frequency, false);
        m_pChipNotes->GetChipNoteText(chip, strChip, CChipNotes::kCodeRange, codeRange, false);
    }
    return WithoutTabs(frequency) + "\n\n" + WithoutTabs(codeRange) + "\n\n" + strChecksumLine;
}

// Logs the start, the low address, their distance, and a dump of distance + 2 bytes from the
// start. Nothing is logged when the session has no main log.
void CBurnFileMaker::LogCrc16(const CIcInfo& chip, const BYTE* pImage) const
{
    CLogFile* pLog = m_pSession->GetMainLog();
    if (!pLog)
        return;
    const OnChipCrc16Record& r = chip.OnChipCRC16;
    pLog->LogString("On-chip CRC16 of the burn image:\n");
    pLog->LogPrintf("0x%04X\n", static_cast<unsigned>(r.unCRC16StartAddr));
    pLog->LogPrintf("0x%04X\n", static_cast<unsigned>(r.unCRC16LoAddr));
    pLog->LogPrintf("0x%04X\n", static_cast<unsigned>(r.unCRC16LoAddr - r.unCRC16StartAddr));
    pLog->LogHexDump(pImage + r.unCRC16StartAddr, static_cast<int>(r.unCRC16LoAddr - r.unCRC16StartAddr + 2));
    pLog->LogString("\n");
}

// What one make keeps between its steps.
struct CBurnFileMaker::BurnMake {
    BurnMake(const CIcInfo& c, const std::string& name, int f, bool crc16)
        : chip(c), strChip(name), flags(f), bCrc16(crc16)
    {
    }
    // Refers to the caller's chip, which must outlive the make.
    const CIcInfo& chip;
    std::string strChip;
    int flags;
    bool bCrc16;  // the on-chip CRC16 is on
    // Filled by FitBurnLayout; BuildBurnImage sizes B from it.
    BurnImageShape shape;
    std::vector<BYTE> image;  // the program, then its marks
    std::vector<BYTE> B;      // the burn image
    DWORD dwIap = 0;          // the IAP area's size
};

// The steps run in a fixed order. FitBurnLayout sets the shape, BuildBurnImage sizes B by it, and
// CheckBurnImage sets the IAP size that ComposeBurnFile needs. The CRC16 is placed before
// composing, so both the data records and the checksum include it. Returns eBurnFailed, a code
// from CheckBurnImage, or eBurnMade.
int CBurnFileMaker::MakeBurnFile(CIcInfo* pChip, const char* pszPath, const char* pszHexBase, int flags)
{
    Refresh();
    if (!m_pSession || !m_pChipInfo || !pChip || !pszPath || !pszHexBase)
        return eBurnFailed;
    CFlashSession& s = *m_pSession;
    // A chip loaded for a file of its own (one per listed chip) carries its name; the rest are the
    // selected chip.
    const std::string strChip = pChip->szChipName[0]
        ? std::string(pChip->szChipName, strnlen(pChip->szChipName, sizeof pChip->szChipName))
        : s.GetChipName();
    // The on-chip CRC16 is on only when the session allows it and the project option also sets it.
    BurnMake m(*pChip, strChip, flags, s.m_bCrc16Allowed && s.m_bCrc16Option);
    if (!FitBurnLayout(m) || !BuildBurnImage(m, pszHexBase))
        return eBurnFailed;
    const int nChecked = CheckBurnImage(m);
    if (nChecked != eBurnMade)
        return nChecked;

    // The debug vector's reserved bytes, and the on-chip CRC16 in the image.
    std::memset(m.B.data() + m_Layout.uVector, 0x32, 5);
    s.PrintToHost("Make burned file : OK\n");
    // The old file is removed before composing, so a later failure leaves no burn file at this
    // path.
    platform::RemoveFile(Native(pszPath));
    // Write2InfoRom 0 puts the CRC16 into the image; with 1, ComposeBurnFile puts it into the
    // information block instead.
    if (m.bCrc16 && m.chip.OnChipCRC16.Write2InfoRom == 0)
        PlaceCrc16(m);

    std::string file;
    std::string strChecksumLine;
    if (!ComposeBurnFile(m, file, strChecksumLine))
        return eBurnFailed;
    if (!platform::WriteTextFile(Native(pszPath), file)) {
        Box(platform::Format("Fail to write file %s", pszPath));
        return eBurnFailed;
    }
    s.PrintToHost("Success!\n");

    std::string lvr;
    const std::string body = ResultBody(m.chip, m.strChip, strChecksumLine);
    // When there is an LVR warning, it sits between the IC line and the body.
    m_strResult = LvrWarning(*pChip, lvr)
        ? platform::Format("IC: %s\n\n%s\n\n%s", m.strChip.c_str(), lvr.c_str(), body.c_str())
        : platform::Format("IC: %s\n\n%s", m.strChip.c_str(), body.c_str());
    if (flags & eMakeShowResult)
        Box(m_strResult);
    return eBurnMade;
}

// Always false, so callers can return its result directly.
bool CBurnFileMaker::RefuseLayout(const BurnMake& m, const std::string& why) const
{
    Box(BurnLayoutRefusal(m.strChip, why));
    return false;
}

bool CBurnFileMaker::FitBurnLayout(BurnMake& m) const
{
    std::string why;
    if (!GetBurnImageShape(m.chip, m.shape, why))
        return RefuseLayout(m, why);
    const UINT total = m.shape.unTotal;
    const OnChipCrc16Record& crc16 = m.chip.OnChipCRC16;
    // The CRC16 bytes must lie in the image, with the start not past the low address. Without
    // bOnChipCrc16, PlaceCrc16 covers the flash minus its last 256 bytes, so the flash needs at
    // least 257.
    if (m.bCrc16 &&
        (crc16.unCRC16LoAddr >= total || crc16.HiAddr >= total || crc16.unCRC16StartAddr > crc16.unCRC16LoAddr ||
         (!crc16.bOnChipCrc16 && m.chip.unFlashSize < 257)))
        return RefuseLayout(m, "on-chip CRC16 addresses");
    return true;
}

// The program image, then the burn image with the option bytes through the HEX masks.
bool CBurnFileMaker::BuildBurnImage(BurnMake& m, const char* pszHexBase)
{
    m.image.assign(kProgramImageSize, 0);
    std::vector<BYTE> hexBuf;
    if (!LoadHexImage(m.chip, hexBuf, m.image, pszHexBase, m.flags))
        return false;
    // B holds the image plus slack, all zero. Only the flash bytes come from the program, so
    // option bytes after the flash start at zero before the HEX masks are applied over all of B.
    m.B.assign(m.shape.unTotal + kBurnImageSlack, 0);
    std::memcpy(m.B.data(), m.image.data(), m.chip.unFlashSize);
    ApplyOptionMasks(m.B.data(), m.B.size(), m.chip, m.chip.OPT_HEX_A, m.chip.OPT_HEX_O, kApplyToImage);
    return true;
}

// The IAP area and the reserved areas: eBurnMade lets the make go on.
int CBurnFileMaker::CheckBurnImage(BurnMake& m)
{
    CFlashSession& s = *m_pSession;
    const CIcInfo& chip = m.chip;
    // This check runs even for an empty chip. Flash 0x4000 with an IAP size of 0x800 lets the code
    // size reach 0x3800, and the message names 0x3800; an IAP size above the flash names 0.
    m.dwIap = BurnIapSize(chip, m.B.data(), m.shape);
    if (m.dwIap != 0 && static_cast<long long>(m_unCodeSize) > static_cast<long long>(chip.unFlashSize) - m.dwIap) {
        const long long limit = std::max(0ll, static_cast<long long>(chip.unFlashSize) - m.dwIap);
        Box(s.FormatText("IAPCodeRangeError_Set",
                         "The program reaches into the IAP area. The code must end below 0x%04X.", limit));
        return eBurnIapOverlap;
    }
    // An empty chip skips the reserved-area and CRC16 checks.
    if (m.flags & eMakeEmptyChip)
        return eBurnMade;
    NoteOptionOverlap(m);
    if (m.flags & eMakeRangeBoxes) {
        const DWORD uVector = m_Layout.uVector;
        // One box for each nonzero byte among the eight from the debug vector.
        for (UINT i = 0; i < 8; ++i) {
            if (m.B[uVector + i] != 0)
                Box(s.ReservedBytesText(uVector));
        }
        if (!CheckCodeEnd(m))
            return eBurnFailed;
    }
    const OnChipCrc16Record& crc16 = chip.OnChipCRC16;
    // The CRC16 bytes must still be zero in B, because PlaceCrc16 writes them later.
    if (m.bCrc16 && (m.B[crc16.unCRC16LoAddr] != 0 || m.B[crc16.HiAddr] != 0)) {
        Box(s.FormatText("CodeRangeError_CRC16",
                         "Code range error: addresses 0x%04X and 0x%04X hold the on-chip CRC16 and cannot be used by "
                         "the program.",
                         crc16.unCRC16LoAddr, crc16.HiAddr));
        return eBurnCrc16Used;
    }
    return eBurnMade;
}

// Program bytes in the option area are a note in the chip notes' warning, not a failure.
void CBurnFileMaker::NoteOptionOverlap(const BurnMake& m)
{
    CFlashSession& s = *m_pSession;
    // The warning is cleared first. Only the first option address holding a nonzero program byte,
    // or one below the code size, sets it. Addresses at or past the flash count as program byte 0.
    if (m_pChipNotes)
        m_pChipNotes->m_strWarning.clear();
    for (UINT i = 0; i < m.shape.unOptionLength; ++i) {
        const UINT a = m.chip.OPT_SADDR + i;
        const BYTE program = a < m.chip.unFlashSize ? m.image[a] : 0;
        if (program == 0 && m_unCodeSize <= a)
            continue;
        std::string warning;
        if (s.m_Settings.UseLanguageXml) {
            warning = s.FormatText("CFGWDataOverlap", "Note : CFGW data overlap in %04X!! \n", a);
        } else {
            s.PrintToHost(platform::Format("Note : CFGW data overlap in %04X!!  (%X %X) \n", a, 0, program));
            warning = platform::Format("Note : CFGW data overlap in %04X!! \n", a);
        }
        if (m_pChipNotes)
            m_pChipNotes->m_strWarning = warning;
        return;
    }
}

// Nothing of the program between the code end and the option bytes.
bool CBurnFileMaker::CheckCodeEnd(const BurnMake& m) const
{
    // Scans from just past unCodeEndAddr to below both the option bytes and the image end; the
    // first nonzero byte fails with one box.
    for (UINT a = m.chip.unCodeEndAddr + 1; a < m.chip.OPT_SADDR && a < m.shape.unTotal; ++a) {
        if (m.B[a] == 0)
            continue;
        Box(m_pSession->FormatText("CodeRangeError_OverEnd",
                                   "Code range error: the program goes beyond 0x%04X into the reserved area.",
                                   m.chip.unCodeEndAddr));
        return false;
    }
    return true;
}

void CBurnFileMaker::PlaceCrc16(BurnMake& m)
{
    CFlashSession& s = *m_pSession;
    const CIcInfo& chip = m.chip;
    const OnChipCrc16Record& crc16 = chip.OnChipCRC16;
    // With bOnChipCrc16, the CRC covers [start, low address); otherwise it covers the first flash
    // - 256 bytes. The low byte goes to LoAddr and the high byte to HiAddr, and both stay in
    // members for MakeDownloadBurnFile.
    const WORD crc = crc16.bOnChipCrc16 ? Crc16Modbus(m.B.data() + crc16.unCRC16StartAddr,
                                                      static_cast<int>(crc16.unCRC16LoAddr - crc16.unCRC16StartAddr))
                                        : Crc16Modbus(m.B.data(), static_cast<int>(chip.unFlashSize - 256));
    m_byCrc16Low = static_cast<BYTE>(crc);
    m_byCrc16High = static_cast<BYTE>(crc >> 8);
    m.B[crc16.unCRC16LoAddr] = m_byCrc16Low;
    m.B[crc16.HiAddr] = m_byCrc16High;
    LogCrc16(chip, m.B.data());
    // Outside make mode, the session's HEX image is overwritten with B's flash bytes, capped at
    // its size, so it carries the CRC16 too.
    if (!s.IsMakeMode() && s.m_HexReader.GetImage())
        std::memcpy(s.m_HexReader.GetImage(), m.B.data(),
                    std::min<std::size_t>(chip.unFlashSize, s.m_HexReader.GetImageSize()));
}

// The data records, the checksum over the image with the checksum masks, the information block, the
// end record and the trailer.
bool CBurnFileMaker::ComposeBurnFile(BurnMake& m, std::string& file, std::string& strChecksumLine)
{
    CFlashSession& s = *m_pSession;
    const CIcInfo& chip = m.chip;
    const UINT total = m.shape.unTotal;
    // Reserves about 45 characters per 16-byte record, plus room for 48 more records for the
    // information, end and trailer records.
    file.reserve((total / kBurnRecordBytes + 48) * 45);
    // The data records are written before the checksum masks, so the file carries the HEX-masked
    // bytes while the checksum sees the checksum-masked ones.
    AppendBurnRecords(file, m.B.data(), total, 0, kBurnRecordBytes);
    ApplyOptionMasks(m.B.data(), m.B.size(), chip, chip.OPT_CKS_A, chip.OPT_CKS_O, kApplyToImage);
    // W is the checksum image: B's total bytes after the checksum masks, plus a zero tail that the
    // trailer lands in.
    std::vector<BYTE> W(total + kChecksumImageSlack, 0);
    std::memcpy(W.data(), m.B.data(), total);
    const BurnChecksumSwitches sw{s.m_bPageLock12K != 0, s.m_bPageLockEnd4K != 0};
    const BurnCrcFunction crc = [](const BYTE* words, std::size_t n) {
        return BurnChecksum(words, static_cast<int>(n));
    };
    WORD checksum = 0;
    std::string why;
    if (!ComputeBurnChecksum(chip, sw, m.shape, m.B.data(), m.dwIap, W, crc, checksum, why))
        return RefuseLayout(m, why);
    strChecksumLine = s.FormatText("ChecksumIs", "Checksum: %04X (%s)", checksum, m.strChip);

    // E comes from the session's HEX reader, not the local one HexToBin used.
    const UINT E = BurnCodeEnd(m_Layout.uVector, s.m_HexReader.GetTop());
    // B grows to E so the information block's CRC16 over E bytes stays inside it.
    if (m.B.size() < E)
        m.B.resize(E, 0);
    BYTE info[kBurnInfoBlockSize];
    const OnChipCrc16Record& crc16 = chip.OnChipCRC16;
    BuildBurnInfoBlock(info, chip, sw, m.shape, m.B.data(), checksum, m.bCrc16 && crc16.Write2InfoRom == 1, E);
    AppendBurnRecords(file, info, chip.INFO_SIZE, chip.INFO_SADDR, kBurnRecordBytes);
    file += kBurnEndRecord;
    BYTE trailer[kBurnTrailerSize];
    // When m_LocalTime is set, it supplies the time stamp in place of the clock.
    BuildBurnTrailer(trailer, BurnTrailerText(s.GetDriverVersion(), m_LocalTime ? m_LocalTime() : BurnLocalNow()), chip,
                     m.shape, W, crc);
    // The trailer goes out as 32 records of two bytes each.
    AppendBurnRecords(file, trailer, kBurnTrailerSize, 0, 2);
    return true;
}

// Reads fixed 45-byte lines: one per 16 flash bytes plus the two lines after them. Each must be a
// 16-byte record ending in CR LF, or the read fails. Data are stored back to back, whatever their
// addresses, so flash 0x4000 gives 0x402 lines into 0x4020 bytes. m_byTopBit takes the top bit of
// the last flash line's last byte.
bool CBurnFileMaker::ReadBurnData(const char* pszPath)
{
    // ":10" + address + type + 32 data characters + checksum, then CR LF.
    constexpr std::size_t kRecordChars = 43;
    constexpr std::size_t kLineBytes = kRecordChars + 2;
    Refresh();
    if (!m_pChipInfo || !pszPath || m_pChipInfo->unFlashSize > FLASH_IMAGE_SIZE)
        return false;
    platform::TextFile file;
    if (!file.Open(Native(pszPath), "rb"))
        return false;
    const UINT nFlashLines = m_pChipInfo->unFlashSize >> 4;
    m_BurnData.assign(m_pChipInfo->unFlashSize + 32, 0);
    char line[kLineBytes];
    HexRecord rec;
    for (UINT n = 0; n < nFlashLines + 2; ++n) {
        if (std::fread(line, 1, kLineBytes, file.Handle()) != kLineBytes || line[kRecordChars] != '\r' ||
            line[kRecordChars + 1] != '\n' || ParseHexRecord(std::string_view(line, kRecordChars), rec) != eHexLineOk ||
            rec.nCount != kBurnRecordBytes)
            return false;
        std::memcpy(m_BurnData.data() + kBurnRecordBytes * n, rec.aData, kBurnRecordBytes);
        if (n + 1 == nFlashLines)
            m_byTopBit = rec.aData[kBurnRecordBytes - 1] >> 7;
    }
    return true;
}

// Passes flags 0, so no result box and no range boxes are shown. crc gets the low byte, then the
// high byte, from the last PlaceCrc16 run.
int CFlashSession::MakeDownloadBurnFile(CIcInfo& chip, const std::string& strPath, const std::string& strHexBase,
                                        BYTE* crc)
{
    const int result = m_BurnFileMaker.MakeBurnFile(&chip, strPath.c_str(), strHexBase.c_str(), 0);
    if (crc) {
        crc[0] = m_BurnFileMaker.m_byCrc16Low;
        crc[1] = m_BurnFileMaker.m_byCrc16High;
    }
    return result;
}
