// CDlgQTP: the QTP order-form dialog ("QTP Generator"). It reads a burn file (QtpBurnData.h), checks
// that the chip ID in its information block belongs to the selected chip, shows the burn checksum and
// the option settings decoded from the burn file, and on OK fills a copy of the form template
// "QTP form1.docx" with what the dialog holds.
//
// The information block is found where the maker put it for the selected chip: right after the burn
// image (the flash, plus the option bytes when they lie after it). Its bytes 0-2 are the chip ID, 5-6
// the burn checksum and 7 the IAP option byte.
//
// A burn file that is missing or fails the check shows no checksum and no option lines. OK reads and
// checks the burn file that edit IDC_QTP_FILE names once more and makes no form of one that fails.
//
// The template lies in the parent of the host program's folder (QtpTemplatePath); the form is written
// beside that burn file, as "<its name without extension>_QTP.docx". A form step that fails shows why
// and stops: the half-made form is removed and the dialog stays open.
#pragma once
#include <string>
#include <vector>

#include "chipdb/IcInfo.h"
#include "flash/BurnFileFormat.h"
#include "platform/docx/WordDocument.h"
#include "platform/ui/Dialog.h"

class COzmiInfo;

inline constexpr int IDD_QTP = 5000;
inline constexpr int IDC_QTP_CHIP = 5044;  // chip combo (disabled)
inline constexpr int IDC_QTP_COMPANY = 5054;
inline constexpr int IDC_QTP_PHONE = 5055;
inline constexpr int IDC_QTP_CODE_NO = 5056;
inline constexpr int IDC_QTP_DICE_PKG = 5057;
inline constexpr int IDC_QTP_TABLE_VERSION = 5058;
inline constexpr int IDC_QTP_APNOTE_VERSION = 5059;
inline constexpr int IDC_QTP_EMPTY_CHIP = 5063;
inline constexpr int IDC_QTP_PROGRAM_CHIP = 5064;
inline constexpr int IDC_QTP_CHIP_TYPE = 5065;
inline constexpr int IDC_QTP_LABEL_TEXT = 5066;
inline constexpr int IDC_QTP_FILE = 5067;
inline constexpr int IDC_QTP_BROWSE = 5068;
inline constexpr int IDC_QTP_VOLTAGE = 5069;
inline constexpr int IDC_QTP_ROLLING_CODE = 5070;
inline constexpr int IDC_QTP_FREQUENCY = 5071;
inline constexpr int IDC_QTP_CHECKSUM = 5072;
inline constexpr int IDC_QTP_APPLICATION = 5073;
inline constexpr int IDC_QTP_PROTECT = 5074;  // check box (disabled)
inline constexpr int IDC_QTP_OTHERS = 5077;
inline constexpr int IDC_QTP_OPTIONS = 5093;  // decoded option lines, sorted
inline constexpr int IDC_QTP_CUSTOMER = 5154;

inline constexpr char kQtpTemplateName[] = "QTP form1.docx";

// The form template of a host program: "QTP form1.docx" in the parent of the program's folder.
std::string QtpTemplatePath(const std::string& strProgramPath);
// The form of a burn file: its path without the file name's extension, then "_QTP.docx".
std::string QtpFormPath(const std::string& strBurnPath);

class CDlgQTP : public platform::ui::Dialog {
public:
    explicit CDlgQTP(COzmiInfo* pOzmiInfo);
    ~CDlgQTP() override;

    // Set by the opener before the dialog runs.
    std::string m_strChip;
    std::string m_strFncFile;
    WORD m_wOpenerFlags = 0;
    std::vector<BYTE> m_IceOptionBytes;

    // The host program whose folder's parent holds the template (this process's program by default).
    std::string m_strProgramPath;
    std::string m_strOutFile;
    BYTE m_nChipMode = 0;  // 0 empty chip, 1 programmed chip
    CIcInfo m_IcInfo;

    bool CheckBurnFileChip();
    void ShowBurnFileChecksum();
    void ListOptionLines(const std::string& strChip);
    void SetCaptions();

protected:
    bool OnInitDialog() override;
    bool OnCommand(int id, int notify) override;
    void OnOK() override { OnMakeForm(); }

private:
    void FillChipCombo();
    void SelectEmptyChipRadio();
    int FindChipExact(const std::string& strChip) const;
    std::string SelectedChip() const;
    std::string BurnExtension() const;
    bool LoadChipLayout(const std::string& strChip);
    bool ShowBurnFileDetails();
    void ClearBurnFileDetails();

    void OnEmptyChip();
    void OnProgramChip();
    void OnBrowseBurnFile();
    void OnChipSelChange();
    void OnMakeForm();

    // The form document's steps, in the order OnMakeForm takes them.
    bool OpenFormDocument();
    bool GetFormTable();
    void TypeAtSelection(const std::string& text);
    bool FillTableCell(int row, int column, const std::string& text);
    bool FillForm();
    bool SaveFormDocument();
    void AskShowForm();
    void CloseFormDocument();

    COzmiInfo* m_pOzmiInfo = nullptr;
    CIcInfo* m_pChipInfo = nullptr;
    // Layout of the chip the burn data were last checked against.
    std::string m_strLayoutChip;
    BurnImageShape m_Shape;
    platform::docx::WordDocument m_Document;
};
