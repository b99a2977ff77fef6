/*
 * Move construction and move assignment leave the source empty. Alloc always frees first, so a
 * negative length or a failed allocation ends with no block and size 0.
 */
#include "common/ByteBuffer.h"

#include <new>
#include <utility>

CByteBuffer::CByteBuffer(CByteBuffer&& other) noexcept
    : m_pData(std::exchange(other.m_pData, nullptr)), m_nSize(std::exchange(other.m_nSize, 0))
{
}

CByteBuffer& CByteBuffer::operator=(CByteBuffer&& other) noexcept
{
    if (this != &other) {
        Free();
        m_pData = std::exchange(other.m_pData, nullptr);
        m_nSize = std::exchange(other.m_nSize, 0);
    }
    return *this;
}

void CByteBuffer::Alloc(int len)
{
    Free();
    if (len < 0)
        return;
    m_pData = new (std::nothrow) BYTE[static_cast<std::size_t>(len)];
    m_nSize = m_pData ? len : 0;
}

void CByteBuffer::Free()
{
    delete[] m_pData;
    m_pData = nullptr;
    m_nSize = 0;
}
