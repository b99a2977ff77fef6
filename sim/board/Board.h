// One simulated ICE board: its memories, the target's 8051 core, the monitor that halts and resumes
// it, and the answer to every vendor command. Thread-safe: a stop request may arrive on a second
// connection while another one polls.
#pragma once
#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sim/board/Cpu8051.h"
#include "sim/board/FaultTable.h"
#include "sim/board/Profile.h"

namespace sim {

class Board {
public:
    static constexpr std::size_t kCdbSize = 16;
    static constexpr std::size_t kBlock = 64;
    static constexpr std::size_t kFirmwareSize = 16384;
    static constexpr std::size_t kFwMajorAt = 8223, kFwMinorAt = 8221;

    enum Direction : std::uint8_t { kNoData = 0, kDataIn = 1, kDataOut = 2 };
    enum class Mode { Ice, Writer, Update };

    // Board error codes (read command 3).
    enum Error : std::uint8_t {
        kOk = 0,
        kErrWriterEntry = 1,
        kErrIceEntry = 2,
        kErrCode = 3,
        kErrReadPc = 4,
        kErrSetBreak = 5,
        kErrClearBreak = 6,
        kErrBreakReturn = 7,
        kErrWriterControl = 8,
        kErrBusy = 16
    };

    struct Reply {
        std::uint8_t status = 0;         // SCSI status: 0 good
        std::vector<std::uint8_t> data;  // incoming data (direction 1, status 0)
        bool answer = true;              // false: the board never answers
        unsigned delayMs = 0;            // answer this late
    };

    struct ControlReply {
        std::uint32_t status = 0;  // 0 ok
        std::string body;          // text, or raw bytes for dumps
    };

    explicit Board(Profile profile);

    Reply exchange(std::span<const std::uint8_t, kCdbSize> cdb, std::uint8_t direction,
                   std::span<const std::uint8_t> out, std::uint32_t length);

    // Test and tool commands (README.md lists them). "quit" is the server's, not the board's.
    ControlReply control(std::string_view command);
    static const char* ControlHelp();

    // Loads an Intel HEX file into code memory; nothing is written unless the whole file is good.
    bool loadHex(const std::string& path, std::string& error);

private:
    struct Outcome {
        bool transferred = true;
        std::uint8_t error = kOk;
    };
    using Cdb = std::span<const std::uint8_t, kCdbSize>;
    using Out = std::span<const std::uint8_t>;
    using In = std::vector<std::uint8_t>;
    using Handler = Outcome (Board::*)(Cdb, Out, In&);
    enum class Length { None, OneBlock, TwoBlocks, Memory, Code, Pages };
    struct Command {
        const char* name;
        Length length;
        Handler handler;
        bool inUpdateMode;
    };
    enum class Reach { Main, Info, Keep };
    static constexpr std::uint8_t kNoSubMode = 0xFF;  // no writer entry made yet
    static Reach SubModeReach(std::uint8_t previous, std::uint8_t subMode);
    static const std::array<Command, 23>& WriteCommands();
    static const std::array<Command, 10>& ReadCommands();

    // Protocol pieces.
    std::optional<std::uint32_t> expectedLength(const Command& cmd, Cdb cdb) const;
    Reply vendor(Cdb cdb, std::uint8_t direction, Out out, std::uint32_t length, const std::string& key);
    Reply inquiry(Cdb cdb, std::uint8_t direction, std::uint32_t length) const;
    void record(Cdb cdb, std::uint8_t direction, std::uint32_t length, const Reply& reply);

    // The target and its monitor.
    void resetTarget();
    void capture(bool byBreak);
    void advance(std::uint64_t budget);
    void stepOnce();
    void enterIce();
    bool ensureIce(std::uint8_t error, Outcome& refused);
    std::span<std::uint8_t> area();
    Outcome program(std::size_t at, Out data);
    void readArea(std::size_t at, std::span<std::uint8_t> to);
    void latchOptions();
    void pokeIram(std::uint8_t addr, std::uint8_t value);
    void pokeSfr(std::uint8_t addr, std::uint8_t value);

    // Write commands.
    Outcome wPages(Cdb, Out, In&);
    Outcome wWriterMode(Cdb, Out, In&);
    Outcome wIceMode(Cdb, Out, In&);
    Outcome wSetBreak(Cdb, Out, In&);
    Outcome wBreakReturn(Cdb, Out, In&);
    Outcome wChipReset(Cdb, Out, In&);
    Outcome wCode(Cdb, Out, In&);
    Outcome wClearBreak(Cdb, Out, In&);
    Outcome wCodeByte(Cdb, Out, In&);
    Outcome wRetro(Cdb, Out, In&);
    Outcome wIram(Cdb, Out, In&);
    Outcome wXram(Cdb, Out, In&);
    Outcome wAllSfr(Cdb, Out, In&);
    Outcome wResetRun(Cdb, Out, In&);
    Outcome wSelectNvr(Cdb, Out, In&);
    Outcome wIceType(Cdb, Out, In&);
    Outcome wAccept(Cdb, Out, In&);
    Outcome wErase(Cdb, Out, In&);
    Outcome wLoadPage(Cdb, Out, In&);
    Outcome wStorePage(Cdb, Out, In&);
    Outcome wSfr(Cdb, Out, In&);
    Outcome wPowerOn(Cdb, Out, In&);

    // Read commands.
    Outcome rPages(Cdb, Out, In&);
    Outcome rStatus(Cdb, Out, In&);
    Outcome rAllSfr(Cdb, Out, In&);
    Outcome rError(Cdb, Out, In&);
    Outcome rControl(Cdb, Out, In&);
    Outcome rIram(Cdb, Out, In&);
    Outcome rCode(Cdb, Out, In&);
    Outcome rXram(Cdb, Out, In&);
    Outcome rIceCode(Cdb, Out, In&);
    Outcome rZeros(Cdb, Out, In&);

    // Control commands.
    ControlReply ctlStatus() const;
    ControlReply ctlRegs() const;
    ControlReply ctlDump(const std::vector<std::string>& words);
    ControlReply ctlPoke(const std::vector<std::string>& words);
    ControlReply ctlLoad(std::string_view path);
    bool loadHexLocked(const std::string& path, std::string& error, std::size_t& bytes);
    ControlReply ctlFault(const std::vector<std::string>& words);
    ControlReply ctlCounters(const std::vector<std::string>& words);
    ControlReply ctlTrace(const std::vector<std::string>& words);
    ControlReply ctlReplug(const std::vector<std::string>& words);
    ControlReply ctlSet(const std::vector<std::string>& words);
    std::span<std::uint8_t> space(const std::string& name);

    mutable std::mutex m_mutex;
    Profile m_profile;

    Space64K m_code{};
    std::vector<std::uint8_t> m_nvr;
    Space64K m_xdata{};
    Cpu8051 m_cpu{m_code, m_xdata};
    std::vector<std::uint8_t> m_firmware;

    Mode m_mode = Mode::Ice;
    std::uint8_t m_writerSubMode = 0;
    bool m_nvrSelected = false;
    bool m_hwBreak = true;
    bool m_running = false;
    bool m_echoEnabled = true;
    std::uint8_t m_ctrlStatus = 0;
    std::uint8_t m_error = kOk;
    std::optional<std::uint8_t> m_retro;
    std::array<std::uint8_t, kBlock> m_statusBlock{};
    // What the monitor keeps of its own at a halt: IRAM 0x10, which no break return carries.
    struct MonitorSave {
        std::uint8_t iram10 = 0;
    } m_save;
    std::array<std::uint8_t, 4> m_iceType{};  // ROM type, power-on wait, flags, byte-write delay
    std::vector<std::uint8_t> m_latchedOptions;

    FaultTable m_faults;
    std::map<std::string, std::uint64_t> m_counters;
    std::map<std::string, std::uint64_t> m_erases;
    std::deque<std::string> m_trace;
};

}  // namespace sim
