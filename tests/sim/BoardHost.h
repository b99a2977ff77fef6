// A test's side of the protocol: builds command blocks the way the driver does and hands them to an
// in-process board.
#pragma once
#include <array>
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "sim/board/Board.h"

namespace simtest {

// The status defaults to 0xFF, so an Answer not filled from an exchange is never ok().
struct Answer {
    std::uint8_t status = 0xFF;
    std::vector<std::uint8_t> data;
    bool ok() const { return status == 0; }
};

class BoardHost {
public:
    using Params = std::initializer_list<std::pair<int, std::uint8_t>>;  // byte index, value

    explicit BoardHost(sim::Board& board) : m_board(board) { }

    // Byte 0 is the direction code (0xD2 for writes, 0xD3 for reads here), bytes 1-4 are fixed
    // guard bytes, and byte 6 is the command code. Params then overwrite bytes by index in order,
    // so a later pair wins and a pair can even replace a guard byte, as the malformed-command test
    // relies on.
    static std::array<std::uint8_t, 16> Cdb(std::uint8_t dir, std::uint8_t code, Params params)
    {
        std::array<std::uint8_t, 16> cdb{dir, 0x4F, 0x5A, 0x50, 0x4D, 0, code};
        for (auto [i, v] : params)
            cdb[i] = v;
        return cdb;
    }
    // Memory-form length: byte 10 = len / 64, byte 11 = len % 64; whole blocks on the wire.
    static Params::value_type Q(std::uint32_t len) { return {10, static_cast<std::uint8_t>(len / 64)}; }
    // Paired with Q: for len 70, Q puts 1 in byte 10, R puts 6 in byte 11, and Wire(70) rounds the
    // transfer up to 128.
    static Params::value_type R(std::uint32_t len) { return {11, static_cast<std::uint8_t>(len % 64)}; }
    static std::uint32_t Wire(std::uint32_t len) { return (len + 63) / 64 * 64; }

    // dir is passed through unchanged; the callers use 0 for no data phase, 1 for data in and 2
    // for data out.
    Answer raw(const std::array<std::uint8_t, 16>& cdb, std::uint8_t dir, std::vector<std::uint8_t> out,
               std::uint32_t len)
    {
        auto r = m_board.exchange(cdb, dir, out, len);
        return {r.status, std::move(r.data)};
    }
    Answer write(std::uint8_t code, Params params = {}, std::vector<std::uint8_t> data = {})
    {
        const auto n = static_cast<std::uint32_t>(data.size());
        // An empty data vector means no data phase at all.
        return raw(Cdb(0xD2, code, params), n ? 2 : 0, std::move(data), n);
    }
    Answer read(std::uint8_t code, Params params, std::uint32_t len)
    {
        // A zero length likewise sends the read without a data phase.
        return raw(Cdb(0xD3, code, params), len ? 1 : 0, {}, len);
    }
    // The first byte of the R3 answer is the latched error code.
    std::uint8_t error() { return read(3, {}, 64).data.at(0); }
    std::vector<std::uint8_t> status() { return read(1, {}, 64).data; }
    std::uint16_t pc()
    {
        const auto s = status();
        // The PC sits little-endian in status bytes 9 and 10; the tests read 0xFFFF while the
        // target runs.
        return static_cast<std::uint16_t>(s.at(9) | s.at(10) << 8);
    }
    std::vector<std::uint8_t> iram(std::uint8_t at, std::uint32_t len)
    {
        // Bytes 7-8 carry the address with a zero high byte; the board answers whole blocks, and
        // the surplus is cut down to len.
        auto d = read(5, {{7, 0}, {8, at}, Q(len), R(len)}, Wire(len)).data;
        d.resize(len);
        return d;
    }
    void writeIram(std::uint8_t at, std::vector<std::uint8_t> bytes)
    {
        const auto len = static_cast<std::uint32_t>(bytes.size());
        bytes.resize(Wire(len), 0xEE);  // block padding the board must ignore
        write(10, {{7, 0}, {8, at}, Q(len), R(len)}, std::move(bytes));
    }
    // Break return with the context block run control builds from a status block and its image.
    Answer resume(std::uint16_t pc, const std::vector<std::uint8_t>& status, const std::vector<std::uint8_t>& iramImage)
    {
        std::vector<std::uint8_t> ctx(64, 0);
        // The tests show status byte 0 is PSW, 11 is ACC and 15-16 are DPTR low and high, and that
        // IRAM 0x00-0x01 is banked in the image. Byte 6 is status byte 7 less 2, wrapping in 8
        // bits; after a reset, where byte 7 is 0x0A, it is 0x08.
        ctx[0] = status[15], ctx[1] = status[16], ctx[2] = status[13], ctx[3] = status[14];
        ctx[4] = iramImage[0x11], ctx[5] = iramImage[0x12];
        ctx[6] = static_cast<std::uint8_t>(status[7] - 2);
        ctx[7] = status[12], ctx[8] = iramImage[0x00], ctx[9] = iramImage[0x01];
        ctx[10] = status[0], ctx[11] = status[11];
        // The resume PC goes big-endian, with the high byte in byte 7 and the low byte in byte 8.
        return write(4, {{7, static_cast<std::uint8_t>(pc >> 8)}, {8, static_cast<std::uint8_t>(pc)}}, ctx);
    }

private:
    sim::Board& m_board;
};

}  // namespace simtest
