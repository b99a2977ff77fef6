// Helpers of the burn-file and companion tests: running programs (srec_cat, xmllint, python's crcmod,
// the companion), reading burn files back by sections, and small file helpers.
#pragma once
#include <ctime>
#include <string>
#include <vector>

#include "platform/WinTypes.h"

namespace burntest {

// Runs a program with an argument vector (no shell), standard output into `out` when given; its exit
// status, -1 when it cannot start. `env` entries ("NAME=value") are added to the environment.
int RunProgram(const std::vector<std::string>& argv, std::string* out = nullptr,
               const std::vector<std::string>& env = {});
bool HaveProgram(const std::string& path);

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);

// The bytes srec_cat makes of an Intel HEX file from address 0 up to `size` (holes zero); empty when
// srec_cat fails (it also refuses records whose checksums are wrong).
std::string SrecImage(const std::string& hexPath, unsigned size);

// A burn file split into its parts: the data records and the end record as text with LF line ends
// (what srec_cat reads), the information bytes and the 64 trailer bytes.
struct BurnFileParts {
    bool bCrLf = true;          // every line ended with CR LF
    std::string dataHex;        // data records + ":00000001FF"
    std::vector<BYTE> info;     // bytes of the information records
    std::vector<BYTE> trailer;  // bytes of the trailer records
    unsigned nDataRecords = 0;
};
BurnFileParts SplitBurnFile(const std::string& bytes, unsigned nDataRecords);

// CRC-16 with polynomial 0x8005, preset 0xFFFF, no reflection, of `bytes` by python's crcmod; -1 when
// python3-crcmod is missing.
int CrcmodCms(const std::string& bytes);

// The trailer time stamp of the tests: 2024-01-02 03:04:05.
std::tm FixedTime();

// The bytes with the two bytes of every pair swapped.
std::string SwapPairs(std::string bytes);

}  // namespace burntest
