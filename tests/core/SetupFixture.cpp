/*
 * Helpers and the per-run fixture for the set-up tests. StartOver makes a fresh run folder under
 * the scoped temporary folder and copies the sample project into it. It points TMPDIR and
 * XDG_STATE_HOME there, clears the UI script and journal, and resets the globals before
 * DescribeProject fills in the IDE's inputs. TearDown closes the main log and undoes the language
 * and environment changes. Boxes and BoxOf let tests compare shown message boxes as text.
 */
#include "SetupFixture.h"

#include <cstdlib>
#include <filesystem>

#include "TestEnv.h"
#include "chipdb/IcInfo.h"
#include "core/session/COzmiInfo.h"
#include "core/session/DriverState.h"
#include "core/session/Globals.h"
#include "core/session/ProjectPaths.h"
#include "ice/COzDriver.h"
#include "platform/SystemInfo.h"
#include "platform/TextFile.h"
#include "platform/ui/UiScript.h"

namespace fs = std::filesystem;

namespace setuptest {

// Escapes newlines as "\n" and quotes and backslashes with a backslash, then adds the caption. For
// example, a"b becomes "Halvorin" "a\"b".
std::string BoxOf(const std::string& text)
{
    std::string quoted;
    for (char c : text) {
        if (c == '\n')
            quoted += "\\n";
        else if (c == '"' || c == '\\')
            (quoted += '\\') += c;
        else
            quoted += c;
    }
    return "\"Halvorin\" \"" + quoted + "\"";
}

std::string ReadText(const std::string& path)
{
    std::string text;
    platform::ReadFileBytes(path, text);
    return text;
}

// A failed write fails the test, but ASSERT leaves only this helper, so the caller keeps running.
void WriteText(const std::string& path, const std::string& text) { ASSERT_TRUE(platform::WriteFileBytes(path, text)); }

std::vector<std::string> FilesIn(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code ec;
    // The error_code overload turns a missing folder into an empty list instead of an exception.
    for (const auto& entry : fs::directory_iterator(folder, ec))
        names.push_back(entry.path().filename().string());
    return names;
}

void SetupTest::StartOver()
{
    ASSERT_FALSE(m_Work.Path().empty());
    // The counter gives each call its own "runN" folder, so a test that starts over keeps each
    // run's files apart.
    m_strRun = platform::JoinPath(WorkFolder(), "run" + std::to_string(m_nRun++));
    m_strProject = m_strRun + "/project";
    m_strDriver = HX_DRIVER_DIR;
    m_strTmp = m_strRun + "/tmp";
    fs::create_directories(m_strTmp);
    fs::copy(std::string(HX_SOURCE_DIR) + "/testdata/project", m_strProject, fs::copy_options::recursive);
    ::setenv("TMPDIR", m_strTmp.c_str(), 1);
    ::setenv("XDG_STATE_HOME", (m_strRun + "/state").c_str(), 1);
    // Fixes the message language so the box texts match the English strings the tests expect.
    // TearDown sets it back to 0.
    platform::SetLanguageOverride(1033);
    platform::ui::ClearScript();
    platform::ui::ClearJournal();
    // The globals are reset before DescribeProject, which writes into them.
    ResetGlobals();
    _gDrvState.OptValues = {OPT_DEFAULT_PORT, OPT_DEFAULT_BAUD, OPT_DEFAULT_FLAGS};
    DescribeProject();
}

void SetupTest::TearDown()
{
    g_OzmiInfo.m_MainLog.Close();
    platform::SetLanguageOverride(0);
    ::unsetenv("TMPDIR");
    ::unsetenv("XDG_STATE_HOME");
}

void SetupTest::UseDriverCopy()
{
    m_strDriver = m_strRun + "/driver";
    fs::create_directories(m_strDriver + "/lib/Option");
    for (const char* name : {"Halvorin.xml", "Halvorin.ozt", "DebugInfo.xml"})
        fs::copy_file(std::string(HX_DRIVER_DIR) + "/" + name, Driver(name));
    fs::copy(std::string(HX_DRIVER_DIR) + "/lib/Option", m_strDriver + "/lib/Option", fs::copy_options::recursive);
    // Only the data files are copied. Pointing the driver path into the copy makes the derived
    // driver folder the copy.
    gstrDriverPath = Driver("Halvorin.so");
}

void SetupTest::DescribeProject()
{
    gstrDriverPath = Driver("Halvorin.so");
    gstrOutputBase = Project("Objects/demo");
    gstrProjectBase = Project("demo_Target 1.cfg");
    gstrChipName = "OZ51F20";
    g_OzmiInfo.m_HostPaths.strFncFile = gstrProjectBase;
    g_OzmiInfo.m_HostPaths.strAppName = gstrDriverPath;
    g_OzmiInfo.SetHostCallbacks(DriverStateLink());
    g_OzmiInfo.SetIceDriver(&DevOZ4710ICE);
    g_OzmiInfo.SetChipInfo(&_gIcInfo);
}

std::vector<std::string> SetupTest::WorkFolders() const
{
    std::vector<std::string> folders;
    for (const std::string& name : FilesIn(m_strTmp))
        if (name.rfind("hx.", 0) == 0)
            folders.push_back(m_strTmp + "/" + name);
    return folders;
}

std::vector<std::string> SetupTest::Boxes() const
{
    std::vector<std::string> boxes;
    for (const std::string& line : platform::ui::Journal())
        if (line.rfind("box ", 0) == 0)  // box "CAPTION" "TEXT" [BUTTONS] ICON -> ANSWER
            boxes.push_back(line.substr(4, line.rfind('"', line.rfind(" -> ")) - 3));
    return boxes;
}

}  // namespace setuptest
