#include "face/tracking/TrackerRandom.h"

#include "platform/common/CrtRandom.h"

namespace Calder {
namespace {
struct TrackerOwner;
platform::CrtRandom& generator() { return platform::threadCrtRandom<TrackerOwner>(); }
}  // namespace

void TrackerSrand(uint32_t seed) { generator().seed(seed); }

int TrackerRand() { return generator().next(); }

}  // namespace Calder
