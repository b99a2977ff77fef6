// CHexReader: loads the project's Intel HEX output into a program image and lists the contiguous
// address ranges (HexBlock) that a download writes and verifies block by block.
//
//   AllocImage(size)          a new zero-filled image (the block list, which points into the old
//                             image, is emptied)
//   ReadHexFile(path, limit)  0 ok; 1 missing, not Intel HEX or malformed (GetError() names the file
//                             and the line; IsMissing() tells a file that could not be opened); 2 data
//                             at or past `limit` (not stored); 3 data past the chip's code end; 4 data
//                             in a page-lock error window (box shown)
//   GetBlocks()               the ranges of the last file read, each address in one of them; after
//                             result 0 touching ranges are joined
//   GetTotal()                the distinct addresses the data records gave
//
// Records 00 (data), 01 (end of file), 02 and 04 with an address of 0, and 03 and 05 (start addresses)
// are understood, the last four ignored: none of them holds program bytes; 16-bit addresses only. A
// record with a bad checksum, a byte count that disagrees with its line, another type, an extended
// segment or upper linear address that is not 0, a data byte past the image, a byte that an earlier
// record gave other data, an end record with data, or a line that is not a record is refused with
// result 1; so is a file without an end record. Nothing of a refused file is listed. The reader shows no text itself: the caller shows
// GetError(), and the debugger output gets a copy.
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/SafeVector.h"
#include "platform/WinTypes.h"

class CFlashSession;
struct HexRecord;

struct HexBlock {
    UINT nStart = 0;        // first address
    UINT nLength = 0;       // bytes
    BYTE* pData = nullptr;  // address 0 of the reader's image, valid until its next AllocImage
};

// The chip's limits as the reader applies them.
struct HexReadRules {
    UINT unCodeEndAddr = 0xFFFF;
    BOOL bLock12K = FALSE;  // page lock with 12K: the Checksum2 error window
    UINT un12KErrStart = 0;
    UINT un12KErrEnd = 0;
    BOOL bLockEnd4K = FALSE;  // page lock with End-4K: the Checksum1 error window
    UINT unEnd4KErrStart = 0;
    UINT unEnd4KErrEnd = 0;
};

class CHexReader {
public:
    enum { eHexOk = 0, eHexNotHex = 1, eHexOverLimit = 2, eHexOverCodeEnd = 3, eHexForbidden = 4 };

    CHexReader() = default;
    ~CHexReader() = default;
    CHexReader(const CHexReader&) = delete;
    CHexReader& operator=(const CHexReader&) = delete;

    void Bind(CFlashSession* pSession) { m_pSession = pSession; }
    void AllocImage(UINT size);

    // Reads with the limits of the bound chip and shows the page-lock box itself.
    int ReadHexFile(const char* path, UINT limit);
    // The same reading over text already in memory, with explicit limits and no box (`name` appears
    // in the error text).
    int ReadHexText(std::string_view text, UINT limit, const HexReadRules& rules, const char* name);

    static void MergeBlocks(CSafeVector<HexBlock>& blocks);

    CSafeVector<HexBlock>& GetBlocks() { return m_Blocks; }
    UINT GetTotal() const { return m_nTotal; }
    UINT GetTop() const { return m_nTop; }
    BYTE* GetImage() const { return m_pImage.get(); }
    UINT GetImageSize() const { return m_nImageSize; }
    const std::string& GetError() const { return m_strError; }
    // The result of the last read, and whether its file could not be opened at all.
    int GetResult() const { return m_nResult; }
    bool IsMissing() const { return m_bMissing; }
    // The last page-lock window hit (valid after result 4): window start, end and the address.
    void GetForbidden(UINT& start, UINT& end, UINT& address) const
    {
        start = m_nForbidStart;
        end = m_nForbidEnd;
        address = m_nForbidAddress;
    }

private:
    struct ReadPass;
    void StartRead();
    // The base of this read's line numbers in m_LineOf.
    UINT StartLineOwners(size_t nTextSize);
    // eHexOk after the end record; otherwise the refusal's result.
    int ReadRecords(std::string_view text, ReadPass& pass, const char* name);
    // Adds one byte the read has not had yet to the current block and to the total.
    void ExtendBlocks(ReadPass& pass, UINT address);
    void NotePageLock(ReadPass& pass, UINT address);
    // Stores a data record's bytes below the limit; "" or why the record is refused.
    std::string StoreData(ReadPass& pass, const HexRecord& rec);
    int Refuse(const char* name, int nLine, const std::string& reason);
    void SetError(const std::string& text);
    void LogError() const;  // into the bound session's main log

    CSafeVector<HexBlock> m_Blocks;
    UINT m_nTotal = 0;
    UINT m_nTop = 0;
    std::unique_ptr<BYTE[]> m_pImage;
    UINT m_nImageSize = 0;
    CFlashSession* m_pSession = nullptr;
    std::string m_strError;
    int m_nResult = eHexOk;
    bool m_bMissing = false;
    std::vector<UINT> m_LineOf;  // per image byte: m_nLineBase of its read + the line that stored it
    UINT m_nLineBase = 0;
    UINT m_nForbidStart = 0;
    UINT m_nForbidEnd = 0;
    UINT m_nForbidAddress = 0;
};
