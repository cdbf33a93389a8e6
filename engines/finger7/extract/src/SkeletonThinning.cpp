#include "wizard77/SkeletonThinning.h"

#include <algorithm>
#include <string>
#include <utility>

#include "wizard77/DirectionalPlanes.h"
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

bool ThinPixel(std::uint8_t* s, std::uint8_t* o, std::ptrdiff_t i, const std::array<std::ptrdiff_t, 8>& neighbours) {
  const std::uint8_t c = s[i];
  if (c > kLinePixel) {
    o[i] = kValley;
    return false;
  }
  std::uint8_t d = 0, g = 0, e = 0, f = 0, h = 0;
  for (std::size_t k = 0; k < 8; ++k) {
    const std::uint8_t v = s[i + neighbours[k]];
    const std::uint8_t bit = static_cast<std::uint8_t>(1u << k);
    const bool axisOutside = k % 2 == 0 && v == kOutside;
    if (v <= kLinePixel) d |= bit;
    if (v <= kRidgeEnding) g |= bit;
    if (v <= kRemovedPixel || axisOutside) e |= bit;
    if (v <= kLinePixel || axisOutside) f |= bit;
    if (axisOutside) h |= bit;
  }
  const std::uint8_t qD = kThinningTable[d], qE = kThinningTable[e], qF = kThinningTable[f];
  const std::uint8_t qG = kThinningTable[g], qH = kThinningTable[h];
  auto set = [&](std::ptrdiff_t at, std::uint8_t sValue, std::uint8_t oValue) {
    s[at] = sValue;
    o[at] = oValue;
  };
  if (qD & kFlag8) {
    if (qD & kFlag4) {
      const bool changed = c > kRidgeEnding;
      if (qE & kFlag1) return set(i, kUnsettled, kValley), true;
      if (qG & kFlag4) return set(i, kRemovedPixel, kValley), true;
      set(i, kRidgeEnding, kRidgeEnding);
      return changed;
    }
    if (qD & kFlag2) {
      set(i, kRemovedPixel, kValley);
      const std::ptrdiff_t n = i + neighbours[NamedNeighbour(qD)];
      if (s[n] != kOutside) set(n, kUnsettled, kUnsettled);
      return true;
    }
    if (qD & kFlag1) {
      if (qH & kFlag4) return set(i, kUnsettled, kValley), true;
      set(i, kLinePixel, kLinePixel);
      return false;
    }
    set(i, kJunction, kJunction);
    return c > kRidgeEnding;
  }
  const std::ptrdiff_t n = i + neighbours[NamedNeighbour(qF)];
  auto keepCentre = [&] {
    set(i, kUnsettled, kValley);
    if (s[n] != kOutside) set(n, kRemovedPixel, kValley);
    return true;
  };
  auto moveCentre = [&] {
    set(i, kRemovedPixel, kValley);
    if (s[n] != kOutside) set(n, kUnsettled, kUnsettled);
    return true;
  };
  if (qE & kFlag4) {
    if (qF & kFlag4) return keepCentre();
  } else if (qE & kFlag2) {
    if (qF & kFlag4) return keepCentre();
    if (qF & kFlag2) return moveCentre();
  } else if (qE & kFlag1) {
    if (qF & kFlag4) return keepCentre();
    if (qF & kFlag2) return moveCentre();
    if (qF & kFlag1) return set(i, kRemovedPixel, kValley), true;
  }
  set(i, kUnsettled, kUnsettled);
  return false;
}

void ThinUntilStable(Codex& codex, std::uint8_t* source, std::uint8_t* output) {
  std::uint8_t* classes = RequireThinningPlane(codex, 1, kPlanePixelClass);
  std::uint8_t* changed = codex.AcquireWorkBuffer(1, kPlaneBlockChanged);
  std::fill_n(changed, codex.LevelPixels(1), 0);
  const std::int32_t w0 = codex.LevelWidth(0), h0 = codex.LevelHeight(0);
  const std::int32_t w1 = codex.LevelWidth(1), h1 = codex.LevelHeight(1);
  const auto neighbours = NeighbourOffsets(w0);
  std::uint8_t* s = source;
  std::uint8_t* o = output;
  bool any = true;
  while (any) {
    any = false;
    for (std::int32_t y1 = 1; y1 < h1 - 1; ++y1)
      for (std::int32_t x1 = 1; x1 < w1 - 1; ++x1) {
        const std::int32_t b = y1 * w1 + x1;
        if (classes[b] != kClassNearIntegral && classes[b] != kClassUsable) continue;
        bool blockChanged = false;
        for (std::int32_t y0 = 2 * y1; y0 < std::min(h0 - 1, 2 * y1 + 2); ++y0)
          for (std::int32_t x0 = 2 * x1; x0 < std::min(w0 - 1, 2 * x1 + 2); ++x0)
            blockChanged |= ThinPixel(s, o, std::ptrdiff_t{y0} * w0 + x0, neighbours);
        changed[b] = blockChanged ? 1 : 0;
        any |= blockChanged;
      }
    for (std::int32_t y1 = 0; y1 < h1; ++y1)
      for (std::int32_t x1 = 0; x1 < w1; ++x1) {
        std::uint8_t& c = classes[y1 * w1 + x1];
        if (c & kClassUnusable) continue;
        bool quiet = true;
        for (std::int32_t dy = -1; dy <= 1; ++dy)
          for (std::int32_t dx = -1; dx <= 1; ++dx) {
            const std::int32_t x = x1 + dx, y = y1 + dy;
            if (x >= 0 && y >= 0 && x < w1 && y < h1 && changed[y * w1 + x] != 0) quiet = false;
          }
        if (quiet) c |= kClassFinished;
        else c &= static_cast<std::uint8_t>(~kClassFinished);
      }
    std::swap(s, o);
  }
  std::copy(s, s + codex.LevelPixels(0), o);
}

}  // namespace wizard77
