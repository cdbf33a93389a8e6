#pragma once
// Evaluation of a window network on a prepared 20 x 20 window in its three
// forms: plain (plain layout and rectangle table), SSE2 (SSE2 layout) and
// level 4 (level-4 layout, aligned loads joined by byte-align shifts). All
// three give the same output, Q10 -1024..1024. Reentrant.
#include <cstdint>

#include "face/finding/WindowKernels.h"

namespace Calder {

int32_t EvaluateWindowNetPlain(const int16_t* plainNet, const WindowPatch& window);
// REQUIRES: the network on a 16-byte boundary.
int32_t EvaluateWindowNetSse2(const int16_t* sse2Net, const WindowPatch& window);
int32_t EvaluateWindowNetLevel4(const int16_t* level4Net, const WindowPatch& window);

// Output of the network in the layout that `level` selects (2 SSE2, 4 level 4,
// otherwise plain); true when it is 0 or more.
bool TestWindowNet(int32_t level, const int16_t* net, const WindowPatch& window, int32_t& output);

}  // namespace Calder
