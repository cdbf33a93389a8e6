/*
 * Separates the foreground from the background at level 3 by growing a region and then filling its
 * gaps. For ring classes from the highest down to 0, QualityPass scores how smoothly the
 * orientations around a pixel continue its own, and Grow adds pixels of sufficient quality.
 * FillGaps then uses the scores of those passes, so it has to run last. The region map and the
 * discontinuity scores remain in the codex, while the round and quality planes are scratch.
 */
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "finger6/extract/Codex.h"
#include "finger6/extract/FixedPoint.h"
#include "finger6/extract/Stages.h"
#include "finger6/extract/Walks.h"
#include "RingOffsets.h"

namespace finger6 {
namespace {

constexpr int kForegroundLevel = 3;
constexpr std::uint8_t kRegion = 2, kFilled = 4;
// Above kScoreLimit, so a pixel without a score for a class is never filled through that class.
constexpr std::int32_t kNoScore = 400, kScoreLimit = 370;
constexpr int kQualityFloor = 7;

struct Foreground {
  Codex& codex;
  int w, h;
  std::size_t n;
  const std::uint8_t *orientation, *strength;
  std::uint8_t *region, *round, *quality;
  std::int16_t* scores;  // per class k: scores + k n

  bool Marked(std::size_t i) const { return region[i] == kRegion || region[i] == kFilled; }

  // Quality of every unmarked pixel over ring class k; the largest.
  std::int32_t QualityPass(int k) {
    std::int32_t largest = 0;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const std::size_t i = static_cast<std::size_t>(y) * w + x;
        // A marked pixel keeps the quality of the pass that admitted it and still counts towards
        // the largest; its score for this class stays at kNoScore.
        if (Marked(i)) {
          largest = std::max<std::int32_t>(largest, quality[i]);
          continue;
        }
        const std::int32_t s = strength[i];
        if (s < kQualityFloor) {
          quality[i] = static_cast<std::uint8_t>(s);
          scores[k * n + i] = kNoScore;
        } else {
          const SectorSums sums = SectorOrientations(codex, kForegroundLevel, k, x, y, orientation, strength);
          const std::int32_t c = orientation[i];
          std::int32_t a = 0, b = 0, total = 0;
          for (int d = 0; d < 8; ++d) {
            // An empty sector has no mean, and skipping it avoids a division by zero; it adds
            // nothing to the total.
            if (sums.w[d] != 0) {
              const std::int32_t mx = sums.x[d] / sums.w[d], my = sums.y[d] / sums.w[d];
              total += IntegerSqrt(mx * mx + my * my);
            }
            a = std::max(a, AxialDistance(c, sums.o[d]));
          }
          for (int d = 0; d < 4; ++d) {
            // Along an even bend, opposite sectors deviate by equal amounts with opposite signs
            // and cancel: +10 and -10 add 0, while +10 and +10 give 20, which raises the score by
            // 160.
            b = std::max(b, std::abs(SignedDeviation(c, sums.o[d]) + SignedDeviation(c, sums.o[d + 4])));
          }
          const std::int32_t score = 3 * a + 8 * b;
          scores[k * n + i] = static_cast<std::int16_t>(score);
          const std::int32_t angle = std::clamp(score * 90 / kScoreLimit, 0, 90);
          // The total covers eight sectors, hence the / 8. A higher score lowers the cosine, and
          // the quality never exceeds the pixel's strength.
          quality[i] = static_cast<std::uint8_t>(std::min(s, ScaledCosine(angle, total) / 8));
        }
        largest = std::max<std::int32_t>(largest, quality[i]);
      }
    }
    return largest;
  }

  bool NextToRegion(int x, int y) const {
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        const int px = x + dx, py = y + dy;
        if ((dx != 0 || dy != 0) && px >= 0 && py >= 0 && px < w && py < h && region[py * w + px] == kRegion)
          return true;
      }
    return false;
  }

  // At the highest class g any pixel of sufficient quality may start a region; lower classes only
  // extend one that is there. The scan repeats until nothing changes, since a pixel marked late
  // can admit one already passed, and it ends because no pixel is marked twice.
  void Grow(int k, int g, std::int32_t threshold) {
    for (bool changed = true; changed;) {
      changed = false;
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
          const std::size_t i = static_cast<std::size_t>(y) * w + x;
          if (Marked(i) || quality[i] < threshold || (k != g && !NextToRegion(x, y))) continue;
          region[i] = kRegion;
          round[i] = 0;
          changed = true;
        }
      }
    }
  }

  void FillGaps(int g) {
    // Octant of (ring angle - orientation) by orientation byte and ring position.
    const auto& ring = RingTable();
    std::vector<std::uint8_t> octants(256 * ring.size());
    for (std::size_t c = 0; c < 256; ++c)
      for (std::size_t p = 0; p < ring.size(); ++p)
        octants[c * ring.size() + p] = static_cast<std::uint8_t>(QuantiseOctant(ring[p].angle - std::int32_t(c)));
    const RingOffsets offsets(codex.level(kForegroundLevel));
    for (int j = 0; j < 2 * g; ++j) {
      // The class climbs to g and comes down again: g = 3 gives 0, 1, 2, 3, 2, 1.
      const int k = j <= g ? j : 2 * g - j;
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
          const std::size_t i = static_cast<std::size_t>(y) * w + x;
          if (Marked(i)) continue;
          std::array<int, 8> counts{};
          const std::uint8_t* octant = octants.data() + std::size_t(orientation[i]) * ring.size();
          if (offsets.Clear(x, y)) {
            // Only pixels marked in earlier rounds count, so the result does not depend on the
            // scan order within a round. Region pixels carry round 0 and count from j = 1 on.
            for (int p = 0, r = RingSize(k); p < r; ++p)
              if (round[std::ptrdiff_t(i) + offsets[p]] < j) ++counts[octant[p]];
          } else {
            codex.WalkNeighbourRing(kForegroundLevel, k, x, y, [&](int index, int, int px, int py) {
              if (round[py * w + px] < j) ++counts[octant[index]];
            });
          }
          bool opposite = false;
          // A gap is filled only if marked pixels lie in two opposite octants relative to its own
          // orientation, so the region does not spread outwards from one side.
          for (int s = 0; s < 4; ++s) opposite = opposite || (counts[s] > 0 && counts[s + 4] > 0);
          if (opposite && scores[k * n + i] < kScoreLimit) {
            region[i] = kFilled;
            round[i] = static_cast<std::uint8_t>(j);
          }
        }
      }
    }
  }
};

}  // namespace

void RunForegroundStage(Codex& codex) {
  if (codex.FindWorkBuffer(kForegroundLevel, WorkKey::CleanedStrength) == nullptr) {
    RunStrengthStage(codex);
  }
  codex.BeginStage(StageStamp::Foreground);
  const Level& lv = codex.level(kForegroundLevel);
  const std::size_t n = static_cast<std::size_t>(lv.pixels);
  if (codex.flagA != 0) {
    // Written back to the codex, so the setting outlasts this stage.
    codex.ringClasses = 1;
  }
  const int g = codex.ringClasses;
  // Holds one plane for each of the classes 0..3, so ringClasses may not exceed 3.
  codex.discontinuity.assign(4 * n, static_cast<std::int16_t>(kNoScore));
  Foreground f{codex,
               lv.width,
               lv.height,
               n,
               codex.FindWorkBuffer(kForegroundLevel, WorkKey::Orientation),
               codex.FindWorkBuffer(kForegroundLevel, WorkKey::CleanedStrength),
               codex.AcquireOverwrittenBuffer(kForegroundLevel, WorkKey::RegionMap),
               codex.AcquireOverwrittenBuffer(kForegroundLevel, WorkKey::ScratchA),
               codex.AcquireOverwrittenBuffer(kForegroundLevel, WorkKey::ScratchB),
               codex.discontinuity.data()};
  std::memset(f.region, 0, n);
  // 255 stands for not marked: it is above any round number, so such a pixel never counts in
  // FillGaps.
  std::memset(f.round, 255, n);
  std::memset(f.quality, 0, n);
  for (int k = g; k >= 0; --k) {
    // The bar is relative to the best quality of this class: a largest value of 200 admits pixels
    // from 90 up.
    const std::int32_t threshold = 45 * f.QualityPass(k) / 100;
    f.Grow(k, g, threshold);
  }
  f.FillGaps(g);
  codex.ReleaseWorkBuffer(kForegroundLevel, WorkKey::ScratchA);
  codex.ReleaseWorkBuffer(kForegroundLevel, WorkKey::ScratchB);
}

}  // namespace finger6
