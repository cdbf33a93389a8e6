#include "wizard77/IntegralDirections.h"

#include <string>

namespace wizard77 {

// Stage 3's directional trace is not part of this library yet.
std::pair<std::int32_t, std::int32_t> TraceNearIntegralBlock(Codex& codex, std::uint8_t*, std::int32_t p,
                                                             std::int32_t blockX, std::int32_t blockY, std::int32_t n) {
  codex.Fail(-5, "stage 10 needs the directional trace of stage 3 (plane " + std::to_string(9 + p) + ", block " +
                     std::to_string(blockX) + "," + std::to_string(blockY) + ", length " + std::to_string(n) + ")");
}

}  // namespace wizard77
