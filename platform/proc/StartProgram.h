// Starting another program, in place of the shell's "open" of an executable file.
//
//   platform::proc::StartProgram(program, args)  runs `program` with `args` as its arguments, exactly as
//                                                given: no shell sees them, so no character in them
//                                                changes what runs. The program is not waited for,
//                                                leaves no zombie behind, starts in a session of its
//                                                own with standard input and output on /dev/null, and
//                                                inherits no other open file. True when it started.
//   SetStartHook(hook)                           tests: the hook is called instead and its answer
//                                                returned; an empty hook restores the real start
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace platform::proc {

bool StartProgram(const std::string& program, const std::vector<std::string>& args);

using StartHook = std::function<bool(const std::string& program, const std::vector<std::string>& args)>;
void SetStartHook(StartHook hook);

}  // namespace platform::proc
