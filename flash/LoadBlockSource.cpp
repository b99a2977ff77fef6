/*
 * Produces the blocks of a load by kind. The code-image kind yields one block covering the whole
 * code area of the reader's image. The hex kind yields one block per reader block, and both reader
 * kinds then append one block per run of checksum addresses. The IDE kind pulls segments one at a
 * time from the host callback. Every walk stops at the first visit that returns false.
 */
#include "flash/LoadBlockSource.h"

#include "flash/FlashCtrl.h"
#include "flash/HexReader.h"

// The callback is taken once, here: a null pointer to it leaves the IDE walk empty. The reader is
// held by reference, so its image and blocks are read at walk time.
CLoadBlockSource::CLoadBlockSource(Kind kind, CHexReader& reader, const HostLinkRecord& link, UINT nCodeSize,
                                   bool bWholeUnits, std::vector<UINT> checksumAt)
    : m_Kind(kind), m_Reader(reader), m_pfnCallback(link.ppfnCallback ? *link.ppfnCallback : nullptr),
      m_nCodeSize(nCodeSize), m_bWholeUnits(bWholeUnits), m_ChecksumAt(std::move(checksumAt))
{
}

bool CLoadBlockSource::Walk(const Visit& visit) const
{
    if (m_Kind == eIdeSegments)
        return WalkSegments(visit);
    // Checksum blocks follow only if every reader block was visited without a stop.
    return WalkReader(visit) && WalkChecksum(visit);
}

bool CLoadBlockSource::WalkReader(const Visit& visit) const
{
    const BYTE* image = m_Reader.GetImage();
    // One block at address 0, with bias 0 and the code size as its progress total.
    if (m_Kind == eCodeImage) {
        LoadBlock block;
        block.pData = image;
        block.nLength = m_nCodeSize;
        block.nPercentTotal = m_nCodeSize;
        return visit(block);
    }
    for (int i = 0; i < m_Reader.GetBlocks().GetSize(); ++i) {
        const HexBlock b = m_Reader.GetBlocks().GetAt(i);
        LoadBlock block;
        block.nStart = b.nStart;
        // HexBlock.pData points at address 0 of the image, so the block's own address is added
        // here.
        block.pData = image + b.nStart;
        block.nLength = b.nLength;
        block.nPercentBias = 1;
        block.nPercentTotal = m_Reader.GetTotal();
        block.pUnitImage = m_bWholeUnits ? image : nullptr;
        if (!visit(block))
            return false;
    }
    return true;
}

// Each run of adjacent checksum addresses is one block. An address the image does not reach gives a
// block without data, which no write takes.
bool CLoadBlockSource::WalkChecksum(const Visit& visit) const
{
    const BYTE* image = m_Reader.GetImage();
    for (std::size_t i = 0; i < m_ChecksumAt.size();) {
        LoadBlock block;
        block.nStart = m_ChecksumAt[i];
        block.nLength = 1;
        // Only ascending neighbours join. For {0x1FFE, 0x1FFF, 0x3000}, this gives a block at
        // 0x1FFE of length 2, then a block at 0x3000 of length 1.
        while (++i < m_ChecksumAt.size() && m_ChecksumAt[i] == block.nStart + block.nLength)
            ++block.nLength;
        // nStart is checked first, so the subtraction cannot wrap, and nStart + nLength is never
        // formed, so it cannot overflow.
        const bool bInImage =
            image && block.nStart < m_Reader.GetImageSize() && block.nLength <= m_Reader.GetImageSize() - block.nStart;
        block.pData = bInImage ? image + block.nStart : nullptr;
        block.pUnitImage = m_bWholeUnits && bInImage ? image : nullptr;
        block.bChecksum = true;
        if (!visit(block))
            return false;
    }
    return true;
}

bool CLoadBlockSource::WalkSegments(const Visit& visit) const
{
    if (m_pfnCallback == nullptr)
        return true;
    auto next = [this](HostFlashSegment* p) {
        // The callback receives the previous segment, null for the first one.
        auto* pNext = reinterpret_cast<HostFlashSegment*>(m_pfnCallback(HOST_CB_FLASHSEGMENT, p));
        // A segment of length 0 ends the walk the same way a null pointer does.
        return pNext && pNext->dwLength != 0 ? pNext : nullptr;
    };
    for (HostFlashSegment* p = next(nullptr); p; p = next(p)) {
        LoadBlock block;
        block.nStart = p->dwStart;
        block.pData = p->pData;
        block.nLength = p->dwLength;
        block.nPercentTotal = p->dwTotal;
        if (!visit(block))
            return false;
    }
    return true;
}

BYTE CLoadBlockSource::WriteFlags(const LoadBlock& block) const
{
    // The code image and checksum blocks take eFlagWrite; hex blocks and IDE segments take
    // eFlagAll.
    return m_Kind == eCodeImage || block.bChecksum ? static_cast<BYTE>(CFlashCtrl::eFlagWrite)
                                                   : static_cast<BYTE>(CFlashCtrl::eFlagAll);
}

UINT CLoadBlockSource::VerifyFailAddress(const LoadBlock& block) const
{
    if (m_Kind != eCodeImage || block.bChecksum)
        return block.nStart & 0xFFFFFF;
    UINT nFirst = 0;
    // Returning false stops after the first segment, so only its start is kept. With no segments,
    // the result is 0.
    WalkSegments([&nFirst](const LoadBlock& segment) {
        nFirst = segment.nStart;
        return false;
    });
    return nFirst;
}
