/*
 * Builds the list of chips from the ChipList element of a chip description and checks a chip ID
 * read from hardware against it. Each element child of ChipList becomes a ChipListItem named after
 * the element, filled over the defaults Clear sets. LoadChipList fills ChipList, then either
 * groups the chips by ID for language-file texts or loads each chip's APNote, and copies the
 * session's chip into SelectedChip; the ID checks read ChipList and GetIdSpecialMessage reads
 * SelectedChip. IDs are compared as 24-bit values built from three bytes, most significant first.
 */
#include "chipdb/IcInfo.h"

#include "chipdb/ChipKeyFile.h"
#include "chipdb/ChipText.h"
#include "chipdb/ChipXml.h"
#include "platform/Format.h"
#include "platform/Path.h"

namespace {

void ReadIdList(CXmlDocument& doc, const std::string& strChip, const char* pszName, CSafeVector<int>& list)
{
    // Every matching node adds one ID parsed as hexadecimal; the list is only appended to, and
    // ReadChipEntry clears it first through Clear.
    const int n = CountXmlNodes(doc, {"ChipList", strChip, "InsideID", pszName});
    CXmlNode node;
    for (int i = 0; i < n; ++i) {
        ReadXmlNodeAt(doc, {"ChipList", strChip, "InsideID", pszName}, i, node);
        list.Add(static_cast<int>(ParseLeadingNumber(node.m_strText.c_str(), 16)));
    }
}

void ReadTextList(CXmlDocument& doc, ChipXmlPath path, CSafeVector<std::string>& list)
{
    const int n = CountXmlNodes(doc, path);
    CXmlNode node;
    for (int i = 0; i < n; ++i) {
        ReadXmlNodeAt(doc, path, i, node);
        list.Add(node.m_strText);
    }
}

void ReadChipEntry(CXmlDocument& doc, const std::string& strChip, BOOL bExternNames, ChipListItem& item)
{
    CXmlNode node;
    // Clear sets the values that stay when an element or attribute is absent, such as IsExist 1
    // and UseDefault 1.
    item.Clear();
    item.strName = strChip;
    if (ReadXmlNode(doc, {"ChipList", strChip, "CustomID"}, node))
        item.OriginalID = node.GetAttribute("OriginalID");
    if (ReadXmlNode(doc, {"ChipList", strChip, "EvBoard"}, node)) {
        item.EvBoard = node.m_strText;
        // Attributes go through ParseLeadingInt, so a text without leading digits gives 0.
        item.Enable = ParseLeadingInt(node.GetAttribute("Enable").c_str());
        item.MapNum = ParseLeadingInt(node.GetAttribute("MapNum").c_str());
    }
    if (bExternNames) {
        CSafeVector<std::string> names;
        ReadTextList(doc, {"ChipList", strChip, "MultiExternName", "Item"}, names);
        for (int i = 0; i < names.GetSize(); ++i)
            item.ExternNames.Add(ExternNameItem{names.GetAt(i)});
    }
    if (ReadXmlNode(doc, {"ChipList", strChip, "InsideID"}, node)) {
        item.IsExist = ParseLeadingInt(node.GetAttribute("IsExist").c_str());
        item.IDErrSpecialMsgType = ParseLeadingInt(node.GetAttribute("IDErrSpecialMsgType").c_str());
    }
    if (ReadXmlNode(doc, {"ChipList", strChip, "InsideID", "Default"}, node))
        item.Default = ParseLeadingNumber(node.m_strText.c_str(), 16);
    ReadIdList(doc, strChip, "Debug", item.DebugIDs);
    ReadIdList(doc, strChip, "SpecialMsg", item.SpecialMsgIDs);
    ReadIdList(doc, strChip, "Others", item.OthersIDs);
    ReadIdList(doc, strChip, "Bypass", item.BypassIDs);
    if (ReadXmlNode(doc, {"ChipList", strChip, "Check_InsideID"}, node)) {
        item.UseDefault = ParseLeadingInt(node.GetAttribute("UseDefault").c_str());
        item.ForceCheckFullID = ParseLeadingInt(node.GetAttribute("ForceCheckFullID").c_str());
        // A zero or unparsable mask keeps the default: FinalAnd="0" leaves 0xFFFFFF, and
        // IDByte0AndValue likewise stays 0x60.
        if (DWORD v = ParseLeadingNumber(node.GetAttribute("FinalAnd").c_str(), 16))
            item.FinalAnd = v;
        if (DWORD v = ParseLeadingNumber(node.GetAttribute("IDByte0AndValue").c_str(), 16))
            item.IDByte0AndValue = v;
    }
    ReadTextList(doc, {"ChipList", strChip, "Check_InsideID", "DebugMode"}, item.DebugRules);
    ReadTextList(doc, {"ChipList", strChip, "Check_InsideID", "DownloadMode"}, item.DownloadRules);
    item.strUnmatchedDebug = ReadXmlText(doc, {"ChipList", strChip, "IDUnmatched_Msg", "DebugMode"});
    item.strUnmatchedDownload = ReadXmlText(doc, {"ChipList", strChip, "IDUnmatched_Msg", "DownloadMode"});
    item.nUnmatchedEnable = ReadXmlDecimal(doc, {"ChipList", strChip, "IDUnmatched_Msg", "Enable"});
}

// Steps 1 to 3 of the chip-list readers: every element child of ChipList, in document order.
void ReadChipEntries(CXmlDocument& doc, BOOL bExternNames, CSafeVector<ChipListItem>& list)
{
    list.RemoveAll();
    CXmlNode node;
    if (!ReadXmlNode(doc, {"ChipList"}, node))
        return;  // without it the child walk would list the document element's children
    SetXmlPath(doc, {"ChipList"});
    const int nChildren = doc.GetChildCount();
    std::vector<std::string> names;
    // The names are all collected before any entry is read, so the child walk is complete before
    // ReadChipEntry reads other paths of the same document; names starting with '#' are skipped.
    for (int i = 0; i < nChildren; ++i) {
        std::string name;
        doc.GetChildName(i, name);
        if (!name.empty() && name[0] != '#')
            names.push_back(name);
    }
    for (const std::string& name : names) {
        ChipListItem item;
        ReadChipEntry(doc, name, bExternNames, item);
        list.Add(item);
    }
}

BOOL LoadNotes(CChipSession& session, CSafeVector<ChipListItem>& list, BOOL bDecipher)
{
    const std::string strFolder = platform::JoinPath(session.GetDriverFolder(), "lib/Option");
    for (int i = 0; i < list.GetSize(); ++i) {
        // The first chip whose note fails stops the walk; chips before it keep their loaded notes.
        if (!list.GetPointerAt(i)->LoadApNote(session, strFolder, bDecipher))
            return FALSE;
    }
    return TRUE;
}

// Only the low 20 bits remain: 0x523460 becomes 0x023460.
DWORD ClearTopNibble(DWORD v) { return v & 0x0FFFFF; }
// Keeps the upper two bytes and ANDs the low byte with mask: 0x0123FF with 0x60 gives 0x012360.
DWORD MaskLowByte(DWORD v, DWORD mask) { return (v & 0xFFFF00) | (v & mask & 0xFF); }

BOOL MatchDefaultRule(const ChipListItem& e, const BYTE* b, BOOL bForced, DWORD dwFinalAnd)
{
    DWORD dwDefault = ClearTopNibble(e.Default);
    // The ID drops the top nibble of byte 0 as Default does, so both sides compare in 20 bits.
    DWORD v = static_cast<DWORD>(b[0] & 0x0F) << 16 | static_cast<DWORD>(b[1]) << 8 | b[2];
    // Unless the full ID is forced, only the IDByte0AndValue bits of the low byte count on both
    // sides: with 0x60, ID bytes 51 23 7F give 0x012360, equal to a Default of 0x512360.
    if (!bForced) {
        v = (v & 0xFFFF00) | (b[2] & e.IDByte0AndValue & 0xFF);
        dwDefault = MaskLowByte(dwDefault, e.IDByte0AndValue);
    }
    // FinalAnd masks only this comparison; the OthersIDs below must equal the ID exactly after the
    // same nibble and low-byte masking.
    if ((dwDefault & dwFinalAnd) == (v & dwFinalAnd))
        return TRUE;
    for (int i = 0; i < e.OthersIDs.GetSize(); ++i) {
        DWORD dwOther = ClearTopNibble(static_cast<DWORD>(e.OthersIDs.GetAt(i)));
        if (!bForced)
            dwOther = MaskLowByte(dwOther, e.IDByte0AndValue);
        if (dwOther == v)
            return TRUE;
    }
    return FALSE;
}

BOOL ListHolds(const CSafeVector<int>& list, DWORD v)
{
    for (int i = 0; i < list.GetSize(); ++i) {
        if (static_cast<DWORD>(list.GetAt(i)) == v)
            return TRUE;
    }
    return FALSE;
}

BOOL MatchBypassRule(const ChipListItem& e, DWORD id24)
{
    for (int i = 0; i < e.BypassIDs.GetSize(); ++i) {
        // Bits 4 to 19 are compared, so the top and bottom nibbles are ignored: 0x5123A7 matches a
        // bypass ID of 0x0123A0.
        if ((id24 & 0x0FFFF0) == (static_cast<DWORD>(e.BypassIDs.GetAt(i)) & 0x0FFFF0))
            return TRUE;
    }
    return FALSE;
}

BOOL MatchNamedRule(const std::string& strRule, const ChipListItem& e, const BYTE* b, DWORD id24, DWORD dwFinalAnd)
{
    // Debug IDs must equal the full 24-bit ID; a rule name other than these two never matches.
    if (strRule == "Debug_InsideID")
        return ListHolds(e.DebugIDs, id24);
    if (strRule == "Default_InsideID")
        return MatchDefaultRule(e, b, e.ForceCheckFullID != 0, dwFinalAnd);
    return FALSE;
}

// The rules of a chip with an inside ID: the default rule alone, or the mode's rule list.
BOOL MatchInsideId(const ChipListItem& e, const BYTE* b, BOOL bDownload)
{
    // With UseDefault the mode plays no part; otherwise an empty rule list for the mode matches
    // nothing.
    if (e.UseDefault != 0)
        return MatchDefaultRule(e, b, e.ForceCheckFullID != 0, e.FinalAnd);
    const DWORD id24 = static_cast<DWORD>(b[0]) << 16 | static_cast<DWORD>(b[1]) << 8 | b[2];
    const CSafeVector<std::string>& rules = bDownload ? e.DownloadRules : e.DebugRules;
    for (int i = 0; i < rules.GetSize(); ++i) {
        if (MatchNamedRule(rules.GetAt(i), e, b, id24, e.FinalAnd))
            return TRUE;
    }
    return FALSE;
}

}  // namespace

void ChipListItem::Clear()
{
    Enable = 0;
    MapNum = 0;
    strName.clear();
    OriginalID.clear();
    // IsExist 1 sends the chip through its inside-ID rules in CheckChipId.
    IsExist = 1;
    Default = 0;
    DebugIDs.RemoveAll();
    SpecialMsgIDs.RemoveAll();
    OthersIDs.RemoveAll();
    BypassIDs.RemoveAll();
    UseDefault = 1;
    ForceCheckFullID = 0;
    // With these masks the low byte compares only bits 5 and 6, and FinalAnd compares all 24 bits.
    IDByte0AndValue = 0x60;
    FinalAnd = 0xFFFFFF;
    DebugRules.RemoveAll();
    DownloadRules.RemoveAll();
    strUnmatchedDebug.clear();
    strUnmatchedDownload.clear();
    nUnmatchedEnable = 0;
    IDErrSpecialMsgType = 0;
    EvBoard.clear();
    Note = ApNoteItem();
    ExternNames.RemoveAll();
}

BOOL CIcInfo::LoadChipList(CXmlDocument& doc)
{
    if (!m_pSession)
        return FALSE;
    CChipSession& s = *m_pSession;
    ReadChipEntries(doc, TRUE, ChipList);

    // IdMaps is emptied on every load but refilled only when the language file is in use, and in
    // that case no APNote is loaded.
    IdMaps.clear();
    if (s.m_Settings.UseLanguageXml) {
        for (int i = 0; i < ChipList.GetSize(); ++i) {
            const ChipListItem* pItem = ChipList.GetPointerAt(i);
            // Bits 5 and 6 of Default give the kind: Default 0x512360 is filed under key "005123",
            // kind "03", tag "0002303".
            const DWORD dwKind = (pItem->Default >> 5) & 3;
            auto& inner = IdMaps[platform::Format("%06X", static_cast<unsigned>(pItem->Default >> 8))];
            const std::string strKind = platform::Format("%02X", static_cast<unsigned>(dwKind));
            auto found = inner.find(strKind);
            // A group is created the first time its kind appears, its Items unlocked before the
            // first Add, and looked up again to get an iterator to it.
            if (found == inner.end()) {
                ChipIdGroup& group = inner[strKind];
                group.strKind = strKind;
                group.strTag = platform::Format("%05X%02X", static_cast<unsigned>((pItem->Default >> 8) & 0xFF),
                                                static_cast<unsigned>(dwKind));
                group.Items.SetLock(false);
                found = inner.find(strKind);
            }
            found->second.Items.Add(*pItem);
        }
    } else if (!LoadNotes(s, ChipList, s.m_Custom.bNameChange)) {
        return FALSE;
    }

    const std::string strDevice = s.GetChipName();
    // The session's chip must be in the list; SelectedChip gets a copy of its entry.
    if (!FindChip(strDevice, SelectedChip)) {
        s.ShowChipMessage(platform::Format("%s is not exist!", strDevice.c_str()));
        return FALSE;
    }
    return TRUE;
}

BOOL CIcInfo::ReadChipList(CXmlDocument& doc, CSafeVector<ChipListItem>& list)
{
    if (!m_pSession)
        return FALSE;
    // Fills the caller's list without extern names; ChipList, IdMaps and SelectedChip are not
    // touched.
    ReadChipEntries(doc, FALSE, list);
    // A customised driver stores its chip descriptions enciphered: read them as the set-up does.
    return LoadNotes(*m_pSession, list, m_pSession->m_Custom.bNameChange);
}

BOOL CIcInfo::FindChip(const std::string& strName, ChipListItem& out) const
{
    // The first entry with exactly this name wins; out is left unchanged when none has it.
    for (int i = 0; i < ChipList.GetSize(); ++i) {
        const ChipListItem* pItem = ChipList.GetPointerAt(i);
        if (pItem->strName == strName) {
            out = *pItem;
            return TRUE;
        }
    }
    return FALSE;
}

BOOL CIcInfo::FindChipByIdKind(DWORD dwId, CSafeVector<ChipListItem>& out, int nKind) const
{
    BOOL bFound = FALSE;
    for (int i = 0; i < ChipList.GetSize(); ++i) {
        const ChipListItem* pItem = ChipList.GetPointerAt(i);
        // nKind is offset by one, so nKind 0 picks entries whose low byte ANDed with 0x60 gives
        // 0x20, and entries of kind 0 are never found; matches are appended to out.
        if ((pItem->Default >> 8) == (dwId >> 8) && static_cast<int>((pItem->Default >> 5) & 3) == nKind + 1) {
            out.Add(*pItem);
            bFound = TRUE;
        }
    }
    return bFound;
}

BOOL CIcInfo::CheckChipId(const std::string& strDevice, const BYTE* pId, BOOL bDownload, std::string& strMatched,
                          ChipListItem& matched)
{
    strMatched.clear();
    ChipListItem device;
    if (!FindChip(strDevice, device)) {
        if (m_pSession)
            m_pSession->ShowChipMessage(platform::Format("%s is not exist!", strDevice.c_str()));
        return FALSE;
    }
    const DWORD id24 = static_cast<DWORD>(pId[0]) << 16 | static_cast<DWORD>(pId[1]) << 8 | pId[2];
    const DWORD dwFinalAnd = device.FinalAnd;

    // A chip with an inside ID passes when its own rules match; the matched name and entry are
    // filled only on the rule-list path, so a pass by the default rule leaves strMatched empty.
    if (device.IsExist != 0) {
        if (!MatchInsideId(device, pId, bDownload))
            return FALSE;
        if (device.UseDefault == 0) {
            strMatched = device.strName;
            matched = device;
        }
        return TRUE;
    }

    // For a chip without an inside ID, an all-ones or all-zero ID never passes.
    if (id24 == 0xFFFFFF || id24 == 0)
        return FALSE;
    BOOL bResult = TRUE;
    // The check passes only when the ID matches no listed chip's default rule, with each entry's
    // low-byte mask but the device's FinalAnd; the device's own entry takes part too.
    for (int i = 0; i < ChipList.GetSize() && bResult; ++i) {
        if (MatchDefaultRule(*ChipList.GetPointerAt(i), pId, FALSE, dwFinalAnd))
            bResult = FALSE;
    }
    if (!bResult) {
        // On a failure the owner is looked for with the full low byte, then among bypass IDs, and
        // the first hit of either pass is reported.
        const ChipListItem* pOwner = nullptr;
        for (int i = 0; i < ChipList.GetSize() && !pOwner; ++i) {
            if (MatchDefaultRule(*ChipList.GetPointerAt(i), pId, TRUE, dwFinalAnd))
                pOwner = ChipList.GetPointerAt(i);
        }
        for (int i = 0; i < ChipList.GetSize() && !pOwner; ++i) {
            if (MatchBypassRule(*ChipList.GetPointerAt(i), id24))
                pOwner = ChipList.GetPointerAt(i);
        }
        if (pOwner) {
            strMatched = pOwner->strName;
            matched = *pOwner;
        }
    }
    return bResult;
}

void CIcInfo::FindIdOwners(const std::string& strDevice, const BYTE* pId, BOOL bDownload,
                           std::vector<ChipListItem>& out) const
{
    const DWORD id24 = static_cast<DWORD>(pId[0]) << 16 | static_cast<DWORD>(pId[1]) << 8 | pId[2];
    if (id24 == 0xFFFFFF || id24 == 0)
        return;
    for (int i = 0; i < ChipList.GetSize(); ++i) {
        const ChipListItem& e = *ChipList.GetPointerAt(i);
        // Every other chip is tested; one that has an inside ID and passes its mode rules, matches
        // the full-byte default rule under its own FinalAnd, or holds a bypass ID is appended
        // once, and out is not cleared first.
        if (e.strName == strDevice)
            continue;
        if ((e.IsExist != 0 && MatchInsideId(e, pId, bDownload)) || MatchDefaultRule(e, pId, TRUE, e.FinalAnd) ||
            MatchBypassRule(e, id24))
            out.push_back(e);
    }
}

BOOL CIcInfo::GetIdSpecialMessage(DWORD dwId, BOOL bDownload, DWORD dwLookupId, std::string& out) const
{
    // The lookup ID must be listed exactly in the selected chip's SpecialMsgIDs.
    if (!ListHolds(SelectedChip.SpecialMsgIDs, dwLookupId))
        return FALSE;
    std::string text;
    if (m_pSession && m_pSession->m_Settings.UseLanguageXml) {
        // The text key carries bits 8 to 15 of dwId in five hex digits: 0x512360 gives "00023", as
        // in "IDSpeicalMsgDownload00023".
        const std::string t = platform::Format("%05X", static_cast<unsigned>((dwId >> 8) & 0xFF));
        if (bDownload) {
            if (m_pSession->GetText("IDSpeicalMsgDownload" + t, text))
                text = FormatDataText(text, SelectedChip.strName);
        } else if (SelectedChip.IDErrSpecialMsgType > 0) {
            m_pSession->GetText(platform::Format("IDErrSpecialMsgType%02d", SelectedChip.IDErrSpecialMsgType), text);
        } else if (m_pSession->GetText("IDSpeicalMsgDebug" + t, text)) {
            text = FormatDataText(text, SelectedChip.EvBoard);
        }
    } else {
        // Without the language file the chip's own IDUnmatched_Msg texts are used.
        text = bDownload ? SelectedChip.strUnmatchedDownload : SelectedChip.strUnmatchedDebug;
    }
    out = text;
    // An empty text counts as no message, though out is still overwritten.
    return text.empty() ? FALSE : TRUE;
}
