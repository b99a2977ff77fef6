// The system's folder browser (file-system folders only). On Windows with nobody scripted it is the
// system's own (SHBrowseForFolderW, the title shown above the folders). Otherwise, headless: a modal
// dialog captioned with the browser's title, where the user types the folder into edit
// kFolderBrowserEdit and presses OK. OK with a text that is not an existing folder leaves the browser
// open; Cancel or closing it chooses nothing.
//
//   Script: "click 1001; type 100 /home/me/driver; ok"   (a button that opens the browser, then the
//                                                        folder typed and confirmed)
#pragma once
#include <string>

#include "platform/window/WinHandles.h"

namespace platform::ui {

inline constexpr int kFolderBrowserId = 0x7F10;
inline constexpr int kFolderBrowserEdit = 100;

// True with the chosen folder in `path`; false (path untouched) when nothing was chosen.
bool BrowseForFolder(HWND hParent, const std::string& title, std::string& path);

}  // namespace platform::ui
