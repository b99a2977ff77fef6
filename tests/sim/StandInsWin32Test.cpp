// The Windows builds of the stand-ins, started as the IDE's user and the driver start them: hxhost.exe
// from the command line, the LCD editor (Segwright.exe) reached through its window and the named file
// mappings, the touch-key program (Pindle.exe) with its eight fields.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "WineVersion.h"

namespace {

std::wstring Wide(const std::string& text)
{
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
    return wide;
}

std::wstring ThisFolder()
{
    wchar_t path[MAX_PATH];
    const DWORD n = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring text(path, n);
    return text.substr(0, text.find_last_of(L"\\/"));
}

std::wstring DriverFolder()
{
    const std::wstring bin = ThisFolder();
    return bin.substr(0, bin.find_last_of(L"\\/")) + L"\\driver";
}

// A file in a fresh temporary folder of this test, removed with it.
class TempFile {
public:
    explicit TempFile(const wchar_t* name)
    {
        wchar_t folder[MAX_PATH + 1];
        ::GetTempPathW(MAX_PATH + 1, folder);
        m_path = std::wstring(folder) + L"hx-standins-" + std::to_wstring(::GetCurrentProcessId()) + L"-" + name;
        ::DeleteFileW(m_path.c_str());
    }
    ~TempFile() { ::DeleteFileW(m_path.c_str()); }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    const std::wstring& Path() const { return m_path; }
    std::string Text() const
    {
        std::string text;
        if (FILE* f = ::_wfopen(m_path.c_str(), L"rb")) {
            char buf[4096];
            for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;)
                text.append(buf, n);
            std::fclose(f);
        }
        return text;
    }

private:
    std::wstring m_path;
};

// An environment variable for the programs this test starts, as long as the object lives.
class ScopedEnvironment {
public:
    ScopedEnvironment(const wchar_t* name, const std::wstring& value) : m_name(name)
    {
        ::SetEnvironmentVariableW(name, value.c_str());
    }
    ~ScopedEnvironment() { ::SetEnvironmentVariableW(m_name.c_str(), nullptr); }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::wstring m_name;
};

struct Started {
    PROCESS_INFORMATION pi{};
    bool ok = false;
    ~Started()
    {
        if (pi.hProcess)
            ::CloseHandle(pi.hProcess);
        if (pi.hThread)
            ::CloseHandle(pi.hThread);
    }
};

// Starts `program` with `args`; its standard output and error go to `out` when given.
void Start(Started& s, const std::wstring& program, const std::wstring& args, const TempFile* out = nullptr,
           DWORD flags = 0)
{
    std::wstring line = L"\"" + program + L"\" " + args;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    HANDLE hOut = INVALID_HANDLE_VALUE;
    if (out) {
        SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
        hOut = ::CreateFileW(out->Path().c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
        si.hStdOutput = hOut;
        si.hStdError = hOut;
    }
    s.ok = ::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, out != nullptr, flags, nullptr, nullptr,
                            &si, &s.pi) != 0;
    if (hOut != INVALID_HANDLE_VALUE)
        ::CloseHandle(hOut);
}

// The exit status, or -1 when it did not start or end within `ms`.
int Wait(Started& s, DWORD ms)
{
    if (!s.ok || ::WaitForSingleObject(s.pi.hProcess, ms) != WAIT_OBJECT_0)
        return -1;
    DWORD code = 0;
    ::GetExitCodeProcess(s.pi.hProcess, &code);
    return static_cast<int>(code);
}

int RunProgram(const std::wstring& program, const std::wstring& args, const TempFile* out = nullptr)
{
    Started s;
    Start(s, program, args, out);
    return Wait(s, 60000);
}

// ---- hxhost ----------------------------------------------------------------------------------------

struct HostCase {
    const char* args;  // UTF-8
    const wchar_t* boards;
    int status;
    const char* firstLine;
};

TEST(HxhostTest, CommandLineEnvironmentAndDriverAreCheckedAsOnLinux)
{
    const HostCase cases[] = {
        {"--help", nullptr, 0, "usage: hxhost [--driver PATH]"},
        {"--project", nullptr, 2, "hxhost: unexpected argument: --project"},
        {"-e enum --project C:\\nonexistent\\pr\xC3\xB6ject", nullptr, 1,
         "error: the project folder C:\\nonexistent\\pr\xC3\xB6ject does not exist"},
        {"-e enum", L"sim:tcp:192.168.1.2:5555", 1, "error: HALVORIN_BOARDS: sim:tcp:192.168.1.2:5555 is not a board"},
        // pomra-sim's Unix socket lies on the Linux side, out of a Windows program's reach.
        {"-e enum", L"sim:C:\\boards\\board.sock", 1,
         "error: HALVORIN_BOARDS: sim:C:\\boards\\board.sock: hxhost.exe reaches simulated boards over TCP only; "
         "start pomra-sim --tcp PORT and name it sim:tcp:127.0.0.1:PORT\n"},
        {"--driver C:\\nonexistent\\Halvorin.dll -e enum", nullptr, 1,
         "error: cannot load the driver C:\\nonexistent\\Halvorin.dll: "},
    };
    for (const HostCase& c : cases) {
        SCOPED_TRACE(c.args);
        TempFile out(L"hxhost.out");
        ScopedEnvironment boards(L"HALVORIN_BOARDS", c.boards ? c.boards : L"");
        if (!c.boards)
            ::SetEnvironmentVariableW(L"HALVORIN_BOARDS", nullptr);
        EXPECT_EQ(RunProgram(ThisFolder() + L"\\hxhost.exe", Wide(c.args), &out), c.status);
        const std::string text = out.Text();
        EXPECT_EQ(text.rfind(c.firstLine, 0), 0u) << text;
        EXPECT_EQ(text.find('\r'), std::string::npos);
    }
}

// hxhost drives a driver through its exports and takes what the driver sends and posts to its window,
// from any of the driver's threads, and the boxes of its dialog journal (written in text mode, with CRs).
TEST(HxhostTest, TheDriverReachesTheIdesWindowFromItsThreads)
{
    TempFile out(L"hxhost-fake.out");
    EXPECT_EQ(RunProgram(ThisFolder() + L"\\hxhost.exe",
                         L"--driver \"" + ThisFolder() + L"\\FakeDriver.dll\" -e \"connect; features; disconnect\"",
                         &out),
              0);
    EXPECT_EQ(out.Text(),
              "out: connected from a thread of the driver\n"
              "connect = 0\n"
              "post: 5\n"
              "features = 0 0 0 0 0 0 0\n"
              "box: \"Hxworks\" \"Target stopped\" -> ok\n"
              "out: disconnected\n"
              "disconnect = 0\n");
}

// Ctrl+Break (as closing the IDE) while hxhost waits in the driver: no further command runs, the
// session ends with a disconnect, and the exit status says SIGTERM. Wine (8.0, Debian 12) delivers no
// console control event: GenerateConsoleCtrlEvent fails without a console (ERROR_INVALID_ACCESS) and
// on a console of Wine's own, even one attached to a console window under Xvfb (ERROR_INVALID_HANDLE).
// So the case runs on Windows only, and under Wine says why it cannot.
TEST(HxhostTest, ConsoleBreakEndsTheSessionAsClosingTheIde)
{
    // The break goes to the processes of one console: hxhost shares this program's.
    if (!::GetConsoleWindow())
        ::AllocConsole();
    TempFile out(L"hxhost-break.out");
    // A journal of the test's own: where the break cannot be delivered hxhost is ended from outside.
    TempFile journal(L"hxhost-break.journal");
    ScopedEnvironment log(L"HALVORIN_UI_LOG", journal.Path());
    Started host;
    Start(host, ThisFolder() + L"\\hxhost.exe",
          L"--driver \"" + ThisFolder() + L"\\FakeDriver.dll\" -e \"connect; init 0x0208; features\"", &out,
          CREATE_NEW_PROCESS_GROUP);
    ASSERT_TRUE(host.ok);
    for (int i = 0; i < 300 && out.Text().find("post: 5") == std::string::npos; ++i)
        ::Sleep(50);
    ASSERT_NE(out.Text().find("post: 5"), std::string::npos);
    if (!::GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, host.pi.dwProcessId)) {
        const DWORD error = ::GetLastError();
        ::TerminateProcess(host.pi.hProcess, 1);
        Wait(host, 60000);
        const std::string wine = WineVersion();
        if (!wine.empty())
            GTEST_SKIP() << "Wine " << wine << " delivers no console control event (error " << error << ")";
        FAIL() << "the break could not be delivered (error " << error << ")";
    }
    EXPECT_EQ(Wait(host, 60000), 143);
    EXPECT_EQ(out.Text(),
              "out: connected from a thread of the driver\n"
              "connect = 0\n"
              "post: 5\n"
              "signal: SIGTERM\n"
              "init 0x0208 = 8\n"
              "out: disconnected\n"
              "disconnect = 0\n");
}

// ---- touch-key -------------------------------------------------------------------------------------

struct TouchCase {
    const char* args;
    const char* record;
    int status;
};

TEST(TouchKeyTest, RecordsItsFieldsAndJudgesTheirForms)
{
    const TouchCase cases[] = {
        {"2012 0x20 16 IRAM 1 0x1A2B 0xC100 0x5",
         "args 8\narg: 2012\narg: 0x20\narg: 16\narg: IRAM\narg: 1\narg: 0x1A2B\narg: 0xC100\narg: 0x5\nok\n", 0},
        {"2012 0xff00 4 XRAM 2 0x1a2b 0xC100 0x5",
         "args 8\narg: 2012\narg: 0xff00\narg: 4\narg: XRAM\narg: 2\narg: 0x1a2b\narg: 0xC100\narg: 0x5\nerror: "
         "window\n",
         1},
        {"2012 0x20", "args 2\narg: 2012\narg: 0x20\nerror: 2 fields, not 8\n", 1},
    };
    for (const TouchCase& c : cases) {
        SCOPED_TRACE(c.args);
        TempFile log(L"touch.log");
        ScopedEnvironment env(L"HALVORIN_TOUCH_KEY_LOG", log.Path());
        EXPECT_EQ(RunProgram(DriverFolder() + L"\\Pindle.exe", Wide(c.args)), c.status);
        EXPECT_EQ(log.Text(), c.record);
    }
}

// ---- lcd-editor ------------------------------------------------------------------------------------

struct Mapping {
    HANDLE h = nullptr;
    unsigned char* p = nullptr;
    explicit Mapping(const std::string& name)
    {
        h = ::CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 260, Wide(name).c_str());
        if (h)
            p = static_cast<unsigned char*>(::MapViewOfFile(h, FILE_MAP_ALL_ACCESS, 0, 0, 260));
    }
    ~Mapping()
    {
        if (p)
            ::UnmapViewOfFile(p);
        if (h)
            ::CloseHandle(h);
    }
    Mapping(const Mapping&) = delete;
    Mapping& operator=(const Mapping&) = delete;
    void Put(const std::string& text)
    {
        const auto n = static_cast<std::uint32_t>(text.size());
        p[0] = static_cast<unsigned char>(n);
        p[1] = static_cast<unsigned char>(n >> 8);
        p[2] = p[3] = 0;
        std::memcpy(p + 4, text.data(), text.size());
    }
};

// Top-level windows need a display (Wine on a machine without one has none).
bool CanMakeWindows()
{
    HWND h = ::CreateWindowExW(0, L"STATIC", L"probe", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    if (h)
        ::DestroyWindow(h);
    return h != nullptr;
}

HWND FindEditor(DWORD ms)
{
    for (DWORD waited = 0; waited < ms; waited += 100) {
        if (HWND h = ::FindWindowW(nullptr, L"LCD Editor"))
            return h;
        ::Sleep(100);
    }
    return nullptr;
}

// Its window is a top-level one: the suite runs this case in Xvfb (tests/sim/CMakeLists.txt).
TEST(LcdEditorTest, OpensTheSegmentsOfItsLinkRecordsTheMessagesAndWritesTheBreakSegment)
{
    ASSERT_TRUE(CanMakeWindows()) << "no display for top-level windows (run under scripts/wine-run --display)";
    TempFile log(L"lcd.log");
    ScopedEnvironment env(L"HALVORIN_LCD_EDITOR_LOG", log.Path());
    Started editor;
    Start(editor, DriverFolder() + L"\\Segwright.exe", L"C:\\p\\x.LCD");
    ASSERT_TRUE(editor.ok);
    const HWND hWnd = FindEditor(30000);
    ASSERT_NE(hWnd, nullptr);

    // A data message before the link is not read.
    EXPECT_EQ(::SendMessageW(hWnd, WM_USER + 5, 3, 0), 0);
    const int link = static_cast<int>(::GetCurrentProcessId());
    const char* const formats[7] = {"shareLCDFileName_%d", "shareChipInfo_%d", "shareRPlaneRameData_%d",
                                    "shareProjectPath_%d", "sharePatDir_%d",   "shareMivoHandle_%d",
                                    "shareBreakPoint_%d"};
    std::vector<std::unique_ptr<Mapping>> segs;
    for (const char* f : formats) {
        char name[64];
        std::snprintf(name, sizeof name, f, link);
        segs.push_back(std::make_unique<Mapping>(name));
        ASSERT_NE(segs.back()->p, nullptr);
    }
    DWORD_PTR answer = 0;
    ASSERT_NE(::SendMessageTimeoutW(hWnd, WM_USER + 8, static_cast<WPARAM>(link), 0, SMTO_BLOCK, 10000, &answer), 0);
    EXPECT_EQ(answer, 1u);
    segs[1]->Put("OZ51F20;32;4;256;0;");
    EXPECT_EQ(::SendMessageW(hWnd, WM_USER + 5, 19, 0), 1);
    ::PostMessageW(hWnd, WM_USER + 1, 0, 0);
    segs[2]->Put(std::string(256, '\x5A'));
    ::PostMessageW(hWnd, WM_USER + 3, 256, 0);
    // Posted, so that it comes after the posts before it: a send from another thread overtakes them.
    ::PostMessageW(hWnd, WM_APP + 1, 0, 0);
    ::PostMessageW(hWnd, WM_CLOSE, 0, 0);
    EXPECT_EQ(Wait(editor, 30000), 0);
    EXPECT_EQ(segs[6]->p[4], 1);

    char window[32];
    std::snprintf(window, sizeof window, "window %x\n", static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(hWnd)));
    const std::string text = log.Text();
    EXPECT_EQ(text.rfind(std::string("start C:\\p\\x.LCD\n") + window, 0), 0u) << text;
    EXPECT_NE(text.find("unlinked 405 3\n"), std::string::npos) << text;
    EXPECT_NE(text.find("link " + std::to_string(link) + " 7\n"), std::string::npos) << text;
    EXPECT_NE(text.find("chip 19 OZ51F20;32;4;256;0;\n"), std::string::npos) << text;
    std::string ram;
    for (int i = 0; i < 256; ++i)
        ram += "5A";
    const std::size_t start = text.find("debug-start\n");
    const std::size_t ramAt = text.find("ram 256 " + ram + "\n");
    const std::size_t breakAt = text.find("break\n");
    const std::size_t closeAt = text.find("close\n");
    EXPECT_NE(start, std::string::npos) << text;
    EXPECT_LT(start, ramAt) << text;
    EXPECT_LT(ramAt, breakAt) << text;
    EXPECT_LT(breakAt, closeAt) << text;
    EXPECT_NE(closeAt, std::string::npos) << text;
}

}  // namespace
