// Where the running code lives.
//   GetExecutablePath()          the program's own file (the main module)
//   GetModulePath(address)       the file of the shared library (or program) that holds `address`;
//                                the driver passes the address of one of its own functions to find
//                                Halvorin.so (Halvorin.dll), and from it its folder and data files
// Both return "" when the system cannot tell.
#pragma once
#include <string>

namespace platform {

std::string GetExecutablePath();
std::string GetModulePath(const void* address);

}  // namespace platform
