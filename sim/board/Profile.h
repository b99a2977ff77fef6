// What one simulated board is: its identity, the chip on it and the board's own behaviour switches.
// Read from a small text file (sim/board/README.md describes it); every field has a default.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace sim {

struct Preload {
    enum class Space { Code, Nvr, Xdata } space;
    std::uint32_t address;
    std::vector<std::uint8_t> bytes;
};

struct Profile {
    std::string identity = "TST-ICE1";        // INQUIRY bytes 36-43 in normal mode
    std::string updateIdentity = "ZarivEZO";  // INQUIRY identity in update mode
    bool startInUpdateMode = false;

    std::uint32_t chipId = 0x7A1020;  // information-area bytes 0-2
    std::uint32_t infoSize = 0x100;   // size of the information (NVR) area
    std::uint32_t flashSize = 0x4000;
    std::uint32_t optSaddr = 0x3FFE;  // the configuration word at the top of flash, unprotected
    std::vector<std::uint8_t> optionBytes{0x01, 0x30};
    std::array<std::uint8_t, 2> vbg{0x50, 0x40};  // at flash size - 4 and - 3
    std::uint32_t xramSaddr = 0x0000;
    std::uint32_t xramSize = 0x0100;
    std::uint32_t eraserSize = 0x200;  // bytes of the XDATA window for code pages
    std::uint32_t lcdAddr = 0x0400;
    std::uint32_t lcdSize = 0x20;

    std::uint8_t fwMajor = 0x3;
    std::uint8_t fwMinor = 0xB9;

    std::array<std::uint8_t, 4> guard{0x4F, 0x5A, 0x50, 0x4D};  // "OZPM", as the driver sends them
    std::array<std::uint8_t, 2> echo{0x5A, 0xA5};

    std::uint32_t stepsPerPoll = 1000;  // instructions a running target advances per status read
    bool monitorClobber = false;        // monitor overwrites the bytes it uses while halted
    bool strictModes = false;           // code and break commands only in their own mode
    bool strictFlash = false;           // writes only clear bits; erase sets them

    std::vector<Preload> preloads;
};

// Numbers are 0x-prefixed hexadecimal or decimal; byte lists are space-separated hexadecimal.
bool ParseNumber(const std::string& text, std::uint32_t max, std::uint32_t& out);
bool ParseHexBytes(const std::string& text, std::vector<std::uint8_t>& out);

// Parses a profile text; false with "line N: ..." on the first bad line.
bool ParseProfile(const std::string& text, Profile& out, std::string& error);
bool ReadProfileFile(const std::string& path, Profile& out, std::string& error);

}  // namespace sim
