/*
 * Reads and writes the project option file, an INI file beside the output base, and its backup.
 * Each switch is a row of kOptionFileRows giving section, key, form and the field it fills through
 * a member pointer held in a variant; LoadOption and SaveOption walk the table, and std::visit
 * picks the matching StoreOption or OptionValue overload. SYSCFG is handled apart as hexadecimal
 * text and checked against the backup on load. ProjectOptionsIO is the entry for both directions
 * and creates the file first.
 */
#include "core/session/ProjectOptionFile.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <variant>

#include "chipdb/IcInfo.h"
#include "chipdb/OptionRules.h"
#include "common/IniFile.h"
#include "core/session/COzmiInfo.h"
#include "core/session/ProjectPaths.h"
#include "platform/Format.h"
#include "platform/Path.h"
#include "platform/TextFile.h"

// The loads copy these arrays with the project's sizes from the chip's arrays, so the sizes must
// match.
static_assert(sizeof(COzmiInfo::m_OptionBytes) == sizeof(CIcInfo::FIRST));
static_assert(sizeof(COzmiInfo::m_SysCfg) == sizeof(CIcInfo::SYSCFG));

std::string ProjectOptionFilePath()
{
    // With no output base there is no path, and the empty result makes CreateProjectOptionFile and
    // ProjectOptionsIO give up.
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

bool CreateProjectOptionFile(const std::string& path)
{
    if (path.empty())
        return false;
    platform::TextFile file;
    // Mode "a+" creates a missing file without truncating one that exists; both open and close
    // must succeed.
    return file.Open(path, "a+") && file.Close();
}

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
    explicit COptionFileIO(std::string path) : m_strPath(std::move(path)) { }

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
        // Missing or non-numeric text gives 0 and "12abc" gives 12; only the found flag tells a
        // missing key from a stored 0.
        value = static_cast<int>(std::strtol(text.c_str(), nullptr, 10));
        return bFound;
    }

    bool Write(const char* section, const char* key, const std::string& value)
    {
        // m_bFailed is sticky: after one failed write every later call still writes but returns
        // false, so a save reports a failure in any of its rows.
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

// How a key's decimal text and its field map onto each other.
enum EOptionForm {
    kSwitch,  // any number but 0 reads as 1
    kNumber,
    kNumberIfFound,  // a missing key keeps the field's value
    kInverted,       // 0 or missing reads as 1
    kOptionFlag,     // the IDE's option flag `uFlag`, as 0 or 1; written only
};

// The project's switches; a save writes the saved rows in this order (SYSCFG goes first, apart).
struct OptionFileRow {
    const char* pszSection;
    const char* pszKey;
    EOptionForm form;
    // monostate marks rows with no field (the kOptionFlag rows); the other alternatives reach a
    // byte or int of COzmiInfo, or an int of its m_Settings record.
    std::variant<std::monostate, BYTE COzmiInfo::*, int COzmiInfo::*, int ChipSettingsRecord::*> field;
    bool bSaved;
    UINT uFlag = 0;
};

// A load reads every row; a save writes only bSaved rows, so kKeyFlashErase, the three kNumber
// debug keys, kKeyDbgLog and both FunctionEnable keys are never written by the driver.
const OptionFileRow kOptionFileRows[] = {
    {kSectionDataState, kKeySysCfgAtkEnable, kSwitch, &COzmiInfo::m_bAtkEnable, true},
    {kSectionDataState, kKeyMultiLanguage, kSwitch, &COzmiInfo::m_bMultiLanguage, true},
    {kSectionDataState, kKeyForceErase, kSwitch, &COzmiInfo::m_bForceErase, true},
    {kSectionDataState, kKeyIrcfO, kSwitch, &COzmiInfo::m_bIrcfO, true},
    {kSectionDataState, kKeyShowIrcf, kSwitch, &COzmiInfo::m_bShowIrcf, true},
    {kSectionDataState, kKeyIceMess, kSwitch, &COzmiInfo::m_bIceMess, true},
    {kSectionDataState, kKeyMsgBoxBeforeDownload, kSwitch, &COzmiInfo::m_bShowMsgBoxBeforeDownload, true},
    {kSectionDataState, kKeyMsgBoxBeforeReadCode, kSwitch, &COzmiInfo::m_bShowMsgBoxBeforeReadCode, true},
    {kSectionDataState, kKeyUnlockProtectPlusErase, kSwitch, &COzmiInfo::m_bUnlockProtectPlusErase, true},
    {kSectionDataState, kKeyFlashErase, kSwitch, &COzmiInfo::m_bFlashE, false},
    {kSectionDataState, kKeyFlashProgram, kOptionFlag, {}, true, OPT_PROGRAM},
    {kSectionDataState, kKeyFlashVerify, kOptionFlag, {}, true, OPT_VERIFY},
    // A project that never stored the ID-read settings keeps those of the chip-information XML.
    {kSectionDataState, kKeyReadIdRetryCount, kNumberIfFound, &ChipSettingsRecord::READID_RETRY_COUNT, true},
    {kSectionDataState, kKeyReadIdDelayTime, kNumberIfFound, &ChipSettingsRecord::READID_DELAY_TIME, true},
    {kSectionDataState, kKeyCompileWithMakeOzmi, kSwitch, &COzmiInfo::m_bCompileWithMakeOzmi, true},

    {kSectionDebugState, kKeyDbgOzmiCopyFile, kNumber, &COzmiInfo::m_nDbgOzmiCopyFile, false},
    {kSectionDebugState, kKeyDbgLog, kSwitch, &COzmiInfo::m_bDbgLog, false},
    {kSectionDebugState, kKeyDbgOzdFileNoEncrypt, kNumber, &COzmiInfo::m_nDbgOzdFileNoEncrypt, false},
    {kSectionDebugState, kKeyDbgSkipReadId, kNumber, &COzmiInfo::m_nDbgSkipReadId, false},
    {kSectionDebugState, kKeySkipReadPc, kSwitch, &COzmiInfo::m_bSkipReadPc, true},
    {kSectionDebugState, kKeySkipReadXram, kSwitch, &COzmiInfo::m_bSkipReadXram, true},
    {kSectionDebugState, kKeySkipReadSfr, kSwitch, &COzmiInfo::m_bSkipReadSfr, true},
    {kSectionDebugState, kKeySkip33To3ACheck, kSwitch, &COzmiInfo::m_bSkip33To3ACheck, true},

    {kSectionFunctionEnable, kKeyPageLock12K, kInverted, &COzmiInfo::m_bPageLock12K, false},
    {kSectionFunctionEnable, kKeyPageLockEnd4K, kSwitch, &COzmiInfo::m_bPageLockEnd4K, false},
};

// The overloads mirror the variant's alternatives; the monostate one lets std::visit compile for
// kOptionFlag rows, which LoadOption returns from before storing.
void StoreOption(COzmiInfo&, std::monostate, int) { }
void StoreOption(COzmiInfo& o, BYTE COzmiInfo::*p, int value) { o.*p = static_cast<BYTE>(value); }
void StoreOption(COzmiInfo& o, int COzmiInfo::*p, int value) { o.*p = value; }
void StoreOption(COzmiInfo& o, int ChipSettingsRecord::*p, int value) { o.m_Settings.*p = value; }

int OptionValue(const COzmiInfo&, std::monostate) { return 0; }
int OptionValue(const COzmiInfo& o, BYTE COzmiInfo::*p) { return o.*p; }
int OptionValue(const COzmiInfo& o, int COzmiInfo::*p) { return o.*p; }
int OptionValue(const COzmiInfo& o, int ChipSettingsRecord::*p) { return o.m_Settings.*p; }

void LoadOption(COzmiInfo& o, const COptionFileIO& file, const OptionFileRow& row)
{
    int value = 0;
    const bool bFound = file.Find(row.pszSection, row.pszKey, value);
    // A kSwitch key holding 5 stores 1; a kInverted key missing or 0 stores 1 and holding 3 stores
    // 0; a missing kNumber key stores 0 over the field, while kNumberIfFound leaves the field as
    // it was.
    switch (row.form) {
    case kSwitch: value = value != 0 ? 1 : 0; break;
    case kInverted: value = value == 0 ? 1 : 0; break;
    case kNumberIfFound:
        if (!bFound)
            return;
        break;
    case kOptionFlag: return;
    case kNumber: break;
    }
    std::visit([&](auto field) { StoreOption(o, field, value); }, row.field);
}

void SaveOption(const COzmiInfo& o, COptionFileIO& file, const OptionFileRow& row, UINT dwOptFlags)
{
    if (!row.bSaved)
        return;
    // kOptionFlag rows write 1 or 0 from the IDE's flags; the other rows write their field's
    // current value.
    const int value = row.form == kOptionFlag
        ? ((dwOptFlags & row.uFlag) ? 1 : 0)
        : std::visit([&](auto field) { return OptionValue(o, field); }, row.field);
    file.Write(row.pszSection, row.pszKey, value);
}

// SYSCFG as the file holds it: the chip's option length of bytes (at most the eight the project keeps).
std::string FormatSysCfg(const CIcInfo& chip, const BYTE* pSysCfg)
{
    // IapOptionIndex sets how many bytes are written, capped at kOptionBytes: a value of 3 with
    // bytes 12, AB, 05 gives "12 AB 05 " with a trailing blank.
    const DWORD nBytes = std::min<DWORD>(chip.IapOptionIndex, kOptionBytes);
    std::string text;
    for (DWORD i = 0; i < nBytes; ++i)
        text += platform::Format("%02X ", pSysCfg[i]);
    return text;
}

bool SaveOptionFile(COzmiInfo& o, CIcInfo& chip, COptionFileIO& file, const std::string& strBackup)
{
    // A save takes SYSCFG from the chip's working bytes, not from m_SysCfg as last loaded, so what
    // the chip object holds is what gets stored.
    std::memcpy(o.m_SysCfg, chip.SYSCFG, sizeof o.m_SysCfg);
    const std::string strSysCfg = FormatSysCfg(chip, o.m_SysCfg);
    file.Write(kSectionDataState, kKeySysCfg, strSysCfg);
    // The backup only keeps a copy; one that cannot be written is skipped.
    SetIniValue(strBackup.c_str(), kSectionDataState, kKeySysCfg, strSysCfg.c_str());

    // Program and verify are forced on in the IDE's options before the rows are written, so both
    // flag rows always store 1; without an options record the same two flags are used.
    UINT dwFlags = OPT_PROGRAM | OPT_VERIFY;
    if (HostOptionValues* pOptions = o.m_HostRefs.pOptions) {
        pOptions->dwOptFlags |= OPT_PROGRAM | OPT_VERIFY;
        dwFlags = pOptions->dwOptFlags;
    }
    for (const OptionFileRow& row : kOptionFileRows)
        SaveOption(o, file, row, dwFlags);
    return !file.Failed();
}

// Blank-separated hexadecimal bytes, as a save writes them.
bool IsHexByteList(const std::string& text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        if (IsOptionByteSeparator(text[i])) {
            ++i;
            continue;
        }
        // Separators may lead or repeat; each run of other characters must be one or two hex
        // digits: "00 43" passes, "043" and "0x43" fail, and empty text passes.
        std::size_t nDigits = 0;
        for (; i < text.size() && !IsOptionByteSeparator(text[i]); ++i, ++nDigits)
            if (!std::isxdigit(static_cast<unsigned char>(text[i])))
                return false;
        if (nDigits > 2)
            return false;
    }
    return true;
}

// Without SYSCFG in the file the project keeps the chip's working bytes, never those of an earlier
// project or chip. Bytes that are not hexadecimal are refused with their line: read as numbers they
// would give option bytes nobody chose.
bool LoadSysCfg(COzmiInfo& o, CIcInfo& chip, const COptionFileIO& file, std::string& problem)
{
    std::string strSysCfg;
    file.Text(kSectionDataState, kKeySysCfg, strSysCfg);
    if (!IsHexByteList(strSysCfg)) {
        problem = platform::Format("%s = %s\nThe option bytes must be hexadecimal bytes, such as \"00 43\".\n",
                                   kKeySysCfg, strSysCfg.c_str());
        return false;
    }
    // Text of zero or one character, such as "5", counts as no SYSCFG and the chip's bytes are
    // kept; either way the result is copied back so chip and project agree.
    if (strSysCfg.size() > 1)
        chip.ParseHexBytes(strSysCfg.c_str(), o.m_SysCfg);
    else
        std::memcpy(o.m_SysCfg, chip.SYSCFG, sizeof o.m_SysCfg);
    std::memcpy(chip.SYSCFG, o.m_SysCfg, sizeof o.m_SysCfg);
    return true;
}

// The backup's first two SYSCFG bytes must agree with the file's; a missing backup is created empty.
void CheckSysCfgBackup(COzmiInfo& o, const CIcInfo& chip, const std::string& strBackup)
{
    o.m_MainLog.LogPrintf("_ozd.bak path:%s\n", strBackup.c_str());
    if (platform::FileExists(strBackup)) {
        std::string strBackupCfg;
        if (COptionFileIO(strBackup).Text(kSectionDataState, kKeySysCfg, strBackupCfg)) {
            BYTE backupCfg[kOptionBytes];
            // Prefilled from the loaded bytes before the backup text is parsed into it; only bytes
            // 0 and 1 are compared, and a mismatch only warns while the load still succeeds.
            std::memcpy(backupCfg, o.m_SysCfg, sizeof backupCfg);
            chip.ParseHexBytes(strBackupCfg.c_str(), backupCfg);
            if (backupCfg[0] != o.m_SysCfg[0] || backupCfg[1] != o.m_SysCfg[1])
                o.ShowChipMessage(o.MessageText("ConfigWordMismatch"));
        }
    } else {
        platform::TextFile backup;
        if (backup.Open(strBackup, "w+"))
            backup.Close();
    }
}

// What the chip data, a new file and the IDE's flags make of the switches just read.
void ApplyLoadedSwitches(COzmiInfo& o, const CIcInfo& chip)
{
    // Forcing is checked after disabling, so a chip setting both ends with m_bIrcfO = 1.
    if (chip.SystemConfig.DisableOverwriteFIRC)
        o.m_bIrcfO = 0;
    if (chip.SystemConfig.ForceleOverwriteFIRC)
        o.m_bIrcfO = 1;
    // A file just created holds no keys, so ICE_MESS read 0; a new project turns it on.
    if (o.m_bOptionFileNew)
        o.m_bIceMess = 1;
    o.m_MainLog.SetEnable(o.m_bDbgLog != 0);
    o.m_Log2.SetEnable(o.m_bDbgLog != 0);
    if (HostOptionValues* pOptions = o.m_HostRefs.pOptions) {
        // Each load clears erase and sets program and verify in the IDE's options, whatever the
        // file said.
        pOptions->dwOptFlags &= ~OPT_ERASE;
        pOptions->dwOptFlags |= OPT_PROGRAM | OPT_VERIFY;
    }
}

bool LoadOptionFile(COzmiInfo& o, CIcInfo& chip, const COptionFileIO& file, const std::string& strBackup,
                    std::string& problem)
{
    for (const OptionFileRow& row : kOptionFileRows)
        LoadOption(o, file, row);
    if (!LoadSysCfg(o, chip, file, problem))
        return false;
    CheckSysCfgBackup(o, chip, strBackup);
    ApplyLoadedSwitches(o, chip);
    return true;
}

}  // namespace

bool COzmiInfo::ProjectOptionsIO(bool bLoad, std::string* pProblem)
{
    if (!m_pChipInfo)
        return false;
    CIcInfo& chip = *m_pChipInfo;
    const std::string strFile = ProjectOptionFilePath();
    const std::string strBackup = ProjectOptionBackupPath();
    if (strFile.empty())
        return false;
    // A missing file marks the project new and seeds SYSCFG and the option choices from the chip;
    // the load that follows finds no SYSCFG key and keeps those chip bytes.
    if (!platform::FileExists(strFile)) {
        m_bOptionFileNew = 1;
        std::memcpy(m_SysCfg, chip.SYSCFG, sizeof m_SysCfg);
        std::memcpy(m_OptionBytes, chip.FIRST, sizeof m_OptionBytes);
    }
    if (!CreateProjectOptionFile(strFile))
        return false;

    COptionFileIO file(strFile);
    if (!bLoad)
        return SaveOptionFile(*this, chip, file, strBackup);
    std::string problem;
    if (LoadOptionFile(*this, chip, file, strBackup, problem))
        return true;
    // The problem text is handed out only for a refused load; a missing chip, path or file leaves
    // *pProblem untouched.
    if (pProblem)
        *pProblem = problem;
    return false;
}
