/*
 * Most helpers are thin wrappers that refuse null input and turn platform results into BOOL. The
 * CRC uses a table built at compile time. The user-state path hashes its key with 64-bit FNV-1a.
 */
#include "common/FileUtil.h"

#include <array>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <vector>

#include "platform/Clock.h"
#include "platform/Folder.h"
#include "platform/Format.h"
#include "platform/ModulePath.h"
#include "platform/Path.h"
#include "platform/SystemInfo.h"
#include "platform/TempFolder.h"
#include "platform/TextFile.h"

void DelayMicroseconds(unsigned us)
{
    if (us == 0)
        return;
    std::int64_t freq = platform::QueryPerformanceFrequency();
    // Ticks equal microseconds times the counter frequency times 1e-6, with the product formed in
    // 64 bits first. With a 10 MHz counter, 50 us gives 500 ticks.
    auto ticks = static_cast<std::int64_t>(static_cast<double>(static_cast<std::int64_t>(us) * freq) * 1e-6);
    std::int64_t target = platform::QueryPerformanceCounter() + ticks;
    // Spins without yielding, so the CPU stays busy for the whole delay.
    while (platform::QueryPerformanceCounter() < target) { }
}

namespace {

constexpr std::array<WORD, 256> MakeCrcTable()
{
    std::array<WORD, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        WORD crc = static_cast<WORD>(i);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<WORD>((crc >> 1) ^ 0xA001) : static_cast<WORD>(crc >> 1);
        table[i] = crc;
    }
    return table;
}

constexpr std::array<WORD, 256> kCrcTable = MakeCrcTable();

}  // namespace

WORD Crc16Modbus(const BYTE* data, int len)
{
    WORD crc = 0xFFFF;
    // A null pointer yields the preset 0xFFFF, as zero bytes do. A negative length reads nothing.
    if (!data)
        return crc;
    for (int i = 0; i < len; ++i)
        crc = static_cast<WORD>((crc >> 8) ^ kCrcTable[(crc ^ data[i]) & 0xFF]);
    return crc;
}

int ReadAppCheckVersion(const char* folder)
{
    platform::TextFile file;
    if (!folder || !file.Open(platform::JoinPath(folder, "appCheck"), "r"))
        return 0;
    std::string line;
    if (!file.ReadLine(line))
        return 0;
    return ParseVersionNumber(line, "Current Version");
}

int ParseVersionNumber(const std::string& line, const std::string& label)
{
    std::size_t at = line.find(label);
    if (at == std::string::npos)
        return 0;
    std::size_t eq = line.find('=', at + label.size());
    if (eq == std::string::npos)
        return 0;
    // Any characters may stand between the '=' and the first digit, so "= v3" gives 3.
    std::size_t p = line.find_first_of("0123456789", eq + 1);
    if (p == std::string::npos)
        return 0;
    long long v = 0;
    // At most 63 digits are read. Once v reaches INT_MAX it stays there, so "99999999999" gives
    // INT_MAX without overflow, and "Current Version = 12" gives 12.
    for (int n = 0; p < line.size() && n < 63 && line[p] >= '0' && line[p] <= '9'; ++p, ++n)
        v = v >= INT_MAX ? INT_MAX : v * 10 + (line[p] - '0');
    return v > INT_MAX ? INT_MAX : static_cast<int>(v);
}

std::string GetModuleFolder(bool withSlash)
{
    std::string exe = platform::GetExecutablePath();
    return exe.empty() ? std::string() : platform::FolderOf(exe, withSlash);
}

std::string GetFolderFromPath(const char* path) { return path ? platform::FolderOf(path, true) : std::string(); }

std::string GetFileTitleFromPath(const char* path) { return path ? platform::FileTitleOf(path) : std::string(); }

BOOL MakeTempFileName(std::string& out)
{
    out.clear();
    const std::string& folder = platform::ProcessTempFolder();
    if (folder.empty())
        return FALSE;
    return platform::MakeTempFileIn(folder, "hx", out) ? TRUE : FALSE;
}

void MakeTempFolder(std::string& out) { out = platform::MakePrivateTempFolder(platform::kWorkTempPrefix); }

bool DeleteFolderTree(const std::string& folder, bool removeSelf)
{
    return platform::RemoveFolderTree(folder, removeSelf);
}

BOOL CopyFileData(const char* source, const char* target, bool failIfExists)
{
    if (!source || !target)
        return FALSE;
    return platform::CopyFileBytes(platform::ToNativePath(source), platform::ToNativePath(target), failIfExists)
        ? TRUE
        : FALSE;
}

void PadWithBlanks(std::string& s, int width)
{
    // Never truncates; a width of zero or less does nothing.
    if (width > 0 && s.size() < static_cast<std::size_t>(width))
        s.append(static_cast<std::size_t>(width) - s.size(), ' ');
}

void SplitTextToList(CSafeVector<std::string>& list, std::string_view text, const char* delimiters)
{
    list.RemoveAll();
    // A null delimiter set becomes empty, so the whole text is one piece.
    std::string_view delims = delimiters ? delimiters : "";
    std::size_t start = 0;
    // The <= bound takes the last piece, which runs to the text's end. When no delimiter is left,
    // start becomes size + 1 and the loop ends. Empty pieces are skipped, so "a,,b" split at ","
    // gives "a" and "b".
    while (start <= text.size()) {
        std::size_t end = text.find_first_of(delims, start);
        if (end == std::string_view::npos)
            end = text.size();
        if (end > start)
            list.Add(std::string(text.substr(start, end - start)));
        start = end + 1;
    }
}

namespace {
std::uint64_t Fnv1a64(const std::string& text)
{
    std::uint64_t h = 0xCBF29CE484222325ull;
    for (unsigned char c : text) {
        h ^= c;
        h *= 0x100000001B3ull;
    }
    return h;
}
}  // namespace

bool IsOneLineKey(const std::string& key) { return !key.empty() && key.find_first_of("\r\n") == std::string::npos; }

std::string UserStateFilePath(const char* prefix, const std::string& key)
{
    const std::string folder = platform::GetUserStateFolder();
    if (folder.empty())
        return {};
    // The hash is printed as exactly 16 lowercase hexadecimal digits, zero-padded, so every name
    // with a given prefix has the same length.
    return platform::JoinPath(
        folder, platform::Format("%s-%016llx.txt", prefix, static_cast<unsigned long long>(Fnv1a64(key))));
}
