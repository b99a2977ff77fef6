/*
 * Implements the shared helpers of the chip database tests. CTestSession loads its message table
 * either from XML generated out of key/text pairs or from a given file, choosing the language
 * through a platform language override that is set just around PickSystemLanguage. The file
 * helpers read and write whole files through the platform layer and report failures as gtest
 * failures tagged with the path. CDriverFolder fills a temporary driver folder from the family's
 * test sources, enciphering the chip-information XML through Encipher. RunProgram starts a program
 * directly and returns its exit status, or -1.
 */
#include "ChipTestSupport.h"

#include "chipdb/ChipCipher.h"
#include "platform/Path.h"
#include "platform/SystemInfo.h"
#include "platform/TextFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#ifdef _WIN32
#include "WinTestProcess.h"
#else
#include <spawn.h>
#include <sys/wait.h>

// POSIX leaves environ undeclared in its headers, so it is declared here for RunProgram to hand
// the test's own environment to the child.
extern char** environ;
#endif

void CTestSession::UseMessages(const std::vector<std::pair<std::string, std::string>>& texts)
{
    std::string xml = "<?xml version=\"1.0\"?>\n<MessageText><Message>\n";
    for (const auto& [key, text] : texts) {
        // The ampersand is escaped first so the ampersands of the entities added afterwards are
        // not escaped again: "a<b" becomes "a&lt;b", not "a&amp;lt;b". Newline and tab go in as
        // character references because XML attribute normalisation would turn them into spaces.
        std::string value = Replaced(Replaced(Replaced(text, "&", "&amp;"), "\"", "&quot;"), "\n", "&#10;");
        value = Replaced(Replaced(value, "\t", "&#9;"), "<", "&lt;");
        xml += "<" + key + "><Language Enable=\"1\" Value=\"2\"><Item Index=\"2\" Value=\"" + value +
            "\"><FontSize>10</FontSize></Item></Language></" + key + ">\n";
    }
    xml += "</Message></MessageText>\n";
    platform::ScopedTempFolder folder("hxozt");
    WriteFile(folder / "test.ozt", xml);
    // The override is cleared back to 0 right after the pick, so later code sees no forced
    // language.
    platform::SetLanguageOverride(1033);
    m_MessageTable.PickSystemLanguage();
    platform::SetLanguageOverride(0);
    // An ASSERT inside a void helper returns only from the helper, not from the calling test.
    ASSERT_TRUE(m_MessageTable.LoadMessageTable(folder / "test.ozt"));
}

void CTestSession::UseMessageFile(const std::string& path, unsigned short nLangId)
{
    platform::SetLanguageOverride(nLangId);
    m_MessageTable.PickSystemLanguage();
    platform::SetLanguageOverride(0);
    ASSERT_TRUE(m_MessageTable.LoadMessageTable(path)) << path;
}

std::string SourcePath(const std::string& relative)
{
    return std::string(HX_SOURCE_DIR) + "/testdata/chips/" + relative;
}

std::string ReadFile(const std::string& path)
{
    std::string data;
    // A non-fatal check, so on failure the test goes on with whatever data holds.
    EXPECT_TRUE(platform::ReadFileBytes(path, data)) << path;
    return data;
}

void WriteFile(const std::string& path, const std::string& data)
{
    ASSERT_TRUE(platform::WriteFileBytes(path, data)) << path;
}

std::string Replaced(std::string text, const std::string& from, const std::string& to)
{
    // The search resumes after the inserted text, so a replacement that contains from, such as "&"
    // to "&amp;", is not scanned again.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

std::vector<std::string> FilesIn(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code ec;
    // The error_code overload makes a missing folder yield an empty list instead of throwing.
    // Entry order is unspecified.
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        names.push_back(entry.path().filename().string());
    return names;
}

CDriverFolder::CDriverFolder() : m_Folder("hxchips")
{
    std::filesystem::create_directories(m_Folder / "lib/Option");
    // The descriptions are written in plain text, because WriteDescription defaults bEncipher to
    // false.
    for (const char* chip : {"OZ51F20", "OZ51F40", "OZ51F60"})
        WriteDescription(chip, ReadFile(SourcePath(std::string("Option/") + chip + ".ozd")));
    WriteChipInfo(ReadFile(SourcePath("chipinfo.xml")));
}

void CDriverFolder::WriteChipInfo(const std::string& xml) const { WriteFile(m_Folder / "Halvorin.xml", Encipher(xml)); }

void CDriverFolder::WriteDescription(const std::string& chip, const std::string& text, bool bEncipher) const
{
    WriteFile(OptionPath(chip), bEncipher ? Encipher(text) : text);
}

std::string CDriverFolder::OptionPath(const std::string& chip) const
{
    return m_Folder / ("lib/Option/" + chip + ".ozd");
}

std::string Encipher(const std::string& plain, const std::string& phrase, unsigned kind)
{
    std::vector<BYTE> out;
    EXPECT_EQ(CHIPCIPHER_OK,
              EncipherToContainer(phrase, kind, reinterpret_cast<const BYTE*>(plain.data()), plain.size(), out));
    return std::string(out.begin(), out.end());
}

#ifdef _WIN32
int RunProgram(const std::vector<std::string>& argv) { return testproc::Run(argv); }
#else
int RunProgram(const std::vector<std::string>& argv)
{
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawnp searches PATH for args[0]. The pointers stay valid because argv outlives the
    // call.
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0)
        return -1;
    int status = 0;
    // A child that ends by a signal rather than exit also reports -1.
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}
#endif
