/*
 * Turns candidate pixels into the final list of singular records. CollectRecords makes one record
 * per candidate number; the records are then merged, scored again from the level 3 maps, and
 * marked as rejected when weak, and for one kind a rejected partner may be taken back. Rejection
 * sets a bit in the type and leaves the record in the list, so that RestorePartners can undo it;
 * OutputRecords drops what is still marked. The stage stores the result in the codex and releases
 * its work buffers.
 */
#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

#include "finger6/extract/Codex.h"
#include "finger6/extract/FixedPoint.h"
#include "finger6/extract/PatternClass.h"
#include "finger6/extract/ReliabilityStage.h"
#include "finger6/extract/SingularRecords.h"
#include "finger6/extract/SingularStages.h"
#include "finger6/extract/Walks.h"
#include "Bending.h"
#include "CandidateMaps.h"

namespace finger6 {
namespace {

constexpr int kScoreLevel = 3;
constexpr int kScoreRing = 3;  // 68 positions
// Divisor for the coverage; it has to match the number of positions of the ring chosen by
// kScoreRing.
constexpr int kRingPositions = 68;
// Marks non-candidate pixels on a ring around a candidate. It must stay a value that
// IsCandidateType refuses, or marked pixels would spread marks of their own.
constexpr std::uint8_t kRingMark = 64;
// Added to the type as a flag, so the original type can be recovered by clearing it.
constexpr std::uint8_t kRejected = 0x80;

// A type 1 weighs as much as two of type 2, and each remaining candidate cancels one unit: type 1
// with two of type 8 comes to 0.
std::int32_t Balance(std::uint8_t type) { return type == 1 ? 2 : (type == 2 ? 1 : -1); }

// One record per numbered candidate pixel of the level, the strongest pixel
// of each number winning.
std::vector<SingularRecord> CollectRecords(Codex& codex, int level) {
  std::uint8_t* type = codex.FindWorkBuffer(level, WorkKey::CandidateType);
  const std::uint8_t* number = codex.FindWorkBuffer(level, WorkKey::CandidateNumber);
  const std::uint8_t* dir = codex.FindWorkBuffer(level, WorkKey::CandidateDirection);
  std::uint8_t* bend = codex.FindWorkBuffer(level, WorkKey::CurvatureSide);
  // The singular-point stage's own inputs exist at level 3 only; below it
  // the reliability stage's orientation and reliability stand in.
  const bool own = level == 3;
  const std::uint8_t* orientation =
      codex.FindWorkBuffer(level, own ? WorkKey::PreviousOrientation : WorkKey::SmoothedOrientation);
  const std::uint8_t* strength = codex.FindWorkBuffer(level, own ? WorkKey::CleanedStrength : WorkKey::Reliability);
  if (type == nullptr || number == nullptr || dir == nullptr || bend == nullptr || orientation == nullptr ||
      strength == nullptr) {
    return {};
  }
  const Level& g = codex.level(level);
  const int w = g.width;
  std::uint8_t* score = codex.AcquireWorkBuffer(level, WorkKey::ScratchA);
  std::fill_n(score, g.pixels, 4);
  // The work is split into passes because each needs the one before it complete: first the ring
  // pixels are marked, then every candidate and marked pixel gets its bend, and then the
  // candidates are scored from the bends around them.
  codex.RunImagePass(level, [&](int x, int y, bool) {
    if (!IsCandidateType(type[y * w + x])) return;
    codex.WalkNeighbourRing(level, kScoreRing, x, y, [&](int, int, int px, int py) {
      if (type[py * w + px] == 0) type[py * w + px] = kRingMark;
    });
  });
  codex.RunImagePass(level, [&](int x, int y, bool) {
    const int i = y * w + x;
    if (type[i] == 0) return;
    const HalfMeans m = RingHalfMeans(codex, level, kScoreRing, x, y, orientation, strength);
    bend[i] = BendingDirection(orientation[i], m.ahead, m.behind);
  });
  static constexpr std::array<CurvePoint, 4> kCurveA{{{0, 0}, {20, 13}, {45, 45}, {90, 8}}};
  const BendWeights weightA(DoubledAngleWeights(codex.tone, kCurveA, 1));
  codex.RunImagePass(level, [&](int x, int y, bool) {
    const int i = y * w + x;
    if (IsCandidateType(type[i])) {
      score[i] = static_cast<std::uint8_t>(std::min(255, score[i] + BendAgreement(codex, level, kScoreRing, x, y, bend, weightA)));
    }
  });
  std::array<SingularRecord, kCandidateLimit> all{};
  int count = 0;
  codex.RunImagePass(level, [&](int x, int y, bool) {
    const int i = y * w + x;
    if (!IsCandidateType(type[i]) || number[i] >= kCandidateLimit) return;
    SingularRecord& r = all[number[i]];
    // The list runs up to the highest number seen. With numbers 0 and 2 it has three entries, and
    // entry 1 keeps its initial values.
    count = std::max(count, number[i] + 1);
    // With equal scores the pixel visited last wins. Positions are stored in level 0 coordinates,
    // whatever level the candidates came from.
    if (score[i] >= r.score) {
      r.x = Codex::ScaleUpRounded(x, 0, level);
      r.y = Codex::ScaleUpRounded(y, 0, level);
      r.type = type[i];
      r.score = score[i];
      r.direction = dir[i];
    }
  });
  return {all.begin(), all.begin() + count};
}

// Coverage of the region and mean reliability strength on the ring around
// each record; records sorted by the score made of them.
void ScoreRecords(const Codex& codex, std::vector<SingularRecord>& records, std::int32_t q) {
  const Level& g = codex.level(kScoreLevel);
  const std::uint8_t* region = codex.FindWorkBuffer(kScoreLevel, WorkKey::RegionMap);
  const std::uint8_t* weighted = codex.FindWorkBuffer(kScoreLevel, WorkKey::WeightedStrength);
  for (SingularRecord& r : records) {
    // Records hold level 0 positions; scaling and merging can put them on or past the border of
    // level 3, so they are clamped before the ring walk.
    const int x = std::clamp(codex.ScaleCoordinate(r.x, kScoreLevel, 0), 0, g.width - 1);
    const int y = std::clamp(codex.ScaleCoordinate(r.y, kScoreLevel, 0), 0, g.height - 1);
    std::int32_t inside = 0, sum = 0, visited = 0;
    codex.WalkNeighbourRing(kScoreLevel, kScoreRing, x, y, [&](int, int, int px, int py) {
      const int j = py * g.width + px;
      inside += (region[j] & 0x06) != 0 ? 1 : 0;
      sum += weighted[j];
      ++visited;
    });
    // Coverage divides by the full ring, so positions skipped at an edge lower it, while the mean
    // divides by the positions visited. With q = 200 and 34 positions inside, coverage is 100; a
    // mean of 120 then gives a score of 26500 / 255 = 103.
    const std::int32_t coverage = std::min(255, inside * q / kRingPositions);
    const std::int32_t mean = visited == 0 ? 0 : std::clamp(sum / visited, 0, 255);
    r.coverage = static_cast<std::uint8_t>(coverage);
    r.score = static_cast<std::uint8_t>((205 * coverage + 50 * mean) / 255);
  }
  // RejectWeakRecords depends on this order, because accepting one record changes the limit for
  // the next.
  std::stable_sort(records.begin(), records.end(),
                   [](const SingularRecord& a, const SingularRecord& b) { return a.score > b.score; });
}

std::int32_t HighestScore(const std::vector<SingularRecord>& records) {
  std::int32_t m = 0;
  for (const SingularRecord& r : records) m = std::max<std::int32_t>(m, r.score);
  return m;
}

}  // namespace

void RejectWeakRecords(std::vector<SingularRecord>& records, std::int32_t q, bool secondFlag) {
  const std::int32_t m = HighestScore(records);
  const bool all = m < (secondFlag ? 50 : 60) * q / 100;
  std::int32_t balance = 0;
  for (SingularRecord& r : records) {
    if (!IsCandidateType(r.type)) continue;
    // While the accepted types balance, a record is measured against q; otherwise against the best
    // score. With q = 200, m = 150 and secondFlag off, the first limit is 112. Once a type 1 is
    // accepted the limit is 96, so a record scoring 100 now passes.
    const std::int32_t limit = balance != 0 ? 64 * m / 100 : (secondFlag ? 48 : 56) * q / 100;
    if (all || r.score < limit) {
      r.type |= kRejected;
    } else {
      balance += Balance(r.type);
    }
  }
}

namespace {

// Angle at p between the directions to a and to b, 0..180.
std::int32_t AngleAt(const SingularRecord& p, const SingularRecord& a, const SingularRecord& b) {
  const std::int32_t d1 = NormaliseAngle(VectorDirection(a.x - p.x, a.y - p.y));
  const std::int32_t d2 = NormaliseAngle(VectorDirection(b.x - p.x, b.y - p.y));
  // Directions of 350 and 20 differ by 330, which is the angle 30.
  const std::int32_t d = std::abs(d1 - d2);
  return d >= 180 ? 360 - d : d;
}

int Accepted(const std::vector<SingularRecord>& r, int type, int n) { return FindIntegral(r, type, n); }

}  // namespace

void RestorePartners(std::vector<SingularRecord>& records) {
  const std::int32_t m = HighestScore(records);
  for (bool restored = true; restored;) {
    restored = false;
    // The counts decide which type is wanted, and they also guard the lookups in value: each
    // branch asks for accepted records that the counts have shown to exist. The last branch is
    // reached only with a single type 2 and no type 8.
    const int c1 = CountIntegrals(records, 1), c2 = CountIntegrals(records, 2), c8 = CountIntegrals(records, 8);
    int restoreType = 0;
    std::int32_t minimum = m / 4;
    // value of a rejected candidate of the restore type with score s
    auto value = [&](const SingularRecord& c) -> std::int32_t {
      const std::int32_t s = c.score;
      // The candidate would stand between two records of type 8, so the angle is measured at the
      // candidate and compared with 100 degrees.
      if (c8 == 2) {
        return ScaledCosine(100 - AngleAt(c, records[Accepted(records, 8, 0)], records[Accepted(records, 8, 1)]), s);
      }
      // Here the candidate is the second type 8, so the angle is measured at the accepted type 2
      // or type 1 record.
      if (c8 == 1 && (c2 == 2 || c1 == 1)) {
        const SingularRecord& p = records[c2 == 2 ? Accepted(records, 2, 0) : Accepted(records, 1, 0)];
        return ScaledCosine(100 - AngleAt(p, records[Accepted(records, 8, 0)], c), s);
      }
      if (c8 == 1) {
        const std::int32_t d = IntegralDirectionDifference(records[Accepted(records, 8, 0)], c);
        // Full value at a direction difference of 75, falling to 0 at 30. A score of 200 with a
        // difference of 60 is worth 173.
        return ScaledPlainCosine(2 * (75 - std::abs(d)), s);
      }
      const std::int32_t d = IntegralDirectionDifference(c, records[Accepted(records, 2, 0)]);
      return ScaledPlainCosine(2 * (75 - std::abs(d)), s);
    };
    if (c8 == 2 && c2 == 1 && c1 == 0) {
      restoreType = 2;
    } else if (c8 == 2 && c2 == 0 && c1 == 0) {
      restoreType = 1;
      // A missing type 1 needs only half the value asked of the other types.
      minimum = m / 8;
    } else if (c8 == 1 && c2 == 2 && c1 == 0) {
      restoreType = 8;
    } else if (c8 == 1 && c2 == 0 && c1 == 1) {
      restoreType = 8;
    } else if (c8 == 1 && c2 == 0 && c1 == 0) {
      restoreType = 2;
    } else if (c8 == 0 && c2 == 1 && c1 == 0) {
      restoreType = 8;
    } else {
      return;
    }
    int best = -1;
    std::int32_t bestValue = minimum;
    for (std::size_t i = 0; i < records.size(); ++i) {
      // Considers rejected records of the wanted type only; the comparison includes the flag.
      if (records[i].type != (restoreType | kRejected)) continue;
      const std::int32_t v = std::max(0, value(records[i]));
      if (v > bestValue) {
        bestValue = v;
        best = static_cast<int>(i);
      }
    }
    if (best >= 0) {
      // Clearing the flag accepts the record again, and the next pass starts from the new counts.
      // Each further pass uses up one rejected record, so the loop ends.
      records[static_cast<std::size_t>(best)].type &= static_cast<std::uint8_t>(~kRejected);
      restored = true;
    }
  }
}

void RunSingularStage(Codex& codex, int level) {
  if (codex.FindWorkBuffer(kScoreLevel, WorkKey::Reliability) == nullptr) {
    RunReliabilityStage(codex, std::clamp(level, 1, kScoreLevel));
  }
  // ScoreRecords reads both maps without a null test, so they have to be present from here on.
  codex.RequireWorkBuffers(kScoreLevel, {WorkKey::WeightedStrength, WorkKey::RegionMap});
  codex.BeginStage(StageStamp::SingularPoints);
  // A level outside 0..3 gives an empty list, and the stage still runs on and replaces the earlier
  // result.
  std::vector<SingularRecord> records = level >= 0 && level <= kScoreLevel ? CollectRecords(codex, level)
                                                                         : std::vector<SingularRecord>{};
  ToneCurve& tone = codex.tone;
  // CollectRecords hands the same tone object to DoubledAngleWeights, so the histogram is filled
  // after it. The percentile q taken from the histogram scales the coverage and the rejection
  // limits.
  tone.FillCurve(0);
  const std::uint8_t* weighted = codex.FindWorkBuffer(kScoreLevel, WorkKey::WeightedStrength);
  for (int i = 0; i < codex.level(kScoreLevel).pixels; ++i) ++tone.tableA[weighted[i]];
  const std::int32_t q = tone.UpperPercentile(16);
  const bool secondFlag = codex.flagB != 0;

  // The order matters: merging uses the collected scores, which ScoreRecords overwrites; rejection
  // needs the new scores in sorted order; and restoring needs the rejection marks, which
  // OutputRecords filters out.
  MergeSingularRecords(records, secondFlag);
  ScoreRecords(codex, records, q);
  RejectWeakRecords(records, q, secondFlag);
  if (codex.kindLetter == 'F') {
    RestorePartners(records);
  }
  codex.singularRecords = OutputRecords(records);
  codex.singularRecordsMade = true;
  if (codex.fullExtraction != 0) {
    // Brings q to the 0..63 scale that OutputRecords gave the scores.
    ChooseReferencePoint(codex.singularRecords, q * 63 / 255);
    codex.classBits = ClassifyPattern(codex.singularRecords, codex.kindLetter);
  }
  // Releases the buffers from level 3 down to the stage's level. RegionMap is not in the list and
  // is left in place.
  for (int k = kScoreLevel; k >= level && k >= 0; --k) {
    for (int key : {WorkKey::ScratchA, WorkKey::PreviousStrength, WorkKey::CleanedStrength, WorkKey::WeightedStrength,
                    WorkKey::SmoothedOrientation, WorkKey::PreviousOrientation, WorkKey::CandidateDirection,
                    WorkKey::CandidateType, WorkKey::Reliability, WorkKey::CurvatureSide, WorkKey::OrientationState,
                    WorkKey::CandidateNumber}) {
      codex.ReleaseWorkBuffer(k, key);
    }
  }
}

}  // namespace finger6
