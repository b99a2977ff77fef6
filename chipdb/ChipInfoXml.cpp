/*
 * Reads the Customization and Setting sections of a loaded chip description into the session's
 * custom and settings records; both readers return at once without a session. File names taken
 * from the document (the OzmiName description and FirmwareFile) are stored only when
 * IsPlainChipName accepts them, and a refused name is logged through the session instead.
 */
#include "chipdb/IcInfo.h"

#include "chipdb/ChipKeyFile.h"
#include "chipdb/ChipPaths.h"
#include "chipdb/ChipXml.h"
#include "platform/Format.h"

void CIcInfo::ReadCustomization(CXmlDocument& doc)
{
    if (!m_pSession)
        return;
    ChipCustomRecord& custom = m_pSession->m_Custom;
    CXmlNode node;
    ReadXmlNode(doc, {"Customization"}, node);
    // Any Enable other than "Y" switches customisation off and returns, leaving the version and
    // name fields as they were.
    if (node.GetAttribute("Enable") != "Y") {
        custom.bEnable = 0;
        return;
    }
    custom.bEnable = 1;

    ReadXmlNode(doc, {"Customization", "APPVersionChange"}, node);
    custom.bVersionChange = node.GetAttribute("Enable") == "Y" ? 1 : 0;
    if (custom.bVersionChange)
        custom.strVersion = node.GetAttribute("Version");

    ReadXmlNode(doc, {"Customization", "OzmiName"}, node);
    // bNameChange is only ever set here, never cleared; when the name is refused below it stays 1
    // while strName and strExtension keep their earlier values.
    if (node.GetAttribute("IsChange") == "Y") {
        custom.bNameChange = 1;
        const std::string strDes = node.GetAttribute("Des");
        if (IsPlainChipName(strDes)) {
            custom.strName = strDes;
            custom.strExtension = "." + strDes;
        } else {
            m_pSession->LogChipData(
                platform::Format("OzmiName \"%s\" refused: not a plain file name\n", strDes.c_str()));
        }
    }
}

namespace {

// Under Setting.
const ChipXmlField<ChipSettingsRecord> kSettingFields[] = {
    {{"ShowIDWhileCheckID"}, kXmlFlag, &ChipSettingsRecord::bShowIdWhileCheckId},
    {{"SkipFinalHardwareResetProc"}, kXmlFlag, &ChipSettingsRecord::bSkipFinalHardwareReset},
    {{"DisableFlow_DelayTime_HardwareReset"}, kXmlFlag, &ChipSettingsRecord::bDisableFlowDelayTime},
    {{"FirmwareFile"}, kXmlText, &ChipSettingsRecord::FirmwareFile},
    {{"ReadIDRetryCount"}, kXmlDecimal, &ChipSettingsRecord::READID_RETRY_COUNT},
    {{"ReadIDRetryDelayTime_ms"}, kXmlDecimal, &ChipSettingsRecord::READID_DELAY_TIME},
    {{"CompileWithMakeOzmi"}, kXmlFlag, &ChipSettingsRecord::bCompileWithMakeOzmi},
    {{"MultiLanguage", "UseLanguageXml"}, kXmlFlag, &ChipSettingsRecord::UseLanguageXml},
};

}  // namespace

void CIcInfo::ReadSettings(CXmlDocument& doc)
{
    if (!m_pSession)
        return;
    CChipSession& s = *m_pSession;
    ChipSettingsRecord& set = s.m_Settings;
    ReadXmlFields(doc, {"Setting"}, set, kSettingFields);
    // An empty FirmwareFile is kept without the name check.
    if (!set.FirmwareFile.empty() && !IsPlainChipName(set.FirmwareFile)) {
        s.LogChipData(
            platform::Format("FirmwareFile \"%s\" refused: not a plain file name\n", set.FirmwareFile.c_str()));
        set.FirmwareFile.clear();
    }
    // Any non-zero OnChipCRC16 number allows CRC16, so 2 gives 1 and a missing or zero value gives
    // 0.
    s.m_bCrc16Allowed = ReadXmlDecimal(doc, {"Setting", "OnChipCRC16"}) ? 1 : 0;
}
