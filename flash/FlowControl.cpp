/*
 * Reads the download flow, a named list of steps with reset, writer-mode and timing flags, from
 * the chip-information XML and keeps it in three lists. ReadFlowControl must run first: m_Defaults
 * comes from the shared chip-information XML, m_Steps from the chip's own document when it has a
 * usable flow (else from the defaults), and m_Working is a copy of m_Steps. WriteFlowControlXml
 * puts m_Working back into a chip XML file as text lines, replacing only lines that name a known
 * step or inserting a whole block. RunFlowStep applies one enabled step of m_Steps to the ICE
 * driver.
 */
#include "flash/FlowControl.h"

#include <cstdlib>

#include "chipdb/IcInfo.h"
#include "common/FileUtil.h"
#include "common/TextLines.h"
#include "common/XmlDocument.h"
#include "common/XmlText.h"
#include "flash/FlashSession.h"
#include "ice/COzDriver.h"
#include "platform/Format.h"

namespace {
// Only the exact text "Y" gives 1; "y", "Yes" or a missing attribute give 0.
BYTE YesFlag(const CXmlNode& node, const char* name) { return node.GetAttribute(name) == "Y" ? 1 : 0; }

// A missing or non-numeric attribute gives 0, and any nonzero number such as "2" gives 1.
BYTE NonZeroFlag(const CXmlNode& node, const char* name)
{
    return std::atoi(node.GetAttribute(name).c_str()) != 0 ? 1 : 0;
}

// The path is cleared first because the Read and Count calls that follow work on whatever path the
// document holds.
void SetPath(CXmlDocument& doc, std::initializer_list<const char*> names)
{
    doc.m_Path.RemoveAll();
    for (const char* n : names)
        doc.m_Path.Add(n);
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The value of the Name attribute of an <Item ...> line; false when the line is no Item line or the
// attribute is missing.
bool ItemNameOfLine(const std::string& line, std::string& name)
{
    // Leading blanks are skipped. "<Item" must then be followed by a blank or the line's end, so
    // "<Items" is rejected.
    size_t i = 0;
    while (i < line.size() && IsBlank(line[i]))
        ++i;
    if (line.compare(i, 5, "<Item") != 0 || (i + 5 < line.size() && !IsBlank(line[i + 5])))
        return false;
    // "Name" counts only when a blank precedes it, so "FileName=" is skipped. Since p is at least
    // i+5, p-1 never underflows.
    for (size_t p = i + 5; (p = line.find("Name", p)) != std::string::npos; p += 4) {
        if (!IsBlank(line[p - 1]))
            continue;
        size_t q = p + 4;
        while (q < line.size() && IsBlank(line[q]))
            ++q;
        if (q >= line.size() || line[q] != '=')
            continue;
        ++q;
        while (q < line.size() && IsBlank(line[q]))
            ++q;
        if (q >= line.size() || (line[q] != '"' && line[q] != '\''))
            continue;
        // The value ends at the same kind of quote that opened it, so "Name='a\"b'" yields a"b. An
        // unclosed quote ends the search with false.
        const size_t nEnd = line.find(line[q], q + 1);
        if (nEnd == std::string::npos)
            return false;
        // Unescaped so that a name written with XmlEscape by FormatItemLine, e.g. "&amp;",
        // compares equal to the "&" read from the XML.
        name = XmlUnescape(line.substr(q + 1, nEnd - q - 1));
        return true;
    }
    return false;
}
}  // namespace

void CFlowControl::ReadFlowControl()
{
    // All lists and the alignment are cleared first, so a null session leaves an empty flow.
    m_Defaults.RemoveAll();
    m_Steps.RemoveAll();
    m_Working.RemoveAll();
    m_nAlignment = 0;
    if (m_pSession == nullptr)
        return;

    CXmlDocument& info = m_pSession->GetChipInfoXml();
    ReadFlowItems(info, m_Defaults);
    SetPath(info, {"FlowControl", "AlignmentLenght"});
    std::string strAlign;
    info.ReadNodeText(strAlign);
    // The alignment column for written item lines; a missing node gives 0.
    m_nAlignment = std::atoi(strAlign.c_str());

    CIcInfo* pChip = m_pSession->GetChipInfo();
    bool bOwn = false;
    if (pChip != nullptr) {
        CXmlDocument& chip = pChip->m_Document;
        SetPath(chip, {"FlowControl", "DownloadFlash"});
        // The chip's own flow replaces the defaults only if it has a DownloadFlash node and
        // ReadFlowItems accepts it. A nonzero StopFlow makes it fall back to the defaults.
        if (chip.CountNodesAtDepth(2) > 0)
            bOwn = ReadFlowItems(chip, m_Steps) != FALSE;
    }
    if (!bOwn) {
        m_Steps.RemoveAll();
        m_Steps = m_Defaults;
    }
    // m_Working starts as a copy of m_Steps, so the indices of the two lists line up for
    // WriteFlowControlXml.
    m_Working = m_Steps;
}

BOOL CFlowControl::ReadFlowItems(CXmlDocument& doc, CSafeVector<FlowStepItem>& list)
{
    CXmlNode node;
    SetPath(doc, {"FlowControl", "DownloadFlash"});
    // A nonzero StopFlow rejects the whole flow before any item is added, leaving the list
    // untouched.
    if (doc.ReadNode(node) && std::atoi(node.GetAttribute("StopFlow").c_str()) != 0)
        return FALSE;

    SetPath(doc, {"FlowControl", "DownloadFlash", "Item"});
    const int nCount = doc.CountNodesAtDepth(3);
    for (int i = 0; i < nCount; ++i) {
        // Cleared so attributes of the previous item cannot carry over to one that lacks them.
        node.Clear();
        doc.ReadNodeAt(i, node);
        FlowStepItem item;
        item.Name = node.GetAttribute("Name");
        item.Enable = YesFlag(node, "Enable");
        item.IsChangeHardwareReset = YesFlag(node, "IsChangeHardwareReset");
        item.EnterWriterMode = YesFlag(node, "EnterWriterMode");
        item.HardwareReset = YesFlag(node, "HardwareReset");
        item.SoftwareReset = YesFlag(node, "SoftwareReset");
        item.IsChangeICROM_DLTIME = NonZeroFlag(node, "IsChangeICROM_DLTIME");
        item.ForceICE_MODE = NonZeroFlag(node, "ForceICE_MODE");
        item.DelayTime_HardwareReset = NonZeroFlag(node, "DelayTime_HardwareReset");
        item.ICROM_DLTIME = std::atoi(node.GetAttribute("ICROM_DLTIME").c_str());
        list.Add(item);
    }
    // Items are appended without clearing the list, and TRUE is returned even when there are no
    // items.
    return TRUE;
}

void CFlowControl::FormatItemLine(const FlowStepItem& item, std::string& line, int alignment)
{
    auto yn = [](BYTE b) { return b ? "Y" : "N"; };
    std::string prefix = "\t\t\t<Item Name= \"" + XmlEscape(item.Name) + "\"";
    PadWithBlanks(prefix, alignment);
    // Attributes need a blank between them, also when the name reaches past the alignment column.
    if (!IsBlank(prefix.back()))
        prefix += ' ';
    // Flags are written as Y/N and the numeric fields in decimal, matching what YesFlag,
    // NonZeroFlag and atoi read back. The three tabs place the line at the Item depth.
    line = platform::Format("%sEnable=\"%s\" IsChangeHardwareReset=\"%s\" EnterWriterMode=\"%s\" HardwareReset=\"%s\" "
                            "SoftwareReset=\"%s\" IsChangeICROM_DLTIME=\"%d\" ICROM_DLTIME=\"%d\" ForceICE_MODE=\"%d\" "
                            "DelayTime_HardwareReset=\"%d\" />",
                            prefix.c_str(), yn(item.Enable), yn(item.IsChangeHardwareReset), yn(item.EnterWriterMode),
                            yn(item.HardwareReset), yn(item.SoftwareReset), item.IsChangeICROM_DLTIME,
                            item.ICROM_DLTIME, item.ForceICE_MODE, item.DelayTime_HardwareReset);
}

int CFlowControl::FindStepInLine(const std::string& line) const
{
    std::string name;
    // Lines without an item name, or with an empty one, match no step.
    if (!ItemNameOfLine(line, name) || name.empty())
        return -1;
    // Matching uses m_Steps, and the first step of a duplicate name wins. The index is then used
    // in m_Working.
    for (int i = 0; i < m_Steps.GetSize(); ++i) {
        const FlowStepItem* p = m_Steps.GetPointerAt(i);
        if (p && !p->Name.empty() && p->Name == name)
            return i;
    }
    return -1;
}

BOOL CFlowControl::WriteFlowControlXml(const char* path)
{
    if (path == nullptr)
        return FALSE;
    CXmlDocument doc;
    CTextLines lines;
    // The file must both parse as XML (Load returns 0) and load as lines, or nothing is written.
    if (doc.Load(path) != 0 || !lines.LoadFile(path))
        return FALSE;

    bool bChanged = false;
    bool bRewrite = false;
    SetPath(doc, {"FlowControl", "DownloadFlash"});
    if (doc.CountNodesAtDepth(2) > 0) {
        // The file counts as saved even when no line names a step.
        bChanged = true;
        for (int i = 0; i < lines.GetSize(); ++i) {
            const std::string old = lines.GetAt(i);
            const int nStep = FindStepInLine(old);
            // Skips lines that name no step, and any index m_Working no longer holds.
            if (nStep < 0 || nStep >= m_Working.GetSize())
                continue;
            std::string line;
            FormatItemLine(m_Working.GetAt(nStep), line, m_nAlignment);
            // Only lines that differ are replaced. When none differ, TRUE is returned without
            // saving.
            if (line != old) {
                lines.SetAt(i, line);
                bRewrite = true;
            }
        }
    } else {
        // The loop stops at the first "</ChipInfo>". A file without one returns FALSE and is left
        // unchanged.
        for (int i = 0; i < lines.GetSize() && !bChanged; ++i) {
            const std::string old = lines.GetAt(i);
            const size_t nEnd = old.find("</ChipInfo>");
            if (nEnd == std::string::npos)
                continue;
            // The block goes right before the end tag, inside the document element even when the
            // element starts on the same line.
            int nAt = i;
            const std::string head = old.substr(0, nEnd);
            // For "<ChipInfo></ChipInfo>", "<ChipInfo>" stays at i, the end tag moves to i+1, and
            // the block is inserted at i+1 above it. A line holding only blanks before the tag
            // gets the block inserted above it.
            if (head.find_first_not_of(" \t") != std::string::npos) {
                lines.SetAt(i, head);
                lines.InsertAt(i + 1, old.substr(nEnd));
                nAt = i + 1;
            }
            CSafeVector<std::string> block;
            block.Add("\t<FlowControl>");
            block.Add("\t\t<DownloadFlash>");
            for (int k = 0; k < m_Working.GetSize(); ++k) {
                std::string line;
                FormatItemLine(m_Working.GetAt(k), line, m_nAlignment);
                block.Add(line);
            }
            block.Add("\t\t</DownloadFlash>");
            block.Add("\t</FlowControl>");
            // Inserting at nAt+k keeps the block's lines in order.
            for (int k = 0; k < block.GetSize(); ++k)
                lines.InsertAt(nAt + k, block.GetAt(k));
            bChanged = true;
            bRewrite = true;
        }
    }
    if (!bChanged)
        return FALSE;
    if (bRewrite && !lines.SaveFile(path))
        return FALSE;
    return TRUE;
}

BOOL CFlowControl::RunFlowStep(const std::string& name)
{
    // A missing session, unknown or disabled step, or missing driver or chip returns TRUE and does
    // nothing, so a flow goes on past steps it lacks.
    if (m_pSession == nullptr)
        return TRUE;
    FlowStepItem item;
    bool bFound = false;
    for (int i = 0; i < m_Steps.GetSize() && !bFound; ++i) {
        const FlowStepItem* p = m_Steps.GetPointerAt(i);
        if (p && p->Name == name) {
            item = *p;
            bFound = true;
        }
    }
    COzDriver* pIce = m_pSession->GetOzDriver();
    const CIcInfo* pChip = m_pSession->GetChipInfo();
    if (!bFound || !item.Enable || !pIce || !pChip)
        return TRUE;

    if (m_pSession->m_Settings.bDisableFlowDelayTime)
        item.DelayTime_HardwareReset = 0;
    // Boards before firmware 3.b9 get the delayed power-up in place of the power-cycle command.
    if (pIce->IsFWVersionBelow("3.b9") && (item.DelayTime_HardwareReset || item.HardwareReset)) {
        item.DelayTime_HardwareReset = 1;
        item.HardwareReset = 0;
    }
    // Power-on wait: a delayed power-up uses the step's ICROM_DLTIME when IsChangeICROM_DLTIME is
    // set, else the chip's. With DelayTime_HardwareReset 1, IsChangeICROM_DLTIME 0 and a chip
    // ICROM_DLTIME of 50, nWait is 50. Without a delay it is 0.
    if (item.IsChangeHardwareReset) {
        int nWait = 0;
        if (item.DelayTime_HardwareReset && item.IsChangeICROM_DLTIME)
            nWait = item.ICROM_DLTIME;
        else if (item.DelayTime_HardwareReset)
            nWait = static_cast<int>(pChip->ICROM_DLTIME);
        // A board that refused it keeps its old power-on wait and byte-write delay: the step did not
        // prepare it.
        if (!pIce->API_ICE_SetICEType(pChip->RomType().dwCode, nWait, static_cast<int>(pChip->ICROM_BUSY),
                                      static_cast<int>(pChip->ICROM_IIC2), pChip->IceOptFlag0, pChip->IceDelayFlag,
                                      pChip->bWriteWord, static_cast<BYTE>(pChip->ICWriteByteDelayTime)))
            return FALSE;
    }
    // Both switches are set from every run step, so a step with "N" turns them off.
    pIce->EnableEnterWriterMode(item.EnterWriterMode);
    pIce->EnableSoftwareReset(item.SoftwareReset);
    // A step can only switch the link to ICE mode here, never away from it.
    if (item.ForceICE_MODE)
        pIce->SetLinkMode(eIceMode);
    // Without HardwareReset the step succeeds here; otherwise its result is that of PowerOnReset.
    return !item.HardwareReset || pIce->PowerOnReset();
}
