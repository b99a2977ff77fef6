/*
 * Keeps a journal file per board that says a download to it is under way. Begin writes a two-line
 * text (the header, then "board " and the board's identity) to a path in the user's state folder,
 * and End removes it. Read tells the board's own journal from a missing one, another board's, and
 * anything else. The two download hooks take the identity from the ICE driver object.
 */
#include "flash/DownloadJournal.h"

#include "common/FileUtil.h"
#include "flash/ProgressReporter.h"
#include "ice/COzDriver.h"
#include "platform/TextFile.h"

namespace {

// Read needs this exact first line: a file with another header reads as malformed.
constexpr char kHeader[] = "Halvorin download journal 1";
constexpr char kBoardPrefix[] = "board ";

std::string JournalText(const std::string& strBoard)
{
    return std::string(kHeader) + "\n" + kBoardPrefix + strBoard + "\n";
}

}  // namespace

std::string DownloadJournalPath(const std::string& strBoard)
{
    // An identity that is not one line gets no path, so Begin returns false and Read returns none.
    return IsOneLineKey(strBoard) ? UserStateFilePath("download", strBoard) : std::string();
}

bool BeginDownloadJournal(const std::string& strBoard)
{
    const std::string path = DownloadJournalPath(strBoard);
    return !path.empty() && platform::WriteFileBytes(path, JournalText(strBoard));
}

void EndDownloadJournal(const std::string& strBoard)
{
    const std::string path = DownloadJournalPath(strBoard);
    if (!path.empty())
        platform::RemoveFile(path);
}

DownloadJournalState ReadDownloadJournal(const std::string& strBoard, std::string& strWhy)
{
    strWhy.clear();
    const std::string path = DownloadJournalPath(strBoard);
    if (path.empty() || !platform::EntryExists(path))
        return eDownloadJournalNone;
    std::string text;
    if (!platform::ReadFileBytes(path, text)) {
        strWhy = "it cannot be read";
        return eDownloadJournalMalformed;
    }
    if (text == JournalText(strBoard))
        return eDownloadJournalRead;
    const std::string head = std::string(kHeader) + "\n" + kBoardPrefix;
    // For board A, "…\nboard B\n" passes: it starts with the header and "board ", and its only
    // further newline is the last byte.
    if (text.rfind(head, 0) == 0 && text.back() == '\n' && text.find('\n', head.size()) == text.size() - 1)
        return eDownloadJournalNone;  // another board's, whose identity has the same hash
    strWhy = "it is not a download journal";
    return eDownloadJournalMalformed;
}

void JournalDownloadBegun(COzDriver& ice, CProgressReporter& progress)
{
    const std::string board = ice.GetCurrentBoardId();
    if (BeginDownloadJournal(board))
        return;
    // Without a path, the message names the state folder instead.
    std::string place = DownloadJournalPath(board);
    if (place.empty())
        place = "the user's state folder";
    progress.Printf("The download goes on without its journal: %s cannot be written. If it is cut short, the "
                    "next connect cannot tell.\n",
                    place.c_str());
}

void JournalDownloadDone(COzDriver& ice) { EndDownloadJournal(ice.GetCurrentBoardId()); }
