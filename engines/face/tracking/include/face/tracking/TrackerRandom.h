// The Windows C runtime's rand()/srand() (x = x * 214013 + 2531011, value
// (x >> 16) & 0x7FFF, maximum 32767), one state per thread starting at seed 1,
// so that rand() / 32767.0 stays within [0, 1] and runs repeat.
#pragma once

#include <cstdint>

namespace Calder {

void TrackerSrand(uint32_t seed);
int TrackerRand();

}  // namespace Calder
