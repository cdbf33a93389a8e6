// The Windows C runtime's rand()/srand() for the tracker (platform::CrtRandom,
// values 0..32767), one state per thread starting at seed 1, so that
// rand() / 32767.0 stays within [0, 1] and runs repeat.
#pragma once

#include <cstdint>

namespace Calder {

void TrackerSrand(uint32_t seed);
int TrackerRand();

}  // namespace Calder
