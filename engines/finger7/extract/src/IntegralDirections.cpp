/*
 * Recomputes block orientations close to the integrals and spreads the integrals' types and
 * directions over the block planes. RefineDirectionsNearIntegrals runs the stage: it triggers
 * detection if needed, retraces near blocks in four directional planes, stamps the integrals into
 * level 3, adds a halo and copies the result to the finer levels. The tracing itself is passed in
 * as a function, and the short overload supplies the DirectionalTracer. The integral list in the
 * codex is shared by the steps and is pruned on the way.
 */
#include "wizard77/IntegralDirections.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "finger7/AngleRoot.h"
#include "wizard77/IntegralCandidates.h"
#include "wizard77/IntegralDetection.h"
#include "wizard77/OrientationTracing.h"
#include "wizard77/ReliableRegion.h"

namespace wizard77 {

namespace {

// A bit test, so a kind carrying further bits still counts. IsIntegralBlock below compares exact
// values instead.
bool IsStampedKind(std::uint8_t kind) { return (kind & (kIntegralWhorl | kIntegralCore | kIntegralDelta)) != 0; }
bool IsIntegralBlock(std::uint8_t type) { return type == 1 || type == 2 || type == 8; }

std::uint8_t* NearPlane(Codex& codex, std::int32_t level, std::int32_t key) {
  std::uint8_t* plane = codex.FindWorkBuffer(level, key);
  if (plane == nullptr)
    codex.Fail(kMissingPlane, "stage 10 needs plane " + std::to_string(key) + " at level " + std::to_string(level));
  return plane;
}

}  // namespace

// Measures in blocks of level 3 and returns -1 when no integral is within reach on both axes. The
// reach bounds each axis separately, so offsets 3 and 4 give the distance 5, which can exceed a
// reach that both offsets satisfy.
std::int32_t NearestIntegralDistance(const Codex& codex, std::int32_t bx, std::int32_t by) {
  std::int32_t best = -1;
  for (const auto& r : codex.integrals) {
    if (!IsStampedKind(r.b[kKindByte])) continue;
    const std::int32_t dx = std::abs(bx - r.x / 8), dy = std::abs(by - r.y / 8);
    if (dx >= kNearReach || dy >= kNearReach) continue;
    const std::int32_t d = finger7::IntSqrt(dx * dx + dy * dy);
    if (best < 0 || d < best) best = d;
  }
  return best;
}

// Each output plane starts as a copy of the kept one, and just the blocks near an integral are
// replaced, so distant blocks keep their earlier orientation and score.
void RetraceNearIntegrals(Codex& codex, const BlockTrace& trace) {
  const std::int32_t w = codex.LevelWidth(3), h = codex.LevelHeight(3);
  const std::size_t blocks = static_cast<std::size_t>(codex.LevelPixels(3));
  for (std::int32_t p = 0; p < 4; ++p) {
    const std::uint8_t* keptOrientation = NearPlane(codex, 3, kPlaneKeptOrientation + p);
    const std::uint8_t* keptScore = NearPlane(codex, 3, kPlaneKeptScore + p);
    std::uint8_t* directional = NearPlane(codex, 0, kPlaneDirectionalFirst + p);
    std::uint8_t* orientation = codex.AcquireWorkBuffer(3, kPlaneDirectionOrientation + p);
    std::uint8_t* score = codex.AcquireWorkBuffer(3, kPlaneDirectionScore + p);
    std::copy(keptOrientation, keptOrientation + blocks, orientation);
    std::copy(keptScore, keptScore + blocks, score);
    for (std::int32_t by = 0; by < h; ++by)
      for (std::int32_t bx = 0; bx < w; ++bx) {
        const std::int32_t d = NearestIntegralDistance(codex, bx, by);
        // The second test cuts the corners off the square searched by NearestIntegralDistance,
        // leaving a round neighbourhood.
        if (d < 0 || d >= kNearReach) continue;
        // The trace yields the score first and the orientation second; its length depends on the
        // plane and on the distance to the integral.
        const auto [s, o] = trace(codex, directional, p, bx, by, NearTraceLength(p, d));
        orientation[by * w + bx] = static_cast<std::uint8_t>(o);
        score[by * w + bx] = static_cast<std::uint8_t>(std::clamp(s, 0, 255));
      }
  }
}

// Writes into cleared planes, one block per integral. If two integrals share a block, the later
// one in the list replaces the earlier.
void StampIntegrals(Codex& codex) {
  const std::size_t blocks = static_cast<std::size_t>(codex.LevelPixels(3));
  std::uint8_t* type = codex.AcquireWorkBuffer(3, kPlaneIntegralType);
  std::uint8_t* direction = codex.AcquireWorkBuffer(3, kPlaneIntegralDirection);
  std::fill(type, type + blocks, std::uint8_t{0});
  std::fill(direction, direction + blocks, std::uint8_t{0});
  const std::int32_t width = codex.LevelWidth(0), height = codex.LevelHeight(0), w3 = codex.LevelWidth(3);
  auto& list = codex.integrals;
  for (auto it = list.begin(); it != list.end();) {
    if (!IsStampedKind(it->b[kKindByte])) {
      ++it;
      continue;
    }
    // Integrals on the outermost pixel frame or beyond are removed from the list, which also keeps
    // the block index below in range. At width 640, x may run from 1 to 638.
    if (it->x <= 0 || it->x >= width - 1 || it->y <= 0 || it->y >= height - 1) {
      it = list.erase(it);
      continue;
    }
    // For x = 35, y = 21 and 80 blocks per row this is 2 * 80 + 4 = 164.
    const std::int32_t b = it->y / 8 * w3 + it->x / 8;
    type[b] = it->b[kKindByte];
    direction[b] = it->b[kDirectionByte];
    ++it;
  }
  // Erasing may have shortened the list, so the stored count is renewed.
  codex.integralCount = static_cast<std::int32_t>(list.size());
}

// Gives an empty block the type and direction of a neighbouring integral when the ring count is
// unambiguous. The planes are edited during the scan, so filled blocks are skipped from then on.
void SpreadIntegralHalo(Codex& codex) {
  std::uint8_t* type = NearPlane(codex, 3, kPlaneIntegralType);
  std::uint8_t* direction = NearPlane(codex, 3, kPlaneIntegralDirection);
  const std::int32_t w = codex.LevelWidth(3), h = codex.LevelHeight(3);
  for (std::int32_t y = 0; y < h; ++y)
    for (std::int32_t x = 0; x < w; ++x) {
      const std::int32_t i = y * w + x;
      if (type[i] != 0) continue;
      std::int32_t count = 0;
      std::uint8_t lastType = 0, lastDirection = 0;
      codex.ring = {type + i, {direction + i, nullptr, nullptr, nullptr}, x, y, 3};
      codex.VisitNeighbourRing(3, 1, kNearHaloRingClass, [&](std::int32_t, std::int32_t row, std::ptrdiff_t at) {
        const std::uint8_t t = type[i + at];
        if (!IsIntegralBlock(t)) return;
        // A whorl weighs 8 on any row, other kinds weigh 1 and only on rows below 8. A lone core
        // gives 1 and a lone whorl 8, and both spread; core plus delta gives 2, whorl plus core
        // gives 9, and the block stays empty.
        if (t == kIntegralWhorl) count += 8;
        else if (row < 8) count += 1;
        // The last integral visited supplies the values, whether or not its row was counted.
        lastType = t;
        lastDirection = direction[i + at];
      });
      if (count != 1 && count != 8) continue;
      type[i] = static_cast<std::uint8_t>(lastType | kHaloBit);
      direction[i] = lastDirection;
    }
  codex.ResetCallbacks();
}

void RefineDirectionsNearIntegrals(Codex& codex, const BlockTrace& trace) {
  if (codex.FindWorkBuffer(3, kPlaneWorkingOrientation) == nullptr) DetectIntegrals(codex);
  codex.BeginStage(kStageIntegralDirections);
  for (std::int32_t level = 1; level <= 3; ++level) {
    std::uint8_t* open = codex.AcquireWorkBuffer(level, kPlaneOpenMask);
    std::fill(open, open + codex.LevelPixels(level), std::uint8_t{255});
  }
  // Reads the integral list before StampIntegrals removes border records, so swapping the two
  // would change which blocks are retraced.
  RetraceNearIntegrals(codex, trace);
  StampIntegrals(codex);
  codex.classWord = MergeClassByte(codex.classWord, codex.patternClass);
  SpreadIntegralHalo(codex);
  // Copied down after the halo is finished, so the finer levels receive the halo too.
  ReplicateBlockPlaneDown(codex, kPlaneIntegralDirection);
  ReplicateBlockPlaneDown(codex, kPlaneIntegralType);
  // The directional planes are the input of the retracing and can go once it is over.
  for (std::int32_t p = 0; p < 4; ++p) codex.ReleaseWorkBuffer(0, kPlaneDirectionalFirst + p);
}

void RefineDirectionsNearIntegrals(Codex& codex) {
  DirectionalTracer tracer(codex);
  // The tracer is captured by reference; it outlives the call, which is finished before this
  // function returns.
  RefineDirectionsNearIntegrals(codex, [&tracer](Codex&, std::uint8_t* plane, std::int32_t p, std::int32_t blockX,
                                                 std::int32_t blockY, std::int32_t n) {
    return tracer.Trace(plane, p, blockX, blockY, n).Best();
  });
}

}  // namespace wizard77
