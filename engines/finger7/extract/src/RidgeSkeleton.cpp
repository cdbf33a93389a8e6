/*
 * Turns binarised ridge pixels into a thinned skeleton, repairs it and marks the blocks that hold
 * endings or junctions. ThinRidgeSkeleton drives the work: thin, prune spurs, split crossings,
 * join gaps, flag the blocks that changed, thin again, then mark. The repair passes edit one level
 * 0 plane in place, so each sees what the one before it left, and their order matters. They take
 * period and orientation from level 1, where one block covers two by two pixels. Tracers start
 * from the cursor kept in the codex, which is shared state and has to be placed again before each
 * trace.
 */
#include "wizard77/RidgeSkeleton.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string>

#include "finger7/AngleRoot.h"
#include "platform/common/VectorLanes.h"
#include "wizard77/Angles.h"
#include "wizard77/BlockMinima.h"
#include "wizard77/BlockPixels.h"
#include "wizard77/CurvaturePlanes.h"
#include "wizard77/DirectionalPlanes.h"
#include "wizard77/IntegralDetection.h"
#include "wizard77/LineTracer.h"
#include "wizard77/PeriodProfiles.h"
#include "wizard77/RidgeBinarisation.h"
#include "wizard77/RidgePeriod.h"
#include "wizard77/RidgePixels.h"
#include "wizard77/SkeletonThinning.h"
#include "wizard77/SkeletonTracer.h"

namespace wizard77 {

namespace {

// Both are in degrees. JoinRidgeGaps swings its probe up to 60 to either side in steps of 6, which
// makes 21 directions with the straight one.
constexpr std::int32_t kGapStep = 6;
constexpr std::int32_t kGapSpread = 60;

// Finds a plane without creating it, so an earlier stage has to have made it. The caller borrows
// the pointer and does not free it.
std::uint8_t* RequireSkeletonPlane(Codex& codex, std::int32_t level, std::int32_t key) {
  std::uint8_t* plane = codex.FindWorkBuffer(level, key);
  if (plane == nullptr)
    codex.Fail(kMissingPlane, "stage 19 needs plane " + std::to_string(key) + " at level " + std::to_string(level));
  return plane;
}

// The skeleton plane with the period and orientation of each pixel's block.
class SkeletonView {
 public:
  // Plane pointers and sizes are read once here, so build the view after its three planes exist
  // and do not let it outlive the codex.
  explicit SkeletonView(Codex& codex)
      : codex_(codex),
        pixels_(RequireSkeletonPlane(codex, 0, kPlaneRidgePixelsCopy)),
        period_(RequireSkeletonPlane(codex, 1, kPlaneRidgePeriod)),
        orientation_(RequireSkeletonPlane(codex, 1, kPlaneSmoothOrientation)),
        w0_(codex.LevelWidth(0)),
        h0_(codex.LevelHeight(0)),
        w1_(codex.LevelWidth(1)) {}

  std::int32_t Width() const { return w0_; }
  std::int32_t Height() const { return h0_; }
  std::uint8_t* Pixels() const { return pixels_; }
  // Halving both coordinates gives the block: pixel (7, 5) reads column 3 of row 2. There is no
  // range check, so x and y must lie inside level 0.
  std::int32_t Period(std::int32_t x, std::int32_t y) const { return period_[(y >> 1) * w1_ + (x >> 1)]; }
  std::int32_t Orientation(std::int32_t x, std::int32_t y) const { return orientation_[(y >> 1) * w1_ + (x >> 1)]; }

  // Places the extractor's cursor on (x, y).
  void Cursor(std::int32_t x, std::int32_t y) const {
    // Although const, this overwrites the codex's one cursor, so a trace in progress loses its
    // place.
    codex_.ring = PixelCursor{pixels_ + y * w0_ + x, {}, x, y, 0};
  }

  // Calls f(x, y) at every pixel whose code is `code` when visited: each
  // search starts after the last pixel found, on the plane as f left it.
  template <typename F>
  void ForEachCode(std::uint8_t code, F&& f) const {
    const std::size_t n = static_cast<std::size_t>(w0_) * static_cast<std::size_t>(h0_);
    // The scan goes forward once, row by row. A pixel that f gives the code further on is still
    // visited in this pass, while one behind the scan waits for another call.
    for (std::size_t i = 0; i < n; ++i) {
      const void* found = std::memchr(pixels_ + i, code, n - i);
      if (found == nullptr) return;
      // Jumping to the found index lets the loop's increment step past it. With a width of 100,
      // index 250 becomes x 50, y 2.
      i = static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - pixels_);
      f(static_cast<std::int32_t>(i % static_cast<std::size_t>(w0_)), static_cast<std::int32_t>(i / static_cast<std::size_t>(w0_)));
    }
  }

 private:
  Codex& codex_;
  std::uint8_t* pixels_;
  const std::uint8_t* period_;
  const std::uint8_t* orientation_;
  std::int32_t w0_, h0_, w1_;
};

// Direction of the ridge leaving the ending at (x, y): -1 when none.
std::int32_t RidgeDirectionAt(const SkeletonView& view, SkeletonTracer& tracer, std::int32_t x, std::int32_t y,
                              std::int32_t depth) {
  // Moves the shared cursor and overwrites the tracer's branches, so callers must place the cursor
  // again before their next trace. When several branches are found, the first one gives the
  // direction.
  view.Cursor(x, y);
  tracer.ResetBranches();
  tracer.VisitNeighbours(depth, [&](std::int32_t d) { tracer.TraceBranch(d); });
  return tracer.branchCount == 0 ? -1 : tracer.branches[0].angle;
}

// The worse deviation of two segments from the orientation.
std::int32_t PairingDeviation(std::pair<std::int32_t, std::int32_t> a, std::pair<std::int32_t, std::int32_t> b,
                              std::pair<std::int32_t, std::int32_t> c, std::pair<std::int32_t, std::int32_t> d,
                              std::int32_t orientation) {
  // Orientation has no sense of direction, hence the axial distance: swapping a segment's two ends
  // does not change its score.
  const std::int32_t first = AxialAngleDistance(finger7::AngleOfVector(b.first - a.first, b.second - a.second), orientation);
  const std::int32_t second = AxialAngleDistance(finger7::AngleOfVector(d.first - c.first, d.second - c.second), orientation);
  return std::max(first, second);
}

void DrawLine(Codex& codex, const SkeletonView& view, std::pair<std::int32_t, std::int32_t> from,
              std::pair<std::int32_t, std::int32_t> to) {
  // Uses a tracer of its own, so the caller's probe keeps its hit, but the shared cursor does
  // move.
  view.Cursor(from.first, from.second);
  LineTracer(codex).RelabelLine(to.first, to.second);
}

}  // namespace

void PruneSkeletonSpurs(Codex& codex) {
  const SkeletonView view(codex);
  SkeletonTracer tracer(codex);
  view.ForEachCode(kRidgeEnding, [&](std::int32_t x, std::int32_t y) {
    view.Cursor(x, y);
    // The limits come from the block of the ending itself, so they follow the local ridge spacing
    // and direction.
    tracer.PruneSpursAt(view.Period(x, y), view.Orientation(x, y));
  });
}

void ResolveSkeletonCrossings(Codex& codex) {
  const SkeletonView view(codex);
  SkeletonTracer tracer(codex);
  view.ForEachCode(kJunction, [&](std::int32_t x, std::int32_t y) {
    // Tries the widest reach first and stops at the first depth that yields a crossing. A period
    // of 9 gives depths 6 down to 1.
    for (std::int32_t depth = view.Period(x, y) / 2 + 2; depth >= 1; --depth) {
      view.Cursor(x, y);
      if (tracer.EraseCrossingAt(depth) != 1) continue;
      // Sorts a copy by angle around the junction, so that consecutive ends are neighbours. Only
      // neighbours get paired below, since joining opposite ends would make the two lines cross
      // again.
      auto ends = tracer.ends;
      std::stable_sort(ends.begin(), ends.end(), [&](const auto& a, const auto& b) {
        return finger7::AngleOfVector(a.first - x, a.second - y) < finger7::AngleOfVector(b.first - x, b.second - y);
      });
      const std::int32_t o = view.Orientation(x, y);
      // With ends at 20, 160, 200 and 340 degrees and orientation 0, pairs 0-1 and 2-3 run flat
      // and deviate by 0, while 1-2 and 3-0 deviate by 90, so the first pairing wins. A tie goes
      // to the second.
      const bool adjacent = PairingDeviation(ends[0], ends[1], ends[2], ends[3], o) <
                            PairingDeviation(ends[1], ends[2], ends[3], ends[0], o);
      if (adjacent) {
        DrawLine(codex, view, ends[0], ends[1]);
        DrawLine(codex, view, ends[2], ends[3]);
      } else {
        DrawLine(codex, view, ends[1], ends[2]);
        DrawLine(codex, view, ends[3], ends[0]);
      }
      break;
    }
  });
}

void JoinRidgeGaps(Codex& codex) {
  const SkeletonView view(codex);
  SkeletonTracer tracer(codex);
  LineTracer probe(codex);
  view.ForEachCode(kRidgeEnding, [&](std::int32_t x, std::int32_t y) {
    const std::int32_t period = view.Period(x, y);
    const std::int32_t ridge = RidgeDirectionAt(view, tracer, x, y, period);
    if (ridge < 0) return;
    const std::int32_t outward = OppositeAngle(ridge);
    const std::int32_t o = view.Orientation(x, y);
    // Orientation names two opposite directions, and this takes the one leading away from the
    // ridge. With orientation 30 and a ridge leaving at 40, outward is 220, so the probe heads for
    // 210.
    const std::int32_t d0 = AngleWithin90(o, outward) ? NormaliseAngle360(o) : OppositeAngle(o);
    for (std::int32_t step = 0; step <= 2 * (kGapSpread / kGapStep); ++step) {
      // Swings outward alternately, 0, 6, -6, 12, -12 and so on to 60 and -60, so the hit nearest
      // the block's orientation is tried first.
      const std::int32_t t = (step + 1) / 2 * kGapStep * (step % 2 == 1 ? 1 : -1);
      const std::int32_t length = std::clamp(RadialCosine(codex, period + 1, t), 0, kRadii - 1);
      // Both resets are needed on each turn: checking a candidate moves the cursor to it, and hit
      // would otherwise keep its value from an earlier probe.
      view.Cursor(x, y);
      probe.hit = false;
      probe.TraceLine(d0 + t, length, 0, [&](std::int32_t s) { return probe.ProbeEnding(s); });
      if (!probe.hit) continue;
      const std::int32_t hx = probe.hitPoint.x, hy = probe.hitPoint.y;
      const std::int32_t other = RidgeDirectionAt(view, tracer, hx, hy, period);
      // The other ridge has to carry on roughly the same way from its ending. If it has no branch
      // or turns back, the remaining directions are still tried.
      if (other < 0 || !AngleWithin90(other, d0)) continue;
      DrawLine(codex, view, {x, y}, {hx, hy});
      return;
    }
  });
}

void MarkRidgeEndings(Codex& codex) {
  const SkeletonView view(codex);
  std::uint8_t* classes = RequireSkeletonPlane(codex, 1, kPlanePixelClass);
  std::uint8_t* marks = codex.AcquireWorkBuffer(1, kPlaneEndingMarks);
  std::uint8_t* blocks = codex.AcquireWorkBuffer(1, kPlaneSkeletonBlocks);
  // Cleared first because only blocks with an ending or junction are written later. The blocks
  // plane needs no clearing, as the loop writes each entry.
  std::fill_n(marks, codex.LevelPixels(1), 0);
  const std::int32_t w0 = view.Width(), h0 = view.Height(), w1 = codex.LevelWidth(1), h1 = codex.LevelHeight(1);
  const std::uint8_t* pixels = view.Pixels();
  LineTracer probe(codex);
  // Probes eight directions, 45 degrees apart, and stops at the first that hits.
  auto reachesOutside = [&](std::int32_t x, std::int32_t y, std::int32_t length) {
    for (std::int32_t angle = 0; angle < 360; angle += 45) {
      view.Cursor(x, y);
      probe.hit = false;
      probe.TraceLine(angle, std::clamp(length, 0, kRadii - 1), 0, [&](std::int32_t s) { return probe.ProbeOutside(s); });
      if (probe.hit) return true;
    }
    return false;
  };
  std::vector<std::uint8_t> minima(static_cast<std::size_t>(w1));
  for (std::int32_t y1 = 0; y1 < h1; ++y1) {
    // A block holds a skeleton pixel when its least code is a line code, and
    // an ending or junction only when that code is 0 or 1.
    BlockRowMinima(pixels, w0, h0, y1, minima.data());
    for (std::int32_t x1 = 0; x1 < w1; ++x1) {
      const std::int32_t b = y1 * w1 + x1;
      const std::uint8_t least = minima[static_cast<std::size_t>(x1)];
      classes[b] |= kClassMarked;
      blocks[b] = least <= kLinePixel ? 255 : 0;
      if (least > kRidgeEnding) continue;
      ForBlockPixels(x1, y1, w0, h0, [&](std::int32_t x, std::int32_t y) {
        const std::uint8_t code = pixels[y * w0 + x];
        if (code != kRidgeEnding && code != kJunction) return;
        const std::int32_t period = view.Period(x, y);
        // A period of 9 gives a reach of 6 here and 14 in the test below. Junctions skip this
        // shorter test. If a block holds several such pixels, the last one visited decides its
        // mark.
        if (code == kRidgeEnding && reachesOutside(x, y, period * 7 / 10)) {
          marks[b] = kEndingNearEdge;
          return;
        }
        marks[b] = reachesOutside(x, y, period * 11 / 7) ? kMinutiaNearEdge : kMinutiaInside;
      });
    }
  }
}

void ReopenAroundRepairs(std::uint8_t* classes, std::int32_t w1, std::int32_t h1) {
  const std::size_t n = static_cast<std::size_t>(w1) * static_cast<std::size_t>(h1);
  // Gathers the three by three neighbourhoods of repaired blocks first. Overlaps merely set the
  // same entry again.
  std::vector<std::uint8_t> reopen(n, 0);
  // Repaired blocks are few: the scan looks for them sixteen at a time.
  for (std::size_t start = 0; start < n; start += 16) {
    std::uint32_t repaired = 0;
    if (start + 16 <= n) {
      repaired = platform::lanes::lanesWith(platform::lanes::loadBytes(classes + start), kClassRepaired);
    } else {
      // The last partial group is read byte by byte, since a full load would run past the plane.
      // Bit k stands for block start + k, as in the loaded case.
      for (std::size_t k = 0; start + k < n; ++k)
        if (classes[start + k] & kClassRepaired) repaired |= 1u << k;
    }
    // Each turn drops the lowest set bit. With start 32 and bits 1 and 3 set, blocks 33 and 35 are
    // handled.
    for (; repaired != 0; repaired &= repaired - 1) {
      const auto b = static_cast<std::int32_t>(start) + std::countr_zero(repaired);
      const std::int32_t x1 = b % w1, y1 = b / w1;
      for (std::int32_t y = std::max(y1 - 1, 0); y <= std::min(y1 + 1, h1 - 1); ++y)
        for (std::int32_t x = std::max(x1 - 1, 0); x <= std::min(x1 + 1, w1 - 1); ++x)
          reopen[static_cast<std::size_t>(y * w1 + x)] = 1;
    }
  }
  // As selects, which the compiler runs in vectors.
  for (std::size_t b = 0; b < n; ++b) {
    const std::uint8_t c = classes[b];
    const bool open = reopen[b] != 0 && (c & kClassUnusable) == 0;
    // An unusable block keeps its finished flag even beside a repair. The repaired flag is then
    // dropped everywhere, so it does not carry over into a later call.
    const auto kept = static_cast<std::uint8_t>(open ? c & ~kClassFinished : c);
    classes[b] = static_cast<std::uint8_t>(kept & ~kClassRepaired);
  }
}

void ThinRidgeSkeleton(Codex& codex) {
  // A missing smoothing plane is taken to mean that binarisation has not run yet, so it runs
  // before this stage begins.
  if (codex.FindWorkBuffer(1, kPlaneSmoothingPasses) == nullptr) BinariseRidgePixels(codex);
  codex.BeginStage(kStageRidgeSkeleton);
  std::uint8_t* ridges = RequireSkeletonPlane(codex, 0, kPlaneRidgePixels);
  std::uint8_t* skeleton = RequireSkeletonPlane(codex, 0, kPlaneRidgePixelsCopy);
  std::uint8_t* classes = RequireSkeletonPlane(codex, 1, kPlanePixelClass);
  const std::uint8_t* flags = RequireSkeletonPlane(codex, 1, kPlaneBlockFlags);
  ThinUntilStable(codex, ridges, skeleton);

  PruneSkeletonSpurs(codex);
  ResolveSkeletonCrossings(codex);
  // Joining comes last, so it considers just the endings that pruning and crossing repair have
  // left.
  JoinRidgeGaps(codex);
  const std::int32_t w0 = codex.LevelWidth(0), h0 = codex.LevelHeight(0);
  const std::int32_t w1 = codex.LevelWidth(1), h1 = codex.LevelHeight(1);
  for (std::int32_t y1 = 0; y1 < h1; ++y1)
    for (std::int32_t x1 = 0; x1 < w1; ++x1) {
      std::uint8_t& c = classes[y1 * w1 + x1];
      // Only undecided, usable blocks are compared, and a single differing pixel is enough to flag
      // one. This has to precede the second thinning, which is handed both planes again.
      if ((flags[y1 * w1 + x1] & kFlagUndecided) == 0 || (c & kClassUnusable)) continue;
      bool differs = false;
      ForBlockPixels(x1, y1, w0, h0,
                     [&](std::int32_t x, std::int32_t y) { differs |= ridges[y * w0 + x] != skeleton[y * w0 + x]; });
      if (differs) c |= kClassRepaired;
    }

  // Uses up the flags set just above and must run before the second thinning, so that repaired
  // blocks and their neighbours are no longer classed as finished.
  ReopenAroundRepairs(classes, w1, h1);
  ThinUntilStable(codex, skeleton, ridges);

  MarkRidgeEndings(codex);
  codex.ReleaseWorkBuffer(1, kPlaneBlockChanged);
}

}  // namespace wizard77
