// CDlgNotePicture: a note with a message, a path in an edit box and a picture scaled to fit its frame
// (the General page's "Compile + Make" tells the user where the companion job's batch file lies).
// The opener sets the picture path, the message and the path text, then runs it modally. Without a
// readable picture the frame shows its background only; message and path are shown in any case.
#pragma once
#include <memory>
#include <string>

#include "platform/ui/Dialog.h"
#include "platform/ui/Picture.h"

inline constexpr int IDD_NOTE_PICTURE = 5139;
inline constexpr int IDC_NOTE_PICTURE_MESSAGE = 5159;
inline constexpr int IDC_NOTE_PICTURE_PATH = 5085;
inline constexpr int IDC_NOTE_PICTURE_FRAME = 5157;

// Where a picture of PW x PH goes in a frame of W x H: the frame's width when the picture is wider
// than the frame's proportions (from the top), else the frame's height, centred across. An empty
// rectangle when either size is 0.
RECT FitPicture(unsigned W, unsigned H, unsigned PW, unsigned PH);

class CDlgNotePicture : public platform::ui::Dialog {
public:
    CDlgNotePicture();

    std::string m_strPicturePath;
    std::string m_strMessage;
    std::string m_strPathText;

    bool HasPicture() const { return m_bPicture; }
    // Where the last paint drew the picture in the frame (empty without a picture).
    RECT DrawnRect() const { return m_rcDrawn; }

protected:
    bool OnInitDialog() override;
    void OnPaint(platform::ui::PaintContext& dc) override;

private:
    // Shared with the paint that draws it.
    std::shared_ptr<platform::ui::Picture> m_pPicture = std::make_shared<platform::ui::Picture>();
    platform::ui::PictureSize m_Size;
    bool m_bPicture = false;
    RECT m_rcFrame{};
    RECT m_rcDrawn{};
};
