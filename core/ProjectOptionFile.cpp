/*
 * Reads and writes the project's option file, an INI file named after the output base, and a
 * backup copy beside it. ProjectOptionsIO saves (bLoad false) or loads COzmiInfo's switches,
 * SYSCFG bytes and ID-read settings through COptionFileIO, which turns values into and out of
 * decimal text and remembers whether any write failed. When no output base is set, both paths are
 * empty and every writer here returns false without touching a file. Saving first takes the chip's
 * SYSCFG into the object. Loading writes the file's SYSCFG back into the chip and compares its
 * first two bytes with the backup's.
 */
#include "core/ProjectOptionFile.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "chipdb/IcInfo.h"
#include "core/COzmiInfo.h"
#include "core/ProjectPaths.h"
#include "common/IniFile.h"
#include "platform/Format.h"
#include "platform/Path.h"
#include "platform/TextFile.h"

// SYSCFG and the option bytes are copied between the object and the chip with memcpy of the
// object's size, so both sides must match.
static_assert(sizeof(COzmiInfo::m_OptionBytes) == sizeof(CIcInfo::FIRST));
static_assert(sizeof(COzmiInfo::m_SysCfg) == sizeof(CIcInfo::SYSCFG));

std::string ProjectOptionFilePath()
{
    if (gstrOutputBase.empty())
        return {};
    return platform::ToNativePath(gstrOutputBase) + kOptionFileSuffix;
}

std::string ProjectOptionBackupPath()
{
    if (gstrOutputBase.empty())
        return {};
    return platform::ToNativePath(gstrOutputBase) + kOptionBackupSuffix;
}

// Mode "a+" creates a missing file without truncating an existing one; the result is true only
// when both the open and the close succeed.
bool CreateProjectOptionFile(const std::string& path)
{
    if (path.empty())
        return false;
    platform::TextFile file;
    return file.Open(path, "a+") && file.Close();
}

// The file is created before the value is set, so the INI writer always has a file; without an
// output base the result is FALSE.
BOOL WriteProjectOption(const char* section, const char* key, const char* value)
{
    const std::string path = ProjectOptionFilePath();
    if (!CreateProjectOptionFile(path))
        return FALSE;
    return SetIniValue(path.c_str(), section, key, value);
}

namespace {

// One file of the project: its switches read and written as decimal text.
class COptionFileIO {
public:
    explicit COptionFileIO(std::string path) : m_strPath(std::move(path)) {}

    // The text of a key; false (text "") when the key is missing.
    bool Text(const char* section, const char* key, std::string& text) const
    {
        return GetIniValue(m_strPath.c_str(), section, key, text) != FALSE;
    }
    // The decimal value of a key; false (value 0) when the key is missing.
    bool Find(const char* section, const char* key, int& value) const
    {
        std::string text;
        const bool bFound = Text(section, key, text);
        // Missing or non-numeric text parses as 0, and trailing text is dropped, so "12ab" gives
        // 12.
        value = static_cast<int>(std::strtol(text.c_str(), nullptr, 10));
        return bFound;
    }
    int Number(const char* section, const char* key) const
    {
        int value = 0;
        Find(section, key, value);
        return value;
    }
    // Any nonzero number, such as 2 or -1, reads as 1.
    BYTE Switch(const char* section, const char* key) const { return Number(section, key) != 0 ? 1 : 0; }

    bool Write(const char* section, const char* key, const std::string& value)
    {
        // The failure is sticky: after one failed write, later successful writes still return
        // false, so Failed tells whether any write of the save failed.
        if (!SetIniValue(m_strPath.c_str(), section, key, value.c_str()))
            m_bFailed = true;
        return !m_bFailed;
    }
    bool Write(const char* section, const char* key, int value) { return Write(section, key, std::to_string(value)); }

    bool Failed() const { return m_bFailed; }

private:
    std::string m_strPath;
    bool m_bFailed = false;
};

// SYSCFG as the file holds it: the chip's option length of bytes (at most the eight the project keeps).
std::string FormatSysCfg(const CIcInfo& chip, const BYTE* pSysCfg)
{
    // The bytes 0x12, 0x34 and 0x56 with an option length of 3 give "12 34 56 ", trailing space
    // included.
    const DWORD nBytes = std::min<DWORD>(chip.IapOptionIndex, kOptionBytes);
    std::string text;
    for (DWORD i = 0; i < nBytes; ++i)
        text += platform::Format("%02X ", pSysCfg[i]);
    return text;
}

}  // namespace

// Returns false when there is no chip, no path, or the file cannot be created. Past that point a
// load always returns true, and a save returns whether every main-file write succeeded.
bool COzmiInfo::ProjectOptionsIO(bool bLoad)
{
    if (!m_pChipInfo)
        return false;
    CIcInfo& chip = *m_pChipInfo;
    const std::string strFile = ProjectOptionFilePath();
    const std::string strBackup = ProjectOptionBackupPath();
    if (strFile.empty())
        return false;
    // A new file is noted and seeded from the chip, so loading the empty file starts from the
    // chip's bytes.
    if (!platform::FileExists(strFile)) {
        m_bOptionFileNew = 1;
        std::memcpy(m_SysCfg, chip.SYSCFG, sizeof m_SysCfg);
        std::memcpy(m_OptionBytes, chip.FIRST, sizeof m_OptionBytes);
    }
    if (!CreateProjectOptionFile(strFile))
        return false;

    COptionFileIO file(strFile);
    HostOptionValues* pOptions = m_HostRefs.pOptions;

    if (!bLoad) {
        // The save always stores the chip's current SYSCFG, overwriting whatever the object held.
        std::memcpy(m_SysCfg, chip.SYSCFG, sizeof m_SysCfg);
        const std::string strSysCfg = FormatSysCfg(chip, m_SysCfg);
        file.Write(kSectionDataState, kKeySysCfg, strSysCfg);
        // The backup only keeps a copy; one that cannot be written is skipped.
        SetIniValue(strBackup.c_str(), kSectionDataState, kKeySysCfg, strSysCfg.c_str());

        file.Write(kSectionDataState, kKeySysCfgAtkEnable, m_bAtkEnable);
        file.Write(kSectionDataState, kKeyMultiLanguage, m_bMultiLanguage);
        file.Write(kSectionDataState, kKeyForceErase, m_bForceErase);
        file.Write(kSectionDataState, kKeyIrcfO, m_bIrcfO);
        file.Write(kSectionDataState, kKeyShowIrcf, m_bShowIrcf);
        file.Write(kSectionDataState, kKeyIceMess, m_bIceMess);
        file.Write(kSectionDataState, kKeyMsgBoxBeforeDownload, m_bShowMsgBoxBeforeDownload);
        file.Write(kSectionDataState, kKeyMsgBoxBeforeReadCode, m_bShowMsgBoxBeforeReadCode);
        file.Write(kSectionDataState, kKeyUnlockProtectPlusErase, m_bUnlockProtectPlusErase);

        // Program and verify are always written as 1: they are forced into the host's flags before
        // being read, or taken as the default when there are no host options.
        UINT dwFlags = OPT_PROGRAM | OPT_VERIFY;
        if (pOptions) {
            pOptions->dwOptFlags |= OPT_PROGRAM | OPT_VERIFY;
            dwFlags = pOptions->dwOptFlags;
        }
        file.Write(kSectionDataState, kKeyFlashProgram, (dwFlags & OPT_PROGRAM) ? 1 : 0);
        file.Write(kSectionDataState, kKeyFlashVerify, (dwFlags & OPT_VERIFY) ? 1 : 0);

        file.Write(kSectionDataState, kKeyReadIdRetryCount, m_Settings.READID_RETRY_COUNT);
        file.Write(kSectionDataState, kKeyReadIdDelayTime, m_Settings.READID_DELAY_TIME);
        file.Write(kSectionDataState, kKeyCompileWithMakeOzmi, m_bCompileWithMakeOzmi);

        file.Write(kSectionDebugState, kKeySkipReadPc, m_bSkipReadPc);
        file.Write(kSectionDebugState, kKeySkipReadXram, m_bSkipReadXram);
        file.Write(kSectionDebugState, kKeySkipReadSfr, m_bSkipReadSfr);
        file.Write(kSectionDebugState, kKeySkip33To3ACheck, m_bSkip33To3ACheck);
        return !file.Failed();
    }

    // This switch is inverted: a missing key or a stored 0 gives 1, and any nonzero value gives 0.
    m_bPageLock12K = file.Number(kSectionFunctionEnable, kKeyPageLock12K) == 0 ? 1 : 0;
    m_bPageLockEnd4K = file.Switch(kSectionFunctionEnable, kKeyPageLockEnd4K);

    // Without SYSCFG in the file the project keeps the chip's working bytes, never those of an earlier
    // project or chip.
    std::string strSysCfg;
    file.Text(kSectionDataState, kKeySysCfg, strSysCfg);
    // A text of one character or less counts as missing. Either way, the result then becomes the
    // chip's SYSCFG.
    if (strSysCfg.size() > 1)
        chip.ParseHexBytes(strSysCfg.c_str(), m_SysCfg);
    else
        std::memcpy(m_SysCfg, chip.SYSCFG, sizeof m_SysCfg);
    std::memcpy(chip.SYSCFG, m_SysCfg, sizeof m_SysCfg);
    m_bAtkEnable = file.Switch(kSectionDataState, kKeySysCfgAtkEnable);

    m_MainLog.LogPrintf("_ozd.bak path:%s\n", strBackup.c_str());
    if (platform::FileExists(strBackup)) {
        std::string strBackupCfg;
        if (COptionFileIO(strBackup).Text(kSectionDataState, kKeySysCfg, strBackupCfg)) {
            BYTE backupCfg[kOptionBytes];
            // The buffer starts as a copy of m_SysCfg, so any byte the backup's text does not set
            // compares equal. Only the first two bytes are checked.
            std::memcpy(backupCfg, m_SysCfg, sizeof backupCfg);
            chip.ParseHexBytes(strBackupCfg.c_str(), backupCfg);
            if (backupCfg[0] != m_SysCfg[0] || backupCfg[1] != m_SysCfg[1])
                ShowChipMessage(MessageText("ConfigWordMismatch"));
        }
    } else {
        platform::TextFile backup;
        // A missing backup is created empty; if it cannot be opened, the load goes on.
        if (backup.Open(strBackup, "w+"))
            backup.Close();
    }

    m_bMultiLanguage = file.Switch(kSectionDataState, kKeyMultiLanguage);
    m_bForceErase = file.Switch(kSectionDataState, kKeyForceErase);

    m_bIrcfO = file.Switch(kSectionDataState, kKeyIrcfO);
    if (chip.SystemConfig.DisableOverwriteFIRC)
        m_bIrcfO = 0;
    // The chip's switches override the file. Force is checked after Disable, so when both are set
    // the result is 1.
    if (chip.SystemConfig.ForceleOverwriteFIRC)
        m_bIrcfO = 1;
    m_bShowIrcf = file.Switch(kSectionDataState, kKeyShowIrcf);
    m_bIceMess = file.Switch(kSectionDataState, kKeyIceMess);
    if (m_bOptionFileNew)
        m_bIceMess = 1;
    m_bShowMsgBoxBeforeDownload = file.Switch(kSectionDataState, kKeyMsgBoxBeforeDownload);
    m_bShowMsgBoxBeforeReadCode = file.Switch(kSectionDataState, kKeyMsgBoxBeforeReadCode);
    m_bUnlockProtectPlusErase = file.Switch(kSectionDataState, kKeyUnlockProtectPlusErase);

    m_nDbgOzmiCopyFile = file.Number(kSectionDebugState, kKeyDbgOzmiCopyFile);
    m_bDbgLog = file.Switch(kSectionDebugState, kKeyDbgLog);
    // Only the main log and the second log follow the stored switch; the third log is not touched.
    m_MainLog.SetEnable(m_bDbgLog != 0);
    m_Log2.SetEnable(m_bDbgLog != 0);
    m_nDbgOzdFileNoEncrypt = file.Number(kSectionDebugState, kKeyDbgOzdFileNoEncrypt);
    m_nDbgSkipReadId = file.Number(kSectionDebugState, kKeyDbgSkipReadId);
    m_bSkipReadPc = file.Switch(kSectionDebugState, kKeySkipReadPc);
    m_bSkipReadSfr = file.Switch(kSectionDebugState, kKeySkipReadSfr);
    m_bSkipReadXram = file.Switch(kSectionDebugState, kKeySkipReadXram);
    m_bSkip33To3ACheck = file.Switch(kSectionDebugState, kKeySkip33To3ACheck);

    m_bFlashE = file.Switch(kSectionDataState, kKeyFlashErase);
    if (pOptions) {
        // On every load the host's flags lose erase and get program and verify, whatever the
        // file's erase switch says.
        pOptions->dwOptFlags &= ~OPT_ERASE;
        pOptions->dwOptFlags |= OPT_PROGRAM | OPT_VERIFY;
    }

    // A project that never stored the ID-read settings keeps those of the chip-information XML.
    int nValue = 0;
    // A key that is present overrides the chip-information value even when its text is not
    // numeric, in which case it gives 0.
    if (file.Find(kSectionDataState, kKeyReadIdRetryCount, nValue))
        m_Settings.READID_RETRY_COUNT = nValue;
    if (file.Find(kSectionDataState, kKeyReadIdDelayTime, nValue))
        m_Settings.READID_DELAY_TIME = nValue;
    m_bCompileWithMakeOzmi = file.Switch(kSectionDataState, kKeyCompileWithMakeOzmi);
    return true;
}
