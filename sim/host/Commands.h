// The commands of an hxhost script. Each command is one row of the table: its name, its synopsis and
// description for --help, and the function that runs it. A command's result is the value printed as
// "<command> = <value>", or an error printed as "error: <text>".
//
// To add a command, write its function and add a row to the table in Commands.cpp.
#pragma once
#include <string>
#include <vector>

#include "sim/host/HostSession.h"
#include "sim/host/Script.h"

namespace sim {

struct CommandResult {
    bool ok = true;
    std::string text;  // the value, or the error

    static CommandResult Value(std::string v) { return {true, std::move(v)}; }
    static CommandResult Error(std::string e) { return {false, std::move(e)}; }
};

struct CommandSpec {
    const char* name;
    const char* synopsis;
    const char* description;
    CommandResult (*run)(HostSession& session, const CommandWords& words);
};

const std::vector<CommandSpec>& CommandTable();
const CommandSpec* FindCommand(const std::string& name);

}  // namespace sim
