// The project option file ("<output base>_.ozd", backup "<output base>_.ozd.bak"): its sections and keys,
// and the single-key write of the pages.
//
//   ProjectOptionFilePath()           the option file of the current output base; "" without one
//   ProjectOptionBackupPath()         its backup
//   CreateProjectOptionFile(path)     makes sure the file exists (created empty, never truncated)
//   WriteProjectOption(sec, key, v)   creates the file when needed, then writes the one key; FALSE when
//                                     either step fails (the file is then as it was)
//
// The central object loads and saves the whole file (COzmiInfo::ProjectOptionsIO). The names are a
// contract with existing project files and with every page that writes a single key: keep them exactly
// as they are. Keys are matched whole (IniFile.h), so SYSCFG and SYSCFG_ATK_ENABLE may stand in either
// order; the central object's save writes SYSCFG first.
//
// Values are decimal text ("%d"), except SYSCFG: the option bytes as "%02X " each. A missing key reads
// as 0, except FUNC_PAGE_LOCK_WITH_12K, which is stored inverted (0 or missing = 12K page lock on).
#pragma once
#include <string>

#include "platform/WinTypes.h"

inline constexpr char kOptionFileSuffix[] = "_.ozd";
inline constexpr char kOptionBackupSuffix[] = "_.ozd.bak";

inline constexpr char kSectionDataState[] = "Project Data state";
inline constexpr char kKeySysCfg[] = "SYSCFG";
inline constexpr char kKeySysCfgAtkEnable[] = "SYSCFG_ATK_ENABLE";
inline constexpr char kKeyMultiLanguage[] = "MULTI_LANGUAGE";
inline constexpr char kKeyForceErase[] = "FORCE_ERASE";
inline constexpr char kKeyIrcfO[] = "IRCF_O";
inline constexpr char kKeyShowIrcf[] = "SHOW_IRCF";
inline constexpr char kKeyIceMess[] = "ICE_MESS";
inline constexpr char kKeyApMess[] = "AP_MESS";
inline constexpr char kKeyMsgBoxBeforeDownload[] = "SHOWMSGBOX_BEFOREDOWNLOAD";
inline constexpr char kKeyMsgBoxBeforeReadCode[] = "SHOWMSGBOX_BEFOREREADCODE";
inline constexpr char kKeyUnlockProtectPlusErase[] = "UNLOCK_PROTECT_PLUS_ERASE";
inline constexpr char kKeyFlashErase[] = "Flash_E";
inline constexpr char kKeyFlashProgram[] = "Flash_P";
inline constexpr char kKeyFlashVerify[] = "Flash_V";
inline constexpr char kKeyReadIdRetryCount[] = "READID_RETRY_COUNT";
inline constexpr char kKeyReadIdDelayTime[] = "READID_DELAY_TIME";
inline constexpr char kKeyCompileWithMakeOzmi[] = "COMPILE_WITH_MAKEOZMI";
inline constexpr char kKeyCacheMem[] = "Cache_MEM";
inline constexpr char kKeyCacheCode[] = "Cache_Code";

inline constexpr char kSectionDebugState[] = "Project Debug state";
inline constexpr char kKeyDbgOzmiCopyFile[] = "DBG_OZMI_COPY_FILE";
inline constexpr char kKeyDbgLog[] = "DBG_LOG";
inline constexpr char kKeyDbgOzdFileNoEncrypt[] = "DBG_OZDFILE_NO_ENCRYPT";
inline constexpr char kKeyDbgSkipReadId[] = "DBG_SKIP_READ_ID";
inline constexpr char kKeySkipReadPc[] = "SKIP_READ_PC";
inline constexpr char kKeySkipReadSfr[] = "SKIP_READ_SFR";
inline constexpr char kKeySkipReadXram[] = "SKIP_READ_XRAM";
inline constexpr char kKeySkip33To3ACheck[] = "SKIP_33TO3A_CHECK";

inline constexpr char kSectionFunctionEnable[] = "Project Function Enable Section";
inline constexpr char kKeyPageLock12K[] = "FUNC_PAGE_LOCK_WITH_12K";
inline constexpr char kKeyPageLockEnd4K[] = "FUNC_PAGE_LOCK_WITH_END_4K";

inline constexpr char kSectionTouchState[] = "Project Touch state";
inline constexpr char kKeyTouchVarName[] = "Touch var name";
inline constexpr char kKeyTouchVarLen[] = "Touch var len";
inline constexpr char kKeyTouchVarBit[] = "Touch var bit";
inline constexpr char kKeyTouchValve[] = "Touch Valve";

inline constexpr char kSectionLcdState[] = "Project LCD state";
inline constexpr char kKeyLcdPatPath[] = "LCD pat path";
inline constexpr char kKeyLcdLcdPath[] = "LCD lcd path";
inline constexpr char kKeyLcdWinHwnd[] = "LCD win hwnd";
inline constexpr char kKeyLcdTick[] = "LCD TicK";
inline constexpr char kKeyLcdTimer[] = "LCD_TIMER";
inline constexpr char kKeyLcdView[] = "LCD_VIEW";

std::string ProjectOptionFilePath();
std::string ProjectOptionBackupPath();
bool CreateProjectOptionFile(const std::string& path);
BOOL WriteProjectOption(const char* section, const char* key, const char* value);
