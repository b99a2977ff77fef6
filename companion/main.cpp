// CallMivoDll: makes the burn file of the project whose job folder holds this program. Exit status 0
// when the burn file was made, 1 when not, 2 when the driver library beside the program cannot be
// loaded or the command line is not empty.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/FileUtil.h"
#include "companion/BoxEcho.h"
#include "companion/CallMivoDllApp.h"
#include "companion/DriverLibrary.h"
#include "platform/CodePage.h"

namespace {

const char kUsage[] = "usage: CallMivoDll [--help]\n";

// The path as the user writes it: without the "./" parts that a job's relative output folder leaves in
// it, and on Windows with backslashes only.
std::string ShownPath(std::string path)
{
#ifdef _WIN32
    std::replace(path.begin(), path.end(), '/', '\\');
#endif
    for (const char* dot : {"/./", "\\.\\"})
        for (std::size_t at; (at = path.find(dot)) != std::string::npos;)
            path.erase(at, 2);
    return path;
}

void PrintHelp()
{
    std::printf("%s\n"
                "Makes the burn file of the project whose companion job folder holds this program, as the folder's\n"
                "run.bat does on Windows: reads the job file CallMivoDll.xml beside it, takes the chip files from\n"
                "the driver folder the job names (asking for that folder when it is gone), sets up the copy of the\n"
                "driver beside it (%s) and makes the burn file from the project's Intel HEX file: the job's\n"
                "output folder and name, with .ozmi, in the folder above the job folder.\n"
                "\n"
                "Output: the burn-file maker's result text, then 'burn file: <path>', on standard output.\n"
#ifdef _WIN32
                "A console shows them whole; a file or a pipe gets them in the console's code page.\n"
#else
                "Message boxes on standard error, each answered by its default button as nobody sees them:\n"
                "  box: \"<title>\" \"<text>\" -> <answer>\n"
                "and the question for the driver folder when it ended without a folder:\n"
                "  question: \"<title>\" \"<text>\" -> <answer>\n"
                "and a step of HALVORIN_UI_SCRIPT that found nothing to act on:\n"
                "  script: failed: step <n> \"<step>\": <why>\n"
#endif
                "\n"
                "Exit status: 0 when the burn file was made; 1 when it was not (a box says why, or the job's\n"
                "driver folder is gone); 2 when the driver beside this program cannot be loaded, or for any\n"
                "argument other than --help.\n",
                kUsage, kDriverFileName);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        PrintHelp();
        return 0;
    }
    if (argc > 1) {
        std::fprintf(stderr, "CallMivoDll: unexpected argument: %s\n%s", argv[1], kUsage);
        return 2;
    }
    CBoxEcho boxes;
    boxes.Start();
    bool bMade = false;
    {
        CDriverLibrary driver;
        std::string error;
        if (!driver.Load(GetModuleFolder(true) + kDriverFileName, error)) {
            platform::WriteConsoleText(stderr, "CallMivoDll: " + error + "\n");
            return 2;
        }
        CCallMivoDllApp app(driver);
        app.InitInstance();
        bMade = app.BurnFileMade();
        if (bMade)
            platform::WriteConsoleText(stdout, "burn file: " + ShownPath(app.BurnFilePath()) + "\n");
        std::fflush(stdout);
    }
    // After the driver is unloaded: its destruction may still show a box.
    boxes.Print();
    if (!bMade)
        std::fprintf(stderr, "CallMivoDll: no burn file was made\n");
    return bMade ? 0 : 1;
}
