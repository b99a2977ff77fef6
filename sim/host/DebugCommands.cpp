/*
 * Runs the debugging commands of an hxhost script by calling the loaded driver's entries through
 * the session: memory reads and writes, register reads and writes, breakpoints, running and
 * stepping, and the flash download. Each command first checks its word count, its arguments and
 * that the driver has the entry it needs, and only then touches the target. Several commands also
 * refuse to act until a connect has been tried. Addresses are built as the IDE builds them, with a
 * space number in the top byte and the offset below it, and failures are reported with the entry's
 * result and its meaning. Run and step commands mark the driver's boxes before running and judge
 * success afterwards through EndRun, not by the entry's return value.
 */
#include "sim/host/DebugCommands.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "sim/host/ChipDescription.h"

namespace sim {

using namespace ide;

namespace {

// Space number 0xFF in the top byte marks a code address; the offset is ORed below it, so 0x100
// becomes 0xFF000100.
constexpr std::uint32_t kCodeSpace = 0xFF000000u;
// Upper bound of mem's LEN, 65536 bytes, the size of the widest space.
constexpr std::uint32_t kMaxMemLength = 0x10000;
// Mode passed to the view's get function by RegsCommand to refresh the register window once;
// ViewValue passes 0 instead to fill a single item.
constexpr std::uint32_t kRefreshMode = 0x80000000u;

// A parsed SPACE:ADDR word: the letter as typed, the offset within its space, and the address
// handed to the driver.
struct SpaceAddress {
    char letter = 'c';
    std::uint32_t offset = 0;
    std::uint32_t adr = 0;  // the host address
};

// "c:0x100", "x:0", "d:0x30", "i:0x80", "s:0x81": code, XDATA, DATA, IDATA, SFR.
bool ParseSpaceAddress(const CommandWords& words, std::size_t index, SpaceAddress& out, CommandResult& error)
{
    const std::string& word = words[index];
    auto fail = [&](const char* why) {
        error = CommandResult::Error(words[0] + ": " + why + ": " + word);
        return false;
    };
    // Needs at least a letter, a colon and one digit, so "x0" and "c:" fail here.
    if (word.size() < 3 || word[1] != ':')
        return fail("not SPACE:ADDR");
    // The offset is parsed before the letter is looked at, so "q:zz" reports "not a number" rather
    // than an unknown space.
    if (!ParseNumber(word.substr(2), out.offset))
        return fail("not a number");
    out.letter = word[0];
    switch (out.letter) {
    case 'c': out.adr = kCodeSpace; break;
    case 'x': out.adr = static_cast<std::uint32_t>(HOST_SPACE_XDATA) << 24; break;
    case 'd': out.adr = static_cast<std::uint32_t>(HOST_SPACE_DATA) << 24; break;
    case 'i': out.adr = static_cast<std::uint32_t>(HOST_SPACE_IDATA) << 24; break;
    // SFRs share the DATA space number with direct RAM, and only offsets 0x80-0xFF reach them:
    // "s:0x7F" is refused, while "s:0x81" becomes the DATA address 0x81.
    case 's':
        if (out.offset < 0x80)
            return fail("SFRs are 0x80-0xFF");
        out.adr = static_cast<std::uint32_t>(HOST_SPACE_DATA) << 24;
        break;
    default: return fail("unknown space (c x d i s)");
    }
    // Code and XDATA take 16-bit offsets and the others 8-bit: "x:0xFFFF" passes, while "d:0x100"
    // and "i:0x1FF" fail.
    if (out.offset > (out.letter == 'c' || out.letter == 'x' ? 0xFFFFu : 0xFFu))
        return fail("address out of the space");
    // Example: "x:0x30" gives offset 0x30 and adr (HOST_SPACE_XDATA << 24) | 0x30.
    out.adr |= out.offset;
    return true;
}

// A code address as the IDE writes it into breakpoints and run requests.
bool CodeArgument(const CommandWords& words, std::size_t index, std::uint32_t& adr, CommandResult& error)
{
    if (!NumberArgument(words, index, adr, error))
        return false;
    // Only 16-bit code addresses are taken: 0x1234 becomes 0xFF001234, and 0x10000 is refused.
    if (adr > 0xFFFF) {
        error = CommandResult::Error(words[0] + ": not a code address: " + words[index]);
        return false;
    }
    adr |= kCodeSpace;
    return true;
}

std::string Hex(std::uint32_t value, int digits)
{
    char sz[16];
    // %0*X pads to `digits` with zeros but never cuts a wider value: Hex(0x1F, 4) is "001F", and
    // Hex(0x12345, 4) is "12345".
    std::snprintf(sz, sizeof(sz), "%0*X", digits, value);
    return sz;
}

// What a result of the memory entry means.
const char* MemResultMeaning(std::uint32_t result)
{
    // Any result code not listed here falls to the plain "failed".
    switch (result) {
    case 1: return "refused: the target runs or the driver is not connected";
    case 2: return "read failed";
    case 3: return "not a memory request";
    case 5: return "write failed";
    default: return "failed";
    }
}

// The memory entry's result: its meaning, and the failing address in the user's own form (the space
// letter of the command) with why the driver serves no byte there, when the chip's description says.
std::string MemResult(HostSession& s, std::uint32_t result, const HostAddress& a, const SpaceAddress& sa)
{
    // Success is returned as the bare number, as the other commands print their results.
    if (result == AG_OK)
        return std::to_string(result);
    std::string text = std::to_string(result) + " (" + MemResultMeaning(result) + ")";
    // A zero ErrAdr gives only the code and its meaning, with no address.
    if (a.ErrAdr == 0)
        return text;
    const bool bWide = sa.letter == 'c' || sa.letter == 'x';
    const std::uint32_t offset = a.ErrAdr & (bWide ? 0xFFFFu : 0xFFFu);
    text += std::string(" at ") + sa.letter + ":0x" + Hex(offset, bWide ? 4 : 2);
    // The reason is looked up in the chip's description for the driver in use; an empty reason
    // leaves the text as it is.
    const std::string why = MemoryRefusal(s.DriverPath(), s.Chip(), sa.letter, offset);
    return why.empty() ? text : text + ", " + why;
}

// After a run or steps: a stop scheduled for it has been answered, and the PC the driver stored in the
// IDE's variable where the target halted. A run the driver ended disconnected (refused, or its board
// stopped answering) did not halt, and the variable holds no PC of the target. True when the run or
// steps ended well: the driver is connected and showed no box of its own since the mark (it tells
// of a run or step that failed in a box; output-window lines are no failure).
bool EndRun(HostSession& s, const HostSession::BoxMark& mark)
{
    // The scheduled stop is joined and the window text ended before the connection is checked or
    // the PC read.
    s.JoinStop();
    s.Out().EndWindowText();
    // A disconnected driver fails the run with no pc event, since the IDE's variable then holds no
    // PC of the target.
    if (s.DriverDisconnected())
        return false;
    // The pc event carries the low 16 bits as four hex digits, e.g. "0123".
    s.Out().Event("pc", Hex(s.CurrentPC() & 0xFFFF, 4));
    return !s.BoxShownSince(mark);
}

// A register the view shows (its text is hexadecimal for the items read here).
bool ViewValue(HostSession& s, std::uint16_t wCode, std::uint32_t& value)
{
    RegViewDesc* pView = s.RegisterView();
    // A null view, or no item with `wCode`, returns false and leaves `value` untouched.
    for (int i = 0; pView && i < pView->nItems; ++i) {
        RegViewItem& item = pView->pItems[i];
        if (item.wCode != wCode)
            continue;
        // Mode 0 has the view fill this one item's szText, which is then parsed as hexadecimal.
        pView->pfnGet(&item, 0);
        value = static_cast<std::uint32_t>(std::strtoul(item.szText, nullptr, 16));
        return true;
    }
    return false;
}

// Before any connect the driver has no target to answer for: its answers would be made up.
bool ConnectTried(HostSession& s, const char* pszCommand, CommandResult& error)
{
    if (s.ConnectTried())
        return true;
    error = CommandResult::Error(std::string(pszCommand) + ": no connect yet: connect first");
    return false;
}

}  // namespace

CommandResult MemCommand(HostSession& s, const CommandWords& words)
{
    CommandResult error;
    SpaceAddress sa;
    std::uint32_t len = 0;
    // The checks run in this order, so a bad address is reported before a bad length or a missing
    // AG_MemAcc. NumberArgument only parses LEN, and its range is checked next.
    if (!Arguments(words, 2, 2, error) || !ParseSpaceAddress(words, 1, sa, error) ||
        !NumberArgument(words, 2, len, error) || !HasEntry(s.Entries().pfnMemAcc, "AG_MemAcc", error))
        return error;
    // LEN 0 and anything above 0x10000 are refused before any buffer is made.
    if (len == 0 || len > kMaxMemLength)
        return CommandResult::Error("mem: LEN is 1 to 65536");
    // The connect check comes after every argument check, so argument errors show even before a
    // connect.
    if (!ConnectTried(s, "mem", error))
        return error;
    std::vector<std::uint8_t> buf(len, 0);
    HostAddress a{};
    a.Adr = sa.adr;
    const std::uint32_t result = s.Entries().pfnMemAcc(AG_READ, buf.data(), &a, len);
    // On failure nothing is dumped; the value carries the code, its meaning and the failing
    // address.
    if (result != AG_OK)
        return CommandResult::Judged(MemResult(s, result, a, sa), false);
    // Dumps 16 bytes a line, each labelled with the space letter and a four-digit offset: "mem
    // c:0x100 20" prints c:0100 with 16 bytes and c:0110 with the last 4.
    for (std::uint32_t i = 0; i < len; i += 16) {
        std::string line = std::string(1, sa.letter) + ":" + Hex(sa.offset + i, 4) + ":";
        for (std::uint32_t j = i; j < len && j < i + 16; ++j)
            line += " " + Hex(buf[j], 2);
        s.Out().Line(line);
    }
    // The command's value is the entry's success result, printed after the dump lines.
    return CommandResult::Value(std::to_string(result));
}

CommandResult WriteCommand(HostSession& s, const CommandWords& words)
{
    CommandResult error;
    SpaceAddress sa;
    // Needs the address and at least one byte; there is no upper bound on the number of bytes.
    if (words.size() < 3)
        return CommandResult::Error("write: SPACE:ADDR and at least one byte");
    if (!ParseSpaceAddress(words, 1, sa, error) || !HasEntry(s.Entries().pfnMemAcc, "AG_MemAcc", error))
        return error;
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 2; i < words.size(); ++i) {
        char* end = nullptr;
        // Bytes are hexadecimal with or without a 0x prefix: "FF" and "0x1f" are taken, while
        // "100", "" and "1g" are refused.
        const unsigned long v = std::strtoul(words[i].c_str(), &end, 16);
        if (words[i].empty() || *end != '\0' || v > 0xFF)
            return CommandResult::Error("write: not a hexadecimal byte: " + words[i]);
        bytes.push_back(static_cast<std::uint8_t>(v));
    }
    // All bytes are parsed before the connect check, so a bad byte is reported even without a
    // connect.
    if (!ConnectTried(s, "write", error))
        return error;
    HostAddress a{};
    a.Adr = sa.adr;
    // The debugger's write is refused for the bytes it hits, not for how sdcc laid out the program.
    s.Out().HoldBoxHints(true);
    const std::uint32_t result =
        s.Entries().pfnMemAcc(AG_WRITE, bytes.data(), &a, static_cast<std::uint32_t>(bytes.size()));
    // Released right after the call, so box hints are held only around this write.
    s.Out().HoldBoxHints(false);
    return CommandResult::Judged(MemResult(s, result, a, sa), result == AG_OK);
}

CommandResult RegsCommand(HostSession& s, const CommandWords& words)
{
    CommandResult error;
    if (!Arguments(words, 0, 0, error) || !HasEntry(s.Entries().pfnRegAcc, "AG_RegAcc", error))
        return error;
    RegViewDesc* pView = s.RegisterView();
    // Needs a view with at least one item, because the refresh below goes through item 0.
    if (!pView || pView->nItems <= 0)
        return CommandResult::Error("regs: no register view (connect first)");
    // The IDE refreshes its register window once, then reads each register.
    pView->pfnGet(&pView->pItems[0], kRefreshMode);
    std::uint8_t r[8] = {};
    std::uint8_t acc = 0;
    std::uint16_t dptr = 0;
    std::uint32_t pc = 0;
    std::uint32_t result = AG_OK;
    // R0-R7 are register numbers 0-7. Reading stops at the first failing result, which becomes the
    // failed value, and A, DPTR and PC are then skipped.
    for (std::uint32_t n = 0; n < 8 && result == AG_OK; ++n)
        result = s.Entries().pfnRegAcc(AG_READ, n, &r[n]);
    if (result == AG_OK)
        result = s.Entries().pfnRegAcc(AG_READ, AG_REG_ACC, &acc);
    if (result == AG_OK)
        result = s.Entries().pfnRegAcc(AG_READ, AG_REG_DPTR, &dptr);
    if (result == AG_OK)
        result = s.Entries().pfnRegAcc(AG_READ, AG_REG_PC, &pc);
    if (result != AG_OK)
        return CommandResult::Judged(std::to_string(result), false);
    std::uint32_t b = 0, psw = 0, sp = 0;
    // B, PSW and SP are read from the view's items with codes 0x11, 0x100 and 0x12 rather than
    // through AG_RegAcc; any missing item fails the whole command.
    if (!ViewValue(s, 0x11, b) || !ViewValue(s, 0x100, psw) || !ViewValue(s, 0x12, sp))
        return CommandResult::Error("regs: the register view lacks b, psw or sp");
    // The text has the form "PC=0100 A=.. B=.. PSW=.. SP=.. DPTR=.... R0=.. ... R7=..", with PC
    // cut to 16 bits.
    std::string text = "PC=" + Hex(pc & 0xFFFF, 4) + " A=" + Hex(acc, 2) + " B=" + Hex(b, 2) + " PSW=" + Hex(psw, 2) +
        " SP=" + Hex(sp, 2) + " DPTR=" + Hex(dptr, 4);
    for (int n = 0; n < 8; ++n)
        text += " R" + std::to_string(n) + "=" + Hex(r[n], 2);
    return CommandResult::Value(text);
}

// The IDE changes a register two ways: its command line through AG_RegAcc (R0-R7, A, DPTR, PC), and its
// register window through the view's item, by the name the window shows.
CommandResult RegCommand(HostSession& s, const CommandWords& words)
{
    CommandResult error;
    // The view form is exactly four words, "reg view NAME VALUE"; any other word count goes
    // through the plain form's check of two arguments.
    const bool bView = words.size() == 4 && words[1] == "view";
    std::uint32_t value = 0;
    if (!bView && !Arguments(words, 2, 2, error))
        return error;
    const std::string& name = words[bView ? 2 : 1];
    // The value is parsed before the connect check in both forms.
    if (!NumberArgument(words, bView ? 3 : 2, value, error) || !ConnectTried(s, "reg", error))
        return error;
    if (bView) {
        RegViewDesc* pView = s.RegisterView();
        if (!pView || pView->nItems <= 0)
            return CommandResult::Error("reg: no register view (connect first)");
        for (int i = 0; i < pView->nItems; ++i) {
            RegViewItem& item = pView->pItems[i];
            // Only named items match, by exact name as the window shows it, and the first match is
            // set.
            if (item.bNamed && name == item.szName) {
                const int nSet = pView->pfnSet(&item, &value);
                // The view's set function reports success as 1; any other return is a failed
                // value.
                return CommandResult::Judged(std::to_string(nSet), nSet == 1);
            }
        }
        return CommandResult::Error("reg: the register view has no item " + name);
    }
    if (!HasEntry(s.Entries().pfnRegAcc, "AG_RegAcc", error))
        return error;
    std::uint32_t nReg = 0;
    // Plain names are lower case only: "r3" writes register 3, while "R3" and "r8" are refused.
    if (name.size() == 2 && name[0] == 'r' && name[1] >= '0' && name[1] <= '7')
        nReg = static_cast<std::uint32_t>(name[1] - '0');
    else if (name == "a")
        nReg = AG_REG_ACC;
    else if (name == "dptr")
        nReg = AG_REG_DPTR;
    else if (name == "pc")
        nReg = AG_REG_PC;
    else
        return CommandResult::Error("reg: r0-r7, a, dptr or pc, or view NAME: " + name);
    const std::uint32_t result = s.Entries().pfnRegAcc(AG_WRITE, nReg, &value);
    return CommandResult::Judged(std::to_string(result), result == AG_OK);
}

CommandResult BpCommand(HostSession& s, const CommandWords& words)
{
    CommandResult error;
    if (words.size() < 2 || !HasEntry(s.Entries().pfnBreakFunc, "AG_BreakFunc", error))
        return words.size() < 2 ? CommandResult::Error("bp: add, del, enable, disable or list") : error;
    const std::string& verb = words[1];
    if (verb == "list") {
        std::string text;
        for (HostBreakpoint* p = s.FirstBreakpoint(); p; p = p->pNext)
            text += (text.empty() ? "" : " ") + Hex(p->dwAddress & 0xFFFF, 4) + "/" + std::to_string(p->dwPassCount);
        return CommandResult::Value(text.empty() ? "-" : text);
    }
    std::uint32_t adr = 0;
    if (verb == "add") {
        // COUNT defaults to 1 and is not range-checked.
        std::uint32_t count = 1;
        if (words.size() < 3 || words.size() > 4)
            return CommandResult::Error("bp add ADDR [COUNT]");
        if (!CodeArgument(words, 2, adr, error) || (words.size() == 4 && !NumberArgument(words, 3, count, error)))
            return error;
        // One breakpoint per address: a second add at the same address is refused before the
        // driver hears of it.
        if (s.FindBreakpoint(adr))
            return CommandResult::Error("bp add: there is a breakpoint at " + words[2]);
        // The node is added before the driver call with verb 1, so the driver receives it, and it
        // is removed again when the driver returns null.
        HostBreakpoint* pNode = s.AddBreakpoint(adr, count);
        const bool bAccepted = s.Entries().pfnBreakFunc(1, 0, &adr, pNode) != nullptr;
        if (!bAccepted)
            s.RemoveBreakpoint(pNode);
        return CommandResult::Judged(bAccepted ? "1" : "0", bAccepted);
    }
    if (verb == "del") {
        if (words.size() != 3)
            return CommandResult::Error("bp del ADDR");
        if (!CodeArgument(words, 2, adr, error))
            return error;
        HostBreakpoint* pNode = s.FindBreakpoint(adr);
        if (!pNode)
            return CommandResult::Error("bp del: no breakpoint at " + words[2]);
        const bool bAccepted = s.Entries().pfnBreakFunc(2, 0, &adr, pNode) != nullptr;
        // The node is removed whatever the driver answers to verb 2; only the value tells of a
        // refusal.
        s.RemoveBreakpoint(pNode);
        return CommandResult::Judged(bAccepted ? "1" : "0", bAccepted);
    }
    if (verb == "enable" || verb == "disable") {
        if (words.size() != 3)
            return CommandResult::Error("bp " + verb + " ADDR");
        if (!CodeArgument(words, 2, adr, error))
            return error;
        HostBreakpoint* pNode = s.FindBreakpoint(adr);
        if (!pNode)
            return CommandResult::Error("bp " + verb + ": no breakpoint at " + words[2]);
        // The IDE flips the node's enabled bit, then tells the driver of the change.
        if (verb == "enable")
            pNode->dwFlags |= HOST_BP_ENABLED;
        else
            pNode->dwFlags &= ~HOST_BP_ENABLED;
        // Verb 4 tells the driver of the changed node, and the value is 1 when it answers
        // non-null.
        const bool bAccepted = s.Entries().pfnBreakFunc(4, 0, &adr, pNode) != nullptr;
        return CommandResult::Judged(bAccepted ? "1" : "0", bAccepted);
    }
    return CommandResult::Error("bp: add, del, enable, disable or list");
}

CommandResult GoCommand(HostSession& s, const CommandWords& words)
{
    CommandResult error;
    if (!Arguments(words, 0, 1, error) || !HasEntry(s.Entries().pfnGoStep, "AG_GoStep", error))
        return error;
    HostAddress a{};
    // With an address the run goes to it (AG_GOSTEP_TOADDR); without one, a.Adr stays 0 and the
    // run is unbounded.
    if ((words.size() == 2 && !CodeArgument(words, 1, a.Adr, error)) || !ConnectTried(s, "go", error))
        return error;
    std::uint32_t result = 0;
    // Boxes are marked before the run, so EndRun counts only the boxes shown by this run.
    const HostSession::BoxMark mark = s.MarkBoxes();
    {
        // RunScope covers only the entry call and ends before EndRun joins the stop.
        HostSession::RunScope run(s);
        result = s.Entries().pfnGoStep(words.size() == 2 ? AG_GOSTEP_TOADDR : AG_GOSTEP_FOREVER, 0, &a);
    }
    const bool bEnded = EndRun(s, mark);
    // Success is judged by EndRun, not by `result`, which is only printed.
    return CommandResult::Judged(std::to_string(result), bEnded);
}

CommandResult StepCommand(HostSession& s, const CommandWords& words)
{
    CommandResult error;
    // N defaults to 1, and zero is passed to the driver unchanged.
    std::uint32_t n = 1;
    if (!Arguments(words, 0, 1, error) || (words.size() == 2 && !NumberArgument(words, 1, n, error)) ||
        !HasEntry(s.Entries().pfnGoStep, "AG_GoStep", error) || !ConnectTried(s, "step", error))
        return error;
    HostAddress a{};
    std::uint32_t result = 0;
    const HostSession::BoxMark mark = s.MarkBoxes();
    {
        HostSession::RunScope run(s);
        // `a` stays zeroed, and the step count goes in the second argument.
        result = s.Entries().pfnGoStep(AG_GOSTEP_STEPS, n, &a);
    }
    const bool bEnded = EndRun(s, mark);
    return CommandResult::Judged(std::to_string(result), bEnded);
}

CommandResult StopAfterCommand(HostSession& s, const CommandWords& words)
{
    CommandResult error;
    std::uint32_t ms = 0;
    if (!Arguments(words, 1, 1, error) || !NumberArgument(words, 1, ms, error) ||
        !HasEntry(s.Entries().pfnGoStep, "AG_GoStep", error))
        return error;
    // This only schedules the stop; there is no connect check, and EndRun of the following run or
    // steps joins it.
    s.StopAfter(ms);
    return CommandResult::Value("scheduled");
}

CommandResult DownloadCommand(HostSession& s, const CommandWords& words)
{
    CommandResult error;
    if (!Arguments(words, 0, 0, error) || !HasEntry(s.Entries().pfnInit, "AG_Init", error))
        return error;
    // Needs an open connection, which is stricter than ConnectTried.
    if (!s.Connected())
        return CommandResult::Error("download: not connected: a download goes through the connection to the "
                                    "board that a successful connect opens");
    // Erase must return 0 before load is tried; a failed erase prints its code and "-" for the
    // load that never ran.
    const std::uint32_t erase = s.Entries().pfnInit(AG_INITITEM | AG_ITEM_FLASHERASE, nullptr);
    if (erase != 0)
        return CommandResult::Judged(std::to_string(erase) + " -", false);
    const std::uint32_t load = s.Entries().pfnInit(AG_INITITEM | AG_ITEM_FLASHLOAD, nullptr);
    // Both codes are printed: "0 0" on success, and "0 N (failed)" when the load fails.
    return CommandResult::Judged("0 " + std::to_string(load), load == 0);
}

}  // namespace sim
