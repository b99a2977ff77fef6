// DownloadHex: a program that loads the driver outside the IDE writes a HEX file into the chip through
// the ICE board, once InitOzmi has set the driver up. 1 on success, 0 on failure; a message box says
// which. Before a set-up that succeeded nothing is touched and the result is 0.
#include "core/session/COzmiInfo.h"
#include "platform/WinTypes.h"

HX_EXPORT int DownloadHex(const char* hexPath, bool erase) { return g_OzmiInfo.DownloadHex(hexPath, erase); }
