/*
 * Traces one block through TraceBlock and hands back just the pair that Best() picks from the
 * trace's result.
 */
#include "wizard77/IntegralDirections.h"
#include "wizard77/OrientationTracing.h"

namespace wizard77 {

std::pair<std::int32_t, std::int32_t> TraceNearIntegralBlock(Codex& codex, std::uint8_t* plane, std::int32_t p,
                                                             std::int32_t blockX, std::int32_t blockY, std::int32_t n) {
  return TraceBlock(codex, plane, p, blockX, blockY, n).Best();
}

}  // namespace wizard77
