// A program's command line on Windows, where a new process gets one text rather than a list of
// arguments and splits it itself (CommandLineToArgvW and the C runtime do it the same way for what
// this writes).
//
//   QuoteArgument(arg)                    `arg` as one word of a command line: unchanged when it has
//                                         no blank and no quote, else quoted with the backslashes
//                                         before a quote and at the end doubled, so that it comes
//                                         back exactly as given
//   BuildCommandLine(program, args, out)  the program's path quoted (the first word is taken up to
//                                         the next quote, without escapes) and every argument
//                                         quoted; false, with `out` untouched, when the program's
//                                         path holds a quote or any text a NUL, which no quoting can
//                                         carry
#pragma once
#include <string>
#include <vector>

namespace platform::proc {

std::string QuoteArgument(const std::string& arg);
bool BuildCommandLine(const std::string& program, const std::vector<std::string>& args, std::string& out);

}  // namespace platform::proc
