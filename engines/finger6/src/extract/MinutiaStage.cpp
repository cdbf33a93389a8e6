/*
 * Turns the line ends and forks of the labelled skeleton into fixed-size minutia records and rates
 * the print. RunMinutiaStage makes one pass over blocks and their pixels: blocks feed Statistics,
 * and pixels with a label below 3 are traced with SkeletonTracer for a direction and written as
 * records. The print quality and the ridge flow figures are then set on every run that gets
 * through the pass, while the flags for close minutiae, the quality and the ridge distance follow
 * just for a full extraction. The thinning stage is run first if its block classes are not there
 * yet.
 */
#include "finger6/extract/MinutiaStage.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "Bytes.h"
#include "finger6/extract/Codex.h"
#include "finger6/extract/FixedPoint.h"
#include "finger6/extract/ReliabilityStage.h"
#include "finger6/extract/SkeletonTracer.h"
#include "finger6/extract/ThinningStage.h"

namespace finger6 {
namespace {

constexpr int kMinutiaLevel = 1;
constexpr std::uint8_t kCandidateTypeBits = 0x0B;

// Sums gathered over one block pass. A foreground block of distance 9 and another block of
// distance 5 give weighted 149 and weight 17, so the foreground dominates the mean without the
// rest being lost.
struct Statistics {
  std::int64_t weighted = 0, weight = 0, contrast = 0, foreground = 0;

  // Counts a block's ridge distance (a foreground block 16 times) and the
  // contrast of a foreground one; whether it is foreground.
  bool CountBlock(std::uint8_t region, std::uint8_t distance, std::uint8_t blockContrast) {
    if (region & 0x41) {
      weighted += distance;
      weight += 1;
      return false;
    }
    weighted += 16 * distance;
    weight += 16;
    contrast += blockContrast;
    ++foreground;
    return true;
  }
};

}  // namespace

// The result lies in -179..180: 10 against 350 gives 20, and 350 against 10 gives -20.
std::int32_t SignedAngleDifference(std::int32_t a, std::int32_t b) {
  const std::int32_t d = NormaliseAngle(a - b);
  return d > 180 ? d - 360 : d;
}

bool SameHalfPlane(std::int32_t a, std::int32_t b) {
  // Exactly 270 apart counts as the same side but exactly 90 does not; 350 and 10 are 340 apart
  // and match.
  const std::int32_t d = std::abs(NormaliseAngle(a) - NormaliseAngle(b));
  return d < 90 || d >= 270;
}

// 14000 pixels allow 1000 records, cut to 255 for 'F' and 'L' but not for 'P' and 'S'. Another
// letter gives 0, and then no record is written.
std::int32_t MaxMinutiaCount(std::uint8_t kindLetter, int level1Pixels) {
  const std::int32_t byArea = level1Pixels / 14;
  if (kindLetter == 'F' || kindLetter == 'L') return std::min(byArea, 255);
  if (kindLetter == 'P' || kindLetter == 'S') return std::min(byArea, 2550);
  return 0;
}

void FlagCloseMinutiae(std::uint8_t* records, std::int32_t count, std::span<const SingularRecord> singular) {
  auto x = [&](int i) { return std::int64_t(std::int32_t(ReadU32(records + i * kMinutiaRecordSize))); };
  auto y = [&](int i) { return std::int64_t(std::int32_t(ReadU32(records + i * kMinutiaRecordSize + 4))); };
  for (int i = 0; i < count; ++i) {
    std::uint8_t* ri = records + i * kMinutiaRecordSize;
    // The reach grows with the ridge distance: 9 gives s = 5, so a partner counts within a squared
    // distance of 75 and a singular point within 125.
    const std::int64_t s = ((ri[9] + 24) >> 3) + 1;
    for (int j = 0; j < count; ++j) {
      std::uint8_t* rj = records + j * kMinutiaRecordSize;
      if (j == i) continue;
      // Byte 11 holds half the angle, hence the doubling. Just pairs that point roughly opposite
      // ways are taken.
      const std::int32_t apart = NormaliseAngle(2 * ri[11] - 2 * rj[11]);
      const std::int64_t dx = x(j) - x(i), dy = y(j) - y(i);
      if (apart >= 90 && apart <= 269 && dx * dx + dy * dy < 3 * s * s) {
        // s belongs to record i, so a pair may match from one side alone; flagging both makes one
        // match enough.
        ri[10] |= kNearBackgroundOrPaired;
        rj[10] |= kNearBackgroundOrPaired;
        break;
      }
    }
    for (const SingularRecord& p : singular) {
      const std::uint8_t type = p.type & 0x7F;
      if (type != 1 && type != 2 && type != 8) continue;
      const std::int64_t dx = p.x - x(i), dy = p.y - y(i);
      if (dx * dx + dy * dy < 5 * s * s) {
        ri[10] |= kNearSingularPoint;
        break;
      }
    }
  }
}

namespace {

// The direction of a ridge ending: its branch, traced with a shrinking
// radius until it lies within 45 degrees of the orientation o.
std::int32_t EndingDirection(SkeletonTracer& tracer, int radius, std::int32_t o, bool candidate) {
  std::int32_t d = 0;
  for (;;) {
    tracer.BranchDirections(radius);
    d = tracer.branchCount > 0 ? tracer.branches[0].direction : 0;
    --radius;
    // The radius has already been lowered, so a start of 9 traces at 9 down to 3 at most, and a
    // start of 3 or less traces once.
    if (radius <= 2 || AcuteAngleBetween(d, o) <= 45) break;
  }
  // Outside candidate blocks the orientation is trusted over the trace, which merely picks its
  // sense: d = 200 with o = 30 gives 210.
  return candidate ? d : SameHalfPlane(d, o) ? o : o + 180;
}

// The direction of a bifurcation: the bisector of its closest two branches,
// traced with a shrinking radius until it lies within 45 degrees of the
// orientation o. The skeleton marks the first pixels of the two branches
// that are not the stem (5 and 6).
std::int32_t BifurcationDirection(SkeletonTracer& tracer, std::uint8_t* skeleton, int radius, std::int32_t o,
                                  bool candidate) {
  std::int32_t m = 0;
  int n = 0;
  for (;;) {
    tracer.BranchDirections(radius);
    // The cap matches the four branches that are sorted below.
    n = std::min(tracer.branchCount, 4);
    std::int32_t best = 361;
    for (int k = 0; k < n; ++k) {
      const std::int32_t a = tracer.branches[std::size_t(k)].direction;
      const std::int32_t b = tracer.branches[std::size_t((k + 1) % n)].direction;
      const std::int32_t diff = SignedAngleDifference(a, b);
      // Branches at 100 and 60 differ by 40, so m is 80; at 10 and 350 the halved signed
      // difference gives 0 rather than 180. On a tie the later pair wins.
      if (std::abs(diff) <= best) best = std::abs(diff), m = a - diff / 2;
    }
    --radius;
    if (radius < 3 || AcuteAngleBetween(m, o) <= 45) break;
  }
  if (!candidate) {
    // In both cases m is turned away from the two close branches, towards the stem. The sort below
    // then puts the stem first, and the final + 180 turns the result back.
    const std::int32_t apart = NormaliseAngle(m - o);
    m = apart >= 90 && apart <= 269 ? o : o + 180;
  } else {
    m += 180;
  }
  std::array<TraceBranch, 4> b = tracer.branches;
  // Taken before the sort, since it is the reference that settles ties by angle.
  const std::int32_t first = b[0].direction;
  std::stable_sort(b.begin(), b.begin() + n, [&](const TraceBranch& p, const TraceBranch& q) {
    const std::int32_t dp = std::abs(SignedAngleDifference(p.direction, m));
    const std::int32_t dq = std::abs(SignedAngleDifference(q.direction, m));
    if (dp != dq) return dp < dq;
    return NormaliseAngle(p.direction - first) < NormaliseAngle(q.direction - first);
  });
  // The labels 5 and 6 also keep the pixel pass of RunMinutiaStage from treating these pixels as
  // minutiae, as it skips labels from 3 up.
  if (n > 1 && b[1].first >= 0) skeleton[b[1].first] = 5;
  if (n > 2 && b[2].first >= 0) skeleton[b[2].first] = 6;
  return m + 180;
}

void WriteMinutia(std::uint8_t* r, int fx, int fy, bool ending, std::uint8_t ridgeDistance, std::uint8_t flags,
                  std::int32_t direction) {
  std::fill(r, r + kMinutiaRecordSize, 0);
  WriteU32(r, std::uint32_t(fx));
  WriteU32(r + 4, std::uint32_t(fy));
  r[8] = ending ? 1 : 0;
  r[9] = ridgeDistance;
  r[10] = flags;
  // Halved so that 0..359 fits a byte; an odd degree is lost, 359 being read back as 358.
  r[11] = std::uint8_t(NormaliseAngle(direction) / 2);
}

// Quality from the foreground's contrast and area.
std::uint8_t RatedQuality(const Codex& codex, const Statistics& stats) {
  // A mean contrast of 43 or more already gives about 100. No foreground gives 0 instead of a
  // division by zero.
  std::int64_t q = stats.foreground == 0 ? 0 : std::clamp<std::int64_t>((stats.contrast / 43) * 100 / stats.foreground, 0, 100);
  float v = codex.floatFactor * float(q) / 1.05F;
  const float count = float(stats.foreground);
  // Small prints are marked down by the square of their area: half of 7335.3 blocks leaves a
  // quarter of the value.
  if (count < 7335.3F) v = v * (count / 7335.3F) * (count / 7335.3F);
  return std::uint8_t(std::clamp(int(v + 0.5F), 0, 100));
}

// The rated quality, and the ridge distance from the weighted mean of the
// blocks' ridge distances.
void RateQualityAndRidgeDistance(Codex& codex, const Statistics& stats) {
  const std::int64_t weight = stats.weight == 0 ? 1 : stats.weight;
  // 149 over 17 gives 315 / 34 = 9, and the scaling below makes that 13.
  const std::int64_t mean = (2 * stats.weighted + weight) / (2 * weight);  // half away from zero: both positive
  codex.quality = RatedQuality(codex, stats);
  codex.ridgeDistance = std::uint8_t(std::clamp(int(double(mean) * 50 / 35 + 0.5), 0, 255));
}

// The period spread and interquartile range and the flow alignment of the blocks that CountBlock takes
// as foreground; orientations are degrees modulo 180.
void MeasureRidgeFlow(Codex& codex, const Level& levelA, const std::uint8_t* regionA, const std::uint8_t* classesA,
                      const std::uint8_t* orientationA, const std::uint8_t* periodA) {
  double cosines = 0.0, sines = 0.0, sum = 0.0, squares = 0.0;
  std::size_t count = 0;
  std::array<std::size_t, 256> periods{};
  for (int i = 0; i < levelA.width * levelA.height; ++i) {
    if ((regionA[i] & 0x41) != 0 || classesA[i] == 0) continue;
    // Doubling the angle makes 0 and 180 degrees the same direction, so 1 and 179 average to 0 and
    // not to 90.
    const double doubled = double(orientationA[i]) * std::numbers::pi / 90.0;
    cosines += std::cos(doubled);
    sines += std::sin(doubled);
    sum += periodA[i];
    squares += double(periodA[i]) * periodA[i];
    ++periods[periodA[i]];
    ++count;
  }
  if (count == 0) {
    codex.periodSpread = codex.flowAlignment = 0.0F;
    codex.periodInterquartile = 0;
    return;
  }
  // The period below which a share of the blocks lie.
  auto quantile = [&](std::size_t shareNumerator) {
    std::size_t seen = 0;
    for (std::size_t v = 0; v < periods.size(); ++v) {
      seen += periods[v];
      // For the periods 7, 8, 9 and 12, the first quarter is reached at 7 and the third at 9, an
      // interquartile range of 2.
      if (4 * seen >= shareNumerator * count) return int(v);
    }
    return 255;
  };
  codex.periodInterquartile = std::uint8_t(quantile(3) - quantile(1));
  const double n = double(count), mean = sum / n;
  // Rounding can leave the variance just below zero, which the square root would turn into NaN.
  codex.periodSpread = mean > 0.0 ? float(std::sqrt(std::max(0.0, squares / n - mean * mean)) / mean) : 0.0F;
  codex.flowAlignment = float(std::hypot(cosines, sines) / n);
}

}  // namespace

void RunMinutiaStage(Codex& codex, std::span<const SingularRecord> singular) {
  if (codex.FindWorkBuffer(kMinutiaLevel, WorkKey::BlockClass) == nullptr) RunThinningStage(codex);
  const int keys[] = {WorkKey::BlockClass, WorkKey::RidgeDistance, WorkKey::CandidateType, WorkKey::RidgeOrientation,
                      WorkKey::Quality,    WorkKey::RidgePeriod,   WorkKey::RegionMap};
  std::array<const std::uint8_t*, 7> maps{};
  for (std::size_t k = 0; k < maps.size(); ++k) {
    maps[k] = codex.FindWorkBuffer(kMinutiaLevel, keys[k]);
    if (maps[k] == nullptr) codex.Fail(kMissingPlane);
  }
  // The names are bound by position and must stay in the order of keys.
  const auto [classes, distance, candidates, orientation, contrast, period, region] = maps;
  std::uint8_t* skeleton = codex.FindWorkBuffer(0, WorkKey::Skeleton);
  std::uint8_t* other = codex.FindWorkBuffer(0, WorkKey::LabelPlane);
  if (skeleton == nullptr || other == nullptr) codex.Fail(kMissingPlane);
  codex.BeginStage(StageStamp::Minutiae);
  const Level& g0 = codex.level(0);
  const Level& g1 = codex.level(kMinutiaLevel);
  std::uint8_t* records = codex.AcquireWorkBuffer(kMinutiaLevel, WorkKey::MinutiaRecords);
  if (records == nullptr) codex.Fail(kNoMemory);
  codex.minutiaCount = 0;
  const std::int32_t limit = MaxMinutiaCount(codex.kindLetter, g1.pixels);
  Statistics stats;
  SkeletonTracer tracer(skeleton, g0.width, g0.height);

  int block = 0;
  codex.RunBlockPass(
      0, kMinutiaLevel, 0,
      [&](int x, int y, bool) {
        block = y * g1.width + x;
        // CountBlock stands first so that blocks of class 0 still enter the statistics. The pixel
        // callback relies on block having been set here for its own block.
        return stats.CountBlock(region[block], distance[block], contrast[block]) && classes[block] != 0;
      },
      [&](int fx, int fy, bool) {
        const int i = fy * g0.width + fx;
        const int label = skeleton[i];
        if (label >= 3) return;
        // Class 8 drops the point from both planes without a record. This comes before the limit
        // test, so it goes on once the list is full.
        if (classes[block] == 8) {
          skeleton[i] = other[i] = 3;
          return;
        }
        if (codex.minutiaCount >= limit) return;
        const std::int32_t o = orientation[block];
        const bool candidate = (candidates[block] & kCandidateTypeBits) != 0;
        tracer.cursor = {fx, fy};
        const std::int32_t direction = label == 1 ? EndingDirection(tracer, period[block], o, candidate)
                                                  : BifurcationDirection(tracer, skeleton, period[block], o, candidate);
        WriteMinutia(records + codex.minutiaCount * std::int32_t(kMinutiaRecordSize), fx, fy, label == 1,
                     distance[block], std::uint8_t(contrast[block] | (classes[block] == 4 ? kNearBackgroundOrPaired : 0)),
                     direction);
        ++codex.minutiaCount;
      },
      [](int, int, bool) {});

  codex.printQuality = RatedQuality(codex, stats);
  MeasureRidgeFlow(codex, g1, region, classes, orientation, period);
  if (codex.fullExtraction == 0) return;
  FlagCloseMinutiae(records, codex.minutiaCount, singular);
  RateQualityAndRidgeDistance(codex, stats);
}

}  // namespace finger6
