// touch-key: plays the maker's touch-key program, which the driver starts with eight fields
//   <chip> 0x<address> <channels> IRAM|XRAM <bits 1|2> 0x<window> 0x<message> 0x5
// It records what it was started with and exits: 0 when the fields have those forms, 1 otherwise.
//
// The record goes to the file HALVORIN_TOUCH_KEY_LOG names (appended, one block per start):
//   args N
//   arg: <each argument, exactly as received>
//   ok | error: <which field>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sim/touch-key/Record.h"

namespace {

bool AllOf(const char* s, int (*pred)(int))
{
    if (!*s)
        return false;
    for (; *s; ++s)
        if (!pred(static_cast<unsigned char>(*s)))
            return false;
    return true;
}

bool Decimal(const char* s) { return AllOf(s[0] == '-' ? s + 1 : s, isdigit); }
bool Hex(const char* s, bool upper)
{
    if (std::strncmp(s, "0x", 2) != 0 || !AllOf(s + 2, isxdigit))
        return false;
    for (const char* p = s + 2; *p; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (std::isalpha(c) && (std::isupper(c) != 0) != upper)
            return false;
    }
    return true;
}

std::string Check(int argc, char** argv)
{
    if (argc != 9)
        return "error: " + std::to_string(argc - 1) + " fields, not 8";
    if (!Decimal(argv[1]))
        return "error: chip number";
    if (!Hex(argv[2], false))
        return "error: address";
    if (!Decimal(argv[3]))
        return "error: channels";
    if (std::strcmp(argv[4], "IRAM") != 0 && std::strcmp(argv[4], "XRAM") != 0)
        return "error: memory";
    if (std::strcmp(argv[5], "1") != 0 && std::strcmp(argv[5], "2") != 0)
        return "error: bits";
    if (!Hex(argv[6], true))
        return "error: window";
    if (!Hex(argv[7], true))
        return "error: message";
    if (std::strcmp(argv[8], "0x5") != 0)
        return "error: constant";
    return "ok";
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string verdict = Check(argc, argv);
    std::string text = "args " + std::to_string(argc - 1) + "\n";
    for (int i = 1; i < argc; ++i)
        text += std::string("arg: ") + argv[i] + "\n";
    text += verdict + "\n";
    touchkey::AppendRecord("HALVORIN_TOUCH_KEY_LOG", text);
    return verdict == "ok" ? 0 : 1;
}
