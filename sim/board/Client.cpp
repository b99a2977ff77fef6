/*
 * Connects to the board's socket, retrying every 10 ms until waitMs has passed (a single attempt
 * when it is 0), then sends each command in turn over that one connection. A refused command
 * prints the board's text to stderr and the remaining commands still run; a closed connection
 * stops everything with 2. Dump answers print as hexadecimal unless raw is set.
 */
#include "sim/board/Client.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "sim/board/Wire.h"

namespace sim {
namespace {

// Sixteen bytes a line, and the last byte also ends its line, so 20 bytes print as a line of 16
// and a line of 4.
void PrintHex(const std::string& body)
{
    for (std::size_t i = 0; i < body.size(); ++i)
        std::printf("%02x%c", static_cast<unsigned char>(body[i]), (i % 16 == 15 || i + 1 == body.size()) ? '\n' : ' ');
}

}  // namespace

int RunClient(const ClientOptions& options)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(options.waitMs);
    wire::UniqueFd fd(wire::Connect(options.path));
    while (fd.get() < 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        fd.reset(wire::Connect(options.path));
    }
    if (fd.get() < 0) {
        std::fprintf(stderr, "pomra-sim: no board at %s\n", options.path.c_str());
        return 2;
    }
    int result = 0;
    for (const std::string& cmd : options.commands) {
        std::uint32_t status = 0;
        std::string body;
        if (!wire::SendControl(fd.get(), cmd, status, body)) {
            std::fprintf(stderr, "pomra-sim: the board at %s closed the connection\n", options.path.c_str());
            return 2;
        }
        if (status != 0) {
            std::fprintf(stderr, "%s", body.c_str());
            result = 1;
            continue;
        }
        if (cmd.starts_with("dump") && !options.raw)
            PrintHex(body);
        else
            std::fwrite(body.data(), 1, body.size(), stdout);
    }
    std::fflush(stdout);
    return result;
}

}  // namespace sim
