/*
 * Gives the debug-page tests their fixture: SetUp installs the debug pages on top of DialogTest,
 * and StartBoards or NoBoards gives the ICE link a simulated-socket transport that has some boards
 * or none. Dump and Count send text commands to one board through Ctl and read its replies. OnPage
 * queues a script step that switches the settings dialog to a page's tab and runs the test's
 * actions, then runs the dialog. BoxTexts and StateByte read back what the dialogs left in the
 * journal and the shared state block. TearDown tears things down in reverse: target, transport,
 * device table, boards, base fixture.
 */
#include "dialogs/DebugPageFixture.h"

#include <fstream>
#include <sstream>

#include "core/session/COzmiInfo.h"
#include "dialogs/DebugPages.h"
#include "dialogs/DialogLaunchers.h"
#include "ice/SharedDeviceTable.h"
#include "ice/transport/IceLib.h"
#include "ice/transport/SimSocketTransport.h"
#include "platform/ui/UiScript.h"

namespace dialogtest {

void DebugPageTest::SetUp()
{
    DialogTest::SetUp();
    InstallDebugPages();
    g_OzmiInfo.m_bShowDbgDlg = 1;
}

void DebugPageTest::TearDown()
{
    // The target is stopped while the transport is still set, and the boards are destroyed only
    // after the ICE link and the shared table have let go of them.
    g_OzmiInfo.StopTarget();
    IceLibSetTransport(nullptr);
    SharedDeviceTable().Detach();
    m_pBoards.reset();
    DialogTest::TearDown();
}

void DebugPageTest::StartBoards(std::size_t count)
{
    // A single profile text is read once and handed to every board, so all count boards start the
    // same.
    std::ifstream in(std::string(HX_SOURCE_DIR) + "/sim/board/profiles/OZ51F20.profile");
    std::stringstream profile;
    profile << in.rdbuf();
    m_pBoards = std::make_unique<CSimBoards>(std::vector<std::string>(count, profile.str()));
    // An ASSERT in a void helper returns from StartBoards alone: if the boards are not ready the
    // transport is not set, and the test body goes on.
    ASSERT_TRUE(m_pBoards->Ready());
    IceLibSetTransport(std::make_shared<CSimSocketTransport>(ParseSimBoardList(m_pBoards->BoardList().c_str())));
}

void DebugPageTest::NoBoards() { IceLibSetTransport(std::make_shared<CSimSocketTransport>(std::vector<IceDrive>{})); }

std::string DebugPageTest::Dump(const char* space, unsigned address, unsigned length, std::size_t board)
{
    std::ostringstream cmd;
    // std::hex stays set, so both numbers are written in hex: Dump("code", 0, 0x4000) sends "dump
    // code 0x0 0x4000".
    cmd << "dump " << space << " 0x" << std::hex << address << " 0x" << length;
    return m_pBoards->Ctl(board, cmd.str());
}

int DebugPageTest::Count(const char* command, std::size_t board)
{
    // The counters reply holds one "NAME=value" per line; Count("W4") on a line "W4=12" returns
    // 12, and a command that has no line returns 0.
    std::istringstream lines(m_pBoards->Ctl(board, "counters"));
    const std::string prefix = std::string(command) + "=";
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(prefix, 0) == 0)
            return std::stoi(line.substr(prefix.size()));
    return 0;
}

void DebugPageTest::OnPage(SettingPage slot, const std::function<void(platform::ui::Dialog& page)>& actions)
{
    // actions is captured by reference; RunSettingDialog below runs and closes the dialog before
    // OnPage returns, so the reference is still live when the step runs.
    platform::ui::AppendScriptCall([slot, &actions](platform::ui::Dialog& d) {
        auto& setting = dynamic_cast<CDlgSetting&>(d);
        const int tab = setting.TabIndex(slot);
        // ASSERT in the lambda returns from the lambda only, so a missing tab skips the actions
        // without running them on the wrong page.
        ASSERT_GE(tab, 0);
        ASSERT_TRUE(d.Select(IDC_SETTING_TAB, tab));
        actions(Open(SettingPageTemplateId(slot)));
    });
    RunSettingDialog();
}

BYTE DebugPageTest::StateByte(DWORD offset)
{
    const BYTE* p = g_OzmiInfo.m_SharedState.StateBlock().GetData();
    // A null block gives the marker 0xEE instead of a read.
    return p ? p[offset] : 0xEE;
}

std::vector<std::string> DebugPageTest::BoxTexts()
{
    std::vector<std::string> texts;
    for (const std::string& line : platform::ui::Journal()) {
        if (line.rfind("box ", 0) != 0)
            continue;
        // box "CAPTION" "TEXT" [BUTTONS] ICON -> ANSWER
        const auto first = line.find("\" \"");
        // For box "C" "Hello" [ok] -> ok, first is the position of the '" "' between caption and
        // text and last is the closing quote found before the arrow, so the slice is Hello.
        const auto last = line.rfind('"', line.rfind(" -> "));
        if (first != std::string::npos && last != std::string::npos && last > first)
            texts.push_back(line.substr(first + 3, last - first - 3));
    }
    return texts;
}

}  // namespace dialogtest
