// Client mode of pomra-sim: sends control commands to a running board and prints the answers.
#pragma once
#include <string>
#include <vector>

namespace sim {

struct ClientOptions {
    std::string path;
    std::vector<std::string> commands;
    unsigned waitMs = 0;  // keep trying to connect this long
    bool raw = false;     // dumps as raw bytes instead of hexadecimal text
};

// 0 when every command succeeded, 1 when the board refused one, 2 when it could not be reached.
int RunClient(const ClientOptions& options);

}  // namespace sim
