#include "platform/shm/SharedBlock.h"

#include <cstring>
#include <string>

int CSharedBlock::Create(const char* pszName, DWORD dwSize)
{
    if (pszName == nullptr || *pszName == '\0' || dwSize == 0) {
        Close();
        return 0;
    }
    const std::string name(pszName, strnlen(pszName, kMaxName));
    // Making it again by the same name is opening the same memory: keep the view there is.
    if (m_Segment.IsOpen() && m_dwSize == dwSize && m_Segment.Name() == platform::shm::ObjectName(name))
        return 1;
    Close();
    if (!m_Segment.Create(name, dwSize))
        return 0;
    std::memcpy(m_szName, name.c_str(), name.size() + 1);
    m_dwSize = dwSize;
    return 1;
}

void CSharedBlock::Close()
{
    m_Segment.Close();
    m_szName[0] = '\0';
    m_dwSize = 0;
}
