// Option-dialog tests: the central object set up on a private copy of the sample project (as the
// settings dialog's DllHx3Cap call does), the dialog links installed, the display switches as a loaded
// library has them, and the dialogs driven through the headless layer's script.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/SetupFixture.h"
#include "platform/ui/Dialog.h"

namespace dialogtest {

class DialogTest : public setuptest::SetupTest {
public:
    void SetUp() override;
    void TearDown() override;

    // A key of the project option file; "" when it or the file is missing.
    std::string Key(const char* section, const char* key) const;
    bool OptionFileExists() const;
    void RemoveOptionFile() const;
    // The English text of a message key.
    static std::string Text(const char* key);
    // Journal lines of dialogs opened ("dialog ID open ...").
    static std::vector<int> DialogsOpened();
    // The helpers end a script with "cancel" for a dialog still open; one that closed itself leaves
    // that step alone, which is dropped here (true).
    static bool DropClosingCancel();
};

// The open dialog of a template (a page or a modal one); fails the test when there is none.
platform::ui::Dialog& Open(int templateId);

}  // namespace dialogtest
