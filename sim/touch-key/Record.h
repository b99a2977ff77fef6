// The touch-key stand-in's record: appended to the file a setting names, in one write, so that the
// blocks of several starts never mix. Nothing is written when the setting is unset or the file cannot
// be opened.
#pragma once
#include <string>

namespace touchkey {

void AppendRecord(const char* setting, const std::string& text);

}  // namespace touchkey
