// CIcInfo: everything the driver knows about the selected chip. The loaders fill it in this order at
// each set-up (the central object calls them):
//   AttachSession(session)                        first, on every instance
//   ReadCustomization(doc), ReadSettings(doc)     from the deciphered chip-information XML
//   LoadChipList(doc)                             chip list, ID maps or notes, the selected chip
//   LoadChipDescription(chip, path)               ChipDescription.h: lib/Option/<chip>.ozd
//   LoadIceOptionBytes()                          working option bytes = the chip's ICE option bytes
//   (the project option file may set SYSCFG)      then ApplyOptionNodeRules()
// The object is never reset as a whole: a bracket key that a newly loaded description lacks keeps the
// previous chip's value. What a load does reset: IAPADDR (255), nMenuCount, the option-menu block,
// bHasIceModeMenu, bHasIapRangeMenu, the option nodes, the VBGCheck items and the extra XRAM blocks.
// Once set, bChkSumSkip, bHasXramPlus, bHasIapSize and OnChipCRC16.bOnChipCrc16 stay set; the
// ForceChip list only grows, by entries it does not hold yet.
//
// Indexes and counts from chip data are checked when they are read: option-node locations and bits and
// menu byte indexes are below 8 (a node or menu line outside is dropped and logged), OPT_SIZE is at
// most 8, menus at most 63. IapOptionIndex may be larger (an option length of 9 or more is a case of
// its own in the flash flow): index SYSCFG with it only below kOptionBytes.
#pragma once
#include "chipdb/ChipRecords.h"
#include "chipdb/ChipSession.h"
#include "chipdb/RomType.h"
#include "common/XmlDocument.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

class CIcInfo {
public:
    CIcInfo();
    ~CIcInfo();
    CIcInfo(const CIcInfo&) = delete;
    CIcInfo& operator=(const CIcInfo&) = delete;

    void AttachSession(CChipSession* pSession) { m_pSession = pSession; }
    CChipSession* GetSession() const { return m_pSession; }

    // The ROM type: stores the number and looks up its row, which RomType() then gives. The chip
    // description's loader calls it once the [ICROM_TYPE] key has been read.
    void SetRomType(DWORD dwType);
    const RomTypeProps& RomType() const { return m_RomType; }

    // The option-menu block: 64 zero-filled records, replaced by every chip description load.
    void AllocOptionMenus();
    OptionMenuItem* LockOptionMenus();  // null before the first load
    void UnlockOptionMenus();
    int GetOptionMenuCount() const { return static_cast<int>(nMenuCount); }

    // Working option bytes = the 8 bytes, then the option masks applied (buffer mode).
    void SetOptionBytes(const BYTE* pBytes);
    void LoadIceOptionBytes() { SetOptionBytes(OPT_ICE); }

    // SFRs the debugger may not write ([CANTEDIT_SFR]).
    BOOL IsCantEditSfr(BYTE addr) const;
    void FreeCantEditSfr() { CANTEDIT_SFR.clear(); }

    // Option operations (OptionRules.cpp).
    BOOL GetOptionMenuText(int nMenu, std::string& out);
    void SetIapRangeOption(BYTE value);
    void ParseHexBytes(const char* pText, BYTE* pOut) const;
    void FormatOptionBytes(std::string& out, const BYTE* pBytes) const;
    BOOL IsWdtEnabled(const BYTE* pBytes);
    void ClearMovcLock(BYTE* pBytes) const;
    BOOL ApplyOptionNodeRules();
    void ShowFrequencySuggestion();
    void ShowPromsgNote();
    // Kept with the class though no path of the driver calls them; they show what the three-value keys
    // [W_LKMOVC] and [W_LVR] mean (option byte index, bit mask, masked value).
    void GetAllOptionMenuTexts(std::string& out);  // "%s:%s\n" per titled menu with its current choice
    BOOL GetIapRangeOption(BYTE& value) const;     // SYSCFG[IapOptionIndex] with an IAP-range menu
    BOOL IsIapOptionBit7Set() const;               // bit 7 of the byte before IapOptionIndex
    BOOL IsMovcLocked() const;
    BOOL ShowLvrWarning();  // TRUE when the warning was shown

    // Chip-information XML (ChipInfoXml.cpp): copy customisation and settings into the session.
    void ReadCustomization(CXmlDocument& doc);
    void ReadSettings(CXmlDocument& doc);

    // Chip list and chip-ID rules (ChipList.cpp).
    BOOL LoadChipList(CXmlDocument& doc);
    BOOL ReadChipList(CXmlDocument& doc, CSafeVector<ChipListItem>& list);
    BOOL FindChip(const std::string& strName, ChipListItem& out) const;
    BOOL FindChipByIdKind(DWORD dwId, CSafeVector<ChipListItem>& out, int nKind) const;
    BOOL CheckChipId(const std::string& strDevice, const BYTE* pId, BOOL bDownload, std::string& strMatched,
                     ChipListItem& matched);
    BOOL GetIdSpecialMessage(DWORD dwId, BOOL bDownload, DWORD dwLookupId, std::string& out) const;
    // The listed chips but strDevice that the answer belongs to by their own IDs, in list order: their
    // rules when they have an inside ID, their default or other IDs whole, or a bypass ID. Taking any
    // answer no chip claims (a chip without an inside ID) is no claim of its own.
    void FindIdOwners(const std::string& strDevice, const BYTE* pId, BOOL bDownload,
                      std::vector<ChipListItem>& out) const;

    // Fields in the order of the chip-information record.
    BYTE IceOptByte0 = 0;
    BYTE IceOptByte1 = 0;
    BYTE IceOptFlag0 = 0;
    BYTE IceDelayFlag = 0;
    BYTE bWriteWord = 0;
    DWORD nWriteWordUnit = 1;
    BYTE bDelayMode = 0;
    BYTE bHasIceModeMenu = 0;
    BYTE bHasIapRangeMenu = 0;
    CXmlDocument m_Document;   // the XML part of the chip description, kept loaded
    char szChipName[32] = {};  // copied in by the central object
    char szSecondName[24] = {};
    DWORD CHIP_ID = 0;
    DWORD OPT_SADDR = 0;
    DWORD IapOptionIndex = 0;
    DWORD OPT_SIZE = 0;
    DWORD OPT_SIZE_FORCE = 0;
    DWORD W_IRCF = 255;
    DWORD W_LVR[3] = {255, 255, 255};
    DWORD W_APNOTE = 0;
    DWORD W_ICENOTE = 0;
    DWORD W_LKMOVC[3] = {};
    DWORD IAPADDR = 255;
    DWORD unFlashSize = 0;
    DWORD ERASERSIZE = 0;
    DWORD SADDR_ICE = 0;
    DWORD EADDR_ICE = 0;
    BYTE OPT_ICE[kOptionBytes] = {};
    DWORD dwReserved[2] = {};
    DWORD EEPROM_ADDR = 0;
    DWORD EEPROM_SIZE = 0;
    BYTE SYSCFG[kOptionBytes] = {};
    int FIRST[kOptionMenuBlock] = {};
    BYTE OPT_MASK_O[kOptionBytes] = {};
    BYTE OPT_MASK_A[kOptionBytes] = {};
    BYTE OPT_HEX_O[kOptionBytes] = {};
    BYTE OPT_HEX_A[kOptionBytes] = {};
    BYTE OPT_ICE_O[kOptionBytes] = {};
    BYTE OPT_ICE_A[kOptionBytes] = {};
    BYTE OPT_CKS_O[kOptionBytes] = {};
    BYTE OPT_CKS_A[kOptionBytes] = {};
    DWORD XRAM_SADDR = 0;
    DWORD XRAM_SIZE = 0;
    DWORD LCD_ADDR = 0;
    DWORD LCD_SIZE = 0;
    BYTE LCD_SEG = 0;
    BYTE LCD_COM = 0;
    DWORD LCD_ADDR1 = 0;
    BYTE LCD_ON = 0x1B;
    BYTE LCD_TYPE = 1;
    DWORD VECTOR = 0;
    DWORD VECTOR_SIZE = 0;
    DWORD ISPVECTOR = 0;
    DWORD ISPVECTOR_SIZE = 0;
    BYTE CANTEDIT_SFR_NUM = 0;
    std::vector<BYTE> CANTEDIT_SFR;          // count + 1 bytes ending in 0xFF; empty before the key is read
    char FILE_ID[64] = {};                   // a plain file name (empty when the data gave none usable)
    CSafeVector<std::string> m_OptionTexts;  // filled by the General page
    DWORD unICROM_TYPE = 0;
    DWORD ICROM_DLTIME = 0;
    DWORD ICROM_BUSY = 0;
    DWORD ICROM_IIC2 = 0;
    DWORD IC_DPTR = 2;
    char ICE_NAME[64] = {};
    DWORD INFO_SADDR = 0;
    DWORD INFO_SIZE = 0;
    char szReserved[64] = {};
    DWORD unCodeEndAddr = 0;
    char IIC_PIN_1[64] = {};
    char IIC_PIN_2[64] = {};
    DWORD ICE_MSG_NO_PWRSAV = 0;
    char VOL_SUGGEST_1[64] = {};
    char VOL_SUGGEST_2[64] = {};
    DWORD EN_IAPWE = 0;
    BYTE bChkSumSkip = 0;
    DWORD ChkSum_SKIP_IAP = 0;
    DWORD ChkSum_SKIP_NUM_IAP = 0;
    DWORD ChkSum_SKIP = 0;
    DWORD ChkSum_SKIP_NUM = 0;
    DWORD nMenuCount = 0;
    BYTE byReserved = 0;
    DWORD AllocateEVMemorySize = 0;
    int MaybeSwitchIDDebug = 0;
    int MaybeSwitchIDDownload = 0;
    CSafeVector<ForceChipItem> ForceChipList;
    int SkipCheckID = 0;
    int Enable4WireUse5V = 0;
    int V3b8PlusFinalReset = 0;
    int VBGCheckEnable = 0;
    CSafeVector<int> VBGCheckItems;
    BYTE bHasXram = 0;
    BYTE bHasXramPlus = 0;
    CSafeVector<ExtraXramBlock> XramPlusBlocks;
    SetCtrlItem SETCTRL_VALUE[4];
    DWORD ICROM_DLTIME_RETRY[5] = {};
    SystemConfigRecord SystemConfig;
    int MinFirmwareVersionEnable = 0;
    std::string MinFirmwareVersion;
    OnChipCrc16Record OnChipCRC16;
    int DownloadOnlyWriter = 0;
    DWORD ICWriteByteDelayTime = 0;
    int CRC16EnableMsgSkip = 0;
    BYTE bHasIapSize = 0;
    DWORD IAP_SIZE[32] = {};
    MessageRecord Message;
    PageLockRecord PageLock;
    CSafeVector<ChipListItem> ChipList;
    ChipListItem SelectedChip;
    ChipIdMaps IdMaps;

private:
    std::unique_ptr<std::array<OptionMenuItem, kOptionMenuBlock>> m_pOptionMenus;
    int m_nMenuLocks = 0;
    CChipSession* m_pSession = nullptr;
    RomTypeProps m_RomType = RomTypeOf(0);
    std::string m_strReserved;
};

// Locks the option-menu block for one scope.
class COptionMenuLock {
public:
    explicit COptionMenuLock(CIcInfo& chip) : m_Chip(chip), m_pMenus(chip.LockOptionMenus()) { }
    ~COptionMenuLock() { m_Chip.UnlockOptionMenus(); }
    COptionMenuLock(const COptionMenuLock&) = delete;
    COptionMenuLock& operator=(const COptionMenuLock&) = delete;
    OptionMenuItem* Get() const { return m_pMenus; }

private:
    CIcInfo& m_Chip;
    OptionMenuItem* m_pMenus;
};

// The chip-information object of the driver: constructed first among the driver's globals (the
// ordered definitions live with the central object).
extern CIcInfo _gIcInfo;
