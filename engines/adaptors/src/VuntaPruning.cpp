/*
 * Reorders minutia records so that the ones worth keeping come first, then tells the caller how
 * many to keep. SortAndTrimVuntaMinutiae copies the view's records into the caller's buffer, works
 * out one 64-bit key per record from spacing, quality or distance, and has a selection sort swap
 * records, keys and the optional side arrays together. Keys belong to records by index alone, so
 * all of them are computed before the first swap. Nothing is erased: the buffer still holds the
 * whole set afterwards, and the return value marks where the kept part stops.
 */
#include "rqf/VuntaPruning.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "rqf/RqFFormat.h"

namespace rqf {

namespace {

constexpr std::size_t kExtraSize = 18;

// Widened to 64 bits, so that the difference of two 32-bit coordinates cannot overflow.
std::int64_t X(const std::uint8_t* records, int i) { return ReadI32(records + std::size_t(i) * kVuntaMinutiaSize); }
std::int64_t Y(const std::uint8_t* records, int i) { return ReadI32(records + std::size_t(i) * kVuntaMinutiaSize + 4); }

// The blocks must not overlap, as std::swap_ranges demands; the sort therefore skips i == j.
void SwapBlocks(std::uint8_t* base, std::size_t size, int i, int j) {
  std::swap_ranges(base + std::size_t(i) * size, base + std::size_t(i + 1) * size, base + std::size_t(j) * size);
}

// For an offset of (3, -4) kinds 0 to 3 give 7, 5, 4 and 3. Another kind throws.
std::int64_t CentreDistance(std::int64_t dx, std::int64_t dy, int kind) {
  dx = dx < 0 ? -dx : dx;
  dy = dy < 0 ? -dy : dy;
  switch (kind) {
    case 0:
      return dx + dy;
    case 1: {
      const float fx = float(dx), fy = float(dy);
      const float d = std::sqrt(fx * fx + fy * fy);
      // The root is cut to a whole number. The bound comes first because converting a float beyond
      // the 64-bit range is undefined.
      return d < 9.2e18f ? std::int64_t(d) : INT64_MAX / 4;
    }
    case 2:
      return std::max(dx, dy);
    case 3:
      return std::min(dx, dy);
  }
  throw std::invalid_argument("Minutia pruning: distance kind " + std::to_string(kind) + " is not 0 to 3");
}

}  // namespace

// Strict comparison picks the earliest of equal keys, but the swap throws the displaced record
// back, so ties can change order: ascending keys 2, 2, 1 leave the two 2s reversed. Code that must
// reproduce this order needs the same swaps, not a stable sort.
int SortVuntaMinutiaeOnParameter(std::uint8_t* records, int n, std::uint8_t* neighbours, std::uint8_t* extra,
                                 std::int64_t* keys, bool ascending) {
  for (int i = 0; i < n; ++i) {
    int j = i;
    for (int k = i + 1; k < n; ++k)
      if (ascending ? keys[k] < keys[j] : keys[k] > keys[j]) j = k;
    if (j == i) continue;
    SwapBlocks(records, kVuntaMinutiaSize, i, j);
    if (neighbours) SwapBlocks(neighbours, 8, i, j);
    if (extra) SwapBlocks(extra, kExtraSize, i, j);
    std::swap(keys[i], keys[j]);
  }
  return 0;
}

// The measure is the sum of the distances to the three nearest other minutiae, each distance being
// the larger of the x and y differences. From (0, 0) to (10, 0), (0, 30) and (100, 100) it is 10 +
// 30 + 100 = 140. Isolated minutiae score high.
int CalculateQuality(const std::uint8_t* records, int n, std::int64_t* spacing) {
  for (int i = 0; i < n; ++i) {
    std::uint64_t kept[3] = {UINT64_MAX, UINT64_MAX, UINT64_MAX};
    int count = 0;
    for (int j = 0; j < n; ++j) {
      if (j == i) continue;
      const std::uint64_t d =
          std::uint64_t(std::max(std::llabs(X(records, j) - X(records, i)), std::llabs(Y(records, j) - Y(records, i))));
      int at = 0;
      while (at < 3 && kept[at] < d) ++at;
      if (at == 3) continue;
      for (int k = 2; k > at; --k) kept[k] = kept[k - 1];
      kept[at] = d;
      ++count;
    }
    std::int64_t sum = 0;
    // With fewer than three other minutiae the unused entries still hold UINT64_MAX; stopping at
    // count keeps them out of the sum, and a lone minutia gets 0.
    for (int k = 0; k < std::min(count, 3); ++k) sum += std::int64_t(kept[k]);
    spacing[i] = sum;
  }
  return 0;
}

// Returns -1 for an empty set and leaves x and y as they were.
int FindVuntaCenterOfMass(const std::uint8_t* records, int n, std::uint16_t& x, std::uint16_t& y) {
  if (n <= 0) return -1;
  std::uint32_t sx = 0, sy = 0;
  for (int i = 0; i < n; ++i) {
    sx += std::uint32_t(X(records, i));
    sy += std::uint32_t(Y(records, i));
  }
  // Adding n / 2 rounds to nearest: x values 0, 10, 0, 100 give (110 + 2) / 4 = 28.
  x = std::uint16_t((sx + std::uint32_t(n) / 2) / std::uint32_t(n));
  y = std::uint16_t((sy + std::uint32_t(n) / 2) / std::uint32_t(n));
  return 0;
}

int GetVuntaCore(const VuntaView& view, std::uint16_t& x, std::uint16_t& y, std::uint8_t& direction, bool& hasCore,
                 bool& hasDirection) {
  x = y = 0;
  direction = 0;
  hasCore = hasDirection = false;
  const std::uint8_t* reference = nullptr;
  for (int k = 0; k < view.integralCount; ++k) {
    const std::uint8_t* r = view.integrals + std::size_t(k) * kVuntaIntegralSize;
    // No break, so the last reference point wins.
    if (r[kVuntaKindAt] == kVuntaReference) reference = r;
  }
  // A zero in either coordinate counts as no core, and the centre of mass is used instead.
  if (reference && ReadI32(reference) != 0 && ReadI32(reference + 4) != 0) {
    hasCore = true;
    x = std::uint16_t(ReadI32(reference));
    y = std::uint16_t(ReadI32(reference + 4));
    for (int k = 0; k < view.integralCount; ++k) {
      const std::uint8_t* r = view.integrals + std::size_t(k) * kVuntaIntegralSize;
      if (r[kVuntaKindAt] != kVuntaReference && ReadI32(r) == ReadI32(reference) &&
          ReadI32(r + 4) == ReadI32(reference + 4)) {
        hasDirection = true;
        // A direction is taken only from another point lying exactly on the reference point.
        // Integer division halves the byte: 45 gives 90 / 4 = 22.
        direction = std::uint8_t(2 * r[kVuntaDirectionAt] / 4);
        break;
      }
    }
  } else if (view.minutiaCount > 0) {
    FindVuntaCenterOfMass(view.minutiae, view.minutiaCount, x, y);
  }
  return 0;
}

void TrimmedMinutiaCentre(const std::uint8_t* records, int n, int& x, int& y) {
  if (n <= 0) return;
  std::int64_t loX = X(records, 0), hiX = loX, loY = Y(records, 0), hiY = loY;
  for (int i = 1; i < n; ++i) {
    loX = std::min(loX, X(records, i)), hiX = std::max(hiX, X(records, i));
    loY = std::min(loY, Y(records, i)), hiY = std::max(hiY, Y(records, i));
  }
  // The margin is 5 percent of the extent plus 10, cut to a whole number: x from 0 to 101 gives
  // 111 * 5 / 100 = 5, so 5 to 96 counts. An extent below 10 has margin 0.
  const std::int64_t mx = (hiX - loX + 10) * 5 / 100, my = (hiY - loY + 10) * 5 / 100;
  const std::int64_t left = loX + mx, right = hiX - mx, top = loY + my, bottom = hiY - my;
  std::int64_t sx = 0, sy = 0, k = 0;
  for (int i = 0; i < n; ++i) {
    const std::int64_t px = X(records, i), py = Y(records, i);
    if (px >= left && px <= right && py >= top && py <= bottom) sx += px, sy += py, ++k;
  }
  if (k > 0) {
    x = int((sx + k / 2) / k);
    y = int((sy + k / 2) / k);
  } else {
    // Reached when no minutia lies inside on both axes, as with two points at x 0 and 100; the
    // middle of the box stands in.
    x = int((left + right) / 2);
    y = int((top + bottom) / 2);
  }
}

int SortAndTrimVuntaMinutiae(const VuntaView& view, std::uint8_t* out, int maxMinutiae, std::uint8_t* neighbours,
                             std::uint8_t* extra, int method, const PruningSettings& settings) {
  const int n = std::max(view.minutiaCount, 0);
  // The whole set is copied before the method is checked, so out needs room for minutiaCount
  // records even when maxMinutiae is smaller, and it is filled even when -1 is returned.
  if (n > 0) std::memcpy(out, view.minutiae, std::size_t(n) * kVuntaMinutiaSize);
  if (method < 0 || method > kByCombinedScore) return -1;
  std::vector<std::int64_t> keys(static_cast<std::size_t>(n));
  switch (method) {
    case kBySpacing:
      CalculateQuality(out, n, keys.data());
      SortVuntaMinutiaeOnParameter(out, n, neighbours, extra, keys.data(), false);
      break;
    case kByQuality:
      for (int i = 0; i < n; ++i) keys[std::size_t(i)] = out[std::size_t(i) * kVuntaMinutiaSize + kVuntaQualityAt];
      SortVuntaMinutiaeOnParameter(out, n, neighbours, extra, keys.data(), false);
      break;
    case kByCentreOfMass:
    case kByCore: {
      std::uint16_t cx = 0, cy = 0;
      if (method == kByCentreOfMass) {
        FindVuntaCenterOfMass(out, n, cx, cy);
      } else {
        std::uint8_t direction = 0;
        bool hasCore = false, hasDirection = false;
        GetVuntaCore(view, cx, cy, direction, hasCore, hasDirection);
      }
      for (int i = 0; i < n; ++i) {
        const std::int64_t dx = X(out, i) - cx, dy = Y(out, i) - cy;
        // Squared distance orders the same as distance, so no root is taken.
        keys[std::size_t(i)] = dx * dx + dy * dy;
      }
      SortVuntaMinutiaeOnParameter(out, n, neighbours, extra, keys.data(), true);
      break;
    }
    case kByCombinedScore: {
      // Each minutia's score depends on its own spacing and position only, so
      // picking the best remaining score per position is this selection sort.
      CalculateQuality(out, n, keys.data());
      int cx = 0, cy = 0;
      TrimmedMinutiaCentre(out, n, cx, cy);
      const std::int64_t w = settings.qualityWeight, base = settings.distanceBase;
      for (int i = 0; i < n; ++i) {
        const std::int64_t q = keys[std::size_t(i)];
        // An invalid distance kind throws here, before the sort, so out is then still in input
        // order and the side arrays are untouched.
        const std::int64_t d = CentreDistance(X(out, i) - cx, Y(out, i) - cy, settings.distanceKind);
        // With q = 140, d = 4 and base = 400, a weight of -4 gives 560 + 400 - 4 = 956, a weight
        // of 4 gives 4 * 396 + 140 = 1724, and 0 gives 140000 / 5 = 28000. The + 1 prevents
        // division by zero at the centre.
        keys[std::size_t(i)] = w < 0 ? -w * q + base - d : w > 0 ? w * (base - d) + q : q * 1000 / (d + 1);
      }
      SortVuntaMinutiaeOnParameter(out, n, neighbours, extra, keys.data(), false);
      break;
    }
  }
  return std::min(n, maxMinutiae);
}

}  // namespace rqf
