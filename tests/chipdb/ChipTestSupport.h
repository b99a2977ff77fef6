// Shared pieces of the chip database tests: a session that records what would reach the user, a
// private driver folder made from the family's sources, and a small program runner for the oracles.
#pragma once
#include "chipdb/ChipSession.h"
#include "chipdb/IcInfo.h"
#include "platform/TempFolder.h"

#include <string>
#include <vector>

struct RecordedNote {
    std::string title;
    std::string text;
    std::string caption;
    int kind;
};

class CTestSession : public CChipSession {
public:
    std::string strFolder = HX_DRIVER_DIR;
    std::string strName = "Halvorin";
    std::string strChip = "OZ51F20";
    std::string strTemp;
    std::vector<std::string> messages;
    std::vector<RecordedNote> notes;
    std::string host;
    std::vector<std::string> log;

    std::string GetDriverFolder() const override { return strFolder; }
    std::string GetDriverName() const override { return strName; }
    std::string GetChipName() const override { return strChip; }
    std::string GetTempFolder() const override { return strTemp; }
    void ShowChipMessage(const std::string& text) override { messages.push_back(text); }
    void ShowChipNote(const std::string& title, const std::string& text, const std::string& caption, int kind) override
    {
        notes.push_back({title, text, caption, kind});
    }
    void PrintToHost(const std::string& text) override { host += text; }
    void LogChipData(const std::string& line) override { log.push_back(line); }

    // Loads a message table of the given key/text pairs (English slot).
    void UseMessages(const std::vector<std::pair<std::string, std::string>>& texts);
    // Loads a message file in the language of a Windows language ID.
    void UseMessageFile(const std::string& path, unsigned short nLangId);
};

std::string SourcePath(const std::string& relative);  // under testdata/chips
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& data);
// The file with every occurrence of `from` replaced by `to`.
std::string Replaced(std::string text, const std::string& from, const std::string& to);
// The elements of a list, for comparisons.
template <class T>
std::vector<T> ToVector(const CSafeVector<T>& list)
{
    std::vector<T> out;
    for (int i = 0; i < list.GetSize(); ++i)
        out.push_back(list.GetAt(i));
    return out;
}
// Names of the files in a folder (not recursive).
std::vector<std::string> FilesIn(const std::string& folder);

// A private driver folder: lib/Option with the family's descriptions (optionally enciphered), and the
// chip-information XML made from `chipInfo` (enciphered, as the driver keeps it).
class CDriverFolder {
public:
    CDriverFolder();
    void WriteChipInfo(const std::string& xml) const;
    void WriteDescription(const std::string& chip, const std::string& text, bool bEncipher = false) const;
    std::string OptionPath(const std::string& chip) const;
    const std::string& Path() const { return m_Folder.Path(); }

private:
    platform::ScopedTempFolder m_Folder;
};

std::string Encipher(const std::string& plain, const std::string& phrase = "HvOz8051", unsigned kind = 0);

// Runs a program with an argument vector (no shell); its exit status, -1 when it cannot start.
int RunProgram(const std::vector<std::string>& argv);
