#include "flash/HexReader.h"

#include <limits>
#include <map>
#include <new>
#include <set>
#include <vector>

#include "flash/HexRecord.h"
#include "platform/Format.h"
#include "platform/runtime/DebugOutput.h"

namespace {
enum : UINT {
    eRecData = 0,
    eRecEnd = 1,
    eRecSegment = 2,
    eRecStartSegment = 3,
    eRecLinearAddress = 4,
    eRecStartLinear = 5,
};

// Next line of `text` (without its end) from `pos`; false at the end of the text.
bool NextLine(std::string_view text, size_t& pos, std::string_view& line)
{
    if (pos >= text.size())
        return false;
    const size_t nEnd = text.find('\n', pos);
    if (nEnd == std::string_view::npos) {
        line = text.substr(pos);
        pos = text.size();
    } else {
        line = text.substr(pos, nEnd - pos);
        pos = nEnd + 1;
    }
    return true;
}

bool IsBlankLine(std::string_view line)
{
    for (char c : line)
        if (c != ' ' && c != '\t' && c != '\r')
            return false;
    return true;
}
}  // namespace

void CHexReader::AllocImage(UINT size)
{
    m_Blocks.RemoveAll();
    m_pImage.reset(new (std::nothrow) BYTE[size == 0 ? 1 : size]());
    m_nImageSize = m_pImage ? size : 0;
}

void CHexReader::SetError(const std::string& text)
{
    m_strError = text;
    platform::win::OutputDebugString((text + "\n").c_str());
}

int CHexReader::Refuse(const char* name, int nLine, const std::string& reason)
{
    SetError(platform::Format("File %s line %d: %s", name, nLine, reason.c_str()));
    m_Blocks.RemoveAll();
    return m_nResult = eHexNotHex;
}

namespace {
// Why a record that is neither data nor the end cannot be read ("" when it can); the records other
// tools write without meaning data (a segment or upper linear address of 0, a start address) set
// bIgnored: their bytes are addresses, never program bytes.
std::string RecordTypeProblem(const HexRecord& rec, bool& bIgnored)
{
    bIgnored = false;
    if (rec.nType > eRecStartLinear)
        return platform::Format("record type %02X is not supported", rec.nType);
    if (rec.nType == eRecSegment) {
        if (rec.nCount != 2 || rec.aData[0] != 0 || rec.aData[1] != 0)
            return "extended addresses are not supported";
        bIgnored = true;
    }
    if (rec.nType == eRecLinearAddress) {
        if (rec.nCount != 2)
            return "extended linear address record without its 2 bytes";
        if (rec.aData[0] != 0 || rec.aData[1] != 0)
            return platform::Format("extended linear address %02X%02X is not supported (16-bit addresses only)",
                                    rec.aData[0], rec.aData[1]);
        bIgnored = true;
    }
    if (rec.nType == eRecStartSegment || rec.nType == eRecStartLinear)
        bIgnored = true;
    return std::string();
}
}  // namespace

// What one read keeps between its lines.
struct CHexReader::ReadPass {
    UINT nLimit = 0;
    const HexReadRules* pRules = nullptr;
    UINT nLineBase = 0;  // an owner entry at or below it is from an earlier read
    int nLine = 0;
    HexBlock current;
    bool bOpen = false;
    bool bForbidden = false;
};

void CHexReader::StartRead()
{
    m_Blocks.RemoveAll();
    m_strError.clear();
    m_bMissing = false;
    m_nTotal = 0;
    m_nTop = 0;
}

UINT CHexReader::StartLineOwners(size_t nTextSize)
{
    // Which line stored each image byte, counted on from the last read so that nothing needs clearing.
    if (m_LineOf.size() != m_nImageSize || nTextSize >= std::numeric_limits<UINT>::max() - m_nLineBase) {
        m_LineOf.assign(m_nImageSize, 0);
        m_nLineBase = 0;
    }
    const UINT nLineBase = m_nLineBase;
    m_nLineBase += static_cast<UINT>(nTextSize) + 1;
    return nLineBase;
}

void CHexReader::ExtendBlocks(ReadPass& pass, UINT address)
{
    ++m_nTotal;
    HexBlock& current = pass.current;
    if (pass.bOpen && address == current.nStart + current.nLength) {
        ++current.nLength;
        return;
    }
    if (pass.bOpen)
        m_Blocks.Add(current);
    current.nStart = address;
    current.nLength = 1;
    current.pData = m_pImage.get();
    pass.bOpen = true;
}

void CHexReader::NotePageLock(ReadPass& pass, UINT a)
{
    const HexReadRules& rules = *pass.pRules;
    if (rules.bLock12K && rules.un12KErrStart <= a && a <= rules.un12KErrEnd) {
        pass.bForbidden = true;
        m_nForbidStart = rules.un12KErrStart;
        m_nForbidEnd = rules.un12KErrEnd;
        m_nForbidAddress = a;
    } else if (rules.bLockEnd4K && rules.unEnd4KErrStart <= a && a <= rules.unEnd4KErrEnd) {
        pass.bForbidden = true;
        m_nForbidStart = rules.unEnd4KErrStart;
        m_nForbidEnd = rules.unEnd4KErrEnd;
        m_nForbidAddress = a;
    }
}

std::string CHexReader::StoreData(ReadPass& pass, const HexRecord& rec)
{
    UINT nAddress = rec.nAddress;
    for (UINT i = 0; i < rec.nCount; ++i, ++nAddress) {
        NotePageLock(pass, nAddress & 0xFFFF);
        bool bNew = true;
        if (nAddress < pass.nLimit) {
            if (nAddress >= m_nImageSize)
                return platform::Format("address %04X lies past the program image", nAddress);
            UINT& nOwner = m_LineOf[nAddress];
            bNew = nOwner <= pass.nLineBase;
            if (!bNew && m_pImage[nAddress] != rec.aData[i])
                return platform::Format("address %04X already holds other data (line %u)", nAddress,
                                        nOwner - pass.nLineBase);
            m_pImage[nAddress] = rec.aData[i];
            nOwner = pass.nLineBase + static_cast<UINT>(pass.nLine);
        }
        // A byte that an earlier record already gave is written and counted once.
        if (bNew)
            ExtendBlocks(pass, nAddress);
        if (nAddress + 1 > m_nTop)
            m_nTop = nAddress + 1;
    }
    return std::string();
}

int CHexReader::ReadRecords(std::string_view text, ReadPass& pass, const char* name)
{
    size_t nPos = 0;
    std::string_view line;
    HexRecord rec;
    while (NextLine(text, nPos, line)) {
        ++pass.nLine;
        if (IsBlankLine(line))
            continue;
        const HexLineStatus status = ParseHexRecord(line, rec);
        if (status != eHexLineOk)
            return Refuse(name, pass.nLine, HexLineStatusText(status));
        bool bIgnored = false;
        std::string problem = RecordTypeProblem(rec, bIgnored);
        if (!problem.empty())
            return Refuse(name, pass.nLine, problem);
        if (bIgnored)
            continue;
        if (rec.nType == eRecEnd)
            return rec.nCount != 0 ? Refuse(name, pass.nLine, "the end-of-file record holds data") : eHexOk;
        problem = StoreData(pass, rec);
        if (!problem.empty())
            return Refuse(name, pass.nLine, problem);
    }
    return Refuse(name, pass.nLine + 1, "the end-of-file record is missing");
}

int CHexReader::ReadHexText(std::string_view text, UINT limit, const HexReadRules& rules, const char* name)
{
    StartRead();
    if (name == nullptr)
        name = "";

    size_t nPos = 0;
    std::string_view line;
    if (!NextLine(text, nPos, line) || line.empty() || line[0] != ':') {
        SetError(platform::Format("File %s Not Intel HEX format ???", name));
        return m_nResult = eHexNotHex;
    }

    ReadPass pass;
    pass.nLimit = limit;
    pass.pRules = &rules;
    pass.nLineBase = StartLineOwners(text.size());
    if (ReadRecords(text, pass, name) != eHexOk)
        return m_nResult;
    if (pass.bOpen)
        m_Blocks.Add(pass.current);

    if (limit < m_nTop)
        return m_nResult = eHexOverLimit;
    if (rules.unCodeEndAddr + 1 < m_nTop)
        return m_nResult = eHexOverCodeEnd;
    if (pass.bForbidden)
        return m_nResult = eHexForbidden;
    MergeBlocks(m_Blocks);
    return m_nResult = eHexOk;
}

// Joins every block to the block that ends where it starts, as often as possible. The joined block
// takes the place of the later of the two in the list, so the result keeps the order of the last
// block of each chain. A map from end address to blocks keeps this linear in the number of blocks
// (a scan that restarts after every join would be cubic).
void CHexReader::MergeBlocks(CSafeVector<HexBlock>& blocks)
{
    const int n = blocks.GetSize();
    std::vector<HexBlock> vItems;
    vItems.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        vItems.push_back(blocks.GetAt(i));

    std::vector<bool> vAlive(vItems.size(), true);
    std::map<UINT, std::set<size_t>> byEnd;
    for (size_t i = 0; i < vItems.size(); ++i)
        byEnd[vItems[i].nStart + vItems[i].nLength].insert(i);

    bool bJoined = false;
    for (size_t i = 0; i < vItems.size(); ++i) {
        if (!vAlive[i])
            continue;
        for (;;) {
            auto it = byEnd.find(vItems[i].nStart);
            if (it == byEnd.end())
                break;
            size_t j = SIZE_MAX;
            for (size_t k : it->second)
                if (k != i) {
                    j = k;
                    break;
                }
            if (j == SIZE_MAX)
                break;
            // The joined block ends where block i ended, so its entry in the end map stays.
            vItems[i].nStart = vItems[j].nStart;
            vItems[i].nLength += vItems[j].nLength;
            vAlive[j] = false;
            it->second.erase(j);
            bJoined = true;
        }
    }
    if (!bJoined)
        return;
    blocks.RemoveAll();
    for (size_t i = 0; i < vItems.size(); ++i)
        if (vAlive[i])
            blocks.Add(vItems[i]);
}
