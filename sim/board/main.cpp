// pomra-sim: the simulated ICE board. Serves boards on Unix sockets or TCP loopback ports, or talks to
// one as a client.
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sim/board/Board.h"
#include "sim/board/BuiltInProfiles.h"
#include "sim/board/Client.h"
#include "sim/board/Profile.h"
#include "sim/board/Server.h"
#include "sim/board/Wire.h"

namespace {

// Usage prints this after the reason, and --help prints it alone. The per-board lines and the
// ready line it describes are the ones main prints once listen has succeeded.
const char* kUsage =
    "Usage:\n"
    "  pomra-sim (--socket PATH | --tcp PORT) [--profile NAME|FILE] [--load HEX]... [--socket|--tcp ...]\n"
    "      Serve one board per --socket or --tcp; --profile and --load apply to the board of the --socket\n"
    "      or --tcp before them. Without --profile the board is the OZ51F20's, the chip of the sample project.\n"
    "      --tcp listens on 127.0.0.1 only, on PORT; --tcp 0 takes a free port. Once every board listens\n"
    "      the program prints a line per board, \"pomra-sim: PATH: profile NAME\" or \"pomra-sim: tcp\n"
    "      127.0.0.1:PORT: profile NAME\" (the port taken), then \"pomra-sim: ready\". Quits on the control\n"
    "      command \"quit\", SIGTERM or SIGINT, and removes its socket files. With --idle-exit SECONDS it\n"
    "      quits too once no client has been connected for SECONDS (from \"ready\" or the last one's end).\n"
    "  pomra-sim --connect (PATH | tcp:127.0.0.1:PORT) [--wait MS] [--raw] --ctl COMMAND [--ctl COMMAND]...\n"
    "      Send control commands to a running board and print the answers (dumps in hexadecimal\n"
    "      unless --raw). Exit status 0 ok, 1 a command was refused, 2 no board.\n"
    "  pomra-sim --help\n\n"
    "The driver finds the boards through HALVORIN_BOARDS=sim:PATH[,sim:PATH...]; a board on TCP is\n"
    "sim:tcp:127.0.0.1:PORT (entries may mix).\n\n";

// The board a driver recognises when no profile is given: the sample project's chip.
const char* const kDefaultProfile = "OZ51F20";

void PrintProfiles()
{
    std::printf("Profiles (--profile NAME; a file of your own works too, see sim/board/README.md):\n");
    for (const sim::BuiltInProfile& p : sim::BuiltInProfiles()) {
        // Marks the profile whose name equals kDefaultProfile, which is the one a board gets
        // without --profile.
        std::printf("  %-10s the board with an %s of the synthetic chip family%s\n", p.name, p.name,
                    std::strcmp(p.name, kDefaultProfile) == 0 ? ", the default" : "");
    }
    std::printf("\n");
}

// A built-in profile by name, else the file.
bool ReadProfile(const std::string& nameOrFile, sim::Profile& profile, std::string& error)
{
    // A name that matches a built-in profile is never looked up as a file, even when a file of
    // that name exists. A parse error in the built-in text gets the profile's name in front of it.
    for (const sim::BuiltInProfile& p : sim::BuiltInProfiles()) {
        if (nameOrFile == p.name) {
            if (sim::ParseProfile(p.text, profile, error))
                return true;
            error = nameOrFile + ": " + error;
            return false;
        }
    }
    if (sim::ReadProfileFile(nameOrFile, profile, error))
        return true;
    // The file reader's error gets the list of built-in names appended, since the argument may be
    // a mistyped profile name as well as a missing file.
    error += " (not a file, nor a profile name:";
    for (const sim::BuiltInProfile& p : sim::BuiltInProfiles())
        error += std::string(" ") + p.name;
    error += ")";
    return false;
}

// One board's options as given. socket is the path when tcp is false, and port is the requested
// port when tcp is true. An empty profile means the default one.
struct BoardArgs {
    std::string socket;
    bool tcp = false;
    std::uint16_t port = 0;
    std::string profile;
    std::vector<std::string> loads;
};

// A TCP port: decimal, 0-65535.
bool ParsePort(const char* text, std::uint16_t& port)
{
    const std::string_view s(text);
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // from_chars fails on a sign or an empty string, and the end check refuses trailing text such
    // as "80x". Port 0 stays allowed, so the server can pick a free port.
    if (s.empty() || ec != std::errc() || end != s.data() + s.size() || value > 65535)
        return false;
    port = static_cast<std::uint16_t>(value);
    return true;
}

// Idle seconds: decimal, 1 to a day.
bool ParseIdleSeconds(const char* text, unsigned& seconds)
{
    const std::string_view s(text);
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), seconds);
    // A value that parses but lies outside 1 to 86400, such as 0, is refused; main then stops with
    // the usage text.
    return !s.empty() && ec == std::errc() && end == s.data() + s.size() && seconds >= 1 && seconds <= 86400;
}

int Usage(const char* why)
{
    std::fprintf(stderr, "pomra-sim: %s\n%s", why, kUsage);
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<BoardArgs> boards;
    sim::ClientOptions client;
    bool clientMode = false;
    unsigned idleSeconds = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Takes the next argument as this option's value and moves i past it, or gives null when
        // the option is the last argument.
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (a == "--help" || a == "-h") {
            std::printf("%s", kUsage);
            PrintProfiles();
            std::printf("%s", sim::Board::ControlHelp());
            return 0;
        }
        const char* v = nullptr;
        // --raw, like --help, takes no value, so both are handled before value() consumes the next
        // argument.
        if (a == "--raw") {
            client.raw = true;
            continue;
        }
        if (!(v = value()))
            return Usage(("missing value after " + a).c_str());
        if (a == "--socket")
            boards.push_back({v, false, 0, {}, {}});
        else if (a == "--tcp") {
            std::uint16_t port = 0;
            if (!ParsePort(v, port))
                return Usage(("--tcp " + std::string(v) + ": not a port (0-65535)").c_str());
            boards.push_back({{}, true, port, {}, {}});
        } else if (a == "--profile" || a == "--load") {
            // --profile and --load attach to the most recent --socket or --tcp, so their position
            // on the command line decides which board they belong to.
            if (boards.empty())
                return Usage((a + " must follow a --socket or --tcp").c_str());
            if (a == "--profile") {
                if (!boards.back().profile.empty())
                    return Usage("one --profile per board");
                boards.back().profile = v;
            } else {
                boards.back().loads.push_back(v);
            }
        } else if (a == "--idle-exit") {
            if (!ParseIdleSeconds(v, idleSeconds))
                return Usage(("--idle-exit " + std::string(v) + ": not a number of seconds (1-86400)").c_str());
        } else if (a == "--connect") {
            clientMode = true;
            // Any --connect switches to client mode, and a later --connect replaces the address.
            client.path = v;
        } else if (a == "--ctl")
            client.commands.push_back(v);
        else if (a == "--wait")
            client.waitMs = static_cast<unsigned>(std::strtoul(v, nullptr, 10));
        else
            return Usage(("unknown option " + a).c_str());
    }

    if (clientMode) {
        if (!boards.empty())
            return Usage("--connect does not mix with --socket or --tcp");
        if (client.commands.empty())
            return Usage("--connect needs at least one --ctl");
        std::uint32_t ipv4 = 0;
        std::uint16_t port = 0;
        // A tcp: address is checked here, so a malformed or non-loopback address is reported with
        // the usage text before any connection is tried.
        if (client.path.starts_with("tcp:") && !sim::wire::ParseTcpAddress(client.path, ipv4, port))
            return Usage(
                ("--connect " + client.path + ": not tcp:127.x.y.z:PORT (boards listen on loopback only)").c_str());
        return sim::RunClient(client);
    }
    if (boards.empty())
        return Usage("nothing to serve: give --socket PATH or --tcp PORT");

    sim::Server server;
    for (const BoardArgs& b : boards) {
        sim::Profile profile;
        std::string error;
        // Each board is built completely, its profile and then every --load in order, before any
        // socket exists. A bad profile or HEX file therefore ends the program with status 1
        // without listening.
        if (!ReadProfile(b.profile.empty() ? kDefaultProfile : b.profile, profile, error)) {
            std::fprintf(stderr, "pomra-sim: %s\n", error.c_str());
            return 1;
        }
        auto board = std::make_unique<sim::Board>(profile);
        for (const std::string& hex : b.loads) {
            if (!board->loadHex(hex, error)) {
                std::fprintf(stderr, "pomra-sim: %s\n", error.c_str());
                return 1;
            }
        }
        if (b.tcp)
            server.addTcp(b.port, std::move(board));
        else
            server.add(b.socket, std::move(board));
    }
    std::string error;
    // Signals are hooked before listen, so a signal that arrives once the sockets are bound
    // already counts as a quit. idleSeconds stays 0 without --idle-exit, and 0 means never quit
    // for idleness.
    server.quitOnSignals();
    server.quitWhenIdle(std::chrono::seconds(idleSeconds));
    if (!server.listen(error)) {
        std::fprintf(stderr, "pomra-sim: %s\n", error.c_str());
        return 1;
    }
    for (std::size_t i = 0; i < boards.size(); ++i) {
        const BoardArgs& b = boards[i];
        // Boards were handed to the server in this same order, so index i here is the server's
        // index. tcpPort(i) is therefore this board's bound port, which matters after --tcp 0.
        const std::string address = b.tcp ? "tcp 127.0.0.1:" + std::to_string(server.tcpPort(i)) : b.socket;
        std::printf("pomra-sim: %s: profile %s\n", address.c_str(),
                    b.profile.empty() ? kDefaultProfile : b.profile.c_str());
    }
    std::printf("pomra-sim: ready\n");
    // Flushing pushes these lines into a pipe before run() blocks, for whoever is waiting for the
    // ready line.
    std::fflush(stdout);
    return server.run();
}
