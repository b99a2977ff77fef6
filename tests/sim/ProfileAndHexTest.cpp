// The board's two input files: profiles and Intel HEX.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include "sim/board/Board.h"
#include "sim/board/HexFile.h"
#include "sim/board/Profile.h"

namespace {

namespace fs = std::filesystem;

TEST(BoardProfile, ShippedProfilesParse)
{
    int n = 0;
    // Every file in the profiles directory must parse, and none may keep the TST-ICE1 identity.
    for (const auto& e : fs::directory_iterator(fs::path(HX_SOURCE_DIR) / "sim/board/profiles")) {
        sim::Profile p;
        std::string error;
        EXPECT_TRUE(sim::ReadProfileFile(e.path().string(), p, error)) << error;
        EXPECT_NE(p.identity, "TST-ICE1") << e.path();
        ++n;
    }
    EXPECT_GE(n, 2);
}

// The value line after "[KEY]" in the bracket-key part of a chip description; "" when the key is absent.
std::string ChipKey(const std::string& description, const std::string& key)
{
    std::istringstream in(description);
    std::string line;
    // Trailing CR, spaces and tabs are stripped, so CRLF files and padded lines still match
    // "[KEY]" exactly.
    auto next = [&] {
        if (!std::getline(in, line))
            return false;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.pop_back();
        return true;
    };
    // Only the first "[KEY]" line counts; a key on the last line with no value after it yields "".
    while (next())
        if (line == "[" + key + "]")
            return next() ? line : "";
    return "";
}

std::uint32_t HexKey(const std::string& description, const std::string& key)
{
    // std::stoul throws std::invalid_argument on the "" of an absent key, so a missing key fails
    // the test instead of reading as zero.
    return static_cast<std::uint32_t>(std::stoul(ChipKey(description, key), nullptr, 16));
}

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    // Returns "" when the file cannot be opened, which the chip-description check relies on.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Each shipped profile describes a board with its chip of the synthetic family as the driver reads the
// chip's description, so the driver connects to it as to that chip.
TEST(BoardProfile, ShippedProfilesMatchTheirChips)
{
    const fs::path chips = fs::path(HX_SOURCE_DIR) / "testdata/chips";
    const std::string chipList = ReadAll(chips / "chipinfo.xml");
    std::vector<std::string> iceNames;
    // Every ICE name the option descriptions give is collected, for profiles whose own chip
    // description has none.
    for (const auto& e : fs::directory_iterator(chips / "Option"))
        if (const std::string name = ChipKey(ReadAll(e.path()), "ICE_NAME"); !name.empty())
            iceNames.push_back(name);

    int n = 0;
    for (const auto& e : fs::directory_iterator(fs::path(HX_SOURCE_DIR) / "sim/board/profiles")) {
        // A profile's file stem names its chip: profiles/X.* pairs with Option/X.ozd and the <X>
        // entry of chipinfo.xml.
        const std::string chip = e.path().stem().string();
        SCOPED_TRACE(chip);
        const std::string d = ReadAll(chips / "Option" / (chip + ".ozd"));
        ASSERT_FALSE(d.empty()) << "no chip description of that name";
        sim::Profile p;
        std::string error;
        ASSERT_TRUE(sim::ReadProfileFile(e.path().string(), p, error)) << error;
        ++n;

        // A description without an ICE name leaves the driver with that of the chip loaded before it.
        if (const std::string iceName = ChipKey(d, "ICE_NAME"); !iceName.empty())
            EXPECT_EQ(p.identity, iceName);
        else
            EXPECT_NE(std::find(iceNames.begin(), iceNames.end(), p.identity), iceNames.end()) << p.identity;

        // A chip without an inside ID answers one that no chip of the list claims, its own included.
        const auto entry = chipList.find("<" + chip + ">");
        ASSERT_NE(entry, std::string::npos) << "not in the chip list";
        // The entry spans from <chip> up to its closing tag; if that tag is missing, find gives
        // npos and substr takes the rest of the list.
        const std::string item = chipList.substr(entry, chipList.find("</" + chip + ">", entry) - entry);
        if (item.find("IsExist=\"0\"") == std::string::npos) {
            EXPECT_EQ(p.chipId, HexKey(d, "CHIP_ID"));
        } else {
            char id[8];
            // The ID is printed as six uppercase hex digits, e.g. 0x12AB34 as "12AB34", and must
            // appear nowhere in the list; id[8] fits that because chip_id values above 24 bits
            // fail to parse.
            std::snprintf(id, sizeof id, "%06X", p.chipId);
            EXPECT_EQ(chipList.find(id), std::string::npos) << id << " is listed";
            EXPECT_NE(p.chipId, 0xFFFFFFu);
            EXPECT_NE(p.chipId, 0u);
        }
        EXPECT_EQ(p.infoSize, HexKey(d, "INFO_SIZE"));
        EXPECT_EQ(p.flashSize, HexKey(d, "FLASHSIZE"));
        EXPECT_EQ(p.optSaddr, HexKey(d, "OPT_SADDR"));
        std::vector<std::uint8_t> optIce;
        ASSERT_TRUE(sim::ParseHexBytes(ChipKey(d, "OPT_ICE"), optIce));
        EXPECT_EQ(p.optionBytes, optIce);
        EXPECT_EQ(p.xramSaddr, HexKey(d, "XRAM_SADDR"));
        EXPECT_EQ(p.xramSize, HexKey(d, "XRAM_SIZE"));
        // ERASERSIZE is read as decimal, unlike the other keys, which HexKey reads as hex.
        EXPECT_EQ(p.eraserSize, std::stoul(ChipKey(d, "ERASERSIZE")));
        EXPECT_EQ(p.lcdAddr, HexKey(d, "LCD_ADDR"));
        EXPECT_EQ(p.lcdSize, HexKey(d, "LCD_SIZE"));

        // The configuration word the driver reads at the top of flash: not protected; VBG bytes valid.
        sim::Board board(p);
        // std::to_string gives the offset in decimal: a flash of 0x2000 bytes dumps "code 8188 4",
        // the last four bytes.
        const std::string top = board.control("dump code " + std::to_string(p.flashSize - 4) + " 4").body;
        ASSERT_EQ(top.size(), 4u);
        // Bit 7 of the fourth byte set would make the chip read as protected.
        EXPECT_EQ(top[3] & 0x80, 0) << "reads as a protected chip";
        const auto hv = static_cast<std::uint8_t>(top[0]), lv = static_cast<std::uint8_t>(top[1]);
        // High VBG byte must lie outside 60h..9Fh; low VBG byte must be at least 20h and not FFh.
        EXPECT_TRUE(hv < 0x60 || hv > 0x9F) << "high VBG byte";
        EXPECT_TRUE(lv >= 0x20 && lv != 0xFF) << "low VBG byte";
    }
    // Exactly three profiles, a stricter count than the parse test's two or more.
    EXPECT_EQ(n, 3);
}

TEST(BoardProfile, ReadsEveryKindOfLine)
{
    sim::Profile p;
    std::string error;
    // Covers a full-line comment, a trailing comment, leading spaces, hex sizes, "4.0a" split as
    // major 4 and minor 0Ah, four guard bytes, an on flag, and code and nvr preloads with their
    // addresses.
    ASSERT_TRUE(sim::ParseProfile("# comment\n identity = ABC-1 # trailing\nflash_size = 0x2000\nfw_version = 4.0a\n"
                                  "guard = 01 02 03 04\nmonitor_clobber = on\ncode 1ffe = 12 34\nnvr 3 = 55\n",
                                  p, error))
        << error;
    EXPECT_EQ(p.identity, "ABC-1");
    EXPECT_EQ(p.flashSize, 0x2000u);
    EXPECT_EQ(p.fwMajor, 4);
    EXPECT_EQ(p.fwMinor, 0x0A);
    EXPECT_EQ(p.guard, (std::array<std::uint8_t, 4>{1, 2, 3, 4}));
    EXPECT_TRUE(p.monitorClobber);
    ASSERT_EQ(p.preloads.size(), 2u);
    EXPECT_EQ(p.preloads[0].address, 0x1FFEu);
    EXPECT_EQ(p.preloads[1].space, sim::Preload::Space::Nvr);
}

TEST(BoardProfile, BadLinesNameTheLine)
{
    struct Case {
        const char* text;
        const char* expect;
    };
    // Each error must name the line, counting blank lines (the third line here), or the key it
    // breaks: code at FFF0h with 17 bytes runs one past FFFFh, and the nvr preload at 3 with two
    // bytes reaches past an info_size of 4.
    for (const Case c :
         {Case{"identity\n", "line 1"}, Case{"\n\ncolour = red\n", "line 3"}, Case{"flash_size = 0x10001\n", "line 1"},
          Case{"chip_id = 0x1000000\n", "line 1"}, Case{"guard = 01 02 03\n", "line 1"},
          Case{"fw_version = 3\n", "line 1"}, Case{"identity = has space\n", "line 1"}, Case{"code = 12\n", "line 1"},
          Case{"code fff0 = 00 11 22 33 44 55 66 77 88 99 aa bb cc dd ee ff 00\n", "line 1"},
          Case{"info_size = 4\nnvr 3 = 01 02\n", "info_size"}, Case{"flash_size = 4\n", "flash_size"}}) {
        sim::Profile p;
        std::string error;
        EXPECT_FALSE(sim::ParseProfile(c.text, p, error)) << c.text;
        EXPECT_NE(error.find(c.expect), std::string::npos) << c.text << " -> " << error;
    }
}

TEST(BoardHex, ReadsWhatSrecCatWrote)
{
    // The pid in the directory name keeps concurrent runs from sharing files.
    const fs::path dir = fs::temp_directory_path() / ("sim-hex-" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::vector<std::uint8_t> bin(300);
    // i * 7 + 1 wraps modulo 256, so neighbouring bytes always differ and a shifted copy cannot
    // compare equal.
    for (std::size_t i = 0; i < bin.size(); ++i)
        bin[i] = static_cast<std::uint8_t>(i * 7 + 1);
    std::ofstream((dir / "in.bin").string(), std::ios::binary)
        .write(reinterpret_cast<const char*>(bin.data()), bin.size());
    // srec_cat places the 300 bytes at 1230h and writes Intel HEX with four-byte addresses and
    // 16-byte records, so the file has many data records as well as address records.
    std::vector<std::string> args = {
        "srec_cat", (dir / "in.bin").string(),  "-binary", "-offset",           "0x1230",
        "-o",       (dir / "out.hex").string(), "-intel",  "-address-length=4", "-output_block_size=16"};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    int status = -1;
    ASSERT_EQ(posix_spawnp(&pid, "srec_cat", nullptr, nullptr, argv.data(), environ), 0)
        << "srec_cat (package srecord)";
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::vector<sim::HexRecord> records;
    std::string error;
    ASSERT_TRUE(sim::ReadHexFile((dir / "out.hex").string(), 0x10000, records, error)) << error;
    // The image starts at FFh so any byte the records do not write is visible: data must fill
    // 1230h..135Bh and leave 122Fh and 135Ch untouched.
    std::vector<std::uint8_t> image(0x10000, 0xFF);
    for (const auto& r : records)
        std::copy(r.data.begin(), r.data.end(), image.begin() + r.address);
    EXPECT_TRUE(std::equal(bin.begin(), bin.end(), image.begin() + 0x1230));
    EXPECT_EQ(image[0x122F], 0xFF);
    EXPECT_EQ(image[0x1230 + 300], 0xFF);
    fs::remove_all(dir);
}

TEST(BoardHex, RefusesMalformedFilesWhole)
{
    struct Case {
        const char* text;
        const char* expect;
    };
    for (const Case c :
         {Case{":03000000020100FB\n", "checksum"}, Case{":03000000020G00FA\n", "hexadecimal"},
          Case{"03000000020100FA\n", "':'"}, Case{":04000000020100FA\n", "byte count"}, Case{":0300000\n", "length"},
          Case{":020000040001F9\n:0100000000FF\n", "outside"}, Case{":03FFFE00020100FD\n", "outside"},
          Case{":00000001FF\n:0100000000FF\n", "after the end"}, Case{":00000006FA\n", "record type"}}) {
        // out starts with one record; a refused file must leave it at that size, so nothing from
        // the good lines before an error is appended.
        std::vector<sim::HexRecord> out{{7, {1}}};
        std::string error;
        EXPECT_FALSE(sim::ParseHex(c.text, 0x10000, out, error)) << c.text;
        EXPECT_NE(error.find(c.expect), std::string::npos) << c.text << " -> " << error;
        EXPECT_EQ(out.size(), 1u) << "nothing handed out";
    }
}

}  // namespace
