/*
 * Helpers for the LCD link tests that touch the real process and file system. ScopedEnvironment
 * sets an environment variable for an object's lifetime and then restores or removes it.
 * UniquePrefix gives names per run. The file helpers read, wait on and split the record files that
 * other programs write, and WaitForFile polls in real time for up to 20 seconds.
 */
#include "LcdTestSupport.h"
#include "TestEnv.h"

#include <filesystem>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace lcdtest {

// Remembers whether the variable existed, and its old value, before overwriting it, so the
// destructor can tell restore from remove.
ScopedEnvironment::ScopedEnvironment(std::string name, const std::string& value) : m_Name(std::move(name))
{
    if (const char* old = std::getenv(m_Name.c_str())) {
        m_bHad = true;
        m_Old = old;
    }
    ::setenv(m_Name.c_str(), value.c_str(), 1);
}

ScopedEnvironment::~ScopedEnvironment()
{
    if (m_bHad)
        ::setenv(m_Name.c_str(), m_Old.c_str(), 1);
    else
        ::unsetenv(m_Name.c_str());
}

// Process id plus a per-process counter: the first call in process 4242 gives t4242-1-, the next
// t4242-2-.
std::string UniquePrefix()
{
    static int n = 0;
    return "t" + std::to_string(::getpid()) + "-" + std::to_string(++n) + "-";
}

std::string LcdEditorProgram() { return HX_DRIVER_DIR "/Segwright.exe"; }
std::string TouchKeyProgram() { return HX_DRIVER_DIR "/Pindle.exe"; }

bool Exists(const std::string& path)
{
    std::error_code ec;
    // symlink_status counts a dangling symlink as existing; errors go to ec and read as not
    // existing.
    return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

std::string ReadFile(const std::string& path)
{
    // A file that cannot be opened yields empty text.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string WaitForFile(const std::string& path, const std::string& needle)
{
    // Real time: the other program runs on its own; the wait ends as soon as its record is there.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::string text;
    while (std::chrono::steady_clock::now() < deadline) {
        text = ReadFile(path);
        if (text.find(needle) != std::string::npos)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // On timeout the last text read is returned, so callers must check for the needle themselves.
    return text;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    // Splits on newlines; a final newline adds no empty line, and a carriage return stays at the
    // end of its line.
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

}  // namespace lcdtest
