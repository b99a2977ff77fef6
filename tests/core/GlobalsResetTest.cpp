// The reset every fixture starts from: what a session changes in each layer is back as the library had
// it at load.
#include "HostFixture.h"
#include "chipdb/ChipSession.h"
#include "chipdb/IcInfo.h"
#include "ice/IceGlobals.h"

namespace hosttest {
namespace {

// One value is changed in each layer: paths, driver state, the central object, the connection,
// chip info, the menu, ICE flags and the firmware version. Then the test checks that ResetGlobals
// puts each one back. Several values at load are not zero: bKeepRunning, nBurnMakeStatus,
// m_bDownloadOnly and bShowApMessage are 1, and the mode is eIceMode.
TEST(GlobalsResetTest, PutsEveryLayerBackAsLoaded)
{
    gstrDriverPath = gstrOutputBase = gstrChipName = "changed";
    gszDeviceName[0] = 'X';
    _gDrvState.bKeepRunning = 0;
    _gDrvState.nBurnMakeStatus = 0;
    _gDrvState.IramImage[5] = 0x55;
    _gDrvState.OptValues.dwOptFlags = 7;
    g_OzmiInfo.m_bSetupFailed = 1;
    g_OzmiInfo.m_bDownloadOnly = 0;
    g_OzmiInfo.m_Custom.bEnable = 1;
    // This makes the two image buffers, so the reset must also undo the look of a connected
    // target.
    ConnectTarget();
    _gIcInfo.CHIP_ID = 0x7A1060;
    ExtMenu[0].pDialog->nOpen = 1;
    bShowApMessage = 0;
    bOptionChanged = 1;
    _gEVMode = eWtriterMode;
    nIceState = 3;
    pIceStatus[0] = 0x40;
    g_strFWVersion = "V1.2\n";

    ResetGlobals();

    EXPECT_TRUE(gstrDriverPath.empty() && gstrOutputBase.empty() && gstrChipName.empty());
    EXPECT_EQ('\0', gszDeviceName[0]);
    // bKeepRunning is atomic and is read with load().
    EXPECT_EQ(1u, _gDrvState.bKeepRunning.load());
    EXPECT_EQ(1, _gDrvState.nBurnMakeStatus);
    EXPECT_EQ(0, _gDrvState.IramImage[5]);
    EXPECT_EQ(0u, _gDrvState.OptValues.dwOptFlags);
    EXPECT_EQ(0, g_OzmiInfo.m_bSetupFailed);
    EXPECT_EQ(1, g_OzmiInfo.m_bDownloadOnly);
    EXPECT_EQ(0, g_OzmiInfo.m_Custom.bEnable);
    EXPECT_FALSE(g_OzmiInfo.IsTargetConnected());
    EXPECT_EQ(0u, _gIcInfo.CHIP_ID);
    EXPECT_EQ(0, ExtMenu[0].pDialog->nOpen);
    EXPECT_EQ(1, bShowApMessage);
    EXPECT_EQ(0, bOptionChanged);
    EXPECT_EQ(eIceMode, _gEVMode);
    EXPECT_EQ(0, nIceState);
    EXPECT_EQ(0, pIceStatus[0]);
    EXPECT_TRUE(g_strFWVersion.empty());
}

}  // namespace
}  // namespace hosttest
