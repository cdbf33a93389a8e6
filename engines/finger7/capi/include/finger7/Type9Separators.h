// Separators of ANSI/NIST-ITL tagged-field text.
#pragma once

namespace finger7::type9 {

inline constexpr char kFs = 0x1C;  // ends a record
inline constexpr char kGs = 0x1D;  // between fields
inline constexpr char kRs = 0x1E;  // between subfields
inline constexpr char kUs = 0x1F;  // between information items

}  // namespace finger7::type9
