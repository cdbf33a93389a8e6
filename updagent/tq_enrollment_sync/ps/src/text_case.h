// Lower-casing of UTF-8 texts for case-blind comparison.
#pragma once

#include <string>
#include <string_view>

namespace updagent::tq_enrollment_sync::ps {

// The text with every letter of the Latin, Greek and Cyrillic blocks in lower
// case; other characters, and bytes that are no valid UTF-8, stay as they are.
std::string ToLowerUnicode(std::string_view text);

}  // namespace updagent::tq_enrollment_sync::ps
