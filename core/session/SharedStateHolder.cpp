/*
 * Makes the three named shared blocks and, once the state block is mapped, fills its two path
 * fields with the module that holds this code and the running executable. Byte writes into the
 * state block go through one helper that does nothing while the block is unmapped.
 */
#include "core/session/SharedStateHolder.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/ModulePath.h"

namespace {

// A path into its field, cut so that the field always ends in a NUL.
void PutPath(BYTE* pField, const std::string& path)
{
    // At most kPathField - 1 bytes are copied, so a 1500-character path keeps its first 1023 and
    // the field's last byte is always zero.
    const std::size_t n = std::min<std::size_t>(path.size(), CSharedStateHolder::kPathField - 1);
    std::memcpy(pField, path.data(), n);
    std::memset(pField + n, 0, CSharedStateHolder::kPathField - n);
}

}  // namespace

// The blocks are closed in the reverse of the order CreateBlocks makes them.
CSharedStateHolder::~CSharedStateHolder()
{
    m_TarmelBlock.Close();
    m_PathBlock.Close();
    m_StateBlock.Close();
}

void CSharedStateHolder::CreateBlocks()
{
    m_StateBlock.Create("structHalvorinState", kStateBlockSize);
    m_PathBlock.Create("m_structHalvorinPath", kPathBlockSize);
    m_TarmelBlock.Create("structTarmelState", kTarmelBlockSize);
    BYTE* pState = m_StateBlock.GetData();
    if (!pState)
        return;
    // The module is found from the address of PutPath, so the path is that of the library holding
    // this code, not of the program that loaded it.
    PutPath(pState + kDriverPathOffset, platform::GetModulePath(reinterpret_cast<const void*>(&PutPath)));
    PutPath(pState + kHostPathOffset, platform::GetExecutablePath());
}

void CSharedStateHolder::SetStateByte(DWORD dwOffset, BYTE byValue)
{
    if (BYTE* pState = m_StateBlock.GetData())
        pState[dwOffset] = byValue;
}
