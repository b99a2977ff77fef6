/*
 * Implements the application object. Its instance handle comes from the address of a static object
 * inside the library, not from the process's main module.
 */
#include "core/session/CHalvorinApp.h"

#include "platform/runtime/DebugOutput.h"
#include "platform/runtime/Module.h"

namespace {
const char s_ModuleAnchor = 0;  // any object of this library tells its module
}

CHalvorinApp::CHalvorinApp() { platform::win::OutputDebugString("CHalvorinApp()\n"); }

CHalvorinApp::~CHalvorinApp() { platform::win::OutputDebugString("~CHalvorinApp()\n"); }

HINSTANCE CHalvorinApp::GetInstanceHandle() const { return platform::win::GetModuleHandleOf(&s_ModuleAnchor); }
