// The background burn-file thread: the object on its own (suspended start, resume, suspend, stop,
// make-and-stop, message map), and the driver library's one instance as an IDE sees it: one more
// thread after an enumeration whose set-up succeeded, none after a failed one, none left once the
// library is unloaded.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>

#include "BurnTestSession.h"
#include "BurnTestSupport.h"
#include "TestEnv.h"
#include "common/HostRecords.h"
#include "flash/BurnFileFormat.h"
#include "flash/dormant/MivoThread.h"
#include "flash/dormant/OlderBurnMaker.h"
#include "platform/TempFolder.h"

namespace {

std::set<std::string> Tasks()
{
    std::set<std::string> tasks;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        tasks.insert(entry.path().filename().string());
    return tasks;
}

// The state letter of a thread of this process ('S' sleeping, 'R' running, ...).
char TaskState(const std::string& tid)
{
    std::ifstream stat("/proc/self/task/" + tid + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() ? text[close + 2] : '?';
}

// The state of a thread once it has settled: a thread just made runs until it reaches its wait.
char SettledState(const std::string& tid)
{
    char state = TaskState(tid);
    for (int i = 0; state == 'R' && i < 1000000; ++i) {
        std::this_thread::yield();
        state = TaskState(tid);
    }
    return state;
}

std::set<std::string> NewTasks(const std::set<std::string>& before)
{
    std::set<std::string> added;
    for (const std::string& t : Tasks())
        if (!before.count(t))
            added.insert(t);
    return added;
}

// Whether the threads `tids` have ended. A thread's entry leaves /proc a moment after the join that
// waited for it returns (the join wakes when the thread clears its id, before the kernel reaps it), so
// an ended thread may still be listed for a while; one that is listed for seconds has not ended.
bool Ended(const std::set<std::string>& tids)
{
    for (int i = 0; i < 5000; ++i) {
        bool bListed = false;
        for (const std::string& t : Tasks())
            bListed = bListed || tids.count(t) != 0;
        if (!bListed)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

TEST(MivoThread, StartMakesOneSuspendedThreadThatRunsNothing)
{
    const std::set<std::string> before = Tasks();
    std::set<std::string> added;
    {
        CMivoThread thread;
        EXPECT_FALSE(thread.HasThread());
        EXPECT_FALSE(thread.HasEvents());
        ASSERT_TRUE(thread.Start());
        ASSERT_TRUE(thread.Start());  // a second enumeration keeps the thread it has
        added = NewTasks(before);
        EXPECT_EQ(1u, added.size());
        EXPECT_EQ(CMivoThread::kPriorityNormal, thread.GetThreadPriority());
        EXPECT_FALSE(thread.HasRun());
        EXPECT_FALSE(thread.HasEvents());
    }
    EXPECT_TRUE(Ended(added));
}

TEST(MivoThread, FullConstructorEventsResumeSuspendAndStop)
{
    const std::set<std::string> before = Tasks();
    std::set<std::string> added;
    {
        CMivoThread thread(2, nullptr, 7);
        EXPECT_TRUE(thread.HasEvents());
        EXPECT_EQ(7, thread.m_nOption);
        EXPECT_FALSE(thread.m_bAutoDelete);
        thread.Resume(1);  // no thread yet: nothing to resume, and no endless loop
        ASSERT_TRUE(thread.Start());
        added = NewTasks(before);
        EXPECT_EQ(2, thread.GetThreadPriority());

        thread.m_bWorking = 1;
        thread.Suspend();
        thread.Suspend();
        EXPECT_EQ(0, thread.m_bWorking);
        EXPECT_EQ(3u, thread.SuspendThread());
        EXPECT_EQ(4u, thread.ResumeThread());
        EXPECT_FALSE(thread.HasRun());

        thread.Resume(9);  // resumes until the count reaches 0: InitInstance waits for the kill event
        EXPECT_EQ(9, thread.m_nResumeArg);
        EXPECT_EQ(0u, thread.ResumeThread());
        thread.Stop();
        EXPECT_FALSE(thread.HasEvents());
        thread.Stop();  // a second stop finds no events and harms nothing
    }
    EXPECT_EQ(1u, added.size());
    EXPECT_TRUE(Ended(added));
}

TEST(MivoThread, ObjectDestroyedWhileItsResumedThreadWaits)
{
    for (const bool bKillEvent : {true, false}) {
        SCOPED_TRACE(bKillEvent ? "waiting for its kill event"
                                : "no kill event: a resumed InitInstance returns at once");
        const std::set<std::string> before = Tasks();
        std::set<std::string> added;
        {
            CMivoThread thread = bKillEvent ? CMivoThread(0, nullptr, 0) : CMivoThread();
            ASSERT_TRUE(thread.Start());
            added = NewTasks(before);
            thread.Resume(0);
        }
        EXPECT_EQ(1u, added.size());
        EXPECT_TRUE(Ended(added));
    }
}

TEST(MivoThread, MessageMapIsEmptyOverTheCommandTargets)
{
    CMivoThread thread;
    const platform::win::CmdTarget& target = thread;
    const platform::win::MessageMap* map = target.GetMessageMap();
    ASSERT_EQ(CMivoThread::GetThisMessageMap(), map);
    EXPECT_EQ(nullptr, map->pEntries[0].pfn);  // the end entry comes first
    ASSERT_NE(nullptr, map->pfnGetBaseMap);
    EXPECT_EQ(platform::win::CmdTarget::GetThisMessageMap(), map->pfnGetBaseMap());
    EXPECT_EQ(nullptr, platform::win::FindMessageEntry(map, 0x111, 0, 0));
}

struct MakeAndStop : burntest::BurnTest { };

TEST_F(MakeAndStop, StoresTheOlderMakersResultAndStops)
{
    NewSession("OZ51F20");
    session->m_strOutputBase = Tmp("prog");
    const BYTE code[] = {0x02, 0x00, 0x80};
    std::string hex;
    AppendBurnRecords(hex, code, 3, 0, 16);
    burntest::WriteFile(Tmp("prog.hex"), hex + kBurnEndRecord);

    int nCopy = 0;
    CMivoThread thread(0, nullptr, 0);
    thread.Bind(session.get(), &nCopy);
    ASSERT_TRUE(thread.Start());
    session->m_nBurnMakeStatus = 0;
    EXPECT_EQ(COlderBurnMaker::eOlderMade, thread.MakeAndStop());
    EXPECT_EQ(1, session->m_nBurnMakeStatus);
    EXPECT_TRUE(std::filesystem::exists(Tmp("prog.ozmi")));
    EXPECT_FALSE(thread.HasEvents());
    EXPECT_FALSE(thread.HasRun());
    EXPECT_TRUE(session->m_Boxes.empty());  // argument 1: no boxes on success

    // Code in the IAP area of a chip with one: status 11.
    NewSession("OZ51F40");
    session->m_strOutputBase = Tmp("prog");
    session->m_Chip.SYSCFG[3] = static_cast<BYTE>((session->m_Chip.SYSCFG[3] & 0xF0) | 1);
    const BYTE high = 1;
    hex.clear();
    AppendBurnRecords(hex, &high, 1, 0x7C00, 16);
    burntest::WriteFile(Tmp("prog.hex"), hex + kBurnEndRecord);
    CMivoThread second;
    second.Bind(session.get(), &nCopy);
    EXPECT_EQ(COlderBurnMaker::eOlderIapOverlap, second.MakeAndStop());
    EXPECT_EQ(11, session->m_nBurnMakeStatus);
}

// ---- the library's own instance -------------------------------------------------------------------

using PFN_Enum = DWORD (*)(HostProjectRecord*, DWORD);

template <std::size_t N>
void Copy(char (&field)[N], const std::string& text)
{
    std::snprintf(field, N, "%s", text.c_str());
}

class DriverLibrary : public ::testing::Test {
public:
    void SetUp() override
    {
        ASSERT_FALSE(m_Tmp.Path().empty());
        m_strProject = m_Tmp / "project";
        std::filesystem::copy(std::string(HX_SOURCE_DIR) + "/testdata/project", m_strProject,
                              std::filesystem::copy_options::recursive);
        std::filesystem::create_directories(m_Tmp / "tmp");
        ::setenv("TMPDIR", (m_Tmp / "tmp").c_str(), 1);
        ::setenv("XDG_STATE_HOME", (m_Tmp / "state").c_str(), 1);
        ::setenv("HALVORIN_BOARDS", "", 1);
    }
    void TearDown() override
    {
        ::unsetenv("TMPDIR");
        ::unsetenv("XDG_STATE_HOME");
        ::unsetenv("HALVORIN_BOARDS");
    }

    // The project record an IDE hands over for the sample project, with the driver at `driverPath`.
    std::unique_ptr<HostProjectRecord> Project(const std::string& driverPath)
    {
        m_strProjectFile = m_strProject + "/demo.hxproj";
        auto rec = std::make_unique<HostProjectRecord>();
        std::memset(rec.get(), 0, sizeof(HostProjectRecord));
        Copy(rec->szDriverPath, driverPath);
        rec->pszProjectFile = m_strProjectFile.data();
        Copy(rec->szOutputBase, m_strProject + "/Objects/demo");
        Copy(rec->szProjectPath2, m_strProjectFile);
        Copy(rec->szDeviceText, "OZ51F20");
        Copy(rec->szChipName, "OZ51F20");
        return rec;
    }

    const std::string m_strDriver = std::string(HX_DRIVER_DIR) + "/Halvorin.so";
    platform::ScopedTempFolder m_Tmp{"hxmivo"};
    std::string m_strProject;
    std::string m_strProjectFile;
};

TEST_F(DriverLibrary, EnumerationMakesOneSleepingThreadAndUnloadingEndsIt)
{
    const std::set<std::string> before = Tasks();
    void* hLib = dlopen(m_strDriver.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(nullptr, hLib) << dlerror();
    const auto pfnEnum = reinterpret_cast<PFN_Enum>(dlsym(hLib, "EnumHx351"));
    ASSERT_NE(nullptr, pfnEnum);
    EXPECT_TRUE(NewTasks(before).empty());  // loading makes no thread

    auto project = Project(m_strDriver);
    EXPECT_EQ(8051u, pfnEnum(project.get(), 2));
    std::set<std::string> added = NewTasks(before);
    ASSERT_EQ(1u, added.size());
    EXPECT_EQ('S', SettledState(*added.begin()));
    EXPECT_EQ(8051u, pfnEnum(project.get(), 2));
    EXPECT_EQ(added, NewTasks(before));

    EXPECT_EQ(0, dlclose(hLib));
    EXPECT_EQ(nullptr, dlopen(m_strDriver.c_str(), RTLD_NOW | RTLD_NOLOAD));
    EXPECT_TRUE(Ended(added));
}

TEST_F(DriverLibrary, FailedSetUpMakesNoThread)
{
    const std::set<std::string> before = Tasks();
    void* hLib = dlopen(m_strDriver.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(nullptr, hLib) << dlerror();
    const auto pfnEnum = reinterpret_cast<PFN_Enum>(dlsym(hLib, "EnumHx351"));
    ASSERT_NE(nullptr, pfnEnum);
    auto project = Project((m_Tmp / "nowhere/Halvorin.so"));
    EXPECT_EQ(8051u, pfnEnum(project.get(), 2));
    EXPECT_TRUE(NewTasks(before).empty());
    // A failed set-up stays failed for this load: a good record makes no thread either.
    auto good = Project(m_strDriver);
    EXPECT_EQ(8051u, pfnEnum(good.get(), 2));
    EXPECT_TRUE(NewTasks(before).empty());
    EXPECT_EQ(0, dlclose(hLib));
}

}  // namespace
