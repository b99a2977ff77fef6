// A byte stream to a peer on this machine: a Unix-domain socket named by its path, or TCP to a
// loopback address (127.0.0.0/8). Nothing else can be reached: what the driver sends over these
// streams writes a chip's flash.
//
//   LocalEndpoint(path)               a Unix-domain socket; kind None when the path is empty
//   ParseLoopbackAddress("A.B.C.D:P") a TCP endpoint: four decimal numbers (no leading zeros) with A
//                                     = 127, and a port 1-65535; kind None for anything else (a host
//                                     name, another network, IPv6, a missing port)
//   FormatLoopbackAddress(ep)         "A.B.C.D:P", as ParseLoopbackAddress reads it
//   StreamSocket::Connect(ep)         false, and nothing open, when nobody accepts there
//   SendAll(p, n, deadline)           every byte sent before the deadline
//   ReceiveExactly(p, n, deadline)    exactly n bytes before the deadline; false at the end of the
//                                     stream, on an error or at the deadline, with the bytes read
//                                     so far lost
//   Close()                           also at destruction
//
// A stream belongs to one thread at a time. Writing to a peer that is gone fails the call; it never
// raises a signal.
#pragma once
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace platform::net {

using Deadline = std::chrono::steady_clock::time_point;

struct Endpoint {
    enum class Kind { None, Local, Loopback };
    Kind kind = Kind::None;
    std::string path;                       // Local: the socket's file
    std::array<std::uint8_t, 4> address{};  // Loopback: IPv4, most significant byte first
    std::uint16_t port = 0;                 // Loopback
};

Endpoint LocalEndpoint(std::string path);
Endpoint ParseLoopbackAddress(std::string_view text);
std::string FormatLoopbackAddress(const Endpoint& ep);

class StreamSocket {
public:
    StreamSocket();
    ~StreamSocket();
    StreamSocket(StreamSocket&& other) noexcept;
    StreamSocket& operator=(StreamSocket&& other) noexcept;
    StreamSocket(const StreamSocket&) = delete;
    StreamSocket& operator=(const StreamSocket&) = delete;

    bool Connect(const Endpoint& ep);
    bool IsOpen() const { return m_pHandle != nullptr; }
    bool SendAll(const void* pData, std::size_t nBytes, Deadline deadline);
    bool ReceiveExactly(void* pData, std::size_t nBytes, Deadline deadline);
    void Close();

private:
    struct Handle;  // the backend's socket
    std::unique_ptr<Handle> m_pHandle;
};

}  // namespace platform::net
