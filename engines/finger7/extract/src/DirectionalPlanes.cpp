#include "wizard77/DirectionalPlanes.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/common/VectorLanes.h"
#include "wizard77/Lanes.h"
#include "wizard77/RidgeLines.h"

namespace wizard77 {

namespace {

void ApplyExclusionMask(Codex& codex, std::uint8_t* input, std::int32_t width, std::int32_t height) {
  const std::int32_t mw = codex.gridWidth, mh = codex.gridHeight;
  if (mw <= 0 || mh <= 0) return;
  if (static_cast<std::int64_t>(mw) * mh > static_cast<std::int64_t>(codex.scratchGrid.size()))
    codex.Fail(kStageFault, "exclusion mask of " + std::to_string(mw) + " x " + std::to_string(mh) +
                       " blocks exceeds the scratch grid");
  // Each excluded block whitens its 8 x 8 pixels inside the image.
  const std::int32_t rows = std::min(mh, (height + 7) / 8), columns = std::min(mw, (width + 7) / 8);
  for (std::int32_t by = 0; by < rows; ++by)
    for (std::int32_t bx = 0; bx < columns; ++bx) {
      if (codex.scratchGrid[static_cast<std::size_t>(by * mw + bx)] != kExcludedBlock) continue;
      const std::int32_t x0 = 8 * bx, x1 = std::min(x0 + 8, width);
      for (std::int32_t y = 8 * by; y < std::min(8 * by + 8, height); ++y)
        std::fill(input + static_cast<std::size_t>(y) * width + x0, input + static_cast<std::size_t>(y) * width + x1, std::uint8_t{255});
    }
}

// Sixteen pixels at a time.
using Bytes = platform::lanes::ByteLanes;
using HalfBytes = platform::lanes::HalfByteLanes;
using Words = platform::lanes::WordLanes;

Bytes LoadBytes(const std::uint8_t* from) {
  Bytes v;
  std::memcpy(&v, from, sizeof v);
  return v;
}

void OrderBytes(Bytes& high, Bytes& low) {
  const Bytes a = high, b = low;
  high = a > b ? a : b;
  low = a > b ? b : a;
}

// (s0 + s1 + 2 s2 + 2 s3 + 4 s4 + 2 s5 + 2 s6 + s7 + s8 + 8) >> 4 in 16-bit
// lanes, for the eight bytes from `from` of each sorted vector.
HalfBytes WeighSorted(const std::array<Bytes, 9>& s, std::size_t from) {
  std::array<Words, 9> w;
  for (std::size_t k = 0; k < 9; ++k) {
    HalfBytes half;
    std::memcpy(&half, reinterpret_cast<const std::uint8_t*>(&s[k]) + from, sizeof half);
    w[k] = __builtin_convertvector(half, Words);
  }
  const Words sum = w[0] + w[1] + 2 * (w[2] + w[3] + w[5] + w[6]) + 4 * w[4] + w[7] + w[8] + 8;
  return __builtin_convertvector(sum >> 4, HalfBytes);
}

// WeightedRank of the 3 x 3 windows of sixteen pixels from `at` on, with
// the same sorting network.
void RankSixteen(const std::uint8_t* in, std::uint8_t* out, std::size_t at, std::int32_t width) {
  std::array<Bytes, 9> s;
  std::size_t n = 0;
  for (std::int32_t dy = -1; dy <= 1; ++dy)
    for (std::int32_t dx = -1; dx <= 1; ++dx) s[n++] = LoadBytes(in + at + static_cast<std::ptrdiff_t>(dy) * width + dx);
  OrderBytes(s[0], s[3]), OrderBytes(s[1], s[7]), OrderBytes(s[2], s[5]), OrderBytes(s[4], s[8]);
  OrderBytes(s[0], s[7]), OrderBytes(s[2], s[4]), OrderBytes(s[3], s[8]), OrderBytes(s[5], s[6]);
  OrderBytes(s[0], s[2]), OrderBytes(s[1], s[3]), OrderBytes(s[4], s[5]), OrderBytes(s[7], s[8]);
  OrderBytes(s[1], s[4]), OrderBytes(s[3], s[6]), OrderBytes(s[5], s[7]);
  OrderBytes(s[0], s[1]), OrderBytes(s[2], s[4]), OrderBytes(s[3], s[5]), OrderBytes(s[6], s[8]);
  OrderBytes(s[2], s[3]), OrderBytes(s[4], s[5]), OrderBytes(s[6], s[7]);
  OrderBytes(s[1], s[2]), OrderBytes(s[3], s[4]), OrderBytes(s[5], s[6]);
  const HalfBytes low = WeighSorted(s, 0), high = WeighSorted(s, 8);
  std::memcpy(out + at, &low, sizeof low);
  std::memcpy(out + at + 8, &high, sizeof high);
}

// Weighted rank filter 1 1 2 2 4 2 2 1 1 over the descending 3 x 3 values.
void RankFilter(const std::uint8_t* in, std::uint8_t* out, std::int32_t width, std::int32_t height) {
  std::copy(in, in + static_cast<std::size_t>(width) * height, out);
  for (std::int32_t y = 1; y + 1 < height; ++y) {
    const std::size_t row = static_cast<std::size_t>(y) * width;
    std::int32_t x = 1;
    if (width - 2 >= 16) {
      for (; x + 16 <= width - 1; x += 16) RankSixteen(in, out, row + x, width);
      // The last columns as one more vector over some already done.
      if (x < width - 1) RankSixteen(in, out, row + width - 17, width), x = width - 1;
    }
    for (; x + 1 < width; ++x) {
      std::array<std::int32_t, 9> v{};
      int n = 0;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) v[n++] = in[row + static_cast<std::ptrdiff_t>(dy) * width + x + dx];
      out[row + x] = WeightedRank(v);
    }
  }
}

// A 3 x 3 response of byte differences weighted 1 2 1 on each side.
constexpr std::int32_t kLargestResponse = 4 * 255;

// The four raw responses of the eight pixels from `centre` on (all below
// kLargestResponse in magnitude, so 16-bit lanes hold them) into raw at i.
void RespondEight(const std::uint8_t* centre, std::int32_t width, const std::array<std::int16_t*, 4>& raw, std::size_t i) {
  const Shorts p1 = LoadWidened(centre - width - 1), p2 = LoadWidened(centre - width), p3 = LoadWidened(centre - width + 1);
  const Shorts p4 = LoadWidened(centre - 1), p6 = LoadWidened(centre + 1);
  const Shorts p7 = LoadWidened(centre + width - 1), p8 = LoadWidened(centre + width), p9 = LoadWidened(centre + width + 1);
  const std::array<Shorts, 4> r{(p7 + 2 * p8 + p9) - (p1 + 2 * p2 + p3), (p4 + 2 * p7 + p8) - (p2 + 2 * p3 + p6),
                                (p1 + 2 * p4 + p7) - (p3 + 2 * p6 + p9), (2 * p1 + p2 + p4) - (p6 + p8 + 2 * p9)};
  for (std::size_t k = 0; k < 4; ++k) std::memcpy(raw[k] + i, &r[k], sizeof r[k]);
}

inline std::size_t At(std::int32_t width, std::int32_t x, std::int32_t y) {
  return static_cast<std::size_t>(y) * width + x;
}

// The rank-filtered input, made once unless an earlier stage left it.
std::uint8_t* FilteredInput(Codex& codex, const std::uint8_t* input, std::int32_t width, std::int32_t height) {
  std::uint8_t* filtered = codex.FindWorkBuffer(0, kPlaneFiltered);
  if (filtered == nullptr) {
    filtered = codex.AcquireWorkBuffer(0, kPlaneFiltered);
    RankFilter(input, filtered, width, height);
    if (codex.keepUnfiltered) std::copy(input, input + static_cast<std::size_t>(width) * height, filtered);
  }
  return filtered;
}

// Raw responses V, D135, H, D45 in the order of planes 9..12.
std::array<std::int16_t*, 4> RawPlanes(Codex& codex) {
  std::array<std::int16_t*, 4> raw{};
  for (int k = 0; k < 4; ++k) {
    raw[k] = codex.Plane16(k);
    if (raw[k] == nullptr) codex.Fail(kNoMemory, "stage 2 has no 16-bit work planes");
  }
  return raw;
}

// The four raw responses of every inner pixel.
void RespondAll(const std::uint8_t* filtered, std::int32_t width, std::int32_t height,
                const std::array<std::int16_t*, 4>& raw) {
  const auto at = [width](std::int32_t x, std::int32_t y) { return At(width, x, y); };
  for (std::int32_t y = 1; y + 1 < height; ++y) {
    std::int32_t x = 1;
    for (; x + 8 < width; x += 8) RespondEight(filtered + at(x, y), width, raw, at(x, y));
    for (; x + 1 < width; ++x) {
      const std::int32_t p1 = filtered[at(x - 1, y - 1)], p2 = filtered[at(x, y - 1)], p3 = filtered[at(x + 1, y - 1)];
      const std::int32_t p4 = filtered[at(x - 1, y)], p6 = filtered[at(x + 1, y)];
      const std::int32_t p7 = filtered[at(x - 1, y + 1)], p8 = filtered[at(x, y + 1)], p9 = filtered[at(x + 1, y + 1)];
      const std::array<std::int32_t, 4> r{(p7 + 2 * p8 + p9) - (p1 + 2 * p2 + p3),
                                          (p4 + 2 * p7 + p8) - (p2 + 2 * p3 + p6),
                                          (p1 + 2 * p4 + p7) - (p3 + 2 * p6 + p9),
                                          (2 * p1 + p2 + p4) - (p6 + p8 + 2 * p9)};
      for (int k = 0; k < 4; ++k) raw[k][at(x, y)] = static_cast<std::int16_t>(r[k]);
    }
  }
}

// The histogram of the odd rows' odd columns (the counts do not depend
// on their order).
void CountResponses(HistogramTables& h, std::int32_t width, std::int32_t height,
                    const std::array<std::int16_t*, 4>& raw) {
  h.Clear();
  // A partial histogram per response, so that equal counts in a row do not
  // wait on each other.
  std::array<std::array<std::int32_t, 256>, 4> counts{};
  for (std::int32_t y = 1; y + 1 < height; y += 2)
    for (std::int32_t x = 1; x + 1 < width; x += 2)
      for (std::size_t k = 0; k < 4; ++k) ++counts[k][static_cast<std::size_t>(std::abs(raw[k][At(width, x, y)] >> 2))];
  for (std::size_t v = 0; v < 256; ++v) h.table[v] += counts[0][v] + counts[1][v] + counts[2][v] + counts[3][v];
}

// Clip, curve and gain from the counted responses.
DerivativeShaping ShapingOf(const Codex& codex, HistogramTables& h) {
  DerivativeShaping shaping;
  h.SumTable();
  shaping.clip = h.HighLevel(kClipPermille);
  h.BuildSymmetricCurve(kDerivativeCurve);
  h.SmoothTable(4);
  for (int i = 0; i < 256; ++i) shaping.curve[i] = h.table[i] - 127;
  h.BuildLogCurve();
  const std::array<std::int32_t, 256> log = h.table;
  if (codex.keepUnfiltered && codex.raiseClip)
    while (shaping.clip < kMaxRaisedClip && log[static_cast<std::size_t>(shaping.clip)] == 0) ++shaping.clip;
  shaping.gain = log[static_cast<std::size_t>(shaping.clip)];
  h.high = shaping.clip;
  return shaping;
}

// Responses of one row through the shaped bytes of every response from
// -kLargestResponse to kLargestResponse (centred on `shaped`); eight at a
// time where all lie within them, the rest through `shape`.
template <typename Shape>
void ShapeRow(const std::int16_t* in, std::uint8_t* out, std::int32_t n, const std::uint8_t* shaped, const Shape& shape) {
  std::int32_t x = 0;
  for (; x + 8 <= n; x += 8) {
    const bool within = platform::lanes::shortsWithin(in + x, kLargestResponse);
    for (std::int32_t k = x; k < x + 8; ++k) out[k] = within ? shaped[in[k]] : shape(in[k]);
  }
  for (; x < n; ++x) out[x] = std::abs(in[x]) <= kLargestResponse ? shaped[in[x]] : shape(in[x]);
}

// Planes 1..4: every raw response through the shaping, 127 on the border.
void WriteShapedPlanes(Codex& codex, const DerivativeShaping& shaping, std::int32_t width, std::int32_t height,
                       const std::array<std::int16_t*, 4>& raw) {
  const auto shape = [&shaping](std::int32_t response) {
    const std::int32_t u = shaping.clip > 0 ? response * 32 / shaping.clip : 0;
    const std::int32_t j = std::clamp(127 + u, 0, 255);
    return static_cast<std::uint8_t>(((shaping.gain * shaping.curve[static_cast<std::size_t>(j)]) >> 8) + 127);
  };
  // Shaped bytes of every response, in place of a division per pixel.
  std::array<std::uint8_t, 2 * kLargestResponse + 1> shaped{};
  for (std::int32_t r = -kLargestResponse; r <= kLargestResponse; ++r)
    shaped[static_cast<std::size_t>(r + kLargestResponse)] = shape(r);
  const std::size_t w = static_cast<std::size_t>(width), pixels = w * static_cast<std::size_t>(height);
  for (int k = 0; k < 4; ++k) {
    std::uint8_t* plane = codex.AcquireWorkBuffer(0, kPlaneVertical + k);
    if (width < 3 || height < 3) {
      std::fill(plane, plane + pixels, std::uint8_t{127});
      continue;
    }
    std::fill(plane, plane + w, std::uint8_t{127});
    std::fill(plane + pixels - w, plane + pixels, std::uint8_t{127});
    for (std::size_t row = w; row + w < pixels; row += w) {
      plane[row] = plane[row + w - 1] = 127;
      ShapeRow(raw[k] + row + 1, plane + row + 1, width - 2, shaped.data() + kLargestResponse, shape);
    }
  }
}

}  // namespace

DerivativeShaping BuildDirectionalPlanes(Codex& codex) {
  std::uint8_t* input = codex.FindWorkBuffer(0, kPlaneInput);
  if (input == nullptr) codex.Fail(kMissingPlane, "stage 2 needs plane 0 at level 0");
  codex.BeginStage(kStageDirectionalPlanes);
  const std::int32_t width = codex.LevelWidth(0), height = codex.LevelHeight(0);

  ApplyExclusionMask(codex, input, width, height);
  const std::uint8_t* filtered = FilteredInput(codex, input, width, height);
  const std::array<std::int16_t*, 4> raw = RawPlanes(codex);
  RespondAll(filtered, width, height, raw);
  CountResponses(codex.histogram, width, height, raw);
  const DerivativeShaping shaping = ShapingOf(codex, codex.histogram);
  WriteShapedPlanes(codex, shaping, width, height, raw);
  return shaping;
}

}  // namespace wizard77
