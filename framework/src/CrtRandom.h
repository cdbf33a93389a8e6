// The pseudo-random generator of the Windows C runtime (x = x * 214013 +
// 2531011, result (x >> 16) & 0x7FFF), one state per thread, so that
// randomized features match the original's.
#pragma once

namespace wtidy::detail {

constexpr int crtRandMaxC = 32767;

int crtRand();
void crtSrand(unsigned seedA);

}  // namespace wtidy::detail
