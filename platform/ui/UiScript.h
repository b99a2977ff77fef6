// The user of the headless dialog layer: a script of actions that answers the modal dialogs and
// message boxes in the order they come, and a journal of what was shown.
//
// Script text (HALVORIN_UI_SCRIPT in the environment, or SetScript in a test): steps separated by ';'
// or new lines, each one of
//   click ID            a button (push, radio or check box) clicked by the user
//   select ID INDEX     a list, combo or tab row chosen by the user
//   dblclick ID ROW SUB a double click on a list view cell
//   type ID TEXT        text typed into an edit or a combo box that takes text (the rest of the step,
//                       blanks kept); a drop-down list takes only a selection
//   focus ID            the user puts the focus on a control (the one that had it loses it)
//   activate [ID]       the user activates the open dialog of template ID (without ID: the dialog
//                       that takes the step); the window active before is deactivated
//   ok | cancel         the OK button (IDOK) / Cancel or Escape (IDCANCEL)
//   close               the dialog's close box
//   wait MS             time passes: the dialog's timers that fall due fire in order
//   paint               the dialog and its pages are painted
//   move X Y            the user drags the dialog to screen position X, Y
//   box ANSWER          the answer to the next message box: ok, cancel, yes, no, abort, retry,
//                       ignore or a number; it must name one of the box's buttons
// A modal dialog takes the steps at the front of the script until one of them ends it; when the
// script runs dry with the dialog still open, the dialog is closed as by its close box. A message box
// takes a "box" step at the front of the script, else its default button. A test can also put a call
// of its own between the steps (AppendScriptCall): it runs with the modal dialog that takes it.
//
// The player is as strict as a user: a step that matches nothing (a control the dialog lacks or the
// user cannot reach, a "box" step where a dialog waits, an answer the box has no button for, a dialog
// step that no dialog takes) fails the script. The failure names the step ("step N \"TEXT\"") and
// why; it is a journal line and, without a journal file, a line on stderr, the rest of the script is
// dropped, and TakeScriptFailure hands it to a test. A script from the environment with steps left
// when the process ends fails the same way.
//
// Journal lines (Journal() in a test: the most recent 4096; appended to the file HALVORIN_UI_LOG names):
//   dialog ID open "TITLE"   dialog ID end RESULT
//   control DIALOG ID KIND "TEXT" STATE...   each control of a dialog as it is once the dialog has opened
//       (after its pages, which open during its start): KIND static, button, radio, check, edit, list,
//       combo, group, tab, listview or picture; STATE disabled and hidden when so (a script cannot reach
//       the control then), read-only for an edit the user cannot type into, list-only for a combo that
//       takes no typed text, checked or unchecked for radios and check boxes, rows N and selected ROW
//       "TEXT" (or selected none) for lists, combos and tabs, rows N for list views
//   box "CAPTION" "TEXT" [BUTTON ...] ICON -> ANSWER   (ICON error, question, warning or information;
//                                                         left out for a box without one)
//   script failed: step N "TEXT": WHY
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
        Focus,
        Activate,
        Call
    } kind = Kind::Close;
    int nId = 0;      // the control; the dialog template of activate (0: the dialog taking the step)
    int nValue = 0;   // row of select and dblclick, milliseconds of wait, answer of box, X of move
    int nValue2 = 0;  // sub-item of dblclick, Y of move
    std::string strText;
    std::function<void(Dialog&)> fnCall;
    // Where the step came from, for a failure: its number in its script and its text.
    int nLine = 0;
    std::string strSource;
};

// Parses script text; false (steps untouched) with a reason in `error` when a step is not understood.
bool ParseScript(std::string_view text, std::vector<ScriptStep>& steps, std::string& error);

// Replaces the steps still to come (tests); the environment's script is read on first use otherwise.
bool SetScript(std::string_view text);
// Adds steps at the end of the script.
bool AppendScript(std::string_view text);
void AppendScriptCall(std::function<void(Dialog&)> fn);
void ClearScript();
// True once a script was given (the environment's, or any of the calls above): the script then plays
// the user for message boxes too, where the system would show its own.
bool ScriptPlaysTheUser();
// No script from now on, not even the environment's: dialogs wait for the person at the screen and
// message boxes are the system's.
void LeaveToTheUser();
// The next step, whatever its kind, taken off the script.
bool TakeStep(ScriptStep& step);
// The next step when it is a "box" step, taken off the script.
bool TakeBoxStep(ScriptStep& step);
std::size_t PendingSteps();

// Fails the script at `step` (see above); only the first failure is kept until it is taken.
void FailScript(const ScriptStep& step, const std::string& why);
// Fails the script at the first step still to come, when there is one.
void FailLeftoverSteps();
// The failure ("step N \"TEXT\": WHY"), cleared; empty when the script has not failed.
std::string TakeScriptFailure();

void JournalLine(const std::string& line);
// Text in a journal line: in double quotes, with \n, \r, \" and \\ escaped.
std::string JournalQuoted(const std::string& text);
std::vector<std::string> Journal();
void ClearJournal();

}  // namespace platform::ui
