#include "dialogs/WaitCursor.h"

#include "core/session/ProjectPaths.h"
#include "platform/Path.h"

using namespace platform::ui;

CWaitCursor::CWaitCursor() : m_hWait(LoadCursorFromFile(platform::JoinPath(gstrDriverFolder, "handwait.ani")))
{
    if (m_hWait)
        m_hPrevious = platform::ui::SetCursor(m_hWait);
}

CWaitCursor::~CWaitCursor()
{
    if (!m_hWait)
        return;
    // Qualified: <windows.h> declares both in the global namespace on Windows.
    platform::ui::SetCursor(m_hPrevious);
    platform::ui::ReleaseCapture();
}
