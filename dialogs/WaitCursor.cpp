#include "dialogs/WaitCursor.h"

#include "core/session/ProjectPaths.h"
#include "platform/Path.h"

using namespace platform::ui;

CWaitCursor::CWaitCursor() : m_hWait(LoadCursorFromFile(platform::JoinPath(gstrDriverFolder, "handwait.ani")))
{
    if (m_hWait)
        m_hPrevious = SetCursor(m_hWait);
}

CWaitCursor::~CWaitCursor()
{
    if (!m_hWait)
        return;
    SetCursor(m_hPrevious);
    ReleaseCapture();
}
