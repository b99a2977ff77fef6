// End to end on Windows: hxhost.exe plays the IDE with Halvorin.dll against the Linux pomra-sim over TCP
// loopback, under wine64, with the sample project. s51, a Linux program too, is the oracle of the
// registers and PCs, as on Linux. Every hxhost.exe is waited for with a bound: one that does not end
// after its session fails the test.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "E2eSession.h"
#include "RunTool.h"
#include "WinTestProcess.h"
#include "WineVersion.h"
#include "ice/SimBoardProcess.h"
#include "sim/board/HexFile.h"

namespace {

namespace fs = std::filesystem;
using e2e::After;
using e2e::Contains;

const std::string kProject = HX_SOURCE_DIR "/testdata/project";
const std::string kHex = kProject + "/Objects/demo.hex";
// A session ends within this; one that does not is a hang.
constexpr DWORD kHostBoundMs = 60000;

// Paths from and to the UTF-8 text the programs here take.
fs::path PathOf(const std::string& utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }

std::string Utf8(const fs::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class E2eWinTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        static int nTest = 0;
        std::error_code ec;
        m_Work = fs::temp_directory_path(ec) /
            ("hxe2e-" + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(++nTest));
        fs::remove_all(m_Work, ec);
        fs::create_directories(m_Work, ec);
        fs::copy(kProject, Project(), fs::copy_options::recursive, ec);
        ASSERT_FALSE(ec) << ec.message();
        std::string error;
        ASSERT_TRUE(sim::ReadHexFile(kHex, 0x10000, m_Program, error)) << error;
        UseBoards(1);
    }

    void TearDown() override
    {
        m_pBoards.reset();
        std::error_code ec;
        fs::remove_all(m_Work, ec);
    }

    fs::path Project() const { return m_Work / "demo"; }

    // `n` fresh boards of the sample chip.
    void UseBoards(std::size_t n)
    {
        const std::string profile = ShippedProfile("OZ51F20") + "\nsteps_per_poll = 50\n";
        m_pBoards.reset();
        m_pBoards = std::make_unique<CSimBoards>(std::vector<std::string>(n, profile));
        ASSERT_TRUE(m_pBoards->Ready());
    }

    std::string Ctl(std::size_t board, const std::string& command)
    {
        bool bOk = false;
        const std::string answer = m_pBoards->Ctl(board, command, &bOk);
        EXPECT_TRUE(bOk) << command;
        return answer;
    }

    // hxhost.exe with the commands, started; its standard output goes to NAME.out. By default with the
    // built driver, the sample project and the English messages.
    HANDLE StartHost(const std::string& name, const std::string& commands, const std::string& uiScript = "",
                     const fs::path& driver = {}, const fs::path& project = {}, const char* pszLangId = "1033")
    {
        std::vector<std::string> env = {"HALVORIN_BOARDS=" + m_pBoards->BoardList(),
                                        std::string("HALVORIN_LANGID=") + pszLangId,
                                        "HALVORIN_UI_LOG=" + Utf8(m_Work / (name + ".ui"))};
        if (!uiScript.empty())
            env.push_back("HALVORIN_UI_SCRIPT=" + uiScript);
        const std::vector<std::string> args = {
            Utf8(fs::absolute(HX_BIN_DIR "/hxhost.exe")),
            "--driver",
            Utf8(driver.empty() ? fs::absolute(HX_DRIVER_DIR "/Halvorin.dll") : driver),
            "--project",
            Utf8(project.empty() ? Project() : project),
            "--chip",
            "OZ51F20",
            "-e",
            commands};
        const HANDLE hProcess = testproc::Start(args, (m_Work / (name + ".out")).string(), env);
        EXPECT_NE(nullptr, hProcess) << "hxhost.exe did not start";
        return hProcess;
    }

    // Waits (bounded) for hxhost.exe to end with `expectedStatus`; its standard output in lines.
    std::vector<std::string> WaitHost(const std::string& name, HANDLE hProcess, int expectedStatus)
    {
        const int status = hProcess ? testproc::Wait(hProcess, kHostBoundMs) : -1;
        const std::string out = ReadFile(m_Work / (name + ".out"));
        EXPECT_EQ(expectedStatus, status) << "hxhost.exe " << (status == -1 ? "did not end" : "ended otherwise") << "\n"
                                          << out << ReadFile(m_Work / (name + ".ui"));
        return e2e::Lines(out);
    }

    std::vector<std::string> Host(const std::string& commands, int expectedStatus = 0)
    {
        return WaitHost("hxhost", StartHost("hxhost", commands), expectedStatus);
    }

    // s51 on the sample program (internal RAM zeroed, as the board has it): each halt's registers. s51
    // takes its commands on its console, standard input ("-c -").
    std::vector<std::string> S51Halts(const std::string& commands)
    {
        EXPECT_TRUE(testtool::NeedTool("s51"));
        const fs::path script = m_Work / "s51.cmd";
        const fs::path out = m_Work / "s51.out";
        std::ofstream(script, std::ios::binary) << "fill iram 0 0xff 0\n" << commands << "quit\n";
        const int status = testproc::Run({"s51", "-t", "8052", "-b", "-q", "-c", "-", kHex}, out.string(), {}, 60000,
                                         true, script.string());
        EXPECT_EQ(0, status) << "s51 " << (status == -1 ? "did not run" : "failed") << "\n" << ReadFile(out);
        return e2e::S51Halts(e2e::Lines(ReadFile(out)));
    }

    // Board `board`'s code holds the program byte for byte (the monitor's section lies outside it).
    void ExpectProgramInCode(std::size_t board = 0)
    {
        for (const sim::HexRecord& rec : m_Program) {
            const std::string dump =
                Ctl(board, "dump code " + std::to_string(rec.address) + " " + std::to_string(rec.data.size()));
            ASSERT_EQ(std::string(rec.data.begin(), rec.data.end()), dump) << "record at 0x" << std::hex << rec.address;
        }
    }

    // Waits (bounded) until board `board` runs its target.
    bool AwaitRunning(std::size_t board)
    {
        for (int i = 0; i < 3000; ++i) {
            if (Ctl(board, "status").find("target=running") != std::string::npos)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    fs::path m_Work;
    std::unique_ptr<CSimBoards> m_pBoards;
    std::vector<sim::HexRecord> m_Program;
};

// The IDE's download of the sample project into an erased board, then its debugging session in the same
// process: the download's result and output, the burn file beside the HEX file, the registers and PCs
// as s51 has them, and the program in code without a break opcode.
TEST_F(E2eWinTest, DownloadThenDebugTheSampleProject)
{
    const std::vector<std::string> halts = S51Halts(e2e::kS51Debug);
    const std::vector<std::string> out =
        Host(std::string("enum; connect; download; connect; reset; ") + e2e::kDebugSession);
    EXPECT_TRUE(Contains(out, "connect = 0"));
    EXPECT_TRUE(Contains(out, "download = 0 0"));
    std::size_t nBytes = 0;
    for (const sim::HexRecord& rec : m_Program)
        nBytes += rec.data.size();
    EXPECT_TRUE(Contains(out, "out: Flash Write Done: " + std::to_string(nBytes) + " bytes programmed."));
    EXPECT_TRUE(Contains(out, "out: Flash Verify Done: " + std::to_string(nBytes) + " bytes verified."));
    EXPECT_TRUE(fs::exists(Project() / "Objects" / "demo.ozmi"));
    e2e::ExpectDebugSession(out, halts);
    ExpectProgramInCode();
}

// A folder tree by its verbatim ("\\?\") path, which takes any length.
void RemoveTree(const std::wstring& folder)
{
    WIN32_FIND_DATAW found{};
    const HANDLE hFind = ::FindFirstFileW((folder + L"\\*").c_str(), &found);
    for (bool bMore = hFind != INVALID_HANDLE_VALUE; bMore; bMore = ::FindNextFileW(hFind, &found) != 0) {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..")
            continue;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            RemoveTree(folder + L"\\" + name);
        else
            ::DeleteFileW((folder + L"\\" + name).c_str());
    }
    if (hFind != INVALID_HANDLE_VALUE)
        ::FindClose(hFind);
    ::RemoveDirectoryW(folder.c_str());
}

// The project folder in the forms Windows opens besides a drive path: its verbatim form (\\?\C:\...),
// a network path (\\server\share\...: under Wine a share of the prefix's dosdevices\unc, on Windows
// the drive's administrative share), and a path of over 260 characters. hxhost.exe finds the project
// file there, and the driver downloads the HEX file and makes the burn file beside it.
TEST_F(E2eWinTest, ProjectFoldersInTheFormsWindowsOpens)
{
    const std::wstring project = fs::path(Project()).make_preferred().wstring();
    const std::wstring verbatim = L"\\\\?\\" + project;
    // A copy of the project's two files the IDE and the driver read, made through the verbatim form.
    auto copyProject = [&](const std::wstring& to) {
        ::CreateDirectoryW(to.c_str(), nullptr);
        ::CreateDirectoryW((to + L"\\Objects").c_str(), nullptr);
        return ::CopyFileW((verbatim + L"\\demo.hxproj").c_str(), (to + L"\\demo.hxproj").c_str(), FALSE) &&
            ::CopyFileW((verbatim + L"\\Objects\\demo.hex").c_str(), (to + L"\\Objects\\demo.hex").c_str(), FALSE);
    };
    std::wstring network;
    std::wstring shareFolder;  // the share's folder, made for the test
    if (!WineVersion().empty()) {
        const char* pszPrefix = std::getenv("WINEPREFIX");
        ASSERT_TRUE(pszPrefix && *pszPrefix) << "WINEPREFIX is not set (scripts/wine-run sets it)";
        const std::wstring name = L"hxe2e-" + std::to_wstring(::GetCurrentProcessId());
        shareFolder = L"\\\\?\\Z:" + fs::path(pszPrefix).make_preferred().wstring() + L"\\dosdevices";
        for (const std::wstring& part : {std::wstring(L"unc"), std::wstring(L"localhost"), name}) {
            shareFolder += L"\\" + part;
            ::CreateDirectoryW(shareFolder.c_str(), nullptr);
        }
        ASSERT_TRUE(copyProject(shareFolder + L"\\demo"));
        network = L"\\\\localhost\\" + name + L"\\demo";
    } else {
        network = L"\\\\localhost\\" + project.substr(0, 1) + L"$" + project.substr(2);
    }
    const std::wstring longFolder = project + L"\\" + std::wstring(200, L'l') + L"\\" + std::wstring(80, L'm');
    ASSERT_TRUE(::CreateDirectoryW((L"\\\\?\\" + project + L"\\" + std::wstring(200, L'l')).c_str(), nullptr));
    ASSERT_TRUE(::CreateDirectoryW((L"\\\\?\\" + longFolder).c_str(), nullptr));
    // A folder of another name than its project file's.
    ASSERT_TRUE(copyProject(L"\\\\?\\" + longFolder + L"\\proj"));
    const struct {
        const char* what;
        std::wstring folder;
        std::wstring files;  // the same folder by its verbatim path
    } cases[] = {
        {"verbatim", verbatim, verbatim},
        {"network", network, shareFolder.empty() ? verbatim : shareFolder + L"\\demo"},
        {"over 260 characters", longFolder + L"\\proj", L"\\\\?\\" + longFolder + L"\\proj"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::wstring burn = c.files + L"\\Objects\\demo.ozmi";
        ::DeleteFileW(burn.c_str());
        const std::vector<std::string> out =
            WaitHost("hxhost", StartHost("hxhost", "enum; connect; download", "", {}, fs::path(c.folder)), 0);
        EXPECT_TRUE(Contains(out, "download = 0 0")) << ::testing::PrintToString(out);
        EXPECT_NE(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesW(burn.c_str())) << "the burn file beside the HEX file";
    }
    ExpectProgramInCode();
    RemoveTree(L"\\\\?\\" + project + L"\\" + std::wstring(200, L'l'));
    if (!shareFolder.empty())
        RemoveTree(shareFolder);
}

// Two IDEs at once claim their boards through the driver library's shared section: while the first one
// runs its target, the second gets the other board (it chooses it in the connect's dialog), or, with
// one board, is refused with the driver's message; the first one's run goes on meanwhile. A second
// one with a copy of the library in another folder (as the companion's job folder holds one), whose
// section is another, is refused all the same.
TEST_F(E2eWinTest, TwoHostsAtOnceClaimBoardsThroughTheSharedSection)
{
    const fs::path copy = m_Work / "job";
    std::error_code ec;
    fs::copy(fs::absolute(HX_DRIVER_DIR), copy, fs::copy_options::recursive, ec);
    ASSERT_FALSE(ec) << ec.message();
    const struct {
        std::size_t nBoards;
        const char* firstScript;
        const char* secondScript;
        int secondStatus;
        bool bCopy;
    } cases[] = {
        {2, "click 5120; ok", "click 5121; ok", 0, false}, {1, "", "box ok", 1, false}, {1, "", "box ok", 1, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.nBoards) + " boards" + (c.bCopy ? ", a copy of the library" : ""));
        UseBoards(c.nBoards);
        for (std::size_t b = 0; b < c.nBoards; ++b)
            Ctl(b, "load " + kHex);
        const HANDLE hFirst =
            StartHost("first", "enum; connect; reset; bp add 0x1000; stop-after 15000; go; disconnect", c.firstScript);
        ASSERT_TRUE(AwaitRunning(0));
        const std::vector<std::string> second =
            WaitHost("second",
                     StartHost("second", "enum; connect; reset; bp add 0x15C; go; regs; disconnect", c.secondScript,
                               c.bCopy ? copy / "Halvorin.dll" : fs::absolute(HX_DRIVER_DIR "/Halvorin.dll")),
                     c.secondStatus);
        EXPECT_TRUE(AwaitRunning(0)) << "the first host's run lasts the second host's session";
        if (c.nBoards == 2) {
            EXPECT_TRUE(Contains(second, "connect = 0")) << ::testing::PrintToString(second);
            EXPECT_EQ(1u, After(second, "regs = PC=015C ").size()) << ::testing::PrintToString(second);
            EXPECT_TRUE(Contains(second, "disconnect = 0"));
            ExpectProgramInCode(1);
        } else {
            EXPECT_TRUE(Contains(second, "connect = 1 (failed)")) << ::testing::PrintToString(second);
            bool bRefused = false;
            for (const std::string& box : After(second, "box: "))
                bRefused = bRefused || box.find("No nonused device!") != std::string::npos;
            EXPECT_TRUE(bRefused) << ::testing::PrintToString(second);
        }
        const std::vector<std::string> first = WaitHost("first", hFirst, 0);
        EXPECT_TRUE(Contains(first, "connect = 0"));
        EXPECT_TRUE(Contains(first, "stop: 1"));
        EXPECT_TRUE(Contains(first, "go = 0"));
        EXPECT_TRUE(Contains(first, "disconnect = 0"));
        ExpectProgramInCode(0);
    }
}

// Without a script and without a display the system cannot show a box: it takes its default button, as
// a headless one does, and hxhost.exe names the button.
TEST_F(E2eWinTest, ABoxNobodyCanSeeTakesItsDefaultButton)
{
    if (std::getenv("DISPLAY"))
        GTEST_SKIP() << "with a display the system's box would wait for a user";
    const std::string hex = kProject + "/Objects/demo_default_layout.hex";
    fs::copy_file(hex, Project() / "Objects" / "demo.hex", fs::copy_options::overwrite_existing);
    const std::vector<std::string> out = Host("enum; connect; disconnect", 1);
    EXPECT_TRUE(Contains(out, "connect = 1 (failed)"));
    const std::vector<std::string> boxes = After(out, "box: ");
    ASSERT_EQ(1u, boxes.size()) << ::testing::PrintToString(out);
    EXPECT_TRUE(boxes[0].ends_with("Options -> Xld Locate -> Code Range.\" -> ok")) << boxes[0];
    EXPECT_EQ(1u, After(out, "hint: ").size()) << ::testing::PrintToString(out);
}

// The driver writes the companion's job folder when it unloads after the IDE opened the settings of a
// project that asks for it; CallMivoDll.exe, run from that folder with the driver copy beside it, makes
// the burn file beside the project's HEX file.
TEST_F(E2eWinTest, TheCompanionMakesTheBurnFileFromTheJobTheDriverWrote)
{
    const fs::path job = Project() / "_MakeOzmi_demo";
    const fs::path burn = Project() / "Objects" / "demo.ozmi";
    std::ofstream(Project() / "Objects" / "demo_.ozd", std::ios::binary)
        << "[Project Data state]\r\nCOMPILE_WITH_MAKEOZMI = 1\r\n";
    WaitHost("hxhost", StartHost("hxhost", "enum; cap 0x6E", "cancel"), 0);
    EXPECT_EQ("\"%~dp0CallMivoDll.exe\"\r\n", ReadFile(job / "run.bat"));
    ASSERT_TRUE(fs::exists(job / "CallMivoDll.exe"));
    ASSERT_TRUE(fs::exists(job / "Halvorin.dll"));
    ASSERT_FALSE(fs::exists(burn)) << "no burn file before the companion ran";

    const fs::path out = m_Work / "companion.out";
    const HANDLE hProcess = testproc::Start(
        {(job / "CallMivoDll.exe").string()}, out.string(),
        {"HALVORIN_LANGID=1033", "HALVORIN_UI_SCRIPT=", "HALVORIN_UI_LOG=" + (m_Work / "companion.ui").string()});
    ASSERT_NE(nullptr, hProcess);
    EXPECT_EQ(0, testproc::Wait(hProcess, kHostBoundMs)) << ReadFile(out) << ReadFile(m_Work / "companion.ui");
    const std::vector<std::string> lines = e2e::Lines(ReadFile(out));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ("IC: OZ51F20", lines[0]);
    EXPECT_TRUE(lines.back().starts_with("burn file: ") && lines.back().ends_with("\\Objects\\demo.ozmi"))
        << lines.back();
    EXPECT_EQ(std::string::npos, ReadFile(m_Work / "companion.ui").find("box ")) << ReadFile(m_Work / "companion.ui");
    EXPECT_GT(fs::file_size(burn), 0u);
}

// The IDE is an ANSI program: it hands over its paths in its code page and takes the driver's texts in
// it. A driver folder, a project folder and a project file named outside ASCII (with e-acute, and a
// CJK character where the code page has one: the case runs once more with LC_ALL=zh_CN.UTF-8, code
// page 936), with the Chinese message texts: the set-up finds its files, the connect and the download
// work beside the project's HEX file, the output window's lines come in the IDE's code page, and the
// companion's job folder, named after the project file, runs from its batch file.
TEST_F(E2eWinTest, PathsAndTextsInTheIdesCodePage)
{
    const bool bCjk = ::GetACP() == 936;
    const std::string letters = bCjk ? "\u00e9\u4e2d" : "\u00e9";
    const std::string name = bCjk ? "n\u00e9\u4e2d" : "na\u00efve";
    const fs::path driver = m_Work / PathOf("w" + letters);
    const fs::path project = m_Work / PathOf("t2" + letters);
    std::error_code ec;
    fs::copy(fs::absolute(HX_DRIVER_DIR), driver, fs::copy_options::recursive, ec);
    ASSERT_FALSE(ec) << ec.message();
    fs::copy(Project(), project, fs::copy_options::recursive, ec);
    ASSERT_FALSE(ec) << ec.message();
    fs::rename(project / "demo.hxproj", project / PathOf(name + ".hxproj"), ec);
    ASSERT_FALSE(ec) << ec.message();
    std::ofstream(project / "Objects" / "demo_.ozd", std::ios::binary)
        << "[Project Data state]\r\nCOMPILE_WITH_MAKEOZMI = 1\r\n";

    const std::vector<std::string> out = WaitHost(
        "hxhost",
        StartHost("hxhost", "enum; connect; download; cap 0x6E", "cancel", driver / "Halvorin.dll", project, "2052"),
        0);
    EXPECT_TRUE(Contains(out, "enum = 8051")) << ::testing::PrintToString(out);
    EXPECT_TRUE(Contains(out, "connect = 0"));
    EXPECT_TRUE(Contains(out, "download = 0 0"));
    EXPECT_TRUE(fs::exists(project / "Objects" / "demo.ozmi"));
    ExpectProgramInCode();
    // Every output line came whole: text of the code page, which hxhost turns into UTF-8 again; a
    // character the code page lacks is a '?', never the bytes of the driver's own UTF-8 read as letters
    // of the code page (the Latin letters here are those of the paths).
    std::size_t nChinese = 0;
    for (const std::string& line : After(out, "out: ")) {
        for (wchar_t c : platform::win::Widen(line)) {
            EXPECT_FALSE(c >= 0x80 && c < 0x100 && c != 0xE9 && c != 0xEF) << "UTF-8 read as the code page: " << line;
            EXPECT_NE(c, 0xFFFD) << line;
            nChinese += c >= 0x4E00 && c < 0xA000;
        }
    }
    if (bCjk) {
        EXPECT_GT(nChinese, 0u) << ::testing::PrintToString(out);
    }

    // The job folder of the project file's name, started through its batch file from another folder.
    const fs::path job = project / PathOf("_MakeOzmi_" + name);
    ASSERT_TRUE(fs::exists(job / "run.bat"));
    const fs::path burn = project / "Objects" / "demo.ozmi";
    fs::remove(burn, ec);
    const fs::path companionOut = m_Work / "companion.out";
    const HANDLE hProcess = testproc::Start(
        {"cmd.exe", "/c", Utf8(job / "run.bat")}, Utf8(companionOut),
        {"HALVORIN_LANGID=1033", "HALVORIN_UI_SCRIPT=", "HALVORIN_UI_LOG=" + Utf8(m_Work / "companion.ui")});
    ASSERT_NE(nullptr, hProcess);
    EXPECT_EQ(0, testproc::Wait(hProcess, kHostBoundMs)) << ReadFile(companionOut) << ReadFile(m_Work / "companion.ui");
    // The command interpreter echoes the batch file's command before the companion's own lines.
    EXPECT_TRUE(Contains(e2e::Lines(ReadFile(companionOut)), "IC: OZ51F20")) << ReadFile(companionOut);
    EXPECT_GT(fs::file_size(burn, ec), 0u) << "the companion made the burn file";
    // Its lines reach a file in the console's code page (the OEM one without a console), as the console's
    // own programs write them: the burn file's path whole, its separators too.
    const UINT nConsole = ::GetConsoleOutputCP() ? ::GetConsoleOutputCP() : ::GetOEMCP();
    const std::vector<std::string> burnLines = After(e2e::Lines(ReadFile(companionOut)), "burn file: ");
    ASSERT_EQ(1u, burnLines.size()) << ReadFile(companionOut);
    std::wstring shown(burnLines[0].size(), L'\0');
    shown.resize(static_cast<std::size_t>(::MultiByteToWideChar(nConsole, MB_ERR_INVALID_CHARS, burnLines[0].data(),
                                                                static_cast<int>(burnLines[0].size()), shown.data(),
                                                                static_cast<int>(shown.size()))));
    EXPECT_EQ(burn.wstring(), shown) << "code page " << nConsole;
}

}  // namespace
