/*
 * Registers a factory with the settings dialog for each of the three debug pages. A
 * namespace-scope initializer runs the registration once, when the library is loaded.
 */
#include "dialogs/DebugPages.h"

#include <memory>

#include "dialogs/DlgDebugSetting.h"
#include "dialogs/DlgDownloadTest.h"
#include "dialogs/DlgIceTest.h"
#include "dialogs/DlgSetting.h"

namespace {

const bool s_bInstalled = [] {
    InstallDebugPages();
    return true;
}();

}  // namespace

void InstallDebugPages()
{
    SetSettingPageFactory(kPageDebugSetting, [] { return std::make_unique<CDlgDebugSetting>(); });
    SetSettingPageFactory(kPageDownloadTest, [] { return std::make_unique<CDlgDownloadTest>(); });
    SetSettingPageFactory(kPageIceTest, [] { return std::make_unique<CDlgIceTest>(); });
}
