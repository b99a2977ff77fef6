/*
 * Reads and writes a board's break journal as text: a header line, a line naming the board, then
 * one "offset byte" line per entry. Writing builds the whole text and hands it to a single file
 * write, keeping the first entry of each offset and dropping offsets of 0x10000 or more. Reading
 * clears both outputs first, and on any bad line it empties the list again and returns malformed
 * with a reason.
 */
#include "core/target/BreakJournal.h"

#include <cstdio>
#include <set>

#include "common/FileUtil.h"
#include "flash/HexRecord.h"
#include "platform/Format.h"
#include "platform/Path.h"
#include "platform/TextFile.h"

namespace {

constexpr char kHeader[] = "Halvorin break journal 1";
constexpr char kBoardPrefix[] = "board ";

// "OOOO BB": the offset and the displaced byte.
bool ParseEntry(const std::string& line, JournaledBreak& entry)
{
    if (line.size() != 7 || line[4] != ' ')
        return false;
    // The six hex digits pack into 24 bits: "1A2B 3C" gives 0x1A2B3C, so the offset is 0x1A2B and
    // the displaced byte 0x3C.
    unsigned value = 0;
    for (std::size_t i = 0; i < 7; ++i) {
        if (i == 4)
            continue;
        const int d = HexDigit(line[i]);
        if (d < 0)
            return false;
        value = value << 4 | static_cast<unsigned>(d);
    }
    entry.dwOffset = value >> 8;
    entry.byDisplaced = static_cast<BYTE>(value);
    return true;
}

}  // namespace

std::string BreakJournalPath(const std::string& strBoard) { return UserStateFilePath("breaks", strBoard); }

bool WriteBreakJournal(const std::string& strBoard, const std::vector<JournaledBreak>& breaks)
{
    // The key is written as a line of its own and the reader compares it against one whole line.
    if (!IsOneLineKey(strBoard))
        return false;
    const std::string path = BreakJournalPath(strBoard);
    if (path.empty())
        return false;
    // An empty list removes the file, and the write counts as done whenever no file is left
    // afterwards.
    if (breaks.empty())
        return platform::RemoveFile(path) || !platform::FileExists(path);
    std::string text = std::string(kHeader) + "\n" + kBoardPrefix + strBoard + "\n";
    std::set<DWORD> written;
    for (const JournaledBreak& b : breaks)
        if (b.dwOffset < 0x10000 && written.insert(b.dwOffset).second)
            text += platform::Format("%04X %02X\n", static_cast<unsigned>(b.dwOffset), b.byDisplaced);
    return platform::WriteFileBytes(path, text);
}

JournalReadResult ReadBreakJournal(const std::string& strBoard, std::vector<JournaledBreak>& breaks,
                                   std::string& strWhy)
{
    breaks.clear();
    strWhy.clear();
    const std::string path = IsOneLineKey(strBoard) ? BreakJournalPath(strBoard) : std::string();
    platform::TextFile file;
    if (path.empty() || !file.Open(path, "rb"))
        return eJournalNone;
    auto malformed = [&](const std::string& why) {
        breaks.clear();
        strWhy = why;
        return eJournalMalformed;
    };
    std::string line;
    if (!file.ReadLine(line) || line != kHeader)
        return malformed("no journal header");
    if (!file.ReadLine(line) || line != kBoardPrefix + strBoard)
        return malformed("another board's journal");
    std::set<DWORD> seen;
    for (std::size_t n = 3; file.ReadLine(line); ++n) {
        JournaledBreak entry{};
        if (!ParseEntry(line, entry))
            return malformed(platform::Format("line %zu is not an entry", n));
        if (!seen.insert(entry.dwOffset).second)
            return malformed(platform::Format("offset %04X listed twice", static_cast<unsigned>(entry.dwOffset)));
        breaks.push_back(entry);
    }
    return eJournalRead;
}
