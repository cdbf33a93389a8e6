// Attribute lines of the validation dumps:
//   six spaces, the name padded to a width, "= \"", the value, "\"", line end.
#pragma once

#include <string>
#include <string_view>

namespace wtidy::detail {

void appendAttribute(std::string& outA, const char* nameA, const std::string& valueA, std::size_t widthA);
// The closing attribute: the value's quote is followed by closerA (for
// example four spaces, ">" and a line end).
void appendLastAttribute(std::string& outA, const char* nameA, const std::string& valueA, std::size_t widthA,
                         const char* closerA);
// True when the bytes are UTF-8 of characters that XML 1.0 allows (tab,
// line feed, carriage return, U+0020-U+D7FF, U+E000-U+FFFD,
// U+10000-U+10FFFF).
bool isXmlText(std::string_view bytesA);
// The text as an attribute value: &, < and " as entities; tab, line feed
// and carriage return as character references, which a parser would
// otherwise read as spaces; every byte that is not part of the UTF-8 of a
// character isXmlText allows (other control bytes, Latin-1 bytes, cut-off
// sequences) as U+FFFD.
std::string xmlAttributeValue(std::string_view textA);
// Two lower-case hex digits per byte.
std::string hexText(std::string_view bytesA);
inline std::string boolText(bool valueA) { return valueA ? "true" : "false"; }

}  // namespace wtidy::detail
