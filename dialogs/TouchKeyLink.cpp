#include "dialogs/TouchKeyLink.h"

#include <cstdio>
#include <cstdlib>

#include "core/session/DriverState.h"
#include "core/session/HostOutput.h"
#include "core/session/ProjectPaths.h"
#include "core/target/TargetContext.h"
#include "platform/Path.h"
#include "platform/TextFile.h"
#include "platform/proc/StartProgram.h"
#include "platform/window/Window.h"

namespace {

std::string Printed(const char* pszFormat, unsigned long value)
{
    char text[32];
    std::snprintf(text, sizeof text, pszFormat, value);
    return text;
}

// The batch file's line: the program's path quoted, so a blank in it cannot split it, and '%' doubled,
// so the batch expands nothing. A path that cannot be quoted (a quote or a line end in it) gives "".
std::string BatchLine(const std::string& program, const std::string& commandLine)
{
    std::string quoted = "\"";
    for (char c : program) {
        if (c == '"' || c == '\r' || c == '\n')
            return {};
        quoted += c;
        if (c == '%')
            quoted += '%';
    }
    return quoted + "\" " + commandLine;
}

std::string JoinFields(const std::vector<std::string>& fields)
{
    std::string line;
    for (const std::string& field : fields)
        line += (line.empty() ? "" : " ") + field;
    return line;
}

}  // namespace

std::vector<std::string> TouchKeyFields(DWORD dwAddress, int nChannels, int nBitsCode, int nKind)
{
    // The model number's hexadecimal digits read as a decimal number: the first letter ends it.
    const DWORD dwModel = (TargetChip().CHIP_ID >> 8) & 0xFFFF;
    const int nChip = std::atoi(Printed("%lx", dwModel).c_str());
    bool bXdata = nKind == TOUCH_KIND_XDATA;
    if (nKind == TOUCH_KIND_BY_SPACE)
        bXdata = (dwAddress >> 24) == HOST_SPACE_XDATA;
    return {
        std::to_string(nChip),
        Printed("0x%lx", dwAddress & 0xFFFFFF),
        std::to_string(nChannels),
        bXdata ? "XRAM" : "IRAM",
        std::to_string(nBitsCode),
        Printed("0x%lX", platform::win::WindowNumber(_gDrvState.hParentWnd)),
        Printed("0x%lX", _gDrvState.nHostMsg),
        "0x5",
    };
}

std::string TouchKeyCommandLine(DWORD dwAddress, int nChannels, int nBitsCode, int nKind)
{
    return JoinFields(TouchKeyFields(dwAddress, nChannels, nBitsCode, nKind));
}

int StartTouchKeyProgram(DWORD dwAddress, int nChannels, int nBitsCode, int nKind)
{
    const std::string program = platform::JoinPath(gstrDriverFolder, TOUCH_KEY_PROGRAM);
    const std::vector<std::string> fields = TouchKeyFields(dwAddress, nChannels, nBitsCode, nKind);
    const std::string commandLine = JoinFields(fields);
    HostPrintf("%s", program.c_str());
    HostPrintf("%s", commandLine.c_str());
    // A record of the start; nothing is written when the file cannot be made.
    if (const std::string line = BatchLine(program, commandLine); !line.empty()) {
        platform::TextFile batch;
        if (batch.OpenNoFollow(platform::JoinPath(gstrDriverFolder, TOUCH_KEY_BATCH), false)) {
            batch.Write(line);
            batch.Close();
        }
    }
    return platform::proc::StartProgram(program, fields) ? 1 : 0;
}
