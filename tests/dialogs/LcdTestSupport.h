// Shared pieces of the LCD link and touch-key tests.
#pragma once
#include <string>
#include <vector>

#include "platform/TempFolder.h"

namespace lcdtest {

// Sets an environment variable for the scope and restores what was there.
class ScopedEnvironment {
public:
    ScopedEnvironment(std::string name, const std::string& value);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::string m_Name;
    bool m_bHad = false;
    std::string m_Old;
};

// A shared-memory name prefix no other test process uses.
std::string UniquePrefix();

std::string LcdEditorProgram();
std::string TouchKeyProgram();

bool Exists(const std::string& path);
std::string ReadFile(const std::string& path);
// The file's text once it holds `needle` (a program started meanwhile writes it); what is there after
// a generous wait otherwise.
std::string WaitForFile(const std::string& path, const std::string& needle);
// The text's lines, without their ends.
std::vector<std::string> Lines(const std::string& text);

}  // namespace lcdtest
