#include "face/tracking/TrackerRandom.h"

namespace Calder {
namespace {
thread_local uint32_t stateS = 1;
}  // namespace

void TrackerSrand(uint32_t seed) { stateS = seed; }

int TrackerRand() {
  stateS = stateS * 214013u + 2531011u;
  return static_cast<int>((stateS >> 16) & 0x7FFFu);
}

}  // namespace Calder
