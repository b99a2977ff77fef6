// CWaitCursor: the driver folder's animated wait cursor ("handwait.ani") for as long as the object
// lives, when the file loads; the previous cursor comes back and the mouse capture is released at the
// end. Nothing happens when the file is missing.
#pragma once
#include "platform/ui/Cursor.h"

class CWaitCursor {
public:
    CWaitCursor();
    ~CWaitCursor();
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;

private:
    platform::ui::HCURSOR m_hWait = nullptr;
    platform::ui::HCURSOR m_hPrevious = nullptr;
};
