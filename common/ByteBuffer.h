// CByteBuffer: one owned block of bytes and its size. Alloc replaces the block (contents undefined);
// a failed Alloc leaves no block and size 0. Not copyable; movable.
#pragma once
#include "platform/WinTypes.h"

class CByteBuffer {
public:
    CByteBuffer() = default;
    ~CByteBuffer() { Free(); }
    CByteBuffer(const CByteBuffer&) = delete;
    CByteBuffer& operator=(const CByteBuffer&) = delete;
    CByteBuffer(CByteBuffer&& other) noexcept;
    CByteBuffer& operator=(CByteBuffer&& other) noexcept;

    void Alloc(int len);
    BYTE* GetData() const { return m_pData; }
    int GetSize() const { return m_pData ? m_nSize : 0; }
    void Free();

private:
    BYTE* m_pData = nullptr;
    int m_nSize = 0;
};
