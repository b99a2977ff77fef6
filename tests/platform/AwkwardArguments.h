// Arguments that a careless command line would split, join, unquote or pass on to a shell.
#pragma once
#include <string>
#include <vector>

namespace hxtest {

inline std::vector<std::string> AwkwardArguments()
{
    return {
        "plain",
        "",
        "two words",
        "tab\there",
        "new\nline",
        "\"",
        "\"quoted\"",
        "say \"hi\"",
        "back\\slash",
        "trailing\\",
        "trailing space\\",
        "two\\\\",
        "\\\"",
        "\\\\\"x",
        "a\\\\b c",
        "& calc.exe",
        "| type x",
        "%PATH%",
        "!x! ^ < > ( )",
        "\" & echo injected & \"",
        "C:\\Program Files\\x\\",
        "\xc3\xbc\xc3\xb1\xc3\xaf\xe6\xbc\xa2\xe5\xad\x97",  // "üñï漢字"
        " ",
        "end",
    };
}

}  // namespace hxtest
