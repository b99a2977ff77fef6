/*
 * Builds the application-note texts of a chip, one kind at a time, and shows them in the note
 * dialog or prints them. GetNoteText and GetChipNoteText clear the text and need both a bound
 * session and a bound chip. They hand off to NoteText, which picks one of four builders from the
 * session settings and the chip's records. Each builder leaves the text empty when it has nothing
 * to say. The builders read message-table texts through the session, chip-list entries and ID maps
 * through the bound CIcInfo, and bracket keys of the family's description files through
 * CollectFamilyValues. ShowApNote, ShowIceModeNote and PrintApNote number the notes and pass them
 * to the session.
 */
#include "chipdb/ChipNotes.h"

#include "chipdb/ChipDescription.h"
#include "chipdb/ChipKeyFile.h"
#include "chipdb/ChipModelTable.h"
#include "chipdb/ChipPaths.h"
#include "chipdb/ChipText.h"
#include "platform/Format.h"

#include <cstring>

namespace {

// The separator goes between parts only, never before the first part; an empty vector gives an
// empty string.
std::string Join(const std::vector<std::string>& parts, const char* pszSeparator)
{
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i)
        out += (i ? pszSeparator : "") + parts[i];
    return out;
}

// The code-range formats take four tab arguments, so they are either all tabs or all empty.
const char* Tab(bool bTab) { return bTab ? "\t" : ""; }

}  // namespace

// Neither pointer is owned here; every later note call reads through both of them.
void CChipNotes::Bind(CChipSession* pSession, CIcInfo* pChip)
{
    m_pSession = pSession;
    m_pChip = pChip;
}

// Gives an empty string when there is no session or the key is absent, since GetText leaves the
// text untouched on a miss.
std::string CChipNotes::Text(const std::string& key) const
{
    std::string text;
    if (m_pSession)
        m_pSession->GetText(key, text);
    return text;
}

BOOL CChipNotes::HasText(const std::string& key, std::string& text) const
{
    return m_pSession && m_pSession->GetText(key, text);
}

// The names are joined in list order, separated by "/".
std::string CChipNotes::JoinEntryNames(const CSafeVector<ChipListItem>& list)
{
    std::vector<std::string> names;
    for (int i = 0; i < list.GetSize(); ++i)
        names.push_back(list.GetPointerAt(i)->strName);
    return Join(names, "/");
}

void CChipNotes::GetNoteText(DWORD dwChipId, int nKind, std::string& text, bool bTab)
{
    // The text is cleared first, so every early return means "no note of this kind".
    text.clear();
    if (!m_pSession || !m_pChip)
        return;
    // The selected chip's own list entry decides whether its APNote branch is taken.
    NoteText(*m_pChip, m_pChip->SelectedChip, dwChipId, nKind, text, bTab);
}

void CChipNotes::GetChipNoteText(const CIcInfo& chip, const std::string& strName, int nKind, std::string& text,
                                 bool bTab)
{
    text.clear();
    if (!m_pSession || !m_pChip)
        return;
    ChipListItem entry;
    // When the list has no chip of that name, a default entry that carries only the name goes on
    // to NoteText.
    if (!m_pChip->FindChip(strName, entry))
        entry.strName = strName;
    // The ID is the given chip's own CHIP_ID, not the selected chip's ID.
    NoteText(chip, entry, chip.CHIP_ID, nKind, text, bTab);
}

void CChipNotes::NoteText(const CIcInfo& chip, const ChipListItem& entry, DWORD dwChipId, int nKind, std::string& text,
                          bool bTab)
{
    if (m_pSession->m_Settings.UseLanguageXml) {
        if (chip.Message.Enable)
            MessageRecordNote(chip, nKind, text, bTab);
        else
            IdMapNote(dwChipId, nKind, text, bTab);
    } else if (entry.Note.Enable) {
        ApNoteNote(entry, dwChipId, nKind, text);
    } else {
        BuiltInNote(chip, dwChipId, nKind, text);
    }
}

void CChipNotes::MessageRecordNote(const CIcInfo& chip, int nKind, std::string& text, bool bTab)
{
    const MessageRecord& msg = chip.Message;
    switch (nKind) {
    case kFrequency:
        // The suggestion heading comes first, then the text of the record's Frequency key filled
        // with the chip group, on a tab-indented line.
        text = platform::Format("%s\n\t%s", Text("SystemFrequencySuggest").c_str(),
                                FormatDataText(Text(msg.Frequency), msg.ChipGroup).c_str());
        break;
    case kCodeRange: text = FormatDataText(Text(msg.CodeRange), Tab(bTab), Tab(bTab), Tab(bTab), Tab(bTab)); break;
    // The pin text is set only when its key exists in the message table.
    case kIcePins: HasText(msg.IIC_PIN, text); break;
    default: break;
    }
}

void CChipNotes::IdMapNote(DWORD dwChipId, int nKind, std::string& text, bool bTab)
{
    const auto family = m_pChip->IdMaps.find(platform::Format("%06X", static_cast<unsigned>(dwChipId >> 8)));
    if (family == m_pChip->IdMaps.end())
        return;
    const auto& inner = family->second;
    const std::string strByteKey = platform::Format("%05X", static_cast<unsigned>((dwChipId >> 8) & 0xFF));

    if (nKind == kFrequency) {
        std::string g;
        if (!HasText("SystemFrequencySuggest", g))
            return;
        std::vector<std::string> lines;
        // Kind keys "01", "02" and so on are tried up to the number of kinds. A missing key or
        // text returns before anything is written, so the note stays empty. Each line gets a
        // letter and the kind's entry names as its argument; for example, the second kind with
        // entries X and Y gives "B.X/Y".
        for (size_t i = 0; i < inner.size(); ++i) {
            const auto entry = inner.find(platform::Format("%02X", static_cast<unsigned>(i + 1)));
            std::string line;
            if (entry == inner.end() || !HasText("SystemFrequency" + entry->second.strTag, line))
                return;
            const std::string strArg =
                std::string(1, static_cast<char>('A' + i)) + "." + JoinEntryNames(entry->second.Items);
            lines.push_back(FormatDataText(line, strArg));
        }
        text = platform::Format("%s\n\t%s", g.c_str(), Join(lines, "\n\t").c_str());
        return;
    }
    if (nKind == kIapWrite) {
        std::string strNames;
        std::string strFormat;
        bool bFound = false;
        // Names are gathered from every kind whose Enable_IAPWE text exists, and the format text
        // of the last such kind is the one used.
        for (size_t i = 0; i < inner.size(); ++i) {
            const auto entry = inner.find(platform::Format("%02X", static_cast<unsigned>(i + 1)));
            std::string found;
            if (entry == inner.end() || !HasText("Enable_IAPWE" + entry->second.strTag, found))
                continue;
            if (i > 0)
                strNames += "/";
            strNames += JoinEntryNames(entry->second.Items);
            strFormat = found;
            bFound = true;
        }
        if (bFound)
            text = FormatDataText(strFormat, strNames);
        return;
    }
    // The table is indexed by kind. Kinds 0 and 3 are handled above, and out-of-range kinds give
    // nothing. The ID 0x7A1020 looks up "CodeRange00010".
    static const char* const kKeys[] = {nullptr, "CodeRange", "IIC_PIN", nullptr, "ICENoPWRSAV", "VoltageSuggest"};
    if (nKind < 0 || nKind > kVoltage || !kKeys[nKind] || !HasText(kKeys[nKind] + strByteKey, text))
        return;
    if (nKind == kCodeRange)
        text = FormatDataText(text, Tab(bTab), Tab(bTab), Tab(bTab), Tab(bTab));
}

void CChipNotes::ApNoteNote(const ChipListItem& entry, DWORD dwChipId, int nKind, std::string& text)
{
    CSafeVector<ChipListItem> lists[3];
    for (int k = 0; k < 3; ++k)
        m_pChip->FindChipByIdKind(dwChipId, lists[k], k);
    // The chip's own entry is the one of its name; a family's first entry of a kind speaks for another chip.
    const ChipListItem* pOwn = nullptr;
    // The chip's own entry is searched by name across kinds 0, 1 and 2.
    for (int k = 0; k < 3 && !pOwn; ++k)
        for (int i = 0; i < lists[k].GetSize() && !pOwn; ++i)
            if (lists[k].GetPointerAt(i)->strName == entry.strName)
                pOwn = lists[k].GetPointerAt(i);
    // Without a match, the first entry of the highest kind that has entries is used; the loop goes
    // on while the pointer it gets back is null.
    for (int k = 2; k >= 0 && !pOwn; --k)
        pOwn = lists[k].GetPointerAt(0);

    switch (nKind) {
    case kFrequency: {
        static const char* const kLabels[] = {"A.", "\n\tB.", "\n\tC."};
        std::string lines;
        int n = 0;
        // Labels go to the non-empty lists in order, so "B." can belong to kind 2 when kind 1 is
        // empty. Each line shows the frequency of its list's first entry.
        for (const auto& list : lists) {
            if (list.GetSize() == 0)
                continue;
            lines += kLabels[n++] + JoinEntryNames(list) + "\t-" + list.GetPointerAt(0)->Note.SystemFrequency;
        }
        if (n)
            text = "System Clock frequency Suggestion:\n\t" + lines;
        break;
    }
    case kCodeRange:
        if (pOwn)
            text = platform::Format("Code Range:\n%s",
                                    (platform::Format("\t%s\n", pOwn->Note.DebugMode.c_str()) +
                                     platform::Format("\t%s\n", pOwn->Note.DownloadMode.c_str()))
                                        .c_str());
        break;
    case kIcePins:
        if (pOwn)
            text = pOwn->Note.IICPin;
        break;
    case kPowerSave:
        if (pOwn)
            text = pOwn->Note.PWRSAVE;
        break;
    case kVoltage:
        if (pOwn)
            text = pOwn->Note.VoltageSuggestion;
        break;
    case kIapWrite: {
        std::string strNames;
        std::string strKept;
        // Only kinds 0 and 1 are read. Their names are joined, and the IAPWE text of the last kind
        // that has one is kept.
        for (int k = 0; k < 2; ++k) {
            const ChipListItem* pFirst = lists[k].GetPointerAt(0);
            if (!pFirst || pFirst->Note.EnableIAPWE.empty())
                continue;
            strNames += (strNames.empty() ? "" : "/") + JoinEntryNames(lists[k]);
            strKept = pFirst->Note.EnableIAPWE;
        }
        if (!strKept.empty())
            text = platform::Format("%s %s", strNames.c_str(), strKept.c_str());
        break;
    }
    default: break;
    }
}

void CChipNotes::BuiltInNote(const CIcInfo& c, DWORD dwChipId, int nKind, std::string& text)
{
    switch (nKind) {
    case kFrequency: {
        ChipFamilyValues family;
        CollectFamilyValues(dwChipId, "[MAX_SYSFREQ]", family);
        // No family values, or a first value of "NONE", means no frequency note.
        if (family.values.empty() || family.values[0] == "NONE")
            return;
        std::vector<std::string> lines;
        // One line is built per distinct value, listing the members that have it. For example,
        // values X, X, Y for F20, F40, F60 give "A. F20/F40" for X and "B. F60" for Y.
        for (size_t i = 0; i < family.distinct.size(); ++i) {
            std::vector<std::string> members;
            for (size_t m = 0; m < family.values.size(); ++m) {
                if (family.values[m] == family.distinct[i])
                    members.push_back(family.names[m]);
            }
            lines.push_back(platform::Format("%c. %s\t-- less than %sHz.", static_cast<char>('A' + i),
                                             Join(members, "/").c_str(), family.distinct[i].c_str()));
        }
        text = "System Clock frequency Suggestion:\n\t" + Join(lines, "\n\t");
        break;
    }
    case kCodeRange:
        // With the ICE mode menu, the debug ranges also leave out SADDR_ICE through EADDR_ICE. For
        // example, with VECTOR 0x40 and code end 0x3FFF, the download line reads
        // "0x00-0x3F,0x48-0x3FFF".
        if (c.bHasIceModeMenu)
            text = platform::Format("Code range:\n\tA. with Debug mode :\t0x00-0x%02X,0x%2X-0x%04X,0x%04X-0x%04X\n\t"
                                    "B. with Download mode :\t0x00-0x%02X,0x%02X-0x%02X",
                                    static_cast<unsigned>(c.VECTOR - 1), static_cast<unsigned>(c.VECTOR + 8),
                                    static_cast<unsigned>(c.SADDR_ICE - 1), static_cast<unsigned>(c.EADDR_ICE + 1),
                                    static_cast<unsigned>(c.unCodeEndAddr), static_cast<unsigned>(c.VECTOR - 1),
                                    static_cast<unsigned>(c.VECTOR + 8), static_cast<unsigned>(c.unCodeEndAddr));
        else
            text = platform::Format("Code range:\n\tA. with Debug mode :\t0x00-0x%02X,0x%02X-0x%02X\n\t"
                                    "B. with Download mode :\t0x00-0x%02X,0x%02X-0x%02X",
                                    static_cast<unsigned>(c.VECTOR - 1), static_cast<unsigned>(c.VECTOR + 8),
                                    static_cast<unsigned>(c.unCodeEndAddr), static_cast<unsigned>(c.VECTOR - 1),
                                    static_cast<unsigned>(c.VECTOR + 8), static_cast<unsigned>(c.unCodeEndAddr));
        break;
    case kIcePins:
        if (!c.bHasIceModeMenu)
            return;
        // A second pin of "NULL" means the chip has a single ICE pin.
        if (std::strcmp(c.IIC_PIN_2, "NULL") == 0)
            text = platform::Format("In ICE mode, don't use (%s) ICE pins or change its pin mode.", c.IIC_PIN_1);
        else
            text = platform::Format("In ICE mode, don't use (maybe %s or %s) ICE pins or change its pin mode.",
                                    c.IIC_PIN_1, c.IIC_PIN_2);
        break;
    case kIapWrite: {
        ChipFamilyValues family;
        CollectFamilyValues(dwChipId, "[EN_IAPWE]", family);
        std::vector<std::string> members;
        for (size_t m = 0; m < family.values.size(); ++m) {
            // A member counts when its value starts with the hex number 1.
            if (ParseLeadingNumber(family.values[m].c_str(), 16) == 1)
                members.push_back(family.names[m]);
        }
        if (!members.empty())
            text = platform::Format("%s need to enable IAPWE for IAP write.", Join(members, "/").c_str());
        break;
    }
    case kPowerSave:
        if (c.ICE_MSG_NO_PWRSAV != 0)
            text = "In ICE mode, can't setting the PWRSAV SFR.";
        break;
    case kVoltage:
        // The note is written only when the first voltage suggestion is not "NULL".
        if (std::strcmp(c.VOL_SUGGEST_1, "NULL") != 0)
            text = platform::Format("Operating voltage Setting Suggestion:\n  A. %s\n  B. %s", c.VOL_SUGGEST_1,
                                    c.VOL_SUGGEST_2);
        break;
    default: break;
    }
}

void CChipNotes::CollectFamilyValues(DWORD dwChipId, const char* pszKey, ChipFamilyValues& family)
{
    // The family is bits 8 to 23 of the ID; all three built-in rows share family 0x7A10.
    const DWORD dwFamily = dwChipId >> 8 & 0xFFFF;
    // These two families never collect any values.
    if (!m_pSession || dwFamily == 0x5826 || dwFamily == 0x5827)
        return;
    const ChipCustomRecord& custom = m_pSession->m_Custom;
    const std::string strFolder = m_pSession->GetDriverFolder();
    const ChipModelRow* pRows = GetChipModelTable();
    for (int r = 0; r < kChipModelRows; ++r) {
        const ChipModelRow& row = pRows[r];
        // With customisation on, only flagged rows count. In the built-in table, family 0x7A10
        // then yields only the third row, named "OZ51F60".
        if ((row.dwChipId >> 8 & 0xFFFF) != dwFamily || (custom.bEnable && !row.bFlag))
            continue;
        // strnlen is bounded by the field size, so a 15-byte name that has no terminator is still
        // read correctly.
        const std::string strName(row.bFlag ? row.szReplace : row.szModel,
                                  strnlen(row.bFlag ? row.szReplace : row.szModel, sizeof(row.szModel)));
        if (strName.empty())
            continue;
        const std::string strPath = ChipDescriptionPath(strFolder, strName);
        // A description path of 480 characters or more ends the family at that member.
        if (strPath.size() >= 480)
            break;
        // A member whose file cannot be read ends the family there, in both storage forms.
        char szValue[64] = {};
        // With a name change, the files are stored enciphered and read through the session;
        // otherwise they are opened as plain key files.
        if (custom.bNameChange) {
            if (!FindKeyStringInFile(*m_pSession, strPath, pszKey, szValue))
                break;
        } else {
            CChipKeyFile file;
            if (!file.Open(strPath))
                break;
            FindKeyString(&file, pszKey, szValue);
        }
        const std::string value = szValue;
        family.names.push_back(strName);
        family.values.push_back(value);
        // A value is treated as already seen when it occurs anywhere in the concatenation of the
        // distinct values collected so far.
        if (family.distinct.empty() || Join(family.distinct, "").find(value) == std::string::npos)
            family.distinct.push_back(value);
    }
}

void CChipNotes::ShowApNote(DWORD dwChipId)
{
    if (!m_pSession)
        return;
    const std::string strCaption = Text("DontShowNextTime");
    int n = 1;
    std::string note;
    std::string strPart1;
    GetNoteText(dwChipId, kFrequency, note, true);
    if (!note.empty())
        strPart1 = platform::Format("%d. %s\n", n++, note.c_str());
    GetNoteText(dwChipId, kCodeRange, note, true);
    // The code-range item is added even when its text is empty.
    const std::string strPart2 = platform::Format("%d. %s\n", n, note.c_str());
    // Both texts are built whatever the switch is; only the dialog depends on it.
    if (bShowApMessage)
        m_pSession->ShowChipNote("AP Note : ", strPart1 + strPart2, strCaption, 1);
}

void CChipNotes::ShowIceModeNote(DWORD dwChipId)
{
    if (!m_pSession || !m_pChip || !m_pChip->bHasIceModeMenu)
        return;
    const std::string strCaption = Text("DontShowNextTime");
    std::string strPins;
    GetNoteText(dwChipId, kIcePins, strPins, true);
    // Without a pin note there is no ICE note at all, even when a power-save note exists.
    if (strPins.empty())
        return;
    std::string strPower;
    GetNoteText(dwChipId, kPowerSave, strPower, true);
    std::string text = "1. " + strPins;
    if (!strPower.empty())
        text += "\n2. " + strPower;
    // The note dialog appears only when the ICE_MESS project switch is on.
    if (m_pSession->m_bIceMess)
        m_pSession->ShowChipNote("ICE Mode Note : ", text, strCaption, 0);
}

void CChipNotes::PrintApNote(DWORD dwChipId)
{
    if (!m_pSession || !m_pChip)
        return;
    m_pSession->PrintToHost("AP Note : \n");
    int n = 1;
    for (int nKind : {kFrequency, kVoltage, kIcePins, kIapWrite}) {
        // The pin note is skipped for chips without the ICE mode menu.
        if (nKind == kIcePins && !m_pChip->bHasIceModeMenu)
            continue;
        std::string note;
        GetNoteText(dwChipId, nKind, note, true);
        // When the chip has the ICE mode menu, a pin line is printed even if its text is empty;
        // other kinds are printed only when non-empty.
        if (nKind != kIcePins && note.empty())
            continue;
        m_pSession->PrintToHost(platform::Format("%d. %s\n", n++, note.c_str()));
    }
}
