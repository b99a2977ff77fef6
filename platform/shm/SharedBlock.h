// Named shared-memory blocks that the maker's companion programs open by name: the shared state blocks
// of the central object and the LCD editor's segments.
//
//   CSharedBlock::Create(name, size)  makes the block, or opens it when some process holds it already
//                                     (its contents are kept; a new block is zero-filled); 1 when the
//                                     view is mapped, 0 otherwise. A block that is already mapped under
//                                     the same name and size stays as it is; any other mapping is closed
//                                     first. Names are cut to 259 characters.
//   Close()                           unmaps and lets go (the block goes with its last holder)
//   GetData()                         the view, null while nothing is mapped: check it before writing
//   GetSize(), GetName()              the mapped size (0 while unmapped) and the name
//   CShareMemory                      a 260-byte segment of the LCD editor link: Create(name)
//
// Who else can open a block, and the system's names: platform/shm/SharedSegment.h.
#pragma once
#include "platform/WinTypes.h"
#include "platform/shm/SharedSegment.h"

class CSharedBlock {
public:
    static constexpr int kMaxName = 259;

    CSharedBlock() = default;
    ~CSharedBlock() { Close(); }
    CSharedBlock(const CSharedBlock&) = delete;
    CSharedBlock& operator=(const CSharedBlock&) = delete;

    int Create(const char* pszName, DWORD dwSize);
    void Close();
    BYTE* GetData() const { return static_cast<BYTE*>(m_Segment.Data()); }
    DWORD GetSize() const { return m_dwSize; }
    const char* GetName() const { return m_szName; }

private:
    platform::shm::Segment m_Segment;
    char m_szName[kMaxName + 1] = {};
    DWORD m_dwSize = 0;
};

class CShareMemory : public CSharedBlock {
public:
    static constexpr DWORD kSegmentSize = 260;

    int Create(const char* pszName) { return CSharedBlock::Create(pszName, kSegmentSize); }
};
