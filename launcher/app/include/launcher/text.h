// Small text helpers of the launcher: the debug form in which error texts are
// nested inside other messages. Pure functions; safe for concurrent use.
#pragma once

#include <string>
#include <string_view>

namespace launcher {

// The text in double quotes with quotes, backslashes and control characters escaped
// (\", \\, \n, \r, \t, \0, \u{..}), so that a nested error text stays one readable unit.
std::string debugForm(std::string_view text);

}  // namespace launcher
