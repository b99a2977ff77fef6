// Runs a program in s51 (the uCsim 8051 simulator) in batch mode and reads back its memories.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace simtest {

struct S51State {
    std::uint32_t pc = 0;
    std::uint64_t ticks = 0;         // clock ticks of the step command (12 per machine cycle)
    std::vector<std::uint8_t> iram;  // 256 bytes
    std::vector<std::uint8_t> sfr;   // 128 bytes, 0x80-0xFF
    std::vector<std::uint8_t> xram;  // 64 KB
};

// Loads `hexPath` into an 8052, zeroes IRAM and XRAM, executes exactly `steps` instructions and
// dumps IRAM, SFRs and XRAM. False with `error` when s51 cannot be run or its output is not
// understood.
bool RunS51(const std::string& hexPath, std::uint64_t steps, S51State& out, std::string& error);

}  // namespace simtest
