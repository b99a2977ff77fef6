// The debugging commands of an hxhost script: memory, registers, breakpoints, running, the flash
// download. Their rows are in the command table (Commands.cpp).
#pragma once
#include "sim/host/Commands.h"

namespace sim {

CommandResult MemCommand(HostSession& s, const CommandWords& words);
CommandResult WriteCommand(HostSession& s, const CommandWords& words);
CommandResult RegsCommand(HostSession& s, const CommandWords& words);
CommandResult RegCommand(HostSession& s, const CommandWords& words);
CommandResult BpCommand(HostSession& s, const CommandWords& words);
CommandResult GoCommand(HostSession& s, const CommandWords& words);
CommandResult StepCommand(HostSession& s, const CommandWords& words);
CommandResult StopAfterCommand(HostSession& s, const CommandWords& words);
CommandResult DownloadCommand(HostSession& s, const CommandWords& words);

}  // namespace sim
