// Text written into XML by hand (element text, attribute values) and read back by a line scanner
// rather than the parser: XmlEscape writes the five predefined entities for & < > " ', XmlUnescape
// turns exactly those five back and leaves any other '&' as it stands.
#pragma once
#include <string>

std::string XmlEscape(const std::string& text);
std::string XmlUnescape(const std::string& text);
