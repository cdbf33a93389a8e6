#include "wizard77/RidgePeriod.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "finger7/AngleRoot.h"
#include "platform/common/VectorLanes.h"
#include "wizard77/Angles.h"
#include "wizard77/FixedDivisor.h"
#include "wizard77/NarrowDivisor.h"
#include "wizard77/CurvaturePlanes.h"
#include "wizard77/DirectionalPlanes.h"
#include "wizard77/DiscTotals.h"
#include "wizard77/Kernels.h"
#include "wizard77/PeriodLanes.h"
#include "wizard77/RingVisit.h"
#include "wizard77/TableTools.h"

namespace wizard77 {

namespace {

constexpr std::int32_t kConsistencyRing = 3;
constexpr std::int32_t kConsistencyRingSize = 68;
constexpr std::int32_t kFirstConsistencyWeight = 67;
constexpr std::int32_t kLowestConsistencyWeight = 20;
constexpr std::int32_t kPeriodWindowConstant = 240;
constexpr std::int32_t kPeriodTailPercent = 1;
constexpr std::int32_t kMaxPeriodSpread = 90;

std::uint8_t* RequirePeriodPlane(Codex& codex, std::int32_t level, std::int32_t key) {
  std::uint8_t* plane = codex.FindWorkBuffer(level, key);
  if (plane == nullptr)
    codex.Fail(kMissingPlane, "stage 15 needs plane " + std::to_string(key) + " at level " + std::to_string(level));
  return plane;
}

std::uint8_t* ClearedPeriodPlane(Codex& codex, std::int32_t level, std::int32_t key) {
  std::uint8_t* plane = codex.AcquireWorkBuffer(level, key);
  std::fill(plane, plane + codex.LevelPixels(level), std::uint8_t{0});
  return plane;
}

struct PeriodProfilePlanes {
  std::array<const std::uint8_t*, kProfilePeriods> planes{};
  PeriodProfile At(std::int32_t i) const {
    PeriodProfile v{};
    for (std::int32_t k = 0; k < kProfilePeriods; ++k) v[k] = planes[k][i];
    return v;
  }
};

PeriodProfilePlanes ReadPeriodProfiles(Codex& codex, std::int32_t level, std::int32_t firstKey) {
  PeriodProfilePlanes p;
  for (std::int32_t k = 0; k < kProfilePeriods; ++k) p.planes[k] = RequirePeriodPlane(codex, level, firstKey + k);
  return p;
}

std::int32_t StrongestPeriod(const PeriodProfile& s) {
  std::int32_t best = 0, period = 0;
  for (std::int32_t k = 0; k < kProfilePeriods; ++k)
    if (s[k] > best) best = s[k], period = k + kShortestPeriod;
  return period;
}

std::int32_t PeriodTailLevel(const std::array<std::int32_t, 256>& histogram) {
  return 1 + UpperTailLevel(histogram.data(), kPeriodTailPercent);
}

std::int32_t PeriodWindowAngle(const CWork& codex, std::int32_t period, std::int32_t reference);

// PeriodWindows for a whole level: per reference met, the windowed value of
// every profile value 0..254 by period, so that a pixel reads fourteen
// entries of a few kilobytes in place of fourteen rows of the radial table.
// Where every entry of a reference is round(C v / 8192) for its window's
// cosine C (as the radial table is built), sixteen pixels at a time take
// them by rounding multiplies.
class WindowColumns {
 public:
  explicit WindowColumns(const CWork& codex) : codex_(codex) {}

  std::int32_t Strongest(const PeriodProfile& v, std::uint8_t reference) {
    const Columns& columns = ColumnsOf(reference);
    PeriodProfile weighted{};
    for (std::int32_t k = 0; k < kProfilePeriods; ++k)
      weighted[k] = columns.values[static_cast<std::size_t>(k)][static_cast<std::size_t>(std::clamp(v[k], 0, kRadii - 1))];
    return StrongestPeriod(weighted);
  }

  // The working periods of the n pixels of a row from `at` of the profile
  // planes, the reference of the row's pixel x being coarse[x >> 1];
  // plain: one pixel at a time by the columns.
  void WorkingPeriods(const PeriodProfilePlanes& profiles, std::size_t at, const std::uint8_t* coarse, std::int32_t n,
                      std::uint8_t* out, bool plain);

 private:
  struct Columns {
    std::array<std::array<std::int16_t, kRadii>, kProfilePeriods> values;
    alignas(16) std::array<std::int16_t, 16> scaled{};  // 4 C per period, for WindowedLanes
    bool linear = true;
  };

  const Columns& ColumnsOf(std::uint8_t reference) {
    const Columns* columns = columns_[reference].get();
    return columns != nullptr ? *columns : NewColumns(reference);
  }
  const Columns& NewColumns(std::uint8_t reference);
  void SixteenPeriods(const PeriodProfilePlanes& profiles, std::size_t at, const std::uint8_t* coarse,
                      std::uint8_t* out);

  const CWork& codex_;
  std::array<std::unique_ptr<Columns>, 256> columns_;
};

const WindowColumns::Columns& WindowColumns::NewColumns(std::uint8_t reference) {
  std::unique_ptr<Columns>& columns = columns_[reference];
  columns = std::make_unique<Columns>();
  for (std::int32_t k = 0; k < kProfilePeriods; ++k) {
    const std::int32_t angle = PeriodWindowAngle(codex_, k + kShortestPeriod, reference);
    const std::int32_t c = Cos8192(angle);
    columns->scaled[static_cast<std::size_t>(k)] = static_cast<std::int16_t>(static_cast<std::uint16_t>(4 * c));
    columns->linear = columns->linear && c >= 0 && c <= 8192;
    for (std::int32_t r = 0; r < kRadii; ++r) {
      const std::int32_t value = RadialCosine(codex_, r, angle);
      columns->values[static_cast<std::size_t>(k)][static_cast<std::size_t>(r)] = static_cast<std::int16_t>(value);
      columns->linear = columns->linear && value == (c * r + 4096) >> 13;
    }
  }
  return *columns;
}

void WindowColumns::WorkingPeriods(const PeriodProfilePlanes& profiles, std::size_t at, const std::uint8_t* coarse,
                                   std::int32_t n, std::uint8_t* out, bool plain) {
  std::int32_t x = 0;
  if (!plain)
    for (; x + 16 <= n; x += 16) SixteenPeriods(profiles, at + static_cast<std::size_t>(x), coarse + x / 2, out + x);
  for (; x < n; ++x) {
    const std::uint8_t reference = coarse[x >> 1];
    const std::int32_t chosen = Strongest(profiles.At(static_cast<std::int32_t>(at) + x), reference);
    out[x] = static_cast<std::uint8_t>(chosen != 0 ? chosen : reference);
  }
}

// Sixteen pixels from an even x: their profiles transposed to a vector per
// pixel, two pixels to a reference.
void WindowColumns::SixteenPeriods(const PeriodProfilePlanes& profiles, std::size_t at, const std::uint8_t* coarse,
                                   std::uint8_t* out) {
  __m128i v[16];
  const __m128i top = _mm_set1_epi8(static_cast<char>(kRadii - 1));
  for (std::size_t k = 0; k < static_cast<std::size_t>(kProfilePeriods); ++k)
    v[k] = _mm_min_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(profiles.planes[k] + at)), top);
  v[14] = v[15] = _mm_setzero_si128();
  platform::lanes::transposeSixteenBytes(v);
  for (std::size_t j = 0; j < 16; ++j) {
    const std::uint8_t reference = coarse[j >> 1];
    const Columns& columns = ColumnsOf(reference);  // an array read once met
    std::int32_t chosen = 0;
    if (columns.linear) {
      __m128i lo, hi;
      WindowedLanes(v[j], columns.scaled.data(), lo, hi);
      const std::int32_t lane = FirstLargestLane(lo, hi);
      chosen = lane < 0 ? 0 : lane + kShortestPeriod;
    } else {
      chosen = Strongest(profiles.At(static_cast<std::int32_t>(at + j)), reference);
    }
    out[j] = static_cast<std::uint8_t>(chosen != 0 ? chosen : reference);
  }
}

// Byte offsets of the ring positions of a size class around a block whose
// ring lies inside the level (then no position is skipped).
struct RingOffsets {
  std::array<std::int32_t, kConsistencyRingSize> offsets{};
  std::int32_t size = 0;
};

// The level-3 state of the block pass. Unless plain, a ring inside the
// level is read by its offsets, without the ring walk; the walk's cursor
// is placed afterwards by PlaceRingCursor, as the last walk would leave it.
struct PeriodBlockPass {
  PeriodBlockPass(Codex& c, std::uint8_t* periodPlane, std::uint8_t* strengthPlane, std::uint8_t* spreadPlane, bool plainForm)
      : codex(c), w(c.LevelWidth(3)), h(c.LevelHeight(3)), period(periodPlane), strength(strengthPlane),
        spread(spreadPlane), plain(plainForm), windows(c), columns(c), rows(static_cast<std::uint32_t>(std::max(w, 1))),
        exactRows(std::uint64_t{static_cast<std::uint32_t>(w * h)} * static_cast<std::uint32_t>(w) < (std::uint64_t{1} << 32)) {
    SetRings();
  }

  Codex& codex;
  std::int32_t w, h;
  std::uint8_t* period;
  std::uint8_t* strength;
  std::uint8_t* spread;
  PeriodProfilePlanes suppressed;
  bool plain;
  PeriodWindows windows;
  WindowColumns columns;
  FixedDivisor rows;
  bool exactRows;
  std::array<RingOffsets, kConsistencyRing + 1> rings{};
  std::array<bool, kConsistencyRing + 1> discRing{};  // by IsDiscLessCentre
  std::int32_t unplaced = -1, unplacedClass = 0;  // the block and class of a ring read without the walk
  std::vector<std::int32_t> agreeing, squares;    // per block: z and e of MeasureInconsistency
  std::array<std::vector<std::optional<std::vector<std::int32_t>>>, kConsistencyRing + 1> edgeRings;  // by EdgeRing's key

  std::int32_t Blocks() const { return w * h; }

  void SetRings() {
    for (std::int32_t d = 0; d <= kConsistencyRing; ++d) {
      rings[d].size = RingSizeOf(d);
      for (std::int32_t j = 0; j < rings[d].size; ++j)
        rings[d].offsets[j] = kRingEnds[static_cast<std::size_t>(j)].dy * w + kRingEnds[static_cast<std::size_t>(j)].dx;
      discRing[static_cast<std::size_t>(d)] = IsDiscLessCentre(rings[d], RingDiscOf(d));
    }
  }

  // Whether the ring's positions are those of the disc less its centre,
  // each once, with runs DiscTotals can load (a level at least 16 wide).
  bool IsDiscLessCentre(const RingOffsets& ring, const RingDisc& disc) const {
    if (w < 16) return false;
    std::vector<std::int32_t> positions;
    for (std::int32_t dy = -disc.reach; dy <= disc.reach; ++dy) {
      const std::int32_t half = disc.halfWidth[static_cast<std::size_t>(dy + disc.reach)];
      if (half > 7) return false;
      for (std::int32_t dx = -half; dx <= half; ++dx)
        if (dx != 0 || dy != 0) positions.push_back(dy * w + dx);
    }
    std::vector<std::int32_t> walked(ring.offsets.begin(), ring.offsets.begin() + ring.size);
    std::ranges::sort(positions);
    std::ranges::sort(walked);
    return positions == walked;
  }

  // Column and row of block i; a fixed divisor while i w < 2^32.
  std::pair<std::int32_t, std::int32_t> Place(std::int32_t i) const {
    const std::int32_t y = exactRows ? static_cast<std::int32_t>(rows.Quotient(static_cast<std::uint32_t>(i))) : i / w;
    return {i - y * w, y};
  }

  // Over the ring of class d around block i, as VisitRingValues walks it:
  // the number of periods (non-zero values), their sum and their sum of
  // squares. A ring inside the level is read by its offsets, branch-free,
  // or by DiscTotals where its positions are a disc less the centre.
  using RingTotals = ValueTotals;
  [[gnu::always_inline]] RingTotals RingValues(std::int32_t i, std::int32_t d) {
    const auto [x, y] = Place(i);
    const std::int32_t reach = RingReachOf(d);
    RingTotals t;
    if (!plain && x > reach && y > reach && x + reach < w - 1 && y + reach < h - 1) {
      unplaced = i, unplacedClass = d;
      if (discRing[static_cast<std::size_t>(d)]) return DiscTotals(period + i, w, RingDiscOf(d));
      const RingOffsets& ring = rings[d];
      const std::uint8_t* centre = period + i;
      std::int32_t count = 0, sum = 0, squares = 0;  // in registers, not in t
      for (std::int32_t j = 0; j < ring.size; ++j) {
        const std::int32_t v = centre[ring.offsets[j]];
        count += v != 0;
        sum += v;
        squares += v * v;
      }
      t = {count, sum, squares};
    } else if (!plain) {
      const std::vector<std::int32_t>& offsets = EdgeRing(x, y, d);
      for (const std::int32_t at : offsets) {
        const std::int32_t v = period[i + at];
        t.count += v != 0, t.sum += v, t.squares += v * v;
      }
      unplaced = i, unplacedClass = d;
    } else {
      VisitRingValues(codex, period, 3, x, y, d, [&t](std::uint8_t v) {
        if (v != 0) ++t.count, t.sum += v, t.squares += v * v;
      });
      unplaced = -1;
    }
    return t;
  }

  // The offsets a ring walk of class d visits around (x, y) near the
  // level's edge. Which steps meet the edge, and so which positions are
  // skipped, depends only on the distances to the four edges up to reach
  // + 1: one walk per such case, its offsets kept.
  const std::vector<std::int32_t>& EdgeRing(std::int32_t x, std::int32_t y, std::int32_t d) {
    const std::int32_t near = RingReachOf(d) + 1;
    const auto clamped = [near](std::int32_t distance) { return std::min(distance, near); };
    const std::int32_t key =
        ((clamped(x) * (near + 1) + clamped(w - 1 - x)) * (near + 1) + clamped(y)) * (near + 1) + clamped(h - 1 - y);
    std::vector<std::optional<std::vector<std::int32_t>>>& cases = edgeRings[static_cast<std::size_t>(d)];
    if (cases.empty()) cases.resize(static_cast<std::size_t>((near + 1) * (near + 1) * (near + 1) * (near + 1)));
    std::optional<std::vector<std::int32_t>>& offsets = cases[static_cast<std::size_t>(key)];
    if (!offsets) {
      offsets.emplace();
      codex.ring = PixelCursor{period + y * w + x, {}, x, y, 3};
      codex.VisitNeighbourRing(3, 1, d, [&](std::int32_t, std::int32_t, std::ptrdiff_t at) {
        offsets->push_back(static_cast<std::int32_t>(at));
      });
    }
    return *offsets;
  }

  void PlaceRingCursor() {
    if (unplaced >= 0) {
      const auto [x, y] = Place(unplaced);
      VisitRingValues(codex, period, 3, x, y, unplacedClass, [](std::uint8_t) {});
    }
    unplaced = -1;
  }

  // z (the periods on the block's class-3 ring, itself counted) and e (the
  // sum of their squared differences from its own) of block i; plain: a
  // difference at a time.
  std::pair<std::int32_t, std::int32_t> RingAgreement(std::int32_t i) {
    const std::int32_t own = period[i];
    if (!plain) {
      const RingTotals t = RingValues(i, kConsistencyRing);
      return {1 + t.count, t.count * own * own - 2 * own * t.sum + t.squares};
    }
    std::int32_t z = 1, e = 0;
    const auto [x, y] = Place(i);
    VisitRingValues(codex, period, 3, x, y, kConsistencyRing, [&](std::uint8_t other) {
      if (other == 0) return;
      ++z;
      e += (own - other) * (own - other);
    });
    return {z, e};
  }

  // Plane 118: how far each block's period stands from its ring's (weight k
  // for missing neighbours); returns U of the 118 histogram. The periods do
  // not change between calls: unless plain, z and e are measured once.
  std::int32_t MeasureInconsistency(std::int32_t k) {
    if (!plain && agreeing.empty()) {
      agreeing.assign(static_cast<std::size_t>(Blocks()), 0);
      squares.assign(static_cast<std::size_t>(Blocks()), 0);
      for (std::int32_t i = 0; i < Blocks(); ++i)
        if (period[i] != 0) std::tie(agreeing[static_cast<std::size_t>(i)], squares[static_cast<std::size_t>(i)]) = RingAgreement(i);
    }
    std::array<std::int32_t, 256> histogram{};
    for (std::int32_t i = 0; i < Blocks(); ++i) {
      if (period[i] == 0) continue;
      const auto [z, e] = plain ? RingAgreement(i) : std::pair{agreeing[static_cast<std::size_t>(i)], squares[static_cast<std::size_t>(i)]};
      spread[i] = static_cast<std::uint8_t>(
          std::clamp((kConsistencyRingSize - z) * k / kConsistencyRingSize + 2 * e / z, 0, 255));
      ++histogram[spread[i]];
    }
    return PeriodTailLevel(histogram);
  }

  // One hole-filling pass with ring class d; true when a block was filled.
  bool FillHoles(std::int32_t d) {
    std::fill(spread, spread + Blocks(), std::uint8_t{0});
    for (std::int32_t i = 0; i < Blocks(); ++i)
      if (period[i] == 0) spread[i] = HoleValue(i, d);
    bool filled = false;
    for (std::int32_t i = 0; i < Blocks(); ++i)
      if (spread[i] != 0) period[i] = spread[i], filled = true;
    return filled;
  }

  // FillHoles(0) until it fills no block. A hole left unfilled has fewer
  // than 3 periods on its ring (class 0 fills every hole that has 3), and
  // only a block filled within one block of it can change that: each pass
  // works out just those holes, and walks the last hole's ring all the
  // same, as the extractor's cursor ends there.
  void FillHolesUntilSettled() {
    std::vector<std::int32_t> holes;
    for (std::int32_t i = 0; i < Blocks(); ++i)
      if (period[i] == 0) holes.push_back(i);
    std::vector<std::uint8_t> tested(static_cast<std::size_t>(Blocks()), 1);
    std::vector<std::pair<std::int32_t, std::uint8_t>> fills;
    while (!holes.empty()) {
      fills.clear();
      for (const std::int32_t i : holes) {
        if (tested[static_cast<std::size_t>(i)] == 0) continue;
        const std::uint8_t p = HoleValue(i, 0);
        if (p != 0) fills.emplace_back(i, p);
      }
      const std::int32_t last = holes.back();
      if (tested[static_cast<std::size_t>(last)] == 0) RingValues(last, 0);
      if (fills.empty()) break;
      for (const std::int32_t i : holes) tested[static_cast<std::size_t>(i)] = 0;
      for (const auto& [i, p] : fills) {
        period[i] = p;
        const std::int32_t x = i % w, y = i / w;
        for (std::int32_t ny = std::max(y - 1, 0); ny <= std::min(y + 1, h - 1); ++ny)
          for (std::int32_t nx = std::max(x - 1, 0); nx <= std::min(x + 1, w - 1); ++nx)
            tested[static_cast<std::size_t>(ny * w + nx)] = 1;
      }
      std::erase_if(holes, [&](std::int32_t i) { return period[i] != 0; });
    }
    // The last pass filled nothing: its plane 118 is clear.
    std::fill(spread, spread + Blocks(), std::uint8_t{0});
  }

  // The period a hole takes from the ring of class d, 0 for none.
  std::uint8_t HoleValue(std::int32_t i, std::int32_t d) {
    const RingTotals ring = RingValues(i, d);
    if (ring.count < d + 3) return 0;
    const std::int32_t reference = (ring.sum + ring.count / 2) / ring.count;
    const PeriodProfile s = suppressed.At(i);
    const std::int32_t chosen = plain || reference > 255 ? windows.Strongest(s, reference)
                                                         : columns.Strongest(s, static_cast<std::uint8_t>(reference));
    const std::int32_t p = chosen != 0 ? chosen : reference;
    const std::int32_t k = p - kShortestPeriod;
    const bool belowNext = p <= kLongestPeriod - 1 && s[k] < s[k + 1];
    const bool belowPrevious = p > kShortestPeriod && s[k] < s[k - 1];
    return static_cast<std::uint8_t>(d > 0 && (belowNext || belowPrevious) ? 0 : p);
  }
};

// Plane 56 of the level: the working period smoothed along plane 36 inside
// the one-pixel frame, copied on it; unless plain by rows of
// SteeredSmoothRow (a byte's smoothing stays within 0..255), plain: by
// SteeredSmooth3x3 itself.
void SmoothPeriods(Codex& codex, std::int32_t level, bool plain) {
  const std::uint8_t* orientation = RequirePeriodPlane(codex, level, kPlaneSmoothOrientation);
  std::uint8_t* working = RequirePeriodPlane(codex, level, kPlaneWorkingPeriod);
  std::uint8_t* smoothed = codex.AcquireWorkBuffer(level, kPlaneRidgePeriod);
  const std::int32_t w = codex.LevelWidth(level), h = codex.LevelHeight(level);
  std::vector<std::int16_t> row16(static_cast<std::size_t>(std::max(w, 0)));
  for (std::int32_t y = 0; y < h; ++y) {
    const std::int32_t row = y * w;
    if (y == 0 || y == h - 1 || w <= 2) {
      std::memcpy(smoothed + row, working + row, static_cast<std::size_t>(w));
      continue;
    }
    smoothed[row] = working[row];
    smoothed[row + w - 1] = working[row + w - 1];
    if (!plain) {
      const auto n = static_cast<std::size_t>(w - 2);
      SteeredSmoothRow(orientation + row + 1, working + row + 1, w, row16.data(), n);
      std::transform(row16.begin(), row16.begin() + static_cast<std::ptrdiff_t>(n), smoothed + row + 1,
                     [](std::int16_t v) { return static_cast<std::uint8_t>(v); });
      continue;
    }
    for (std::int32_t i = row + 1; i < row + w - 1; ++i)
      smoothed[i] = static_cast<std::uint8_t>(SteeredSmooth3x3(orientation[i], working + i, w));
  }
}

// The finer level's working period: the coarse plane 56 re-chosen by the
// fine profile's window around it; windows keeps its columns across levels.
void RefinePeriods(Codex& codex, std::int32_t level, WindowColumns& windows, bool plain) {
  const std::uint8_t* coarse = RequirePeriodPlane(codex, level + 1, kPlaneRidgePeriod);
  const PeriodProfilePlanes profiles = ReadPeriodProfiles(codex, level, kPlaneProfile);
  std::uint8_t* working = codex.AcquireWorkBuffer(level, kPlaneWorkingPeriod);
  const std::int32_t cw = codex.LevelWidth(level + 1), w = codex.LevelWidth(level), h = codex.LevelHeight(level);
  for (std::int32_t y = 0; y < h; ++y)
    windows.WorkingPeriods(profiles, static_cast<std::size_t>(y * w), coarse + (y >> 1) * cw, w, working + y * w, plain);
}

}  // namespace

PeriodProfile SuppressHarmonics(const PeriodProfile& v) {
  // For period p the shorter periods q with p >= 2 q are those up to p / 2
  // (their largest value by a running maximum, weight 16); p = 2 q - 1
  // only for odd p, q = (p + 1) / 2 (weight 9).
  PeriodProfile s{};
  std::array<std::int32_t, kProfilePeriods> largest{};  // largest[j]: max of v[0..j]
  for (std::int32_t j = 0; j < kProfilePeriods; ++j) largest[j] = j == 0 ? v[0] : std::max(largest[j - 1], v[j]);
  for (std::int32_t k = 0; k < kProfilePeriods; ++k) {
    const std::int32_t p = k + kShortestPeriod;
    std::int32_t strongest = 0;
    if (const std::int32_t half = p / 2 - kShortestPeriod; half >= 0) strongest = std::max(strongest, 16 * largest[half]);
    if (const std::int32_t near = (p + 1) / 2 - kShortestPeriod; p % 2 == 1 && near >= 0 && near < k)
      strongest = std::max(strongest, 9 * v[near]);
    s[k] = std::max(0, v[k] - strongest / 24);
  }
  return s;
}

namespace {

// The radial angle of the window around `reference` at `period`.
std::int32_t PeriodWindowAngle(const CWork& codex, std::int32_t period, std::int32_t reference) {
  const std::int32_t x = std::clamp((period - reference) * kPeriodWindowConstant / std::max(reference + 1, 1), -90, 90);
  return codex.RadialY(std::abs(x), std::abs(x));
}

}  // namespace

std::int32_t PeriodWindow(const CWork& codex, std::int32_t v, std::int32_t period, std::int32_t reference) {
  return RadialCosine(codex, v, PeriodWindowAngle(codex, period, reference));
}

std::int32_t PeriodWindows::Strongest(const PeriodProfile& v, std::int32_t reference) {
  if (!known_ || reference != reference_) {
    for (std::int32_t k = 0; k < kProfilePeriods; ++k) angles_[k] = PeriodWindowAngle(codex_, k + kShortestPeriod, reference);
    reference_ = reference;
    known_ = true;
  }
  PeriodProfile weighted{};
  for (std::int32_t k = 0; k < kProfilePeriods; ++k) weighted[k] = RadialCosine(codex_, v[k], angles_[k]);
  return StrongestPeriod(weighted);
}

std::int32_t WindowedPeriod(const CWork& codex, const PeriodProfile& v, std::int32_t reference) {
  return PeriodWindows(codex).Strongest(v, reference);
}

std::int32_t PeriodSpread(const PeriodProfile& v, std::int32_t period, std::int32_t largest) {
  const std::int32_t z = v[period - kShortestPeriod];
  std::int64_t a = 0, n = 0, sharpness = LLONG_MIN;
  for (std::int32_t r = 1; r < period; ++r) {
    bool added = false;
    if (period - r >= kShortestPeriod) a += z - v[period - r - kShortestPeriod], n += z + 1, added = true;
    if (period + r <= kLongestPeriod) a += z - v[period + r - kShortestPeriod], n += z + 1, added = true;
    if (added) sharpness = std::max(sharpness, a * largest / n);
  }
  if (sharpness == LLONG_MIN) return kMaxPeriodSpread;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(kMaxPeriodSpread - sharpness, 0, kMaxPeriodSpread));
}

namespace {

// The suppressed profiles (planes 96..109), each block's strongest period
// and its strength; returns T1 of the strengths' histogram.
std::int32_t SuppressAndPickPeriods(Codex& codex, const PeriodProfilePlanes& profiles, PeriodBlockPass& pass) {
  std::array<std::uint8_t*, kProfilePeriods> suppressed{};
  for (std::int32_t k = 0; k < kProfilePeriods; ++k) {
    suppressed[k] = codex.AcquireWorkBuffer(3, kPlaneSuppressedProfile + k);
    pass.suppressed.planes[k] = suppressed[k];
  }
  std::int32_t i =
      ActiveKernels().suppressPeriods(profiles.planes.data(), suppressed.data(), pass.Blocks(), pass.period, pass.strength);
  for (; i < pass.Blocks(); ++i) {
    const PeriodProfile s = SuppressHarmonics(profiles.At(i));
    for (std::int32_t k = 0; k < kProfilePeriods; ++k) suppressed[k][i] = static_cast<std::uint8_t>(s[k]);
    const std::int32_t p = StrongestPeriod(s);
    if (p == 0) continue;
    pass.period[i] = static_cast<std::uint8_t>(p);
    pass.strength[i] = static_cast<std::uint8_t>(s[p - kShortestPeriod]);
  }
  std::array<std::int32_t, 256> strengths{};
  for (std::int32_t b = 0; b < pass.Blocks(); ++b)
    if (pass.period[b] != 0) ++strengths[pass.strength[b]];
  return PeriodTailLevel(strengths);
}

}  // namespace

void EstimateRidgePeriod(Codex& codex) {
  const bool plain = !ActiveKernels().rowLoops;
  if (codex.FindWorkBuffer(3, kPlaneProfile) == nullptr) BuildPeriodProfiles(codex);
  codex.BeginStage(kStageRidgePeriod);
  const PeriodProfilePlanes profiles = ReadPeriodProfiles(codex, 3, kPlaneProfile);
  PeriodBlockPass pass(codex, ClearedPeriodPlane(codex, 3, kPlaneWorkingPeriod), ClearedPeriodPlane(codex, 3, kPlanePeriodStrength),
                       ClearedPeriodPlane(codex, 3, kPlanePeriodSpread), plain);
  const std::int32_t t1 = SuppressAndPickPeriods(codex, profiles, pass);

  std::int32_t k = kFirstConsistencyWeight;
  std::int32_t u = pass.MeasureInconsistency(k);
  while (u > 2 * t1 && k - 2 > kLowestConsistencyWeight) {
    k -= 2;
    u = pass.MeasureInconsistency(k);
  }
  for (std::int32_t i = 0; i < pass.Blocks(); ++i)
    if (pass.period[i] != 0 && 2 * pass.strength[i] - 6 * (pass.spread[i] * t1 / u) < t1 / 9) pass.period[i] = 0;

  for (std::int32_t d = kConsistencyRing; d > 0; --d) pass.FillHoles(d);
  if (plain)
    while (pass.FillHoles(0)) {
    }
  else
    pass.FillHolesUntilSettled();
  pass.PlaceRingCursor();

  for (std::int32_t i = 0; i < pass.Blocks(); ++i) {
    if (pass.period[i] == 0) pass.period[i] = kDefaultPeriod;
    const PeriodProfile v = profiles.At(i);
    const std::int32_t largest = *std::max_element(v.begin(), v.end());
    pass.strength[i] = static_cast<std::uint8_t>(largest);
    pass.spread[i] = static_cast<std::uint8_t>(PeriodSpread(v, pass.period[i], largest));
  }

  for (std::int32_t level = 2; level >= 1; --level) {
    SmoothPeriods(codex, level + 1, plain);
    RefinePeriods(codex, level, pass.columns, plain);
  }
  SmoothPeriods(codex, 1, plain);

  for (std::int32_t level = 1; level <= 3; ++level) {
    for (std::int32_t key = 0; key < kProfilePeriods; ++key) codex.ReleaseWorkBuffer(level, kPlaneProfile + key);
    codex.ReleaseWorkBuffer(level, kPlaneWorkingPeriod);
  }
  for (std::int32_t key = 0; key < kProfilePeriods; ++key) codex.ReleaseWorkBuffer(3, kPlaneSuppressedProfile + key);
}

std::int32_t NoSuppressedPeriods(const std::uint8_t* const*, std::uint8_t* const*, std::int32_t, std::uint8_t*,
                                 std::uint8_t*) {
  return 0;
}

}  // namespace wizard77
