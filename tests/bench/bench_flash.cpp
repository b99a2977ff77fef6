// A 64 KB flash download (the IDE's items 19 and 20 after the connect: program, verify, configuration,
// final reset) through the simulated board program. Reported: the download's time against the time of
// the bare transfers it makes (the driver's own overhead as a ratio), the waits the flow asks for
// (taken on an injected clock, so they cost no real time), and the exchanges against the least the
// protocol allows (one code write and one code read of the 64 KB).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>

#include "FlashTestSession.h"
#include "TestEnv.h"
#include "ice/SharedDeviceTable.h"
#include "ice/SimBoardProcess.h"
#include "ice/transport/IceRecorder.h"
#include "ice/transport/SimSocketTransport.h"
#include "platform/Clock.h"
#include "platform/Folder.h"
#include "platform/Format.h"
#include "platform/TempFolder.h"
#include "platform/TextFile.h"

namespace {

constexpr UINT kFlashSize = 0x10000;
constexpr UINT kCodeEnd = 0xFFEF;
constexpr double kLeastExchanges = 2;

// Forwards to another transport and adds up the time its exchanges take.
class CTimedTransport : public CIceTransport {
public:
    explicit CTimedTransport(std::shared_ptr<CIceTransport> pInner) : m_pInner(std::move(pInner)) { }
    std::vector<IceDrive> ListDrives() override { return m_pInner->ListDrives(); }
    int Open(const IceDrive& drive) override { return m_pInner->Open(drive); }
    void Close(int nConn) override { m_pInner->Close(nConn); }
    BOOL Exchange(int nConn, const BYTE abCdb[16], IceDataDir dir, BYTE* pData, DWORD dwLen, DWORD dwTimeoutMs) override
    {
        const auto t0 = std::chrono::steady_clock::now();
        const BOOL bOk = m_pInner->Exchange(nConn, abCdb, dir, pData, dwLen, dwTimeoutMs);
        m_dTotal += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        return bOk;
    }
    double m_dTotal = 0;  // seconds

private:
    std::shared_ptr<CIceTransport> m_pInner;
};

// A program filling the code area, with the debug vector's reserved bytes left free.
std::string MakeHex(UINT nVector)
{
    std::string text;
    for (UINT a = 0; a <= kCodeEnd; a += 16) {
        const UINT n = std::min<UINT>(16, kCodeEnd + 1 - a);
        std::vector<BYTE> data;
        for (UINT i = 0; i < n; ++i)
            if (a + i < nVector || a + i >= nVector + 8)
                data.push_back(static_cast<BYTE>((a + i) * 13 + ((a + i) >> 8)));
        if (data.size() != n)
            continue;
        unsigned sum = n + (a >> 8) + (a & 0xFF);
        text += platform::Format(":%02X%04X00", n, a);
        for (BYTE b : data) {
            text += platform::Format("%02X", b);
            sum += b;
        }
        text += platform::Format("%02X\n", (0x100 - (sum & 0xFF)) & 0xFF);
    }
    return text + ":00000001FF\n";
}

void BM_Download64K(benchmark::State& state)
{
    CSimBoards boards({"identity = POMRA-51C\nchip_id = 0x7A1001\nflash_size = 0x10000\nopt_saddr = 0xFFFE\n"
                       "option_bytes = 00 03\n"});
    if (!boards.Ready()) {
        state.SkipWithError("pomra-sim did not start");
        return;
    }
    auto pTimed = std::make_shared<CTimedTransport>(
        std::make_shared<CSimSocketTransport>(ParseSimBoardList(boards.BoardList().c_str())));
    auto pRecorder = std::make_shared<CIceRecorder>(pTimed);
    IceLibSetTransport(pRecorder);
    platform::FakeClock clock;
    platform::ScopedClock useClock(clock);
    platform::ScopedTempFolder tmp("hxbench");
    // The download journal goes into a state folder of the benchmark's own.
    platform::CreateFolder(tmp / "state");
    ::setenv("XDG_STATE_HOME", (tmp / "state").c_str(), 1);

    flashtest::CFlashTestSession session;
    if (!session.SetUpChip("OZ51F60")) {
        state.SkipWithError("the synthetic chip data are missing (build the chipdata target)");
        return;
    }
    // OZ51F60 grown to 64 KB of flash, its option bytes at the top.
    session.m_Chip.unFlashSize = kFlashSize;
    session.m_Chip.unCodeEndAddr = kCodeEnd;
    session.m_Chip.OPT_SADDR = 0xFFFE;
    session.m_strOutputBase = tmp / "big";
    platform::WriteTextFile(tmp / "big.hex", MakeHex(session.m_Chip.VECTOR));
    session.m_bDownloadRequested = 1;

    double dTransfers = 0;
    double dTotal = 0;
    std::uint64_t nSleptMs = 0;
    std::map<std::string, int> byCommand;
    size_t nExchanges = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The chip ID in bytes 0-2 of the information area, which ROM type 6 reads by its writer sub-mode.
        boards.Ctl(0, "poke nvr 0 7A 10 01");
        const bool bConnected = !session.InitTarget() && session.PrepareDownloadImage();
        pRecorder->Clear();
        pTimed->m_dTotal = 0;
        const std::uint64_t nSlept0 = clock.SleptMs();
        state.ResumeTiming();

        const auto t0 = std::chrono::steady_clock::now();
        const bool bOk = bConnected && session.InitDevFlash() == 0 && session.FlashLoad() == 0;
        dTotal += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();

        state.PauseTiming();
        if (!bOk) {
            state.SkipWithError("the download failed");
            state.ResumeTiming();
            break;
        }
        dTransfers += pTimed->m_dTotal;
        nSleptMs = clock.SleptMs() - nSlept0;
        const auto records = pRecorder->Records();
        nExchanges = records.size();
        byCommand.clear();
        for (const auto& r : records)
            ++byCommand[platform::Format("%c%u", r.abCdb[0] == 0xD3 ? 'R' : 'W', r.abCdb[6])];
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kCodeEnd);
    state.counters["exchanges"] = static_cast<double>(nExchanges);
    state.counters["ratio_to_least"] = static_cast<double>(nExchanges) / kLeastExchanges;
    state.counters["transfer_share"] = dTotal > 0 ? dTransfers / dTotal : 0;
    state.counters["overhead_ratio"] = dTransfers > 0 ? dTotal / dTransfers : 0;
    state.counters["waits_ms"] = static_cast<double>(nSleptMs);
    static bool s_bListed = false;
    if (!s_bListed && !byCommand.empty()) {
        std::string list;
        for (const auto& [name, n] : byCommand)
            list += platform::Format(" %s=%d", name.c_str(), n);
        std::printf("exchanges of one download:%s\n", list.c_str());
        s_bListed = true;
    }

    session.m_Ice.API_OZ4710_StopTarget();
    IceLibSetTransport(nullptr);
    SharedDeviceTable().Detach();
    ::unsetenv("XDG_STATE_HOME");
}
BENCHMARK(BM_Download64K)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    UsePrivateSharedMemory();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
