// The revision text the recognizer's exceptions carry.
#pragma once

namespace kqegm::recognizer {

inline constexpr const char* recognizerRevisionC = "$Revision: 1.92 $";

}  // namespace kqegm::recognizer
