// What the user types into the QTP form dialog before OK, read by the headless tests and by the drawn
// ones on Windows: every order field, line ends and format characters included.
#pragma once
#include <string>

#include "platform/ui/FileDialog.h"
#include "qtp/DlgQTP.h"

namespace qtptest {

struct TypedField {
    int id;
    const char* text;
};
inline constexpr TypedField kTypedFields[] = {
    {IDC_QTP_COMPANY, "Ozmi 客戶 Ltd."}, {IDC_QTP_PHONE, "+886 3 555 0101"},     {IDC_QTP_CODE_NO, "C-17"},
    {IDC_QTP_DICE_PKG, "SOP16"},         {IDC_QTP_LABEL_TEXT, "LOT 7\r\nBIN A"}, {IDC_QTP_VOLTAGE, "5.0V"},
    {IDC_QTP_APPLICATION, "Scale"},      {IDC_QTP_ROLLING_CODE, "0001"},         {IDC_QTP_TABLE_VERSION, "1.2"},
    {IDC_QTP_APNOTE_VERSION, "0.9"},     {IDC_QTP_OTHERS, "50%s %n pcs"},
};

// The file dialog of the "..." button, answered with `path`.
inline std::string BrowseScript(const std::string& path)
{
    return "type " + std::to_string(platform::ui::kFileDialogEdit) + " " + path + "; ok";
}

}  // namespace qtptest
