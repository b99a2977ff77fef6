// CChipNotes: the application notes of the selected chip (a member of the central object).
//
// Note kinds: 0 system clock frequency, 1 code range, 2 ICE (IIC) pins, 3 IAP write enable, 4 power
// saving in ICE mode, 5 operating voltage. GetNoteText picks the source the chip data ask for:
//   message table on (UseLanguageXml): the chip description's Message keys when that record is enabled,
//       else the texts of the chip-list ID maps;
//   otherwise the selected chip-list entry's APNote when enabled, else built-in English texts filled
//       from bracket keys of the family's chip description files.
// An empty text means there is no note of that kind. GetChipNoteText says the same of another chip of
// the list, from its own description and entry (a burn file made for each listed chip).
//
// Bind(session, chip) once per set-up, before the flash controller or the burn-file maker asks.
#pragma once
#include "chipdb/IcInfo.h"

#include <string>
#include <vector>

struct ChipModelRow;

// The chip-model rows of one ID family with one string key of their description files.
struct ChipFamilyValues {
    std::vector<std::string> names;     // row names, in table order, as far as the files were read
    std::vector<std::string> values;    // one per name
    std::vector<std::string> distinct;  // values not already contained in the earlier distinct ones
};

class CChipNotes {
public:
    enum { kFrequency = 0, kCodeRange = 1, kIcePins = 2, kIapWrite = 3, kPowerSave = 4, kVoltage = 5 };

    void Bind(CChipSession* pSession, CIcInfo* pChip);
    void Reset() { }

    void GetNoteText(DWORD dwChipId, int nKind, std::string& text, bool bTab);
    void GetChipNoteText(const CIcInfo& chip, const std::string& strName, int nKind, std::string& text, bool bTab);
    void ShowApNote(DWORD dwChipId);
    void ShowIceModeNote(DWORD dwChipId);
    void PrintApNote(DWORD dwChipId);

    void CollectFamilyValues(DWORD dwChipId, const char* pszKey, ChipFamilyValues& family);
    static std::string JoinEntryNames(const CSafeVector<ChipListItem>& list);

    std::string m_strWarning;  // filled by the burn-file maker

private:
    std::string Text(const std::string& key) const;
    BOOL HasText(const std::string& key, std::string& text) const;
    // The note of `chip`, whose chip-list entry is `entry`.
    void NoteText(const CIcInfo& chip, const ChipListItem& entry, DWORD dwChipId, int nKind, std::string& text,
                  bool bTab);
    void MessageRecordNote(const CIcInfo& chip, int nKind, std::string& text, bool bTab);
    void IdMapNote(DWORD dwChipId, int nKind, std::string& text, bool bTab);
    void ApNoteNote(const ChipListItem& entry, DWORD dwChipId, int nKind, std::string& text);
    void BuiltInNote(const CIcInfo& chip, DWORD dwChipId, int nKind, std::string& text);

    CChipSession* m_pSession = nullptr;
    CIcInfo* m_pChip = nullptr;
};
