// CFlashLoad: one run of CFlashSession::FlashLoad, the IDE's flash item 20: programming, verification
// and the final configuration write, then the final reset. The blocks come from a CLoadBlockSource;
// the steps below walk them once for every kind.
//
// Results as FlashLoad gives them: 0 success; 1 a failure before or while programming; otherwise the
// failing address of the verification or of the configuration (never 0).
#pragma once
#include <vector>

#include "common/HostLink.h"
#include "flash/LoadBlockSource.h"
#include "platform/WinTypes.h"

class CFlashSession;
class CIcInfo;
class COzDriver;

class CFlashLoad {
public:
    explicit CFlashLoad(CFlashSession& session);
    CFlashLoad(const CFlashLoad&) = delete;
    CFlashLoad& operator=(const CFlashLoad&) = delete;

    // bKeepTarget: the target stays connected at the end.
    int Run(bool bKeepTarget);

private:
    UINT Load();
    void FillVectorBytes();
    bool Program();
    bool ProgramBlocks();
    bool WriteBlock(const LoadBlock& block, BYTE flags);
    UINT Verify();
    bool VerifyBlocks(const std::vector<BYTE>& readBack, bool& bRetried, UINT& nFailStart);
    bool VerifyBlock(const LoadBlock& block, const std::vector<BYTE>& readBack, bool& bRetried);
    UINT Configure(std::vector<BYTE>& readBack, BOOL bRead, bool bRetried);
    bool MergedConfiguration(std::vector<BYTE>& readBack, BOOL bRead, bool bRetried, BYTE* newCfg, UINT& nReadAddr);
    bool ReadConfiguration(const std::vector<BYTE>& readBack, BOOL bRead, BYTE* cfg, UINT& nReadAddr);
    void MergeConfiguration(const BYTE* cfg, BYTE* newCfg);
    UINT WriteFinalConfiguration(const BYTE* newCfg);
    bool WriteConfigurationWord(const BYTE* newCfg);
    bool WriteConfigurationBytes(const BYTE* newCfg, bool b2Byte);
    // False when the board refused a command of the reset: the chip was not started on what was loaded.
    bool FinalReset();
    void Finish(bool bKeepTarget);

    CFlashSession& m_Session;
    CIcInfo* m_pChip;
    COzDriver* m_pIce;
    const HostLinkRecord& m_Link;
    UINT m_dwOpt;
    CLoadBlockSource m_Source;
    UINT m_nBytes = 0;  // programmed, then verified
};
