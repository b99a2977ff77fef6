// Burn files of a 64 KB chip: the whole make (HEX conversion, checks, checksums, the file written), and
// the burn checksum's CRC alone. Both are single passes over the images, so the time per byte is flat.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

#include "BurnTestSession.h"
#include "TestEnv.h"
#include "flash/BurnFileFormat.h"
#include "platform/TempFolder.h"
#include "platform/TextFile.h"

namespace {

// A chip session is set up from OZ51F20 and enlarged to 64 KB, a patterned program is written once
// as a HEX file, and only the repeated MakeBurnFile calls on that file are timed; the CRC
// benchmark times BurnCrc alone on a fixed image.
constexpr UINT kFlash = 0x10000;

void BM_MakeBurnFile64K(benchmark::State& state)
{
    platform::ScopedTempFolder tmp("hxbench");
    // XDG_STATE_HOME points into the temporary folder, so the session's state files stay inside
    // it.
    std::filesystem::create_directories(tmp / "state");
    ::setenv("XDG_STATE_HOME", (tmp / "state").c_str(), 1);
    ::setenv("HALVORIN_BOARDS", "", 1);
    burntest::CBurnTestSession session;
    if (!session.SetUpChip("OZ51F20")) {
        state.SkipWithError("the chip did not set up");
        return;
    }
    CIcInfo& chip = session.m_Chip;
    chip.unFlashSize = kFlash;
    chip.OPT_SADDR = kFlash;
    // Code ends at 0xFFEF, so the program below has 0xFFF0 bytes.
    chip.unCodeEndAddr = 0xFFEF;
    std::vector<BYTE> program(0xFFF0);
    for (UINT a = 0; a < program.size(); ++a)
        program[a] = (a >= chip.VECTOR && a < chip.VECTOR + 8) ? 0 : static_cast<BYTE>(a * 7 + (a >> 8));
    std::string hex;
    AppendBurnRecords(hex, program.data(), static_cast<UINT>(program.size()), 0, 16);
    hex += kBurnEndRecord;
    const std::string base = tmp / "prog";
    platform::WriteFileBytes(base + ".hex", hex);
    for (auto _ : state) {
        // MakeBurnFile returns 1 on success; any other result ends the loop.
        if (session.m_BurnFileMaker.MakeBurnFile(&chip, (base + ".ozmi").c_str(), base.c_str(), 0) != 1) {
            state.SkipWithError("the make failed");
            break;
        }
    }
    // Throughput counts the whole 64 KB flash, not the 0xFFF0 program bytes.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFlash);
    ::unsetenv("XDG_STATE_HOME");
}
BENCHMARK(BM_MakeBurnFile64K)->Unit(benchmark::kMillisecond);

void BM_BurnCrc64K(benchmark::State& state)
{
    std::vector<BYTE> image(kFlash);
    for (UINT a = 0; a < kFlash; ++a)
        image[a] = static_cast<BYTE>(a * 31);
    for (auto _ : state)
        benchmark::DoNotOptimize(BurnCrc(image.data(), kFlash / 2));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFlash);
}
BENCHMARK(BM_BurnCrc64K);

}  // namespace

BENCHMARK_MAIN();
