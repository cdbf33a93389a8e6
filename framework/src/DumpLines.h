// Attribute lines of the validation dumps:
//   six spaces, the name padded to a width, "= \"", the value, "\"", line end.
#pragma once

#include <string>

namespace wtidy::detail {

void appendAttribute(std::string& outA, const char* nameA, const std::string& valueA, std::size_t widthA);
// The closing attribute: the value's quote is followed by closerA (for
// example four spaces, ">" and a line end).
void appendLastAttribute(std::string& outA, const char* nameA, const std::string& valueA, std::size_t widthA,
                         const char* closerA);
inline std::string boolText(bool valueA) { return valueA ? "true" : "false"; }

}  // namespace wtidy::detail
