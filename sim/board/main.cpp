// pomra-sim: the simulated ICE board. Serves boards on Unix sockets, or talks to one as a client.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "sim/board/Board.h"
#include "sim/board/BuiltInProfiles.h"
#include "sim/board/Client.h"
#include "sim/board/Profile.h"
#include "sim/board/Server.h"

namespace {

const char* kUsage =
    "Usage:\n"
    "  pomra-sim --socket PATH [--profile NAME|FILE] [--load HEX]... [--socket PATH ...]\n"
    "      Serve one board per --socket; --profile and --load apply to the board of the --socket\n"
    "      before them. Without --profile the board is the OZ51F20's, the chip of the sample project.\n"
    "      Prints \"pomra-sim: ready\" once every socket listens. Quits on the control command \"quit\",\n"
    "      SIGTERM or SIGINT, and removes its socket files.\n"
    "  pomra-sim --connect PATH [--wait MS] [--raw] --ctl COMMAND [--ctl COMMAND]...\n"
    "      Send control commands to a running board and print the answers (dumps in hexadecimal\n"
    "      unless --raw). Exit status 0 ok, 1 a command was refused, 2 no board.\n"
    "  pomra-sim --help\n\n"
    "The driver finds the boards through HALVORIN_BOARDS=sim:PATH[,sim:PATH...].\n\n";

// The board a driver recognises when no profile is given: the sample project's chip.
const char* const kDefaultProfile = "OZ51F20";

void PrintProfiles() {
    std::printf("Profiles (--profile NAME; a file of your own works too, see sim/board/README.md):\n");
    for (const sim::BuiltInProfile& p : sim::BuiltInProfiles()) {
        std::printf("  %-10s the board with an %s of the synthetic chip family%s\n", p.name, p.name,
                    std::strcmp(p.name, kDefaultProfile) == 0 ? ", the default" : "");
    }
    std::printf("\n");
}

// A built-in profile by name, else the file.
bool ReadProfile(const std::string& nameOrFile, sim::Profile& profile, std::string& error) {
    for (const sim::BuiltInProfile& p : sim::BuiltInProfiles()) {
        if (nameOrFile == p.name) {
            if (sim::ParseProfile(p.text, profile, error)) return true;
            error = nameOrFile + ": " + error;
            return false;
        }
    }
    if (sim::ReadProfileFile(nameOrFile, profile, error)) return true;
    error += " (not a file, nor a profile name:";
    for (const sim::BuiltInProfile& p : sim::BuiltInProfiles()) error += std::string(" ") + p.name;
    error += ")";
    return false;
}

struct BoardArgs {
    std::string socket;
    std::string profile;
    std::vector<std::string> loads;
};

int Usage(const char* why) {
    std::fprintf(stderr, "pomra-sim: %s\n%s", why, kUsage);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<BoardArgs> boards;
    sim::ClientOptions client;
    bool clientMode = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (a == "--help" || a == "-h") {
            std::printf("%s", kUsage);
            PrintProfiles();
            std::printf("%s", sim::Board::ControlHelp());
            return 0;
        }
        const char* v = nullptr;
        if (a == "--raw") {
            client.raw = true;
            continue;
        }
        if (!(v = value())) return Usage(("missing value after " + a).c_str());
        if (a == "--socket") boards.push_back({v, {}, {}});
        else if (a == "--profile" || a == "--load") {
            if (boards.empty()) return Usage((a + " must follow a --socket").c_str());
            if (a == "--profile") {
                if (!boards.back().profile.empty()) return Usage("one --profile per board");
                boards.back().profile = v;
            } else {
                boards.back().loads.push_back(v);
            }
        } else if (a == "--connect") {
            clientMode = true;
            client.path = v;
        } else if (a == "--ctl") client.commands.push_back(v);
        else if (a == "--wait") client.waitMs = static_cast<unsigned>(std::strtoul(v, nullptr, 10));
        else return Usage(("unknown option " + a).c_str());
    }

    if (clientMode) {
        if (!boards.empty()) return Usage("--connect and --socket do not mix");
        if (client.commands.empty()) return Usage("--connect needs at least one --ctl");
        return sim::RunClient(client);
    }
    if (boards.empty()) return Usage("nothing to serve: give --socket PATH");

    sim::Server server;
    for (const BoardArgs& b : boards) {
        sim::Profile profile;
        std::string error;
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
        server.add(b.socket, std::move(board));
    }
    std::string error;
    server.quitOnSignals();
    if (!server.listen(error)) {
        std::fprintf(stderr, "pomra-sim: %s\n", error.c_str());
        return 1;
    }
    for (const BoardArgs& b : boards)
        std::printf("pomra-sim: %s: profile %s\n", b.socket.c_str(), b.profile.empty() ? kDefaultProfile : b.profile.c_str());
    std::printf("pomra-sim: ready\n");
    std::fflush(stdout);
    return server.run();
}
