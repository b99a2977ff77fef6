/*
 * Keeps one process-wide UI state under a mutex: the script steps that play the user, the journal,
 * and the first failure. HALVORIN_UI_SCRIPT is read at most once, on the first call that needs the
 * steps, unless SetScript, ClearScript or LeaveToTheUser has settled the state first. ParseScript
 * turns text into steps. Dialogs take any step with TakeStep; boxes take only a box step with
 * TakeBoxStep. A failed step ends the script, and journal lines are kept in memory, bounded, and
 * appended to the HALVORIN_UI_LOG file when that is set.
 */
#include "platform/ui/UiScript.h"
#include "platform/ServiceObject.h"

#include <cstdio>
#include <deque>
#include <mutex>
#include <utility>

#include "platform/SystemInfo.h"
#include "platform/TextFile.h"
#include "platform/ui/MessageBox.h"

namespace platform::ui {
namespace {

struct UiState {
    std::mutex mutex;
    // Set once the environment has been consulted or a test has set the script, so the environment
    // is never read after that.
    bool bLoaded = false;
    bool bFromEnvironment = false;
    // A script was given (environment or test): it answers the boxes too, not whoever sits at the screen.
    bool bScripted = false;
    std::deque<ScriptStep> steps;
    std::deque<std::string> journal;
    std::string strFailure;

    // A script from the environment has only the process for its run.
    ~UiState()
    {
        // Only a script from the environment is checked at exit; its first unused step is reported
        // as a failure.
        if (bFromEnvironment)
            FailLeftoverSteps();
    }
};

// A driver that runs for days keeps only the recent journal in memory.
constexpr std::size_t kJournalLines = 4096;

UiState g_UiState HX_SERVICE_OBJECT;  // used from global destructors too

UiState& State() { return g_UiState; }

void LoadEnvironmentLocked(UiState& s)
{
    // Callers hold s.mutex. A script that does not parse is reported on stderr once and leaves the
    // process unscripted, because bLoaded is already set.
    if (s.bLoaded)
        return;
    s.bLoaded = true;
    if (std::string text; GetEnvironmentText("HALVORIN_UI_SCRIPT", text)) {
        std::vector<ScriptStep> steps;
        std::string error;
        if (ParseScript(text, steps, error)) {
            s.steps.assign(steps.begin(), steps.end());
            s.bFromEnvironment = true;
            s.bScripted = true;
        } else
            std::fprintf(stderr, "HALVORIN_UI_SCRIPT: %s\n", error.c_str());
    }
}

std::string_view Trim(std::string_view s)
{
    // CR is trimmed as well, so scripts with CRLF line ends parse.
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

std::string_view NextWord(std::string_view& s)
{
    s = Trim(s);
    const size_t end = s.find_first_of(" \t");
    std::string_view word = s.substr(0, end);
    // Only the word is removed, so s keeps its leading separator; "type" relies on that to find
    // where its text begins.
    s.remove_prefix(end == std::string_view::npos ? s.size() : end);
    return word;
}

bool ToInt(std::string_view word, int& out)
{
    // More than ten characters are refused before conversion. strtol with base 0 reads "0x7F11" as
    // hex and "010" as octal 8; trailing characters, as in "12x", leave *end non-zero and fail.
    if (word.empty() || word.size() > 10)
        return false;
    std::string w(word);
    char* end = nullptr;
    long v = std::strtol(w.c_str(), &end, 0);
    if (*end)
        return false;
    out = static_cast<int>(v);
    return true;
}

bool BoxAnswer(std::string_view word, int& out)
{
    static const struct {
        const char* name;
        int id;
    } names[] = {{"ok", IDOK},         {"cancel", IDCANCEL}, {"abort", IDABORT}, {"retry", IDRETRY},
                 {"ignore", IDIGNORE}, {"yes", IDYES},       {"no", IDNO}};
    for (const auto& n : names)
        if (word == n.name) {
            out = n.id;
            return true;
        }
    // A number is taken as the ID itself, so "box 6" answers the same as "box yes".
    return ToInt(word, out);
}

}  // namespace

bool ParseScript(std::string_view text, std::vector<ScriptStep>& steps, std::string& error)
{
    std::vector<ScriptStep> out;
    int line = 0;
    while (!text.empty()) {
        // Steps end at ';' or a newline; empty items, as in "ok;;ok" or after a trailing ';', are
        // skipped and not counted.
        const size_t end = text.find_first_of(";\n");
        std::string_view item = Trim(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (item.empty())
            continue;
        std::string_view rest = item;
        const std::string_view verb = NextWord(rest);
        ScriptStep step;
        step.kind = ScriptStep::Kind::Click;
        // nLine counts steps, not text lines: in "click 1\n\nok" the ok is step 2.
        step.nLine = ++line;
        step.strSource = std::string(item);
        bool ok = true;
        if (verb == "click") {
            ok = ToInt(NextWord(rest), step.nId);
        } else if (verb == "select") {
            step.kind = ScriptStep::Kind::Select;
            ok = ToInt(NextWord(rest), step.nId) && ToInt(NextWord(rest), step.nValue);
        } else if (verb == "dblclick") {
            step.kind = ScriptStep::Kind::DoubleClick;
            ok = ToInt(NextWord(rest), step.nId) && ToInt(NextWord(rest), step.nValue) &&
                ToInt(NextWord(rest), step.nValue2);
        } else if (verb == "paint") {
            step.kind = ScriptStep::Kind::Paint;
        } else if (verb == "move") {
            step.kind = ScriptStep::Kind::Move;
            ok = ToInt(NextWord(rest), step.nValue) && ToInt(NextWord(rest), step.nValue2);
        } else if (verb == "type") {
            step.kind = ScriptStep::Kind::Type;
            ok = ToInt(NextWord(rest), step.nId);
            // One separator after the ID is dropped and the rest is kept as it is, inner spaces
            // included, so "type 1152 /a b" gives nId 1152 and text "/a b". The text cannot hold
            // ';' or a newline, since either one ended the item.
            if (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t'))
                rest.remove_prefix(1);
            step.strText = std::string(rest);
            rest = {};
        } else if (verb == "ok") {
            step.kind = ScriptStep::Kind::Ok;
        } else if (verb == "cancel") {
            step.kind = ScriptStep::Kind::Cancel;
        } else if (verb == "close") {
            step.kind = ScriptStep::Kind::Close;
        } else if (verb == "wait") {
            step.kind = ScriptStep::Kind::Wait;
            ok = ToInt(NextWord(rest), step.nValue) && step.nValue >= 0;
        } else if (verb == "focus") {
            step.kind = ScriptStep::Kind::Focus;
            ok = ToInt(NextWord(rest), step.nId);
        } else if (verb == "activate") {
            step.kind = ScriptStep::Kind::Activate;
            // The ID is optional, but when given it must be nonzero.
            if (!Trim(rest).empty())
                ok = ToInt(NextWord(rest), step.nId) && step.nId != 0;
        } else if (verb == "box") {
            step.kind = ScriptStep::Kind::Box;
            ok = BoxAnswer(NextWord(rest), step.nValue);
        } else {
            ok = false;
        }
        // Any leftover word fails the whole parse; steps is assigned only on success, so a failed
        // parse leaves it as it was.
        if (!ok || !Trim(rest).empty()) {
            error = "cannot read step \"" + std::string(item) + "\"";
            return false;
        }
        out.push_back(std::move(step));
    }
    steps = std::move(out);
    return true;
}

bool SetScript(std::string_view text)
{
    std::vector<ScriptStep> steps;
    std::string error;
    if (!ParseScript(text, steps, error))
        return false;
    auto& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    // With bLoaded set here, a later call never loads the environment's script over this one.
    s.bLoaded = true;
    s.bScripted = true;
    s.steps.assign(steps.begin(), steps.end());
    return true;
}

bool AppendScript(std::string_view text)
{
    std::vector<ScriptStep> steps;
    std::string error;
    if (!ParseScript(text, steps, error))
        return false;
    auto& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    // The environment's script is loaded first, so the appended steps run after it.
    LoadEnvironmentLocked(s);
    s.bScripted = true;
    s.steps.insert(s.steps.end(), steps.begin(), steps.end());
    return true;
}

void AppendScriptCall(std::function<void(Dialog&)> fn)
{
    ScriptStep step;
    step.kind = ScriptStep::Kind::Call;
    step.fnCall = std::move(fn);
    step.strSource = "(a call of the test)";
    auto& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    LoadEnvironmentLocked(s);
    s.bScripted = true;
    s.steps.push_back(std::move(step));
}

void ClearScript()
{
    auto& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.bLoaded = true;
    // Scripted with no steps: boxes take their default answers and the system's dialogs stay off.
    s.bScripted = true;
    s.steps.clear();
}

bool ScriptPlaysTheUser()
{
    auto& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    LoadEnvironmentLocked(s);
    return s.bScripted;
}

void LeaveToTheUser()
{
    auto& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.bLoaded = true;
    // The system's dialogs and boxes come back where the system has them, and the environment is
    // not read again.
    s.bScripted = false;
    s.steps.clear();
}

bool TakeStep(ScriptStep& step)
{
    auto& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    LoadEnvironmentLocked(s);
    if (s.steps.empty())
        return false;
    step = std::move(s.steps.front());
    s.steps.pop_front();
    return true;
}

bool TakeBoxStep(ScriptStep& step)
{
    auto& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    LoadEnvironmentLocked(s);
    // A step of any other kind at the front is left for the next dialog, so a box never takes a
    // dialog's step.
    if (s.steps.empty() || s.steps.front().kind != ScriptStep::Kind::Box)
        return false;
    step = std::move(s.steps.front());
    s.steps.pop_front();
    return true;
}

std::size_t PendingSteps()
{
    auto& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    LoadEnvironmentLocked(s);
    return s.steps.size();
}

void FailScript(const ScriptStep& step, const std::string& why)
{
    const std::string failure = "step " + std::to_string(step.nLine) + " \"" + step.strSource + "\": " + why;
    {
        auto& s = State();
        std::lock_guard<std::mutex> lock(s.mutex);
        s.steps.clear();  // what follows was written for a run that did not happen
        // Only the first failure is kept and reported; later failures still clear the steps.
        if (!s.strFailure.empty())
            return;
        s.strFailure = failure;
    }
    // A journal file is read by whoever set it (hxhost and the companion print its failure line): on
    // stderr as well, the failure would be told twice.
    if (std::string path; !GetEnvironmentText("HALVORIN_UI_LOG", path) || path.empty())
        std::fprintf(stderr, "HALVORIN_UI_SCRIPT: %s\n", failure.c_str());
    // Called after the lock is released, because JournalLine takes the same non-recursive mutex.
    JournalLine("script failed: " + failure);
}

void FailLeftoverSteps()
{
    ScriptStep step;
    {
        // A script this process never read is not its own.
        auto& s = State();
        std::lock_guard<std::mutex> lock(s.mutex);
        if (s.steps.empty())
            return;
        // Only the first leftover step is reported; FailScript, called outside the lock, clears
        // the rest.
        step = std::move(s.steps.front());
        s.steps.pop_front();
    }
    FailScript(step, "no dialog or message box took it");
}

std::string TakeScriptFailure()
{
    auto& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Returns the failure and empties it, so the next call returns an empty string until a new
    // failure.
    return std::exchange(s.strFailure, std::string());
}

void JournalLine(const std::string& line)
{
    auto& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.journal.push_back(line);
    // The 4097th line drops the oldest, so memory holds at most 4096 lines.
    if (s.journal.size() > kJournalLines)
        s.journal.pop_front();
    if (std::string path; GetEnvironmentText("HALVORIN_UI_LOG", path)) {
        // In the system's own line ends, as other programs of the system read text.
#ifdef _WIN32
        constexpr char kLineEnd[] = "\r\n";
#else
        constexpr char kLineEnd[] = "\n";
#endif
        TextFile f;
        // The file is opened for each line, in append mode, while the mutex is held, so lines from
        // different threads do not interleave and no handle stays open between lines.
        if (f.Open(path, "ab"))
            f.Write(line + kLineEnd);
    }
}

std::string JournalQuoted(const std::string& text)
{
    std::string out = "\"";
    // Escapes newline, CR, quote and backslash so a caption or text stays on one journal line: He
    // said "hi" followed by a newline becomes "He said \"hi\"\n".
    for (char c : text) {
        if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '"' || c == '\\')
            (out += '\\') += c;
        else
            out += c;
    }
    return out + "\"";
}

std::vector<std::string> Journal()
{
    auto& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    return std::vector<std::string>(s.journal.begin(), s.journal.end());
}

void ClearJournal()
{
    auto& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Clears only the in-memory journal; lines already written to the log file stay.
    s.journal.clear();
}

}  // namespace platform::ui
