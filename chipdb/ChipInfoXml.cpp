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
    if (node.GetAttribute("IsChange") == "Y") {
        custom.bNameChange = 1;
        const std::string strDes = node.GetAttribute("Des");
        if (IsPlainChipName(strDes)) {
            custom.strName = strDes;
            custom.strExtension = "." + strDes;
        } else {
            m_pSession->LogChipData(platform::Format("OzmiName \"%s\" refused: not a plain file name\n", strDes.c_str()));
        }
    }
}

void CIcInfo::ReadSettings(CXmlDocument& doc)
{
    if (!m_pSession)
        return;
    CChipSession& s = *m_pSession;
    ChipSettingsRecord& set = s.m_Settings;
    auto flag = [&](ChipXmlPath path) { return static_cast<BYTE>(ReadXmlDecimal(doc, path) ? 1 : 0); };

    set.bShowIdWhileCheckId = flag({"Setting", "ShowIDWhileCheckID"});
    set.bSkipFinalHardwareReset = flag({"Setting", "SkipFinalHardwareResetProc"});
    set.bDisableFlowDelayTime = flag({"Setting", "DisableFlow_DelayTime_HardwareReset"});
    set.FirmwareFile = ReadXmlText(doc, {"Setting", "FirmwareFile"});
    if (!set.FirmwareFile.empty() && !IsPlainChipName(set.FirmwareFile)) {
        s.LogChipData(platform::Format("FirmwareFile \"%s\" refused: not a plain file name\n", set.FirmwareFile.c_str()));
        set.FirmwareFile.clear();
    }
    set.READID_RETRY_COUNT = ReadXmlDecimal(doc, {"Setting", "ReadIDRetryCount"});
    set.READID_DELAY_TIME = ReadXmlDecimal(doc, {"Setting", "ReadIDRetryDelayTime_ms"});
    set.bCompileWithMakeOzmi = flag({"Setting", "CompileWithMakeOzmi"});
    s.m_bCrc16Allowed = flag({"Setting", "OnChipCRC16"});
    set.UseLanguageXml = flag({"Setting", "MultiLanguage", "UseLanguageXml"});
}
