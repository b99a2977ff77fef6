// The socket framing of WIRE.md: exchange frames (PXQ1/PXA1) and control frames (PXC1/PXR1).
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sim::wire {

inline constexpr std::uint32_t kMaxData = 66048;
inline constexpr std::uint32_t kMaxControl = 1 << 20;
inline constexpr std::size_t kRequestHeader = 32;  // magic, CDB, direction, 3 zero, length, time-out
inline constexpr std::size_t kAnswerHeader = 12;

inline constexpr char kExchange[4] = {'P', 'X', 'Q', '1'};
inline constexpr char kAnswer[4] = {'P', 'X', 'A', '1'};
inline constexpr char kControl[4] = {'P', 'X', 'C', '1'};
inline constexpr char kControlReply[4] = {'P', 'X', 'R', '1'};

inline void PutU32(std::uint8_t* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
inline std::uint32_t GetU32(const std::uint8_t* p)
{
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// Owns one file descriptor.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : m_fd(fd) { }
    UniqueFd(UniqueFd&& o) noexcept : m_fd(o.release()) { }
    UniqueFd& operator=(UniqueFd&& o) noexcept
    {
        if (this != &o)
            reset(o.release());
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { reset(); }
    int get() const { return m_fd; }
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    void reset(int fd = -1);

private:
    int m_fd = -1;
};

// Whole reads and writes on a stream socket; false on end of stream or error.
bool ReadFull(int fd, void* buf, std::size_t n);
bool WriteFull(int fd, const void* buf, std::size_t n);

// Client side of one control command: the board's status and reply body.
bool SendControl(int fd, std::string_view command, std::uint32_t& status, std::string& body);

// Connects to a board's Unix socket; -1 when nobody listens there.
int ConnectUnix(const std::string& path);

// A board's TCP address, "tcp:A.B.C.D:PORT": true with the address and port (host order) when A.B.C.D
// is a loopback address (127.0.0.0/8), the only kind a board listens on.
bool ParseTcpAddress(std::string_view address, std::uint32_t& ipv4, std::uint16_t& port);

// Connects to a board at `address`: "tcp:A.B.C.D:PORT" as above, else a socket's path; -1 when nobody
// listens there or the TCP address is not a loopback one.
int Connect(const std::string& address);

}  // namespace sim::wire
