// The commands of an hxhost script. Each command is one row of the table: its name, its synopsis, what
// it does for the IDE's user and the driver entries behind it (for --help), and the function that runs
// it. A command's result is printed as "<command> = <value>", with " (failed)" when the value is the
// entry's failure, or as "error: <text>" when the command could not run.
//
// To add a command, write its function and add a row to the table in Commands.cpp.
#pragma once
#include <string>
#include <vector>

#include "sim/host/HostSession.h"
#include "sim/host/Script.h"

namespace sim {

struct CommandResult {
    enum class Kind { Value, Failed, Error };
    Kind kind = Kind::Value;
    std::string text;  // the value, or the error

    static CommandResult Value(std::string v) { return {Kind::Value, std::move(v)}; }
    static CommandResult Error(std::string e) { return {Kind::Error, std::move(e)}; }
    // The entry's value, a failure unless `bSuccess`.
    static CommandResult Judged(std::string v, bool bSuccess)
    {
        return {bSuccess ? Kind::Value : Kind::Failed, std::move(v)};
    }
};

struct CommandSpec {
    const char* name;
    const char* synopsis;
    const char* purpose;  // what it does, as the IDE's user knows it
    const char* entry;    // the driver's entries behind it, and which result is success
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
