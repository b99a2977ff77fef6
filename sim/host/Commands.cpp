#include "sim/host/Commands.h"

#include "sim/host/DebugCommands.h"

namespace sim {

namespace {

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
        {"mem", "mem SPACE:ADDR LEN", "AG_MemAcc read; prints 'SPACE:AAAA: hh ...' (16 a line) before its result",
         &MemCommand},
        {"write", "write SPACE:ADDR hh hh ...", "AG_MemAcc write of the hexadecimal bytes", &WriteCommand},
        {"regs", "regs", "the register window: 'PC=hhhh A=hh B=hh PSW=hh SP=hh DPTR=hhhh R0=hh ... R7=hh'",
         &RegsCommand},
        {"bp", "bp add A [N] | del A | list",
         "a code breakpoint at A (pass count N, default 1) into or out of the IDE's list, marked with "
         "AG_BreakFunc; list: 'AAAA/N ...' (pass counts as the driver left them) or '-'",
         &BpCommand},
        {"go", "go [ADDR]", "AG_GoStep: run to ADDR, or without end; then 'pc: hhhh'", &GoCommand},
        {"step", "step [N]", "AG_GoStep: N single steps (default 1); then 'pc: hhhh'", &StepCommand},
        {"stop-after", "stop-after MS", "a stop request (AG_GoStep 1) from a second thread MS ms later", &StopAfterCommand},
        {"download", "download", "AG_Init items 19 (erase) and 20 (program, verify): '<r19> <r20>' ('-' when 19 failed)",
         &DownloadCommand},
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
