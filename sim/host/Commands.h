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

// Argument checks shared by the commands.
inline bool Arguments(const CommandWords& words, std::size_t minCount, std::size_t maxCount, CommandResult& error)
{
    const std::size_t n = words.size() - 1;
    if (n >= minCount && n <= maxCount)
        return true;
    error = CommandResult::Error(words[0] + ": wrong number of arguments");
    return false;
}

inline bool NumberArgument(const CommandWords& words, std::size_t index, std::uint32_t& value, CommandResult& error)
{
    if (ParseNumber(words[index], value))
        return true;
    error = CommandResult::Error(words[0] + ": not a number: " + words[index]);
    return false;
}

template <class Fn>
inline bool HasEntry(Fn pfn, const char* name, CommandResult& error)
{
    if (pfn)
        return true;
    error = CommandResult::Error(std::string("the driver has no ") + name);
    return false;
}


}  // namespace sim
