/*
 * Records the pixel steps of Bresenham lines and smooths an image along two of them with a sorted,
 * weighted mean of seven samples. Short lines come from one shared table, other lengths from a
 * per-thread map. The mean exists for one pixel, for a 2 x 2 block in 32-bit lanes and for two
 * blocks in 16-bit lanes; each form runs RankSum7 and divides by 12 with the same rounding, so a
 * pixel gets the same value whichever path it takes. RankMeanPairs may hold back one block, so a
 * Flush has to follow the last Add.
 */
#include "RidgeLines.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <utility>

#include <smmintrin.h>

#include "finger6/extract/FixedPoint.h"
#include "finger6/extract/LineWalks.h"

namespace finger6 {

namespace {

std::vector<LineStep> WalkLine(std::int32_t angle, int n) {
  Level open;
  // The walk starts in the middle of a 4096 x 4096 level, about 2048 pixels from every edge, so
  // shorter lines do not meet a border. Subtracting 2048 turns the positions into offsets from the
  // start.
  open.width = open.height = 4096;
  Cursor c{2048, 2048};
  int dx = 0, dy = 0;
  RadiusOffsets(n, angle, dx, dy);
  std::vector<LineStep> steps;
  BresenhamWalk(open, c, dx, dy, [&](int) {
    steps.push_back({c.x - 2048, c.y - 2048});
    return 0;
  });
  return steps;
}

}  // namespace

namespace detail {

std::vector<std::vector<LineStep>> MakeShortLines() {
  std::vector<std::vector<LineStep>> t;
  t.reserve(360 * (kShortLine + 1));
  // Length is the outer loop and angle the inner one because RecordLine indexes by length * 360 +
  // angle: length 2 at 10 degrees is entry 730.
  for (int length = 0; length <= kShortLine; ++length)
    for (int a = 0; a < 360; ++a) t.push_back(WalkLine(a, length));
  return t;
}

// Longer lines from a per-thread store.
const std::vector<LineStep>& LongLine(std::int32_t angle, int n) {
  angle = NormaliseAngle(angle);
  thread_local std::map<std::pair<int, int>, std::vector<LineStep>> longer;
  // Map nodes do not move when others are added, so references handed out earlier stay valid;
  // entries are not erased for the same reason. The angle is normalised first so that equal
  // directions share one entry.
  auto [at, added] = longer.try_emplace({angle, n});
  if (added) at->second = WalkLine(angle, n);
  return at->second;
}

}  // namespace detail

namespace {

// A 16-comparator sorting network for seven values, on locals so that they
// stay in registers (no branches); then the weights 1 1 2 4 2 1 1 of the
// sorted values: each once, the middle three once more and the median three
// times more. Returns the weighted sum.
template <class T, class Min, class Max, class Add>
T RankSum7(std::array<T, 7> v, Min min, Max max, Add add) {
  auto order = [&](int a, int b) {
    const T l = min(v[a], v[b]);
    v[b] = max(v[a], v[b]);
    v[a] = l;
  };
  // The plain sum does not depend on order, so it is taken before sorting; only the middle three
  // are needed afterwards. For 10, 20, .. 70 the total is 280, the extras are 30 + 3 * 40 + 50 =
  // 200, and (480 + 6) / 12 gives 40.
  const T total = add(add(add(v[0], v[1]), add(v[2], v[3])), add(add(v[4], v[5]), v[6]));
  order(0, 6), order(2, 3), order(4, 5), order(0, 2), order(1, 4), order(3, 6);
  order(0, 1), order(2, 5), order(3, 4), order(1, 2), order(4, 6), order(2, 3);
  order(4, 5), order(1, 2), order(3, 4), order(5, 6);
  return add(add(total, v[2]), add(add(v[3], v[3]), add(v[3], v[4])));
}

int RankMean7Of(const std::array<int, 7>& v) {
  const int sum = RankSum7(
      v, [](int a, int b) { return std::min(a, b); }, [](int a, int b) { return std::max(a, b); },
      [](int a, int b) { return a + b; });
  return (sum + 6) / 12;
}

// (s + 6) / 12 as a multiply and shift, exact for every sum of seven bytes
// weighted 1 1 2 4 2 1 1.
constexpr std::int32_t kTwelfth = 43691;
// 43691 is 2^19 / 12 rounded up. The largest input, 12 * 255 + 6 = 3066, gives a product of
// 133956606, which fits a signed 32-bit lane and shifts down to 255.
constexpr int kTwelfthShift = 19;
constexpr bool TwelfthIsExact() {
  for (std::int32_t s = 6; s <= 12 * 255 + 6; ++s)
    if ((s * kTwelfth) >> kTwelfthShift != s / 12) return false;
  return true;
}
static_assert(TwelfthIsExact());

}  // namespace

// Seven samples (the pixel, three along each line) sorted and weighted
// 1 1 2 4 2 1 1; a sample outside the level stands in as the pixel.
std::uint8_t RankMean7(const std::uint8_t* img, const Level& g, int x, int y, const std::vector<LineStep>& a,
                       const std::vector<LineStep>& b) {
  const int own = img[y * g.width + x];
  auto sample = [&](const std::vector<LineStep>& line, std::size_t i) {
    // A line shorter than three steps is filled up with the pixel itself, so an empty line adds
    // three copies of it.
    if (i >= line.size()) return own;
    const int px = x + line[i].dx, py = y + line[i].dy;
    return InLevel(g, px, py) ? int(img[py * g.width + px]) : own;
  };
  return static_cast<std::uint8_t>(
      RankMean7Of({own, sample(a, 0), sample(a, 1), sample(a, 2), sample(b, 0), sample(b, 1), sample(b, 2)}));
}

void RankMean7Block(const std::uint8_t* img, const Level& g, int x, int y, const std::vector<LineStep>& a,
                    const std::vector<LineStep>& b, std::uint8_t* out) {
  const int w = g.width;
  // Three steps of each line reach at most 3 pixels away.
  const bool clear = a.size() >= 3 && b.size() >= 3 && x >= 3 && y >= 3 && x + 4 < w && y + 4 < g.height;
  // The far pixel of the block is at x + 1, so its samples reach x + 4. Near an edge or with a
  // short line the offsets below could leave the image, and the checked per-pixel version is used
  // instead.
  if (!clear) {
    for (int j = 0; j < 2; ++j)
      for (int i = 0; i < 2; ++i) out[(y + j) * w + x + i] = RankMean7(img, g, x + i, y + j, a, b);
    return;
  }
  // Four lanes: the block's pixels in row order.
  const std::uint8_t* p = img + y * w + x;
  auto lanes = [&](int offset) {
    const std::uint8_t* q = p + offset;
    std::uint16_t top, bottom;
    std::memcpy(&top, q, 2);
    std::memcpy(&bottom, q + w, 2);
    return _mm_cvtepu8_epi32(_mm_insert_epi16(_mm_cvtsi32_si128(top), bottom, 1));
  };
  // One index offset serves all four pixels, because the whole block shares its two lines.
  auto offset = [&](const LineStep& s) { return s.dy * w + s.dx; };
  const __m128i sum = RankSum7<__m128i>(
      {lanes(0), lanes(offset(a[0])), lanes(offset(a[1])), lanes(offset(a[2])), lanes(offset(b[0])),
       lanes(offset(b[1])), lanes(offset(b[2]))},
      [](__m128i l, __m128i r) { return _mm_min_epi32(l, r); }, [](__m128i l, __m128i r) { return _mm_max_epi32(l, r); },
      [](__m128i l, __m128i r) { return _mm_add_epi32(l, r); });
  const __m128i mean =
      _mm_srli_epi32(_mm_mullo_epi32(_mm_add_epi32(sum, _mm_set1_epi32(6)), _mm_set1_epi32(kTwelfth)), kTwelfthShift);
  // The means are at most 255, so neither pack saturates; the low four bytes are the pixels in row
  // order.
  const int bytes = _mm_cvtsi128_si32(_mm_packus_epi16(_mm_packus_epi32(mean, mean), _mm_setzero_si128()));
  std::uint8_t* o = out + y * w + x;
  o[0] = std::uint8_t(bytes);
  o[1] = std::uint8_t(bytes >> 8);
  o[w] = std::uint8_t(bytes >> 16);
  o[w + 1] = std::uint8_t(bytes >> 24);
}

namespace {

// (s + 6) / 12 as a 16-bit high multiply, exact for every weighted sum.
constexpr std::uint32_t kTwelfth16 = 5462;
constexpr bool Twelfth16IsExact() {
  for (std::uint32_t s = 6; s <= 12 * 255 + 6; ++s)
    if ((s * kTwelfth16) >> 16 != s / 12) return false;
  return true;
}
static_assert(Twelfth16IsExact());

}  // namespace

// Finishes a block left without a partner, using the four-lane version. The waiting block holds
// pointers to its lines, which are read here.
void RankMeanPairs::Flush() {
  if (isWaiting_) {
    isWaiting_ = false;
    RankMean7Block(img_, g_, waiting_.x, waiting_.y, *waiting_.a, *waiting_.b, out_);
  }
}

// Relies on the test in Add: both blocks lie clear of the edges and their lines have at least
// three steps. Nothing is checked again here.
void RankMeanPairs::Pair(const Block& first, const Block& second) {
  const int w = g_.width;
  auto pair16 = [](const std::uint8_t* q) {
    std::uint16_t v;
    std::memcpy(&v, q, 2);
    return v;
  };
  // Eight lanes: each block's pixels in row order, the first block's first.
  const std::uint8_t* p = img_ + first.y * w + first.x;
  const std::uint8_t* r = img_ + second.y * w + second.x;
  auto lanes = [&](int po, int ro) {
    __m128i v = _mm_cvtsi32_si128(pair16(p + po));
    v = _mm_insert_epi16(v, pair16(p + po + w), 1);
    v = _mm_insert_epi16(v, pair16(r + ro), 2);
    v = _mm_insert_epi16(v, pair16(r + ro + w), 3);
    return _mm_cvtepu8_epi16(v);
  };
  auto at = [&](const std::vector<LineStep>* line, std::size_t k) { return (*line)[k].dy * w + (*line)[k].dx; };
  const __m128i sum = RankSum7<__m128i>(
      {lanes(0, 0), lanes(at(first.a, 0), at(second.a, 0)), lanes(at(first.a, 1), at(second.a, 1)),
       lanes(at(first.a, 2), at(second.a, 2)), lanes(at(first.b, 0), at(second.b, 0)),
       lanes(at(first.b, 1), at(second.b, 1)), lanes(at(first.b, 2), at(second.b, 2))},
      [](__m128i l, __m128i h) { return _mm_min_epi16(l, h); }, [](__m128i l, __m128i h) { return _mm_max_epi16(l, h); },
      [](__m128i l, __m128i h) { return _mm_add_epi16(l, h); });
  // Weighted sums reach 3060, far below the signed 16-bit limit, so the signed minimum and maximum
  // order them correctly. The high half of the product is the shift by 16.
  const __m128i mean = _mm_mulhi_epu16(_mm_add_epi16(sum, _mm_set1_epi16(6)), _mm_set1_epi16(std::int16_t(kTwelfth16)));
  const std::uint64_t bytes = std::uint64_t(_mm_cvtsi128_si64(_mm_packus_epi16(mean, mean)));
  auto put = [&](const Block& block, int row, std::uint64_t two) {
    const std::uint16_t v = std::uint16_t(two);
    std::memcpy(out_ + (block.y + row) * w + block.x, &v, 2);
  };
  put(first, 0, bytes);
  put(first, 1, bytes >> 16);
  put(second, 0, bytes >> 32);
  put(second, 1, bytes >> 48);
}

}  // namespace finger6
