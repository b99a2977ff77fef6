// CallMivoDll: makes the burn file of the project whose job folder holds this program. Exit status 0
// when the burn file was made, 1 when not, 2 when the driver library beside the program cannot be loaded.
#include <cstdio>

#include "common/FileUtil.h"
#include "companion/CallMivoDllApp.h"
#include "companion/DriverLibrary.h"

int main()
{
    CDriverLibrary driver;
    std::string error;
    if (!driver.Load(GetModuleFolder(true) + kDriverFileName, error)) {
        std::fprintf(stderr, "CallMivoDll: %s\n", error.c_str());
        return 2;
    }
    CCallMivoDllApp app(driver);
    app.InitInstance();
    return app.BurnFileMade() ? 0 : 1;
}
