// The application object of the driver library: built at load with no application name, it only marks
// its construction and destruction in the debugger output and knows the library's instance handle.
#pragma once
#include "platform/window/WinHandles.h"

class CHalvorinApp {
public:
    CHalvorinApp();
    ~CHalvorinApp();
    CHalvorinApp(const CHalvorinApp&) = delete;
    CHalvorinApp& operator=(const CHalvorinApp&) = delete;

    // The driver library's own module handle.
    HINSTANCE GetInstanceHandle() const;
};

extern CHalvorinApp theApp;
