// The board's control commands: what tests and tools may ask of a board besides the protocol.
#include <cstdio>
#include <sstream>

#include "sim/board/Board.h"
#include "sim/board/HexFile.h"

namespace sim {
namespace {

// Splits a control line on whitespace; a blank or all-space command gives no words, which
// control() rejects.
std::vector<std::string> Words(std::string_view text)
{
    std::vector<std::string> words;
    std::istringstream in{std::string(text)};
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

// Failures carry status 1 and always end in a newline; successes carry status 0 and default to
// "ok\n".
Board::ControlReply Bad(std::string why) { return {1, std::move(why) + "\n"}; }
Board::ControlReply Done(std::string text = "ok\n") { return {0, std::move(text)}; }

// Formats one unsigned value into a 32-byte buffer; snprintf truncates anything longer, which the
// short formats used here never reach.
std::string Format(const char* fmt, unsigned a)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, fmt, a);
    return buf;
}

// Settings a running board may change; the rest of a profile describes the chip it was built with.
constexpr const char* kLiveSettings[] = {"steps_per_poll", "monitor_clobber", "strict_modes", "strict_flash",
                                         "identity",       "update_identity", "echo",         "guard"};

}  // namespace

const char* Board::ControlHelp()
{
    // The text must be kept in step by hand with the verbs control() dispatches and with the names
    // in kLiveSettings.
    return "Control commands (pomra-sim --connect PATH --ctl \"COMMAND\"):\n"
           "  status                      mode, target state, PC, break, error, ICE type, firmware\n"
           "  regs                        PC, A, B, PSW, SP, both DPTRs, R0-R7 of the current bank\n"
           "  dump SPACE ADDR LEN         raw bytes of code, nvr, xdata, iram, sfr (0x80-0xFF), fw, status\n"
           "  poke SPACE ADDR BYTE...     write hexadecimal bytes (code, nvr, xdata, iram, sfr, fw)\n"
           "  load PATH                   Intel HEX file into code memory\n"
           "  fault CMD KIND [ARG] [times=N] [after=N]\n"
           "                              CMD: W0-W22, R0-R9, INQ or *; KIND: fail, error CODE, busy,\n"
           "                              nohalt (or ignore), delay MS, drop, noecho, corrupt\n"
           "  fault list | fault clear [CMD]\n"
           "  counters [reset]            exchanges per command, failed ones, erases per sector\n"
           "  trace [N|clear]             the last exchanges: CDB, direction, length, outcome\n"
           "  replug normal|update        power the board up again in normal or update mode\n"
           "  reset                       reset the target as a chip reset would\n"
           "  set pc ADDR                 move the program counter\n"
           "  set KEY VALUE               steps_per_poll, monitor_clobber, strict_modes, strict_flash,\n"
           "                              identity, update_identity, echo, guard\n"
           "  help                        this list\n"
           "  quit                        stop serving and remove the socket files\n";
}

// Maps a space name to the whole backing memory as a span; an unknown name gives an empty span,
// which callers treat as a bad name. SFRs are not here because they are reached only through the
// CPU's sfr accessors.
std::span<std::uint8_t> Board::space(const std::string& name)
{
    if (name == "code")
        return m_code;
    if (name == "nvr")
        return m_nvr;
    if (name == "xdata")
        return m_xdata;
    if (name == "iram")
        return m_cpu.iram;
    if (name == "fw")
        return m_firmware;
    if (name == "status")
        return m_statusBlock;
    return {};
}

Board::ControlReply Board::control(std::string_view command)
{
    // The board mutex is held for the whole command, so every ctl helper below runs locked and
    // must not lock again.
    std::lock_guard lock(m_mutex);
    const auto words = Words(command);
    if (words.empty())
        return Bad("empty command");
    const std::string& verb = words[0];
    if (verb == "status")
        return ctlStatus();
    if (verb == "regs")
        return ctlRegs();
    if (verb == "dump")
        return ctlDump(words);
    if (verb == "poke")
        return ctlPoke(words);
    if (verb == "load") {
        // The path is cut from the raw text rather than from words, so a path containing spaces
        // survives. Leading spaces and tabs and trailing whitespace, including CR and LF, are
        // trimmed: "load  my file.hex\n" yields "my file.hex". An empty remainder reaches ctlLoad
        // as empty and gets the usage message.
        const auto rest = command.substr(command.find("load") + 4);
        const auto first = rest.find_first_not_of(" \t");
        const auto last = rest.find_last_not_of(" \t\r\n");
        return ctlLoad(first == std::string_view::npos ? std::string_view{} : rest.substr(first, last - first + 1));
    }
    if (verb == "fault")
        return ctlFault(words);
    if (verb == "counters")
        return ctlCounters(words);
    if (verb == "trace")
        return ctlTrace(words);
    if (verb == "replug")
        return ctlReplug(words);
    if (verb == "set")
        return ctlSet(words);
    // Only a bare "reset" is accepted; "reset x" falls through to the unknown-command reply.
    if (verb == "reset" && words.size() == 1) {
        resetTarget();
        return Done();
    }
    return Bad("unknown command '" + verb + "'");
}

Board::ControlReply Board::ctlStatus() const
{
    std::string s;
    auto line = [&](const std::string& key, const std::string& value) { s += key + "=" + value + "\n"; };
    line("mode", m_mode == Mode::Ice ? "ice" : m_mode == Mode::Writer ? "writer" : "update");
    line("submode", std::to_string(m_writerSubMode));
    line("identity", m_mode == Mode::Update ? m_profile.updateIdentity : m_profile.identity);
    // Outside ICE mode the target is reported as held whatever m_running says.
    line("target", m_mode != Mode::Ice ? "held" : m_running ? "running" : "halted");
    line("pc", Format("%04x", m_cpu.pc));
    line("hwbreak", m_hwBreak ? "set" : "clear");
    line("error", std::to_string(m_error));
    line("ctrl", Format("%02x", m_ctrlStatus));
    line("retro", m_retro ? Format("%02x", *m_retro) : "none");
    line("nvr", m_nvrSelected ? "1" : "0");
    line("icetype",
         Format("%02x", m_iceType[0]) + Format(" %02x", m_iceType[1]) + Format(" %02x", m_iceType[2]) +
             Format(" %02x", m_iceType[3]));
    line("layout",
         Format("xram=%04x", m_profile.xramSaddr) + Format("+%x", m_profile.xramSize) +
             Format(" lcd=%04x", m_profile.lcdAddr) + Format("+%x", m_profile.lcdSize) +
             Format(" flash=%x", m_profile.flashSize) + Format(" info=%x", m_profile.infoSize));
    std::string options;
    for (std::uint8_t b : m_latchedOptions)
        options += Format(options.empty() ? "%02x" : " %02x", b);
    line("options", options);
    // The firmware version is two bytes read from fixed offsets of the firmware image and printed
    // in hex as major.minor.
    line("firmware", Format("%x", m_firmware[kFwMajorAt]) + Format(".%x", m_firmware[kFwMinorAt]));
    line("instructions", std::to_string(m_cpu.instructions()));
    line("cycles", std::to_string(m_cpu.cycles()));
    return Done(s);
}

Board::ControlReply Board::ctlRegs() const
{
    const auto& c = m_cpu;
    std::string s = Format("pc=%04x", c.pc) + Format(" a=%02x", c.acc()) + Format(" b=%02x", c.sfr(Cpu8051::B)) +
        Format(" psw=%02x", c.psw()) + Format(" sp=%02x", c.sp()) + Format(" dptr0=%04x", c.dptr(0)) +
        Format(" dptr1=%04x", c.dptr(1)) + Format(" dps=%02x", c.sfr(Cpu8051::DPS));
    // PSW & kRS is used unshifted as the IRAM base of R0-R7; with the 8051's RS1:RS0 at bits 4 and
    // 3 this gives 0x00, 0x08, 0x10 or 0x18.
    const unsigned bank = c.psw() & Cpu8051::kRS;
    for (unsigned r = 0; r < 8; ++r)
        s += " r" + std::to_string(r) + Format("=%02x", c.iram[bank + r]);
    return Done(s + "\n");
}

Board::ControlReply Board::ctlDump(const std::vector<std::string>& words)
{
    if (words.size() != 4)
        return Bad("usage: dump SPACE ADDR LEN");
    std::uint32_t at = 0, n = 0;
    // SFRs have no span, so they are read one by one through the CPU. The range must start at 0x80
    // or above and end no later than 0x100: "dump sfr 0xF0 0x10" passes, while 0xF0 with 0x11 is
    // refused.
    if (words[1] == "sfr") {
        if (!ParseNumber(words[2], 0xFF, at) || !ParseNumber(words[3], 0x80, n) || at < 0x80 || at + n > 0x100)
            return Bad("sfr range must lie in 0x80-0xFF");
        std::string out;
        for (std::uint32_t i = 0; i < n; ++i)
            out += static_cast<char>(m_cpu.sfr(static_cast<std::uint8_t>(at + i)));
        return Done(out);
    }
    // Other spaces are bounded by their own size, so nvr, fw and status may be shorter than 64K.
    // The reply body is the raw bytes themselves, not text.
    const auto mem = space(words[1]);
    if (mem.empty())
        return Bad("unknown space '" + words[1] + "'");
    if (!ParseNumber(words[2], 0xFFFF, at) || !ParseNumber(words[3], 0x10000, n) || at + n > mem.size())
        return Bad("range lies outside " + words[1]);
    return Done(std::string(reinterpret_cast<const char*>(mem.data() + at), n));
}

Board::ControlReply Board::ctlPoke(const std::vector<std::string>& words)
{
    if (words.size() < 4)
        return Bad("usage: poke SPACE ADDR BYTE...");
    std::uint32_t at = 0;
    std::vector<std::uint8_t> bytes;
    std::string text;
    // Every word after the address is joined with spaces into one string, so the bytes may be
    // given as separate words.
    for (std::size_t i = 3; i < words.size(); ++i)
        text += words[i] + " ";
    if (!ParseNumber(words[2], 0xFFFF, at) || !ParseHexBytes(text, bytes))
        return Bad("bad address or bytes");
    if (words[1] == "sfr") {
        if (at < 0x80 || at + bytes.size() > 0x100)
            return Bad("sfr range must lie in 0x80-0xFF");
        for (std::size_t i = 0; i < bytes.size(); ++i)
            m_cpu.setSfr(static_cast<std::uint8_t>(at + i), bytes[i]);
        return Done();
    }
    // "pc" is refused here with a pointer to 'set pc', because it is not a memory space.
    if (words[1] == "pc")
        return Bad("use 'set pc'");
    const auto mem = space(words[1]);
    // The status block can be dumped but not poked.
    if (mem.empty() || words[1] == "status")
        return Bad("cannot poke '" + words[1] + "'");
    if (at + bytes.size() > mem.size())
        return Bad("range lies outside " + words[1]);
    // IRAM bytes go one at a time through pokeIram rather than being copied straight into
    // m_cpu.iram.
    if (words[1] == "iram") {
        for (std::size_t i = 0; i < bytes.size(); ++i)
            pokeIram(static_cast<std::uint8_t>(at + i), bytes[i]);
        return Done();
    }
    std::copy(bytes.begin(), bytes.end(), mem.begin() + at);
    return Done();
}

// Public entry point: takes the lock and then delegates. ctlLoad calls loadHexLocked directly,
// because it already runs under the non-recursive mutex and calling loadHex would deadlock.
bool Board::loadHex(const std::string& path, std::string& error)
{
    std::lock_guard lock(m_mutex);
    std::size_t bytes = 0;
    return loadHexLocked(path, error, bytes);
}

bool Board::loadHexLocked(const std::string& path, std::string& error, std::size_t& bytes)
{
    std::vector<HexRecord> records;
    // The whole file is parsed into records before anything is copied, so a failed parse leaves
    // code memory untouched. bytes counts every record's data, so overlapping records are counted
    // more than once.
    if (!ReadHexFile(path, 0x10000, records, error))
        return false;
    bytes = 0;
    for (const HexRecord& r : records) {
        std::copy(r.data.begin(), r.data.end(), m_code.begin() + r.address);
        bytes += r.data.size();
    }
    return true;
}

Board::ControlReply Board::ctlLoad(std::string_view path)
{
    if (path.empty())
        return Bad("usage: load PATH");
    std::string error;
    std::size_t bytes = 0;
    if (!loadHexLocked(std::string(path), error, bytes))
        return Bad(error);
    return Done("loaded " + std::to_string(bytes) + " bytes\n");
}

Board::ControlReply Board::ctlFault(const std::vector<std::string>& words)
{
    if (words.size() >= 2 && words[1] == "list")
        return Done(m_faults.list());
    if (words.size() >= 2 && words[1] == "clear") {
        if (words.size() > 3)
            return Bad("usage: fault clear [CMD]");
        // "fault clear" with no command passes an empty string to the table's clear; "fault clear
        // CMD" passes that command.
        m_faults.clear(words.size() == 3 ? words[2] : std::string());
        return Done();
    }
    if (words.size() < 3)
        return Bad("usage: fault CMD KIND [ARG] [times=N] [after=N]");
    const std::string& cmd = words[1];
    // A name is known if it is "*", "INQ", or W or R followed by one or two digits below the size
    // of that command table (23 writes, 10 reads). For example "W22" and "W07" pass, while "R10"
    // and "W" fail. cmd[0] is safe because words from Words are never empty.
    const bool known = cmd == "*" || cmd == "INQ" ||
        ((cmd[0] == 'W' || cmd[0] == 'R') && cmd.size() <= 3 &&
         cmd.find_first_not_of("0123456789", 1) == std::string::npos && cmd.size() > 1 &&
         std::stoul(cmd.substr(1)) < (cmd[0] == 'W' ? WriteCommands().size() : ReadCommands().size()));
    if (!known)
        return Bad("unknown command '" + cmd + "' (W0-W22, R0-R9, INQ or *)");
    FaultRule rule;
    std::string error;
    // Everything after the command name, including the kind, the argument and any times= or after=
    // options, is left to FaultTable::Parse.
    if (!FaultTable::Parse(cmd, std::vector<std::string>(words.begin() + 2, words.end()), rule, error))
        return Bad(error);
    m_faults.add(rule);
    return Done();
}

Board::ControlReply Board::ctlCounters(const std::vector<std::string>& words)
{
    if (words.size() == 2 && words[1] == "reset") {
        m_counters.clear();
        m_erases.clear();
        return Done();
    }
    if (words.size() != 1)
        return Bad("usage: counters [reset]");
    std::string s;
    // Exchange counters are listed first, then erase counts, each in the map's key order.
    for (const auto& [k, v] : m_counters)
        s += k + "=" + std::to_string(v) + "\n";
    for (const auto& [k, v] : m_erases)
        s += k + "=" + std::to_string(v) + "\n";
    return Done(s);
}

Board::ControlReply Board::ctlTrace(const std::vector<std::string>& words)
{
    if (words.size() == 2 && words[1] == "clear") {
        m_trace.clear();
        return Done();
    }
    // Without an argument n is the whole trace. Larger values are clamped: with 5 entries, "trace
    // 2" prints entries 3 and 4, and "trace 99" prints all five.
    std::uint32_t n = static_cast<std::uint32_t>(m_trace.size());
    if (words.size() > 2 || (words.size() == 2 && !ParseNumber(words[1], 0xFFFFFFFF, n)))
        return Bad("usage: trace [N|clear]");
    std::string s;
    const std::size_t first = m_trace.size() - std::min<std::size_t>(n, m_trace.size());
    for (std::size_t i = first; i < m_trace.size(); ++i)
        s += m_trace[i] + "\n";
    return Done(s);
}

Board::ControlReply Board::ctlReplug(const std::vector<std::string>& words)
{
    if (words.size() != 2 || (words[1] != "normal" && words[1] != "update"))
        return Bad("usage: replug normal|update");
    // Replugging always lands in update or ICE mode, never writer mode. The NVR selection, the
    // hardware break, the error code and the ICE type go back to their power-up values before the
    // options are latched and the target is reset.
    m_mode = words[1] == "update" ? Mode::Update : Mode::Ice;
    m_nvrSelected = false;
    m_hwBreak = true;
    m_error = kOk;
    m_iceType = {};  // kept in the firmware's RAM only
    latchOptions();
    resetTarget();
    return Done();
}

Board::ControlReply Board::ctlSet(const std::vector<std::string>& words)
{
    if (words.size() < 3)
        return Bad("usage: set KEY VALUE");
    // pc is handled before the live-settings check because it is not a profile key.
    if (words[1] == "pc") {
        std::uint32_t pc = 0;
        if (words.size() != 3 || !ParseNumber(words[2], 0xFFFF, pc))
            return Bad("bad pc");
        m_cpu.pc = static_cast<std::uint16_t>(pc);
        return Done();
    }
    bool live = false;
    for (const char* k : kLiveSettings)
        live = live || words[1] == k;
    if (!live)
        return Bad("'" + words[1] + "' cannot be changed on a running board");
    std::string value;
    for (std::size_t i = 2; i < words.size(); ++i)
        value += words[i] + " ";
    // The change is parsed into a copy as a "key = value" profile line, so a failed parse leaves
    // the board's profile untouched. Preloads are emptied before parsing and the board's own are
    // put back afterwards, so anything the parse leaves in that list is dropped.
    Profile p = m_profile;
    p.preloads.clear();
    std::string error;
    if (!ParseProfile(words[1] + " = " + value, p, error))
        return Bad(error);
    p.preloads = m_profile.preloads;
    m_profile = std::move(p);
    return Done();
}

}  // namespace sim
