// The message boxes of a run, told on standard error where nobody sees them: on Linux the boxes of the
// companion and of the driver it loads are headless, and a run that ends without a burn file would
// otherwise say nothing. They are read from the dialog journal (HALVORIN_UI_LOG), which the companion
// names itself when the user did not, and printed as hxhost prints them:
//   box: "CAPTION" "TEXT" -> ANSWER
// and so is the question for the driver folder when it ended without a folder:
//   question: "CAPTION" "TEXT" -> ANSWER
// On Windows the boxes and the question are the system's own windows, shown to the user, and nothing
// is printed.
#pragma once
#include <memory>
#include <string>

class CBoxEcho {
public:
    CBoxEcho();
    ~CBoxEcho();
    CBoxEcho(const CBoxEcho&) = delete;
    CBoxEcho& operator=(const CBoxEcho&) = delete;

    // Before the driver is loaded.
    void Start();
    // Prints the boxes shown since Start, or since the last call.
    void Print();

    struct State;

private:
    std::unique_ptr<State> m_pState;
};

// The journal's lines as the user reads them, in order: a box line "box "CAPTION" "TEXT" [BUTTONS] ICON
// -> N" as hxhost prints it, the driver-folder question at its end without a folder, a failed step of
// the UI script ("script: failed: ..." as hxhost prints it); "" for the rest.
class CEchoLines {
public:
    std::string Next(const std::string& journalLine);

private:
    std::string m_strQuestion;  // "CAPTION" "TEXT" of the open question
};
