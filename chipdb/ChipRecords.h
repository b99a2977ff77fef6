// Records of the chip database that the flash code and the dialogs read: option menus and option nodes
// of a chip description file, forced chips, chip-list entries with their notes, and the small records
// that CIcInfo keeps.
#pragma once
#include "common/SafeVector.h"
#include "platform/WinTypes.h"

#include <map>
#include <string>

constexpr int kOptionMenuBlock = 64;                  // records in the option-menu block
constexpr int kOptionMenuMax = kOptionMenuBlock - 1;  // the record after the last menu stays empty
constexpr int kOptionMenuValues = 65;
constexpr int kOptionBytes = 8;

// One option menu of [MENU]/[ITEM]/[DIPSWITCH]. A record whose title is empty ends the list.
struct OptionMenuItem {
    char szTitle[128] = {};  // "%02d. %s" when the file has more than one menu
    int nTitleLen = 0;
    char szItem[1024] = {};              // the [ITEM] line: choices separated by the byte 0x01
    int nItemLen = 0;                    // bytes stored, terminating zero included
    int nChoiceCount = 0;                // non-empty choices
    int nMask = 0;                       // -1 when the menu has no [DIPSWITCH] line
    int nByteIndex = 0;                  // option byte the menu sets, always below kOptionBytes
    int nValue[kOptionMenuValues] = {};  // value of choice 1, 2, ...
    CSafeVector<std::string> Choices;
};

// One SystemConfig/Node element: where a function lives in the option bytes.
struct OptionNodeItem {
    std::string Name;
    std::string Description;
    int Location = 0;  // option byte, below kOptionBytes
    int StartBit = 0;  // below 8
    int Length = 0;
    BYTE Enable = 0;
    BYTE Enable_Value = 0;
    BYTE Disable_Value = 0;
    BYTE Disable_Value2 = 0;
    BYTE enable = 0;  // allows the Disable_Value2 comparison
    BYTE OPT_ICE2[kOptionBytes] = {};
};

// MaybeSwitchID/ForceChip: an answered ID that belongs to another chip.
struct ForceChipItem {
    DWORD ID = 0;
    BYTE UseNewVerBoard = 0;
    std::string strName;
    bool operator==(const ForceChipItem&) const = default;
};

// The APNote element of a chip description file.
struct ApNoteItem {
    int Enable = 0;
    std::string SystemFrequency;
    std::string DebugMode;
    std::string DownloadMode;
    std::string IICPin;
    std::string VoltageSuggestion;
    std::string EnableIAPWE;
    std::string PWRSAVE;
};

struct ExternNameItem {
    std::string strName;
};

class CChipSession;

// One chip of the chip-information XML's ChipList.
class ChipListItem {
public:
    ChipListItem() { Clear(); }
    void Clear();
    // Reads the APNote of folder/<name>.ozd (deciphered first when bDecipher); FALSE on failure.
    BOOL LoadApNote(CChipSession& session, const std::string& strFolder, BOOL bDecipher);

    int Enable;
    int MapNum;
    std::string strName;
    std::string OriginalID;
    int IsExist;
    DWORD Default;
    CSafeVector<int> DebugIDs;
    CSafeVector<int> SpecialMsgIDs;
    CSafeVector<int> OthersIDs;
    CSafeVector<int> BypassIDs;
    int UseDefault;
    int ForceCheckFullID;
    DWORD IDByte0AndValue;
    DWORD FinalAnd;
    CSafeVector<std::string> DebugRules;
    CSafeVector<std::string> DownloadRules;
    std::string strUnmatchedDebug;
    std::string strUnmatchedDownload;
    int nUnmatchedEnable;
    int IDErrSpecialMsgType;
    std::string EvBoard;
    ApNoteItem Note;
    CSafeVector<ExternNameItem> ExternNames;
};

// The chips of one family and kind: a value of the ID maps.
struct ChipIdGroup {
    std::string strKind;  // "%02X" of bits 5 and 6 of Default
    std::string strTag;   // "%05X%02X" of bits 8..15 and 5..6 of the first entry's Default
    CSafeVector<ChipListItem> Items;
};
// Family key "%06X" of Default >> 8 -> kind key -> group.
using ChipIdMaps = std::map<std::string, std::map<std::string, ChipIdGroup>>;

// A further external RAM range imaged by the target code.
struct ExtraXramBlock {
    DWORD start;
    DWORD end;
    DWORD length;  // end - start + 1, at most sizeof(data)
    BYTE data[2048];
};
static_assert(sizeof(ExtraXramBlock) == 2060);

struct SetCtrlItem {
    BYTE bEnable = 0;
    DWORD dwValue = 0;
};

struct SystemConfigRecord {
    int WDTForceDisable = 0;
    int newIC = 0;
    int ShowFRCFForTest = 0;
    int FinalWriteOneByte = 0;
    int ShowATKDisable = 0;
    int IsChangeCheckSum = 0;
    int IsChangeFlash = 0;
    int ICEMode4WireForceDisable = 0;
    int ICEMode5WireForceDisable = 0;
    int DisableOverwriteFIRC = 0;
    int ForceleOverwriteFIRC = 0;
    int SkipLVRWarning = 0;
    int NoUseWDT = 0;
    int PREADForceDisable = 0;
    int FRCPSCForceDisable = 0;
    CSafeVector<OptionNodeItem> Nodes;
};

struct OnChipCrc16Record {
    DWORD EnableDebug = 0;
    DWORD unCRC16StartAddr = 0;
    DWORD HiAddr = 0;
    DWORD unCRC16LoAddr = 0;
    DWORD bOnChipCrc16 = 0;
    DWORD Write2InfoRom = 0;
};

struct PageLockChecksum {
    DWORD Start = 0;
    DWORD End = 0;
    DWORD CodeErrStart = 0;
    DWORD CodeErrEnd = 0;
    DWORD CodeEnd = 0;
};

struct PageLockRecord {
    BYTE Enable = 0;
    PageLockChecksum Checksum1;
    PageLockChecksum Checksum2;
};

// Message-table key parts for the notes of a chip.
struct MessageRecord {
    BYTE Enable = 0;
    std::string ChipGroup;
    std::string Frequency;
    std::string CodeRange;
    std::string IIC_PIN;
};
