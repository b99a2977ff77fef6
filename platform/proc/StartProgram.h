// Starting another program, in place of the shell's "open" of an executable file.
//
//   platform::proc::StartProgram(program, args)  runs `program` (a path, never looked for elsewhere)
//                                                with `args` as its arguments, exactly as given: no
//                                                shell sees them, so no character in them changes what
//                                                runs. The program is not waited for and inherits no
//                                                open file or handle. True when it started.
//                                                Linux: it leaves no zombie behind and starts in a
//                                                session of its own with standard input and output on
//                                                /dev/null, no blocked signal and every signal's
//                                                default action, whatever the caller's. Windows: CreateProcessW with the command
//                                                line of CommandLine.h, without a console of its own
//                                                (a console program gets none, a windowed one shows
//                                                as usual); a batch file is refused, since the system
//                                                would hand its arguments to the command interpreter.
//   SetStartHook(hook)                           tests: the hook is called instead and its answer
//                                                returned; an empty hook restores the real start
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace platform::proc {

bool StartProgram(const std::string& program, const std::vector<std::string>& args);

namespace detail {
// The system's part of StartProgram, behind the hook.
bool StartProgramSystem(const std::string& program, const std::vector<std::string>& args);
}  // namespace detail

using StartHook = std::function<bool(const std::string& program, const std::vector<std::string>& args)>;
void SetStartHook(StartHook hook);

}  // namespace platform::proc
