// CFlowControl: the flow-control step table. Every flash flow runs a named step ("InitialTarget_ReadID",
// "Erase_Write_0", ...) before it touches the chip; the step says whether the ICE board power-cycles
// the target, may enter writer mode, resets by software after entering it, changes its download time
// or is forced into ICE mode. The chip-information XML gives the defaults, a chip description's own
// FlowControl element overrides them for that chip.
//
//   ReadFlowControl()          fills the lists at set-up: m_Defaults, m_Steps (effective), m_Working
//                              (the copy the debug page edits)
//   RunFlowStep(name)          prepares the board for a step; an unknown or disabled step does nothing;
//                              FALSE when the board refused a command of the step (its ICE type or
//                              power cycle): what the step goes on to do would meet an unprepared board
//   WriteFlowControlXml(path)  writes m_Working into a chip description file: its Item lines are
//                              rewritten in place, or a FlowControl block is inserted before
//                              "</ChipInfo>"; the file is replaced whole or not at all
//
// XML: FlowControl/AlignmentLenght (column of the attributes after the name, chip-information XML
// only), FlowControl/DownloadFlash[@StopFlow] (non-zero: no steps of its own), and under it one Item per
// step with the attributes of FlowStepItem.
#pragma once
#include <string>

#include "common/SafeVector.h"
#include "platform/WinTypes.h"

class CFlashSession;
class CXmlDocument;

struct FlowStepItem {
    std::string Name;
    BYTE StopFlow = 0;
    BYTE Enable = 0;                   // "Y" -> 1
    BYTE IsChangeHardwareReset = 0;    // "Y" -> 1
    BYTE EnterWriterMode = 0;          // "Y" -> 1
    BYTE HardwareReset = 0;            // "Y" -> 1
    BYTE SoftwareReset = 0;            // "Y" -> 1
    BYTE IsChangeICROM_DLTIME = 0;     // decimal, non-zero -> 1
    BYTE ForceICE_MODE = 0;            // decimal, non-zero -> 1
    BYTE DelayTime_HardwareReset = 0;  // decimal, non-zero -> 1
    int ICROM_DLTIME = 0;              // decimal
};

class CFlowControl {
public:
    CFlowControl() = default;
    CFlowControl(const CFlowControl&) = delete;
    CFlowControl& operator=(const CFlowControl&) = delete;

    void Bind(CFlashSession* pSession) { m_pSession = pSession; }
    void ReadFlowControl();
    BOOL ReadFlowItems(CXmlDocument& doc, CSafeVector<FlowStepItem>& list);
    BOOL RunFlowStep(const std::string& name);
    static void FormatItemLine(const FlowStepItem& item, std::string& line, int alignment);
    // Index of the first m_Steps item named by the Name attribute of an <Item> line; -1 when the line
    // is no such line or names no step (an item without a name matches nothing).
    int FindStepInLine(const std::string& line) const;
    BOOL WriteFlowControlXml(const char* path);

    CSafeVector<FlowStepItem> m_Defaults;
    CSafeVector<FlowStepItem> m_Steps;
    CSafeVector<FlowStepItem> m_Working;
    int m_nAlignment = 0;

private:
    CFlashSession* m_pSession = nullptr;
};
