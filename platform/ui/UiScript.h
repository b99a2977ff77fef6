// The user of the headless dialog layer: a script of actions that answers the modal dialogs and
// message boxes in the order they come, and a journal of what was shown.
//
// Script text (HALVORIN_UI_SCRIPT in the environment, or SetScript in a test): steps separated by ';'
// or new lines, each one of
//   click ID            a button (push, radio or check box) clicked by the user
//   select ID INDEX     a list, combo or tab row chosen by the user
//   dblclick ID ROW SUB a double click on a list view cell
//   type ID TEXT        text typed into an edit (the rest of the step, blanks kept)
//   ok | cancel         the OK button (IDOK) / Cancel or Escape (IDCANCEL)
//   close               the dialog's close box
//   wait MS             time passes: the dialog's timers that fall due fire in order
//   paint               the dialog and its pages are painted
//   move X Y            the user drags the dialog to screen position X, Y
//   box ANSWER          the answer to the next message box: ok, cancel, yes, no, abort, retry,
//                       ignore or a number
// A modal dialog takes the steps at the front of the script until one of them ends it; when the
// script runs dry with the dialog still open, the dialog is closed as by its close box. A message box
// takes a "box" step at the front of the script, else its default button. A test can also put a call
// of its own between the steps (AppendScriptCall): it runs with the modal dialog that takes it.
//
// Journal lines (Journal() in a test: the most recent 4096; appended to the file HALVORIN_UI_LOG names):
//   dialog ID open "TITLE"   dialog ID end RESULT   box "CAPTION" "TEXT" -> ANSWER
#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::ui {

class Dialog;

struct ScriptStep {
    enum class Kind {
        Click,
        Select,
        Type,
        Ok,
        Cancel,
        Close,
        Wait,
        Box,
        DoubleClick,
        Paint,
        Move,
        Call
    } kind = Kind::Close;
    int nId = 0;
    int nValue = 0;   // row of select and dblclick, milliseconds of wait, answer of box, X of move
    int nValue2 = 0;  // sub-item of dblclick, Y of move
    std::string strText;
    std::function<void(Dialog&)> fnCall;
};

// Parses script text; false (steps untouched) with a reason in `error` when a step is not understood.
bool ParseScript(std::string_view text, std::vector<ScriptStep>& steps, std::string& error);

// Replaces the steps still to come (tests); the environment's script is read on first use otherwise.
bool SetScript(std::string_view text);
// Adds steps at the end of the script.
bool AppendScript(std::string_view text);
void AppendScriptCall(std::function<void(Dialog&)> fn);
void ClearScript();
// The next step when it is a dialog step (not a box), taken off the script.
bool TakeDialogStep(ScriptStep& step);
// The answer of the next "box" step when it is at the front, taken off the script.
bool TakeBoxAnswer(int& answer);
std::size_t PendingSteps();

void JournalLine(const std::string& line);
std::vector<std::string> Journal();
void ClearJournal();

}  // namespace platform::ui
