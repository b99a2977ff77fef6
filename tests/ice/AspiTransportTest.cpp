// The Windows 98 / ME path: the version codes, the ASPI start-up against a fake library made of plain
// functions, and the execute request with its millisecond poll.
#include <gtest/gtest.h>

#include "WinTransportFakes.h"
#include "ice/transport/WindowsVersion.h"

using wintest::CFakeAspiOps;
using wintest::FakeAspi;
using wintest::g_fake;

namespace {

// Holds one fake operations object per test; the fake library's answers live in the global g_fake,
// which each test starts from its defaults.
class AspiTest : public ::testing::Test {
protected:
    // Resetting in both SetUp and TearDown keeps statuses, recorded commands and poll settings of
    // one test out of any test that runs after it.
    void SetUp() override { g_fake = FakeAspi{}; }
    void TearDown() override { g_fake = FakeAspi{}; }
    std::shared_ptr<CFakeAspiOps> m_pOps = std::make_shared<CFakeAspiOps>();
};

// --- the version source ---------------------------------------------------------------------------

class CFakeVersion : public CWindowsVersionSource {
public:
    DWORD dwPlatform = 0, dwMajor = 0, dwMinor = 0;
    bool bExtendedFails = false;
    bool bPlainFails = false;
    // Each record size passed to GetVersionEx, in call order, so a test can see which record forms
    // were tried and how often.
    std::vector<DWORD> vecSizes;

    BOOL GetVersionEx(OSVERSIONINFOA* p) override
    {
        vecSizes.push_back(p->dwOSVersionInfoSize);
        // Only the extended record's size counts as extended; any other size is governed by the
        // plain record's failure switch.
        const bool bExtended = p->dwOSVersionInfoSize == sizeof(OSVERSIONINFOEXA);
        if (bExtended ? bExtendedFails : bPlainFails)
            return FALSE;
        p->dwPlatformId = dwPlatform;
        p->dwMajorVersion = dwMajor;
        p->dwMinorVersion = dwMinor;
        return TRUE;
    }
};

}  // namespace

// Only 4.10 and 4.90 on the 9x platform use ASPI; every other pair, including 4.10 under NT and
// 5.0 under the 9x platform, maps to an NT kind or WINOS_OTHER.
TEST(WindowsVersion, CodesOfTheKnownVersions)
{
    const struct {
        DWORD dwPlatform, dwMajor, dwMinor;
        int nKind;
        bool bAspi;
    } cases[] = {
        {VER_PLATFORM_WIN32_WINDOWS, 4, 10, WINOS_98, true},
        {VER_PLATFORM_WIN32_WINDOWS, 4, 90, WINOS_ME, true},
        {VER_PLATFORM_WIN32_WINDOWS, 4, 0, WINOS_OTHER, false},  // Windows 95
        {VER_PLATFORM_WIN32_NT, 4, 10, WINOS_OTHER, false},
        {VER_PLATFORM_WIN32_NT, 4, 0, WINOS_OTHER, false},  // NT 4
        {VER_PLATFORM_WIN32_NT, 5, 0, WINOS_2000, false},
        {VER_PLATFORM_WIN32_NT, 5, 1, WINOS_XP, false},
        {VER_PLATFORM_WIN32_NT, 5, 2, WINOS_OTHER, false},
        {VER_PLATFORM_WIN32_NT, 6, 0, WINOS_VISTA, false},
        {VER_PLATFORM_WIN32_NT, 6, 1, WINOS_OTHER, false},
        {VER_PLATFORM_WIN32_NT, 10, 0, WINOS_OTHER, false},
        {VER_PLATFORM_WIN32_WINDOWS, 5, 0, WINOS_OTHER, false},
    };
    for (const auto& c : cases) {
        CFakeVersion v;
        v.dwPlatform = c.dwPlatform;
        v.dwMajor = c.dwMajor;
        v.dwMinor = c.dwMinor;
        const int nKind = IceLibGetOsKind(v);
        EXPECT_EQ(nKind, c.nKind) << c.dwPlatform << " " << c.dwMajor << "." << c.dwMinor;
        EXPECT_EQ(IceLibUsesAspi(nKind), c.bAspi);
        // When the extended request succeeds it is the only one made, with the 156-byte extended
        // record.
        EXPECT_EQ(v.vecSizes, std::vector<DWORD>{156});
    }
}

TEST(WindowsVersion, PlainRecordWhenTheExtendedOneIsRefused)
{
    CFakeVersion v;
    v.dwPlatform = VER_PLATFORM_WIN32_WINDOWS;
    v.dwMajor = 4;
    v.dwMinor = 10;
    v.bExtendedFails = true;
    EXPECT_EQ(IceLibGetOsKind(v), WINOS_98);
    // A refused extended request is followed by one plain request with the 148-byte record, whose
    // version still gives WINOS_98.
    EXPECT_EQ(v.vecSizes, (std::vector<DWORD>{156, 148}));
    v.bPlainFails = true;
    // With both record forms refused the kind falls back to WINOS_OTHER.
    EXPECT_EQ(IceLibGetOsKind(v), WINOS_OTHER);
    // This machine is an NT system: it never takes the ASPI path.
    EXPECT_FALSE(IceLibUsesAspi(IceLibGetOsKind()));
}

// The default fake library starts with 17 adapters and 16 targets, after exactly one adapter
// inquiry and one time-out setting, in that order.
TEST_F(AspiTest, StartUpChecksTheLibrary)
{
    CAspiTransport t(m_pOps);
    ASSERT_TRUE(t.Start());
    EXPECT_TRUE(t.IsStarted());
    EXPECT_TRUE(m_pOps->bLoaded);
    EXPECT_EQ(t.AdapterCount(), 17);  // raised to 17
    EXPECT_EQ(t.TargetsPerAdapter(), 16);
    EXPECT_EQ(g_fake.vecCommands, (std::vector<BYTE>{ASPI_SC_HA_INQUIRY, ASPI_SC_GETSET_TIMEOUTS}));

    const struct {
        DWORD dwSupportInfo;
        BYTE byTargets;
        BYTE byAdapters, byTargetsKept;
    } cases[] = {{0xE800, 8, 17, 8}, {0x0114, 12, 20, 8}, {0x01FF, 0, 255, 8}};
    for (const auto& c : cases) {
        g_fake.dwSupportInfo = c.dwSupportInfo;
        g_fake.byTargets = c.byTargets;
        ASSERT_TRUE(t.Start());
        EXPECT_EQ(t.AdapterCount(), c.byAdapters);
        EXPECT_EQ(t.TargetsPerAdapter(), c.byTargetsKept);
    }
    // Each start-up unloads the library it loaded before.
    EXPECT_EQ(m_pOps->nLoads, 4);
    // Four starts, one before the loop and three in it, load four times and unload three times.
    EXPECT_EQ(m_pOps->nUnloads, 3);
}

// Every start-up failure, whether no library, a missing entry point, a refused or pending support
// word or a failed adapter inquiry, must leave nothing loaded and refuse later drive listing and
// exchanges.
TEST_F(AspiTest, EachStartUpFailureUnloadsTheLibrary)
{
    const struct {
        const char* pszName;
        bool bLoadable;
        const char* pszMissing;
        DWORD dwSupportInfo;
        BYTE byHaStatus;
    } cases[] = {
        {"library missing", false, nullptr, 0x0102, ASPI_SS_COMP},
        {"no support info", true, "GetASPI32SupportInfo", 0x0102, ASPI_SS_COMP},
        {"no send command", true, "SendASPI32Command", 0x0102, ASPI_SS_COMP},
        {"support status", true, nullptr, 0x0402, ASPI_SS_COMP},
        {"pending support", true, nullptr, 0x0002, ASPI_SS_COMP},
        {"adapter inquiry", true, nullptr, 0x0102, 0x81},
    };
    for (const auto& c : cases) {
        // The fixture resets g_fake only per test, so each case clears it itself before setting
        // its own statuses.
        g_fake = FakeAspi{};
        g_fake.dwSupportInfo = c.dwSupportInfo;
        g_fake.byHaStatus = c.byHaStatus;
        auto pOps = std::make_shared<CFakeAspiOps>();
        pOps->bLoadable = c.bLoadable;
        if (c.pszMissing)
            pOps->mapSymbols.erase(c.pszMissing);
        CAspiTransport t(pOps);
        EXPECT_FALSE(t.Start()) << c.pszName;
        EXPECT_FALSE(t.IsStarted()) << c.pszName;
        EXPECT_FALSE(pOps->bLoaded) << c.pszName;
        EXPECT_TRUE(t.ListDrives().empty()) << c.pszName;
        const BYTE abCdb[16] = {0xD2};
        EXPECT_FALSE(t.Exchange(0, abCdb, IceDataDir::None, nullptr, 0, 90000)) << c.pszName;
        // A loadable library is expected to have been unloaded twice by this point, a library that
        // never loaded not at all.
        EXPECT_EQ(pOps->nUnloads, c.bLoadable ? 2 : 0) << c.pszName;
    }
}

TEST_F(AspiTest, ExecuteRequestFields)
{
    CAspiTransport t(m_pOps);
    ASSERT_TRUE(t.Start());
    const BYTE abCdb[16] = {0xD3, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    std::vector<BYTE> vecIn(64, 0);
    BYTE abOut[2] = {1, 2};
    const struct {
        IceDataDir dir;
        BYTE* pData;
        DWORD dwLen;
        BYTE byFlags;
    } cases[] = {
        {IceDataDir::In, vecIn.data(), 64, ASPI_SRB_DIR_IN},
        {IceDataDir::In, nullptr, 0, 0},
        {IceDataDir::Out, abOut, 2, ASPI_SRB_DIR_OUT},
        {IceDataDir::Out, nullptr, 0, ASPI_SRB_DIR_OUT},
        {IceDataDir::None, nullptr, 0, 0},
    };
    for (const auto& c : cases) {
        // The test expects 0x030201 to address target 1, adapter 2 and LUN 3: the low byte is the
        // target, the next the adapter, the third the LUN.
        EXPECT_TRUE(t.Exchange(0x030201, abCdb, c.dir, c.pData, c.dwLen, 90000));
        const AspiExecScsiCmd& r = g_fake.lastExec;
        EXPECT_EQ(r.byCmd, ASPI_SC_EXEC_SCSI_CMD);
        EXPECT_EQ(r.byHaId, 2);
        EXPECT_EQ(r.byTarget, 1);
        EXPECT_EQ(r.byLun, 3);
        // The in-direction flag is set only when a buffer is given, while the out flag is set even
        // for an empty out transfer.
        EXPECT_EQ(r.byFlags, c.byFlags) << static_cast<int>(c.dir) << " " << c.dwLen;
        EXPECT_EQ(r.dwBufLen, c.dwLen);
        EXPECT_EQ(r.pBuf, c.pData);
        EXPECT_EQ(r.bySenseLen, 0);
        // Twelve of the sixteen command bytes are sent; the last four stay zero in the request.
        EXPECT_EQ(r.byCdbLen, 12);
        EXPECT_EQ(std::memcmp(r.abCdb, abCdb, 12), 0);
        EXPECT_EQ(r.abCdb[12] | r.abCdb[13] | r.abCdb[14] | r.abCdb[15], 0);  // not sent
        EXPECT_EQ(r.pPostProc, nullptr);
    }
    // The fake library fills the last byte of an in buffer, showing the caller's buffer itself was
    // used.
    EXPECT_EQ(vecIn[63], 0xAB);
    EXPECT_TRUE(m_pOps->vecSleeps.empty());  // done at once: no poll

    // A status other than complete fails the exchange, and after Stop the exchange is refused even
    // with a complete status.
    g_fake.byExecStatus = 0x04;  // SS_ERR
    EXPECT_FALSE(t.Exchange(0, abCdb, IceDataDir::In, vecIn.data(), 64, 90000));
    t.Stop();
    g_fake.byExecStatus = ASPI_SS_COMP;
    EXPECT_FALSE(t.Exchange(0, abCdb, IceDataDir::In, vecIn.data(), 64, 90000));  // not started
}

TEST_F(AspiTest, PollEveryMillisecondUpToTheTimeout)
{
    CAspiTransport t(m_pOps);
    ASSERT_TRUE(t.Start());
    const BYTE abCdb[16] = {0xD2};
    // Each poll sleeps 1 ms and the table counts 1000 polls per second of time-out, so 1500 ms
    // gives 2000 polls; a zero time-out fails a pending request without polling.
    const struct {
        DWORD dwTimeoutMs;
        int nCompleteAfter;
        BOOL bResult;
        size_t nSleeps;
    } cases[] = {
        {90000, -1, FALSE, 90000},  // still pending after 1000 polls a second
        {90000, 5, TRUE, 5},       {1500, -1, FALSE, 2000},
        {0, -1, FALSE, 0},          // no time-out: no poll, and a pending request fails
        {4294967295u, 3, TRUE, 3},  // the longest time-out
    };
    for (const auto& c : cases) {
        m_pOps->vecSleeps.clear();
        g_fake.byExecStatus = ASPI_SS_PENDING;
        g_fake.nCompleteAfter = c.nCompleteAfter;
        // An nCompleteAfter of -1 keeps the request pending through every poll; a non-negative
        // count completes it after that many polls, which is also the number of sleeps.
        EXPECT_EQ(t.Exchange(0, abCdb, IceDataDir::None, nullptr, 0, c.dwTimeoutMs), c.bResult) << c.dwTimeoutMs;
        EXPECT_EQ(m_pOps->vecSleeps.size(), c.nSleeps) << c.dwTimeoutMs;
        for (DWORD d : m_pOps->vecSleeps)
            ASSERT_EQ(d, 1u);
        // A request still pending is aborted and left to the library.
        EXPECT_EQ(g_fake.vecCommands.back() == ASPI_SC_ABORT_SRB, c.nCompleteAfter < 0) << c.dwTimeoutMs;
        if (c.nCompleteAfter < 0) {
            // The abort names the same request block the library left pending.
            EXPECT_EQ(g_fake.pAborted, g_fake.pPending);
        }
    }
}
