// The customisation read through the maker's decoder program, played by sim/decoder (installed beside
// the driver as Unvelo.exe): the copy written at once, late, never or malformed, and a decoder that
// does not start. The tries run on a fake clock whose sleeps wait for the decoder instead of time: the
// decoder says when it has finished, and a late one writes only when the clock opens its gate.
#include "ChipTestSupport.h"

#include "chipdb/dormant/DecoderCustomization.h"
#include "platform/Clock.h"
#include "platform/TextFile.h"
#include "platform/proc/StartProgram.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <thread>

namespace {

const char kCustomXml[] = "<?xml version=\"1.0\"?>\n<ChipInfo><Customization Enable=\"Y\">"
                          "<APPVersionChange Enable=\"Y\" Version=\"7.1\"/><OzmiName IsChange=\"Y\" Des=\"abc\"/>"
                          "</Customization></ChipInfo>\n";

// Waits (in real time, bounded) until a file exists.
bool WaitForFile(const std::string& path)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!std::filesystem::exists(path)) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The clock of the tries. At the sleep numbered nGateAt it opens the decoder's gate; at that sleep (or
// the first one when there is no gate) it waits until the decoder has finished, and looks at the copy
// the decoder was given to write.
class CDecoderClock : public platform::FakeClock {
public:
    CDecoderClock(std::string strMarks, std::string strCopy, int nGateAt)
        : m_strMarks(std::move(strMarks)), m_strCopy(std::move(strCopy)), m_nGateAt(nGateAt)
    {
    }
    void SleepMs(std::uint32_t ms) override
    {
        FakeClock::SleepMs(ms);
        ++m_nSleeps;
        if (m_nSleeps == 1) {
            struct stat st { };
            m_nCopyMode = ::lstat(m_strCopy.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? st.st_mode & 0777 : -1;
        }
        if (m_nSleeps == (m_nGateAt ? m_nGateAt : 1)) {
            if (m_nGateAt)
                WriteFile(m_strMarks + "/gate", "");
            m_bFinished = WaitForFile(m_strMarks + "/done");
        }
    }

    bool m_bFinished = false;
    int m_nCopyMode = -1;  // permission bits of the copy at the first try

private:
    std::string m_strMarks;
    std::string m_strCopy;
    int m_nGateAt;
    int m_nSleeps = 0;
};

class DecoderCustomizationTest : public ::testing::Test {
protected:
    DecoderCustomizationTest()
    {
        m_Driver.WriteChipInfo(kCustomXml);
        std::filesystem::create_symlink(std::string(HX_DRIVER_DIR) + "/Unvelo.exe", m_Driver.Path() + "/Unvelo.exe");
        m_Session.strFolder = m_Driver.Path();
        m_Session.strTemp = m_Work.Path();
        m_Chip.AttachSession(&m_Session);
        ::setenv("HALVORIN_DECODER_KEY", "HvOz8051", 1);
        ::setenv("HALVORIN_DECODER_GATE", (m_Marks / "gate").c_str(), 1);
        ::setenv("HALVORIN_DECODER_DONE", (m_Marks / "done").c_str(), 1);
    }
    ~DecoderCustomizationTest() override
    {
        for (const char* name :
             {"HALVORIN_DECODER_KEY", "HALVORIN_DECODER_GATE", "HALVORIN_DECODER_DONE", "HALVORIN_DECODER_MODE"})
            ::unsetenv(name);
        platform::proc::SetStartHook(nullptr);
    }
    void ExpectCustomisationUntouched() const
    {
        const ChipCustomRecord& c = m_Session.m_Custom;
        EXPECT_EQ(0, c.bEnable);
        EXPECT_EQ(0, c.bVersionChange);
        EXPECT_EQ(0, c.bNameChange);
        EXPECT_EQ("ozmi", c.strName);
        EXPECT_EQ(".ozmi", c.strExtension);
    }

    CDriverFolder m_Driver;
    platform::ScopedTempFolder m_Work{"hxwork"};
    platform::ScopedTempFolder m_Marks{"hxmarks"};
    CTestSession m_Session;
    CIcInfo m_Chip;
};

}  // namespace

TEST_F(DecoderCustomizationTest, CopyWrittenAtOnceLateNeverOrMalformed)
{
    struct Case {
        const char* mode;
        int gateAt;  // the try before which a late decoder writes
        bool stale;  // a readable copy of an earlier run lies in the work folder
        BOOL result;
        unsigned sleeps;
    };
    const Case cases[] = {
        {"now", 0, false, TRUE, 1},
        {"now", 0, true, TRUE, 1},
        {"late", 4, false, TRUE, 4},
        {"never", 0, true, FALSE, kDecoderTries},
        {"malformed", 0, false, FALSE, kDecoderTries},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + (c.stale ? " over a stale copy" : ""));
        m_Session.m_Custom = ChipCustomRecord{};
        m_Session.log.clear();
        platform::RemoveFile(m_Marks / "gate");
        platform::RemoveFile(m_Marks / "done");
        if (c.stale)
            WriteFile(m_Work / kDecodedCopy, kCustomXml);
        ::setenv("HALVORIN_DECODER_MODE", c.mode, 1);
        CDecoderClock clock(m_Marks.Path(), m_Work / kDecodedCopy, c.gateAt);
        platform::ScopedClock useClock(clock);

        EXPECT_EQ(c.result, ReadCustomizationByDecoder(m_Chip));
        ASSERT_TRUE(clock.m_bFinished);
        EXPECT_EQ("0", ReadFile(m_Marks / "done"));  // the decoder deciphered what it was given
        EXPECT_EQ(c.sleeps, clock.SleepCount());
        EXPECT_EQ(c.sleeps * kDecoderTryDelayMs, clock.SleptMs());
        EXPECT_EQ(0600, clock.m_nCopyMode);
        EXPECT_TRUE(FilesIn(m_Work.Path()).empty());  // both copies gone
        EXPECT_FALSE(std::filesystem::exists(m_Driver.Path() + "/" + kDecodedCopy));
        if (c.result) {
            const ChipCustomRecord& custom = m_Session.m_Custom;
            EXPECT_EQ(1, custom.bEnable);
            EXPECT_EQ("7.1", custom.strVersion);
            EXPECT_EQ(1, custom.bNameChange);
            EXPECT_EQ("abc", custom.strName);
            EXPECT_EQ(".abc", custom.strExtension);
            EXPECT_TRUE(m_Session.log.empty());
        } else {
            ExpectCustomisationUntouched();
            ASSERT_EQ(1u, m_Session.log.size());
            EXPECT_NE(std::string::npos, m_Session.log[0].find("no readable ChipInfo_Dec.xml after 10 tries"));
        }
    }
}

TEST_F(DecoderCustomizationTest, StartedWithItsParametersOnPrivateCopies)
{
    std::string program;
    std::vector<std::string> args;
    std::string input;
    int nCopyMode = -1;
    platform::proc::SetStartHook([&](const std::string& p, const std::vector<std::string>& a) {
        program = p;
        args = a;
        input = ReadFile(m_Work / "Halvorin.xml");
        struct stat st { };
        if (::lstat((m_Work / kDecodedCopy).c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0)
            nCopyMode = st.st_mode & 0777;
        WriteFile(m_Work / kDecodedCopy, kCustomXml);  // as the decoder would
        return true;
    });
    platform::FakeClock clock;
    platform::ScopedClock useClock(clock);
    EXPECT_TRUE(ReadCustomizationByDecoder(m_Chip));
    EXPECT_EQ(m_Driver.Path() + "/Unvelo.exe", program);
    EXPECT_EQ((std::vector<std::string>{"--f", m_Work / "Halvorin.xml"}), args);
    EXPECT_EQ(ReadFile(m_Driver.Path() + "/Halvorin.xml"), input);  // the enciphered file as it is
    EXPECT_EQ(0600, nCopyMode);
    EXPECT_EQ(1u, clock.SleepCount());
    EXPECT_EQ(1, m_Session.m_Custom.bEnable);
    EXPECT_TRUE(FilesIn(m_Work.Path()).empty());
}

TEST_F(DecoderCustomizationTest, NothingToStart)
{
    struct Case {
        const char* what;
        const char* removed;  // from the driver folder
        const char* logged;
    };
    const Case cases[] = {
        {"no decoder program", "Unvelo.exe", "Unvelo.exe did not start"},
        {"no chip-information file", "Halvorin.xml", "Halvorin.xml could not be copied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CDriverFolder driver;
        std::filesystem::create_symlink(std::string(HX_DRIVER_DIR) + "/Unvelo.exe", driver.Path() + "/Unvelo.exe");
        ASSERT_TRUE(platform::RemoveFile(driver.Path() + "/" + c.removed));
        m_Session.strFolder = driver.Path();
        m_Session.log.clear();
        platform::FakeClock clock;
        platform::ScopedClock useClock(clock);
        EXPECT_FALSE(ReadCustomizationByDecoder(m_Chip));
        EXPECT_EQ(0u, clock.SleepCount());
        ExpectCustomisationUntouched();
        ASSERT_EQ(1u, m_Session.log.size());
        EXPECT_NE(std::string::npos, m_Session.log[0].find(c.logged)) << m_Session.log[0];
        EXPECT_TRUE(FilesIn(m_Work.Path()).empty());
        EXPECT_FALSE(std::filesystem::exists(driver.Path() + "/" + kDecodedCopy));
    }
}
