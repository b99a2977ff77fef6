/*
 * Runs external programs for the burn tests and reads their results back. RunProgram starts a
 * program with its standard output sent to a file in a scoped temporary folder and returns the
 * exit status. SrecImage and CrcmodCms build on it to get reference images and CRCs. SplitBurnFile
 * cuts a burn file's text into data records, information bytes and trailer bytes: it counts the
 * data records, then looks for the end record. The other helpers read and write files, give the
 * fixed trailer time and swap byte pairs.
 */
#include "BurnTestSupport.h"

#ifdef _WIN32
#include "WinTestProcess.h"
#else
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#endif

#include <cstdlib>
#include <filesystem>

#include "RunTool.h"
#include "platform/TempFolder.h"
#include "platform/TextFile.h"

namespace burntest {

#ifdef _WIN32
int RunProgram(const std::vector<std::string>& argv, std::string* out, const std::vector<std::string>& env)
{
    platform::ScopedTempFolder tmp("hxrun");
    const std::string outPath = tmp / "stdout";
    const int status = testproc::Run(argv, outPath, env);
    // A negative status means the program did not run, and `out` is then left as it was.
    if (out && status >= 0)
        *out = ReadFile(outPath);
    return status;
}

bool HaveProgram(const std::string& path)
{
    std::error_code ec;
    // The error_code overload makes a path that cannot be resolved or inspected yield false
    // instead of throwing.
    return std::filesystem::is_regular_file(testproc::ResolveProgram(path), ec);
}
#else

int RunProgram(const std::vector<std::string>& argv, std::string* out, const std::vector<std::string>& env)
{
    platform::ScopedTempFolder tmp("hxrun");
    const std::string outPath = tmp / "stdout";
    std::vector<char*> args;
    // The strings stay alive in `argv` for the whole spawn, so pointers into them are enough; the
    // nullptr after the loop ends the list, as posix_spawnp needs.
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<std::string> envStrings;
    for (char** e = environ; *e; ++e)
        envStrings.emplace_back(*e);
    // The child gets the whole current environment, with the extra entries placed after the
    // inherited ones.
    envStrings.insert(envStrings.end(), env.begin(), env.end());
    std::vector<char*> envp;
    for (std::string& e : envStrings)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only the child's descriptor 1 is redirected, truncated, with mode 0600; its standard error
    // stays shared with the test.
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    // posix_spawnp searches PATH for args[0], so bare names such as "srec_cat" work here.
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return -1;
    int status = 0;
    // A child ended by a signal also gives -1, so callers cannot mistake it for an exit status.
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    if (out)
        *out = ReadFile(outPath);
    return WEXITSTATUS(status);
}

// Only checks that this exact path is executable, with no PATH search, so callers pass full paths.
bool HaveProgram(const std::string& path) { return ::access(path.c_str(), X_OK) == 0; }
#endif

std::string ReadFile(const std::string& path)
{
    std::string bytes;
    platform::ReadFileBytes(path, bytes);
    return bytes;
}

void WriteFile(const std::string& path, const std::string& bytes) { platform::WriteFileBytes(path, bytes); }

std::string SrecImage(const std::string& hexPath, unsigned size)
{
    platform::ScopedTempFolder tmp("hxsrec");
    const std::string bin = tmp / "image.bin";
    const std::string end = std::to_string(size);
    // EXPECT rather than ASSERT: a missing tool fails the test, but the run is still tried and
    // then yields an empty string.
    EXPECT_TRUE(testtool::NeedTool("srec_cat"));
    if (RunProgram(
            {"srec_cat", hexPath, "-intel", "-crop", "0", end, "-fill", "0x00", "0", end, "-o", bin, "-binary"}) != 0)
        return {};
    return ReadFile(bin);
}

namespace {

std::vector<BYTE> RecordBytes(const std::string& line)
{
    std::vector<BYTE> bytes;
    // An Intel HEX record is ":LLAAAATT" followed by data: characters 1-2 give the byte count, and
    // data starts at character 9. For ":02010000758107" the count is 2 and the bytes are 0x75 and
    // 0x81. The checksum is not read.
    const unsigned count = static_cast<unsigned>(std::stoul(line.substr(1, 2), nullptr, 16));
    // The size check stops at the line's end when the count claims more bytes than the line holds.
    for (unsigned i = 0; i < count && 9 + 2 * i + 2 <= line.size(); ++i)
        bytes.push_back(static_cast<BYTE>(std::stoul(line.substr(9 + 2 * i, 2), nullptr, 16)));
    return bytes;
}

}  // namespace

BurnFileParts SplitBurnFile(const std::string& bytes, unsigned nDataRecords)
{
    BurnFileParts parts;
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        std::size_t end = bytes.find('\n', pos);
        if (end == std::string::npos)
            end = bytes.size();
        std::string line = bytes.substr(pos, end - pos);
        // One line without CR, including a final line with no newline, clears bCrLf for the whole
        // file. For "a\r\nb\n" the lines are "a" and "b", and bCrLf becomes false.
        if (line.empty() || line.back() != '\r')
            parts.bCrLf = false;
        else
            line.pop_back();
        lines.push_back(line);
        // A file ending in "\n" adds no empty last line, because `pos` then reaches the size.
        pos = end + 1;
    }
    std::size_t i = 0;
    for (; i < lines.size() && i < nDataRecords; ++i)
        parts.dataHex += lines[i] + "\n";
    // The part count records the records actually taken, which is fewer than asked when the file
    // is shorter.
    parts.nDataRecords = static_cast<unsigned>(i);
    // Everything after the data records, up to the end record, is information. Without an end
    // record, all of the rest lands in `info` and the trailer stays empty.
    for (; i < lines.size() && lines[i] != ":00000001FF"; ++i) {
        const std::vector<BYTE> b = RecordBytes(lines[i]);
        parts.info.insert(parts.info.end(), b.begin(), b.end());
    }
    if (i < lines.size())
        parts.dataHex += lines[i++] + "\n";
    for (; i < lines.size(); ++i) {
        const std::vector<BYTE> b = RecordBytes(lines[i]);
        parts.trailer.insert(parts.trailer.end(), b.begin(), b.end());
    }
    return parts;
}

int CrcmodCms(const std::string& bytes)
{
    // A missing python3 gives -1, the same as a missing crcmod module or any failed run.
    if (!HaveProgram("/usr/bin/python3"))
        return -1;
    platform::ScopedTempFolder tmp("hxcrc");
    WriteFile(tmp / "data.bin", bytes);
    std::string out;
    // crcmod writes the polynomial with its x^16 bit, so 0x18005 means 0x8005. The CRC starts at
    // 0xFFFF, is not reflected and has no final XOR. The result is printed in decimal.
    const int rc = RunProgram({"/usr/bin/python3", "-c",
                               "import sys,crcmod; f=crcmod.mkCrcFun(0x18005, initCrc=0xFFFF, rev=False, xorOut=0); "
                               "print(f(open(sys.argv[1],'rb').read()))",
                               tmp / "data.bin"},
                              &out);
    if (rc != 0 || out.empty())
        return -1;
    // atoi stops at the newline that print adds.
    return std::atoi(out.c_str());
}

std::tm FixedTime()
{
    std::tm t{};
    // tm_year counts from 1900 and tm_mon from 0. All fields not set here, tm_isdst included, stay
    // zero.
    t.tm_year = 2024 - 1900;
    t.tm_mon = 0;
    t.tm_mday = 2;
    t.tm_hour = 3;
    t.tm_min = 4;
    t.tm_sec = 5;
    return t;
}

std::string SwapPairs(std::string bytes)
{
    // With an odd length the last byte stays where it is: "ABC" becomes "BAC".
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        std::swap(bytes[i], bytes[i + 1]);
    return bytes;
}

}  // namespace burntest
