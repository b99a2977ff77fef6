// Board exchanges per debugger operation on the simulated board running the sample program, against
// the least the protocol allows with the board's verdict on each command that needs one (the
// error-code read after it; the status block of a halt and its internal RAM vouch for each other):
//   a single step          least 6: break return (one instruction) and its verdict, status block, SFRs
//                          and their verdict, internal RAM
//   a 256-byte XDATA read  least 2: one XDATA read of 256 bytes (the first read after a halt) and its
//                          verdict
//   the refresh of a halt  least 4: status block, SFRs and their verdict, internal RAM
// Reported per operation as "exchanges" and "least"; the time is the benchmark's own.
#include <benchmark/benchmark.h>

#include <map>
#include <sstream>

#include "core/TargetFixture.h"
#include "core/target/RunControl.h"
#include "core/target/TargetMemory.h"

namespace {

unsigned TotalExchanges(CSimBoards& boards)
{
    std::istringstream lines(boards.Ctl(0, "counters"));
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("total=", 0) == 0)
            return static_cast<unsigned>(std::stoul(line.substr(6)));
    return 0;
}

// A board with the sample program and the driver connected to it, for one benchmark.
class CConnectedBoard {
public:
    CConnectedBoard() : m_Boards({targettest::SampleProfile()})
    {
        targettest::DescribeChip(_gIcInfo);
        _gIcInfo.bHasXram = 1;
        m_bReady = m_Boards.Ready() && targettest::ConnectCentralObject(m_Boards);
    }
    ~CConnectedBoard() { targettest::DisconnectCentralObject(); }
    bool Ready() const { return m_bReady; }
    CSimBoards& Boards() { return m_Boards; }

private:
    CSimBoards m_Boards;
    bool m_bReady = false;
};

template <class Op>
void Measure(benchmark::State& state, double dLeast, Op op)
{
    CConnectedBoard board;
    if (!board.Ready()) {
        state.SkipWithError("the simulated board did not connect");
        return;
    }
    const unsigned nStart = TotalExchanges(board.Boards());
    std::int64_t nOps = 0;
    for (auto _ : state) {
        op();
        ++nOps;
    }
    const double dExchanges = nOps ? double(TotalExchanges(board.Boards()) - nStart) / double(nOps) : 0;
    state.counters["exchanges"] = dExchanges;
    state.counters["least"] = dLeast;
}

void BM_Step(benchmark::State& state)
{
    Measure(state, 6, [] {
        HostAddress a{};
        GoStep(AG_GOSTEP_STEPS, 1, &a);
    });
}

void BM_XdataRead256(benchmark::State& state)
{
    Measure(state, 2, [] {
        BYTE buf[256];
        _gDrvState.bXramStale = 1;  // as after a halt
        benchmark::DoNotOptimize(ReadTargetMemory(0x01000000u, buf, sizeof(buf)));
    });
}

void BM_RefreshAfterHalt(benchmark::State& state)
{
    Measure(state, 4, [] { benchmark::DoNotOptimize(BoardReadPC()); });
}

BENCHMARK(BM_Step);
BENCHMARK(BM_XdataRead256);
BENCHMARK(BM_RefreshAfterHalt);

}  // namespace

BENCHMARK_MAIN();
