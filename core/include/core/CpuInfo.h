// The machine's processors: how many there are and each one's vendor,
// identifier, name and nominal clock rate, read from /proc/cpuinfo and
// /sys on every call. Reentrant.
#pragma once

#include <string>

namespace kqutl {

unsigned cpuNumber();
// "Unknown" for a processor number beyond the last.
std::string cpuVendor(unsigned nA);
std::string cpuIdentifier(unsigned nA);
// Empty for a processor number beyond the last.
std::string cpuName(unsigned nA);
// 0 for a processor number beyond the last or when the system does not tell.
unsigned cpuSpeedMHz(unsigned nA);

}  // namespace kqutl
