// Set-up tests: the central object set up as the IDE's settings dialog does (driver path, output base,
// the project-side ".cfg" file, chip name), against a private copy of the sample project and, where a
// test breaks it, a private copy of the driver folder. TMPDIR and the user's state folder point into the
// test's own folder, so the work folders the set-up makes can be counted and nothing leaves it.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/TempFolder.h"

namespace setuptest {

class SetupTest : public ::testing::Test {
public:
    void SetUp() override { StartOver(); }
    void TearDown() override;

    // A new run in a new sub-folder: a fresh project copy, TMPDIR and state folder, the central object
    // reset and the project described again.
    void StartOver();
    // A copy of the build's driver folder that a test may break; set-up then uses it.
    void UseDriverCopy();
    // The folder the runs are made in.
    virtual std::string WorkFolder() const { return m_Work.Path(); }
    // The IDE's inputs of the settings dialog (DllHx3Cap 0x6E) for the sample project.
    void DescribeProject();

    std::string Project(const std::string& relative) const { return m_strProject + "/" + relative; }
    std::string Driver(const std::string& relative) const { return m_strDriver + "/" + relative; }
    std::string OptionFile() const { return Project("Objects/demo_.ozd"); }
    // The work folders the set-ups made under TMPDIR that still exist.
    std::vector<std::string> WorkFolders() const;
    // Message boxes shown since the run began, as "CAPTION" "TEXT" journal parts.
    std::vector<std::string> Boxes() const;

protected:
    platform::ScopedTempFolder m_Work{"hxsetup"};
    int m_nRun = 0;
    std::string m_strRun;
    std::string m_strProject;
    std::string m_strDriver;
    std::string m_strTmp;
};

// A message box of the driver (caption "Halvorin") as Boxes() lists it.
std::string BoxOf(const std::string& text);

std::string ReadText(const std::string& path);
void WriteText(const std::string& path, const std::string& text);
std::vector<std::string> FilesIn(const std::string& folder);

}  // namespace setuptest
