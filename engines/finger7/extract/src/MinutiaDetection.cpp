/*
 * Turns the thinned ridge skeleton into the codex's list of minutiae, each with position, label,
 * direction, period and quality. DetectMinutiae makes sure the skeleton planes exist, then lets
 * MinutiaScan go through the level-1 blocks row by row and test the level-0 pixels they cover. A
 * candidate is traced through the shared codex.ring and the SkeletonTracer, whose branch list must
 * be read before the next trace replaces it. The same scan sums the period and quality figures for
 * the whole image. Close minutiae are flagged before examiner minutiae are merged, and the
 * finished list goes to codex.minutiae and a work buffer.
 */
#include "wizard77/MinutiaDetection.h"

#include <algorithm>
#include <string>

#include "wizard77/Angles.h"
#include "wizard77/BlockMinima.h"
#include "wizard77/BlockPixels.h"
#include "wizard77/CurvaturePlanes.h"
#include "wizard77/DirectionalPlanes.h"
#include "wizard77/IntegralCandidates.h"
#include "wizard77/IntegralDetection.h"
#include "wizard77/MarkupMinutiae.h"
#include "wizard77/PatternClass.h"
#include "wizard77/RidgeFilter.h"
#include "wizard77/RidgeLines.h"
#include "wizard77/RidgePeriod.h"
#include "wizard77/RidgePixels.h"
#include "wizard77/RidgeSkeleton.h"
#include "wizard77/SkeletonThinning.h"
#include "wizard77/SkeletonTracer.h"

namespace wizard77 {

namespace {

// The last radius at which a direction is retried. A block whose period is already below it still
// gets one trace, because the loops test after tracing.
constexpr std::int32_t kShortestTrace = 4;
constexpr std::int32_t kDirectionTolerance = 45;
constexpr std::uint8_t kFirstSideBranch = 5, kSecondSideBranch = 6;

std::uint8_t* RequireMinutiaPlane(Codex& codex, std::int32_t level, std::int32_t key) {
  std::uint8_t* plane = codex.FindWorkBuffer(level, key);
  if (plane == nullptr)
    codex.Fail(kMissingPlane, "stage 20 needs plane " + std::to_string(key) + " at level " + std::to_string(level));
  return plane;
}

// Squares in 64 bits and caps the sum, so very distant points stay very distant instead of
// wrapping to a small or negative value.
std::int32_t SquaredDistance(const finger7::FeatureRecord& a, const finger7::FeatureRecord& b) {
  const std::int64_t dx = a.x - b.x, dy = a.y - b.y;
  return static_cast<std::int32_t>(std::min<std::int64_t>(dx * dx + dy * dy, INT32_MAX));
}

// Examiner minutiae supplied with snapping on.
bool MarkupMode(const Codex& codex) { return codex.markupSnapping != 0 && !codex.markupMinutiae.empty(); }

// Keeps raw pointers into the codex's work buffers and must not outlive them. Level-0 planes are
// indexed by y * w0_ + x, level-1 planes by the block index b. The sums and the list only grow, so
// one object serves one Run.
class MinutiaScan {
 public:
  explicit MinutiaScan(Codex& codex)
      : codex_(codex),
        tracer_(codex),
        skeleton_(RequireMinutiaPlane(codex, 0, kPlaneRidgePixelsCopy)),
        ridges_(RequireMinutiaPlane(codex, 0, kPlaneRidgePixels)),
        marks_(RequireMinutiaPlane(codex, 1, kPlaneEndingMarks)),
        periodCode_(RequireMinutiaPlane(codex, 1, kPlanePeriodCode)),
        region_(RequireMinutiaPlane(codex, 1, kPlaneIntegralType)),
        orientation_(RequireMinutiaPlane(codex, 1, kPlaneSmoothOrientation)),
        quality_(RequireMinutiaPlane(codex, 1, kPlaneRidgeQuality)),
        period_(RequireMinutiaPlane(codex, 1, kPlaneRidgePeriod)),
        flags_(RequireMinutiaPlane(codex, 1, kPlaneBlockFlags)),
        w0_(codex.LevelWidth(0)),
        h0_(codex.LevelHeight(0)),
        limit_(MinutiaLimit(codex.kindLetter, codex.LevelPixels(1))),
        qualityShift_(MarkupMode(codex) ? 1 : 0) {}

  void Run() {
    const std::int32_t w1 = codex_.LevelWidth(1), h1 = codex_.LevelHeight(1);
    std::vector<std::uint8_t> minima(static_cast<std::size_t>(w1));
    for (std::int32_t y1 = 0; y1 < h1; ++y1) {
      // A test never lowers a label to 2 or below (it writes 3, 5, 6 and
      // restores its marks), so a block whose labels were all above 2 when
      // its row began has no pixel to test.
      BlockRowMinima(skeleton_, w0_, h0_, y1, minima.data());
      for (std::int32_t x1 = 0; x1 < w1; ++x1) {
        const std::int32_t b = y1 * w1 + x1;
        // Comes before the skip below, because the averages must also cover blocks that have no
        // candidate pixel.
        AddStatistics(b);
        if (minima[static_cast<std::size_t>(x1)] > 2) continue;
        // TestPixel's own first test, without the call: labels above 2 pass.
        ForBlockPixels(x1, y1, w0_, h0_, [&](std::int32_t x, std::int32_t y) {
          if (skeleton_[y * w0_ + x] <= 2) TestPixel(b, x, y);
        });
      }
    }
  }

  std::vector<finger7::FeatureRecord> minutiae;
  std::int64_t periodSum = 0, periodWeight = 0, qualitySum = 0;
  std::int32_t goodPixels = 0;

 private:
  // Foreground blocks weigh 16 times as much as background ones in the mean period. One foreground
  // block of 40 and one background block of 23 give (640 + 23) / 17 = 39. Quality is summed over
  // the foreground alone.
  void AddStatistics(std::int32_t b) {
    const std::int32_t p = periodCode_[b];
    if (flags_[b] & kBackgroundBits) {
      periodSum += p;
      periodWeight += 1;
    } else {
      periodSum += 16 * p;
      periodWeight += 16;
      ++goodPixels;
      qualitySum += quality_[b];
    }
  }

  void Trace(std::int32_t x, std::int32_t y, std::int32_t radius) {
    codex_.ring = PixelCursor{skeleton_ + y * w0_ + x, {}, x, y, 0};
    tracer_.ResetBranches();
    tracer_.VisitNeighbours(radius, [&](std::int32_t d) { tracer_.TraceBranch(d); });
  }

  // The tracer's count is limited to the array size here, so callers can index branches with
  // anything below the result.
  std::int32_t TracedBranches() const { return std::min<std::int32_t>(tracer_.branchCount, SkeletonTracer::kMaxBranches); }

  // Follows the ridge away from the ending and shortens the trace until its axis agrees with the
  // block's orientation within 45 degrees or the radius runs out.
  std::int32_t EndingDirection(std::int32_t x, std::int32_t y, std::int32_t b) {
    const std::int32_t o = orientation_[b];
    std::int32_t radius = period_[b], direction = 0;
    do {
      Trace(x, y, radius);
      // If a shorter trace finds no branch, the direction of the longer one stays.
      if (TracedBranches() > 0) direction = tracer_.branches[0].angle;
      --radius;
    } while (radius >= kShortestTrace && AxialAngleDistance(direction, o) > kDirectionTolerance);
    // Outside integral regions the smoothed orientation replaces the traced angle, and the trace
    // only decides which of its two ends is meant. Inside them the traced angle is kept.
    if ((region_[b] & kIntegralRegionBits) == 0) direction = AngleWithin90(direction, o) ? o : OppositeAngle(o);
    return direction;
  }

  // Looks for the two successive branches with the smallest angle between them and returns the
  // direction into that fork. Retries with shorter traces as EndingDirection does.
  std::int32_t JunctionDirection(std::int32_t x, std::int32_t y, std::int32_t b) {
    const std::int32_t o = orientation_[b];
    std::int32_t radius = period_[b], direction = 0;
    do {
      Trace(x, y, radius);
      const std::int32_t n = TracedBranches();
      std::int32_t closest = INT32_MAX;
      for (std::int32_t i = 0; i < n; ++i) {
        const std::int32_t a = tracer_.branches[static_cast<std::size_t>(i)].angle;
        const std::int32_t next = tracer_.branches[static_cast<std::size_t>((i + 1) % n)].angle;
        const std::int32_t d = AngleDiffSigned(a, next);
        if (std::abs(d) <= closest) {
          closest = std::abs(d);
          // Halfway between the pair: for a = 100 and d = -40 the result is 120. On equal gaps the
          // later pair wins.
          direction = NormaliseAngle360(a - d / 2);
        }
      }
      --radius;
    } while (radius >= kShortestTrace && AxialAngleDistance(direction, o) > kDirectionTolerance);
    // Both cases turn the direction away from the fork, toward the remaining branch, which is what
    // the labelling below expects. The return statement turns it back.
    if (region_[b] & kIntegralRegionBits) direction = NormaliseAngle360(direction + 180);
    else direction = AngleWithin90(direction, o) ? OppositeAngle(o) : NormaliseAngle360(o);
    // Needs the branches of the last trace, so no other trace may come between the loop and this
    // call.
    LabelSideBranches(direction);
    return NormaliseAngle360(direction + 180);
  }

  // The branch nearest the direction first, the others counter-clockwise
  // from it; the second and third branches' first pixels become 5 and 6.
  void LabelSideBranches(std::int32_t direction) {
    const std::int32_t n = TracedBranches();
    std::array<KeyedRecord, SkeletonTracer::kMaxBranches> records{};
    std::array<std::int32_t, SkeletonTracer::kMaxBranches> keys{};
    for (std::int32_t i = 0; i < n; ++i) {
      records[static_cast<std::size_t>(i)][0] = i;
      keys[static_cast<std::size_t>(i)] = std::abs(AngleDiffSigned(tracer_.branches[static_cast<std::size_t>(i)].angle, direction));
    }
    const auto count = static_cast<std::size_t>(n);
    SortByKeysAscending(std::span(records).first(count), std::span(keys).first(count));
    if (n == 0) return;
    const std::int32_t first = tracer_.branches[static_cast<std::size_t>(records[0][0])].angle;
    // The keys are computed again relative to the first branch, which gets 0 and so stays in
    // front. With branches at 10, 130 and 250 and a direction of 120, the first is 130 and the new
    // keys are 0 for 130, 120 for 250 and 240 for 10.
    for (std::size_t i = 0; i < count; ++i)
      keys[i] = AngleDiffPositive(tracer_.branches[static_cast<std::size_t>(records[i][0])].angle, first);
    SortByKeysAscending(std::span(records).first(count), std::span(keys).first(count));
    if (n > 1) *tracer_.branches[static_cast<std::size_t>(records[1][0])].firstPixel = kFirstSideBranch;
    if (n > 2) *tracer_.branches[static_cast<std::size_t>(records[2][0])].firstPixel = kSecondSideBranch;
  }

  // Turns one candidate pixel into a minutia record, or withdraws it when its block is marked as
  // an ending near the edge.
  void TestPixel(std::int32_t b, std::int32_t x, std::int32_t y) {
    const std::int32_t i = y * w0_ + x;
    const std::uint8_t label = skeleton_[i];
    if (label > 2) return;
    if (marks_[b] == kEndingNearEdge) {
      // Both planes are changed together so that the skeleton copy and the ridge pixels agree.
      // This happens before the limit test, so it goes on even when the list is full.
      skeleton_[i] = ridges_[i] = kUnsettled;
      return;
    }
    if (static_cast<std::int32_t>(minutiae.size()) >= limit_) return;
    const std::int32_t direction = label == kRidgeEnding ? EndingDirection(x, y, b) : JunctionDirection(x, y, b);
    finger7::FeatureRecord record;
    record.x = x;
    record.y = y;
    record.b[kMinutiaLabelByte] = label;
    // Halved to fit a byte, so readers multiply by two and odd degrees lose one: 275 is stored as
    // 137 and read as 274.
    record.b[kMinutiaDirectionByte] = static_cast<std::uint8_t>(direction / 2);
    record.b[kMinutiaPeriodByte] = periodCode_[b];
    // With examiner minutiae to merge, detected ones enter with half their quality. The edge flag
    // is added after the shift so that it is not moved.
    record.b[kMinutiaQualityByte] = static_cast<std::uint8_t>((quality_[b] >> qualityShift_) | (marks_[b] == kMinutiaNearEdge ? kMinutiaFlagged : 0));
    minutiae.push_back(record);
  }

  Codex& codex_;
  SkeletonTracer tracer_;
  std::uint8_t* skeleton_;
  std::uint8_t* ridges_;
  const std::uint8_t* marks_;
  const std::uint8_t* periodCode_;
  const std::uint8_t* region_;
  const std::uint8_t* orientation_;
  const std::uint8_t* quality_;
  const std::uint8_t* period_;
  const std::uint8_t* flags_;
  std::int32_t w0_, h0_;
  std::int32_t limit_;
  int qualityShift_;
};

}  // namespace

// One minutia per 14 level-1 pixels up to a cap by kind. 'F' and 'L' reach their 255 at 3570
// pixels; an unknown kind gets 0, and the scan then records nothing.
std::int32_t MinutiaLimit(char kind, std::int32_t levelOnePixels) {
  const std::int32_t byArea = levelOnePixels / 14;
  if (kind == 'F' || kind == 'L') return std::min(byArea, 255);
  if (kind == 'P' || kind == 'S') return std::min(byArea, 2550);
  return 0;
}

// A mean block quality of 43 counts as 100 percent. A sum of 30000 over 1000 blocks gives 30000 /
// 43 = 697, then 69700 / 1000 = 69, before gain.
std::int32_t QualityPercentage(std::int64_t qualitySum, std::int32_t goodPixels, float gain) {
  if (goodPixels <= 0) return 0;
  const auto raw = static_cast<std::int32_t>(std::clamp<std::int64_t>(qualitySum / 43 * 100 / goodPixels, 0, 100));
  float v = static_cast<float>(raw) * gain;
  if (goodPixels < kFullQualityPixels) {
    const float share = static_cast<float>(goodPixels) / static_cast<float>(kFullQualityPixels);
    // Small foregrounds are reduced by the square of their share: half of the full count leaves a
    // quarter of the value.
    v = v * share * share;
  }
  return std::clamp(static_cast<std::int32_t>(v + 0.5f), 0, 100);
}

// Marks minutiae that lie close to another one facing the other way, or close to an integral.
// Nothing is removed from the list.
void FlagCloseMinutiae(std::span<finger7::FeatureRecord> minutiae, std::span<const finger7::FeatureRecord> integrals) {
  for (std::size_t j = 0; j < minutiae.size(); ++j) {
    finger7::FeatureRecord& m = minutiae[j];
    // The reach grows with the ridge period. A period code of 40 gives r = 10, so pairs count
    // below a squared distance of 300 and integrals below 500.
    const std::int32_t r = m.b[kMinutiaPeriodByte] / 8 + 5;
    for (std::size_t l = 0; l < minutiae.size(); ++l) {
      if (l == j) continue;
      finger7::FeatureRecord& other = minutiae[l];
      if (AngleWithin90(2 * m.b[kMinutiaDirectionByte], 2 * other.b[kMinutiaDirectionByte])) continue;
      if (SquaredDistance(m, other) >= 3 * r * r) continue;
      m.b[kMinutiaQualityByte] |= kMinutiaFlagged;
      other.b[kMinutiaQualityByte] |= kMinutiaFlagged;
      // One partner is enough for m. Later minutiae are still compared on their own turn, with the
      // radius from their own period.
      break;
    }
    for (const finger7::FeatureRecord& integral : integrals) {
      if ((integral.b[kKindByte] & kIntegralRegionBits) == 0 || SquaredDistance(m, integral) >= 5 * r * r) continue;
      m.b[kMinutiaQualityByte] |= kMinutiaNearIntegral;
      break;
    }
  }
}

void DetectMinutiae(Codex& codex) {
  if (codex.FindWorkBuffer(1, kPlaneEndingMarks) == nullptr) ThinRidgeSkeleton(codex);
  codex.BeginStage(kStageMinutiae);
  MinutiaScan scan(codex);
  scan.Run();
  // Runs before the merge, so minutiae added from the markup neither receive these flags nor cause
  // them.
  if (codex.featureSections) FlagCloseMinutiae(scan.minutiae, codex.integrals);
  codex.periodCode = static_cast<std::uint8_t>(
      std::clamp(RoundedQuotient(scan.periodSum, std::max<std::int64_t>(scan.periodWeight, 1)), 0, 255));
  codex.qualityPercent = static_cast<std::uint8_t>(QualityPercentage(scan.qualitySum, scan.goodPixels, codex.gain));
  if (MarkupMode(codex)) MergeMarkupMinutiae(codex, scan.minutiae);
  codex.minutiae = std::move(scan.minutiae);
  codex.minutiaCount = static_cast<std::int32_t>(codex.minutiae.size());
  std::uint8_t* list = codex.AcquireWorkBuffer(1, kPlaneMinutiaList);
  for (std::size_t k = 0; k < codex.minutiae.size(); ++k)
    finger7::WriteFeatureRecord(codex.minutiae[k], list + k * finger7::kFeatureRecordSize);
}

}  // namespace wizard77
