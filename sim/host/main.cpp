// hxhost: plays the IDE for the driver library. It loads Halvorin.so (Halvorin.dll on Windows), describes a project to it, hands
// over its window, message, callback, PC variable and breakpoint list as the IDE does, and runs a
// script of debugger actions, printing what the IDE's user would see.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "sim/host/ChipDescription.h"
#include "sim/host/Commands.h"
#include "sim/host/HostPlatform.h"
#include "sim/host/HostSession.h"
#include "sim/host/Output.h"
#include "sim/host/ProjectFile.h"
#include "sim/host/Script.h"
#include "sim/host/SignalWatch.h"
#include "sim/host/UiJournal.h"

namespace fs = std::filesystem;

namespace sim {
namespace {

#ifdef _WIN32
// The texts about board entries differ per platform: on Windows only TCP boards, elsewhere a Unix
// socket or TCP. kBoardForms goes into CheckBoardList's error; the example, entry and board help
// go into PrintHelp.
const char kBoardForms[] = "sim:tcp:127.x.y.z:PORT on this machine's loopback";
const char kBoardExample[] = "pomra-sim --tcp 5555";
const char kBoardEntry[] = "sim:tcp:127.0.0.1:5555";
const char kBoardsHelp[] =
    "  HALVORIN_BOARDS=sim:tcp:127.0.0.1:PORT[,...]   the boards of pomra-sim to use, on TCP (pomra-sim --tcp\n"
    "                  PORT; a Unix socket cannot be reached from here); without it the driver looks for USB\n"
    "                  boards. No other host is accepted\n";
#else
const char kBoardForms[] = "sim:SOCKET, or sim:tcp:127.x.y.z:PORT on this machine's loopback";
const char kBoardExample[] = "pomra-sim --socket /tmp/board.sock";
const char kBoardEntry[] = "sim:/tmp/board.sock";
const char kBoardsHelp[] =
    "  HALVORIN_BOARDS=sim:SOCKET[,sim:SOCKET...]   the boards of pomra-sim to use; without it the driver\n"
    "                  looks for USB boards. A board on TCP (pomra-sim --tcp PORT) is sim:tcp:127.0.0.1:PORT;\n"
    "                  no other host is accepted\n";
#endif

// This is printed by --help and after any wrong command line.
const char* const kUsage = "usage: hxhost [--driver PATH] [--project DIR] [--chip NAME] [--options TEXT] [--verbose]\n"
                           "              (--script FILE | --script - | -e 'CMD; CMD; ...')\n";

// `head` padded to `indent` columns, then `text` cut at blanks into lines of at most 104 columns.
void PrintWrapped(const std::string& head, const std::string& text, std::size_t indent)
{
    constexpr std::size_t kWidth = 104;
    std::string line = head;
    // A head that reaches the indent column gets one blank, so the text never touches it; a
    // shorter head is padded to exactly `indent`. A 13-character head with indent 31 becomes 31
    // columns; a 35-character one becomes 36.
    if (line.size() + 1 > indent)
        line += ' ';
    line.resize(std::max(line.size(), indent), ' ');
    std::istringstream words(text);
    bool bFirst = true;
    for (std::string word; words >> word; bFirst = false) {
        // A word that would pass column 104 starts a new line indented to `indent`. The first word
        // of a line is always placed, even when it alone is wider.
        if (!bFirst && line.size() + 1 + word.size() > kWidth) {
            std::printf("%s\n", line.c_str());
            line.assign(indent, ' ');
            bFirst = true;
        }
        line += (bFirst ? "" : " ") + word;
    }
    // The last line is printed even when the text has no words, so the head still shows.
    std::printf("%s\n", line.c_str());
}

void PrintHelp()
{
    std::printf("%s", kUsage);
    // The three %s take the platform's board example, its board entry and the driver's file name,
    // in that order.
    std::printf(
        "\n"
        "Plays the IDE for the debug-target driver: loads the driver, opens the project in DIR for the chip\n"
        "NAME, runs the commands in order and prints what the IDE's user would see: results, the output\n"
        "window, message boxes, progress.\n"
        "\n"
        "A debugging session, in the IDE's order:\n"
        "  enum                set the driver up for the project\n"
        "  connect             connect to the board\n"
        "  download            put the project's HEX file into the chip's flash\n"
        "  connect             connect again: the debugger works on the program that is in flash at connect\n"
        "  reset; bp add 0x15C; go; regs; step 3; mem d:0x08 1; ...   debug\n"
        "  disconnect\n"
        "For example, with a board of pomra-sim (%s):\n"
        "  HALVORIN_BOARDS=%s hxhost --project myprog --chip OZ51F20 \\\n"
        "    -e 'enum; connect; download; connect; reset; bp add 0x15C; go; regs; step; disconnect'\n"
        "\n"
        "Options:\n"
        "  --project DIR   the project folder (default: the current folder). It holds the program's Intel HEX\n"
        "                  file: DIR/NAME.hex, NAME being the folder's name; or, when DIR holds a project file\n"
        "                  NAME.hxproj (the first *.hxproj), the file its <OutputDirectory> and <OutputName>\n"
        "                  name, with .hex. The driver writes its option file and burn file beside the HEX file.\n"
        "  --chip NAME     the chip the project is for, one the driver knows, in any case (a chip description\n"
        "                  lib/Option/NAME.ozd beside it: OZ51F20, OZ51F40 or OZ51F60); the board's chip must be it.\n"
        "                  Default: the chip the project file names (its <Device>)\n"
        "  --driver PATH   the driver library (default: ../driver/%s beside this program's folder)\n"
        "  --verbose       also print what the IDE's user does not see: the driver's calls of the IDE after\n"
        "                  each halt (callback 21, 22), its dialogs opening (with their controls) and closing,\n"
        "                  beeps\n"
        "  --options TEXT  the project's target options as the IDE keeps them and hands over at enum, such\n"
        "                  as \"-O1795\" (both caches on); default: none, the driver's defaults\n"
        "  --script FILE   read the commands from FILE; '-': standard input, each line run as soon as it\n"
        "                  is read, so that a program can drive a session and read each answer\n"
        "  -e TEXT         the commands themselves\n"
        "\n"
        "Scripts: one command per line or per ';'; '#' starts a comment. Numbers are decimal or 0x hex.\n"
        "SPACE is c (code), x (XDATA), d (DATA), i (IDATA) or s (SFR, 0x80-0xFF); code addresses of bp and\n"
        "go are 16-bit.\n"
        "\n"
        "Commands (below each, the driver's entries behind it and the result that means success; the results\n"
        "differ: bp add answers 1 for success, most others 0, so hxhost marks every failure on its line):\n",
        kBoardExample, kBoardEntry, kDriverFileName);
    // The list comes from CommandTable, so the help always matches the commands that exist. Each
    // synopsis starts its purpose at column 31, and the driver entries follow in brackets indented
    // to 33.
    for (const CommandSpec& spec : CommandTable()) {
        PrintWrapped(std::string("  ") + spec.synopsis, spec.purpose, 31);
        PrintWrapped("", std::string("[") + spec.entry + "]", 33);
    }
    // %% prints a percent sign. The %s takes the platform's board help and 0x%X takes
    // kHostMessage.
    std::printf(
        "\n"
        "Output, one line each:\n"
        "  <command> = <result>        the command's result; \" (failed)\" follows when it is the entry's failure\n"
        "  error: <text>               the command could not run (a wrong argument, no driver, a refused project)\n"
        "  box: \"<title>\" \"<text>\" -> <answer>   a message box the driver showed, and the button that\n"
        "                              answered it (the UI script's answer, else the box's default button)\n"
        "  hint: <text>                after a box that names the cause and sends the IDE's user to the IDE:\n"
        "                              for a program on the debug vector or in the ICE monitor, what to tell\n"
        "                              sdcc; for a missing QTP form template, the build target that makes\n"
        "                              it; after the box of a board choice closed without a board, the UI\n"
        "                              script that chooses one; after a connect that failed before any\n"
        "                              enum, the enum that opens the project\n"
        "  script: failed: step <n> \"<step>\": <why>   the UI script met nothing its step could act on\n"
        "  out: <text>                 a line of the IDE's output window. Of identical lines in a row (a run's\n"
        "                              \"Running....\") the first is printed at once, then again every two\n"
        "                              seconds while they go on and once when they end, with the count in\n"
        "                              all and, after two seconds, the time since the first:\n"
        "                              'out: <text> (<n> times[, <t> s])'\n"
        "  progress: <text> | <n>%% | done   the progress bar\n"
        "  pc: <hhhh>                  the PC after go and step; none when they left the driver disconnected\n"
        "                              (after a connect that failed, or a board that stopped answering)\n"
        "  SPACE:AAAA: hh hh ...       memory that mem read, 16 bytes a line\n"
        "  stop: <result>              the result of the stop request that stop-after scheduled\n"
        "  post: <wParam>              a message the driver posted to the IDE (5: the driver disconnected)\n"
        "  callback: <code> <what>     a call of the IDE by the driver (3 register view, 4 command text, 11\n"
        "                              symbol, 12 memory slots, 15 flash segments; 21 and 22 with --verbose)\n"
        "  serial: <a> <b>, message: <msg> <wParam> <lParam>   other messages to the IDE's window\n"
        "  signal: SIGINT | SIGTERM    hxhost was told to end: it stops a run, runs no further command and\n"
        "                              ends the session as the IDE does when it is closed (disconnect, unload)\n"
        "With --verbose also: dialog: <id> open \"<title>\" | <id> end <result>; control: <dialog> <id> <kind>\n"
        "\"<text>\" <state>, each control of a dialog as it opened (the ids and states a UI script acts on;\n"
        "HALVORIN_UI_LOG's journal holds the same lines); beep: <type>.\n"
        "\n"
        "Exit status: 0 when every command ran and none failed; 1 when a command failed or could not run, the\n"
        "UI script failed, the driver could not be loaded, or the project folder, project file, chip or\n"
        "HALVORIN_BOARDS was refused; 2 for a wrong command line; 128 + the signal's number (130 SIGINT, 143\n"
        "SIGTERM) after a signal.\n"
        "\n"
        "Environment:\n"
        "%s"
        "  HALVORIN_UI_SCRIPT='STEP; STEP...'   the user's answers to dialogs and message boxes, in order. The\n"
        "                  steps of a dialog act in the dialog that is open (the ids are those of the\n"
        "                  'control:' lines); a box takes the next 'box' step:\n"
        "                    click ID             click a button, radio button or check box\n"
        "                    select ID INDEX      choose row INDEX of a list, combo box or tab\n"
        "                    dblclick ID ROW SUB  double-click a cell of a list view\n"
        "                    type ID TEXT         type TEXT (the rest of the step, blanks kept) into an edit or\n"
        "                                         a combo box that takes text\n"
        "                    focus ID             put the focus on a control\n"
        "                    activate [ID]        activate the open dialog ID (without ID, the dialog that\n"
        "                                         takes the step)\n"
        "                    ok | cancel          the OK button | Cancel or Escape\n"
        "                    close                the dialog's close box\n"
        "                    wait MS              MS milliseconds pass: the dialog's timers due fire\n"
        "                    paint                the dialog and its pages are painted\n"
        "                    move X Y             drag the dialog to screen position X, Y\n"
        "                    box ANSWER           answer the next message box: ok, cancel, yes, no, abort,\n"
        "                                         retry, ignore or a number\n"
        "                  A dialog the steps leave open is closed as by its close box; an unanswered box\n"
        "                  takes its default button. A step that finds nothing to act on, an answer the box\n"
        "                  has no button for, or steps left at the end fail the script.\n"
        "                  With two boards in HALVORIN_BOARDS, connect asks which one to use (dialog \"Select\n"
        "                  Debug Device\"): 'click 5120; ok' takes the first, 'click 5121; ok' the second.\n"
        "  HALVORIN_UI_LOG=FILE   also keep the journal of dialogs and boxes in FILE\n"
        "  HALVORIN_LANGID       the language of the driver's texts: 1033 English, 1028 or 2052 Chinese\n"
        "\n"
        "What the IDE hands over with AG_INITITEM 0x03nn at connect: 7 and 8 the variables that receive the\n"
        "extension menu and the update-all function, 9 the variable of the IDE's modeless dialog, 10 the IDE's\n"
        "window, 11 the driver's module handle, 14 the breakpoint list head (empty), 15 the PC variable, 17 the\n"
        "registered message (0x%X), 18 the callback; every other code passes a null pointer.\n",
        kBoardsHelp, kHostMessage);
}

// The project in `folderArg` (the current folder when empty); false with the reason when the folder is
// not there or its project file is not XML.
bool DescribeProject(const std::string& folderArg, const std::string& chip, ProjectSettings& project,
                     std::string& error)
{
    const std::string folder = AbsolutePath(folderArg);
    const PathKind kind = KindOf(folder);
    if (kind == PathKind::None) {
        error = "the project folder " + folderArg + " does not exist";
        return false;
    }
    // Any existing path that is not a folder, such as a file, ends here.
    if (kind != PathKind::Folder) {
        error = "the project folder " + folderArg + " is not a folder";
        return false;
    }
    project.folder = folder;
    const std::vector<std::string> found = FileTitlesIn(folder, ".hxproj");
    // The name is the first *.hxproj title found, else the folder's own name. /work/myprog without
    // a project file gives "myprog". CheckProjectFile below then finds no myprog.hxproj and
    // passes.
    project.name = found.empty() ? TextOf(PathOf(folder).filename()) : found.front();
    // This applies when the folder's path yields no file name.
    if (project.name.empty())
        project.name = "project";
    std::string why;
    if (!CheckProjectFile(project.folder + kPathSeparator + project.name + ".hxproj", why)) {
        const std::string file = project.name + ".hxproj";
        // The error shows the file the way the user named the folder: --project ./myprog/ reads
        // "myprog/myprog.hxproj" after lexically_normal.
        const fs::path shown = folderArg.empty() ? PathOf(file) : PathOf(folderArg) / PathOf(file);
        error = "the project file " + TextOf(shown.lexically_normal()) + " does not parse: " + why;
        return false;
    }
    // The IDE takes the chip from the project file; --chip names another.
    project.chip = chip.empty() ? ProjectDevice(project.folder + kPathSeparator + project.name + ".hxproj") : chip;
    // chipFrom only feeds CheckChip's error for an unknown chip. An empty chip gets CheckChip's
    // "no chip" message instead.
    project.chipFrom = chip.empty() && !project.chip.empty() ? "the project file's <Device>" : "--chip";
    return true;
}

// The chips the driver can be set up for: one chip description each (lib/Option/NAME.ozd beside the
// driver), sorted; empty when the driver's folder holds none (a driver of another kind).
std::vector<std::string> DriverChips(const std::string& driverPath)
{
    std::vector<std::string> chips;
    // With the error_code overloads, a missing lib/Option folder gives an empty loop instead of an
    // exception, and so an empty list.
    std::error_code ec;
    const fs::path folder = PathOf(driverPath).parent_path() / "lib" / "Option";
    for (const auto& entry : fs::directory_iterator(folder, ec))
        if (entry.is_regular_file(ec) && entry.path().extension() == ".ozd")
            chips.push_back(TextOf(entry.path().stem()));
    // Sorting keeps the chip list in CheckChip's error in a fixed order.
    std::sort(chips.begin(), chips.end());
    return chips;
}

// The project's chip is one the driver knows, named as the driver names it (chip names are case-blind,
// as the IDE and Windows take them); false with the reason, which lists the chips it knows.
bool CheckChip(const std::string& driverPath, ProjectSettings& project, std::string& error)
{
    std::string& chip = project.chip;
    const std::vector<std::string> chips = DriverChips(driverPath);
    auto sameName = [&chip](const std::string& name) {
        // With both ranges given, std::equal also compares lengths: "oz51f20" matches "OZ51F20",
        // but "OZ51F2" does not.
        return std::equal(name.begin(), name.end(), chip.begin(), chip.end(),
                          [](unsigned char a, unsigned char b) { return std::toupper(a) == std::toupper(b); });
    };
    // With no chip descriptions beside the driver, any chip is passed on unchecked, even an empty
    // one.
    if (chips.empty())
        return true;
    if (const auto known = std::find_if(chips.begin(), chips.end(), sameName); known != chips.end()) {
        // The chip takes the driver's spelling, so --chip oz51f40 reaches the session as OZ51F40.
        chip = *known;
        return true;
    }
    std::string known;
    for (const std::string& name : chips)
        known += (known.empty() ? "" : ", ") + name;
    // Here neither --chip nor the project file's <Device> named a chip.
    if (chip.empty())
        error =
            "no chip: --chip NAME names the project's chip, or its project file's <Device>; the driver knows " + known;
    else
        error = project.chipFrom + " " + chip + ": the driver knows no such chip; it knows " + known;
    return false;
}

// What hxhost's user does where a box names its cause and sends the IDE's user to the IDE. A box of the
// code range names the range the program hit (in the forms of the driver's texts): on the debug vector
// the program lies where sdcc's default layout puts it, in the ICE monitor it grew up to the monitor;
// what sdcc must be told is the same, and a program that only reaches the top block gets no hint. The
// QTP form's template is made by the build.
std::vector<Output::BoxHint> BoxHints(const std::string& driverPath, const std::string& chip)
{
    std::vector<Output::BoxHint> hints;
    const long vector = ChipAddress(driverPath, chip, "[VECTOR]");
    const long monitor = ChipAddress(driverPath, chip, "[SADDR_ICE]");
    const long monitorEnd = ChipAddress(driverPath, chip, "[EADDR_ICE]");
    // Only non-negative addresses are used. Without the vector or the monitor start, no code-range
    // hint is made, but the QTP hint below always is.
    if (vector >= 0 && monitor >= 0) {
        // sdcc's --code-size is the monitor's start, so sdcc refuses code that would reach the
        // monitor.
        const std::string sdcc = ": sdcc -mmcs51 -Wl-bGSINIT0=0x100 --code-size " + HexAddress(monitor) + " PROG.c";
        // The debug vector range covers eight addresses, from vector to vector + 7.
        const long last = vector + 7;
        // One hint matches any of three spellings of the same range, written with the other
        // HexAddress form and with '-' or '~'.
        hints.push_back(
            {"Xld Locate",
             {HexAddress(vector) + "-" + HexAddress(last), HexAddress(vector, 2) + "-" + HexAddress(last, 2),
              HexAddress(vector, 2) + "~" + HexAddress(last, 2)},
             "sdcc put code right after the interrupt vectors, over the debug vector at " + HexAddress(vector) +
                 "; keep the vectors at 0 and start the rest at 0x100, below the ICE monitor" + sdcc});
        // A missing or lower end address leaves the monitor hint out.
        if (monitorEnd >= monitor)
            hints.push_back({"Xld Locate",
                             {HexAddress(monitor) + "-" + HexAddress(monitorEnd)},
                             "the program reaches up into the ICE monitor at " + HexAddress(monitor) +
                                 "; let sdcc refuse a program that would" + sdcc});
    }
    // The template's folder is the one above hxhost's, the build's own (bin/.. as ../driver/.. is).
    std::string build = TextOf(PathOf(DefaultDriverPath()).parent_path().parent_path().lexically_normal());
    // Trailing separators are trimmed, but a one-character path is kept whole. An empty path shows
    // "BUILD" in the hint.
    while (build.size() > 1 && (build.back() == '/' || build.back() == kPathSeparator))
        build.pop_back();
    hints.push_back({"Can't find the file",
                     {"QTP form1.docx"},
                     "the build makes the QTP form template: cmake --build " + (build.empty() ? "BUILD" : build) +
                         " --target hx_qtp_template"});
    return hints;
}

// A decimal number without sign or leading zeros, at most `max`.
bool IsNumberUpTo(const std::string& text, unsigned long max)
{
    // Leading zeros are refused, though "0" itself passes. More than five digits fails before
    // stoul, so the value always fits: with max 255, "08" and "256" fail and "255" passes.
    if (text.empty() || text.size() > 5 || (text.size() > 1 && text[0] == '0') ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    return std::stoul(text) <= max;
}

// "A.B.C.D:PORT" on a loopback address (A = 127), PORT 1-65535: the only TCP boards the driver reaches.
bool IsLoopbackAddress(const std::string& text)
{
    const std::size_t colon = text.rfind(':');
    // The last colon splits off the port. Port 0 is excluded here because IsNumberUpTo accepts
    // "0".
    if (colon == std::string::npos || !IsNumberUpTo(text.substr(colon + 1), 65535) || text.substr(colon + 1) == "0")
        return false;
    std::stringstream host(text.substr(0, colon));
    std::vector<std::string> parts;
    // getline drops an empty field after a final '.', so "127.0.0.1." would still give four parts.
    // The ends_with test below rejects it. A leading or doubled '.' gives an empty part, which
    // IsNumberUpTo refuses.
    for (std::string part; std::getline(host, part, '.');)
        parts.push_back(part);
    return parts.size() == 4 && !text.substr(0, colon).ends_with(".") && parts[0] == "127" &&
        std::all_of(parts.begin(), parts.end(), [](const std::string& p) { return IsNumberUpTo(p, 255); });
}

// Every entry of HALVORIN_BOARDS names a board as the driver finds it: "sim:" and the board's socket, or
// "sim:tcp:" and a loopback address with its port.
bool CheckBoardList(std::string& error)
{
    std::string value;
    // An unset variable means there is no list to check.
    if (!GetEnvironment("HALVORIN_BOARDS", value))
        return true;
    std::stringstream list(value);
    for (std::string item; std::getline(list, item, ',');) {
        // Empty items, such as those in "a,,b" or after a final comma, are skipped.
        if (item.empty())
            continue;
        const bool sim = item.size() > 4 && item.compare(0, 4, "sim:") == 0;
        const bool tcp = sim && item.compare(4, 4, "tcp:") == 0;
        if (!sim || (tcp && !IsLoopbackAddress(item.substr(8)))) {
            error = "HALVORIN_BOARDS: " + item + " is not a board address (" + kBoardForms + ")";
            return false;
        }
#ifdef _WIN32
        // pomra-sim runs on Linux: its Unix socket cannot be reached from a Windows program under Wine.
        if (!tcp) {
            error = "HALVORIN_BOARDS: " + item +
                ": hxhost.exe reaches simulated boards over TCP only; start pomra-sim --tcp PORT and name it "
                "sim:tcp:127.0.0.1:PORT";
            return false;
        }
#endif
    }
    return true;
}

// The command's line; true when it failed.
bool PrintResult(Output& out, const CommandWords& words, const CommandResult& result)
{
    // A value or failure line echoes the command's words; an Error prints an "error:" event
    // instead.
    switch (result.kind) {
    case CommandResult::Kind::Value: out.Line(JoinWords(words) + " = " + result.text); return false;
    case CommandResult::Kind::Failed: out.Line(JoinWords(words) + " = " + result.text + " (failed)"); return true;
    case CommandResult::Kind::Error: out.Event("error", result.text); return true;
    }
    // A kind outside the three still counts as a failure.
    return true;
}

struct Options {
    std::string driverPath;
    std::string projectFolder;
    std::string chip;
    std::string scriptFile;
    std::string scriptText;
    std::string targetOptions;
    // This is set by the first --script or -e. A second one of either falls to the last branch and
    // is an error.
    bool haveScript = false;
    bool verbose = false;
};

// The command line into `options`; -1 to go on, else the exit status (0 after --help).
int ParseOptions(const std::vector<std::string>& args, Options& options)
{
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // The option's value is the next argument, and i moves past it. An option given last has
        // no value and fails.
        auto value = [&](std::string& target) {
            if (i + 1 >= args.size())
                return false;
            target = args[++i];
            return true;
        };
        bool ok = true;
        if (arg == "--help" || arg == "-h") {
            // --help ends parsing with status 0 and leaves later arguments unread.
            PrintHelp();
            return 0;
        } else if (arg == "--driver") {
            ok = value(options.driverPath);
        } else if (arg == "--project") {
            ok = value(options.projectFolder);
        } else if (arg == "--chip") {
            ok = value(options.chip);
        } else if (arg == "--options") {
            ok = value(options.targetOptions);
        } else if (arg == "--verbose") {
            options.verbose = true;
        } else if (arg == "--script" && !options.haveScript) {
            ok = value(options.scriptFile);
            // This is set even when the value is missing, but `ok` being false ends parsing with
            // status 2 anyway.
            options.haveScript = true;
        } else if (arg == "-e" && !options.haveScript) {
            ok = value(options.scriptText);
            options.haveScript = true;
        } else {
            ok = false;
        }
        if (!ok) {
            std::fprintf(stderr, "hxhost: unexpected argument: %s\n%s", arg.c_str(), kUsage);
            return 2;
        }
    }
    // Without --script or -e, only the usage is printed, with status 2.
    if (!options.haveScript) {
        std::fprintf(stderr, "%s", kUsage);
        return 2;
    }
    return -1;
}

// The script's commands, from its file or the command line; false when the file cannot be read.
bool ReadCommands(const Options& options, std::vector<CommandWords>& commands, std::string& error)
{
    // Only one of scriptText and scriptFile is ever set, because ParseOptions takes just the first
    // script option.
    std::string text = options.scriptText;
    if (options.scriptFile == "-")
        return true;
    if (!options.scriptFile.empty()) {
        // Binary mode keeps the file's bytes as they are. ParseScript reads a '\r' as a blank.
        std::ifstream in(PathOf(options.scriptFile), std::ios::binary);
        if (!in) {
            error = "cannot read the script " + options.scriptFile;
            return false;
        }
        std::ostringstream file;
        file << in.rdbuf();
        text = file.str();
    }
    commands = ParseScript(text);
    return true;
}

// One command with its result line and the messages the driver posted meanwhile; true when it failed.
bool RunCommand(HostSession& session, Output& out, const CommandWords& words)
{
    // words[0] always exists, because ParseScript never yields an empty command. An unknown name
    // becomes an Error result, not a crash.
    const CommandSpec* spec = FindCommand(words[0]);
    const CommandResult result =
        spec ? spec->run(session, words) : CommandResult::Error("unknown command: " + words[0]);
    out.EndWindowText();
    const bool failed = PrintResult(out, words, result);
    session.PrintPostedMessages();
    // Only the command's own result decides the failure; posted messages do not.
    return failed;
}

// The commands until one signal came; after a signal the debugging session ends before the driver is
// unloaded, as when the IDE is closed. The exit status.
int RunSession(HostSession& session, Output& out, SignalWatch& signals, const std::vector<CommandWords>& commands,
               bool fromInput)
{
    bool failed = false;
    for (const CommandWords& words : commands) {
        // The check runs before each command. A signal during a command lets that command end
        // (StopRunning stops a run) and then runs no more.
        if (signals.Caught())
            break;
        // RunCommand comes first in the ||, so an earlier failure never short-circuits a later
        // command.
        failed = RunCommand(session, out, words) || failed;
    }
    // Standard input's lines as they come: a program that drives the session reads each answer before
    // it chooses the next command.
    for (std::string line; fromInput && !signals.Caught() && std::getline(std::cin, line);)
        for (const CommandWords& words : ParseScript(line)) {
            // A typed line such as "go; regs" stops after go when a signal comes during it.
            if (signals.Caught())
                break;
            failed = RunCommand(session, out, words) || failed;
        }
    if (signals.Caught())
        RunCommand(session, out, CommandWords{"disconnect"});
    // Messages the driver posts while unloading are printed after the unload.
    session.Unload();
    out.EndWindowText();
    session.PrintPostedMessages();
    if (const int sig = signals.Caught())
        return 128 + sig;
    // A failed UI script fails the run even when every command succeeded.
    return failed || out.ScriptFailed() ? 1 : 0;
}

int Run(const std::vector<std::string>& args)
{
    UseBinaryStandardStreams();
    Options options;
    // -1 means go on; 0 (after --help) and 2 (a wrong command line) end here.
    if (const int status = ParseOptions(args, options); status >= 0)
        return status;

    Output out(options.verbose);
    std::string error;
    ProjectSettings project;
    std::vector<CommandWords> commands;
    UiJournal journal;
    const std::string driverPath = options.driverPath.empty() ? DefaultDriverPath() : options.driverPath;
    // The checks run in order, and the first one to fail stops the rest. journal.Open comes before
    // Load because, when none is named, it sets HALVORIN_UI_LOG for the driver to find. CheckChip
    // comes last because it needs the chip DescribeProject chose.
    if (!DescribeProject(options.projectFolder, options.chip, project, error) || !CheckBoardList(error) ||
        !ReadCommands(options, commands, error) || !journal.Open(error) || !CheckChip(driverPath, project, error)) {
        out.Event("error", error);
        return 1;
    }
    out.SetJournal(&journal);
    HostSession session(out, project);
    // This is made before StartTicker and Load, as SignalWatch asks to be made before other
    // threads start. It is declared after `out` and `session`, so it is destroyed first and its
    // callback never outlives them.
    SignalWatch signals([&](int sig) {
        out.Event("signal", SignalWatch::Name(sig));
        // This runs on the watch's thread, or on the console handler's thread on Windows, while a
        // command may be running on the main thread.
        session.StopRunning();
    });
    out.StartTicker();
    if (!session.Load(driverPath, error)) {
        out.Event("error", error);
        return 1;
    }
    // The hints need the driver's path and the checked chip, so they are set only after the driver
    // loads.
    out.SetBoxHints(BoxHints(driverPath, project.chip));
    // snprintf cuts the options to szOptions' size and always ends them with a zero byte. Without
    // --options, the record stays as Load left it.
    if (!options.targetOptions.empty())
        std::snprintf(session.ProjectRecord()->szOptions, sizeof session.ProjectRecord()->szOptions, "%s",
                      options.targetOptions.c_str());
    // Standard input is read line by line only when the script file is "-".
    return RunSession(session, out, signals, commands, options.scriptFile == "-");
}

}  // namespace
}  // namespace sim

int main(int argc, char** argv) { return sim::Run(sim::ProgramArguments(argc, argv)); }
