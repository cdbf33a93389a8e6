#include "wizard77/SkeletonThinning.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/common/VectorLanes.h"
#include "wizard77/DirectionalPlanes.h"
#include "wizard77/NeighbourBytes.h"
#include "wizard77/RidgeBinarisation.h"
#include "wizard77/RidgePixels.h"

namespace wizard77 {

namespace {

constexpr std::array<std::uint8_t, 256> kThinningTable{
    1,   12, 12, 36, 12, 1,  4,  1,  12, 9,  42, 0,  68, 1,  1,  1,   //
    12,  9,  9,  0,  1,  1,  1,  1,  36, 0,  0,  0,  1,  1,  1,  1,   //
    12,  9,  9,  0,  9,  66, 0,  0,  74, 8,  8,  0,  0,  66, 66, 0,   //
    100, 0,  0,  0,  1,  1,  1,  0,  1,  0,  34, 0,  1,  1,  1,  0,   //
    12,  1,  9,  1,  9,  1,  0,  1,  9,  66, 8,  34, 0,  1,  0,  1,   //
    1,   1,  34, 1,  1,  1,  1,  0,  1,  1,  34, 1,  1,  0,  1,  0,   //
    68,  1,  0,  1,  0,  1,  0,  0,  0,  66, 0,  0,  0,  1,  0,  0,   //
    1,   1,  0,  0,  1,  0,  0,  0,  1,  1,  0,  0,  1,  0,  0,  0,   //
    12,  100, 10, 1, 9,  1,  0,  1,  9,  0,  8,  34, 0,  1,  2,  1,   //
    9,   0,  8,  0,  98, 1,  2,  1,  0,  0,  0,  0,  0,  0,  0,  0,   //
    106, 0,  8,  98, 8,  98, 0,  0,  8,  0,  1,  0,  0,  0,  0,  0,   //
    0,   0,  0,  0,  98, 1,  0,  0,  98, 0,  0,  0,  0,  0,  0,  0,   //
    4,   1,  0,  1,  0,  1,  0,  1,  0,  0,  0,  0,  0,  0,  0,  0,   //
    1,   1,  2,  1,  1,  0,  1,  0,  1,  0,  0,  0,  0,  0,  0,  0,   //
    1,   1,  2,  1,  0,  1,  0,  0,  66, 0,  0,  0,  0,  0,  0,  0,   //
    1,   1,  0,  0,  1,  0,  0,  0,  1,  0,  0,  0,  0,  0,  0,  0};

constexpr std::uint8_t kFlag1 = 1, kFlag2 = 2, kFlag4 = 4, kFlag8 = 8;
constexpr std::uint8_t kAxisNeighbours = 0x55;  // E, S, W, N

// The neighbour named by an entry. An entry without a name (high bits 0)
// names the neighbour before E in the cyclic order, NE: the one entry that
// moves a pixel without naming it (mask SE + NE) then follows the pattern of
// the other three two-diagonal entries, which name the first diagonal of the
// pair.
std::size_t NamedNeighbour(std::uint8_t entry) { return static_cast<std::size_t>(((entry >> 4) + 7) & 7); }

std::uint8_t* RequireThinningPlane(Codex& codex, std::int32_t level, std::int32_t key) {
  std::uint8_t* plane = codex.FindWorkBuffer(level, key);
  if (plane == nullptr)
    codex.Fail(kMissingPlane, "thinning needs plane " + std::to_string(key) + " at level " + std::to_string(level));
  return plane;
}

}  // namespace

std::uint8_t ThinningEntry(std::uint8_t mask) { return kThinningTable[mask]; }

std::array<std::ptrdiff_t, 8> NeighbourOffsets(std::int32_t width) {
  const std::ptrdiff_t w = width;
  return {1, w + 1, w, w - 1, -1, -w - 1, -w, 1 - w};
}

ThinningMasks ThinningMasksOf(const std::uint8_t* s, std::ptrdiff_t i, const std::array<std::ptrdiff_t, 8>& neighbours) {
  ThinningMasks m;
  for (std::size_t k = 0; k < 8; ++k) {
    const std::uint8_t v = s[i + neighbours[k]];
    const std::uint8_t bit = static_cast<std::uint8_t>(1u << k);
    const bool axisOutside = k % 2 == 0 && v == kOutside;
    if (v <= kLinePixel) m.line |= bit;
    if (v <= kRidgeEnding) m.ending |= bit;
    if (v <= kRemovedPixel || axisOutside) m.removed |= bit;
    if (v <= kLinePixel || axisOutside) m.lineOrOutside |= bit;
    if (axisOutside) m.outside |= bit;
  }
  return m;
}

namespace {

// s and o take the codes at `at`.
void SetCodes(std::uint8_t* s, std::uint8_t* o, std::ptrdiff_t at, std::uint8_t sValue, std::uint8_t oValue) {
  s[at] = sValue;
  o[at] = oValue;
}

// The pixel takes its codes and the neighbour n, unless outside, its own.
bool SetPixelAndNeighbour(std::uint8_t* s, std::uint8_t* o, std::ptrdiff_t i, std::ptrdiff_t n, std::uint8_t pixel,
                          std::uint8_t pixelOut, std::uint8_t neighbour, std::uint8_t neighbourOut) {
  SetCodes(s, o, i, pixel, pixelOut);
  if (s[n] != kOutside) SetCodes(s, o, n, neighbour, neighbourOut);
  return true;
}

// Entry of the line mask with flag 8: the line neighbours settle the pixel
// (an ending, a moved or kept line pixel, a junction), the endings and the
// axial outside masks deciding between removal and keeping.
bool ThinByLineNeighbours(std::uint8_t* s, std::uint8_t* o, std::ptrdiff_t i, std::ptrdiff_t named,
                          const ThinningMasks& m) {
  const std::uint8_t c = s[i], qD = kThinningTable[m.line];
  if (qD & kFlag4) {
    if (kThinningTable[m.removed] & kFlag1) return SetCodes(s, o, i, kUnsettled, kValley), true;
    if (kThinningTable[m.ending] & kFlag4) return SetCodes(s, o, i, kRemovedPixel, kValley), true;
    SetCodes(s, o, i, kRidgeEnding, kRidgeEnding);
    return c > kRidgeEnding;
  }
  if (qD & kFlag2) return SetPixelAndNeighbour(s, o, i, named, kRemovedPixel, kValley, kUnsettled, kUnsettled);
  if (qD & kFlag1) {
    if (kThinningTable[m.outside] & kFlag4) return SetCodes(s, o, i, kUnsettled, kValley), true;
    SetCodes(s, o, i, kLinePixel, kLinePixel);
    return false;
  }
  SetCodes(s, o, i, kJunction, kJunction);
  return c > kRidgeEnding;
}

// Otherwise the removed neighbours and the line neighbours with the axial
// outside ones decide: the pixel keeps its place and its named neighbour
// goes, or the pixel moves to it, or goes, or stays unsettled.
bool ThinByRemovedNeighbours(std::uint8_t* s, std::uint8_t* o, std::ptrdiff_t i, std::ptrdiff_t named,
                             const ThinningMasks& m) {
  const std::uint8_t qE = kThinningTable[m.removed], qF = kThinningTable[m.lineOrOutside];
  const bool keep = (qE & (kFlag4 | kFlag2 | kFlag1)) != 0 && (qF & kFlag4) != 0;
  const bool move = (qE & kFlag4) == 0 && (qE & (kFlag2 | kFlag1)) != 0 && (qF & kFlag2) != 0;
  const bool remove = (qE & (kFlag4 | kFlag2)) == 0 && (qE & kFlag1) != 0 && (qF & kFlag1) != 0;
  if (keep) return SetPixelAndNeighbour(s, o, i, named, kUnsettled, kValley, kRemovedPixel, kValley);
  if (move) return SetPixelAndNeighbour(s, o, i, named, kRemovedPixel, kValley, kUnsettled, kUnsettled);
  if (remove) return SetCodes(s, o, i, kRemovedPixel, kValley), true;
  SetCodes(s, o, i, kUnsettled, kUnsettled);
  return false;
}

// ThinPixelByMasks, inlined into the sweep.
[[gnu::always_inline]] inline bool ThinByMasks(std::uint8_t* s, std::uint8_t* o, std::ptrdiff_t i, const ThinningMasks& m,
                                               const std::array<std::ptrdiff_t, 8>& neighbours) {
  const std::uint8_t qD = kThinningTable[m.line];
  if (qD & kFlag8) return ThinByLineNeighbours(s, o, i, i + neighbours[NamedNeighbour(qD)], m);
  return ThinByRemovedNeighbours(s, o, i, i + neighbours[NamedNeighbour(kThinningTable[m.lineOrOutside])], m);
}

}  // namespace

bool ThinPixelByMasks(std::uint8_t* s, std::uint8_t* o, std::ptrdiff_t i, const ThinningMasks& m,
                      const std::array<std::ptrdiff_t, 8>& neighbours) {
  return ThinByMasks(s, o, i, m, neighbours);
}

bool ThinPixel(std::uint8_t* s, std::uint8_t* o, std::ptrdiff_t i, const std::array<std::ptrdiff_t, 8>& neighbours) {
  if (s[i] > kLinePixel) {
    o[i] = kValley;
    return false;
  }
  return ThinPixelByMasks(s, o, i, ThinningMasksOf(s, i, neighbours), neighbours);
}

namespace {

// ThinningMasksOfRows, inlined into the sweep.
[[gnu::always_inline]] inline ThinningMasks MasksOfRows(const std::uint8_t* centre, std::int32_t width) {
  const __m128i v = NeighbourBytes(centre, width);
  const auto outside = static_cast<std::uint8_t>(NeighboursEqual(v, kOutside) & kAxisNeighbours);
  ThinningMasks m;
  m.line = NeighboursAtMost(v, kLinePixel);
  m.ending = NeighboursAtMost(v, kRidgeEnding);
  m.removed = static_cast<std::uint8_t>(NeighboursAtMost(v, kRemovedPixel) | outside);
  m.lineOrOutside = static_cast<std::uint8_t>(m.line | outside);
  m.outside = outside;
  return m;
}

}  // namespace

ThinningMasks ThinningMasksOfRows(const std::uint8_t* centre, std::int32_t width) { return MasksOfRows(centre, width); }

namespace {

using Bytes = platform::lanes::ByteLanes;
constexpr std::int32_t kSkipRun = sizeof(Bytes);

// True when none of the kSkipRun blocks from `classes` is swept (class
// exactly 2 or 8): most blocks are finished after the first sweeps.
bool NoneSwept(const std::uint8_t* classes) {
  Bytes v;
  std::memcpy(&v, classes, sizeof v);
  const auto swept = (v == kClassNearIntegral) | (v == kClassUsable);
  std::array<std::uint64_t, 2> halves;
  std::memcpy(halves.data(), &swept, sizeof halves);
  return (halves[0] | halves[1]) == 0;
}

// Per block, whether a block of its 3 x 3 (those inside the level) changed:
// the rows' changes spread sideways, then up and down.
void SpreadChanges(const std::uint8_t* changed, std::int32_t w, std::int32_t h, std::vector<std::uint8_t>& across,
                   std::vector<std::uint8_t>& near) {
  across.resize(static_cast<std::size_t>(w) * h);
  near.resize(across.size());
  for (std::int32_t y = 0; y < h; ++y) {
    const std::uint8_t* c = changed + static_cast<std::ptrdiff_t>(y) * w;
    std::uint8_t* a = across.data() + static_cast<std::ptrdiff_t>(y) * w;
    for (std::int32_t x = 0; x < w; ++x) a[x] = c[x] != 0;
    if (w < 2) continue;
    // Inner blocks by plain neighbours (a loop the compiler runs in vectors).
    const std::uint8_t first = a[0] | a[1], last = a[w - 1] | a[w - 2];
    for (std::int32_t x = 1; x + 1 < w; ++x) a[x] = (c[x - 1] != 0) | (c[x] != 0) | (c[x + 1] != 0);
    a[0] = first;
    a[w - 1] = last;
  }
  for (std::int32_t y = 0; y < h; ++y) {
    const std::uint8_t* a = across.data() + static_cast<std::ptrdiff_t>(y) * w;
    const std::uint8_t* above = y > 0 ? a - w : a;
    const std::uint8_t* below = y + 1 < h ? a + w : a;
    std::uint8_t* n = near.data() + static_cast<std::ptrdiff_t>(y) * w;
    for (std::int32_t x = 0; x < w; ++x) n[x] = a[x] | above[x] | below[x];
  }
}

}  // namespace

void ThinUntilStable(Codex& codex, std::uint8_t* source, std::uint8_t* output) {
  std::uint8_t* classes = RequireThinningPlane(codex, 1, kPlanePixelClass);
  std::uint8_t* changed = codex.AcquireWorkBuffer(1, kPlaneBlockChanged);
  std::fill_n(changed, codex.LevelPixels(1), 0);
  const std::int32_t w0 = codex.LevelWidth(0), h0 = codex.LevelHeight(0);
  const std::int32_t w1 = codex.LevelWidth(1), h1 = codex.LevelHeight(1);
  const auto neighbours = NeighbourOffsets(w0);
  std::vector<std::uint8_t> across, near;
  std::uint8_t* s = source;
  std::uint8_t* o = output;
  bool any = true;
  for (std::int32_t sweeps = 0; any && sweeps < kThinningSweepLimit; ++sweeps) {
    any = false;
    for (std::int32_t y1 = 1; y1 < h1 - 1; ++y1)
      for (std::int32_t x1 = 1; x1 < w1 - 1; ++x1) {
        const std::int32_t b = y1 * w1 + x1;
        if (x1 + kSkipRun < w1 && NoneSwept(classes + b)) {
          x1 += kSkipRun - 1;
          continue;
        }
        if (classes[b] != kClassNearIntegral && classes[b] != kClassUsable) continue;
        // ThinPixel with the masks from its neighbours read at once.
        const auto sweep = [&](std::ptrdiff_t i) {
          if (s[i] <= kLinePixel) return ThinByMasks(s, o, i, MasksOfRows(s + i, w0), neighbours);
          o[i] = kValley;
          return false;
        };
        bool blockChanged = false;
        if (2 * x1 + 2 < w0 && 2 * y1 + 2 < h0) {
          // All four pixels off the last row and column, in row order.
          const std::ptrdiff_t i = std::ptrdiff_t{2 * y1} * w0 + 2 * x1;
          blockChanged = sweep(i);
          blockChanged |= sweep(i + 1);
          blockChanged |= sweep(i + w0);
          blockChanged |= sweep(i + w0 + 1);
        } else {
          for (std::int32_t y0 = 2 * y1; y0 < std::min(h0 - 1, 2 * y1 + 2); ++y0)
            for (std::int32_t x0 = 2 * x1; x0 < std::min(w0 - 1, 2 * x1 + 2); ++x0)
              blockChanged |= sweep(std::ptrdiff_t{y0} * w0 + x0);
        }
        changed[b] = blockChanged ? 1 : 0;
        any |= blockChanged;
      }
    SpreadChanges(changed, w1, h1, across, near);
    // Usable blocks finish when quiet and reopen otherwise (as selects, which
    // the compiler runs in vectors).
    for (std::int32_t i1 = 0; i1 < w1 * h1; ++i1) {
      const std::uint8_t c = classes[i1];
      const std::uint8_t finished = near[static_cast<std::size_t>(i1)] == 0 ? kClassFinished : 0;
      const std::uint8_t marked = static_cast<std::uint8_t>((c & ~kClassFinished) | finished);
      classes[i1] = (c & kClassUnusable) != 0 ? c : marked;
    }
    std::swap(s, o);
  }
  std::copy(s, s + codex.LevelPixels(0), o);
}

}  // namespace wizard77
