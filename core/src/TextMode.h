// Line ends of files that the original platform wrote and read in text
// mode: CR LF on disk, LF in memory.
#pragma once

#include <string>

namespace kqutl {

// Every LF becomes CR LF.
std::string toCrLf(const std::string& textA);
// Every CR LF becomes LF.
std::string fromCrLf(const std::string& textA);

}  // namespace kqutl
