// The note dialogs, the QTP form dialog and the companion's result dialog drawn on Windows, played by
// the scripts of their headless tests: run under wine64 with a display (scripts/wine-run --display), on the chip data of
// the driver folder HALVORIN_TEST_DRIVER names.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "chipdb/ChipDescription.h"
#include "chipdb/ChipPaths.h"
#include "common/IniFile.h"
#include "companion/DlgShowMessage.h"
#include "companion/ShowMessageCases.h"
#include "core/session/ProjectOptionFile.h"
#include "dialogs/DisplaySwitches.h"
#include "dialogs/DlgMessageDontShow.h"
#include "dialogs/DlgNotePicture.h"
#include "dialogs/NoteDialog.h"
#include "dialogs/NoteDialogCases.h"
#include "dialogs/WinDrawnDialogFixture.h"
#include "dialogs/WinDrawnLayout.h"
#include "platform/Path.h"
#include "platform/runtime/Utf16.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/UiScript.h"
#include "qtp/QtpDialogCases.h"
#include "qtp/QtpForm.h"

namespace {

using namespace platform::ui;

class WinNoteDialogsTest : public wintest::DrawnDialogTest {
protected:
    static std::string OptionFile() { return s_strProject + "/Objects/demo_.ozd"; }
    static std::string Key(const char* key)
    {
        std::string value;
        GetIniValue(OptionFile().c_str(), kSectionDataState, key, value);
        return value;
    }
    static std::size_t JournalCount(const std::string& prefix, const std::string& suffix)
    {
        const std::vector<std::string> journal = Journal();
        return static_cast<std::size_t>(std::count_if(journal.begin(), journal.end(), [&](const std::string& line) {
            return line.rfind(prefix, 0) == 0 && line.ends_with(suffix);
        }));
    }
};

// The text the system's control shows, for what the model holds.
std::string ControlText(const Dialog& d, int id)
{
    const HWND hControl = ::GetDlgItem(d.GetSafeHwnd(), id);
    std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(hControl)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(::GetWindowTextW(hControl, text.data(), static_cast<int>(text.size()))));
    return platform::win::Narrow(text);
}

// The dialog and its controls paint now, as the system would on its own.
void PaintNow(const Dialog& d)
{
    ::RedrawWindow(d.GetSafeHwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    ::RedrawWindow(d.GetSafeHwnd(), nullptr, nullptr, RDW_ALLCHILDREN | RDW_UPDATENOW);
}

TEST_F(WinNoteDialogsTest, TheNoteDialogStoresItsBoxOnTheRealControls)
{
    for (const notetest::NoteCase& c : notetest::kNoteCases) {
        SCOPED_TRACE(c.script);
        std::remove(OptionFile().c_str());
        ASSERT_TRUE(SetScript(""));
        AppendScriptCall([](Dialog& d) {
            ASSERT_NE(::GetDlgItem(d.GetSafeHwnd(), IDC_NOTE_CHECK), nullptr);
            EXPECT_TRUE(::IsWindowVisible(d.GetSafeHwnd()));
            EXPECT_EQ(ControlText(d, IDC_NOTE_TEXT), "Text");
        });
        ASSERT_TRUE(AppendScript(c.script));
        const std::size_t nBefore = detail::DrawnNotificationCount();
        EXPECT_EQ(ShowNoteDialog("Title", "Text", "Do not show next time", 1, 1, c.kind), 0);
        EXPECT_EQ(TakeScriptFailure(), "");
        EXPECT_GT(detail::DrawnNotificationCount(), nBefore);
        EXPECT_EQ(Key(c.key), c.value);
        const int on = std::string(c.value) == "1";
        EXPECT_EQ(c.kind == 0 ? g_OzmiInfo.m_bIceMess : bShowApMessage, on);
    }
}

TEST_F(WinNoteDialogsTest, MessageDontShowStoresItsChoiceOnTheRealControls)
{
    std::remove(OptionFile().c_str());
    CDlgMessageDontShow dlg;
    dlg.m_strTitle = "Note";
    dlg.m_strMessage = "Text";
    dlg.m_nChoice = 1;
    ASSERT_TRUE(SetScript(""));
    AppendScriptCall([](Dialog& d) { EXPECT_EQ(ControlText(d, IDC_NOTE_TEXT), "Text"); });
    ASSERT_TRUE(AppendScript(notetest::kMessageDontShowScript));
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(TakeScriptFailure(), "");
    EXPECT_EQ(bShowApMessage, 0);
    EXPECT_EQ(Key(kKeyApMess), "0");
}

// A 24-bit bottom-up BMP of one colour.
void WriteBmp(const std::string& path, int width, int height, unsigned char r, unsigned char g, unsigned char b)
{
    const int stride = (width * 3 + 3) & ~3;
    const int size = 54 + stride * height;
    std::vector<unsigned char> bmp(static_cast<std::size_t>(size), 0);
    auto put32 = [&](int at, std::uint32_t v) {
        for (int k = 0; k < 4; ++k)
            bmp[static_cast<std::size_t>(at + k)] = static_cast<unsigned char>(v >> (8 * k));
    };
    bmp[0] = 'B';
    bmp[1] = 'M';
    put32(2, static_cast<std::uint32_t>(size));
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<std::uint32_t>(width));
    put32(22, static_cast<std::uint32_t>(height));
    bmp[26] = 1;
    bmp[28] = 24;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            unsigned char* p = &bmp[static_cast<std::size_t>(54 + y * stride + x * 3)];
            p[0] = b;
            p[1] = g;
            p[2] = r;
        }
    std::ofstream(platform::ToNativePath(path), std::ios::binary)
        .write(reinterpret_cast<const char*>(bmp.data()), static_cast<std::streamsize>(bmp.size()));
}

// The picture stands in the frame where the dialog's fit put it; the rest of the frame is the face colour.
TEST_F(WinNoteDialogsTest, TheNotePictureIsDrawnInItsFrame)
{
    const std::string bmp = s_strProject + "/note.bmp";
    WriteBmp(bmp, 600, 100, 200, 0, 0);
    for (const std::string& picture : {bmp, s_strProject + "/missing"}) {
        SCOPED_TRACE(picture);
        CDlgNotePicture note;
        note.m_strPicturePath = picture;
        note.m_strMessage = "Run it";
        note.m_strPathText = ".\\job\\run.bat";
        ASSERT_TRUE(SetScript("paint"));
        AppendScriptCall([&](Dialog& d) {
            EXPECT_EQ(ControlText(d, IDC_NOTE_PICTURE_PATH), ".\\job\\run.bat");
            EXPECT_EQ(ControlText(d, IDC_NOTE_PICTURE_MESSAGE), "Run it");
            PaintNow(d);
            const HWND hFrame = ::GetDlgItem(d.GetSafeHwnd(), IDC_NOTE_PICTURE_FRAME);
            RECT rc{};
            ::GetClientRect(hFrame, &rc);
            const HDC hDC = ::GetDC(hFrame);
            // The wide picture fills the frame's width from the top: a sixth of the frame's height.
            const COLORREF top = ::GetPixel(hDC, rc.right / 2, rc.bottom / 16);
            const COLORREF bottom = ::GetPixel(hDC, rc.right / 2, rc.bottom * 3 / 4);
            ::ReleaseDC(hFrame, hDC);
            EXPECT_EQ(bottom, ::GetSysColor(COLOR_BTNFACE));
            EXPECT_EQ(top, picture == bmp ? RGB(200, 0, 0) : ::GetSysColor(COLOR_BTNFACE));
            EXPECT_EQ(note.HasPicture(), picture == bmp);
        });
        ASSERT_TRUE(AppendScript("ok"));
        EXPECT_EQ(note.DoModal(), IDOK);
        EXPECT_EQ(TakeScriptFailure(), "");
    }
}

// The QTP form dialog on the empty-chip burn file the General page makes before it opens it: its
// fields as the headless tests find them, the order fields typed on the real edits (line ends kept),
// a programmed chip's burn file picked through "...", and OK filling the form beside that file after
// the "Show QTP Form" question.
TEST_F(WinNoteDialogsTest, TheQtpFormDialogFillsTheFormFromItsRealControls)
{
    CIcInfo ic;
    ic.AttachSession(&g_OzmiInfo);
    ASSERT_EQ(1, LoadChipDescription(ic, ChipDescriptionPath(gstrDriverFolder, "OZ51F20")));
    ic.LoadIceOptionBytes();
    ic.SYSCFG[0] = 0x10;
    const std::string burnFile = gstrOutputBase + "_Empty.ozmi";
    ASSERT_EQ(CBurnFileMaker::eBurnMade,
              g_OzmiInfo.m_BurnFileMaker.MakeBurnFile(&ic, burnFile.c_str(), gstrOutputBase.c_str(),
                                                      CBurnFileMaker::eMakeEmptyChip));
    const std::string program = gstrOutputBase + "_picked.ozmi";
    ASSERT_EQ(CBurnFileMaker::eBurnMade,
              g_OzmiInfo.m_BurnFileMaker.MakeBurnFile(&ic, program.c_str(), gstrOutputBase.c_str(), 0));
    const std::string form = gstrOutputBase + "_picked_QTP.docx";
    std::remove(platform::ToNativePath(form).c_str());
    std::string emptySum;

    ASSERT_TRUE(SetScript(""));
    AppendScriptCall([&](Dialog& d) {
        EXPECT_EQ(ControlText(d, IDC_QTP_CHIP), "OZ51F20");
        EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(d.GetSafeHwnd(), IDC_QTP_CHIP)));
        EXPECT_EQ(::SendMessageW(::GetDlgItem(d.GetSafeHwnd(), IDC_QTP_EMPTY_CHIP), BM_GETCHECK, 0, 0), BST_CHECKED);
        EXPECT_EQ(ControlText(d, IDC_QTP_FREQUENCY), "Default");
        EXPECT_EQ(ControlText(d, IDC_QTP_FILE), burnFile);
        EXPECT_EQ(::SendMessageW(::GetDlgItem(d.GetSafeHwnd(), IDC_QTP_OPTIONS), LB_GETCOUNT, 0, 0), 8);
        EXPECT_EQ(d.GetLBText(IDC_QTP_OPTIONS, 3), "04. WDT:Disable\r\n");
        emptySum = ControlText(d, IDC_QTP_CHECKSUM);
        EXPECT_FALSE(d.Type(IDC_QTP_CHECKSUM, "0000"));  // read-only
        for (const auto& t : qtptest::kTypedFields) {
            EXPECT_TRUE(d.Type(t.id, t.text)) << t.id;
            EXPECT_EQ(d.GetDlgItemText(t.id), t.text) << t.id;
            EXPECT_EQ(ControlText(d, t.id), t.text) << t.id;
        }
    });
    // The "..." button's file dialog, drawn as well, picks the programmed chip's burn file.
    ASSERT_TRUE(AppendScript("click " + std::to_string(IDC_QTP_BROWSE) + "; " + qtptest::BrowseScript(program)));
    AppendScriptCall([&](Dialog& d) {
        EXPECT_EQ(ControlText(d, IDC_QTP_FILE), program);
        EXPECT_NE(ControlText(d, IDC_QTP_CHECKSUM), emptySum);
    });
    ASSERT_TRUE(AppendScript("ok; box no"));
    EXPECT_EQ(RunQtpFormDialog(&g_OzmiInfo, "OZ51F20", gstrProjectBase, ic.OPT_ICE, 4), IDOK);
    EXPECT_EQ(TakeScriptFailure(), "");
    EXPECT_TRUE(std::filesystem::exists(platform::ToNativePath(form))) << form;
    EXPECT_EQ(JournalCount("box \"Show QTP Form\" ", "\" [yes no] -> 7"), 1u);
}

// The QTP form dialog shows every control whole in its window, each caption whole in its control.
TEST_F(WinNoteDialogsTest, TheQtpFormDialogShowsItsCaptionsWhole)
{
    CIcInfo ic;
    ic.AttachSession(&g_OzmiInfo);
    ASSERT_EQ(1, LoadChipDescription(ic, ChipDescriptionPath(gstrDriverFolder, "OZ51F20")));
    ic.LoadIceOptionBytes();
    const std::string burnFile = gstrOutputBase + "_Empty.ozmi";
    ASSERT_EQ(CBurnFileMaker::eBurnMade,
              g_OzmiInfo.m_BurnFileMaker.MakeBurnFile(&ic, burnFile.c_str(), gstrOutputBase.c_str(),
                                                      CBurnFileMaker::eMakeEmptyChip));
    ASSERT_TRUE(SetScript(""));
    bool bChecked = false;
    AppendScriptCall([&bChecked](Dialog& d) {
        const HWND hDlg = d.GetSafeHwnd();
        RECT client{};
        ::GetClientRect(hDlg, &client);
        ::MapWindowPoints(hDlg, nullptr, reinterpret_cast<POINT*>(&client), 2);
        wintest::ExpectWholeInside(d, client);
        bChecked = true;
    });
    ASSERT_TRUE(AppendScript("cancel"));
    EXPECT_EQ(RunQtpFormDialog(&g_OzmiInfo, "OZ51F20", gstrProjectBase, ic.OPT_ICE, 4), IDCANCEL);
    EXPECT_EQ(TakeScriptFailure(), "");
    EXPECT_TRUE(bChecked);
}

// The companion's result: the text with its line breaks on the read-only edit, kept on top by its timer.
TEST_F(WinNoteDialogsTest, TheResultDialogShowsItsLinesAndStaysOnTop)
{
    DlgShowMessage dlg;
    dlg.m_strMessage = companiontest::kResultText;
    ASSERT_TRUE(SetScript(""));
    AppendScriptCall([&](Dialog& d) {
        EXPECT_EQ(ControlText(d, DlgShowMessage::IDC_TEXT), dlg.m_strMessage);
        EXPECT_EQ(::SendMessageW(::GetDlgItem(d.GetSafeHwnd(), DlgShowMessage::IDC_TEXT), EM_GETLINECOUNT, 0, 0),
                  companiontest::kResultLines);
        EXPECT_FALSE(d.Type(DlgShowMessage::IDC_TEXT, "x"));  // read-only
        wchar_t caption[64] = {};
        ::GetWindowTextW(d.GetSafeHwnd(), caption, 64);
        EXPECT_STREQ(caption, L"CallMivoDll");
        EXPECT_FALSE(d.IsTopmost());
        EXPECT_EQ(::GetWindowLongPtrW(d.GetSafeHwnd(), GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
    });
    ASSERT_TRUE(AppendScript(companiontest::kResultWait));
    AppendScriptCall([](Dialog& d) {
        EXPECT_TRUE(d.IsTopmost());
        EXPECT_NE(::GetWindowLongPtrW(d.GetSafeHwnd(), GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
    });
    ASSERT_TRUE(AppendScript("ok"));
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(TakeScriptFailure(), "");
}

}  // namespace
