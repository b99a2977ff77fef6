// Message-table texts that are formats for data arguments (the chip-ID special messages, the note
// texts): formatted when their conversions fit the arguments, otherwise shown as they stand, so a
// wrong or hostile conversion in a data file can never read a missing argument.
#pragma once
#include "platform/Format.h"

#include <string>

template <class... A>
std::string FormatDataText(const std::string& text, const A&... args)
{
    std::string out;
    return platform::TryFormat(out, text, args...) ? out : text;
}
