// hxhost: plays the IDE for the driver library. It loads Halvorin.so, describes a project to it, hands
// over its window, message, callback, PC variable and breakpoint list as the IDE does, and runs a
// script of debugger actions, printing what comes back.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "sim/host/Commands.h"
#include "sim/host/HostSession.h"
#include "sim/host/Output.h"
#include "sim/host/Script.h"

namespace fs = std::filesystem;

namespace sim {
namespace {

const char* const kUsage =
    "usage: hxhost [--driver PATH] [--project DIR] [--chip NAME] (--script FILE | -e 'CMD; CMD; ...')\n";

void PrintHelp()
{
    std::printf("%s", kUsage);
    std::printf(
        "\n"
        "Plays the IDE for the debug-target driver: loads the driver, fills the project record for DIR, hands\n"
        "over its window, registered message (0x%X), callback, PC variable and breakpoint list, and runs the\n"
        "commands in order.\n"
        "\n"
        "Options:\n"
        "  --driver PATH   the driver library (default: ../driver/Halvorin.so beside this program's folder)\n"
        "  --project DIR   the project folder (default: the current folder); the project's name is that of\n"
        "                  the first *.hxproj in it, else the folder's name; the project file is\n"
        "                  DIR/NAME.hxproj, the output base the project file's <OutputDirectory> and\n"
        "                  <OutputName> (DIR/NAME without them), the capability record's project file\n"
        "                  \"DIR/NAME_Target 1.cfg\"\n"
        "  --chip NAME     the selected chip (the record's chip name and device text)\n"
        "  --script FILE   read the commands from FILE\n"
        "  -e TEXT         the commands themselves\n"
        "\n"
        "Scripts: one command per line or per ';'; '#' starts a comment. Numbers are decimal or 0x hex.\n"
        "SPACE is c (code), x (XDATA), d (DATA), i (IDATA) or s (SFR, 0x80-0xFF); code addresses of bp and\n"
        "go are 16-bit offsets. A refused memory request prints its result and the failing address.\n"
        "\n"
        "What init passes with a hand-over item (AG_INITITEM 0x03nn): 7 and 8 the variables that receive the\n"
        "extension menu and the update-all function, 9 the variable of the IDE's modeless dialog, 10 the IDE's\n"
        "window, 11 the driver's module handle, 14 the breakpoint list head (empty), 15 the PC variable, 17 the\n"
        "message number, 18 the callback; every other code passes a null pointer.\n"
        "\n"
        "Commands:\n",
        kHostMessage);
    for (const CommandSpec& spec : CommandTable())
        std::printf("  %-26s %s\n", spec.synopsis, spec.description);
    std::printf(
        "\n"
        "Output, one line each:\n"
        "  <command> = <value>       the command's result (the entry's result, decimal)\n"
        "  error: <text>             the command failed; hxhost goes on and exits with 1 at the end\n"
        "  out: <text>               a line the driver wrote to the IDE's output window\n"
        "  post: <wParam>            a message the driver posted to the IDE's window (5: disconnected),\n"
        "                            printed after the command's result\n"
        "  serial: <a> <b>           serial data sent with AG_Serial (0x%%08X each)\n"
        "  message: <msg> <wParam> <lParam>  any other message sent to the IDE's window (decimal)\n"
        "  callback: <code> <what>   a call of the IDE's callback:\n"
        "                              3 register view, <n> groups, <m> items\n"
        "                              4 <command text>\n"
        "                              11 <symbol>       (hxhost knows no symbols)\n"
        "                              12 memory slots   (hxhost then maps code, XDATA bank 0, DATA, SFR, IDATA)\n"
        "                              15 flash segments (the project's HEX output in runs of bytes)\n"
        "                              21 <scope address, 0x%%08X>\n"
        "                              22 function list  (hxhost has none)\n"
        "  progress: <text> | <n>%% | done   the progress record of callback 2\n"
        "  pc: <hhhh>                the IDE's PC variable after go and step\n"
        "  stop: <result>            the result of a stop request that stop-after scheduled\n"
        "\n"
        "Exit status: 0 when every command ran, 1 when one failed or the driver could not be loaded,\n"
        "2 for a wrong command line.\n");
}

std::string DefaultDriverPath()
{
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec)
        return "Halvorin.so";
    return (self.parent_path().parent_path() / "driver" / "Halvorin.so").string();
}

ProjectSettings DescribeProject(const std::string& folderArg, const std::string& chip)
{
    std::error_code ec;
    fs::path folder = fs::absolute(folderArg.empty() ? fs::current_path(ec) : fs::path(folderArg), ec).lexically_normal();
    if (folder.has_relative_path() && folder.filename().empty())
        folder = folder.parent_path();
    ProjectSettings project;
    project.folder = folder.string();
    project.chip = chip;
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        if (entry.is_regular_file(ec) && entry.path().extension() == ".hxproj")
            found.push_back(entry.path().stem().string());
    std::sort(found.begin(), found.end());
    project.name = found.empty() ? folder.filename().string() : found.front();
    if (project.name.empty())
        project.name = "project";
    return project;
}

int Run(int argc, char** argv)
{
    std::string driverPath;
    std::string projectFolder;
    std::string chip;
    std::string scriptFile;
    std::string scriptText;
    bool haveScript = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](std::string& target) {
            if (i + 1 >= argc)
                return false;
            target = argv[++i];
            return true;
        };
        bool ok = true;
        if (arg == "--help" || arg == "-h") {
            PrintHelp();
            return 0;
        } else if (arg == "--driver") {
            ok = value(driverPath);
        } else if (arg == "--project") {
            ok = value(projectFolder);
        } else if (arg == "--chip") {
            ok = value(chip);
        } else if (arg == "--script" && !haveScript) {
            ok = value(scriptFile);
            haveScript = true;
        } else if (arg == "-e" && !haveScript) {
            ok = value(scriptText);
            haveScript = true;
        } else {
            ok = false;
        }
        if (!ok) {
            std::fprintf(stderr, "hxhost: unexpected argument: %s\n%s", arg.c_str(), kUsage);
            return 2;
        }
    }
    if (!haveScript) {
        std::fprintf(stderr, "%s", kUsage);
        return 2;
    }

    Output out;
    if (!scriptFile.empty()) {
        std::ifstream in(scriptFile, std::ios::binary);
        if (!in) {
            out.Event("error", "cannot read the script " + scriptFile);
            return 1;
        }
        std::ostringstream text;
        text << in.rdbuf();
        scriptText = text.str();
    }
    const std::vector<CommandWords> commands = ParseScript(scriptText);

    HostSession session(out, DescribeProject(projectFolder, chip));
    std::string error;
    if (!session.Load(driverPath.empty() ? DefaultDriverPath() : driverPath, error)) {
        out.Event("error", error);
        return 1;
    }

    bool failed = false;
    for (const CommandWords& words : commands) {
        const CommandSpec* spec = FindCommand(words[0]);
        const CommandResult result =
            spec ? spec->run(session, words) : CommandResult::Error("unknown command: " + words[0]);
        out.EndWindowText();
        if (result.ok) {
            out.Line(JoinWords(words) + " = " + result.text);
        } else {
            out.Event("error", result.text);
            failed = true;
        }
        session.PrintPostedMessages();
    }
    session.Unload();
    session.PrintPostedMessages();
    return failed ? 1 : 0;
}

}  // namespace
}  // namespace sim

int main(int argc, char** argv) { return sim::Run(argc, argv); }
