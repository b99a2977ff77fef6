// CLoadBlockSource: where the blocks of a flash load (CFlashSession::FlashLoad) come from. The load's
// three ways differ only here; the program and verify walks are written once over it:
//
//   eHexBlocks    a download the driver asked for: the HEX reader's blocks, each at its address in
//                 the reader's image; verified against one read of the whole flash
//   eIdeSegments  the IDE's flash segments, walked through its callback; each is read back on its own
//   eCodeImage    with the on-chip CRC16: the whole code area of the reader's image, which holds the
//                 checksum; the IDE's segments are only checked against the code-range rules first
//
// When the reader's image holds the on-chip CRC16 (it lies past the code end), the blocks of either
// reader kind end with its bytes: a download that left them out would leave the chip failing its own
// check at reset.
#pragma once
#include <functional>
#include <vector>

#include "common/HostLink.h"
#include "platform/WinTypes.h"

class CHexReader;

struct LoadBlock {
    UINT nStart = 0;              // first address (an IDE segment's code-space byte lies above 0xFFFFFF)
    const BYTE* pData = nullptr;  // the block's bytes
    UINT nLength = 0;
    // The progress after a block: (bytes done + nPercentBias) of nPercentTotal.
    UINT nPercentBias = 0;
    UINT nPercentTotal = 0;
    // Set: the block lies at nStart in this image and goes to the chip in whole write units.
    const BYTE* pUnitImage = nullptr;
    // The on-chip CRC16's bytes, which the code-range rules keep the program off.
    bool bChecksum = false;
};

class CLoadBlockSource {
public:
    enum Kind { eHexBlocks, eIdeSegments, eCodeImage };
    using Visit = std::function<bool(const LoadBlock&)>;

    // nCodeSize: the bytes of the code area; bWholeUnits: the chip writes units of 4 bytes or more;
    // checksumAt: the addresses of the on-chip CRC16 bytes the reader's image holds (none: empty).
    CLoadBlockSource(Kind kind, CHexReader& reader, const HostLinkRecord& link, UINT nCodeSize, bool bWholeUnits,
                     std::vector<UINT> checksumAt);

    Kind GetKind() const { return m_Kind; }
    // Visits the blocks in order until visit returns false; false then.
    bool Walk(const Visit& visit) const;
    // The IDE's segments, whatever the kind.
    bool WalkSegments(const Visit& visit) const;

    // The flags a block is written with: the code image passed its checks on the segments, and the
    // checksum bytes are no program's.
    BYTE WriteFlags(const LoadBlock& block) const;
    // Verified against one read of the whole flash (else each block is read back on its own, with retries).
    bool VerifiesAgainstReadBack() const { return m_Kind != eIdeSegments; }
    // The verification of the code image reports no progress.
    bool VerifyReportsProgress() const { return m_Kind != eCodeImage; }
    // The address a failed verification of the block reports: the code image names the first segment.
    UINT VerifyFailAddress(const LoadBlock& block) const;

private:
    bool WalkReader(const Visit& visit) const;
    bool WalkChecksum(const Visit& visit) const;

    Kind m_Kind;
    CHexReader& m_Reader;
    HostCallbackFn m_pfnCallback;
    UINT m_nCodeSize;
    bool m_bWholeUnits;
    std::vector<UINT> m_ChecksumAt;
};
