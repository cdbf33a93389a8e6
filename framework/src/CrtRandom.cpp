#include "CrtRandom.h"

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";
thread_local unsigned stateS = 1;
}  // namespace

namespace wtidy::detail {

int crtRand() {
  stateS = stateS * 214013u + 2531011u;
  return static_cast<int>((stateS >> 16) & 0x7FFF);
}

void crtSrand(unsigned seedA) { stateS = seedA; }

}  // namespace wtidy::detail
