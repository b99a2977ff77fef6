// SetFolder: asks the user for the driver folder. The caller sets m_strPrompt, runs DoModal and reads
// m_strFolder, which stays empty unless OK was pressed with an existing folder in the path edit (typed,
// or chosen with the "..." folder browser).
#pragma once
#include <string>

#include "platform/ui/Dialog.h"

class SetFolder : public platform::ui::Dialog {
public:
    enum { IDD = 129, IDC_PATH = 1000, IDC_BROWSE = 1001, IDC_PROMPT = 1002 };

    SetFolder();

    std::string m_strPrompt;  // set by the caller
    std::string m_strFolder;  // the result

protected:
    bool OnInitDialog() override;
    bool OnCommand(int id, int notify) override;
    void OnOK() override;
    void DoDataExchange(platform::ui::DataExchange& dx) override;

private:
    std::string m_strPromptText;
    std::string m_strPath;
};
