// The earlier burn-file maker: the live maker's format pieces with the older checks and texts.
#include "flash/dormant/OlderBurnMaker.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "chipdb/ChipNotes.h"
#include "chipdb/ChipPaths.h"
#include "chipdb/IcInfo.h"
#include "chipdb/OptionRules.h"
#include "flash/BurnFileFormat.h"
#include "flash/BurnFileMaker.h"
#include "flash/FlashSession.h"
#include "flash/HexReader.h"
#include "platform/Format.h"
#include "platform/Path.h"
#include "platform/TextFile.h"
#include "platform/runtime/DebugOutput.h"
#include "platform/ui/MessageBox.h"

namespace {
constexpr DWORD kChip5827 = 0x5827;
constexpr UINT kHalfFlashCodeLimit = 8192;
constexpr BYTE kHalfFlashOption = 0x78;

constexpr char kMissingHex[] = "Convert Fail! \nFail to open Hex file!\n Please rebuild project and check \"Create HEX "
                               "File(HEX-80)\".";

std::string Native(const std::string& path) { return platform::ToNativePath(path); }

// Copies file bytes [from, from + count) into the image where both hold them.
void CopyFromFile(BYTE* image, UINT imageSize, const std::string& file, DWORD from, DWORD count)
{
    // Nothing is copied when the start lies past either the image or the file; otherwise the count
    // is cut to what both hold. For example, from 0x100 with count 3 and a 0x101-byte file copies
    // one byte.
    if (from >= imageSize || from >= file.size())
        return;
    const std::size_t n = std::min<std::size_t>({count, imageSize - from, file.size() - from});
    std::memcpy(image + from, file.data() + from, n);
}

bool UsesReservedBytes(const std::vector<std::pair<UINT, UINT>>& used, DWORD uVector)
{
    for (const auto& [start, length] : used) {
        // This is an overlap test against the eight bytes from uVector. Start 0x30 with length 4
        // hits a vector at 0x33, while start 0x3B equals 0x33 + 8 and does not.
        if (start < uVector + 8 && start + length > uVector)
            return true;
    }
    return false;
}
}  // namespace

// Takes bits 8..23 of CHIP_ID, so an ID of 0x00582701 matches.
bool IsChip5827(const CIcInfo& chip) { return ((chip.CHIP_ID >> 8) & 0xFFFF) == kChip5827; }

BYTE* COlderBurnMaker::HexBuffer()
{
    // One static buffer serves the whole process: ConvertHex fills it, and BuildImage and the
    // flash path read it afterwards, so a second conversion overwrites the first's image.
    static std::array<BYTE, FLASH_IMAGE_SIZE> s_Buffer{};
    return s_Buffer.data();
}

int COlderBurnMaker::ConvertHex(const std::string& strHexPath, const std::string& strBinPath, BYTE fill, UINT& codeSize,
                                std::vector<std::pair<UINT, UINT>>& used, std::string& error)
{
    BYTE* buffer = HexBuffer();
    // Every byte first takes the fill value, so gaps between HEX records read as fill in the image
    // and in the .bin file.
    std::memset(buffer, fill, FLASH_IMAGE_SIZE);
    codeSize = 0;
    used.clear();
    CHexReader reader;
    if (!CBurnFileMaker::ReadBurnHex(reader, strHexPath, error))
        return 1;
    CSafeVector<HexBlock>& blocks = reader.GetBlocks();
    for (int i = 0; i < blocks.GetSize(); ++i) {
        const HexBlock block = blocks.GetAt(i);
        std::memcpy(buffer + block.nStart, reader.GetImage() + block.nStart, block.nLength);
        used.emplace_back(block.nStart, block.nLength);
    }
    // codeSize is the reader's top address, and the .bin file holds the buffer up to it. A failed
    // write is only traced; the conversion still returns 0.
    codeSize = reader.GetTop();
    if (!platform::WriteFileBytes(Native(strBinPath),
                                  std::string_view(reinterpret_cast<const char*>(buffer), codeSize)))
        platform::win::OutputDebugString(platform::Format("File %s open failed ???\n", strBinPath.c_str()).c_str());
    return 0;
}

void COlderBurnMaker::Box(const std::string& text) { m_Session.Box(text); }

// What one make keeps between its steps.
struct COlderBurnMaker::OlderMake {
    // The 0x5827 family gets 0xFF as fill, every other chip 0; the burn file path is the base plus
    // .ozmi.
    OlderMake(const CIcInfo& c, const std::string& base, const std::string& name)
        : chip(c), strBase(base), strPath(base + ".ozmi"), strChip(name), b5827(IsChip5827(c)),
          fill(b5827 ? 0xFF : 0x00)
    {
    }
    const CIcInfo& chip;
    std::string strBase;
    std::string strPath;
    std::string strChip;
    bool b5827;
    BYTE fill;
    BurnImageShape shape;
    UINT codeSize = 0;
    std::vector<std::pair<UINT, UINT>> used;  // the ranges the HEX file gave
    std::vector<BYTE> B;                      // the burn image
    DWORD dwIap = 0;
};

int COlderBurnMaker::MakeOzmiFile(int nArg, bool bCopyFile)
{
    CFlashSession& s = m_Session;
    CIcInfo* pChip = s.GetChipInfo();
    if (!pChip)
        return eOlderFailed;
    OlderMake m(*pChip, s.GetOutputBase(), s.GetChipName());
    std::string why;
    // A chip whose image shape cannot be worked out stops the make before any file is read, with
    // the reason in a box.
    if (!GetBurnImageShape(m.chip, m.shape, why)) {
        Box(BurnLayoutRefusal(m.strChip, why));
        return eOlderFailed;
    }
    if (!LoadProgram(m) || !BuildImage(m))
        return eOlderFailed;
    // Check results other than eOlderMade, such as eOlderIapOverlap, are returned as they stand so
    // MakeAndStop can store them in the session.
    const int nChecked = CheckImage(m, nArg);
    if (nChecked != eOlderMade)
        return nChecked;

    // Five 0x32 bytes go at the debug vector after CheckImage has run. They enter the records and
    // the checksum but never trip the reserved-byte check, which looked only at the HEX ranges.
    std::memset(m.B.data() + m.chip.VECTOR, 0x32, 5);
    s.PrintToHost("Make ozmi file : OK\n");
    platform::RemoveFile(Native(m.strPath));
    std::string file;
    std::string strChecksumLine;
    if (!ComposeFile(m, file, strChecksumLine))
        return eOlderFailed;
    if (!platform::WriteTextFile(Native(m.strPath), file)) {
        Box(platform::Format("Fail to write file %s", m.strPath.c_str()));
        return eOlderFailed;
    }
    s.PrintToHost("Success!\n");
    if (nArg == 0)
        ShowResult(m, strChecksumLine);
    if (bCopyFile)
        CopyForDebugPage(m);
    return eOlderMade;
}

// The HEX file into the shared buffer, then the size check.
bool COlderBurnMaker::LoadProgram(OlderMake& m)
{
    const std::string strHexPath = m.strBase + ".hex";
    if (!platform::FileExists(Native(strHexPath))) {
        Box(kMissingHex);
        return false;
    }
    std::string error;
    if (ConvertHex(strHexPath, m.strBase + "_bin.bin", m.fill, m.codeSize, m.used, error) != 0) {
        Box(error);
        return false;
    }
    const UINT flash = m.chip.unFlashSize;
    // Code ending exactly at the flash size passes; one byte more fails. For example, flash 0x2000
    // with codeSize 0x2001 fails.
    if (m.codeSize <= flash)
        return true;
    m_Session.PrintToHost(
        platform::Format("Code size over range : Chip size = 0x%X ; Code size = 0x%X; \n", flash, m.codeSize));
    Box(platform::Format("\nDebug section overlap! Please reference user manual.\n Debug vector is 0x%04X and error "
                         "address is 0x%04X. \n",
                         static_cast<unsigned>(m.chip.VECTOR), m.codeSize));
    return false;
}

// The program, the debug vector and the ICE section from the debug-vector file, the vector copied to
// the ISP vector area, and the option bytes through the HEX masks.
bool COlderBurnMaker::BuildImage(OlderMake& m)
{
    const CIcInfo& chip = m.chip;
    std::string strVectorPath;
    std::string vectorBytes;
    if (!CBurnFileMaker::ReadDebugVectorBin(m_Session, chip, strVectorPath, vectorBytes))
        return false;
    const UINT flash = chip.unFlashSize;
    // The image is the full burn shape plus slack, all fill bytes, and its flash part then takes
    // the HEX buffer whole.
    m.B.assign(m.shape.unTotal + kBurnImageSlack, m.fill);
    std::memcpy(m.B.data(), HexBuffer(), flash);
    // The vector's three bytes, and the ICE range from SADDR_ICE to EADDR_ICE inclusive, come from
    // the vector file at the same addresses. Anything past the flash or the file is dropped.
    CopyFromFile(m.B.data(), flash, vectorBytes, chip.VECTOR, 3);
    if (chip.EADDR_ICE >= chip.SADDR_ICE)
        CopyFromFile(m.B.data(), flash, vectorBytes, chip.SADDR_ICE, chip.EADDR_ICE - chip.SADDR_ICE + 1);
    if (chip.ISPVECTOR > 0 && chip.ISPVECTOR < flash && chip.VECTOR < flash) {
        // The copy is cut so neither range runs past the flash. For example, flash 0x2000,
        // ISPVECTOR 0x1FFE and VECTOR_SIZE 8 move only two bytes. memmove allows the ranges to
        // overlap.
        const std::size_t n = std::min<std::size_t>({chip.VECTOR_SIZE, flash - chip.ISPVECTOR, flash - chip.VECTOR});
        std::memmove(m.B.data() + chip.ISPVECTOR, m.B.data() + chip.VECTOR, n);
    }
    // Applied after the program and vector bytes are in place, over the whole image including the
    // bytes past the flash.
    ApplyOptionMasks(m.B.data(), m.B.size(), chip, chip.OPT_HEX_A, chip.OPT_HEX_O, kApplyToImage);
    return true;
}

// The IAP area, the half-flash limit of the 0x5827 chips and the reserved bytes: eOlderMade lets the
// make go on.
int COlderBurnMaker::CheckImage(OlderMake& m, int nArg)
{
    CFlashSession& s = m_Session;
    const UINT flash = m.chip.unFlashSize;
    m.dwIap = BurnIapSize(m.chip, m.B.data(), m.shape);
    // The test is done in long long so an IAP area larger than the flash gives a negative limit
    // instead of wrapping, and the shown limit is clamped at 0. For example, flash 0x2000 with IAP
    // 0x400 refuses code above 0x1C00.
    if (m.dwIap != 0 && static_cast<long long>(m.codeSize) > static_cast<long long>(flash) - m.dwIap) {
        const long long limit = std::max(0ll, static_cast<long long>(flash) - m.dwIap);
        s.PrintToHost(
            platform::Format("Code size over range : select size = 0x%llX ; Code size = 0x%X; \n", limit, m.codeSize));
        Box(platform::Format("\nConvert failed!!!\nCode size is over to overlap IAP area : select size = 0x%llX ; Code "
                             "size = 0x%X; \nPlease recheck the IAP range.\n",
                             limit, m.codeSize));
        return eOlderIapOverlap;
    }
    // For the 0x5827 family only: a byte of 0x78 just after the flash image caps code at 8192
    // bytes, and the message shows half the flash size.
    if (m.b5827 && m.B[flash] == kHalfFlashOption && m.codeSize > kHalfFlashCodeLimit) {
        s.PrintToHost(platform::Format("Code size over range : select size = 0x%X ; Code size = 0x%X; \n", flash / 2,
                                       m.codeSize));
        Box(platform::Format(
            "\nConvert failed!!!\nCode size over range : select size = 0x%X ; Code size = 0x%X; \n Please "
            "reference user manual.\n",
            flash / 2, m.codeSize));
        return eOlderHalfFlash;
    }
    if (UsesReservedBytes(m.used, m.chip.VECTOR)) {
        // With nArg 1, as MakeAndStop passes, the refusal is silent and only the result tells.
        if (nArg == 0)
            Box(platform::Format(kBurnCodeRangeError, static_cast<unsigned>(m.chip.VECTOR),
                                 static_cast<unsigned>(m.chip.VECTOR + kReservedVectorBytes - 1)));
        return eOlderFailed;
    }
    return eOlderMade;
}

// The data records, the checksum, the information block, the end record and the trailer.
bool COlderBurnMaker::ComposeFile(OlderMake& m, std::string& file, std::string& strChecksumLine)
{
    const CIcInfo& chip = m.chip;
    const UINT total = m.shape.unTotal;
    file.reserve((total / kBurnRecordBytes + 48) * 45);
    AppendBurnRecords(file, m.B.data(), total, 0, kBurnRecordBytes);
    // This byte is read before the checksum masks are applied, so the 0x5827 test below sees it as
    // the HEX masks left it.
    const BYTE bySecondAfterFlash = m.B[chip.unFlashSize + 1];
    // The data records were already appended from the image before these masks, so the masks
    // change only what the checksum, information block and trailer see.
    ApplyOptionMasks(m.B.data(), m.B.size(), chip, chip.OPT_CKS_A, chip.OPT_CKS_O, kApplyToImage);
    std::vector<BYTE> W(total + kChecksumImageSlack, 0);
    std::memcpy(W.data(), m.B.data(), total);
    WORD checksum = 0;
    if (!Checksum(m, W, checksum))
        return false;
    strChecksumLine = platform::Format("*** checksum is 0x%04X ***\n", checksum);
    m_Session.PrintToHost(strChecksumLine);

    const BurnChecksumSwitches noPageLock;
    BYTE info[kBurnInfoBlockSize];
    BuildBurnInfoBlock(info, chip, noPageLock, m.shape, m.B.data(), checksum, false,
                       BurnCodeEnd(chip.VECTOR, m.codeSize));
    // For 0x5827 chips with 0xE0 or 0xE1 in that byte, the checksum is also written high byte
    // first into information bytes 16 and 17, so 0x1234 gives 0x12 then 0x34.
    if (m.b5827 && (bySecondAfterFlash == 0xE0 || bySecondAfterFlash == 0xE1)) {
        info[16] = static_cast<BYTE>(checksum >> 8);
        info[17] = static_cast<BYTE>(checksum);
    }
    AppendBurnRecords(file, info, chip.INFO_SIZE, chip.INFO_SADDR, kBurnRecordBytes);
    file += kBurnEndRecord;

    // The live text puts "0" between the version and the time stamp; this one "550200".
    const std::string strTrailer =
        BurnTrailerText(m_Session.GetDriverVersion() + "55020", m_LocalTime ? m_LocalTime() : BurnLocalNow());
    // The trailer skips ChkSum_SKIP_NUM rounded down to even bytes of a total; an odd count used as it
    // stands skips the same words of a total one byte shorter.
    BurnImageShape trailerShape = m.shape;
    if (chip.ChkSum_SKIP_NUM & 1)
        trailerShape.unTotal -= 1;
    BYTE trailer[kBurnTrailerSize];
    BuildBurnTrailer(trailer, strTrailer, chip, trailerShape, W, BurnCrc());
    // The trailer goes out two bytes per record from address 0.
    AppendBurnRecords(file, trailer, kBurnTrailerSize, 0, 2);
    return true;
}

BurnCrcFunction COlderBurnMaker::BurnCrc()
{
    return [](const BYTE* words, std::size_t n) { return CBurnFileMaker::BurnChecksum(words, static_cast<int>(n)); };
}

bool COlderBurnMaker::Checksum(const OlderMake& m, std::vector<BYTE>& W, WORD& checksum)
{
    if (m.b5827) {
        // These chips sum the upper half of the flash and what follows it.
        const UINT from = (m.chip.unFlashSize / 2) & ~1u;
        checksum = BurnCrc()(W.data() + from, (m.shape.unTotal - from) >> 1);
        return true;
    }
    const BurnChecksumSwitches noPageLock;
    std::string why;
    // Other chips use the shared checksum with no page-lock switches and the IAP size CheckImage
    // found.
    if (ComputeBurnChecksum(m.chip, noPageLock, m.shape, m.B.data(), m.dwIap, W, BurnCrc(), checksum, why))
        return true;
    Box(BurnLayoutRefusal(m.strChip, why));
    return false;
}

void COlderBurnMaker::ShowResult(const OlderMake& m, const std::string& strChecksumLine)
{
    std::string codeRange;
    if (CChipNotes* pNotes = m_Session.GetChipNotes())
        pNotes->GetNoteText(m.chip.CHIP_ID, CChipNotes::kCodeRange, codeRange, false);
    // Tabs are removed from the note; a missing note leaves only the checksum line in the box.
    codeRange.erase(std::remove(codeRange.begin(), codeRange.end(), '\t'), codeRange.end());
    Box(codeRange + "\n\n" + strChecksumLine);
}

void COlderBurnMaker::CopyForDebugPage(const OlderMake& m)
{
    const std::string strCopy =
        platform::Format("%s%s.ozmi", platform::FolderOf(Native(m.strBase), true).c_str(), m.strChip.c_str());
    // A chip name that is not plain skips the copy, and the box then reports failure.
    const bool bCopied = IsPlainChipName(m.strChip) && platform::CopyFileBytes(Native(m.strPath), strCopy, false);
    platform::ui::MessageBox(
        nullptr, platform::Format(bCopied ? "Copy OzmiFile to :%s" : "Copy OzmiFile to :%s failed", strCopy.c_str()),
        "Dbg Info", MB_OK);
}
