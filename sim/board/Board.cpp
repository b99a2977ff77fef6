/*
 * Simulates the board behind a SCSI-style exchange. Each exchange call is keyed by its CDB
 * (inquiry, or a vendor write or read with the command code in byte 6), then counted, checked
 * against the profile and the command tables, run through any matching fault rule, handled, and
 * added to a bounded trace. The board holds code memory, XRAM, an information area and a firmware
 * image, and moves between update, writer and ICE modes; page, program and erase commands reach
 * code or the information area through area(). In ICE mode the 8051 core advances only when a poll
 * (R1, R3, R4) runs it or W4 steps it. A break makes capture save registers into the status block
 * that R1 returns and W4 resumes from, and the poke helpers keep that block in step with later
 * writes. Every exchange holds m_mutex.
 */
#include "sim/board/Board.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>

namespace sim {
namespace {

constexpr std::uint8_t kWriteDir = 0xD2;
constexpr std::uint8_t kReadDir = 0xD3;
constexpr std::uint8_t kInquiry = 0x12;
constexpr std::uint8_t kCheckCondition = 2;
constexpr std::uint8_t kSoftBreakStatus = 0x40;  // control status: halted by the break opcode
constexpr std::uint8_t kMonitorByte = 0x4D;      // what the monitor leaves above the return address
constexpr std::uint8_t kClobber = 0x5C;          // what a clobbering monitor leaves in the bytes it uses
constexpr std::size_t kPage = 256;
// kPage is the unit of page-form addresses and lengths, kSector the span one erase clears, and
// kCodePage the unit of W18/W19 page numbers.
constexpr std::size_t kSector = 2048;
constexpr std::size_t kCodePage = 512;
constexpr std::size_t kInquirySize = 56;
// record keeps at most this many trace lines and drops the oldest beyond it.
constexpr std::size_t kTraceDepth = 1000;

std::uint16_t Address(std::span<const std::uint8_t, Board::kCdbSize> cdb)
{
    // Big-endian from CDB bytes 7 (high) and 8 (low): 0x12, 0x34 give 0x1234.
    return static_cast<std::uint16_t>(cdb[7] << 8 | cdb[8]);
}
// Bytes a memory-form length asks for (IRAM, XRAM, code in ICE mode).
std::uint32_t MemoryLength(std::span<const std::uint8_t, Board::kCdbSize> cdb) { return cdb[10] * 64u + cdb[11]; }
// Bytes a code-form length asks for (code in writer mode).
std::uint32_t CodeLength(std::span<const std::uint8_t, Board::kCdbSize> cdb)
{
    // Bytes 9 and 10 form a 16-bit count of 64-byte blocks, and byte 11 adds the remainder: 0x00,
    // 0x03, 0x10 give 3 * 64 + 16 = 208.
    return (static_cast<std::uint32_t>(cdb[9]) << 8 | cdb[10]) * 64u + cdb[11];
}

// Lowercase two-digit bytes separated by single spaces, with the trailing space removed; an empty
// span gives an empty string.
std::string Hex(std::span<const std::uint8_t> bytes)
{
    std::string s;
    // Room for two hex digits, the space and the terminator.
    char buf[4];
    for (std::uint8_t b : bytes) {
        std::snprintf(buf, sizeof buf, "%02x ", b);
        s += buf;
    }
    if (!s.empty())
        s.pop_back();
    return s;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Construction

Board::Board(Profile profile) : m_profile(std::move(profile))
{
    // Code memory not set below reads as erased flash.
    m_code.fill(0xFF);
    m_nvr.assign(m_profile.infoSize, 0xFF);
    // The first three information bytes take the chip ID, high byte first: chipId 0x123456 gives
    // 0x12, 0x34, 0x56. A shorter area takes only as many bytes as fit.
    for (std::size_t i = 0; i < 3 && i < m_nvr.size(); ++i)
        m_nvr[i] = static_cast<std::uint8_t>(m_profile.chipId >> (16 - 8 * i));
    // Option bytes go at optSaddr, with addresses wrapped to 16 bits.
    for (std::size_t i = 0; i < m_profile.optionBytes.size(); ++i)
        m_code[(m_profile.optSaddr + i) & 0xFFFF] = m_profile.optionBytes[i];
    // The two vbg bytes go four and three bytes below the flash end.
    m_code[(m_profile.flashSize - 4) & 0xFFFF] = m_profile.vbg[0];
    m_code[(m_profile.flashSize - 3) & 0xFFFF] = m_profile.vbg[1];
    // Preloads come after the defaults, so they can overwrite option or vbg bytes. Code and XRAM
    // addresses wrap at 64 KiB, and information-area bytes past its size are dropped.
    for (const Preload& p : m_profile.preloads) {
        for (std::size_t i = 0; i < p.bytes.size(); ++i) {
            const std::size_t a = p.address + i;
            if (p.space == Preload::Space::Code)
                m_code[a & 0xFFFF] = p.bytes[i];
            else if (p.space == Preload::Space::Xdata)
                m_xdata[a & 0xFFFF] = p.bytes[i];
            else if (a < m_nvr.size())
                m_nvr[a] = p.bytes[i];
        }
    }
    m_firmware.resize(kFirmwareSize);
    // A fixed filler makes every firmware read repeatable; only the two version bytes then come
    // from the profile.
    for (std::size_t i = 0; i < kFirmwareSize; ++i)
        m_firmware[i] = static_cast<std::uint8_t>(i * 37 + (i >> 8));
    m_firmware[kFwMajorAt] = m_profile.fwMajor;
    m_firmware[kFwMinorAt] = m_profile.fwMinor;
    m_mode = m_profile.startInUpdateMode ? Mode::Update : Mode::Ice;
    // Options are latched from code memory before the target reset, as at power-on.
    latchOptions();
    resetTarget();
}

void Board::latchOptions()
{
    // Copies the option bytes as code memory holds them now. Later writes to the option area take
    // effect only at the next latch, which here is only W22.
    m_latchedOptions.clear();
    for (std::size_t i = 0; i < m_profile.optionBytes.size(); ++i)
        m_latchedOptions.push_back(m_code[(m_profile.optSaddr + i) & 0xFFFF]);
}

// ---------------------------------------------------------------------------------------------
// The target and the monitor

void Board::resetTarget()
{
    m_cpu.reset();
    m_retro.reset();
    m_ctrlStatus = 0;
    // Reset clears any pending displaced opcode and the control status. In ICE mode without a
    // hardware break the target runs; otherwise the monitor captures it at once, not as a break.
    if (m_mode == Mode::Ice && !m_hwBreak)
        m_running = true;
    else
        capture(false);
}

// The monitor takes over: it saves what the driver reads back in the status block, pushes the
// return address on the target's stack and keeps one byte of its own above it.
void Board::capture(bool byBreak)
{
    m_running = false;
    // 0x40 only when the break opcode halted the target.
    m_ctrlStatus = byBreak ? kSoftBreakStatus : 0;
    auto& ram = m_cpu.iram;
    const std::uint8_t sp = m_cpu.sp();
    const std::uint16_t pc = m_cpu.pc;
    auto& s = m_statusBlock;
    s.fill(0);
    s[0] = m_cpu.psw();
    s[1] = ram[0x01];
    std::copy_n(ram.begin() + 0x10, 5, s.begin() + 2);
    // Byte 7 holds SP + 3, where the monitor's own byte lies: SP 0x07 puts PC low at 0x08, PC high
    // at 0x09, and gives 0x0A.
    s[7] = static_cast<std::uint8_t>(sp + 3);
    s[8] = ram[0x00];
    s[9] = static_cast<std::uint8_t>(pc);
    s[10] = static_cast<std::uint8_t>(pc >> 8);
    s[11] = m_cpu.acc();
    s[12] = m_cpu.sfr(Cpu8051::DPS);
    s[13] = static_cast<std::uint8_t>(m_cpu.dptr(1));
    s[14] = static_cast<std::uint8_t>(m_cpu.dptr(1) >> 8);
    s[15] = static_cast<std::uint8_t>(m_cpu.dptr(0));
    s[16] = static_cast<std::uint8_t>(m_cpu.dptr(0) >> 8);
    // Kept apart because a clobbering monitor overwrites IRAM 0x10, and wBreakReturn restores it
    // from here.
    m_save.iram10 = ram[0x10];
    // The uint8_t casts wrap the pushes inside the 256-byte IRAM.
    ram[static_cast<std::uint8_t>(sp + 1)] = static_cast<std::uint8_t>(pc);
    ram[static_cast<std::uint8_t>(sp + 2)] = static_cast<std::uint8_t>(pc >> 8);
    ram[static_cast<std::uint8_t>(sp + 3)] = kMonitorByte;
    // A clobbering monitor leaves its marker in the registers and bytes the status block saved,
    // except PC, so direct reads after a halt differ from the status block. SP moves up past the
    // three pushed bytes.
    if (m_profile.monitorClobber) {
        ram[0x00] = ram[0x01] = kClobber;
        std::fill_n(ram.begin() + 0x10, 5, kClobber);
        m_cpu.setAcc(kClobber);
        m_cpu.setSfr(Cpu8051::PSW, kClobber);
        m_cpu.setSfr(Cpu8051::DPS, kClobber);
        m_cpu.setDptr(0, kClobber * 0x101);
        m_cpu.setDptr(1, kClobber * 0x101);
        m_cpu.setSfr(Cpu8051::SP, static_cast<std::uint8_t>(sp + 3));
    }
}

void Board::stepOnce()
{
    // Only a break result halts the target; any other result leaves it running.
    if (m_cpu.step() == Cpu8051::Result::Break)
        capture(true);
}

void Board::advance(std::uint64_t budget)
{
    // Runs at most budget steps and stops as soon as a break halts the target.
    for (std::uint64_t i = 0; i < budget && m_running; ++i)
        stepOnce();
}

void Board::enterIce()
{
    m_mode = Mode::Ice;
    // Arming the hardware break makes resetTarget halt the target at once instead of letting it
    // run.
    m_hwBreak = true;
    resetTarget();
}

// Break commands outside ICE mode: refused in the strict model, else the board leaves writer mode
// as enter ICE mode would.
bool Board::ensureIce(std::uint8_t error, Outcome& refused)
{
    if (m_mode == Mode::Ice)
        return true;
    if (m_profile.strictModes) {
        // transferred false makes vendor fail the command with check condition, and the error
        // stays in m_error for R3.
        refused = {false, error};
        return false;
    }
    enterIce();
    return true;
}

std::span<std::uint8_t> Board::area()
{
    // W14 and the writer sub-modes choose whether page, program and erase commands use the
    // information area or code memory.
    return m_nvrSelected ? std::span<std::uint8_t>(m_nvr) : std::span<std::uint8_t>(m_code);
}

// Writes code or information-area bytes; the strict flash model only clears bits, as unerased
// flash would.
Board::Outcome Board::program(std::size_t at, Out data)
{
    const auto mem = area();
    // A write past the area's end still transfers, but it sets the code error and changes nothing.
    if (at + data.size() > mem.size())
        return {true, kErrCode};
    for (std::size_t i = 0; i < data.size(); ++i)
        mem[at + i] = m_profile.strictFlash ? (mem[at + i] & data[i]) : data[i];
    return {};
}

void Board::readArea(std::size_t at, std::span<std::uint8_t> to)
{
    const auto mem = area();
    for (std::size_t i = 0; i < to.size(); ++i)
        to[i] = at + i < mem.size() ? mem[at + i] : 0xFF;
}

// ---------------------------------------------------------------------------------------------
// The exchange

const std::array<Board::Command, 23>& Board::WriteCommands()
{
    // Entries are indexed by the command code in CDB byte 6, so their order must match the codes.
    // The last field allows the command in update mode, which only W0 and W1 do. W16 and W21 share
    // a handler that does nothing but need different lengths.
    static const std::array<Command, 23> kCommands = {{
        {"W0", Length::Pages, &Board::wPages, true},
        {"W1", Length::None, &Board::wWriterMode, true},
        {"W2", Length::None, &Board::wIceMode, false},
        {"W3", Length::None, &Board::wSetBreak, false},
        {"W4", Length::OneBlock, &Board::wBreakReturn, false},
        {"W5", Length::None, &Board::wChipReset, false},
        {"W6", Length::Code, &Board::wCode, false},
        {"W7", Length::None, &Board::wClearBreak, false},
        {"W8", Length::None, &Board::wCodeByte, false},
        {"W9", Length::None, &Board::wRetro, false},
        {"W10", Length::Memory, &Board::wIram, false},
        {"W11", Length::Memory, &Board::wXram, false},
        {"W12", Length::TwoBlocks, &Board::wAllSfr, false},
        {"W13", Length::None, &Board::wResetRun, false},
        {"W14", Length::None, &Board::wSelectNvr, false},
        {"W15", Length::None, &Board::wIceType, false},
        {"W16", Length::None, &Board::wAccept, false},
        {"W17", Length::None, &Board::wErase, false},
        {"W18", Length::None, &Board::wLoadPage, false},
        {"W19", Length::None, &Board::wStorePage, false},
        {"W20", Length::None, &Board::wSfr, false},
        {"W21", Length::OneBlock, &Board::wAccept, false},
        {"W22", Length::None, &Board::wPowerOn, false},
    }};
    return kCommands;
}

const std::array<Board::Command, 10>& Board::ReadCommands()
{
    // In update mode only R0, R1, R3 and R4 are accepted.
    static const std::array<Command, 10> kCommands = {{
        {"R0", Length::Pages, &Board::rPages, true},
        {"R1", Length::OneBlock, &Board::rStatus, true},
        {"R2", Length::TwoBlocks, &Board::rAllSfr, false},
        {"R3", Length::OneBlock, &Board::rError, true},
        {"R4", Length::OneBlock, &Board::rControl, true},
        {"R5", Length::Memory, &Board::rIram, false},
        {"R6", Length::Code, &Board::rCode, false},
        {"R7", Length::Memory, &Board::rXram, false},
        {"R8", Length::Memory, &Board::rIceCode, false},
        {"R9", Length::OneBlock, &Board::rZeros, false},
    }};
    return kCommands;
}

std::optional<std::uint32_t> Board::expectedLength(const Command& cmd, Cdb cdb) const
{
    // Example: quotient 2 with rest 5 asks for three blocks, and rest 0 for exactly two. A rest of
    // a whole block or more gives nullopt, and vendor rejects the command.
    auto blocks = [](std::uint32_t quotient, std::uint8_t rest) -> std::optional<std::uint32_t> {
        if (rest >= kBlock)
            return std::nullopt;
        return (quotient + (rest ? 1u : 0u)) * static_cast<std::uint32_t>(kBlock);
    };
    // In update mode a page command always moves the whole firmware image, whatever the CDB says.
    if (m_mode == Mode::Update && cmd.length == Length::Pages)
        return static_cast<std::uint32_t>(kFirmwareSize);
    switch (cmd.length) {
    case Length::None: return 0;
    case Length::OneBlock: return static_cast<std::uint32_t>(kBlock);
    case Length::TwoBlocks: return static_cast<std::uint32_t>(2 * kBlock);
    case Length::Memory: return blocks(cdb[10], cdb[11]);
    case Length::Code: return blocks(static_cast<std::uint32_t>(cdb[9]) << 8 | cdb[10], cdb[11]);
    // Byte 8 counts pages: 4 pages ask for 1024 bytes.
    case Length::Pages: return cdb[8] * static_cast<std::uint32_t>(kPage);
    }
    return std::nullopt;
}

Board::Reply Board::exchange(std::span<const std::uint8_t, kCdbSize> cdb, std::uint8_t direction,
                             std::span<const std::uint8_t> out, std::uint32_t length)
{
    // Every call, rejected or not, is counted under its key and in total, and traced.
    std::lock_guard lock(m_mutex);
    std::string key;
    if (cdb[0] == kInquiry)
        key = "INQ";
    else if (cdb[0] == kWriteDir)
        key = "W" + std::to_string(cdb[6]);
    else if (cdb[0] == kReadDir)
        key = "R" + std::to_string(cdb[6]);
    else
        key = "OTHER";
    ++m_counters[key];
    ++m_counters["total"];

    Reply reply;
    if (key == "INQ") {
        const auto f = m_faults.match(key);
        reply = inquiry(cdb, direction, length);
        // Faults apply after the inquiry reply is built: Fail replaces it with a bare check
        // condition, Drop marks it unanswered and Delay only sets the delay. Other kinds have no
        // effect here.
        if (f && f->kind == FaultRule::Kind::Fail)
            reply = {kCheckCondition, {}, true, 0};
        if (f && f->kind == FaultRule::Kind::Drop)
            reply.answer = false;
        if (f && f->kind == FaultRule::Kind::Delay)
            reply.delayMs = f->arg;
    } else if (key == "OTHER") {
        // Any other opcode is refused without touching m_error or the handlers.
        reply.status = kCheckCondition;
    } else {
        reply = vendor(cdb, direction, out, length, key);
    }
    // A dropped reply keeps status 0, so it is not counted as failed.
    if (reply.status != 0)
        ++m_counters["failed"];
    record(cdb, direction, length, reply);
    return reply;
}

Board::Reply Board::inquiry(Cdb, std::uint8_t direction, std::uint32_t length) const
{
    Reply reply;
    // Only a data-in request with a nonzero length gets an answer.
    if (direction != kDataIn || length == 0) {
        reply.status = kCheckCondition;
        return reply;
    }
    std::array<std::uint8_t, kInquirySize> d{};
    d[1] = 0x80;  // removable
    d[2] = 0x02;
    d[3] = 0x02;
    // Additional length: 56 - 5 = 51.
    d[4] = static_cast<std::uint8_t>(kInquirySize - 5);
    std::memcpy(&d[8], "POMRA   ", 8);
    std::memcpy(&d[16], "ICE BOARD       ", 16);
    std::memcpy(&d[32], "1.00", 4);
    // Bytes 36-43 carry the profile's identity, or its update identity in update mode, cut to 8
    // bytes.
    const std::string& id = m_mode == Mode::Update ? m_profile.updateIdentity : m_profile.identity;
    std::memcpy(&d[36], id.data(), std::min<std::size_t>(id.size(), 8));
    // The reply has exactly the requested length: a shorter request gets a prefix, and a longer
    // one is padded with zeros.
    reply.data.assign(length, 0);
    std::copy_n(d.begin(), std::min<std::size_t>(length, kInquirySize), reply.data.begin());
    return reply;
}

Board::Reply Board::vendor(Cdb cdb, std::uint8_t direction, Out out, std::uint32_t length, const std::string& key)
{
    Reply reply;
    const bool isWrite = cdb[0] == kWriteDir;
    const std::uint8_t code = cdb[6];
    const Command* cmd = nullptr;
    // A code beyond its table leaves cmd null, which the check below refuses.
    if (isWrite && code < WriteCommands().size())
        cmd = &WriteCommands()[code];
    if (!isWrite && code < ReadCommands().size())
        cmd = &ReadCommands()[code];
    // The direction must fit the length: no data for zero, out for writes, in for reads.
    const std::uint8_t wantDir = length == 0 ? kNoData : (isWrite ? kDataOut : kDataIn);
    // The CDB bytes from byte 1 on must equal the profile's guard bytes.
    const bool guarded = std::equal(m_profile.guard.begin(), m_profile.guard.end(), cdb.begin() + 1);
    const auto want = cmd ? expectedLength(*cmd, cdb) : std::nullopt;
    // Any mismatch fails the command before its handler runs and leaves m_error as it was.
    if (!cmd || !guarded || direction != wantDir || (m_mode == Mode::Update && !cmd->inUpdateMode) || !want ||
        *want != length) {
        reply.status = kCheckCondition;
        return reply;
    }

    bool noEcho = false, corrupt = false;
    // Fail and Drop return before the handler. Error and Ignore skip it but report success,
    // setting m_error to the rule's argument or to 0, with zeroed read data. Delay, NoEcho and
    // Corrupt let the handler run.
    if (auto f = m_faults.match(key)) {
        switch (f->kind) {
        case FaultRule::Kind::Fail: reply.status = kCheckCondition; return reply;
        case FaultRule::Kind::Drop: reply.answer = false; return reply;
        case FaultRule::Kind::Error:
        case FaultRule::Kind::Ignore:
            m_error = static_cast<std::uint8_t>(f->kind == FaultRule::Kind::Error ? f->arg : 0u);
            if (!isWrite)
                reply.data.assign(length, 0);
            return reply;
        case FaultRule::Kind::Delay: reply.delayMs = f->arg; break;
        case FaultRule::Kind::NoEcho: noEcho = true; break;
        case FaultRule::Kind::Corrupt: corrupt = true; break;
        }
    }

    // A read gets a zeroed buffer of the requested length; a write gets none.
    In in(isWrite ? 0 : length, 0);
    // NoEcho turns the echo off only for this handler call, and the earlier setting comes back
    // after it.
    const bool echoWas = m_echoEnabled;
    if (noEcho)
        m_echoEnabled = false;
    const Outcome o = (this->*cmd->handler)(cdb, out, in);
    m_echoEnabled = echoWas;
    // Each handler's error replaces m_error, including 0 on success, so an earlier code is cleared
    // unless the handler returns it again, as rError does.
    m_error = o.error;
    // A refused command fails with check condition, but its error is still readable through R3.
    if (!o.transferred) {
        reply.status = kCheckCondition;
        return reply;
    }
    if (corrupt && !in.empty())
        in[0] ^= 0xFF;
    reply.data = std::move(in);
    return reply;
}

void Board::record(Cdb cdb, std::uint8_t direction, std::uint32_t length, const Reply& reply)
{
    char tail[64];
    // One line per exchange: the CDB in hex, then direction, length, outcome (dropped before
    // failed) and the current error.
    std::snprintf(tail, sizeof tail, " dir=%u len=%u -> %s err=%02x", direction, length,
                  !reply.answer      ? "dropped"
                      : reply.status ? "failed"
                                     : "ok",
                  m_error);
    m_trace.push_back(Hex(cdb) + tail);
    // The oldest line goes once the trace passes kTraceDepth.
    if (m_trace.size() > kTraceDepth)
        m_trace.pop_front();
}

// ---------------------------------------------------------------------------------------------
// Write commands

Board::Outcome Board::wPages(Cdb cdb, Out out, In&)
{
    if (m_mode == Mode::Update) {
        // The data replace the firmware from its start; expectedLength has already fixed their
        // length to the firmware size.
        std::copy(out.begin(), out.end(), m_firmware.begin());
        return {};
    }
    if (m_profile.strictModes && m_mode != Mode::Writer)
        return {false, kErrCode};
    // Byte 7 is the starting page: page 3 starts at byte 768 of the selected area.
    return program(cdb[7] * kPage, out);
}

// Where a writer sub-mode leads. Each ROM type reaches its information area its own way: most select
// it with W14 around the entry, ROM type 6 and the delay-mode entries by the sub-mode alone (8 main,
// 24 information), ROM type 2 in two entries whose first one (64, 80, 96, 112) picks the area and whose
// second one (8 to read, 10 to program) keeps it. A sub-mode not listed (a chip's own writer control
// value) keeps whatever W14 selected.
Board::Reach Board::SubModeReach(std::uint8_t previous, std::uint8_t subMode)
{
    static constexpr std::pair<std::uint8_t, Reach> kReach[] = {
        {0, Reach::Main},  {8, Reach::Main},  {10, Reach::Main}, {40, Reach::Main},
        {64, Reach::Main}, {96, Reach::Main}, {16, Reach::Info}, {24, Reach::Info},
        {26, Reach::Info}, {56, Reach::Info}, {80, Reach::Info}, {112, Reach::Info},
    };
    // Example: 80 and then 8 keeps the information area that 80 picked, while 8 on its own selects
    // the main area.
    const bool firstOfTwo = previous == 64 || previous == 80 || previous == 96 || previous == 112;
    if (firstOfTwo && (subMode == 8 || subMode == 10))
        return Reach::Keep;
    for (const auto& [mode, reach] : kReach)
        if (mode == subMode)
            return reach;
    return Reach::Keep;
}

Board::Outcome Board::wWriterMode(Cdb cdb, Out, In&)
{
    // Update mode ignores the command.
    if (m_mode == Mode::Update)
        return {};
    // Coming from another mode, kNoSubMode stands as the previous sub-mode, so no two-entry
    // sequence is assumed.
    const Reach reach = SubModeReach(m_mode == Mode::Writer ? m_writerSubMode : kNoSubMode, cdb[7]);
    if (reach != Reach::Keep)
        m_nvrSelected = reach == Reach::Info;
    m_mode = Mode::Writer;
    m_writerSubMode = cdb[7];
    // Writer mode stops the target.
    m_running = false;
    return {};
}

Board::Outcome Board::wIceMode(Cdb, Out, In&)
{
    // Only writer mode switches; in ICE mode the command succeeds and does nothing.
    if (m_mode == Mode::Writer)
        enterIce();
    return {};
}

Board::Outcome Board::wSetBreak(Cdb, Out, In&)
{
    Outcome refused;
    if (!ensureIce(kErrSetBreak, refused))
        return refused;
    m_hwBreak = true;
    // Arming the break while running halts the target at once; a halted target stays as captured.
    if (m_running)
        capture(false);
    return {};
}

Board::Outcome Board::wBreakReturn(Cdb cdb, Out ctx, In&)
{
    Outcome refused;
    if (!ensureIce(kErrBreakReturn, refused))
        return refused;
    // Resuming a running target reports an error but still transfers.
    if (m_running)
        return {true, kErrBreakReturn};
    // The context comes in this order: DPTR0, DPTR1, IRAM 0x11-0x12, SP, DPS, IRAM 0x00-0x01, PSW,
    // ACC. Its SP byte is one above the value loaded.
    m_cpu.setDptr(0, static_cast<std::uint16_t>(ctx[0] | ctx[1] << 8));
    m_cpu.setDptr(1, static_cast<std::uint16_t>(ctx[2] | ctx[3] << 8));
    m_cpu.iram[0x11] = ctx[4];
    m_cpu.iram[0x12] = ctx[5];
    m_cpu.setSfr(Cpu8051::SP, static_cast<std::uint8_t>(ctx[6] - 1));
    m_cpu.setSfr(Cpu8051::DPS, ctx[7]);
    m_cpu.iram[0x00] = ctx[8];
    m_cpu.iram[0x01] = ctx[9];
    m_cpu.setSfr(Cpu8051::PSW, ctx[10]);
    m_cpu.setAcc(ctx[11]);
    m_cpu.iram[0x10] = m_save.iram10;  // the driver never sends it back
    // Execution resumes at the CDB address.
    m_cpu.pc = Address(cdb);
    m_ctrlStatus = 0;
    m_running = true;
    // The displaced opcode is taken and cleared first, so it runs at most once.
    const auto retro = m_retro;
    m_retro.reset();
    // The opcode a break displaced runs in place of the break opcode, once.
    if (retro && m_code[m_cpu.pc] == Cpu8051::kBreakOpcode) {
        ++m_cpu.pc;
        if (m_cpu.execute(*retro) == Cpu8051::Result::Break)
            capture(true);
    } else {
        stepOnce();
    }
    // With the hardware break armed, a break return runs at most one instruction and then captures
    // again.
    if (m_running && m_hwBreak)
        capture(false);
    return {};
}

Board::Outcome Board::wChipReset(Cdb, Out, In&)
{
    // Writer mode resets only the CPU and leaves the target stopped; other modes reset the target
    // as at start.
    if (m_mode == Mode::Writer) {
        m_cpu.reset();
        return {};
    }
    resetTarget();
    return {};
}

Board::Outcome Board::wCode(Cdb cdb, Out out, In&)
{
    if (m_profile.strictModes && m_mode != Mode::Writer)
        return {false, kErrCode};
    // Only the coded length is written from the CDB address, although the transfer is rounded up
    // to whole blocks.
    return program(Address(cdb), out.first(CodeLength(cdb)));
}

Board::Outcome Board::wClearBreak(Cdb, Out, In&)
{
    Outcome refused;
    if (!ensureIce(kErrClearBreak, refused))
        return refused;
    m_hwBreak = false;
    return {};
}

Board::Outcome Board::wCodeByte(Cdb cdb, Out, In&)
{
    if (m_mode != Mode::Ice && m_profile.strictModes)
        return {false, kErrCode};
    // Writes one byte straight into code memory, whatever area is selected and without the
    // strict-flash AND.
    m_code[Address(cdb)] = cdb[9];
    return {};
}

Board::Outcome Board::wRetro(Cdb cdb, Out, In&)
{
    // The opcode that the next break return runs in place of a break opcode.
    m_retro = cdb[9];
    return {};
}

Board::Outcome Board::wIram(Cdb cdb, Out out, In&)
{
    const std::uint32_t n = MemoryLength(cdb);
    // Addresses wrap within the 256-byte IRAM: 32 bytes from 0xF0 continue at 0x00.
    for (std::uint32_t i = 0; i < n; ++i)
        pokeIram(static_cast<std::uint8_t>(cdb[8] + i), out[i]);
    return {};
}

// While halted, IRAM 0x10 belongs to the monitor: a write goes to its saved copy as well, so the
// break return puts back what the host wrote last. The bytes the status block saved at the halt are
// kept in step with a write, so that a host reading the same halt again sees the target as it is now.
void Board::pokeIram(std::uint8_t addr, std::uint8_t value)
{
    m_cpu.iram[addr] = value;
    if (m_running)
        return;
    if (addr == 0x10)
        m_save.iram10 = value;
    auto& s = m_statusBlock;
    if (addr == 0x00)
        s[8] = value;
    else if (addr == 0x01)
        s[1] = value;
    else if (addr >= 0x10 && addr <= 0x14)
        s[2 + addr - 0x10] = value;
}

// The same for the SFRs the status block saved: ACC (with the parity it gives PSW), PSW, SFR 0xF8 and
// the active data pointer. SP stays: the status block's SP + 3 marks where the monitor's bytes are.
void Board::pokeSfr(std::uint8_t addr, std::uint8_t value)
{
    m_cpu.setSfr(addr, value);
    if (m_running)
        return;
    auto& s = m_statusBlock;
    // Bit 0 of the saved DPS chooses where DPL and DPH writes land: set means DPTR1 at bytes
    // 13-14, clear means DPTR0 at 15-16.
    const int dptrAt = (s[12] & 1) ? 13 : 15;
    switch (addr) {
    case Cpu8051::ACC: s[11] = value; break;
    case Cpu8051::PSW: s[0] = value; break;
    case Cpu8051::DPS: s[12] = value; break;
    case Cpu8051::DPL: s[dptrAt] = value; break;
    case Cpu8051::DPH: s[dptrAt + 1] = value; break;
    // Any other SFR leaves the status block and its parity untouched.
    default: return;
    }
    // Bit 0 takes ACC's parity after kP is cleared: ACC 0x07 has three set bits, which gives 1.
    s[0] = static_cast<std::uint8_t>((s[0] & ~Cpu8051::kP) | (std::popcount(s[11]) & 1));
}

Board::Outcome Board::wXram(Cdb cdb, Out out, In&)
{
    const std::uint32_t n = MemoryLength(cdb);
    for (std::uint32_t i = 0; i < n; ++i)
        m_xdata[(Address(cdb) + i) & 0xFFFF] = out[i];
    return {};
}

Board::Outcome Board::wAllSfr(Cdb, Out out, In&)
{
    // All 128 SFR addresses from 0x80 up are written in order through pokeSfr, so the status block
    // follows them.
    for (unsigned i = 0; i < 128; ++i)
        pokeSfr(static_cast<std::uint8_t>(0x80 + i), out[i]);
    return {};
}

Board::Outcome Board::wResetRun(Cdb, Out, In&)
{
    // Unlike W2, this works from writer mode as well and clears the hardware break, so the target
    // runs freely after the reset.
    m_mode = Mode::Ice;
    m_hwBreak = false;
    resetTarget();
    return {};
}

Board::Outcome Board::wSelectNvr(Cdb cdb, Out, In&)
{
    // Any nonzero byte 7 selects the information area.
    m_nvrSelected = cdb[7] != 0;
    return {};
}

Board::Outcome Board::wIceType(Cdb cdb, Out, In&)
{
    // Only stored; nothing shown here reads it.
    m_iceType = {cdb[7], cdb[8], cdb[9], cdb[12]};
    return {};
}

Board::Outcome Board::wAccept(Cdb, Out, In&) { return {}; }

Board::Outcome Board::wErase(Cdb cdb, Out, In&)
{
    // Erases one 2048-byte sector from the page in byte 7 (256-byte units), clipped at the area
    // end: page 8 erases bytes 2048-4095.
    const std::size_t at = cdb[7] * kPage;
    const auto mem = area();
    if (at >= mem.size())
        return {true, kErrCode};
    std::fill(mem.begin() + at, mem.begin() + std::min(mem.size(), at + kSector), 0xFF);
    char name[32];
    // Erases are counted per area and hex start, e.g. "erase.code.0800".
    std::snprintf(name, sizeof name, "erase.%s.%04zx", m_nvrSelected ? "nvr" : "code", at);
    ++m_erases[name];
    return {};
}

Board::Outcome Board::wLoadPage(Cdb cdb, Out, In&)
{
    // Low seven bits of byte 7, in 512-byte pages: 0x83 gives page 3 at byte 1536. eraserSize
    // bytes are copied to XRAM at xramSaddr.
    const std::size_t from = (cdb[7] & 0x7F) * kCodePage;
    for (std::size_t i = 0; i < m_profile.eraserSize; ++i)
        m_xdata[(m_profile.xramSaddr + i) & 0xFFFF] = m_code[(from + i) & 0xFFFF];
    return {};
}

Board::Outcome Board::wStorePage(Cdb cdb, Out, In&)
{
    // The reverse of W18: eraserSize bytes from XRAM at xramSaddr go back to the code page.
    const std::size_t to = (cdb[7] & 0x7F) * kCodePage;
    for (std::size_t i = 0; i < m_profile.eraserSize; ++i)
        m_code[(to + i) & 0xFFFF] = m_xdata[(m_profile.xramSaddr + i) & 0xFFFF];
    return {};
}

Board::Outcome Board::wSfr(Cdb cdb, Out, In&)
{
    // Addresses below 0x80 go to IRAM and the rest to SFRs, both through the poke helpers that
    // keep the status block in step.
    if (cdb[7] < 0x80)
        pokeIram(cdb[7], cdb[8]);
    else
        pokeSfr(cdb[7], cdb[8]);
    return {};
}

Board::Outcome Board::wPowerOn(Cdb, Out, In&)
{
    // The option bytes are latched again from code memory before the reset.
    latchOptions();
    if (m_mode == Mode::Writer) {
        m_cpu.reset();
        return {};
    }
    resetTarget();
    return {};
}

// ---------------------------------------------------------------------------------------------
// Read commands

Board::Outcome Board::rPages(Cdb cdb, Out, In& in)
{
    if (m_mode == Mode::Update) {
        // The firmware size equals the transfer length, as expectedLength fixed it.
        std::copy(m_firmware.begin(), m_firmware.end(), in.begin());
        return {};
    }
    if (m_profile.strictModes && m_mode != Mode::Writer)
        return {false, kErrCode};
    readArea(cdb[7] * kPage, in);
    return {};
}

Board::Outcome Board::rStatus(Cdb, Out, In& in)
{
    if (m_mode == Mode::Update)
        return {};
    if (m_mode == Mode::Writer && m_profile.strictModes)
        return {false, kErrReadPc};
    // A poll first runs the target up to stepsPerPoll steps; polling is what moves a free-running
    // target.
    if (m_running)
        advance(m_profile.stepsPerPoll);
    if (m_running) {
        // While it still runs, bytes 9-10, where a halt puts the PC, read 0xFF and the rest read
        // 0.
        in[9] = in[10] = 0xFF;
        return {};
    }
    std::copy(m_statusBlock.begin(), m_statusBlock.end(), in.begin());
    return {};
}

Board::Outcome Board::rAllSfr(Cdb, Out, In& in)
{
    for (unsigned i = 0; i < 128; ++i)
        in[i] = m_cpu.sfr(static_cast<std::uint8_t>(0x80 + i));
    return {};
}

Board::Outcome Board::rError(Cdb, Out, In& in)
{
    if (m_running)
        advance(m_profile.stepsPerPoll);
    in[0] = m_error;
    return {true, m_error};  // reading the code leaves it latched
}

Board::Outcome Board::rControl(Cdb cdb, Out, In& in)
{
    if (m_running)
        advance(m_profile.stepsPerPoll);
    // The echo pair in bytes 7 and 8 returns the firmware version, minor then major, followed by
    // the pair itself; otherwise byte 0 is the control status, 0x40 after a break opcode.
    if (m_echoEnabled && cdb[7] == m_profile.echo[0] && cdb[8] == m_profile.echo[1]) {
        in[0] = m_firmware[kFwMinorAt];
        in[1] = m_firmware[kFwMajorAt];
        in[2] = cdb[7];
        in[3] = cdb[8];
        return {};
    }
    in[0] = m_ctrlStatus;
    return {};
}

Board::Outcome Board::rIram(Cdb cdb, Out, In& in)
{
    const std::uint32_t n = MemoryLength(cdb);
    // Addresses wrap within the 256-byte IRAM, as for W10.
    for (std::uint32_t i = 0; i < n; ++i)
        in[i] = m_cpu.iram[(cdb[8] + i) & 0xFF];
    return {};
}

Board::Outcome Board::rCode(Cdb cdb, Out, In& in)
{
    if (m_profile.strictModes && m_mode != Mode::Writer)
        return {false, kErrCode};
    // Reads only the coded length, and the rest of the rounded-up transfer stays zero.
    readArea(Address(cdb), std::span(in).first(CodeLength(cdb)));
    return {};
}

Board::Outcome Board::rXram(Cdb cdb, Out, In& in)
{
    const std::uint32_t n = MemoryLength(cdb);
    for (std::uint32_t i = 0; i < n; ++i)
        in[i] = m_xdata[(Address(cdb) + i) & 0xFFFF];
    return {};
}

Board::Outcome Board::rIceCode(Cdb cdb, Out, In& in)
{
    // Reads code memory directly, whatever area is selected, with addresses wrapping at 64 KiB.
    if (m_mode != Mode::Ice && m_profile.strictModes)
        return {false, kErrCode};
    const std::uint32_t n = MemoryLength(cdb);
    for (std::uint32_t i = 0; i < n; ++i)
        in[i] = m_code[(Address(cdb) + i) & 0xFFFF];
    return {};
}

// The answer is the block of zeros that vendor prepared.
Board::Outcome Board::rZeros(Cdb, Out, In&) { return {}; }

}  // namespace sim
