#include "wizard77/RidgeBinarisation.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "finger7/AngleRoot.h"
#include "platform/common/VectorLanes.h"
#include "wizard77/Angles.h"
#include "wizard77/ByteExtremes.h"
#include "wizard77/DirectionalPlanes.h"
#include "wizard77/FixedDivisor.h"
#include "wizard77/IntegralDetection.h"
#include "wizard77/Kernels.h"
#include "wizard77/RidgeFilter.h"
#include "wizard77/TableTools.h"

namespace wizard77 {

namespace {

constexpr std::int32_t kPeakFloor = 300;
constexpr std::int32_t kPeakLowestBin = 181;
constexpr std::uint8_t kVoteBits = kFlagBright | kFlagDark;

std::uint8_t* RequireBinarisationPlane(Codex& codex, std::int32_t level, std::int32_t key) {
  std::uint8_t* plane = codex.FindWorkBuffer(level, key);
  if (plane == nullptr)
    codex.Fail(kMissingPlane, "stage 17 needs plane " + std::to_string(key) + " at level " + std::to_string(level));
  return plane;
}

class MappedTable {
 public:
  MappedTable() {
    for (std::int32_t a = 0; a < 256; ++a)
      for (std::int32_t b = 0; b < 256; ++b) values_[static_cast<std::size_t>(a * 256 + b)] =
                                                 static_cast<std::uint8_t>(MappedIntensity(a, b));
  }
  // The mapped intensities of every b under response a.
  const std::uint8_t* Row(std::uint8_t a) const { return values_.data() + std::size_t{a} * 256; }

 private:
  std::vector<std::uint8_t> values_ = std::vector<std::uint8_t>(65536);
};

const MappedTable& Mapped() {
  static const MappedTable table;
  return table;
}

// The rounded mean mapped intensity of the pixel at (x, y) of a level of
// `scale` over its level-0 area, cut by the image's edge (0 for none).
std::uint8_t AreaMean(const std::uint8_t* mapped, const std::uint8_t* image, std::int32_t w0, std::int32_t h0, std::int32_t scale,
                      std::int32_t x, std::int32_t y) {
  const std::int32_t top = y * scale, rows = std::max(0, std::min(h0, top + scale) - top);
  const std::int32_t left = x * scale, columns = std::max(0, std::min(w0, left + scale) - left);
  std::int32_t sum = 0;
  for (std::int32_t y0 = top; y0 < top + rows; ++y0)
    for (std::int32_t x0 = left; x0 < left + columns; ++x0) sum += mapped[image[y0 * w0 + x0]];
  const std::int32_t count = rows * columns;
  return static_cast<std::uint8_t>(count == 0 ? 0 : (sum + count / 2) / count);
}

// AreaMean of the first `whole` pixels of a level row whose areas of
// kScale x kScale pixels (a power of two) lie inside the image.
template <int kScale>
void WholeAreaMeans(const MappedTable& mapped, const std::uint8_t* response, const std::uint8_t* pixels, std::int32_t w0,
                    std::int32_t whole, std::uint8_t* mean) {
  constexpr int kShift = std::countr_zero(static_cast<unsigned>(kScale * kScale));
  for (std::int32_t x = 0; x < whole; ++x) {
    const std::uint8_t* row = mapped.Row(response[x]);
    const std::uint8_t* area = pixels + x * kScale;
    std::int32_t sum = 0;
    for (int r = 0; r < kScale; ++r)
      for (int c = 0; c < kScale; ++c) sum += row[area[r * w0 + c]];
    mean[x] = static_cast<std::uint8_t>((sum + kScale * kScale / 2) >> kShift);
  }
}

}  // namespace

void MeanMappedIntensity(Codex& codex, std::int32_t level) {
  const std::uint8_t* image = RequireBinarisationPlane(codex, 0, kPlaneFiltered);
  const std::uint8_t* response = RequireBinarisationPlane(codex, level, kPlaneRidgeResponse);
  std::uint8_t* mean = codex.AcquireWorkBuffer(level, kPlaneMappedMean);
  const std::int32_t w0 = codex.LevelWidth(0), h0 = codex.LevelHeight(0);
  const std::int32_t w = codex.LevelWidth(level), h = codex.LevelHeight(level), scale = codex.LevelScale(level);
  const MappedTable& mapped = Mapped();
  const bool fixed = scale == 2 || scale == 4 || scale == 8;
  for (std::int32_t y = 0; y < h; ++y) {
    std::int32_t x = 0;
    if (fixed && (y + 1) * scale <= h0) {
      x = std::min(w, w0 / scale);
      const std::uint8_t* pixels = image + y * scale * w0;
      if (scale == 2) WholeAreaMeans<2>(mapped, response + y * w, pixels, w0, x, mean + y * w);
      if (scale == 4) WholeAreaMeans<4>(mapped, response + y * w, pixels, w0, x, mean + y * w);
      if (scale == 8) WholeAreaMeans<8>(mapped, response + y * w, pixels, w0, x, mean + y * w);
    }
    for (; x < w; ++x) mean[y * w + x] = AreaMean(mapped.Row(response[y * w + x]), image, w0, h0, scale, x, y);
  }
}

namespace {

// Level p < 3 takes the flags of its coarser pixels.
std::uint8_t* CopyCoarseFlags(Codex& codex, std::int32_t level) {
  const std::uint8_t* coarse = RequireBinarisationPlane(codex, level + 1, kPlaneBlockFlags);
  std::uint8_t* flags = codex.AcquireWorkBuffer(level, kPlaneBlockFlags);
  const std::int32_t cw = codex.LevelWidth(level + 1), w = codex.LevelWidth(level), h = codex.LevelHeight(level);
  for (std::int32_t y = 0; y < h; ++y) {
    const std::uint8_t* from = coarse + (y >> 1) * cw;
    std::uint8_t* to = flags + y * w;
    ActiveKernels().doubleBytes(from, to, w);
  }
  return flags;
}

void BrightPass(Codex& codex, std::int32_t level, std::int32_t threshold) {
  std::uint8_t* flags =
      level == 3 ? RequireBinarisationPlane(codex, 3, kPlaneBlockFlags) : CopyCoarseFlags(codex, level);
  MeanMappedIntensity(codex, level);
  const std::uint8_t* mean = codex.FindWorkBuffer(level, kPlaneMappedMean);
  const std::int32_t n = codex.LevelPixels(level);  // kept out of the loops, which write bytes
  if (level == 3)
    for (std::int32_t i = 0; i < n; ++i) {
      flags[i] &= static_cast<std::uint8_t>(~(kFlagBright | kFlagUndecided | kFlagDark));
      if (threshold < mean[i]) flags[i] |= kFlagBright;
    }
  const FlagVote vote{kFlagBright, false, mean, 7, 2, 9 * threshold, 18, true};
  for (std::int32_t k = level; k >= 1; --k) VoteFlags(codex, level, vote, k);
}

void DarkPass(Codex& codex, std::int32_t level) {
  std::uint8_t* flags = RequireBinarisationPlane(codex, level, kPlaneBlockFlags);
  const std::uint8_t* response = RequireBinarisationPlane(codex, level, kPlaneRidgeResponse);
  const std::int32_t threshold = codex.settingC + 1;
  const std::int32_t w = codex.LevelWidth(level), h = codex.LevelHeight(level);
  const std::uint8_t* coarse = level < 3 ? RequireBinarisationPlane(codex, level + 1, kPlaneBlockFlags) : nullptr;
  const std::int32_t cw = level < 3 ? codex.LevelWidth(level + 1) : 0;
  for (std::int32_t y = 0; y < h; ++y) {
    std::int32_t x = 0;
    // Under coarse pixels, sixteen at a time: the dark bit of each coarse
    // byte taken twice, bright pixels kept.
    for (; coarse != nullptr && x + 16 <= w; x += 16) {
      using namespace platform::lanes;
      const ByteLanes dark = doubledBytes(coarse + (y >> 1) * cw + x / 2) & kFlagDark;
      std::uint8_t* at = flags + y * w + x;
      const ByteLanes f = loadBytes(at);
      const auto bright = reinterpret_cast<ByteLanes>((f & kFlagBright) == kFlagBright);
      const ByteLanes decided = (f & static_cast<std::uint8_t>(~kFlagDark)) | dark;
      storeBytes(at, (f & bright) | (decided & ~bright));
    }
    for (; x < w; ++x) {
      const std::int32_t i = y * w + x;
      if (flags[i] & kFlagBright) continue;
      const bool dark = coarse == nullptr ? response[i] <= threshold : (coarse[(y >> 1) * cw + (x >> 1)] & kFlagDark) != 0;
      if (dark) flags[i] |= kFlagDark;
      else flags[i] &= static_cast<std::uint8_t>(~kFlagDark);
    }
  }
  const FlagVote vote{kFlagDark, true, response, 4, 1, 9 * threshold, 14, false};
  for (std::int32_t k = level; k >= 1; --k) VoteFlags(codex, level, vote, k);
  const std::int32_t n = codex.LevelPixels(level);  // kept out of the loop, which writes bytes
  for (const std::int32_t key : {kPlanePixelClass, kPlanePixelClassSpare}) std::fill_n(codex.AcquireWorkBuffer(level, key), n, 0);
  for (std::int32_t i = 0; i < n; ++i)
    if ((flags[i] & kVoteBits) == 0) flags[i] |= kFlagUndecided;
}

// Every undecided level-1 pixel off the border makes its 3 x 3 undecided.
void SpreadUndecided(Codex& codex) {
  std::uint8_t* flags = RequireBinarisationPlane(codex, 1, kPlaneBlockFlags);
  const std::int32_t w = codex.LevelWidth(1), h = codex.LevelHeight(1);
  const std::vector<std::uint8_t> before(flags, flags + codex.LevelPixels(1));
  for (std::int32_t y = 1; y < h - 1; ++y)
    for (std::int32_t x = 1; x < w - 1; ++x) {
      if ((before[static_cast<std::size_t>(y * w + x)] & kFlagUndecided) == 0) continue;
      for (std::int32_t dy = -1; dy <= 1; ++dy)
        for (std::int32_t dx = -1; dx <= 1; ++dx) {
          std::uint8_t& f = flags[(y + dy) * w + x + dx];
          f = static_cast<std::uint8_t>((f & ~kVoteBits) | kFlagUndecided);
        }
    }
}

}  // namespace

std::int32_t MappedIntensity(std::int32_t a, std::int32_t b) {
  const std::int32_t s = Round8192(std::int64_t{255} * SinSquaredSigned(b * 90 / 255));
  const std::int32_t w = a > 127 ? finger7::CosSquaredSigned((a - 127) * 90 / 127) : 8192;
  return std::clamp(Round8192(std::int64_t{w} * Round8192(std::int64_t{s} * w)), 0, 255);
}

std::int32_t BrightThresholdOf(const std::array<std::int32_t, 256>& histogram) {
  std::int32_t peak = 255, height = kPeakFloor;
  for (std::int32_t bin = 255; bin >= kPeakLowestBin; --bin) {
    if (histogram[static_cast<std::size_t>(bin)] > height) {
      height = histogram[static_cast<std::size_t>(bin)];
      peak = bin;
    } else if (height > kPeakFloor) {
      break;
    }
  }
  std::int32_t n = peak;
  while (n > kPeakLowestBin - 1 && histogram[static_cast<std::size_t>(n)] >= height / 3) --n;
  return std::max(0, 2 * n - peak);
}

std::int32_t BrightThreshold(Codex& codex) {
  const std::uint8_t* image = RequireBinarisationPlane(codex, 0, kPlaneFiltered);
  const std::uint8_t* response = RequireBinarisationPlane(codex, 3, kPlaneRidgeResponse);
  HistogramTables& tables = codex.histogram;
  tables.Clear();
  const std::int32_t w0 = codex.LevelWidth(0), h0 = codex.LevelHeight(0), w3 = codex.LevelWidth(3);
  const std::int32_t split = codex.settingC;
  const MappedTable& mapped = Mapped();
  // Per run of eight pixels under one level-3 pixel: its table row and
  // sign. Pixel x counts in table x % 4, so that runs of one value do not
  // wait on their own last increment.
  std::array<std::array<std::int32_t, 256>, 4> counts{};
  for (std::int32_t y = 0; y < h0; ++y)
    for (std::int32_t x = 0; x < w0; x += 8) {
      const std::uint8_t a = response[(y >> 3) * w3 + (x >> 3)];
      const std::uint8_t* row = mapped.Row(a);
      const std::int32_t sign = a > split ? -1 : 1;
      const std::uint8_t* pixels = image + y * w0 + x;
      if (x + 8 <= w0) {
        for (std::size_t k = 0; k < 8; ++k) counts[k & 3][row[pixels[k]]] += sign;
        continue;
      }
      for (std::int32_t k = 0; k < w0 - x; ++k) counts[static_cast<std::size_t>(k & 3)][row[pixels[k]]] += sign;
    }
  for (std::size_t v = 0; v < 256; ++v) tables.table[v] += counts[0][v] + counts[1][v] + counts[2][v] + counts[3][v];
  for (const std::int32_t halfWidth : {1, 5, 3}) tables.SmoothTable(halfWidth);
  if (codex.keepUnfiltered && codex.raiseClip) return 255;
  return BrightThresholdOf(tables.table);
}

namespace {

// Per row, running counts of either vote bit (one extra leading zero per
// row), by the active table's kernel.
std::unique_ptr<std::uint32_t[]> VotedRunningCounts(const std::uint8_t* flags, std::int32_t w, std::int32_t h) {
  const std::size_t stride = static_cast<std::size_t>(w) + 1;
  auto voted = std::make_unique_for_overwrite<std::uint32_t[]>(stride * static_cast<std::size_t>(h));
  const RunningCountsKernel counts = ActiveKernels().runningCounts;
  for (std::int32_t y = 0; y < h; ++y)
    counts(flags + static_cast<std::ptrdiff_t>(y) * w, w, kVoteBits, voted.get() + static_cast<std::size_t>(y) * stride);
  return voted;
}

// Class 3 marks, during the class pass, an inner pixel whose 3 x 3 count
// leaves its class to the ring.
constexpr std::uint8_t kClassByRing = 3;

using platform::lanes::ByteLanes;
constexpr std::int32_t kByteLanes = sizeof(ByteLanes);

ByteLanes LoadBytes(const std::uint8_t* from) {
  ByteLanes v;
  std::memcpy(&v, from, sizeof v);
  return v;
}

void StoreBytes(std::uint8_t* to, ByteLanes v) { std::memcpy(to, &v, sizeof v); }

// 1 where v has any of `bits`, else 0.
ByteLanes HasBits(ByteLanes v, std::uint8_t bits) { return ((v & bits) != 0) & 1; }

// The vote bit's count in each column of the 3 rows around `row` (w
// bytes from flags' row), 0..3.
void VoteColumns(const std::uint8_t* row, std::int32_t w, std::uint8_t bit, std::uint8_t* columns) {
  std::int32_t x = 0;
  for (; x + kByteLanes <= w; x += kByteLanes)
    StoreBytes(columns + x, HasBits(LoadBytes(row + x - w), bit) + HasBits(LoadBytes(row + x), bit) +
                                HasBits(LoadBytes(row + x + w), bit));
  for (; x < w; ++x) columns[x] = static_cast<std::uint8_t>(((row[x - w] & bit) != 0) + ((row[x] & bit) != 0) + ((row[x + w] & bit) != 0));
}

// Calls f(x) in order for the x in [from, to) of a row whose class is
// `wanted` and whose flags have none of skipBits; f may change that class
// and flag bits other than skipBits.
template <typename F>
void ForClassInRow(const std::uint8_t* classes, const std::uint8_t* flags, std::uint8_t skipBits, std::uint8_t wanted,
                   std::int32_t from, std::int32_t to, F&& f) {
  std::int32_t x = from;
  for (; x + kByteLanes <= to; x += kByteLanes) {
    const auto hit = (LoadBytes(classes + x) == wanted) & ((LoadBytes(flags + x) & skipBits) == 0);
    for (std::uint32_t mask = platform::lanes::laneBits(hit); mask != 0; mask &= mask - 1)
      f(x + std::countr_zero(mask));
  }
  for (; x < to; ++x)
    if (classes[x] == wanted && (flags[x] & skipBits) == 0) f(x);
}

// The class pass over one inner row by its 3 x 3 counts alone: 0 for at
// most one vote bit, 2 for more than six, else kClassByRing; pixels the
// vote skips keep their byte.
void ClassifyInnerRow(const FlagVote& vote, const std::uint8_t* flags, const std::uint8_t* columns, std::int32_t w,
                      std::uint8_t* classes) {
  const std::uint8_t skipBits = vote.skipBright ? kFlagBright : 0;
  const auto q = [](std::int32_t z) -> std::uint8_t { return z <= 1 ? 0 : z > 6 ? 2 : kClassByRing; };
  std::int32_t x = 1;
  for (; x + kByteLanes <= w - 1; x += kByteLanes) {
    const ByteLanes z = LoadBytes(columns + x - 1) + LoadBytes(columns + x) + LoadBytes(columns + x + 1);
    const ByteLanes byCount = z <= 1 ? ByteLanes{} : z > 6 ? ByteLanes{} + 2 : ByteLanes{} + kClassByRing;
    const ByteLanes skip = (LoadBytes(flags + x) & skipBits) != 0;
    StoreBytes(classes + x, skip ? LoadBytes(classes + x) : byCount);
  }
  for (; x < w - 1; ++x)
    if ((flags[x] & skipBits) == 0) classes[x] = q(columns[x - 1] + columns[x] + columns[x + 1]);
}

// The class of a pixel by the share of vote bits on its ring of size
// class k, by the running counts over the ring's disc. The share is of the
// whole ring's size also where the level's edge cuts the ring.
class RingShares {
 public:
  RingShares(const Codex& codex, std::int32_t level, const FlagVote& vote, std::int32_t k, const std::uint8_t* flags)
      : codex_(codex), bit_(vote.bit), w_(codex.LevelWidth(level)), h_(codex.LevelHeight(level)), disc_(RingDiscOf(k)),
        flags_(flags), voted_(VotedRunningCounts(flags, w_, h_)), share_(static_cast<std::uint32_t>(RingSizeOf(k) + 1)) {}

  std::uint8_t ClassAt(std::int32_t x, std::int32_t y) const {
    const std::int32_t i = y * w_ + x;
    const std::size_t stride = static_cast<std::size_t>(w_) + 1;
    std::int32_t count = (flags_[i] & bit_) != 0;
    // The ring's positions inside the level are those of its disc there.
    for (std::int32_t dy = std::max(-disc_.reach, -y); dy <= std::min(disc_.reach, h_ - 1 - y); ++dy) {
      const std::uint32_t* row = voted_.get() + static_cast<std::size_t>(y + dy) * stride;
      const std::int32_t half = disc_.halfWidth[static_cast<std::size_t>(dy + disc_.reach)];
      count += static_cast<std::int32_t>(row[std::min(x + half, w_ - 1) + 1] - row[std::max(x - half, 0)]);
    }
    count -= (flags_[i] & kVoteBits) != 0;  // the disc holds the centre, the ring does not
    const auto q = static_cast<std::int32_t>(share_.Quotient(static_cast<std::uint32_t>(count * 99)));
    return q > codex_.settingA ? 2 : q >= codex_.settingB ? 1 : 0;
  }

 private:
  const Codex& codex_;
  std::uint8_t bit_;
  std::int32_t w_, h_;
  const RingDisc& disc_;
  const std::uint8_t* flags_;
  std::unique_ptr<std::uint32_t[]> voted_;
  FixedDivisor share_;  // the ring size + 1
};

// The class pass: 0, 1 (undecided) or 2 per pixel; flags stay as they are.
// Its 3 x 3 counts come from column sums of the vote bit, and its ring
// counts away from the edge from the running counts over the ring's disc.
void ClassifyVotes(Codex& codex, std::int32_t level, const FlagVote& vote, std::int32_t k, const std::uint8_t* flags,
                   std::uint8_t* classes) {
  const std::int32_t w = codex.LevelWidth(level), h = codex.LevelHeight(level);
  RingShares shares(codex, level, vote, k, flags);
  std::vector<std::uint8_t> columns(static_cast<std::size_t>(w));
  for (std::int32_t y = 0; y < h; ++y) {
    const bool edgeRow = y == 0 || y == h - 1;
    if (!edgeRow) {
      VoteColumns(flags + y * w, w, vote.bit, columns.data());
      ClassifyInnerRow(vote, flags + y * w, columns.data(), w, classes + y * w);
    }
    // By the ring: the edge rows, the row's ends and the inner pixels the
    // counts left open, in row order.
    const std::uint8_t skipBits = vote.skipBright ? kFlagBright : 0;
    const auto byRing = [&](std::int32_t x) {
      if ((flags[y * w + x] & skipBits) == 0) classes[y * w + x] = shares.ClassAt(x, y);
    };
    if (edgeRow || w < 2) {
      for (std::int32_t x = 0; x < w; ++x) byRing(x);
      continue;
    }
    byRing(0);
    ForClassInRow(classes + y * w, flags + y * w, skipBits, kClassByRing, 1, w - 1,
                  [&](std::int32_t x) { classes[y * w + x] = shares.ClassAt(x, y); });
    byRing(w - 1);
  }
}

// The least and the most value of the disc around (x, y) inside the plane
// (w x h), one by one.
std::pair<std::int32_t, std::int32_t> ClippedDiscExtremes(const std::uint8_t* plane, std::int32_t w, std::int32_t h,
                                                          std::int32_t x, std::int32_t y, const RingDisc& disc) {
  std::int32_t least = plane[y * w + x], most = least;
  for (std::int32_t dy = std::max(-disc.reach, -y); dy <= std::min(disc.reach, h - 1 - y); ++dy) {
    const std::int32_t half = disc.halfWidth[static_cast<std::size_t>(dy + disc.reach)];
    for (std::int32_t column = std::max(x - half, 0); column <= std::min(x + half, w - 1); ++column) {
      least = std::min<std::int32_t>(least, plane[(y + dy) * w + column]);
      most = std::max<std::int32_t>(most, plane[(y + dy) * w + column]);
    }
  }
  return {least, most};
}

// The least and the most value on a disc around `centre` (rows w apart):
// each row's run is read as 16 bytes, so the plane must hold 15 bytes past
// the last run.
std::pair<std::int32_t, std::int32_t> DiscExtremes(const std::uint8_t* centre, std::int32_t w, const RingDisc& disc) {
  using namespace platform::lanes;
  ByteLanes most{}, least = ~ByteLanes{};
  for (std::int32_t dy = -disc.reach; dy <= disc.reach; ++dy) {
    const std::int32_t half = disc.halfWidth[static_cast<std::size_t>(dy + disc.reach)];
    const ByteLanes run = loadBytes(centre + dy * w - half), in = firstLanes(2 * half + 1);
    most = maxBytes(most, run & in);
    least = minBytes(least, run | ~in);
  }
  return {SmallestByte(least), LargestByte(most)};
}

// Sets or clears the vote bit by class; an undecided pixel compares its
// value with a threshold between the extremes of its ring. Classes 0 and 2
// first (selects, which the compiler runs in vectors), then class 1: the
// ring reads the vote's values, which the flags do not change.
void ApplyVoteClasses(Codex& codex, std::int32_t level, const FlagVote& vote, std::int32_t k, std::uint8_t* flags,
                      const std::uint8_t* classes) {
  const std::int32_t w = codex.LevelWidth(level), h = codex.LevelHeight(level);
  const std::uint8_t skipBits = vote.skipBright ? kFlagBright : 0, bit = vote.bit;
  const auto decide = [&](auto f, auto c) {
    const auto keep = (f & skipBits) != 0 || c == 1;
    return keep ? f : c == 2 ? f | bit : f & static_cast<std::uint8_t>(~bit);
  };
  std::int32_t n = 0;
  for (; n + kByteLanes <= w * h; n += kByteLanes) StoreBytes(flags + n, decide(LoadBytes(flags + n), LoadBytes(classes + n)));
  for (; n < w * h; ++n) flags[n] = static_cast<std::uint8_t>(decide(flags[n], classes[n]));
  // The ring's extremes are those of its disc inside the level, which adds
  // only the centre, where they start.
  const RingDisc& disc = RingDiscOf(4 - k);
  const std::int32_t reach = RingReachOf(4 - k);
  const bool discs = w >= kByteLanes && 2 * disc.reach + 1 <= kByteLanes;
  // The quotient by multiplication is exact for the sums of byte values
  // the votes take (below 2^24); others divide.
  const bool fixed = vote.divisor >= 1 && vote.divisor <= 255;
  const FixedDivisor divisor(fixed ? static_cast<std::uint32_t>(vote.divisor) : 1u);
  for (std::int32_t y = 0; y < h; ++y)
    ForClassInRow(classes + y * w, flags + y * w, skipBits, 1, 0, w, [&](std::int32_t x) {
      const std::int32_t i = y * w + x;
      const bool inner = discs && x > reach && y > reach && x + reach < w - 1 && y + reach < h - 1;
      const auto [least, most] = inner ? DiscExtremes(vote.values + i, w, disc) : ClippedDiscExtremes(vote.values, w, h, x, y, disc);
      const std::int32_t sum = vote.maxWeight * most + vote.minWeight * least + vote.base;
      const std::int32_t threshold = fixed && sum >= 0 && sum < (1 << 24)
                                         ? static_cast<std::int32_t>(divisor.Quotient(static_cast<std::uint32_t>(sum)))
                                         : sum / vote.divisor;
      const bool set = vote.setAbove ? vote.values[i] > threshold : vote.values[i] < threshold;
      if (set) flags[i] |= vote.bit;
      else flags[i] &= static_cast<std::uint8_t>(~vote.bit);
    });
}

}  // namespace

void VoteFlags(Codex& codex, std::int32_t level, const FlagVote& vote, std::int32_t k) {
  std::uint8_t* flags = RequireBinarisationPlane(codex, level, kPlaneBlockFlags);
  std::uint8_t* classes = codex.AcquireWorkBuffer(level, kPlaneVoteClass);
  ClassifyVotes(codex, level, vote, k, flags, classes);
  ApplyVoteClasses(codex, level, vote, k, flags, classes);
}

void BinariseRidges(Codex& codex) {
  if (codex.FindWorkBuffer(3, kPlanePeriodCode) == nullptr) DirectionalRidgeFilter(codex);
  codex.BeginStage(kStageRidgeBinarisation);
  codex.histogram.Clear();
  const std::int32_t threshold = BrightThreshold(codex);
  for (std::int32_t level = 3; level >= 1; --level) BrightPass(codex, level, threshold);
  for (std::int32_t level = 3; level >= 1; --level) DarkPass(codex, level);
  if (codex.keepUnfiltered) SpreadUndecided(codex);
  for (std::int32_t level = 3; level >= 1; --level) {
    codex.ReleaseWorkBuffer(level, kPlaneVoteClass);
    codex.ReleaseWorkBuffer(level, kPlaneMappedMean);
  }
}

void RunningCountsPortable(const std::uint8_t* flags, std::int32_t w, std::uint8_t bits, std::uint32_t* row) {
  row[0] = 0;
  for (std::int32_t x = 0; x < w; ++x) row[x + 1] = row[x] + ((flags[x] & bits) != 0);
}

}  // namespace wizard77
