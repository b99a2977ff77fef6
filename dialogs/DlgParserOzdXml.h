// CDlgParserOzdXml ("ParserOzdXml"): saves the working flow-control steps of the selected chip into a
// chip description file the user chooses with "..." (a path typed into the edit is not taken). "Save"
// says "Save File OK" or "File Format error" and leaves the dialog open; "Close" ends it.
#pragma once
#include <string>

#include "platform/ui/Dialog.h"

class COzmiInfo;
class CIcInfo;

inline constexpr int IDD_PARSER_OZD_XML = 5145;
inline constexpr int IDC_PARSER_SOURCE = 5085;
inline constexpr int IDC_PARSER_DESTINATION = 5086;
inline constexpr int IDC_PARSER_BROWSE = 5100;
inline constexpr int IDC_PARSER_SAVE = 5101;
inline constexpr int IDC_PARSER_SAVE_FILE = 5102;
inline constexpr int IDC_PARSER_SAVE_FOLDER = 5103;

class CDlgParserOzdXml : public platform::ui::Dialog {
public:
    // Run it with its opener (the debug page) as parent: the central object is its owner's owner's.
    CDlgParserOzdXml();

protected:
    bool OnInitDialog() override;
    bool OnCommand(int id, int notify) override;
    void DoDataExchange(platform::ui::DataExchange& dx) override;

private:
    void OnBrowse();
    void OnSave();

    COzmiInfo* m_pOzmiInfo = nullptr;
    CIcInfo* m_pChipInfo = nullptr;
    std::string m_strSource;
    std::string m_strDestination;
};
