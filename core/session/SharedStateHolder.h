// CSharedStateHolder: the central object's named shared blocks, which the maker's companion programs
// open by name to follow the driver.
//
//   "structHalvorinState"  (2050 bytes) byte 0 the host state (HOST_STATE_*), byte 1 the show-updater
//                          switch, from offset 2 the driver library's path and from offset 1026 the host
//                          program's path, each NUL-terminated within its 1024 bytes
//   "m_structHalvorinPath" (520 bytes) and "structTarmelState" (1124 bytes): made, never touched here
//
// Bind then CreateBlocks on every set-up (making the blocks again opens the same memory); SetHostState
// and SetShowUpdater write one byte each and do nothing while the block is not mapped. The holder also
// owns a periodic worker that nothing starts, and the status-text hook of the progress reporter, which
// ignores the text.
#pragma once
#include "common/PeriodicThread.h"
#include "platform/WinTypes.h"
#include "platform/shm/SharedBlock.h"

class COzmiInfo;

inline constexpr BYTE HOST_STATE_NONE = 0;
inline constexpr BYTE HOST_STATE_DEBUGGING = 1;
inline constexpr BYTE HOST_STATE_DOWNLOAD_ONLY = 2;
inline constexpr BYTE HOST_STATE_SETTINGS = 3;

class CSharedStateHolder {
public:
    static constexpr DWORD kStateBlockSize = 2050;
    static constexpr DWORD kPathBlockSize = 520;
    static constexpr DWORD kTarmelBlockSize = 1124;
    static constexpr DWORD kHostStateOffset = 0;
    static constexpr DWORD kShowUpdaterOffset = 1;
    static constexpr DWORD kDriverPathOffset = 2;
    static constexpr DWORD kHostPathOffset = 1026;
    static constexpr DWORD kPathField = 1024;
    static_assert(kHostPathOffset + kPathField == kStateBlockSize);

    CSharedStateHolder() = default;
    ~CSharedStateHolder();
    CSharedStateHolder(const CSharedStateHolder&) = delete;
    CSharedStateHolder& operator=(const CSharedStateHolder&) = delete;

    void Bind(COzmiInfo* pOwner) { m_pOwner = pOwner; }
    void CreateBlocks();
    void PostStatusText(const char* pszText) { (void)pszText; }

    void SetHostState(BYTE byState) { SetStateByte(kHostStateOffset, byState); }
    void SetShowUpdater(BYTE byShow) { SetStateByte(kShowUpdaterOffset, byShow); }
    CSharedBlock& StateBlock() { return m_StateBlock; }

private:
    void SetStateByte(DWORD dwOffset, BYTE byValue);

    CSharedBlock m_StateBlock;
    CSharedBlock m_PathBlock;
    CSharedBlock m_TarmelBlock;
    COzmiInfo* m_pOwner = nullptr;
    CPeriodicThread m_Worker;
};
