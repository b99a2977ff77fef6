// AG_Init: hand-over items, features, connect, disconnect, reset, and the entry-point trace.
#include <cinttypes>
#include <cstring>

#include "HostFixture.h"
#include "core/entry/EntryGuard.h"
#include "core/entry/OptionString.h"
#include "platform/Path.h"
#include "platform/TempFolder.h"
#include "platform/TextFile.h"

namespace hosttest {
namespace {

// A callback that does nothing; the test only checks that its address is stored.
HostCallbackResult OtherCallback(int, void*) { return 0; }

TEST_F(HostTest, HandOverItemsStoreWhatTheIdeGives)
{
    TestIde ide;
    void* pMenu = nullptr;
    HostUpdateAllFn pfnUpdateAll = nullptr;
    HWND hDialog = nullptr;
    HostBreakpoint* pHead = nullptr;
    DWORD dwPC = 0;
    // These fake handle and message values are only stored and compared, never dereferenced.
    void* const hInstance = reinterpret_cast<void*>(std::uintptr_t{0x1234});
    void* const nMessage = reinterpret_cast<void*>(std::uintptr_t{0xC0DE});
    struct Case {
        WORD nItem;
        void* vp;
        bool bDebuggerItem;  // only a debugging IDE sends it
    };
    const Case cases[] = {
        {AG_ITEM_EXTMENU, &pMenu, true},
        {AG_ITEM_UPDATEALL, &pfnUpdateAll, true},
        {AG_ITEM_HOSTDLGWND, &hDialog, true},
        {AG_ITEM_PARENTWND, ide.Window(), false},
        {AG_ITEM_INSTANCE, hInstance, false},
        {AG_ITEM_BPLIST, &pHead, true},
        {AG_ITEM_PCVAR, &dwPC, false},
        {AG_ITEM_MESSAGE, nMessage, false},
        {AG_ITEM_CALLBACK, reinterpret_cast<void*>(&OtherCallback), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nItem);
        // m_bDownloadOnly is set again before every item, so each case shows on its own whether
        // the item leaves download-only mode.
        g_OzmiInfo.m_bDownloadOnly = 1;
        EXPECT_EQ(0u, AG_Init(AG_INITITEM | c.nItem, c.vp));
        EXPECT_EQ(c.bDebuggerItem ? 0 : 1, g_OzmiInfo.m_bDownloadOnly);
    }
    // Some items write a driver table back through vp: pMenu receives ExtMenu and pfnUpdateAll
    // receives ExtMenuUpdateAll. Others keep the IDE's own pointer, such as &hDialog and &dwPC.
    EXPECT_EQ(static_cast<void*>(ExtMenu), pMenu);
    EXPECT_EQ(&ExtMenuUpdateAll, pfnUpdateAll);
    EXPECT_EQ(&hDialog, _gDrvState.phHostDlgWnd);
    EXPECT_EQ(ide.Window(), _gDrvState.hParentWnd);
    // One instance handle fills both the driver and the resource instance.
    EXPECT_EQ(hInstance, static_cast<void*>(_gDrvState.hDrvInstance));
    EXPECT_EQ(hInstance, static_cast<void*>(_gDrvState.hResInstance));
    EXPECT_EQ(&pHead, _gDrvState.ppHostBpList);
    EXPECT_EQ(&dwPC, _gDrvState.pHostPC);
    EXPECT_EQ(0xC0DEu, _gDrvState.nHostMsg);
    EXPECT_EQ(&OtherCallback, _gDrvState.pfnHostCallback);
    EXPECT_TRUE(ide.Sent().empty());
    EXPECT_TRUE(ide.Posted().empty());
}

TEST_F(HostTest, CodesWithoutActionChangeNothing)
{
    TestIde ide;
    ide.HandOver();
    g_OzmiInfo.m_bDownloadOnly = 1;
    int probe = 0;
    // These item and exec codes answer 0 and have no action. probe staying 0 shows that vp is
    // never written through.
    for (WORD nCode : {WORD(AG_INITITEM | 12), WORD(AG_INITITEM | 13), WORD(AG_INITITEM | 16), WORD(AG_INITITEM | 0x21),
                       WORD(AG_EXECITEM | 1), WORD(0x0500), WORD(0x0007)}) {
        SCOPED_TRACE(nCode);
        EXPECT_EQ(0u, AG_Init(nCode, &probe));
    }
    EXPECT_EQ(0, probe);
    EXPECT_EQ(1, g_OzmiInfo.m_bDownloadOnly);
    EXPECT_EQ(ide.Window(), _gDrvState.hParentWnd);
    EXPECT_EQ(&ide.dwPC, _gDrvState.pHostPC);
    EXPECT_TRUE(ide.Sent().empty());
    EXPECT_TRUE(ide.Calls().empty());
}

TEST_F(HostTest, FeaturesReadZeroOnceConnectClearsThem)
{
    _gDrvState.dwFeatures = 0xFF;
    // Item 1's bit is set in 0xFF. AG_INITFEATURES is the connect, and it clears every bit, so
    // items 0 to 8 all read 0 afterwards.
    EXPECT_EQ(1u, AG_Init(AG_GETFEATURE | 1, nullptr));
    EXPECT_EQ(0u, AG_Init(AG_GETFEATURE | 8, nullptr));  // only items 1-7 have a bit
    AG_Init(AG_INITFEATURES, nullptr);
    for (WORD nItem = 0; nItem <= 8; ++nItem)
        EXPECT_EQ(0u, AG_Init(AG_GETFEATURE | nItem, nullptr)) << nItem;
}

// A connect that failed leaves the driver disconnected (the IDE is told once), and what the IDE asks
// afterwards is refused with the reason instead of running against no board; a read fails at its first
// address. A connect without a set-up says why it did nothing.
TEST_F(HostTest, FailedConnectReportsRegistersNothingAndLeavesTheDriverDisconnected)
{
    TestIde ide;
    ide.HandOver();
    // A connect with no set-up at all answers nonzero, and its reason text is followed by the
    // "FAIL" line.
    EXPECT_NE(0u, AG_Init(AG_INITFEATURES, nullptr));
    EXPECT_EQ((std::vector<std::string>{"The driver has not been set up for a project, so nothing was connected: the "
                                        "project must be opened first.\n",
                                        "FAIL : nE != 0\n"}),
              ide.Texts());
    ide.Clear();
    g_OzmiInfo.m_bSetupFailed = 1;
    // bDisconnected is set beforehand, so the test can show that a failed connect leaves it set.
    _gDrvState.bDisconnected = 1;

    EXPECT_NE(0u, AG_Init(AG_INITFEATURES, nullptr));

    EXPECT_EQ(1, _gDrvState.bDisconnected);
    EXPECT_FALSE(g_OzmiInfo.IsTargetConnected());
    const std::vector<CallbackCall> calls = ide.Calls();
    ASSERT_EQ(1u, calls.size());  // memory slots only: no register view, no "U $"
    EXPECT_EQ(HOST_CB_MEMSLOTS, calls[0].nCode);
    EXPECT_EQ(static_cast<void*>(_gDrvState.MemSlots), calls[0].pArg);
    // The IDE gets two texts: the reason the set-up failed, then the "FAIL" line.
    ASSERT_EQ(2u, ide.Sent().size());
    EXPECT_EQ(HOST_MSG_TEXT, ide.Sent()[0].wParam);
    EXPECT_EQ("The driver could not be set up for the project, so nothing was connected: the message shown when "
              "the project was opened says why.\n",
              ide.Sent()[0].text);
    EXPECT_EQ("FAIL : nE != 0\n", ide.Sent()[1].text);
    EXPECT_EQ(std::vector<WPARAM>{HOST_MSG_DISCONNECTED}, ide.Posted());

    const std::string reason = "The target is not connected: the last connect did not succeed. Connect again.\n";
    ide.Clear();
    HostAddress a{};
    a.Adr = 0x01000000;
    BYTE abBuf[4] = {};
    EXPECT_EQ(AG_REFUSED, AG_MemAcc(AG_READ, abBuf, &a, sizeof abBuf));
    // The refused read reports its first address, 0x01000000, as the error address.
    EXPECT_EQ(0x01000000u, a.ErrAdr);
    EXPECT_EQ(0u, AG_GoStep(AG_GOSTEP_STEPS, 1, &a));
    EXPECT_NE(0u, AG_Init(AG_EXECITEM | AG_RESET, nullptr));
    const std::vector<std::string> told(3, reason);
    std::vector<std::string> texts = ide.Texts();
    // The read, the step and the reset each add the reason once. The single "FAIL" line comes
    // last, after the reset, which is the only one of the three calls that answers nonzero.
    ASSERT_EQ(4u, texts.size());
    EXPECT_EQ("FAIL : nE != 0\n", texts.back());
    texts.pop_back();
    EXPECT_EQ(told, texts);
    // Told once: neither the calls after the failure nor the hand-over before the next connect repeat
    // it; the next connect that fails is news again.
    ide.HandOver();
    EXPECT_TRUE(ide.Posted().empty());
    AG_Init(AG_INITFEATURES, nullptr);
    // The second failed connect posts HOST_MSG_DISCONNECTED again.
    EXPECT_EQ(std::vector<WPARAM>{HOST_MSG_DISCONNECTED}, ide.Posted());
}

TEST_F(HostTest, FlashItemsReportTheirResult)
{
    TestIde ide;
    ide.HandOver();
    g_OzmiInfo.m_bSetupFailed = 1;  // nothing to download with, and no connection
    const std::vector<std::string> told = {"The target is not connected, so nothing was downloaded. Connect again.\n",
                                           "FAIL : nE != 0\n"};
    for (WORD nItem : {AG_ITEM_FLASHERASE, AG_ITEM_FLASHLOAD}) {
        SCOPED_TRACE(nItem);
        // The texts are cleared for each item, so erase and load are each checked to tell the
        // reason once, followed by the "FAIL" line.
        ide.Clear();
        EXPECT_NE(0u, AG_Init(AG_INITITEM | nItem, nullptr));
        EXPECT_EQ(told, ide.Texts());
    }
}

// AG_Init has no entry test: while the driver is disconnected, every call stops the target on its way
// out, closes the trace and tells the IDE.
TEST_F(HostTest, CallsWhileDisconnectedStopTheTargetAndTellTheIde)
{
    platform::ScopedTempFolder folder;
    gstrOutputFolder = folder.Path() + "/";
    // With the main log on, entries are traced to TargetDllMess.txt in gstrOutputFolder, which
    // here is a fresh temporary folder.
    g_OzmiInfo.m_MainLog.SetEnable(true);
    TestIde ide;
    ide.HandOver();
    ConnectTarget();
    // Setting the flag after a connect marks the driver as disconnected while the session is still
    // open.
    _gDrvState.bDisconnected = 1;

    // Item 16 has no action of its own, but the disconnected state is enough to end the session,
    // close the trace and post HOST_MSG_DISCONNECTED.
    EXPECT_EQ(0u, AG_Init(AG_INITITEM | 16, nullptr));

    EXPECT_FALSE(g_OzmiInfo.IsTargetConnected());
    EXPECT_FALSE(TraceIsOpen());
    EXPECT_EQ(std::vector<WPARAM>{HOST_MSG_DISCONNECTED}, ide.Posted());
    std::string text;
    ASSERT_TRUE(platform::ReadFileBytes(gstrOutputFolder + "TargetDllMess.txt", text));
    // The code 00000310 is AG_INITITEM | 16 in the trace. The raw bytes end their line in CR LF.
    EXPECT_NE(std::string::npos, text.find("AG_Init :driver is disconnected nCode = 00000310 ;; *vp = 0 \r\n"));
}

TEST_F(HostTest, UninitBeforeConnectChangesNothing)
{
    TestIde ide;
    ide.HandOver();
    auto project = std::make_unique<HostProjectRecord>();
    std::strcpy(project->szOptions, "-S2");
    DllHx3Cap(2, project.get());
    // OptValues {1, 9600, 3} are what uninit would write back as options. Before a connect they
    // are not written, so "-S2" stays.
    _gDrvState.OptValues = {1, 9600, 3};

    EXPECT_EQ(0u, AG_Init(AG_EXECITEM | AG_UNINIT, nullptr));

    EXPECT_EQ(0, _gDrvState.bDisconnected);
    EXPECT_STREQ("-S2", project->szOptions);
    EXPECT_TRUE(ide.Sent().empty());
    EXPECT_TRUE(ide.Posted().empty());
}

// These record calls to the close hook. They are file-level so that a plain function pointer can
// reach them, and each test resets s_nCloses before use.
ExtMenuDialog* s_pClosed = nullptr;
int s_nCloses = 0;
void RecordClose(ExtMenuDialog* pDialog)
{
    s_pClosed = pDialog;
    ++s_nCloses;
}

TEST_F(HostTest, UninitDisconnectsAndEveryEntryRefusesUntilConnect)
{
    TestIde ide;
    ide.HandOver();
    auto project = std::make_unique<HostProjectRecord>();
    DllHx3Cap(2, project.get());
    _gDrvState.OptValues = {1, 9600, 3};
    ConnectTarget();
    g_DialogLinks.pfnCloseTouchWatch = &RecordClose;
    s_nCloses = 0;
    // Giving the dialog a window makes it count as open, so uninit must close it exactly once.
    ExtMenu[0].pDialog->hWnd = ide.Window();

    EXPECT_EQ(0u, AG_Init(AG_EXECITEM | AG_UNINIT, nullptr));

    EXPECT_EQ(1, _gDrvState.bDisconnected);
    EXPECT_FALSE(g_OzmiInfo.IsTargetConnected());
    // The option values are written in order as -S, -B and -O: {1, 9600, 3} gives "-S1 -B9600
    // -O3".
    EXPECT_STREQ("-S1 -B9600 -O3", project->szOptions);
    EXPECT_EQ(1, s_nCloses);
    EXPECT_EQ(ExtMenu[0].pDialog, s_pClosed);
    EXPECT_EQ(std::vector<WPARAM>{HOST_MSG_DISCONNECTED}, ide.Posted());

    // Refused calls answer their refusal and change nothing.
    ide.Clear();
    BYTE abBuf[4] = {0xAA, 0xAA, 0xAA, 0xAA};
    HostAddress a{};
    a.Adr = 0x01000000;
    a.ErrAdr = 0x5555;
    a.nLen = 4;
    DWORD dwAdr = 0xFF000000;
    HostBreakpoint bp{};
    ide.dwPC = 0x77;
    EXPECT_EQ(AG_REFUSED, AG_MemAcc(AG_READ, abBuf, &a, 4));
    EXPECT_EQ(AG_REFUSED, AG_MemAtt(AG_MEMMAP, 0, &a));
    EXPECT_EQ(AG_REFUSED, AG_AllReg(AG_READ, nullptr));
    EXPECT_EQ(AG_REFUSED, AG_RegAcc(AG_READ, 0, abBuf));
    // While disconnected, AG_BpInfo answers 0, where a connected driver answers AG_NOATTRIBUTE,
    // and AG_BreakFunc answers null.
    EXPECT_EQ(0u, AG_BpInfo(1, &dwAdr));
    EXPECT_EQ(nullptr, AG_BreakFunc(1, 0, &dwAdr, &bp));
    EXPECT_EQ(0u, AG_GoStep(AG_GOSTEP_STEPS, 1, &a));
    EXPECT_EQ(0u, AG_Serial(1, 1, 2, nullptr));
    EXPECT_EQ(0u, AG_HistFunc(0, 0, 0, 0));
    EXPECT_EQ(0x01000000u, a.ErrAdr);  // the read failed at its first address
    EXPECT_EQ(0xAA, abBuf[0]);
    EXPECT_EQ(0x77u, ide.dwPC);
    EXPECT_TRUE(ide.Sent().empty());
    EXPECT_TRUE(ide.Posted().empty());

    // The next connect opens the session again; with no board here it fails, which leaves the driver
    // disconnected for that reason.
    AG_Init(AG_INITFEATURES, nullptr);
    // The failed connect records its own reason as the session's end, eSessionConnectFailed.
    EXPECT_EQ(eSessionConnectFailed, _gDrvState.nSessionEnd);
}

TEST_F(HostTest, ResetSendsScopeAndPrintsTheFunctionList)
{
    TestIde ide;
    ide.HandOver();
    CHaltedBoard board;
    ide.Functions.push_back({"Blinky", "main.c", "main", 0x10, 0x2F, {}});
    // An entry of all nulls is printed with empty names and zero addresses, as the third expected
    // line shows.
    ide.Functions.push_back({nullptr, nullptr, nullptr, 0, 0, {}});

    EXPECT_EQ(0u, AG_Init(AG_EXECITEM | AG_RESET, nullptr));

    EXPECT_EQ(0, g_OzmiInfo.m_bDownloadOnly);
    const std::vector<std::string> expected = {
        "dasm....OK.\n",
        "ADGI: \\\\Blinky\\main.c\\main(): lowPC=0x00000010, higPC=0x0000002F\n",
        "ADGI: \\\\\\\\(): lowPC=0x00000000, higPC=0x00000000\n",
    };
    EXPECT_EQ(expected, ide.Texts());
    const std::vector<CallbackCall> calls = ide.Calls();
    // One scope call with its text, then three function-list calls.
    ASSERT_EQ(4u, calls.size());
    EXPECT_EQ(HOST_CB_SCOPE, calls[0].nCode);
    EXPECT_EQ("01000B1C", calls[0].text);
    for (std::size_t i = 1; i < 4; ++i)
        EXPECT_EQ(HOST_CB_FUNCLIST, calls[i].nCode);
}

TEST_F(HostTest, ResetWithoutWindowOnlyLeavesDownloadOnlyMode)
{
    TestIde ide;
    EXPECT_EQ(0u, AG_Init(AG_INITITEM | AG_ITEM_CALLBACK, reinterpret_cast<void*>(&OtherCallback)));
    // With no window handed over, reset only clears download-only mode and makes no callback, even
    // though a callback is set.
    EXPECT_EQ(0u, AG_Init(AG_EXECITEM | AG_RESET, nullptr));
    EXPECT_EQ(0, g_OzmiInfo.m_bDownloadOnly);
    EXPECT_TRUE(ide.Calls().empty());
    EXPECT_TRUE(ide.Sent().empty());
}

TEST_F(HostTest, ExtensionMenuLinksToTheTouchWatchDialog)
{
    static int nUpdates = 0;
    static ExtMenuRow* pToggled = nullptr;
    g_DialogLinks.pfnUpdateTouchWatch = [] { ++nUpdates; };
    g_DialogLinks.pfnToggleTouchWatch = [](ExtMenuRow* pRow) { pToggled = pRow; };
    g_DialogLinks.pfnCloseTouchWatch = &RecordClose;
    s_nCloses = 0;

    EXPECT_STREQ("Display Touch Key AP and Run ", ExtMenu[0].pszText);
    EXPECT_EQ(EXTMENU_ITEM, ExtMenu[0].nKind);
    EXPECT_EQ(EXTMENU_END, ExtMenu[1].nKind);
    const RECT& rc = ExtMenu[0].pDialog->rcPlace;
    // All four edges of the dialog's place start at -1.
    EXPECT_EQ((std::vector<int>{-1, -1, -1, -1}), (std::vector<int>{rc.left, rc.top, rc.right, rc.bottom}));

    ExtMenu[0].pfnHandler(&ExtMenu[0]);
    EXPECT_EQ(&ExtMenu[0], pToggled);
    ExtMenuUpdateAll();
    EXPECT_EQ(1, nUpdates);
    // No dialog has a window here, so nothing is closed and the hook is never called.
    ExtMenuCloseAll();  // no dialog open
    EXPECT_EQ(0, s_nCloses);
}

// The codes of the "AG_Init : nCode = ..." lines of a trace, in order.
std::vector<std::string> TracedInitCodes(const std::string& text)
{
    std::vector<std::string> codes;
    const std::string prefix = "AG_Init : nCode = ";
    // Each match yields the eight hex digits after the prefix: "AG_Init : nCode = 0000030A ;;"
    // gives "0000030A". The start and end lines write "(nCode =" and do not match.
    for (std::size_t at = text.find(prefix); at != std::string::npos; at = text.find(prefix, at + 1))
        codes.push_back(text.substr(at + prefix.size(), 8));
    return codes;
}

TEST_F(HostTest, TraceFileRecordsEveryEntryUntilTheDisconnect)
{
    platform::ScopedTempFolder folder;
    gstrOutputFolder = folder.Path() + "/";
    const std::string tracePath = gstrOutputFolder + "TargetDllMess.txt";
    TestIde ide;
    // The trace opens only once the main log is enabled, so this first hand-over leaves no file.
    ide.HandOver();  // before the main log is on: nothing traced, no file
    EXPECT_FALSE(platform::FileExists(tracePath));

    g_OzmiInfo.m_MainLog.SetEnable(true);
    ide.HandOver();
    AG_Init(AG_GETFEATURE | 1, nullptr);
    HostAddress a{};
    a.Adr = 0xF3000000;
    a.nLen = 0x100;
    AG_MemAtt(AG_MEMMAP, 0, &a);
    ConnectTarget();
    AG_Init(AG_EXECITEM | AG_UNINIT, nullptr);
    // The trace has counted 7 calls by the time uninit closes it.
    EXPECT_EQ(7u, _gDrvState.nTraceCalls);
    AG_Init(AG_INITFEATURES, nullptr);  // the trace stays closed for the rest of the load
    EXPECT_EQ(7u, _gDrvState.nTraceCalls);

    std::string raw;
    ASSERT_TRUE(platform::ReadFileBytes(tracePath, raw));
    // The raw bytes hold the " \r\n" endings of a text-mode write. Reading the file through
    // TextFile in "r" mode gives the '\n' lines that the expected strings use.
    EXPECT_NE(std::string::npos, raw.find(" \r\n"));  // written in text mode
    std::string text;
    platform::TextFile file;
    ASSERT_TRUE(file.Open(tracePath, "r"));
    ASSERT_TRUE(file.ReadAll(text));

    const std::vector<std::string> handOver = {"0000030A", "00000311", "00000312", "0000030F",
                                               "0000030E", "00000201", "0000040C"};
    EXPECT_EQ(handOver, TracedInitCodes(text));
    // The window pointer appears in the trace as uppercase hex via PRIXPTR, with no padding.
    const std::string window = platform::Format("%" PRIXPTR, reinterpret_cast<std::uintptr_t>(ide.Window()));
    const std::string firstCall = "AG_Init : nCode = 0000030A ;; *vp = " + window + " \n" +
        "AG_Init : start AG_INITITEM (nCode = 0000030A ;; *vp = " + window + " )\n" +
        "AG_Init : end AG_INITITEM (nCode = 0000030A ;; *vp = " + window + ") \n";
    EXPECT_EQ(0u, text.find(firstCall));
    const std::string memAtt = platform::Format("AG_MemAtt : start  (nCode = 00000001 ;; nAttr = 0 ;; *pA = %" PRIXPTR
                                                ")\nAG_MemAtt : AG_MEMMAP  (nCode = 00000001 ;; nAttr = 0 ;; pA->Adr = "
                                                "F3000000 ;; pA->nLen = 100)\n",
                                                reinterpret_cast<std::uintptr_t>(&a));
    EXPECT_NE(std::string::npos, text.find(memAtt));
    const std::string uninit = "AG_Init : start AG_EXECITEM (nCode = 0000040C ;; *vp = 0 )\n"
                               "AG_Init : start AG_EXECITEM AG_UNINIT(nCode = 0000040C ;; *vp = 0 )\n"
                               "AG_Init : end AG_EXECITEM (nCode = 0000040C ;; *vp = 0) \n"
                               "AG_Init :driver is disconnected nCode = 0000040C ;; *vp = 0 \n";
    ASSERT_GE(text.size(), uninit.size());
    // The trace ends with uninit's lines, the last being the disconnect note. Nothing after the
    // close, including the connect, was appended.
    EXPECT_EQ(uninit, text.substr(text.size() - uninit.size()));
}

}  // namespace
}  // namespace hosttest
