/*
 * Renews the direction estimates around the singular records and redraws the candidate type and
 * direction maps from those records. RunCandidateMapStage makes the records first if they do not
 * exist yet, then works on level 3, where one pixel stands for 8 x 8 pixels of level 0. The record
 * list is both input and output, since records too close to the image edge are removed from it.
 * Neighbour marking follows once the remaining records are drawn, and the copy to the finer levels
 * comes last so that it carries the marks too.
 */
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "finger6/extract/Codex.h"
#include "finger6/extract/PatternClass.h"
#include "finger6/extract/SingularStages.h"
#include "finger6/extract/Walks.h"
#include "BlockRays.h"
#include "CandidateMaps.h"

namespace finger6 {
namespace {

constexpr int kMapLevel = 3;
// Serves both as the size of the ray tables and as the "nothing near" distance, so a distance
// below it is a valid table index.
constexpr int kNear = 4;
// Ray lengths by the distance 0..3 to the nearest record.
constexpr std::array<int, kNear> kAxisRay{6, 7, 8, 9};
constexpr std::array<int, kNear> kDiagonalRay{4, 5, 6, 6};

struct Point3 {
  int x, y;
};

// Distance (level-3 pixels) from the block to the nearest record, kNear
// when none lies within three pixels in x and y.
int NearestRecord(const std::vector<Point3>& points, int bx, int by) {
  // A point with dx or dy at or above best cannot be nearer, so the search box shrinks as best
  // falls. A record 3 away in both x and y gives the root of 18, hence 4, and counts as none.
  int best = kNear;
  for (const Point3& p : points) {
    const int dx = std::abs(p.x - bx), dy = std::abs(p.y - by);
    if (dx < best && dy < best) {
      best = std::min(best, IntegerSqrt(dx * dx + dy * dy));
    }
  }
  return best;
}

// Starts again from the saved estimates on each run, so earlier renewals do not pile up and blocks
// far from the records keep their saved values.
void RenewEstimates(Codex& codex, const std::vector<Point3>& points) {
  const Level& g = codex.level(kMapLevel);
  const std::size_t n = static_cast<std::size_t>(g.pixels);
  for (int d = 0; d < 4; ++d) {
    std::uint8_t* angle = codex.AcquireWorkBuffer(kMapLevel, WorkKey::DirectionAngle + d);
    std::uint8_t* response = codex.AcquireWorkBuffer(kMapLevel, WorkKey::DirectionResponse + d);
    std::memcpy(angle, codex.FindWorkBuffer(kMapLevel, WorkKey::SavedAngle + d), n);
    std::memcpy(response, codex.FindWorkBuffer(kMapLevel, WorkKey::SavedResponse + d), n);
    const std::uint8_t* image = codex.FindWorkBuffer(0, WorkKey::GradientImage + d);
    codex.RunLevelPass(0, kMapLevel, [&](int bx, int by, bool) {
      const int t = NearestRecord(points, bx, by);
      if (t >= kNear) return;
      const int rays = (d % 2 == 0 ? kAxisRay : kDiagonalRay)[t];
      const int i = by * g.width + bx;
      // Starting from 0 with >= means the first ray replaces the saved pair, even if the saved
      // response was higher; among equal responses the last ray wins.
      std::int32_t best = 0;
      WalkBlockRays(codex, image, d, rays, bx, by, [&](std::int32_t a, std::int32_t r) {
        if (r >= best) {
          best = r;
          angle[i] = static_cast<std::uint8_t>(a);
          response[i] = static_cast<std::uint8_t>(r);
        }
      });
    });
  }
}

// A type-0 pixel next to exactly one candidate of type 2 or 8, or to exactly
// one of type 1 and none other, takes its type with bit 7 and direction.
void MarkNeighbours(Codex& codex, std::uint8_t* type, std::uint8_t* dir) {
  const int w = codex.level(kMapLevel).width;
  codex.RunImagePass(kMapLevel, [&](int x, int y, bool) {
    const int i = y * w + x;
    if (type[i] != 0) return;
    int sum = 0, last = -1;
    codex.WalkNeighbourRing(kMapLevel, 0, x, y, [&](int, int, int px, int py) {
      const int j = py * w + px;
      if (IsCandidateType(type[j])) {
        // One neighbour of type 2 or 8 gives 1 and a lone type 1 gives 8, while two of type 2 give
        // 2 and a mix of types 1 and 2 gives 9, which are both refused.
        sum += type[j] == 1 ? 8 : 1;
        last = j;
      }
    });
    if (sum == 1 || sum == 8) {
      // With bit 7 set the value no longer passes IsCandidateType, so marks made earlier in this
      // pass do not spread to further pixels.
      type[i] = static_cast<std::uint8_t>(type[last] | 0x80);
      dir[i] = dir[last];
    }
  });
}

}  // namespace

void RunCandidateMapStage(Codex& codex, int lowest) {
  if (!codex.singularRecordsMade) {
    RunSingularStage(codex, 1);
  }
  codex.RequireWorkBuffers(kMapLevel, {WorkKey::SavedAngle, WorkKey::SavedAngle + 1, WorkKey::SavedAngle + 2,
                                       WorkKey::SavedAngle + 3, WorkKey::SavedResponse, WorkKey::SavedResponse + 1,
                                       WorkKey::SavedResponse + 2, WorkKey::SavedResponse + 3});
  codex.RequireWorkBuffers(0, {WorkKey::GradientImage, WorkKey::GradientImage + 1, WorkKey::GradientImage + 2,
                               WorkKey::GradientImage + 3});
  lowest = std::clamp(lowest, 0, kMapLevel);
  // The inputs are checked before this call, so a missing plane throws before any buffer is
  // released here.
  codex.BeginStage(StageStamp::CandidateMap);
  const Level& g0 = codex.level(0);
  const Level& g3 = codex.level(kMapLevel);
  std::vector<SingularRecord>& records = codex.singularRecords;
  std::vector<Point3> points;
  for (const SingularRecord& r : records) {
    if (IsCandidateType(r.type)) points.push_back({r.x / 8, r.y / 8});
  }
  RenewEstimates(codex, points);

  std::uint8_t* type = codex.AcquireWorkBuffer(kMapLevel, WorkKey::CandidateType);
  std::uint8_t* dir = codex.AcquireWorkBuffer(kMapLevel, WorkKey::CandidateDirection);
  std::memset(type, 0, static_cast<std::size_t>(g3.pixels));
  std::memset(dir, 0, static_cast<std::size_t>(g3.pixels));
  // The header has no increment because erasing moves the next record to index k.
  for (std::size_t k = 0; k < records.size();) {
    const SingularRecord& r = records[k];
    if (!IsCandidateType(r.type)) {
      ++k;
      continue;
    }
    if (r.x < 1 || r.x > g0.width - 2 || r.y < 1 || r.y > g0.height - 2) {
      records.erase(records.begin() + static_cast<std::ptrdiff_t>(k));
      continue;
    }
    const int i = std::min(r.y / 8, g3.height - 1) * g3.width + std::min(r.x / 8, g3.width - 1);
    // Two records in the same 8 x 8 block share this pixel, and the later one wins.
    type[i] = r.type;
    dir[i] = r.direction;
    ++k;
  }
  if (codex.fullExtraction != 0) {
    codex.classBits = MapPatternClassBits(codex.classBits);
  }
  MarkNeighbours(codex, type, dir);
  CopyDownFromLevel3(codex, {WorkKey::CandidateType, WorkKey::CandidateDirection}, lowest);
}

}  // namespace finger6
