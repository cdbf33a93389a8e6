/*
 * Reconciles detected minutiae with an examiner's markup so that the markup decides which ones
 * exist. Detections with a markup partner stay, the rest are dropped and blanked in the planes,
 * and markup without a partner is added on the nearest fitting skeleton point. The label, ridge,
 * mark and period planes are edited along the way to agree with the new list. LocalPeriodMean
 * supplies a period where the plane has no usable one.
 */
#include "wizard77/MarkupMinutiae.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "finger7/AngleRoot.h"
#include "wizard77/Angles.h"
#include "wizard77/DirectionalPlanes.h"
#include "wizard77/MinutiaDetection.h"
#include "wizard77/RidgeFilter.h"
#include "wizard77/RidgePixels.h"
#include "wizard77/RidgeSkeleton.h"
#include "wizard77/SkeletonThinning.h"

namespace wizard77 {

namespace {

constexpr int kMaxTolerance = 9;
constexpr int kDirectionTolerance = 20;
constexpr std::uint8_t kMatched = 0x80;  // b8, during the merge
constexpr std::uint8_t kDroppedMark = 8;
constexpr std::int32_t kPeriodLow = 32, kPeriodHigh = 136, kDefaultPeriod = 84;
constexpr std::int32_t kSnapAlong = 7, kSnapAcross = 3;
constexpr std::uint8_t kCleared = 255;

bool PeriodUsable(std::int32_t v) { return v >= kPeriodLow && v <= kPeriodHigh; }

// Skeleton labels a snapped minutia may sit on.
bool SnapLabel(std::uint8_t label) { return label <= 1 || (label >= 5 && label <= 7); }

std::int32_t Distance(const finger7::FeatureRecord& a, const finger7::FeatureRecord& b) {
  // The squares are summed in 64 bits and capped, so distant points cannot overflow the root's
  // argument.
  const std::int64_t dx = a.x - b.x, dy = a.y - b.y;
  return finger7::IntSqrt(static_cast<std::int32_t>(std::min<std::int64_t>(dx * dx + dy * dy, INT32_MAX)));
}

// Offsets 1, -1, 2, -2, ..., n, -n.
std::int32_t Alternating(std::int32_t i) { return i % 2 == 0 ? i / 2 + 1 : -(i / 2 + 1); }

class MarkupMerge {
 public:
  explicit MarkupMerge(Codex& codex)
      : codex_(codex),
        labels_(codex.FindWorkBuffer(0, kPlaneRidgePixelsCopy)),
        ridges_(codex.FindWorkBuffer(0, kPlaneRidgePixels)),
        marks_(codex.FindWorkBuffer(1, kPlaneEndingMarks)),
        period_(codex.FindWorkBuffer(1, kPlanePeriodCode)),
        w0_(codex.LevelWidth(0)),
        h0_(codex.LevelHeight(0)),
        w1_(codex.LevelWidth(1)),
        h1_(codex.LevelHeight(1)) {
    // The other methods use the four planes without testing them, so a missing one is reported
    // here.
    if (!labels_ || !ridges_ || !marks_ || !period_) codex.Fail(kMissingPlane, "the markup merge needs planes 4, 3, 164, 57");
  }

  // The result holds the matched detections in their old order, then the added markup. With empty
  // markup, all detections are dropped.
  void Run(std::vector<finger7::FeatureRecord>& detected) {
    std::vector<finger7::FeatureRecord> markup = codex_.markupMinutiae;
    std::vector<bool> used(markup.size(), false);
    Pair(detected, markup, used);
    std::vector<finger7::FeatureRecord> kept;
    for (finger7::FeatureRecord& d : detected) {
      if (d.b[kMinutiaLabelByte] & kMatched) {
        d.b[kMinutiaLabelByte] &= ~kMatched;
        d.b[kMinutiaMarkupByte] = 0;
        kept.push_back(d);
      } else {
        Drop(d);
      }
    }
    detected = std::move(kept);
    for (std::size_t k = 0; k < markup.size(); ++k)
      if (!used[k]) Add(markup[k], detected);
    // Add sets the matched bit on its records as well, so the temporary bit is cleared once more
    // for the whole list.
    for (finger7::FeatureRecord& d : detected) d.b[kMinutiaLabelByte] &= ~kMatched;
  }

 private:
  // Tolerance t = 1..9: each unmatched detection takes the nearest unmatched
  // examiner minutia closer than t + 1 whose direction is within 20 degrees.
  static void Pair(std::vector<finger7::FeatureRecord>& detected, std::vector<finger7::FeatureRecord>& markup,
                   std::vector<bool>& used) {
    // Widening the tolerance step by step lets close pairs form first: a pair 3 apart is settled
    // before a rival 8 apart can claim either point, whatever their order in the lists.
    for (int t = 1; t <= kMaxTolerance; ++t)
      for (finger7::FeatureRecord& d : detected) {
        if (d.b[kMinutiaLabelByte] & kMatched) continue;
        std::int32_t best = t + 1;
        std::size_t found = markup.size();
        for (std::size_t k = 0; k < markup.size(); ++k) {
          if (used[k]) continue;
          const std::int32_t distance = Distance(d, markup[k]);
          // Direction bytes count steps of two degrees, hence the doubling before the comparison.
          if (distance >= best ||
              AngleDistance(2 * d.b[kMinutiaDirectionByte], 2 * markup[k].b[kMinutiaDirectionByte]) >= kDirectionTolerance)
            continue;
          best = distance;
          found = k;
        }
        if (found == markup.size()) continue;
        d.b[kMinutiaLabelByte] |= kMatched;
        used[found] = true;
        finger7::FeatureRecord& m = markup[found];
        m.x = d.x, m.y = d.y;
        m.b[kMinutiaDirectionByte] = d.b[kMinutiaDirectionByte];
        m.b[kMinutiaQualityByte] = d.b[kMinutiaQualityByte];
      }
  }

  bool InLevel0(std::int32_t x, std::int32_t y) const { return x >= 0 && y >= 0 && x < w0_ && y < h0_; }

  void Drop(const finger7::FeatureRecord& d) {
    // The sign is tested as well because -1 / 2 is 0 and would otherwise mark a block of the first
    // row or column.
    if (d.x / 2 < w1_ && d.y / 2 < h1_ && d.x >= 0 && d.y >= 0) marks_[d.y / 2 * w1_ + d.x / 2] = kDroppedMark;
    if (InLevel0(d.x, d.y)) labels_[d.y * w0_ + d.x] = ridges_[d.y * w0_ + d.x] = kUnsettled;
  }

  std::int32_t PeriodAt(std::int32_t x, std::int32_t y) const {
    if (!InLevel0(x, y)) return kDefaultPeriod;
    // Level 1 indices are held to the last row and column, for pixels whose half position would
    // fall past the edge.
    const std::int32_t v = period_[std::min(y / 2, h1_ - 1) * w1_ + std::min(x / 2, w1_ - 1)];
    return PeriodUsable(v) ? v : LocalPeriodMean(period_, w1_, h1_, x / 2, y / 2);
  }

  // The first skeleton point along the direction (1, -1, ..., 7, -7) and
  // across it (1, -1, ..., 3, -3) becomes the minutia's position.
  void SnapToSkeleton(finger7::FeatureRecord& m) const {
    const float full = 2.0f * std::numbers::pi_v<float>;
    // The angle is mirrored to run against the stored direction. A byte above 180 would make it
    // negative, and the clamp then sets it to 0.
    const float theta = std::clamp(static_cast<float>(360 - 2 * m.b[kMinutiaDirectionByte]) * std::numbers::pi_v<float> / 180.0f,
                                   0.0f, full);
    const float across = theta + std::numbers::pi_v<float> / 2.0f;
    for (std::int32_t i = 0; i < 2 * kSnapAlong; ++i) {
      const float a = static_cast<float>(Alternating(i));
      for (std::int32_t j = 0; j < 2 * kSnapAcross; ++j) {
        const float t = static_cast<float>(Alternating(j));
        // Adding 0.5 before the cast rounds to the nearest pixel. From (50, 50) with direction 0
        // the first point tried is (51, 49), one step along and one across. The start itself is
        // not tried, and the position stays if no point fits.
        const auto x = static_cast<std::int32_t>(static_cast<float>(m.x) + a * std::cos(theta) + t * std::cos(across) + 0.5f);
        // Rows grow downwards, so the sine terms are subtracted.
        const auto y = static_cast<std::int32_t>(static_cast<float>(m.y) - a * std::sin(theta) - t * std::sin(across) + 0.5f);
        if (InLevel0(x, y) && SnapLabel(labels_[y * w0_ + x])) {
          m.x = x, m.y = y;
          return;
        }
      }
    }
  }

  void Add(finger7::FeatureRecord m, std::vector<finger7::FeatureRecord>& detected) {
    // The period is read before snapping, so it belongs to the place the examiner marked.
    const std::int32_t v = PeriodAt(m.x, m.y);
    SnapToSkeleton(m);
    m.b[kMinutiaLabelByte] |= kMatched;
    m.b[kMinutiaMarkupByte] = kAddedMarkupMinutia;
    detected.push_back(m);
    // The patch around the minutia has side v / 8: for v = 84 it spans 10 pixels, from m.x - 5 to
    // m.x + 4, clipped to the image.
    const std::int32_t left = m.x - v / 16, top = m.y - v / 16;
    for (std::int32_t y = std::max(top, 0); y < std::min(top + v / 8, h0_); ++y)
      for (std::int32_t x = std::max(left, 0); x < std::min(left + v / 8, w0_); ++x) {
        std::uint8_t& label = labels_[y * w0_ + x];
        // Cleared pixels become valley again, and unusable periods take v, while usable periods in
        // the patch are kept.
        if (label == kCleared) label = kValley;
        std::uint8_t& period = period_[std::min(y / 2, h1_ - 1) * w1_ + std::min(x / 2, w1_ - 1)];
        if (!PeriodUsable(period)) period = static_cast<std::uint8_t>(v);
      }
  }

  Codex& codex_;
  std::uint8_t* labels_;
  std::uint8_t* ridges_;
  std::uint8_t* marks_;
  std::uint8_t* period_;
  std::int32_t w0_, h0_, w1_, h1_;
};

}  // namespace

// Searches square rings of growing radius around (x, y) and averages the first one that holds a
// usable period, so nearer values take precedence over farther ones. The centre value is not read.
// With 60, 70 and 71 on that ring the result is 201 / 3 = 67.
std::int32_t LocalPeriodMean(const std::uint8_t* period, std::int32_t width, std::int32_t height, std::int32_t x,
                             std::int32_t y) {
  for (std::int32_t d = 1; d <= 19; ++d) {
    std::int32_t sum = 0, count = 0;
    for (std::int32_t v = y - d; v <= y + d; ++v)
      for (std::int32_t u = x - d; u <= x + d; ++u) {
        // Keeps just the border of the square, as its inside was covered by smaller radii, and
        // skips positions outside the plane.
        if (std::max(std::abs(u - x), std::abs(v - y)) != d || u < 0 || v < 0 || u >= width || v >= height) continue;
        const std::int32_t value = period[v * width + u];
        if (PeriodUsable(value)) sum += value, ++count;
      }
    if (count == 0) continue;
    const std::int32_t mean = sum / count;
    return PeriodUsable(mean) ? mean : kDefaultPeriod;
  }
  return kDefaultPeriod;
}

void MergeMarkupMinutiae(Codex& codex, std::vector<finger7::FeatureRecord>& detected) {
  MarkupMerge(codex).Run(detected);
}

}  // namespace wizard77
