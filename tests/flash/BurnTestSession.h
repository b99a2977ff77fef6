// A flash test session for the burn-file maker and the job writer: the central object's make mode,
// driver version and project names played by members, a fixed time stamp, and private folders for the
// project, the side files (the user's state folder) and, where a test needs one, the driver.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "FlashTestSession.h"
#include "platform/TempFolder.h"

namespace burntest {

class CBurnTestSession : public flashtest::CFlashTestSession {
public:
    BOOL IsMakeMode() override { return m_bMakeMode; }
    std::string GetDriverVersion() const override { return m_strVersion; }
    CompanionJobPaths GetCompanionJobPaths() override { return m_JobPaths; }

    BOOL m_bMakeMode = FALSE;
    std::string m_strVersion = "1.05.07.82.R";
    CompanionJobPaths m_JobPaths;
};

class BurnTest : public ::testing::Test {
public:
    void SetUp() override;
    void TearDown() override;
    // A new session set up for the chip from the build's driver folder, the trailer time fixed at
    // 2024-01-02 03:04:05.
    void NewSession(const std::string& chip);
    // A private copy of the build's driver folder, which the session then uses.
    std::string CopyDriverFolder();

    std::string Tmp(const std::string& name) const { return m_Tmp / name; }

    platform::ScopedTempFolder m_Tmp{"hxburn"};
    std::unique_ptr<CBurnTestSession> session;
};

}  // namespace burntest
