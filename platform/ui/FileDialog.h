// The system's open and save file dialogs. On Windows with nobody scripted they are the system's own
// (GetOpenFileNameW/GetSaveFileNameW with the filter, default extension, initial name and flags as
// given). Otherwise, headless: a modal dialog captioned "Open" or "Save As" whose edit kFileDialogEdit
// holds the file name (the initial name to begin with); the user types a path and presses OK, or
// cancels.
//
//   Script: "click 5049; type 1152 /home/me/demo.lcd; ok"
//
// OK with an empty name leaves the dialog open. A name without an extension gets the default one.
// With OFN_FILEMUSTEXIST an open dialog refuses a file that does not exist (a box says so); with
// OFN_OVERWRITEPROMPT a save dialog asks before it names an existing file. The filter is kept as given
// ("desc|pattern|...||"); it does not restrict what the user types.
#pragma once
#include <string>

#include "platform/window/WinHandles.h"

namespace platform::ui {

inline constexpr int kFileDialogId = 0x7F11;
inline constexpr int kFileDialogEdit = 1152;

inline constexpr unsigned OFN_OVERWRITEPROMPT = 0x2;
inline constexpr unsigned OFN_HIDEREADONLY = 0x4;
inline constexpr unsigned OFN_PATHMUSTEXIST = 0x800;
inline constexpr unsigned OFN_FILEMUSTEXIST = 0x1000;

struct FileDialogSpec {
    bool bOpen = true;
    std::string strDefExt;    // without the dot
    std::string strFileName;  // initial name
    std::string strFilter;
    unsigned flags = 0;
};

// True with the chosen file in `path`; false (path untouched) when the user cancelled.
bool GetFileName(HWND hOwner, const FileDialogSpec& spec, std::string& path);

}  // namespace platform::ui
