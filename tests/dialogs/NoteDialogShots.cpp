// dialog-shots, its note dialogs, QTP form dialog and the companion's result dialog: each opened as
// its opener does, through a script that takes the picture and leaves.
#include <functional>
#include <string>

#include "chipdb/ChipDescription.h"
#include "chipdb/ChipPaths.h"
#include "companion/DlgShowMessage.h"
#include "core/session/COzmiInfo.h"
#include "core/session/ProjectPaths.h"
#include "dialogs/DlgMessageDontShow.h"
#include "dialogs/DlgNotePicture.h"
#include "dialogs/NoteDialog.h"
#include "platform/Path.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/UiScript.h"
#include "qtp/QtpForm.h"

namespace {

using Capture = std::function<bool(HWND, const std::string&)>;

// The next modal dialog is pictured as `name`, then left by `leave`.
void ShootNext(const Capture& capture, const std::string& name, const char* leave, int& failures)
{
    platform::ui::SetScript("");
    platform::ui::AppendScriptCall([&capture, name, &failures](platform::ui::Dialog& d) {
        if (!capture(d.GetSafeHwnd(), name))
            ++failures;
    });
    platform::ui::AppendScript(leave);
}

// The General page's "QTP Form Generator": the chip's empty-chip burn file first.
void OpenQtpForm()
{
    CIcInfo ic;
    ic.AttachSession(&g_OzmiInfo);
    if (LoadChipDescription(ic, ChipDescriptionPath(gstrDriverFolder, gstrChipName)) != 1)
        return;
    ic.LoadIceOptionBytes();
    const std::string burnFile = gstrOutputBase + "_Empty.ozmi";
    g_OzmiInfo.m_BurnFileMaker.MakeBurnFile(&ic, burnFile.c_str(), gstrOutputBase.c_str(),
                                            CBurnFileMaker::eMakeEmptyChip);
    RunQtpFormDialog(&g_OzmiInfo, gstrChipName, gstrProjectBase, ic.OPT_ICE, 4);
}

}  // namespace

int ShootNoteDialogs(const Capture& capture)
{
    int failures = 0;
    const std::string dontShow = g_OzmiInfo.MessageText("DontShowNextTime");

    ShootNext(capture, "note-ice-mode", "ok", failures);
    ShowNoteDialog("ICE Mode Note : ", "1. The ICE drives P1.6 and P1.7 in this mode.", dontShow, 1, 1, 0);
    ShootNext(capture, "note-ap", "ok", failures);
    ShowNoteDialog("AP Note : ", "1. Keep the watchdog enabled in the finished product.", dontShow, 1, 1, 1);

    ShootNext(capture, "message-dont-show", "ok", failures);
    CDlgMessageDontShow message;
    message.m_strTitle = "Note";
    message.m_strMessage = "The option bytes were changed.";
    message.DoModal();

    ShootNext(capture, "note-picture", "ok", failures);
    // The General page's "Compile + Make": the companion's job folder, then where its batch file lies.
    g_OzmiInfo.m_BurnFileMaker.WriteCompanionJob();
    CDlgNotePicture note;
    note.m_strPicturePath = platform::JoinPath(gstrDriverFolder, "Note/compile+make");
    note.m_strPathText = g_OzmiInfo.m_BurnFileMaker.m_strBatchPath;
    note.m_strMessage = g_OzmiInfo.MessageText("CompileWithMakeBurnFileNote");
    note.DoModal();

    ShootNext(capture, "qtp-form", "cancel", failures);
    OpenQtpForm();

    ShootNext(capture, "companion-result", "ok", failures);
    DlgShowMessage result;
    result.m_strMessage = "IC: " + gstrChipName + "\r\n\r\nChecksum: 1234 (" + gstrChipName + ")";
    result.DoModal();
    return failures;
}
