// 64 KB of code written and read back through the simulated board program, as a flash download and
// its verify would: bytes per second, exchanges per round, and their ratio to the least the command
// sequence needs. From ICE mode that least is 9 exchanges for this chip's ROM type (12): the area
// selection (SetNVR 0) and the writer-mode entry (sub-mode 40), each with the error-code read that is
// the board's verdict on it, one code write (64 KB is 1,024 blocks: within the code form's length and
// the 66,048 bytes one exchange carries) and its verdict (the busy case among them), and the code read,
// which the command layer always sends twice, with the verdict on the second. The driver object's log
// takes the verdicts' codes instead of asking again.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "ice/COzDriver.h"
#include "ice/IceProtocol.h"
#include "ice/SharedDeviceTable.h"
#include "ice/SimBoardProcess.h"
#include "ice/TestSession.h"
#include "ice/transport/IceRecorder.h"
#include "ice/transport/SimSocketTransport.h"

COzDriver DevOZ4710ICE;

namespace {

constexpr UINT kCodeSize = 0x10000;
static_assert(IceBlockCount(kCodeSize) * ICE_BLOCK_SIZE <= ICE_MAX_DATA_LENGTH, "one exchange carries 64 KB");
// Area and entry with their verdicts, write and its verdict, read twice and the verdict.
constexpr double kLeastExchanges = 4 + 2 + 3;

void BM_WriteAndReadBack64K(benchmark::State& state)
{
    CSimBoards boards({"flash_size = 0x10000\nopt_saddr = 0xFFF8\n"});
    if (!boards.Ready()) {
        state.SkipWithError("pomra-sim did not start");
        return;
    }
    auto pRecorder = std::make_shared<CIceRecorder>(
        std::make_shared<CSimSocketTransport>(ParseSimBoardList(boards.BoardList().c_str())));
    IceLibSetTransport(pRecorder);
    CTestSession session;
    session.params.unICROM_TYPE = 12;
    DevOZ4710ICE.AttachSession(&session);
    if (DevOZ4710ICE.API_OZ4710_Init(0) != 0) {
        state.SkipWithError("no board");
        return;
    }
    DevOZ4710ICE.EnableEnterWriterMode(1);
    std::vector<BYTE> code(kCodeSize), back(kCodeSize);
    for (UINT i = 0; i < kCodeSize; ++i)
        code[i] = static_cast<BYTE>(i * 13 + (i >> 8));
    size_t nExchanges = 0;
    for (auto _ : state) {
        pRecorder->Clear();
        _gEVMode = eIceMode;
        const bool bOk = DevOZ4710ICE.API_ICE_WriteCodeAnyLen(code.data(), 0, kCodeSize, kCodeSize, 12, FALSE, 0) &&
            DevOZ4710ICE.API_ICE_ReadCodeAnyLen(back.data(), 0, kCodeSize, 12, FALSE);
        if (!bOk || back != code) {
            state.SkipWithError("the code read back differs");
            break;
        }
        nExchanges = pRecorder->Records().size();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 2 * kCodeSize);
    state.counters["exchanges"] = static_cast<double>(nExchanges);
    state.counters["ratio_to_least"] = static_cast<double>(nExchanges) / kLeastExchanges;
    DevOZ4710ICE.API_OZ4710_StopTarget();
    DevOZ4710ICE.AttachSession(nullptr);
    IceLibSetTransport(nullptr);
    SharedDeviceTable().Detach();
}
BENCHMARK(BM_WriteAndReadBack64K)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    UsePrivateSharedMemory();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
