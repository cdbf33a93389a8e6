// Path joining and cleaning with the native separator: empty parts, "." and
// "dir/.." pairs are removed; an empty result is ".". Pure functions.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace updagent::constant {

std::string CleanPath(std::string_view path);
// Joins the non-empty parts with "/" and cleans the result ("" when all are empty).
std::string JoinPath(std::initializer_list<std::string_view> parts);

}  // namespace updagent::constant
