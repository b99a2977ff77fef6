/*
 * Lays out the note dialog in code, loads the picture from m_strPicturePath when the dialog opens,
 * and on each paint fits the picture into the frame with FitPicture. OnInitDialog must run before
 * the first paint, since it fills the picture size and the frame size that the paint reads.
 */
#include "dialogs/DlgNotePicture.h"

#include <cstdint>

using namespace platform::ui;

namespace {

DialogTemplate NotePictureTemplate()
{
    DialogTemplate t{IDD_NOTE_PICTURE, "Note", 320, 240, "MS Sans Serif", 8, {}};
    t.controls = {
        {IDOK, ControlType::DefPushButton, "OK", true, true, false, false, 135, 219, 50, 14},
        {IDC_NOTE_PICTURE_MESSAGE, ControlType::Static, "Display Message", true, true, false, false, 7, 7, 306, 24},
        {IDC_NOTE_PICTURE_PATH, ControlType::Edit, "", true, true, false, false, 7, 34, 306, 14},
        {IDC_NOTE_PICTURE_FRAME, ControlType::Picture, "", true, true, false, false, 7, 52, 306, 160},
    };
    return t;
}

}  // namespace

RECT FitPicture(unsigned W, unsigned H, unsigned PW, unsigned PH)
{
    if (W == 0 || H == 0 || PW == 0 || PH == 0)
        return RECT{};
    // Wide enough not to wrap for any picture the loader accepts.
    std::uint64_t width = W;
    // Products are taken in 64 bits so W*PH cannot overflow. For example, a 300x160 frame and a
    // 400x200 picture give height 300*200/400 = 150, which fits, so the rectangle is
    // (0,0,300,150).
    std::uint64_t height = std::uint64_t{W} * PH / PW;
    std::uint64_t left = 0;
    if (height > H) {
        height = H;
        width = std::uint64_t{H} * PW / PH;
        // Height exceeded H, so width is below W here. For example, a 200x200 picture in a 300x160
        // frame gives width 160 and left (300-160)/2 = 70.
        left = (W - width) / 2;
    }
    return RECT{static_cast<std::int32_t>(left), 0, static_cast<std::int32_t>(left + width),
                static_cast<std::int32_t>(height)};
}

CDlgNotePicture::CDlgNotePicture() : Dialog(NotePictureTemplate()) { }

bool CDlgNotePicture::OnInitDialog()
{
    Dialog::OnInitDialog();
    m_bPicture = m_pPicture->Load(m_strPicturePath);
    m_Size = m_pPicture->Size();
    const RECT frame = GetItemRect(IDC_NOTE_PICTURE_FRAME);
    // Kept at the origin, so right and bottom are the frame's width and height.
    m_rcFrame = RECT{0, 0, frame.right - frame.left, frame.bottom - frame.top};
    SetDlgItemText(IDC_NOTE_PICTURE_PATH, m_strPathText);
    SetDlgItemText(IDC_NOTE_PICTURE_MESSAGE, m_strMessage);
    return true;
}

void CDlgNotePicture::OnPaint(PaintContext& dc)
{
    m_rcDrawn = m_bPicture ? FitPicture(static_cast<unsigned>(m_rcFrame.right), static_cast<unsigned>(m_rcFrame.bottom),
                                        static_cast<unsigned>(m_Size.nWidth), static_cast<unsigned>(m_Size.nHeight))
                           : RECT{};
    if (m_bPicture)
        dc.DrawPicture(IDC_NOTE_PICTURE_FRAME, m_pPicture, m_rcDrawn);
}
