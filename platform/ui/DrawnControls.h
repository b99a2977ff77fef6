// Windows only, internal to the dialog layer: the drawn face of an open dialog. The dialog's window
// becomes visible (a page: a child of its owner's window), sized for the template's font, and each
// control of the dialog a child window of the system's class with the same id, text, place, size,
// state and rows. The dialog stays the truth: Sync shows it as it is now, and Act plays a user's act
// on a real control, whose notification the dialog window's procedure takes back to the dialog.
//
// Places: the dialog's pixels are counted in the stand-in's base units (kDialogBaseUnitX/Y); here
// they are scaled to the base units of the template's font, as the system does for dialog units. A
// page's own place is in its owner's client pixels, so it is scaled with the owner's units. As a
// property sheet holds its largest page, an owner whose pages' font is larger than its own takes the
// pages' base units: the place it gives a page then holds the page laid out in the page's own font.
#pragma once
#ifdef _WIN32
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/WinTypes.h"
// after <windows.h>
#include "platform/ui/DialogWindow.h"
#include <commctrl.h>

namespace platform::ui {
class Dialog;
}

namespace platform::ui::detail {

class DrawnControls {
public:
    DrawnControls(HWND hDialog, Dialog& dialog);
    ~DrawnControls();
    DrawnControls(const DrawnControls&) = delete;
    DrawnControls& operator=(const DrawnControls&) = delete;

    void Sync();
    bool Has(int id) const { return m_Children.count(id) != 0; }
    bool Owns(HWND hControl) const;
    bool IsSyncing() const { return m_bSyncing; }
    bool IsPage() const { return m_bPage; }
    int CurrentRow(int id) const;
    // What control `id` shows is the user's now: its check and selection are set again at the next
    // sync, its text only when the dialog holds another.
    void Forget(int id);
    std::string CurrentText(int id) const;
    // `bDelivered` turns true once the dialog has taken the control's notification.
    // What the dialog's last paint drew (its OnPaint texts), onto the window's device context.
    void PaintTexts(HDC hDC) const;
    // A picture frame draws what the dialog's last paint put into it; RedrawPictures asks the frames
    // to draw again after a paint of the dialog.
    void DrawPictureFrame(int id, const DRAWITEMSTRUCT& item) const;
    void RedrawPictures() const;
    // A list view cell takes the colours the dialog's last paint gave it.
    LRESULT CustomDraw(int id, NMLVCUSTOMDRAW& draw) const;
    void Act(UserAct act, int id, int row, int subItem, const std::string& text, const bool& bDelivered);
    // The extent of a text in the dialog's font, in the dialog's pixels (rounded up).
    SIZE MeasureText(const std::string& text) const;
    // The size on the screen of the dialog's window when it is `rc` in the dialog's pixels.
    SIZE FrameSize(const RECT& rc) const;

    struct Child;
    struct BaseUnits {
        int x = 8;
        int y = 16;
    };

private:
    // A page of this dialog, laid out with `units`, is created.
    void HoldPage(const BaseUnits& units);
    static DrawnControls* Of(HWND hDialog);
    // The units the window's own place is scaled with: a page's are its owner's.
    BaseUnits FrameUnits() const;
    void SyncFrame();
    void PlaceFrame();
    void SyncChild(int id);
    void SyncRows(int id, Child& c);
    void SyncListView(int id, Child& c);
    RECT Scale(const RECT& rc) const;
    static RECT ScaleWith(const RECT& rc, const BaseUnits& units);
    void Notify(int id, HWND hControl, UINT code);

    HWND m_hDialog;
    Dialog& m_Dialog;
    struct FontDeleter {
        void operator()(HFONT hFont) const { ::DeleteObject(hFont); }
    };
    std::unique_ptr<std::remove_pointer_t<HFONT>, FontDeleter> m_Font;
    HFONT m_hFont = nullptr;  // m_Font's, for the calls that take it
    int m_nBaseX = 8;
    int m_nBaseY = 16;
    bool m_bSyncing = false;
    bool m_bPage = false;
    RECT m_rcFrame{-1, -1, -1, -1};
    HWND m_hOwner = nullptr;  // a page's owner
    BaseUnits m_OwnerUnits;   // a page's owner's, when the owner is not drawn
    BaseUnits m_PlacedUnits;  // those the window was placed with
    std::map<int, std::unique_ptr<Child>> m_Children;
};

}  // namespace platform::ui::detail
#endif
