/*
 * Parses the data records of a burn file into the process-wide byte vector g_QtpBurnData, and at
 * static initialization puts ResetQtpGlobals into the core's dialog links. ReadBurnFileData
 * empties the vector before anything else, so a missing or unreadable file leaves it empty even
 * after an earlier good read. Only ResetQtpGlobals touches g_nQtpBurnDataSize.
 */
#include "qtp/QtpBurnData.h"

#include <algorithm>

#include "core/session/DialogLinks.h"
#include "platform/Format.h"
#include "platform/Path.h"
#include "platform/TextFile.h"
#include "platform/ui/MessageBox.h"

std::vector<BYTE> g_QtpBurnData;
int g_nQtpBurnDataSize = 0;

void ResetQtpGlobals()
{
    g_QtpBurnData.clear();
    g_nQtpBurnDataSize = 0;
}

namespace {

// Runs during static initialization of this file; the flag only gives the lambda something to
// initialize.
const bool s_bLinked = [] {
    g_DialogLinks.pfnResetQtpGlobals = &ResetQtpGlobals;
    return true;
}();

int DigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'Z')
        return c - 'A' + 10;
    return static_cast<unsigned char>(c);
}

constexpr std::size_t kRecordDataStart = 9;  // after ':', byte count, address and type

}  // namespace

BYTE QtpHexPairValue(char first, char second)
{
    // Example: '1' and 'F' give (1 << 4) + 15 = 0x1F. The mask keeps the low byte when a letter
    // past 'F' gives a large digit value, e.g. 'Z' is 35.
    return static_cast<BYTE>(((DigitValue(first) << 4) + DigitValue(second)) & 0xFF);
}

void ReadBurnFileData(const std::string& path)
{
    g_QtpBurnData.clear();
    const std::string native = platform::ToNativePath(path);
    if (!platform::FileExists(native)) {
        platform::ui::AfxMessageBox(platform::Format("Can't find the file:\n%s", path.c_str()), MB_OK);
        return;
    }
    platform::TextFile file;
    if (!file.Open(native, "r"))
        return;
    std::string line;
    while (file.ReadLine(line)) {
        if (line.find(":00") != std::string::npos)
            break;
        // A line of nine characters or fewer has no data character after the header, so it adds
        // nothing.
        if (line.size() <= kRecordDataStart)
            continue;
        // The record's own byte count says where its data end: the checksum after them is no data.
        const std::size_t count = line.size() >= 3 ? QtpHexPairValue(line[1], line[2]) : 0;
        // Example: byte count 0x10 on a 43-character line gives min(32, 34) = 32 characters, which
        // is 16 bytes; the two checksum characters are left out.
        const std::size_t chars = std::min(2 * count, line.size() - kRecordDataStart);
        for (std::size_t i = 0; i + 1 < chars; i += 2)
            g_QtpBurnData.push_back(QtpHexPairValue(line[kRecordDataStart + i], line[kRecordDataStart + i + 1]));
    }
}
