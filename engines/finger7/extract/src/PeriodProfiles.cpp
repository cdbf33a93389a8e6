#include "wizard77/PeriodProfiles.h"

#include <smmintrin.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "finger7/AngleRoot.h"
#include "platform/common/VectorLanes.h"
#include "wizard77/Angles.h"
#include "wizard77/CurvaturePlanes.h"
#include "wizard77/DirectionalPlanes.h"
#include "wizard77/IntegralCandidates.h"
#include "wizard77/Kernels.h"
#include "wizard77/Lanes.h"
#include "wizard77/LineTracer.h"
#include "wizard77/OrientationCurvature.h"
#include "wizard77/RidgeLines.h"
#include "wizard77/VectorAngles.h"

namespace wizard77 {

namespace {

constexpr std::int32_t kSmoothedBorder = 3;   // level-1 pixels copied unsmoothed
constexpr std::int32_t kProfileBorder = 2;    // level-1 pixels without a profile
constexpr std::int32_t kProfileHistogramMargin = 6;  // level-0 pixels kept out of the histogram
constexpr std::int32_t kProfileScalePercent = 2;
constexpr std::int32_t kProfileLength = 17;
constexpr std::int32_t kGradientMagnitudes = 1443;  // 0..IntSqrt(2 * 1020^2)
constexpr std::int32_t kSpreadLength = 10;
constexpr std::int32_t kProfileSlots = 19;  // P[1..18]
constexpr std::array<std::pair<std::int32_t, std::int32_t>, 3> kMagnitudeCurve{{{4, 0}, {60, 68}, {255, 255}}};

std::uint8_t* RequireProfileInput(Codex& codex, std::int32_t level, std::int32_t key) {
  std::uint8_t* plane = codex.FindWorkBuffer(level, key);
  if (plane == nullptr)
    codex.Fail(kMissingPlane, "stage 14 needs plane " + std::to_string(key) + " at level " + std::to_string(level));
  return plane;
}

bool InsideLevel(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) {
  return x >= 0 && y >= 0 && x < w && y < h;
}

constexpr std::int32_t kSpillSlot = kProfileSlots;  // takes the steps past the profile

// Sixteen period bytes (periods 4..17 in 0..13).
using ProfileRow = platform::lanes::ByteLanes;
constexpr std::size_t kStepLanes = 4;
constexpr std::size_t kMaxProfileSteps = 64;

// A line of LineOffsets as plane offsets with their profile slots
// (distance + 1, past the profile the spill slot), how far any step reaches
// in x and in y, and how many steps can reach a profile slot.
// ranked: the used steps in another order that keeps each slot's steps in
// line order: first every slot's first step, then every slot's second one,
// and so on. A step then rarely waits on the step just before it, which
// (on a line) mostly raises the same slot.
struct ProfileLine {
  const std::vector<LineStep>* steps = nullptr;
  std::vector<std::int32_t> offsets, slots;
  struct RankedStep {
    std::int32_t offset, slot;
  };
  std::vector<RankedStep> ranked;
  std::int32_t reachX = 0, reachY = 0, usedReach = 0;  // usedReach: of the used steps in x or y
  std::size_t used = 0, firsts = 0;  // firsts: the ranked steps first in their slot
  std::vector<std::int32_t> unreached;  // the slots of 1..18 no used step reaches
};

// Sets the ranked steps of a line whose used steps are known.
void RankLineSteps(ProfileLine& line) {
  std::array<std::int32_t, kProfileSlots + 1> seen{};
  std::vector<std::pair<std::int32_t, std::size_t>> ranked;  // (rank in its slot, step)
  for (std::size_t k = 0; k < line.used; ++k)
    ranked.emplace_back(seen[static_cast<std::size_t>(line.slots[k])]++, k);
  std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [rank, k] : ranked) line.ranked.push_back({line.offsets[k], line.slots[k]});
  line.firsts = static_cast<std::size_t>(std::count_if(ranked.begin(), ranked.end(), [](const auto& r) { return r.first == 0; }));
  for (std::int32_t slot = 1; slot < kProfileSlots; ++slot)
    if (seen[static_cast<std::size_t>(slot)] == 0) line.unreached.push_back(slot);
}

// The profile lines across each orientation, made on first use.
class ProfileLines {
 public:
  ProfileLines(Codex& codex, std::int32_t width) : codex_(codex), across_(codex, 0), width_(width) {}

  const ProfileLine& At(std::int32_t angle) {
    ProfileLine& line = lines_[static_cast<std::size_t>(NormaliseAngle360(angle))];
    if (line.steps != nullptr) return line;
    line.steps = &across_.At(angle, kProfileLength);
    for (const LineStep& s : *line.steps) {
      const std::int32_t slot = codex_.Distance(std::abs(s.x), std::abs(s.y)) + 1;
      line.offsets.push_back(s.y * width_ + s.x);
      line.slots.push_back(std::min(slot, kSpillSlot));
      if (slot < kProfileSlots) line.used = line.offsets.size();
      line.reachX = std::max(line.reachX, std::abs(s.x));
      line.reachY = std::max(line.reachY, std::abs(s.y));
    }
    if (line.used > kMaxProfileSteps)
      codex_.Fail(kStageFault, "stage 14: a profile line of " + std::to_string(line.used) + " steps");
    for (std::size_t k = 0; k < line.used; ++k)
      line.usedReach = std::max({line.usedReach, std::abs((*line.steps)[k].x), std::abs((*line.steps)[k].y)});
    RankLineSteps(line);
    return line;
  }

 private:
  Codex& codex_;
  LineOffsets across_;
  std::int32_t width_;
  std::array<ProfileLine, 360> lines_{};
};

// Cos8192(AngleDistance(2 a, 2 b)) by a - b (the distance depends only on
// the difference modulo 360): RadialCosine(r, AngleDistance(2 a, 2 b)) is
// Round8192(r * this) for r in 0..254, without the radial table's misses.
class DoubledAngleCosines {
 public:
  DoubledAngleCosines() {
    for (std::int32_t d = -255; d <= 255; ++d) {
      table_[static_cast<std::size_t>(d + 255)] = Cos8192(AngleDistance(2 * d, 0));
      twice_[static_cast<std::size_t>(d + 255)] = static_cast<std::int16_t>(2 * table_[static_cast<std::size_t>(d + 255)]);
    }
  }
  // The cosines against centre angle b, indexed by a (0..255).
  const std::int32_t* Row(std::int32_t b) const { return table_.data() + 255 - b; }
  // Twice those (at most 16384 in magnitude), for 16-bit lanes.
  const std::int16_t* TwiceRow(std::int32_t b) const { return twice_.data() + 255 - b; }

 private:
  std::array<std::int32_t, 511> table_{};
  std::array<std::int16_t, 511> twice_{};
};

// Per lane whether a slot of 1..18 is negative, the energy of the slots
// from the first negative one on (at most 18 * 254^2), and the slots 1..18
// with the ones before the first negative one taken as 0 (the spill slot
// is never read). q is cleared slot by slot: as one block GCC clears it
// with a slow string store.
struct FinishedLanes {
  Lanes anyNegative{}, energy{};
  std::array<Lanes, kProfileSlots + 1> q;
};

// Kept out of line: inlined into the measure, it runs more instructions and
// takes longer.
[[gnu::noinline]] FinishedLanes FinishLanes(const std::array<Lanes, kProfileSlots + 1>& p) {
  FinishedLanes f;
  f.q[0] = f.q[kSpillSlot] = Lanes{};
  Lanes before{}, sum{};  // the energy of the slots before the first negative one, of all
#pragma GCC unroll 18
  for (std::size_t j = 1; j < kProfileSlots; ++j) {
    const Lanes v = p[j];
    const Lanes negative = v < 0;
    before = negative & ~f.anyNegative ? sum : before;
    f.anyNegative |= negative;
    sum += v * v;
    f.q[j] = v & f.anyNegative;
  }
  f.energy = sum - before;
  // Zeros take the smaller of their neighbours, the one before already filled.
#pragma GCC unroll 15
  for (std::size_t k = 3; k <= 17; ++k) f.q[k] = f.q[k] == 0 ? MinLanes(f.q[k - 1], f.q[k + 1]) : f.q[k];
  return f;
}

// Bytes 0..13 of the row: the slots 5..18 of one lane (0..3) of four
// groups of four slots packed to bytes, slot-major.
Lanes MaxLanes(Lanes a, Lanes b) { return a > b ? a : b; }

ProfileRow LaneOfGroups(const std::array<Lanes, 4>& groups, std::int32_t lane) {
  const __m128i pick = _mm_add_epi8(_mm_setr_epi8(0, 4, 8, 12, -128, -128, -128, -128, -128, -128, -128, -128, -128,
                                                  -128, -128, -128),
                                    _mm_set1_epi8(static_cast<char>(lane)));
  const auto picked = [&](std::size_t g) { return _mm_shuffle_epi8(reinterpret_cast<__m128i>(groups[g]), pick); };
  const __m128i low = _mm_unpacklo_epi32(picked(0), picked(1)), high = _mm_unpacklo_epi32(picked(2), picked(3));
  return reinterpret_cast<ProfileRow>(_mm_unpacklo_epi64(low, high));
}

// The profile row of the lane with the largest energy among those with a
// negative slot (in lane order, a later equal energy replacing the kept
// one): per period 4..17, its filled slot 5..18 where above 1, at most 255,
// else 0. All 0 when no lane has a negative slot.
[[gnu::always_inline]] inline ProfileRow BestLaneProfile(const std::array<Lanes, kProfileSlots + 1>& p) {
  const FinishedLanes f = FinishLanes(p);
  // The last lane of the largest energy among those with a negative slot
  // (energies are at least 0).
  const Lanes candidate = f.anyNegative ? f.energy : Lanes{} - 1;
  Lanes largest = MaxLanes(candidate, __builtin_shufflevector(candidate, candidate, 2, 3, 0, 1));
  largest = MaxLanes(largest, __builtin_shufflevector(largest, largest, 1, 0, 3, 2));
  const std::int32_t kept = _mm_movemask_ps(reinterpret_cast<__m128>(f.anyNegative & (candidate == largest)));
  if (kept == 0) return ProfileRow{};
  const std::int32_t chosen = 31 - __builtin_clz(static_cast<std::uint32_t>(kept));
  std::array<Lanes, 4> groups{};
  for (std::size_t g = 0; g < 4; ++g) {
    const auto slot = [&](std::size_t k) { return reinterpret_cast<__m128i>(k < kProfilePeriods ? f.q[k + 5] : Lanes{}); };
    // Packing clips the slots (at most 254 in magnitude) to 0..254; a 1 is
    // then cleared.
    const __m128i packed = _mm_packus_epi16(_mm_packus_epi32(slot(4 * g), slot(4 * g + 1)),
                                            _mm_packus_epi32(slot(4 * g + 2), slot(4 * g + 3)));
    groups[g] = reinterpret_cast<Lanes>(_mm_andnot_si128(_mm_cmpeq_epi8(packed, _mm_set1_epi8(1)), packed));
  }
  return LaneOfGroups(groups, chosen);
}

// The best profile of one level-1 pixel over its four level-0 pixels. The four pixels share the line across the ridges, so
// they are measured side by side, lane 2 dy + dx, step by step.
class ProfileMeasure {
 public:
  // The pairs lie in a frame of kMargin pairs of weight 0 on every side.
  static constexpr std::int32_t kMargin = kProfileLength + 2;

  ProfileMeasure(const std::uint8_t* weight, const std::uint8_t* angle, std::int32_t w, std::int32_t h)
      : stride_(w + 2 * kMargin), pairs_(static_cast<std::size_t>(stride_) * (h + 2 * kMargin)), w_(w), h_(h) {
    for (std::int32_t y = 0; y < h; ++y)
      for (std::int32_t x = 0; x < w; ++x) pairs_[Index(x, y)] = {weight[y * w + x], angle[y * w + x]};
  }

  // Pairs per row of the framed plane: step (x, y) lies y * Stride() + x pairs away.
  std::int32_t Stride() const { return stride_; }

  // plain: every pixel by the edge-safe gather (the reference of the
  // interior one).
  ProfileRow Measure(std::int32_t x1, std::int32_t y1, const ProfileLine& line, bool plain) {
    const std::int32_t x0 = 2 * x1, y0 = 2 * y1;
    // Every lane's steps stay in the frame: all take the line's steps,
    // unless every lane has weight 0. A side in the frame or a lane outside
    // the level has weight 0, which passes its steps over as the plain
    // gather does: a line leaves the plane for good.
    const bool interior = !plain && line.usedReach < kMargin - 1;
    // Else the pixel index and usable steps per lane; a pixel outside the
    // level or of weight 0 takes no step.
    std::array<std::int32_t, 4> centre{}, limit{};
    std::size_t n = 0;
    if (interior) {
      const Pair* at = pairs_.data() + Index(x0, y0);
      if ((at[0].weight | at[1].weight | at[stride_].weight | at[stride_ + 1].weight) != 0) n = line.used;
    } else {
      for (std::size_t l = 0; l < 4; ++l) {
        const std::int32_t x = x0 + static_cast<std::int32_t>(l & 1), y = y0 + static_cast<std::int32_t>(l >> 1);
        if (!InsideLevel(x, y, w_, h_)) continue;
        centre[l] = static_cast<std::int32_t>(Index(x, y));
        if (pairs_[static_cast<std::size_t>(centre[l])].weight == 0) continue;
        const bool inside = x >= line.reachX && x + line.reachX < w_ && y >= line.reachY && y + line.reachY < h_;
        limit[l] = static_cast<std::int32_t>(inside ? line.used : StepsInside(x, y, line));
      }
      n = static_cast<std::size_t>(*std::max_element(limit.begin(), limit.end()));
    }
    if (n == 0) return ProfileRow{};
    std::array<Lanes, kProfileSlots + 1> p;
    if (interior) {
      // Every slot of 1..18 is read: those no step reaches are cleared, the
      // others take their first step's value.
      for (const std::int32_t slot : line.unreached) p[static_cast<std::size_t>(slot)] = Lanes{};
      CollectInside(static_cast<std::int32_t>(Index(x0, y0)), n, line, p);
    } else {
      // Cleared slot by slot: as one block GCC clears it with a slow string store.
#pragma GCC unroll 20
      for (Lanes& slot : p) slot = Lanes{};
      Collect(centre, limit, n, line, p);
    }
    return BestLaneProfile(p);
  }

 private:
  // The steps before the first one whose pair leaves the plane.
  std::size_t StepsInside(std::int32_t x, std::int32_t y, const ProfileLine& line) const {
    std::size_t k = 0;
    for (; k < line.used; ++k) {
      const LineStep& s = (*line.steps)[k];
      if (!InsideLevel(x - s.x, y - s.y, w_, h_) || !InsideLevel(x + s.x, y + s.y, w_, h_)) break;
    }
    return k;
  }

  // Per slot and lane, the larger of the smaller agreements on the two
  // sides of each of the lane's steps (a slot still 0 takes any
  // agreement); steps with a side of weight 0 are passed over. The cosines
  // and weights are gathered first, then the steps worked out four lanes at
  // a time: the products stay below 8192 * 255.
  void Collect(const std::array<std::int32_t, 4>& centre, const std::array<std::int32_t, 4>& limit, std::size_t n,
               const ProfileLine& line, std::array<Lanes, kProfileSlots + 1>& p) {
    const std::int32_t* offsets = line.offsets.data();
    for (std::size_t l = 0; l < 4; ++l) {
      const Pair* at = pairs_.data() + centre[l];
      const std::int32_t* cosine = cosines_.Row(at->angle);
      const std::size_t steps = static_cast<std::size_t>(limit[l]);
      for (std::size_t k = 0; k < n; ++k) {
        // Past the lane's steps: weight 0, read at the pixel itself.
        const std::int32_t offset = k < steps ? offsets[k] : 0;
        const Pair before = at[-offset], after = at[offset];
        const std::size_t c = 4 * k + l;
        cb_[c] = cosine[before.angle];
        rb_[c] = k < steps ? before.weight : 0;
        ca_[c] = cosine[after.angle];
        ra_[c] = k < steps ? after.weight : 0;
      }
    }
    Lanes m{};
    for (std::size_t l = 0; l < 4; ++l) m[l] = std::min<std::int32_t>(pairs_[static_cast<std::size_t>(centre[l])].weight, kRadii - 1);
    const std::int32_t* slots = line.slots.data();
    for (std::size_t k = 0; k < n; ++k) {
      const Lanes rb = MinLanes(LoadLanes(rb_.data() + 4 * k), m), ra = MinLanes(LoadLanes(ra_.data() + 4 * k), m);
      const Lanes v = MinLanes(Round8192Lanes(LoadLanes(cb_.data() + 4 * k) * rb),
                               Round8192Lanes(LoadLanes(ca_.data() + 4 * k) * ra));
      // A side of weight 0 (r = 0, as m > 0) passes the step over.
      Lanes& slot = p[static_cast<std::size_t>(slots[k])];
      const Lanes take = (rb != 0) & (ra != 0) & ((slot == 0) | (slot < v));
      slot = take ? v : slot;
    }
  }

  // Collect when every lane's steps stay inside the level: a lane of
  // weight 0 then takes no step as its sides' weights are held to 0, so all
  // lanes step together. A step reads the two pairs of each row on each
  // side as one word and works out both sides' eight agreements in 16-bit
  // lanes (before in 0..3, after in 4..7): Round8192(c r) for |c| <= 8192
  // and 0 <= r <= 254 is (2 |c| * 2 r + 2^14) >> 15 with c's sign, which
  // _mm_mulhrs_epi16 rounds exactly.
  void CollectInside(std::int32_t topLeft, std::size_t n, const ProfileLine& line,
                     std::array<Lanes, kProfileSlots + 1>& p) const {
    const Pair* at = pairs_.data() + topLeft;
    const std::ptrdiff_t below = stride_;
    const std::int16_t* rows[4] = {cosines_.TwiceRow(at[0].angle), cosines_.TwiceRow(at[1].angle),
                                   cosines_.TwiceRow(at[below].angle), cosines_.TwiceRow(at[below + 1].angle)};
    const __m128i low = _mm_set1_epi16(0xFF);
    const std::uint32_t c0 = RowWord(at), c1 = RowWord(at + below);
    const __m128i m = _mm_min_epi16(_mm_and_si128(SideWords(c0, c1, c0, c1), low), _mm_set1_epi16(kRadii - 1));
    // The smaller agreement of the step's two sides per lane, and whether
    // a side of weight 0 passes it over, in 16-bit lanes 0..3.
    const auto agreement = [&](const ProfileLine::RankedStep& step, __m128i& passed) {
      const Pair* b = at - step.offset;
      const Pair* f = at + step.offset;
      const std::uint32_t b0 = RowWord(b), b1 = RowWord(b + below), f0 = RowWord(f), f1 = RowWord(f + below);
      const __m128i r = _mm_min_epi16(_mm_and_si128(SideWords(b0, b1, f0, f1), low), m);
      const __m128i c = _mm_setr_epi16(rows[0][(b0 >> 8) & 0xFF], rows[1][b0 >> 24], rows[2][(b1 >> 8) & 0xFF],
                                       rows[3][b1 >> 24], rows[0][(f0 >> 8) & 0xFF], rows[1][f0 >> 24],
                                       rows[2][(f1 >> 8) & 0xFF], rows[3][f1 >> 24]);
      const __m128i sides = _mm_sign_epi16(_mm_mulhrs_epi16(_mm_abs_epi16(c), _mm_add_epi16(r, r)), c);
      const auto sidesMin = [](__m128i x) { return _mm_min_epi16(x, _mm_shuffle_epi32(x, _MM_SHUFFLE(1, 0, 3, 2))); };
      // Both weights are at least 0: their smaller one is 0 when either is.
      passed = _mm_cmpeq_epi16(sidesMin(r), _mm_setzero_si128());
      return sidesMin(sides);
    };
    const auto widened = [](__m128i x) { return reinterpret_cast<Lanes>(_mm_cvtepi16_epi32(x)); };
    // A slot's first step finds it 0 and takes any agreement; a later one
    // takes the larger.
    const ProfileLine::RankedStep* step = line.ranked.data();
    for (const ProfileLine::RankedStep* end = step + std::min(n, line.firsts); step != end; ++step) {
      __m128i passed;
      const __m128i v = agreement(*step, passed);
      p[static_cast<std::size_t>(step->slot)] = widened(_mm_andnot_si128(passed, v));
    }
    for (const ProfileLine::RankedStep* end = line.ranked.data() + n; step < end; ++step) {
      __m128i passed16;
      const Lanes v = widened(agreement(*step, passed16)), passed = widened(passed16);
      Lanes& slot = p[static_cast<std::size_t>(step->slot)];
      slot = passed ? slot : slot == 0 ? v : MaxLanes(slot, v);
    }
  }

  // Weight and angle of each level-0 pixel side by side: a step reads one
  // place per side.
  struct Pair {
    std::uint8_t weight, angle;
  };
  static_assert(sizeof(Pair) == 2);

  // The two pairs from q on as weight | angle << 8 | weight << 16 | angle << 24.
  static std::uint32_t RowWord(const Pair* q) {
    std::uint32_t word;
    std::memcpy(&word, q, sizeof word);
    return word;
  }

  // Four row words as eight 16-bit pairs, in lane order.
  static __m128i SideWords(std::uint32_t b0, std::uint32_t b1, std::uint32_t f0, std::uint32_t f1) {
    return _mm_setr_epi32(static_cast<std::int32_t>(b0), static_cast<std::int32_t>(b1), static_cast<std::int32_t>(f0),
                          static_cast<std::int32_t>(f1));
  }

  std::size_t Index(std::int32_t x, std::int32_t y) const {
    return static_cast<std::size_t>(y + kMargin) * static_cast<std::size_t>(stride_) + static_cast<std::size_t>(x + kMargin);
  }

  std::int32_t stride_;
  std::vector<Pair> pairs_;
  std::int32_t w_, h_;
  DoubledAngleCosines cosines_;
  alignas(16) std::array<std::int32_t, 4 * kMaxProfileSteps> cb_{}, rb_{}, ca_{}, ra_{};
};

// Per level-1 pixel, its profile values (A[k] > 1, at most 255, else 0) in
// one 16-byte row, raised by the pixels whose spread reaches it.
class ProfileRows {
 public:
  using Row = ProfileRow;
  static constexpr std::size_t kRow = sizeof(Row);

  explicit ProfileRows(std::int32_t pixels) : rows_(static_cast<std::size_t>(pixels)) {
    for (Row& r : rows_) r = Row{};
  }

  // The mask of the periods from fromPeriod (-128..127) on.
  static Row PeriodsFrom(std::int32_t fromPeriod) {
    using Signed = platform::lanes::SignedByteLanes;
    static constexpr Signed kPeriod{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    const Signed kept = kPeriod >= static_cast<std::int8_t>(fromPeriod);
    return reinterpret_cast<const Row&>(kept);
  }

  static void Raise(Row& out, Row row) { out = out > row ? out : row; }
  // Row i, to raise it and its neighbours by their offsets (a byte store
  // may alias the vector, so callers keep the pointer).
  Row* At(std::int32_t i) { return rows_.data() + i; }

  // Sixteen rows at a time are turned into sixteen bytes of each plane.
  void CopyTo(const std::array<std::uint8_t*, kProfilePeriods>& planes) const {
    std::size_t i = 0;
    for (; i + kRow <= rows_.size(); i += kRow) {
      __m128i t[kRow];
      std::memcpy(t, rows_.data() + i, sizeof t);
      platform::lanes::transposeSixteenBytes(t);
      for (std::size_t k = 0; k < kProfilePeriods; ++k) std::memcpy(planes[k] + i, &t[k], kRow);
    }
    for (; i < rows_.size(); ++i)
      for (std::size_t k = 0; k < kProfilePeriods; ++k) planes[k][i] = rows_[i][k];
  }

 private:
  std::vector<Row> rows_;
};

// The spread steps across each orientation at level 1 (before the first one
// outside distances 1..9), with their plane offsets and the first period each
// raises.
class SpreadLines {
 public:
  struct Step {
    std::int32_t x, y, offset;
    ProfileRows::Row periods;  // the periods it raises
  };
  // The steps of a line and how far any of them reaches in x and in y.
  struct Line {
    bool made = false;
    std::vector<Step> steps;
    std::int32_t reachX = 0, reachY = 0;
  };

  SpreadLines(Codex& codex, std::int32_t width) : codex_(codex), spread_(codex, 1), width_(width) {}

  const Line& At(std::int32_t angle) {
    Line& line = lines_[static_cast<std::size_t>(NormaliseAngle360(angle))];
    if (line.made) return line;
    line.made = true;
    for (const LineStep& s : spread_.At(angle, kSpreadLength)) {
      const std::int32_t d = codex_.Distance(std::abs(s.x), std::abs(s.y));
      if (d < 1 || d > 9) break;
      line.steps.push_back({s.x, s.y, s.y * width_ + s.x, ProfileRows::PeriodsFrom(2 * (d - 3))});
      line.reachX = std::max(line.reachX, std::abs(s.x));
      line.reachY = std::max(line.reachY, std::abs(s.y));
    }
    return line;
  }

 private:
  Codex& codex_;
  LineOffsets spread_;
  std::int32_t width_;
  std::array<Line, 360> lines_{};
};

}  // namespace

std::array<std::uint8_t, 16> detail::BestLaneProfile(const ProfileLaneSlots& slots) {
  std::array<Lanes, kProfileSlots + 1> p{};
  static_assert(sizeof p == sizeof slots);
  std::memcpy(p.data(), slots.data(), sizeof p);
  const ProfileRow row = wizard77::BestLaneProfile(p);
  std::array<std::uint8_t, 16> bytes{};
  std::memcpy(bytes.data(), &row, sizeof bytes);
  return bytes;
}

void MeasureProfiles(Codex& codex) {
  const bool plain = !ActiveKernels().rowLoops;
  const std::uint8_t* weight = RequireProfileInput(codex, 0, kPlaneGradientWeight);
  const std::uint8_t* angle = RequireProfileInput(codex, 0, kPlaneGradientAngle);
  const std::uint8_t* orientation = RequireProfileInput(codex, 1, kPlaneSmoothOrientation);
  const std::uint8_t* type = RequireProfileInput(codex, 1, kPlaneIntegralType);
  std::array<std::uint8_t*, kProfilePeriods> planes{};
  const std::int32_t w1 = codex.LevelWidth(1), h1 = codex.LevelHeight(1);
  for (std::int32_t k = 0; k < kProfilePeriods; ++k) planes[k] = codex.AcquireWorkBuffer(1, kPlaneProfile + k);
  const std::int32_t w0 = codex.LevelWidth(0), h0 = codex.LevelHeight(0);
  ProfileMeasure measure(weight, angle, w0, h0);
  ProfileLines across(codex, measure.Stride());
  SpreadLines spread(codex, w1);
  ProfileRows rows(codex.LevelPixels(1));
  for (std::int32_t y1 = kProfileBorder; y1 < h1 - kProfileBorder; ++y1)
    for (std::int32_t x1 = kProfileBorder; x1 < w1 - kProfileBorder; ++x1) {
      const std::int32_t i1 = y1 * w1 + x1;
      if ((type[i1] & kIntegralBits) != 0) continue;
      const std::int32_t normal = orientation[i1] + 90;
      const ProfileLine& line = across.At(normal);
      const ProfileRow row = measure.Measure(x1, y1, line, plain);
      // A row of zeros raises nothing.
      if (_mm_testz_si128(reinterpret_cast<__m128i>(row), reinterpret_cast<__m128i>(row))) continue;
      ProfileRow* at = rows.At(i1);
      ProfileRows::Raise(*at, row);
      const SpreadLines::Line& along = spread.At(normal);
      const bool inside = x1 >= along.reachX && y1 >= along.reachY && x1 + along.reachX < w1 && y1 + along.reachY < h1;
      for (const SpreadLines::Step& s : along.steps) {
        if (!inside && (!InsideLevel(x1 - s.x, y1 - s.y, w1, h1) || !InsideLevel(x1 + s.x, y1 + s.y, w1, h1))) break;
        ProfileRows::Raise(at[s.offset], row & s.periods);
        ProfileRows::Raise(at[-s.offset], row & s.periods);
      }
    }
  rows.CopyTo(planes);
}

namespace {

// Row y of the coarse plane: each pixel the rounded mean of its 2 x 2
// pixels of the finer plane (the last column and row repeated past its
// edge); the table's kernel takes what it can where all of them lie inside.
void AverageRowDown(const std::uint8_t* fine, std::int32_t fw, std::int32_t fh, std::uint8_t* coarse, std::int32_t w,
                    std::int32_t y) {
  const std::int32_t y0 = 2 * y, y1 = std::min(y0 + 1, fh - 1);
  const std::uint8_t* top = fine + y0 * fw;
  const std::uint8_t* bottom = fine + y1 * fw;
  std::int32_t x = ActiveKernels().meansDown(top, bottom, fw, coarse + y * w, w);
  for (; x < w; ++x) {
    const std::int32_t x0 = 2 * x, x1 = std::min(x0 + 1, fw - 1);
    const std::int32_t sum = top[x0] + top[x1] + bottom[x0] + bottom[x1];
    coarse[y * w + x] = static_cast<std::uint8_t>((sum + 2) / 4);
  }
}

}  // namespace

void AverageProfilesDown(Codex& codex) {
  for (std::int32_t level = 2; level <= 3; ++level) {
    const std::int32_t fw = codex.LevelWidth(level - 1), fh = codex.LevelHeight(level - 1);
    const std::int32_t w = codex.LevelWidth(level), h = codex.LevelHeight(level);
    for (std::int32_t k = 0; k < kProfilePeriods; ++k) {
      const std::uint8_t* fine = RequireProfileInput(codex, level - 1, kPlaneProfile + k);
      std::uint8_t* coarse = codex.AcquireWorkBuffer(level, kPlaneProfile + k);
      for (std::int32_t y = 0; y < h; ++y) AverageRowDown(fine, fw, fh, coarse, w, y);
    }
  }
}

namespace {

// The level-0 inputs and output of SmoothAlongRidges.
struct RidgeSmoothing {
  const std::uint8_t* image;
  std::uint8_t* smoothed;
  std::int32_t w0, h0;
};

// Per sample the level-0 offset of a level-1 pixel's nine samples: the
// pixel itself, then four steps along each of its half-lines.
using HalfLineSamples = std::array<std::int32_t, 9>;

HalfLineSamples SamplesOf(LineOffsets& halfLine, std::int32_t orientation, std::int32_t side, std::int32_t curvature,
                          std::int32_t w0) {
  const auto [firstAngle, secondAngle] = RidgeHalfLineAngles(orientation, side, curvature);
  const std::vector<LineStep>& first = halfLine.At(firstAngle, kRidgeHalfLineLength);
  const std::vector<LineStep>& second = halfLine.At(secondAngle, kRidgeHalfLineLength);
  HalfLineSamples offsets{};
  for (std::size_t k = 0; k < 4; ++k) {
    offsets[1 + k] = first[k].y * w0 + first[k].x;
    offsets[5 + k] = second[k].y * w0 + second[k].x;
  }
  return offsets;
}

// The four level-0 pixels of level-1 pixel (x1, y1) ranked side by side,
// lane 2 dy + dx (a lane outside the level reads and writes nothing).
void SmoothPixel(const RidgeSmoothing& r, std::int32_t x1, std::int32_t y1, const HalfLineSamples& offsets) {
  std::array<Lanes, 9> s{};
  std::array<bool, 4> inside{};
  for (std::int32_t l = 0; l < 4; ++l) {
    const std::int32_t x0 = 2 * x1 + (l & 1), y0 = 2 * y1 + (l >> 1);
    inside[l] = InsideLevel(x0, y0, r.w0, r.h0);
    if (!inside[l]) continue;
    const std::uint8_t* c = r.image + y0 * r.w0 + x0;
    for (std::size_t j = 0; j < 9; ++j) s[j][l] = c[offsets[j]];
  }
  const Lanes ranked = detail::RankNine(s);
  for (std::int32_t l = 0; l < 4; ++l)
    if (inside[l]) r.smoothed[(2 * y1 + (l >> 1)) * r.w0 + 2 * x1 + (l & 1)] = static_cast<std::uint8_t>(ranked[l]);
}

// SmoothPixel for level-1 pixels x1 and x1 + 1 of row y1, all eight
// level-0 pixels inside the level, ranked in 16-bit lanes (pixel x1 in
// 0..3): per sample, each row's two pixels of a level-1 pixel are read as
// one word.
void SmoothPixelPair(const RidgeSmoothing& r, std::int32_t x1, std::int32_t y1, const HalfLineSamples& left,
                     const HalfLineSamples& right) {
  const std::uint8_t* c = r.image + 2 * y1 * r.w0 + 2 * x1;
  const auto word = [](const std::uint8_t* q) {
    std::uint16_t v;
    std::memcpy(&v, q, sizeof v);
    return static_cast<std::uint64_t>(v);
  };
  std::array<Shorts, 9> s;
  for (std::size_t j = 0; j < 9; ++j) {
    const std::uint8_t* a = c + left[j];
    const std::uint8_t* b = c + 2 + right[j];
    const std::uint64_t bytes = word(a) | word(a + r.w0) << 16 | word(b) << 32 | word(b + r.w0) << 48;
    s[j] = reinterpret_cast<Shorts>(_mm_cvtepu8_epi16(_mm_cvtsi64_si128(static_cast<long long>(bytes))));
  }
  const __m128i ranked = _mm_packus_epi16(reinterpret_cast<__m128i>(detail::RankNine(s)), _mm_setzero_si128());
  // Bytes 0, 1, 4, 5 go to the top row, 2, 3, 6, 7 to the one below.
  const __m128i rows = _mm_shuffle_epi8(ranked, _mm_setr_epi8(0, 1, 4, 5, 2, 3, 6, 7, -1, -1, -1, -1, -1, -1, -1, -1));
  const std::uint64_t both = static_cast<std::uint64_t>(_mm_cvtsi128_si64(rows));
  const std::uint32_t top = static_cast<std::uint32_t>(both), bottom = static_cast<std::uint32_t>(both >> 32);
  std::memcpy(r.smoothed + 2 * y1 * r.w0 + 2 * x1, &top, sizeof top);
  std::memcpy(r.smoothed + (2 * y1 + 1) * r.w0 + 2 * x1, &bottom, sizeof bottom);
}

}  // namespace

void SmoothAlongRidges(Codex& codex) {
  const std::uint8_t* image = RequireProfileInput(codex, 0, kPlaneFiltered);
  const std::uint8_t* orientation = RequireProfileInput(codex, 1, kPlaneSmoothOrientation);
  const std::uint8_t* side = RequireProfileInput(codex, 1, kPlaneCurvatureSide);
  const std::uint8_t* curvature = RequireProfileInput(codex, 1, kPlaneCurvature);
  const std::uint8_t* type = RequireProfileInput(codex, 1, kPlaneIntegralType);
  std::uint8_t* smoothed = codex.AcquireWorkBuffer(0, kPlaneRidgeSmoothed);
  const RidgeSmoothing r{image, smoothed, codex.LevelWidth(0), codex.LevelHeight(0)};
  const std::int32_t w1 = codex.LevelWidth(1), h1 = codex.LevelHeight(1);
  std::copy(image, image + codex.LevelPixels(0), smoothed);
  LineOffsets halfLine(codex, 0);
  const auto smoothedHere = [&](std::int32_t i1) { return (type[i1] & kIntegralBits) == 0; };
  const auto samples = [&](std::int32_t i1) { return SamplesOf(halfLine, orientation[i1], side[i1], curvature[i1], r.w0); };
  for (std::int32_t y1 = kSmoothedBorder; y1 < h1 - kSmoothedBorder; ++y1) {
    // Two pixels at once where both are smoothed and all their lanes lie inside.
    const bool rowsInside = 2 * y1 + 1 < r.h0;
    for (std::int32_t x1 = kSmoothedBorder; x1 < w1 - kSmoothedBorder; ++x1) {
      const std::int32_t i1 = y1 * w1 + x1;
      if (!smoothedHere(i1)) continue;
      const HalfLineSamples left = samples(i1);
      if (rowsInside && x1 + 1 < w1 - kSmoothedBorder && 2 * x1 + 3 < r.w0 && smoothedHere(i1 + 1)) {
        SmoothPixelPair(r, x1, y1, left, samples(i1 + 1));
        ++x1;
      } else {
        SmoothPixel(r, x1, y1, left);
      }
    }
  }
}

namespace {

// The 3 x 3 gradient of the eight pixels from p on (each below 4 * 255 in
// magnitude) into gx and gy.
void GradientEight(const std::uint8_t* p, std::int32_t w, std::int16_t* gx, std::int16_t* gy) {
  const Shorts ne = LoadWidened(p + 1 - w), se = LoadWidened(p + w + 1), nw = LoadWidened(p - w - 1), sw = LoadWidened(p + w - 1);
  const Shorts dx = 2 * (LoadWidened(p + 1) - LoadWidened(p - 1)) + ne + se - nw - sw;
  const Shorts dy = 2 * (LoadWidened(p + w) - LoadWidened(p - w)) + sw + se - nw - ne;
  std::memcpy(gx, &dx, sizeof dx);
  std::memcpy(gy, &dy, sizeof dy);
}

// Sets the one-pixel border of a w x h plane to 0: the whole plane when it
// has no inner pixel.
template <typename T>
void ClearBorder(T* plane, std::int32_t w, std::int32_t h) {
  if (w < 3 || h < 3) {
    std::fill(plane, plane + static_cast<std::ptrdiff_t>(w) * h, T{0});
    return;
  }
  std::fill(plane, plane + w, T{0});
  std::fill(plane + static_cast<std::ptrdiff_t>(h - 1) * w, plane + static_cast<std::ptrdiff_t>(h) * w, T{0});
  for (std::int32_t y = 1; y < h - 1; ++y) plane[y * w] = plane[y * w + w - 1] = T{0};
}

// Adds to table the bins (magnitude / 4, the top one taking the rest) of the
// magnitudes of one row (g at its pixel 0) at odd x within the margin,
// counted in two tables taking turns.
void CountMagnitudes(const std::int16_t* g, std::int32_t w, std::int32_t* table) {
  std::array<std::int32_t, 256> second{};
  std::int32_t x = kProfileHistogramMargin + 1 + (kProfileHistogramMargin & 1);
  const std::int32_t end = w - 1 - kProfileHistogramMargin;
  for (; x + 2 < end; x += 4) {
    ++table[std::min(g[x] >> 2, 255)];
    ++second[static_cast<std::size_t>(std::min(g[x + 2] >> 2, 255))];
  }
  for (; x < end; x += 2) ++table[std::min(g[x] >> 2, 255)];
  for (std::size_t b = 0; b < second.size(); ++b) table[b] += second[b];
}

}  // namespace

namespace detail {

void GradientRoots(const std::int16_t* gx, const std::int16_t* gy, std::int16_t* out, std::size_t n) {
  std::size_t k = ActiveKernels().profileRoots(gx, gy, out, n);
  for (; k < n; ++k) out[k] = static_cast<std::int16_t>(finger7::IntSqrt(gx[k] * gx[k] + gy[k] * gy[k]));
}

}  // namespace detail

void ShapeRidgeGradients(Codex& codex) {
  const std::uint8_t* smoothed = RequireProfileInput(codex, 0, kPlaneRidgeSmoothed);
  const std::int32_t w = codex.LevelWidth(0), h = codex.LevelHeight(0);
  std::int16_t* gx = codex.Plane16(0);
  std::int16_t* gy = codex.Plane16(1);
  std::int16_t* g = codex.Plane16(2);
  HistogramTables& tables = codex.histogram;
  tables.Clear();
  // The gradient loops write every inner pixel.
  ClearBorder(gx, w, h);
  ClearBorder(gy, w, h);
  ClearBorder(g, w, h);
  for (std::int32_t y = 1; y < h - 1; ++y) {
    std::int32_t x = 1;
    for (; x + 8 < w; x += 8) GradientEight(smoothed + y * w + x, w, gx + y * w + x, gy + y * w + x);
    for (; x < w - 1; ++x) {
      const std::int32_t i = y * w + x;
      const std::uint8_t* p = smoothed + i;
      const std::int32_t ne = p[1 - w], se = p[w + 1], nw = p[-w - 1], sw = p[w - 1];
      gx[i] = static_cast<std::int16_t>(2 * (p[1] - p[-1]) + ne + se - nw - sw);
      gy[i] = static_cast<std::int16_t>(2 * (p[w] - p[-w]) + sw + se - nw - ne);
    }
  }
  for (std::int32_t y = 1; y < h - 1; ++y) {
    detail::GradientRoots(gx + y * w + 1, gy + y * w + 1, g + y * w + 1, static_cast<std::size_t>(std::max(w - 2, 0)));
    // Magnitudes reach 1,081 (bin 270): the top bin takes the rest.
    if ((y & 1) && y > kProfileHistogramMargin && y < h - 1 - kProfileHistogramMargin)
      CountMagnitudes(g + y * w, w, tables.table.data());
  }
  // Bin 0 is not counted.
  tables.table[0] = 0;
  const std::int32_t scale = 2 + UpperTailLevel(tables.table.data(), kProfileScalePercent);
  tables.BuildCurve(kMagnitudeCurve);
  tables.SmoothTable(4);
  const std::array<std::int32_t, 256> curve = tables.table;
  tables.BuildLogCurve();
  // The scale reaches 257 on an empty histogram; the log table ends at 255.
  const std::int32_t gain = tables.table[static_cast<std::size_t>(std::min(scale, 255))];
  std::uint8_t* angle = codex.AcquireWorkBuffer(0, kPlaneGradientAngle);
  std::uint8_t* weight = codex.AcquireWorkBuffer(0, kPlaneGradientWeight);
  std::fill(angle, angle + codex.LevelPixels(0), std::uint8_t{0});
  std::fill(weight, weight + codex.LevelPixels(0), std::uint8_t{0});
  const auto weightOf = [&](std::int32_t magnitude) {
    const std::int32_t level = std::clamp(magnitude * 64 / scale, 0, 255);
    return static_cast<std::uint8_t>(curve[static_cast<std::size_t>(level)] * gain / 255);
  };
  // The weights of every magnitude the 3 x 3 gradient can reach.
  std::array<std::uint8_t, kGradientMagnitudes> weights{};
  for (std::int32_t m = 0; m < kGradientMagnitudes; ++m) weights[static_cast<std::size_t>(m)] = weightOf(m);
  for (std::int32_t y = 1; y < h - 1; ++y) {
    const std::int32_t row = y * w;
    HalfAnglesOfVectors(gx + row + 1, gy + row + 1, false, angle + row + 1, static_cast<std::size_t>(w - 2));
    for (std::int32_t x = 1; x < w - 1; ++x) {
      const std::int32_t i = row + x;
      weight[i] = g[i] < kGradientMagnitudes ? weights[static_cast<std::size_t>(g[i])] : weightOf(g[i]);
    }
  }
}

void BuildPeriodProfiles(Codex& codex) {
  if (codex.FindWorkBuffer(3, kPlaneCurvature) == nullptr) MeasureOrientationCurvature(codex);
  codex.BeginStage(kStagePeriodProfiles);
  codex.histogram.Clear();
  SmoothAlongRidges(codex);
  ShapeRidgeGradients(codex);
  MeasureProfiles(codex);
  AverageProfilesDown(codex);
  for (const std::int32_t key : {kPlaneRidgeSmoothed, kPlaneGradientAngle, kPlaneGradientWeight})
    codex.ReleaseWorkBuffer(0, key);
}

std::int32_t NoMeansDown(const std::uint8_t*, const std::uint8_t*, std::int32_t, std::uint8_t*, std::int32_t) {
  return 0;
}

std::size_t NoProfileRoots(const std::int16_t*, const std::int16_t*, std::int16_t*, std::size_t) { return 0; }

}  // namespace wizard77
