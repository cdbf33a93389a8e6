// Numbers in and out of attribute texts in the classic "C" forms, whatever
// the process's global locale is (which the engine never switches).
#pragma once

#include <string>

namespace kqcmd::detail {

// The leading decimal number (white space skipped); 0 when there is none.
double leadingDouble(const std::string& textA);
// The leading decimal integer, limited to the int range; 0 when there is none.
int leadingInt(const std::string& textA);
// As a standard text stream writes the value by default (six digits).
std::string doubleText(double valueA);
std::string floatText(float valueA);

}  // namespace kqcmd::detail
