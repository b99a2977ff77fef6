// The user's program for documents: ShowDocument(path) starts it with the document's path as its one
// argument (never through a shell) and does not wait for it. The program is the one the environment
// names in HALVORIN_DOCUMENT_VIEWER, else "xdg-open" while a graphical session is there (DISPLAY or
// WAYLAND_DISPLAY). False when there is none or it could not be started. On Windows, without
// HALVORIN_DOCUMENT_VIEWER (a program's path there), the shell opens the document with the default verb
// of its type (ShellExecuteExW), as a double click would.
#pragma once
#include <string>

namespace platform::docx {

bool ShowDocument(const std::string& path);

}  // namespace platform::docx
