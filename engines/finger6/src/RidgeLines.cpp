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
  for (int length = 0; length <= kShortLine; ++length)
    for (int a = 0; a < 360; ++a) t.push_back(WalkLine(a, length));
  return t;
}

// Longer lines from a per-thread store.
const std::vector<LineStep>& LongLine(std::int32_t angle, int n) {
  angle = NormaliseAngle(angle);
  thread_local std::map<std::pair<int, int>, std::vector<LineStep>> longer;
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
  auto offset = [&](const LineStep& s) { return s.dy * w + s.dx; };
  const __m128i sum = RankSum7<__m128i>(
      {lanes(0), lanes(offset(a[0])), lanes(offset(a[1])), lanes(offset(a[2])), lanes(offset(b[0])),
       lanes(offset(b[1])), lanes(offset(b[2]))},
      [](__m128i l, __m128i r) { return _mm_min_epi32(l, r); }, [](__m128i l, __m128i r) { return _mm_max_epi32(l, r); },
      [](__m128i l, __m128i r) { return _mm_add_epi32(l, r); });
  const __m128i mean =
      _mm_srli_epi32(_mm_mullo_epi32(_mm_add_epi32(sum, _mm_set1_epi32(6)), _mm_set1_epi32(kTwelfth)), kTwelfthShift);
  const int bytes = _mm_cvtsi128_si32(_mm_packus_epi16(_mm_packus_epi32(mean, mean), _mm_setzero_si128()));
  std::uint8_t* o = out + y * w + x;
  o[0] = std::uint8_t(bytes);
  o[1] = std::uint8_t(bytes >> 8);
  o[w] = std::uint8_t(bytes >> 16);
  o[w + 1] = std::uint8_t(bytes >> 24);
}

}  // namespace finger6
