// The note picture dialog's fit and texts, the chip-file save dialog, and the dormant message dialog.
#include <gtest/gtest.h>

#include <fstream>

#include "core/session/COzmiInfo.h"
#include "core/session/ProjectOptionFile.h"
#include "core/session/ProjectPaths.h"
#include "dialogs/DialogFixture.h"
#include "dialogs/DlgMessageDontShow.h"
#include "dialogs/DlgNotePicture.h"
#include "dialogs/DlgParserOzdXml.h"
#include "dialogs/NoteDialogCases.h"
#include "dialogs/RestDialogCases.h"
#include "platform/Path.h"
#include "platform/ui/UiScript.h"

using namespace dialogtest;
using namespace platform::ui;

TEST(FitPictureTest, WideFillsTheWidthTallIsCentred)
{
    struct Case {
        unsigned W, H, PW, PH;
        RECT rc;
    } cases[] = {
        {200, 100, 400, 100, {0, 0, 200, 50}},    // wider than the frame: full width, from the top
        {200, 100, 100, 100, {50, 0, 150, 100}},  // taller: full height, centred
        {200, 100, 300, 200, {25, 0, 175, 100}},
        {201, 100, 100, 100, {50, 0, 150, 100}},          // the left edge is cut toward zero
        {200, 100, 0, 100, {0, 0, 0, 0}},                 // no picture
        {600, 400, 4000000, 3000000, {33, 0, 566, 400}},  // no wrap with large HIMETRIC sizes
    };
    for (const Case& c : cases) {
        const RECT rc = FitPicture(c.W, c.H, c.PW, c.PH);
        EXPECT_EQ(rc.left, c.rc.left) << c.W << "x" << c.H << " " << c.PW << "x" << c.PH;
        EXPECT_EQ(rc.top, c.rc.top);
        EXPECT_EQ(rc.right, c.rc.right) << c.W << "x" << c.H << " " << c.PW << "x" << c.PH;
        EXPECT_EQ(rc.bottom, c.rc.bottom) << c.W << "x" << c.H << " " << c.PW << "x" << c.PH;
    }
}

namespace {

class NoteDialogsTest : public DialogTest { };

}  // namespace

TEST_F(NoteDialogsTest, NotePictureShowsItsTextsWithOrWithoutAPicture)
{
    const std::string png = m_strRun + "/note.png";
    std::ofstream(png, std::ios::binary) << std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\x02\x58\0\0\0\x64", 24);
    for (const std::string& picture : {png, m_strRun + "/missing"}) {
        CDlgNotePicture note;
        note.m_strPicturePath = picture;
        note.m_strMessage = "Run it";
        note.m_strPathText = ".\\job\\run.bat";
        SetScript("paint");
        AppendScriptCall([&](Dialog& d) {
            EXPECT_EQ(d.GetDlgItemText(IDC_NOTE_PICTURE_PATH), ".\\job\\run.bat");
            EXPECT_EQ(d.GetDlgItemText(IDC_NOTE_PICTURE_MESSAGE), "Run it");
            const RECT rc = note.DrawnRect();
            // The paint hands the picture to its frame, where a drawn dialog shows it.
            const auto& drawn = d.LastPaint().Pictures();
            if (picture == png) {
                EXPECT_EQ(rc.right - rc.left, 612);  // 600 x 100 pixels across the 612-pixel frame
                EXPECT_EQ(rc.bottom, 101);
                ASSERT_EQ(drawn.size(), 1u);
                EXPECT_EQ(drawn[0].nId, IDC_NOTE_PICTURE_FRAME);
                EXPECT_EQ(drawn[0].rc.right, rc.right);
                EXPECT_EQ(drawn[0].rc.bottom, rc.bottom);
            } else {
                EXPECT_EQ(rc.right, 0);
                EXPECT_TRUE(drawn.empty());
            }
        });
        AppendScript("ok");
        EXPECT_EQ(note.DoModal(), IDOK);
    }
}

TEST_F(NoteDialogsTest, ParserSavesToTheChosenFileOnly)
{
    const std::string target = m_strRun + "/saved.ozd";
    std::ifstream in(gstrDriverFolder + "/lib/Option/OZ51F20.ozd");
    std::ofstream(target) << in.rdbuf();
    CDlgParserOzdXml dlg;
    SetScript(resttest::ParserSaveScript(target));
    AppendScriptCall([&](Dialog& d) {
        EXPECT_EQ(d.GetDlgItemText(IDC_PARSER_SOURCE), gstrDriverFolder + "\\lib\\Option\\OZ51F20.ozd");
        EXPECT_FALSE(d.Click(IDC_PARSER_SAVE_FOLDER));  // disabled: the parser saves to a file only
        EXPECT_EQ(d.IsDlgButtonChecked(IDC_PARSER_SAVE_FILE), BST_CHECKED);
    });
    AppendScript("ok");
    EXPECT_EQ(dlg.DoModal(), IDOK);
    const auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 3u);
    // A typed path is not taken: only the file chosen through "..." is written.
    EXPECT_NE(boxes[0].find("File Format error"), std::string::npos);
    EXPECT_NE(boxes[1].find("File Format error"), std::string::npos);
    EXPECT_NE(boxes[2].find("Save File OK"), std::string::npos);
    EXPECT_NE(setuptest::ReadText(target).find("<FlowControl>"), std::string::npos);
}

TEST_F(NoteDialogsTest, MessageDontShowStoresItsChoice)
{
    CDlgMessageDontShow dlg;
    dlg.m_strTitle = "Note";
    dlg.m_strMessage = "Text";
    dlg.m_nChoice = 1;
    AppendScriptCall([](Dialog& d) { EXPECT_EQ(d.GetDlgItemText(5034), Text("DontShowNextTime")); });
    AppendScript(notetest::kMessageDontShowScript);
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(bShowApMessage, 0);
    EXPECT_EQ(Key(kSectionDataState, kKeyApMess), "0");
}
