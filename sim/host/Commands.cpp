#include "sim/host/Commands.h"

namespace sim {

namespace {

// Argument checks shared by the commands.
bool Arguments(const CommandWords& words, std::size_t minCount, std::size_t maxCount, CommandResult& error)
{
    const std::size_t n = words.size() - 1;
    if (n >= minCount && n <= maxCount)
        return true;
    error = CommandResult::Error(words[0] + ": wrong number of arguments");
    return false;
}

bool NumberArgument(const CommandWords& words, std::size_t index, std::uint32_t& value, CommandResult& error)
{
    if (ParseNumber(words[index], value))
        return true;
    error = CommandResult::Error(words[0] + ": not a number: " + words[index]);
    return false;
}

template <class Fn>
bool HasEntry(Fn pfn, const char* name, CommandResult& error)
{
    if (pfn)
        return true;
    error = CommandResult::Error(std::string("the driver has no ") + name);
    return false;
}

CommandResult Enum(HostSession& s, const CommandWords& words)
{
    CommandResult error;
    std::uint32_t code = 2;
    if (!Arguments(words, 0, 1, error) || (words.size() == 2 && !NumberArgument(words, 1, code, error)) ||
        !HasEntry(s.Entries().pfnEnumHx351, "EnumHx351", error))
        return error;
    return CommandResult::Value(std::to_string(s.Entries().pfnEnumHx351(s.ProjectRecord(), code)));
}

CommandResult Cap(HostSession& s, const CommandWords& words)
{
    CommandResult error;
    std::uint32_t code = 0;
    if (!Arguments(words, 1, 1, error) || !NumberArgument(words, 1, code, error) ||
        !HasEntry(s.Entries().pfnDllHx3Cap, "DllHx3Cap", error))
        return error;
    // The capability record goes with the dialog codes, the project record with the others.
    void* argv = (code == 1 || code == 0x6E) ? static_cast<void*>(s.CapRecord()) : static_cast<void*>(s.ProjectRecord());
    return CommandResult::Value(std::to_string(s.Entries().pfnDllHx3Cap(code, argv)));
}

CommandResult Init(HostSession& s, const CommandWords& words)
{
    CommandResult error;
    std::uint32_t code = 0;
    if (!Arguments(words, 1, 1, error) || !NumberArgument(words, 1, code, error) ||
        !HasEntry(s.Entries().pfnInit, "AG_Init", error))
        return error;
    if (code > 0xFFFF)
        return CommandResult::Error("init: the code has 16 bits");
    const auto nCode = static_cast<std::uint16_t>(code);
    return CommandResult::Value(std::to_string(s.Entries().pfnInit(nCode, s.InitArgument(nCode))));
}

CommandResult Connect(HostSession& s, const CommandWords& words)
{
    CommandResult error;
    if (!Arguments(words, 0, 0, error) || !HasEntry(s.Entries().pfnInit, "AG_Init", error))
        return error;
    std::size_t count = 0;
    const std::uint16_t* items = HostSession::HandOverItems(count);
    for (std::size_t i = 0; i < count; ++i)
        s.Entries().pfnInit(items[i], s.InitArgument(items[i]));
    return CommandResult::Value(std::to_string(s.Entries().pfnInit(AG_INITFEATURES, nullptr)));
}

CommandResult ExecItem(HostSession& s, const CommandWords& words, std::uint16_t item)
{
    CommandResult error;
    if (!Arguments(words, 0, 0, error) || !HasEntry(s.Entries().pfnInit, "AG_Init", error))
        return error;
    return CommandResult::Value(std::to_string(s.Entries().pfnInit(AG_EXECITEM | item, nullptr)));
}

CommandResult Disconnect(HostSession& s, const CommandWords& words) { return ExecItem(s, words, AG_UNINIT); }
CommandResult Reset(HostSession& s, const CommandWords& words) { return ExecItem(s, words, AG_RESET); }

CommandResult Features(HostSession& s, const CommandWords& words)
{
    CommandResult error;
    if (!Arguments(words, 0, 0, error) || !HasEntry(s.Entries().pfnInit, "AG_Init", error))
        return error;
    std::string values;
    for (std::uint16_t item = 1; item <= 7; ++item) {
        if (!values.empty())
            values += ' ';
        values += std::to_string(s.Entries().pfnInit(AG_GETFEATURE | item, nullptr));
    }
    return CommandResult::Value(values);
}

}  // namespace

const std::vector<CommandSpec>& CommandTable()
{
    static const std::vector<CommandSpec> table = {
        {"enum", "enum [CODE]", "EnumHx351 with the project record (CODE 2 sets the driver up)", &Enum},
        {"cap", "cap CODE", "DllHx3Cap: the capability record for codes 1 and 0x6E, else the project record", &Cap},
        {"init", "init CODE", "AG_Init with the argument the IDE passes with that code", &Init},
        {"connect", "connect", "the hand-over items 7-18 in order, then AG_INITFEATURES; its result", &Connect},
        {"disconnect", "disconnect", "AG_Init AG_UNINIT", &Disconnect},
        {"reset", "reset", "AG_Init AG_RESET", &Reset},
        {"features", "features", "AG_GETFEATURE 1-7: the seven answers", &Features},
    };
    return table;
}

const CommandSpec* FindCommand(const std::string& name)
{
    for (const CommandSpec& spec : CommandTable())
        if (name == spec.name)
            return &spec;
    return nullptr;
}

}  // namespace sim
