/*
 * Runs the s51 simulator as a child process fed by a command script, then parses what it prints
 * into an S51State. RunS51 builds the script and Capture pipes it to s51's standard input,
 * collecting its merged standard output and error until the child ends. The parsing loop sends
 * each Intel HEX line through ApplyRecord into IRAM, SFR or XRAM. Which of the three a line goes
 * to depends on how many end-of-file records have come before it.
 */
#include "sim/S51Runner.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace simtest {
namespace {

// Starts s51 with the commands on its standard input and returns everything it printed.
bool Capture(const std::string& hexPath, const std::string& commands, std::string& output, std::string& error)
{
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0)
        return error = "pipe failed", false;
    const pid_t pid = fork();
    if (pid < 0)
        return error = "fork failed", false;
    if (pid == 0) {
        // In the child, standard input reads the command pipe and both standard output and error
        // write to the capture pipe; the four original descriptors are then closed so only the
        // duplicates stay open.
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(out[1], 2);
        close(in[0]), close(in[1]), close(out[0]), close(out[1]);
        execlp("s51", "s51", "-t", "8052", "-b", "-q", "-c", "-", hexPath.c_str(), static_cast<char*>(nullptr));
        // Reached only when exec fails; exit code 127 is what the status check after waitpid
        // reports as s51 not being runnable.
        _exit(127);
    }
    // The parent closes the ends it does not use; while out[1] stayed open here, read below would
    // never return 0.
    close(in[0]);
    close(out[1]);
    // Process-wide: if s51 ends before taking every command, write returns an error and the loop
    // stops, instead of the default SIGPIPE ending the test program.
    signal(SIGPIPE, SIG_IGN);
    std::size_t done = 0;
    while (done < commands.size()) {
        const ssize_t n = write(in[1], commands.data() + done, commands.size() - done);
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    // Closing the write end gives s51 end of input right after the script.
    close(in[1]);
    char buf[65536];
    // Reads until end of file, which comes once every holder of out[1] is gone; EINTR is retried,
    // and any other error ends the loop keeping what was read.
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        output.append(buf, static_cast<std::size_t>(n));
    }
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal or exiting 127 is a failure; any other exit code is accepted and
    // the output parse decides.
    if (!WIFEXITED(status) || WEXITSTATUS(status) == 127)
        return error = "s51 could not be run (package sdcc-ucsim)", false;
    return true;
}

// Value of one hexadecimal digit in either case, or -1 for any other character.
int Hex(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Fills `mem` from one Intel HEX dump; `base` is the address of mem[0].
bool ApplyRecord(const std::string& line, std::vector<std::uint8_t>& mem, std::uint32_t base)
{
    std::vector<std::uint8_t> b;
    // Decodes character pairs after the leading colon, stopping at the first pair with a non-hex
    // character or at a lone trailing character.
    for (std::size_t i = 1; i + 1 < line.size(); i += 2) {
        const int hi = Hex(line[i]), lo = Hex(line[i + 1]);
        if (hi < 0 || lo < 0)
            break;
        b.push_back(static_cast<std::uint8_t>(hi << 4 | lo));
    }
    // The decoded layout is count, address high, address low, type, data, checksum, so a record
    // with N data bytes must decode to exactly N+5 bytes; only type 0 records are accepted.
    if (b.size() < 5 || b.size() != b[0] + 5u || b[3] != 0)
        return false;
    const std::uint32_t at = static_cast<std::uint32_t>(b[1] << 8 | b[2]);
    for (std::size_t i = 0; i < b[0]; ++i) {
        // Addresses are shifted by base: with base 0x80 a byte at 0x90 lands in mem[0x10]; a byte
        // below base or past the buffer rejects the line, after earlier bytes of it were already
        // written.
        if (at + i < base || at + i - base >= mem.size())
            return false;
        mem[at + i - base] = b[4 + i];
    }
    return true;
}

}  // namespace

bool RunS51(const std::string& hexPath, std::uint64_t steps, S51State& out, std::string& error)
{
    std::ostringstream cmds;
    // Zeroes IRAM and XRAM before stepping, then dumps as Intel HEX in the order iram, sfr, xram,
    // which the dumps and bases arrays below follow.
    cmds << "fill iram 0 0xff 0\n"
         << "fill xram 0 0xffff 0\n"
         << "step " << steps << "\n"
         << "dump /i iram 0 0xff\n"
         << "dump /i sfr 0x80 0xff\n"
         << "dump /i xram 0 0xffff\n"
         << "quit\n";
    std::string text;
    if (!Capture(hexPath, cmds.str(), text, error))
        return false;

    // Sized before parsing so records write in place and any byte no record covers reads as 0.
    out.iram.assign(256, 0);
    out.sfr.assign(128, 0);
    out.xram.assign(0x10000, 0);
    std::vector<std::uint8_t>* dumps[] = {&out.iram, &out.sfr, &out.xram};
    const std::uint32_t bases[] = {0, 0x80, 0};
    // Counts end-of-file records seen, which selects the dump each data record belongs to.
    int block = 0;
    bool sawStop = false, sawTicks = false;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Only the first stop line counts; at+8 skips "Stop at " and leaves the "0x", which stoul
        // with base 16 accepts, so "Stop at 0x01a4" gives pc 0x1A4.
        if (const auto at = line.find("Stop at 0x"); at != std::string::npos && !sawStop) {
            out.pc = static_cast<std::uint32_t>(std::stoul(line.substr(at + 8), nullptr, 16));
            sawStop = true;
        } else if (line.starts_with("Simulated ") && !sawTicks) {
            // Skips the 10 characters of "Simulated " and takes the decimal number that follows;
            // only the first such line counts.
            out.ticks = std::stoull(line.substr(10));
            sawTicks = true;
        } else if (line.starts_with(":")) {
            if (block >= 3)
                return error = "unexpected dump output", false;
            // The end-of-file record closes the current dump; a data line after the third one is
            // rejected above.
            if (line == ":00000001FF")
                ++block;
            else if (!ApplyRecord(line, *dumps[block], bases[block]))
                return error = "bad dump line: " + line, false;
        }
    }
    // Requires the stop line and all three dump ends, while the ticks line is optional; the first
    // 2000 characters of output go into the error.
    if (!sawStop || block != 3)
        return error = "s51 output not understood:\n" + text.substr(0, 2000), false;
    return true;
}

}  // namespace simtest
