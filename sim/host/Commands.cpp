/*
 * Implements the hxhost commands that call the driver's entry points through a HostSession, and
 * the table that names each command with its usage, description, driver call and handler. The
 * handlers first check the word count and that the driver exports the entry they need, and return
 * that error as it is. They then call the entry and turn the returned number into a CommandResult,
 * judged as success or failure by that call's own rule. The connection state lives on the session:
 * enum notes the project as opened, and init, connect and disconnect set whether the board is
 * connected.
 */
#include "sim/host/Commands.h"

#include "sim/host/DebugCommands.h"

namespace sim {

using namespace ide;

namespace {

CommandResult Enum(HostSession& s, const CommandWords& words)
{
    CommandResult error;
    // Code 2 is used when no code word follows the command name, words[0] being the name itself.
    std::uint32_t code = 2;
    if (!Arguments(words, 0, 1, error) || (words.size() == 2 && !NumberArgument(words, 1, code, error)) ||
        !HasEntry(s.Entries().pfnEnumHx351, "EnumHx351", error))
        return error;
    // Noted before the call, so connect's hint about enum is not shown even when this set-up
    // failed.
    s.NoteProjectOpened();
    // Returned as a plain value, never a failure, because the driver's answer does not show
    // whether the set-up worked.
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
    const bool bDialog = code == 1 || code == 0x6E;
    void* argv = bDialog ? static_cast<void*>(s.CapRecord()) : static_cast<void*>(s.ProjectRecord());
    // Counting dialogs before and after the call is how a dialog code shows success. Code 0x6E
    // that opened no dialog is judged failed whatever it returned.
    const unsigned nOpenedBefore = s.Out().DialogsOpened();
    const std::string result = std::to_string(s.Entries().pfnDllHx3Cap(code, argv));
    // A dialog code whose dialog never opened failed: the set-up before it did, and said why in a box.
    return CommandResult::Judged(result, !bDialog || s.Out().DialogsOpened() != nOpenedBefore);
}

CommandResult Init(HostSession& s, const CommandWords& words)
{
    CommandResult error;
    std::uint32_t code = 0;
    if (!Arguments(words, 1, 1, error) || !NumberArgument(words, 1, code, error) ||
        !HasEntry(s.Entries().pfnInit, "AG_Init", error))
        return error;
    // Codes above 16 bits would be cut short by the narrowing cast, so they are refused instead.
    if (code > 0xFFFF)
        return CommandResult::Error("init: the code has 16 bits");
    const auto nCode = static_cast<std::uint16_t>(code);
    const std::uint32_t result = s.Entries().pfnInit(nCode, s.InitArgument(nCode));
    // Only these two codes change the connection state. AG_INITFEATURES connects when it answers
    // 0, and the AG_UNINIT execution item disconnects whatever it answers.
    if (nCode == AG_INITFEATURES || nCode == (AG_EXECITEM | AG_UNINIT))
        s.SetConnected(nCode == AG_INITFEATURES && result == 0);
    // A feature's answer is a value; every other group answers 0 for success.
    return CommandResult::Judged(std::to_string(result), (nCode & 0xFF00) == AG_GETFEATURE || result == 0);
}

CommandResult Connect(HostSession& s, const CommandWords& words)
{
    CommandResult error;
    if (!Arguments(words, 0, 0, error) || !HasEntry(s.Entries().pfnInit, "AG_Init", error))
        return error;
    std::size_t count = 0;
    const std::uint16_t* items = HostSession::HandOverItems(count);
    // The hand-over items go first, each with the argument the IDE passes for it. Their answers
    // are not checked; only the final AG_INITFEATURES decides the result.
    for (std::size_t i = 0; i < count; ++i)
        s.Entries().pfnInit(items[i], s.InitArgument(items[i]));
    const std::uint32_t result = s.Entries().pfnInit(AG_INITFEATURES, nullptr);
    s.SetConnected(result == 0);
    // The driver says the project must be opened first; hxhost's user opens it with enum.
    if (result != 0 && !s.ProjectOpened())
        s.Out().Event("hint", "the IDE opens the project before it connects, and enum is that step: 'enum; connect'");
    return CommandResult::Judged(std::to_string(result), result == 0);
}

CommandResult ExecItem(HostSession& s, const CommandWords& words, std::uint16_t item)
{
    CommandResult error;
    if (!Arguments(words, 0, 0, error) || !HasEntry(s.Entries().pfnInit, "AG_Init", error))
        return error;
    const std::uint32_t result = s.Entries().pfnInit(AG_EXECITEM | item, nullptr);
    return CommandResult::Judged(std::to_string(result), result == 0);
}

CommandResult Disconnect(HostSession& s, const CommandWords& words)
{
    const CommandResult result = ExecItem(s, words, AG_UNINIT);
    // The session is marked disconnected whatever the driver answered. Only an argument error or a
    // missing AG_Init leaves the state as it was.
    if (result.kind != CommandResult::Kind::Error)
        s.SetConnected(false);
    return result;
}

CommandResult Reset(HostSession& s, const CommandWords& words)
{
    // Checked only for a bare 'reset', so a reset with extra words still goes through ExecItem's
    // argument check.
    if (!s.ConnectTried() && words.size() == 1)
        return CommandResult::Error("reset: no connect yet: connect first");
    return ExecItem(s, words, AG_RESET);
}

CommandResult Features(HostSession& s, const CommandWords& words)
{
    CommandResult error;
    if (!Arguments(words, 0, 0, error) || !HasEntry(s.Entries().pfnInit, "AG_Init", error))
        return error;
    std::string values;
    // Items 1 to 7 of AG_GETFEATURE, joined with single spaces in that order.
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
    // Built once, on the first call. FindCommand hands out pointers into it that stay valid for
    // the rest of the program.
    static const std::vector<CommandSpec> table = {
        {"enum", "enum [CODE]", "set the driver up for the project and the chip (the IDE opens the project)",
         "EnumHx351, CODE 2 by default; answers 8051 whether or not the set-up worked (a failure shows a box)", &Enum},
        {"connect", "connect", "connect to the board: claim it, check the chip, take the program from the chip's flash",
         "the hand-over items 7-18 of AG_Init, then AG_INITFEATURES; success 0", &Connect},
        {"download", "download",
         "put the project's HEX file into the chip's flash: erase, program, verify (after a connect that "
         "succeeded, as the IDE downloads through its connection)",
         "AG_Init items 19 (erase) and 20 (program, verify): '<r19> <r20>', '-' when 19 failed; success '0 0'",
         &DownloadCommand},
        {"reset", "reset", "reset the target: it halts at 0", "AG_Init AG_EXECITEM AG_RESET; success 0", &Reset},
        {"bp", "bp add A [N] | VERB A | list",
         "set a breakpoint at code address A (stopping at its Nth pass, default 1); VERB del removes it, disable "
         "and enable switch it off and on again; list them ('AAAA/N ...' as the driver left the counts, '-' for none)",
         "AG_BreakFunc on the IDE's breakpoint list; success 1 (0: refused)", &BpCommand},
        {"go", "go [ADDR]", "run until a breakpoint, ADDR or a stop; then 'pc: hhhh'",
         "AG_GoStep 3 or 4; always 0, failed when the driver showed a box during it (how it tells of a run "
         "that failed or did not start; a box the stop request showed is the stop's) or is disconnected after it "
         "(a connect that failed, a board that stopped answering); output-window lines fail nothing",
         &GoCommand},
        {"step", "step [N]", "execute N instructions (default 1), one at a time; then 'pc: hhhh'",
         "AG_GoStep 2; always 0, failed as go", &StepCommand},
        {"stop-after", "stop-after MS", "press the stop button MS milliseconds into the next go or step series",
         "AG_GoStep 1 from a second thread; its result follows as 'stop: <r>'", &StopAfterCommand},
        {"regs", "regs", "show the registers: 'PC=hhhh A=hh B=hh PSW=hh SP=hh DPTR=hhhh R0=hh ... R7=hh'",
         "AG_RegAcc and the register view; a failed read shows its result", &RegsCommand},
        {"reg", "reg NAME V | view ITEM V",
         "change a register as the IDE's command line does (NAME r0-r7 of the current bank, a, dptr, pc), or "
         "as its register window does (ITEM as the window names it: r0, a, b, sp, dptr0, psw, cy, ...)",
         "AG_RegAcc write, success 0; or the view's set function, success 1", &RegCommand},
        {"mem", "mem SPACE:ADDR LEN", "show LEN bytes of memory, 16 a line: 'SPACE:AAAA: hh ...'",
         "AG_MemAcc read; success 0, else the result with its meaning, the failing address as SPACE:ADDR and, "
         "where the chip's description tells, why the driver serves no byte there (past the flash, outside "
         "the chip's XDATA and LCD RAM)",
         &MemCommand},
        {"write", "write SPACE:ADDR hh hh ...",
         "change memory: the hexadecimal bytes from ADDR on. Code (c:) written while debugging goes into the "
         "driver's image of the program, not into the chip's flash: code reads show it, the target runs what "
         "flash holds ('download' changes flash)",
         "AG_MemAcc write; success 0, else as for mem", &WriteCommand},
        {"disconnect", "disconnect", "end the debugging session (the IDE's stop debugging)",
         "AG_Init AG_EXECITEM AG_UNINIT; success 0", &Disconnect},
        {"features", "features", "what the driver offers the IDE: seven numbers", "AG_Init AG_GETFEATURE 1-7",
         &Features},
        {"cap", "cap CODE",
         "what the IDE asks the driver for its dialogs and projects (1: target set-up "
         "dialog, 0x6E: settings dialog)",
         "DllHx3Cap with the capability record for codes 1 and 0x6E, else the project record; dialogs answer "
         "1 for OK, and fail when their dialog did not open (the set-up before it failed)",
         &Cap},
        {"init", "init CODE", "one raw call as the IDE makes it",
         "AG_Init with the argument the IDE passes with CODE; success 0 (AG_GETFEATURE codes answer a value)", &Init},
    };
    return table;
}

const CommandSpec* FindCommand(const std::string& name)
{
    // A linear search with an exact, case-sensitive match. An unknown name gives null.
    for (const CommandSpec& spec : CommandTable())
        if (name == spec.name)
            return &spec;
    return nullptr;
}

}  // namespace sim
