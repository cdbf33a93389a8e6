// The Windows C runtime's rand()/srand() as this library calls them: its own
// per-thread state of platform::CrtRandom, so that randomized features match
// the original's.
#pragma once

namespace wtidy::detail {

constexpr int crtRandMaxC = 32767;

int crtRand();
void crtSrand(unsigned seedA);

}  // namespace wtidy::detail
