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
#include "platform/ui/MessageBox.h"
#include "platform/win/DebugOutput.h"

namespace
{
constexpr DWORD kChip5827 = 0x5827;
constexpr UINT kHalfFlashCodeLimit = 8192;
constexpr BYTE kHalfFlashOption = 0x78;

constexpr char kMissingHex[] = "Convert Fail! \nFail to open Hex file!\n Please rebuild project and check \"Create HEX "
                               "File(HEX-80)\".";

std::string Native(const std::string& path) { return platform::ToNativePath(path); }

// Copies file bytes [from, from + count) into the image where both hold them.
void CopyFromFile(BYTE* image, UINT imageSize, const std::string& file, DWORD from, DWORD count)
{
    if (from >= imageSize || from >= file.size())
        return;
    const std::size_t n = std::min<std::size_t>({count, imageSize - from, file.size() - from});
    std::memcpy(image + from, file.data() + from, n);
}

bool UsesReservedBytes(const std::vector<std::pair<UINT, UINT>>& used, DWORD uVector)
{
    for (const auto& [start, length] : used)
    {
        if (start < uVector + 8 && start + length > uVector)
            return true;
    }
    return false;
}
} // namespace

bool IsChip5827(const CIcInfo& chip) { return ((chip.CHIP_ID >> 8) & 0xFFFF) == kChip5827; }

BYTE* COlderBurnMaker::HexBuffer()
{
    static std::array<BYTE, FLASH_IMAGE_SIZE> s_Buffer{};
    return s_Buffer.data();
}

int COlderBurnMaker::ConvertHex(const std::string& strHexPath, const std::string& strBinPath, BYTE fill, UINT& codeSize,
                                std::vector<std::pair<UINT, UINT>>& used, std::string& error)
{
    BYTE* buffer = HexBuffer();
    std::memset(buffer, fill, FLASH_IMAGE_SIZE);
    codeSize = 0;
    used.clear();
    CHexReader reader;
    if (!CBurnFileMaker::ReadBurnHex(reader, strHexPath, error))
        return 1;
    CSafeVector<HexBlock>& blocks = reader.GetBlocks();
    for (int i = 0; i < blocks.GetSize(); ++i)
    {
        const HexBlock block = blocks.GetAt(i);
        std::memcpy(buffer + block.nStart, reader.GetImage() + block.nStart, block.nLength);
        used.emplace_back(block.nStart, block.nLength);
    }
    codeSize = reader.GetTop();
    if (!platform::WriteFileBytes(Native(strBinPath),
                                  std::string_view(reinterpret_cast<const char*>(buffer), codeSize)))
        platform::win::OutputDebugString(platform::Format("File %s open failed ???\n", strBinPath.c_str()).c_str());
    return 0;
}

void COlderBurnMaker::Box(const std::string& text) { m_Session.Box(text); }

int COlderBurnMaker::MakeOzmiFile(int nArg, bool bCopyFile)
{
    CFlashSession& s = m_Session;
    CIcInfo* pChip = s.GetChipInfo();
    if (!pChip)
        return eOlderFailed;
    const CIcInfo& chip = *pChip;
    const std::string strBase = s.GetOutputBase();
    const std::string strPath = strBase + ".ozmi";
    const std::string strChip = s.GetChipName();
    const bool b5827 = IsChip5827(chip);
    const BYTE fill = b5827 ? 0xFF : 0x00;

    BurnImageShape shape;
    std::string why;
    if (!GetBurnImageShape(chip, shape, why))
    {
        Box(platform::Format("The chip description of %s does not fit the burn file: %s.", strChip.c_str(), why.c_str()));
        return eOlderFailed;
    }
    const UINT flash = chip.unFlashSize;
    const UINT total = shape.unTotal;

    // The HEX file into the shared buffer, then the size check.
    const std::string strHexPath = strBase + ".hex";
    if (!platform::FileExists(Native(strHexPath)))
    {
        Box(kMissingHex);
        return eOlderFailed;
    }
    UINT codeSize = 0;
    std::vector<std::pair<UINT, UINT>> used;
    std::string error;
    if (ConvertHex(strHexPath, strBase + "_bin.bin", fill, codeSize, used, error) != 0)
    {
        Box(error);
        return eOlderFailed;
    }
    if (codeSize > flash)
    {
        s.PrintToHost(platform::Format("Code size over range : Chip size = 0x%X ; Code size = 0x%X; \n", flash, codeSize));
        Box(platform::Format("\nDebug section overlap! Please reference user manual.\n Debug vector is 0x%04X and error "
                             "address is 0x%04X. \n",
                             chip.VECTOR, codeSize));
        return eOlderFailed;
    }

    // The debug vector and the ICE section come from the debug-vector file.
    const std::string strVectorPath = platform::JoinPath(s.GetDriverFolder(), std::string(chip.FILE_ID) + ".bin");
    platform::TextFile vector;
    std::string vectorBytes;
    if (!vector.Open(Native(strVectorPath), "rb"))
    {
        Box("Fail to open file(.bin)");
        Box(strVectorPath);
        return eOlderFailed;
    }
    if (!vector.ReadAll(vectorBytes))
    {
        Box("Fail to read file");
        return eOlderFailed;
    }
    vector.Close();

    std::vector<BYTE> B(total + kBurnImageSlack, fill);
    std::memcpy(B.data(), HexBuffer(), flash);
    CopyFromFile(B.data(), flash, vectorBytes, chip.VECTOR, 3);
    if (chip.EADDR_ICE >= chip.SADDR_ICE)
        CopyFromFile(B.data(), flash, vectorBytes, chip.SADDR_ICE, chip.EADDR_ICE - chip.SADDR_ICE + 1);
    if (chip.ISPVECTOR > 0 && chip.ISPVECTOR < flash && chip.VECTOR < flash)
    {
        const std::size_t n = std::min<std::size_t>({chip.VECTOR_SIZE, flash - chip.ISPVECTOR, flash - chip.VECTOR});
        std::memmove(B.data() + chip.ISPVECTOR, B.data() + chip.VECTOR, n);
    }
    ApplyOptionMasks(B.data(), B.size(), chip, chip.OPT_HEX_A, chip.OPT_HEX_O, kApplyToImage);

    // The IAP area, and the half-flash limit of the 0x5827 chips.
    const DWORD dwIap = BurnIapSize(chip, B.data(), shape);
    if (dwIap != 0 && static_cast<long long>(codeSize) > static_cast<long long>(flash) - dwIap)
    {
        const long long limit = std::max(0ll, static_cast<long long>(flash) - dwIap);
        s.PrintToHost(platform::Format("Code size over range : select size = 0x%llX ; Code size = 0x%X; \n", limit, codeSize));
        Box(platform::Format("\nConvert failed!!!\nCode size is over to overlap IAP area : select size = 0x%llX ; Code "
                             "size = 0x%X; \nPlease recheck the IAP range.\n",
                             limit, codeSize));
        return eOlderIapOverlap;
    }
    if (b5827 && B[flash] == kHalfFlashOption && codeSize > kHalfFlashCodeLimit)
    {
        s.PrintToHost(platform::Format("Code size over range : select size = 0x%X ; Code size = 0x%X; \n", flash / 2, codeSize));
        Box(platform::Format("\nConvert failed!!!\nCode size over range : select size = 0x%X ; Code size = 0x%X; \n Please "
                             "reference user manual.\n",
                             flash / 2, codeSize));
        return eOlderHalfFlash;
    }

    if (UsesReservedBytes(used, chip.VECTOR))
    {
        if (nArg == 0)
            Box(platform::Format(kBurnCodeRangeError, chip.VECTOR, chip.VECTOR + kReservedVectorBytes - 1));
        return eOlderFailed;
    }

    std::memset(B.data() + chip.VECTOR, 0x32, 5);
    s.PrintToHost("Make ozmi file : OK\n");
    platform::RemoveFile(Native(strPath));

    std::string file;
    file.reserve((total / kBurnRecordBytes + 48) * 45);
    AppendBurnRecords(file, B.data(), total, 0, kBurnRecordBytes);
    const BYTE bySecondAfterFlash = B[flash + 1];
    ApplyOptionMasks(B.data(), B.size(), chip, chip.OPT_CKS_A, chip.OPT_CKS_O, kApplyToImage);
    std::vector<BYTE> W(total + kChecksumImageSlack, 0);
    std::memcpy(W.data(), B.data(), total);
    const BurnCrcFunction crc = [](const BYTE* words, std::size_t n) {
        return CBurnFileMaker::BurnChecksum(words, static_cast<int>(n));
    };
    const BurnChecksumSwitches noPageLock;
    WORD checksum = 0;
    if (b5827)
    {
        // These chips sum the upper half of the flash and what follows it.
        const UINT from = (flash / 2) & ~1u;
        checksum = crc(W.data() + from, (total - from) >> 1);
    }
    else if (!ComputeBurnChecksum(chip, noPageLock, shape, B.data(), dwIap, W, crc, checksum, why))
    {
        Box(platform::Format("The chip description of %s does not fit the burn file: %s.", strChip.c_str(), why.c_str()));
        return eOlderFailed;
    }
    const std::string strChecksumLine = platform::Format("*** checksum is 0x%04X ***\n", checksum);
    s.PrintToHost(strChecksumLine);

    BYTE info[kBurnInfoBlockSize];
    BuildBurnInfoBlock(info, chip, noPageLock, shape, B.data(), checksum, false, BurnCodeEnd(chip.VECTOR, codeSize));
    if (b5827 && (bySecondAfterFlash == 0xE0 || bySecondAfterFlash == 0xE1))
    {
        info[16] = static_cast<BYTE>(checksum >> 8);
        info[17] = static_cast<BYTE>(checksum);
    }
    AppendBurnRecords(file, info, chip.INFO_SIZE, chip.INFO_SADDR, kBurnRecordBytes);
    file += kBurnEndRecord;

    // The live text puts "0" between the version and the time stamp; this one "550200".
    const std::string strTrailer =
        BurnTrailerText(s.GetDriverVersion() + "55020", m_LocalTime ? m_LocalTime() : BurnLocalNow());
    // The trailer skips ChkSum_SKIP_NUM rounded down to even bytes of a total; an odd count used as it
    // stands skips the same words of a total one byte shorter.
    BurnImageShape trailerShape = shape;
    if (chip.ChkSum_SKIP_NUM & 1)
        trailerShape.unTotal -= 1;
    BYTE trailer[kBurnTrailerSize];
    BuildBurnTrailer(trailer, strTrailer, chip, trailerShape, W, crc);
    AppendBurnRecords(file, trailer, kBurnTrailerSize, 0, 2);
    if (!platform::WriteTextFile(Native(strPath), file))
    {
        Box(platform::Format("Fail to write file %s", strPath.c_str()));
        return eOlderFailed;
    }
    s.PrintToHost("Success!\n");

    if (nArg == 0)
    {
        std::string codeRange;
        if (CChipNotes* pNotes = s.GetChipNotes())
            pNotes->GetNoteText(chip.CHIP_ID, CChipNotes::kCodeRange, codeRange, false);
        codeRange.erase(std::remove(codeRange.begin(), codeRange.end(), '\t'), codeRange.end());
        Box(codeRange + "\n\n" + strChecksumLine);
    }
    if (bCopyFile)
    {
        const std::string strCopy =
            platform::Format("%s%s.ozmi", platform::FolderOf(Native(strBase), true).c_str(), strChip.c_str());
        const bool bCopied = IsPlainChipName(strChip) && platform::CopyFileBytes(Native(strPath), strCopy, false);
        platform::ui::MessageBox(nullptr,
                                 platform::Format(bCopied ? "Copy OzmiFile to :%s" : "Copy OzmiFile to :%s failed",
                                                  strCopy.c_str()),
                                 "Dbg Info", platform::ui::MB_OK);
    }
    return eOlderMade;
}
