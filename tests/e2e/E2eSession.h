// What the end-to-end tests of hxhost share on both platforms: its output taken apart, s51's halts in the
// form of hxhost's "regs", and the debugging session of the sample program with what it must show.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace e2e {

inline std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

inline bool Contains(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The lines that start with `prefix`, without it.
inline std::vector<std::string> After(const std::vector<std::string>& lines, const std::string& prefix)
{
    std::vector<std::string> out;
    for (const std::string& line : lines)
        if (line.rfind(prefix, 0) == 0)
            out.push_back(line.substr(prefix.size()));
    return out;
}

// s51's output: each halt's registers in the form of hxhost's "regs".
inline std::vector<std::string> S51Halts(const std::vector<std::string>& lines)
{
    std::vector<std::string> halts;
    unsigned pc = 0, acc = 0, b = 0, psw = 0, sp = 0, dptr = 0, r[8] = {};
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (std::sscanf(line.c_str(), "Stop at 0x%x", &pc) == 1)
            continue;
        if (line.find("R0 R1 R2") != std::string::npos && i + 1 < lines.size())
            std::sscanf(lines[i + 1].c_str(), "%x %x %x %x %x %x %x %x", &r[0], &r[1], &r[2], &r[3], &r[4], &r[5],
                        &r[6], &r[7]);
        if (const auto at = line.find("ACC= 0x"); at != std::string::npos)
            std::sscanf(line.c_str() + at, "ACC= 0x%x", &acc);
        if (const auto at = line.find("B= 0x"); at != std::string::npos)
            std::sscanf(line.c_str() + at, "B= 0x%x", &b);
        if (const auto at = line.find("PSW= 0x"); at != std::string::npos)
            std::sscanf(line.c_str() + at, "PSW= 0x%x", &psw);
        if (line.rfind("SP 0x", 0) == 0)
            std::sscanf(line.c_str(), "SP 0x%x", &sp);
        if (line.rfind("   DPTR= 0x", 0) == 0) {
            std::sscanf(line.c_str(), "   DPTR= 0x%x", &dptr);
            char text[160];
            std::snprintf(text, sizeof text,
                          "PC=%04X A=%02X B=%02X PSW=%02X SP=%02X DPTR=%04X R0=%02X R1=%02X R2=%02X R3=%02X R4=%02X "
                          "R5=%02X R6=%02X R7=%02X",
                          pc & 0xFFFF, acc, b, psw, sp, dptr, r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7]);
            halts.push_back(text);
        }
    }
    return halts;
}

// The debugging session: the breakpoint's third hit, the registers and a byte of DATA there, four single
// steps, the registers again. s51 runs the same on the program (kS51Debug); the host's script is
// kDebugSession after an enumeration, a connect and, where the board's program is to be the project's, a
// download.
inline const char* const kS51Debug = "break 0x15c 3\nrun\nstep\nstep\nstep\nstep\ndump /i iram 8 1\n";
inline const char* const kDebugSession = "bp add 0x15C 3; go; regs; mem d:0x08 1; step 4; regs; bp list; disconnect";

// The session's output against s51's halts of kS51Debug.
inline void ExpectDebugSession(const std::vector<std::string>& out, const std::vector<std::string>& halts)
{
    ASSERT_EQ(5u, halts.size());
    const std::vector<std::string> regs = After(out, "regs = ");
    ASSERT_EQ(2u, regs.size()) << ::testing::PrintToString(out);
    EXPECT_EQ(halts[0], regs[0]);  // the breakpoint's third hit
    EXPECT_EQ(halts[4], regs[1]);  // four single steps later
    EXPECT_TRUE(Contains(out, "d:0008: 02"));
    std::vector<std::string> stepPcs;
    for (std::size_t i = 1; i < halts.size(); ++i)
        stepPcs.push_back("Step..PC=" + halts[i].substr(3, 4) + "..");
    std::vector<std::string> steps;
    for (const std::string& text : After(out, "out: "))
        if (text.rfind("Step..", 0) == 0)
            steps.push_back(text);
    EXPECT_EQ(stepPcs, steps);
    EXPECT_TRUE(Contains(out, "bp list = 015C/1"));
    EXPECT_TRUE(Contains(out, "disconnect = 0"));
}

}  // namespace e2e
