// Tests of the settings dialog's debug pages: the central object set up for the sample project with
// DebugInfo.xml's debug pages on, the pages in their slots, and simulated boards started from the
// test when a page talks to one.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dialogs/DialogFixture.h"
#include "dialogs/DlgSetting.h"
#include "ice/SimBoardProcess.h"

namespace dialogtest {

class DebugPageTest : public DialogTest {
public:
    void SetUp() override;
    void TearDown() override;

    // Starts `count` boards with the sample chip's profile and hands them to the ICE link.
    void StartBoards(std::size_t count = 1);
    // No board at all.
    void NoBoards();
    CSimBoards& Boards() { return *m_pBoards; }
    // A raw dump of a board memory ("code", "nvr", ...).
    std::string Dump(const char* space, unsigned address, unsigned length, std::size_t board = 0);
    // How often board `board` took a command ("W4", "R1"), from its counters.
    int Count(const char* command, std::size_t board = 0);

    // Opens the settings dialog, shows the page of `slot` and runs `actions` on it; the dialog then
    // closes (as by its close box) once the script has run dry.
    void OnPage(SettingPage slot, const std::function<void(platform::ui::Dialog& page)>& actions);
    // A byte of the shared state block; 0xEE while it is not mapped.
    static BYTE StateByte(DWORD offset);
    // The message boxes shown since the journal was cleared, as "TEXT" only.
    static std::vector<std::string> BoxTexts();

private:
    std::unique_ptr<CSimBoards> m_pBoards;
};

}  // namespace dialogtest
