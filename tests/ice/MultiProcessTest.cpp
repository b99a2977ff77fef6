// Several processes sharing the boards through the shared device table; each loads the driver library
// and sets it up for a copy of the sample project of its own.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "ice/IceTestSupport.h"
#include "ice/SharedDeviceTable.h"
#include "ice/TableChildProtocol.h"
#include "platform/Format.h"
#include "platform/TempFolder.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// One child process with a pipe to its standard input and one from its standard output; it works in a
// folder of its own.
class CChild {
public:
    CChild(const std::string& boards, const std::string& script, const std::string& folder,
           const std::string& driver = HX_DRIVER_DIR "/Halvorin.so")
    {
        const std::string log = folder + "/ui.log";
        std::error_code ec;
        fs::create_directories(folder + "/tmp", ec);
        fs::copy(HX_SOURCE_DIR "/testdata/project", folder + "/project", fs::copy_options::recursive, ec);
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, in[0], 0);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "HALVORIN_BOARDS=", 16) && std::strncmp(*e, "HALVORIN_UI_", 12) &&
                std::strncmp(*e, "TMPDIR=", 7) && std::strncmp(*e, "XDG_STATE_HOME=", 15))
                env.push_back(*e);
        env.push_back("HALVORIN_BOARDS=" + boards);
        env.push_back("HALVORIN_UI_SCRIPT=" + script);
        env.push_back("HALVORIN_UI_LOG=" + log);
        env.push_back("HALVORIN_LANGID=1033");
        env.push_back("TMPDIR=" + folder + "/tmp");
        env.push_back("XDG_STATE_HOME=" + folder + "/state");
        std::vector<char*> envp;
        for (auto& s : env)
            envp.push_back(s.data());
        envp.push_back(nullptr);
        std::string path = HX_BIN_DIR "/ice_table_child";
        std::string library = driver;
        std::string project = folder + "/project";
        char* argv[] = {path.data(), library.data(), project.data(), nullptr};
        if (::posix_spawn(&m_pid, argv[0], &fa, nullptr, argv, envp.data()) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&fa);
        ::close(in[0]);
        ::close(out[1]);
        m_in = ::fdopen(in[1], "w");
        m_out = ::fdopen(out[0], "r");
        m_strLog = log;
    }
    ~CChild()
    {
        if (m_in)
            std::fclose(m_in);
        if (m_pid > 0)
            ::waitpid(m_pid, nullptr, 0);
        if (m_out)
            std::fclose(m_out);
    }
    // Sends a command without waiting for its answer.
    void Send(const char* command)
    {
        std::fprintf(m_in, "%s\n", command);
        std::fflush(m_in);
    }
    std::string Answer()
    {
        char line[256] = {};
        if (!std::fgets(line, sizeof line, m_out))
            return "(gone)";
        std::string s(line);
        if (!s.empty() && s.back() == '\n')
            s.pop_back();
        return s;
    }
    std::string Do(const char* command)
    {
        Send(command);
        return Answer();
    }
    void Kill()
    {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }
    std::string Journal() const
    {
        std::ifstream f(m_strLog);
        std::stringstream ss;
        ss << f.rdbuf();
        return ss.str();
    }

private:
    pid_t m_pid = -1;
    FILE* m_in = nullptr;
    FILE* m_out = nullptr;
    std::string m_strLog;
};

class MultiProcessTest : public ::testing::Test {
protected:
    // Boards of the sample project's chip, each with its key letter (C, D, ...) at the marker address.
    void Start(size_t nBoards)
    {
        m_pBoards = std::make_unique<CSimBoards>(std::vector<std::string>(nBoards, ShippedProfile("OZ51F20")));
        ASSERT_TRUE(m_pBoards->Ready());
        for (size_t i = 0; i < nBoards; ++i) {
            bool bOk = false;
            m_pBoards->Ctl(i, platform::Format("poke xdata 0x%X %02X", kMarkerAddress, 'C' + static_cast<int>(i)),
                           &bOk);
            ASSERT_TRUE(bOk);
        }
    }
    std::unique_ptr<CChild> Child(const std::string& script = "") { return Child(script, m_pBoards->BoardList()); }
    std::unique_ptr<CChild> Child(const std::string& script, const std::string& boards,
                                  const std::string& driver = HX_DRIVER_DIR "/Halvorin.so")
    {
        return std::make_unique<CChild>(boards, script, m_Work / ("child" + std::to_string(m_nChildren++)), driver);
    }
    // The driver library in a folder of its own with its data files, as the companion's job folder
    // holds one.
    std::string CopyOfDriver()
    {
        const fs::path folder = m_Work / "copy";
        std::error_code ec;
        fs::copy(HX_DRIVER_DIR, folder, fs::copy_options::recursive, ec);
        EXPECT_FALSE(ec) << ec.message();
        return (folder / "Halvorin.so").string();
    }
    // A HALVORIN_BOARDS value listing these boards in this order.
    std::string Boards(std::initializer_list<size_t> order) const
    {
        std::string out;
        for (size_t i : order)
            out += (out.empty() ? "sim:" : ",sim:") + m_pBoards->Socket(i);
        return out;
    }
    platform::ScopedTempFolder m_Work{"hxtable"};
    std::unique_ptr<CSimBoards> m_pBoards;
    int m_nChildren = 0;
};

}  // namespace

TEST_F(MultiProcessTest, ABoardHasOneOwnerAtATime)
{
    Start(1);
    auto a = Child();
    auto b = Child();
    EXPECT_EQ(a->Do("init"), "init 0 C");
    EXPECT_EQ(a->Do("xram"), "xram 1");
    EXPECT_EQ(b->Do("init"), "init 1 -");
    EXPECT_NE(b->Journal().find("No nonused device!"), std::string::npos);
    EXPECT_EQ(b->Journal().find("dialog"), std::string::npos);  // one board: nobody is asked
    EXPECT_EQ(a->Do("stop"), "stop");
    EXPECT_EQ(b->Do("init"), "init 0 C");
}

TEST_F(MultiProcessTest, AKilledOwnersBoardIsFree)
{
    Start(1);
    auto a = Child();
    auto b = Child();
    ASSERT_EQ(a->Do("init"), "init 0 C");
    a->Kill();
    EXPECT_EQ(b->Do("init"), "init 0 C");
    EXPECT_EQ(b->Do("xram"), "xram 1");
}

TEST_F(MultiProcessTest, SecondProcessChoosesAmongTheFreeBoards)
{
    Start(2);
    auto a = Child("click 5121; ok");
    ASSERT_EQ(a->Do("init"), "init 0 D");
    EXPECT_NE(a->Journal().find("dialog 5124 open"), std::string::npos);
    // The next process finds both boards; A's cannot be clicked, C can.
    const std::string refusedD = "script failed: step 1 \"click 5121\": control 5121 is disabled or hidden";
    auto refused = Child("click 5121; ok");
    EXPECT_EQ(refused->Do("init"), "init 1 -");
    EXPECT_NE(refused->Journal().find(refusedD), std::string::npos);
    auto b = Child("click 5120; ok");
    EXPECT_EQ(b->Do("init"), "init 0 C");
    // A third finds none free.
    auto c = Child("ok");
    EXPECT_EQ(c->Do("init"), "init 1 -");
    EXPECT_NE(c->Journal().find("No ICE board was chosen."), std::string::npos);
    // B's stop frees C only.
    EXPECT_EQ(b->Do("stop"), "stop");
    EXPECT_EQ(c->Do("init"), "init 1 -");  // still asked, C now free but nobody clicks it
    auto d = Child("click 5120; ok");
    EXPECT_EQ(d->Do("init"), "init 0 C");
}

// Each process lists the boards in an order of its own: a board is the same board in every list.
TEST_F(MultiProcessTest, ABoardIsKnownByItselfNotByItsPlaceInAList)
{
    Start(2);
    auto a = Child("click 5120; ok", Boards({0, 1}));
    ASSERT_EQ(a->Do("init"), "init 0 C");
    // The first board of B's list is another, free board.
    auto b = Child("", Boards({1}));
    EXPECT_EQ(b->Do("init"), "init 0 D");
    EXPECT_EQ(b->Do("stop"), "stop");
    // C lists them the other way round: A's board, second in its list, cannot be clicked.
    const std::string refusedSecond = "script failed: step 1 \"click 5121\": control 5121 is disabled or hidden";
    auto refusedC = Child("click 5121; ok", Boards({1, 0}));
    EXPECT_EQ(refusedC->Do("init"), "init 1 -");
    EXPECT_NE(refusedC->Journal().find(refusedSecond), std::string::npos);
    auto c = Child("click 5120; ok", Boards({1, 0}));
    EXPECT_EQ(c->Do("init"), "init 0 D");
    // A's stop frees A's board only.
    EXPECT_EQ(a->Do("stop"), "stop");
    auto refusedD = Child("click 5121; ok", Boards({0, 1}));
    EXPECT_EQ(refusedD->Do("init"), "init 1 -");
    EXPECT_NE(refusedD->Journal().find(refusedSecond), std::string::npos);
    auto d = Child("click 5120; ok", Boards({0, 1}));
    EXPECT_EQ(d->Do("init"), "init 0 C");
}

// Half of them load a copy of the library from another folder, with a device table of its own.
TEST_F(MultiProcessTest, ProcessesStartingTogetherNeverShareABoard)
{
    Start(1);
    const std::string copy = CopyOfDriver();
    std::vector<std::unique_ptr<CChild>> children;
    for (int i = 0; i < 6; ++i)
        children.push_back(i % 2 ? Child("", m_pBoards->BoardList(), copy) : Child());
    for (auto& c : children)
        c->Send("init");
    int nOwners = 0;
    for (auto& c : children) {
        const std::string answer = c->Answer();
        if (answer == "init 0 C")
            ++nOwners;
        else
            EXPECT_EQ(answer, "init 1 -");
    }
    EXPECT_EQ(nOwners, 1);
}

// A copy of the library in another folder keeps a device table of its own; the board's own lock keeps
// it off a board that a process of the other copy holds, for a start as for a download, and the
// other way round.
TEST_F(MultiProcessTest, ACopyOfTheLibraryElsewhereKeepsOffAHeldBoard)
{
    Start(1);
    const std::string copy = CopyOfDriver();
    const std::string code = m_pBoards->Ctl(0, "dump code 0 0x1000");
    ASSERT_EQ(code.size(), 0x1000u);
    auto a = Child();
    auto b = Child("", m_pBoards->BoardList(), copy);
    ASSERT_EQ(a->Do("init"), "init 0 C");
    EXPECT_EQ(b->Do("download"), "download 0");
    EXPECT_EQ(b->Do("init"), "init 1 -");
    EXPECT_NE(b->Journal().find("No nonused device!"), std::string::npos);
    EXPECT_TRUE(m_pBoards->Ctl(0, "dump code 0 0x1000") == code) << "the program in flash changed";
    EXPECT_EQ(a->Do("xram"), "xram 1");

    EXPECT_EQ(a->Do("stop"), "stop");
    ASSERT_EQ(b->Do("init"), "init 0 C");
    EXPECT_EQ(a->Do("init"), "init 1 -");
    EXPECT_EQ(a->Do("download"), "download 0");
    EXPECT_TRUE(m_pBoards->Ctl(0, "dump code 0 0x1000") == code) << "the program in flash changed";
    // A holder that dies lets go of the board.
    b->Kill();
    ASSERT_EQ(a->Do("init"), "init 0 C");
    EXPECT_EQ(a->Do("stop"), "stop");

    // Free, the board takes the copy's download.
    auto c = Child("", m_pBoards->BoardList(), copy);
    EXPECT_EQ(c->Do("download"), "download 1");
    EXPECT_TRUE(m_pBoards->Ctl(0, "dump code 0 0x1000") != code) << "the download wrote nothing";
}

// Once 32 boards have been seen the table is full; a board seen after them still has one owner, with
// the record of a board that nobody holds.
TEST_F(MultiProcessTest, ABoardBeyondAFullTableHasOneOwner)
{
    Start(SHARED_DEVICE_RECORDS + 1);
    auto seer = Child();
    for (size_t i = 0; i < SHARED_DEVICE_RECORDS; ++i) {
        const std::string boards = "boards " + Boards({i});
        ASSERT_EQ(seer->Do(boards.c_str()), "boards");
        ASSERT_EQ(seer->Do("init"), platform::Format("init 0 %c", 'C' + static_cast<int>(i)));
        ASSERT_EQ(seer->Do("stop"), "stop");
    }
    const std::string last = Boards({SHARED_DEVICE_RECORDS});
    const std::string owned = platform::Format("init 0 %c", 'C' + SHARED_DEVICE_RECORDS);
    std::vector<std::unique_ptr<CChild>> children;
    for (int i = 0; i < 3; ++i)
        children.push_back(Child("", last));
    for (auto& c : children)
        c->Send("init");
    CChild* pOwner = nullptr;
    for (auto& c : children) {
        const std::string answer = c->Answer();
        if (answer == owned) {
            EXPECT_EQ(pOwner, nullptr) << "two owners";
            pOwner = c.get();
        } else {
            EXPECT_EQ(answer, "init 1 -");
            EXPECT_NE(c->Journal().find("No nonused device!"), std::string::npos);
        }
    }
    ASSERT_NE(pOwner, nullptr);
    EXPECT_EQ(pOwner->Do("xram"), "xram 1");
    // The seen boards are free still: the one whose record the owner took as well.
    ASSERT_EQ(seer->Do(("boards " + Boards({0})).c_str()), "boards");
    EXPECT_EQ(seer->Do("init"), "init 0 C");
}
