// The journal of a download. Before a download first changes a board's flash (its erase, or its first
// block), the board (by its identity) is on disk; the journal goes once the download completed. A
// process that dies meanwhile (the IDE killed during a flash write) leaves it behind, and each connect
// to that board names it until a download completes: the chip holds a program cut short.
//
// One file per board in the user's state folder, named after a hash of the identity; written whole and
// synced, removed when the download completed:
//
//   Halvorin download journal 1
//   board <identity>
//
//   DownloadJournalPath(board)       the board's journal file; "" without a state folder
//   BeginDownloadJournal(board)      false when the journal could not be written
//   EndDownloadJournal(board)        the download completed: the journal goes
//   ReadDownloadJournal(board, why)  eJournalNone (no file, or another board's), eJournalRead, or
//                                    eJournalMalformed with the reason in `why`: a file of the board's name
//                                    that does not read as its journal (a download may have begun all the
//                                    same)
//
// The download flows keep the journal of the board the ICE driver object holds:
//   JournalDownloadBegun(ice, progress)  begins it; when it cannot be written the IDE's output says so
//   JournalDownloadDone(ice)             the download completed
#pragma once
#include <string>

class COzDriver;
class CProgressReporter;

enum DownloadJournalState { eDownloadJournalNone, eDownloadJournalRead, eDownloadJournalMalformed };

std::string DownloadJournalPath(const std::string& strBoard);
bool BeginDownloadJournal(const std::string& strBoard);
void EndDownloadJournal(const std::string& strBoard);
DownloadJournalState ReadDownloadJournal(const std::string& strBoard, std::string& strWhy);

void JournalDownloadBegun(COzDriver& ice, CProgressReporter& progress);
void JournalDownloadDone(COzDriver& ice);
