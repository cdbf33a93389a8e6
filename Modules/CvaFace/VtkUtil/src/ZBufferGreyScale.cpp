/*
 * Maps a z-buffer to grey bytes in three passes: find the range, count depths in bins, then
 * convert each pixel along a line. Though const, apply stores the line's ends in mutable members
 * and reads them back in its last pass, so one object serves one call at a time.
 */
#include "ZBufferGreyScale.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kqvut {

namespace {

constexpr unsigned binsC = 256;

// A fraction of a count as the unsigned count it is compared as (a negative
// fraction never being reached).
std::uint32_t countOf(double countA) {
  // The clamp keeps the integer cast in range; -5.2 becomes -5 and wraps to 4294967291.
  return std::uint32_t(std::int64_t(std::trunc(std::clamp(countA, -4.0e9, 4.0e9))));
}

}  // namespace

// apply divides by lo - hi, so equal fractions are ruled out here.
bool ZBufferGreyScale::usable(float loA, float hiA) { return std::isfinite(loA) && std::isfinite(hiA) && loA != hiA; }

void ZBufferGreyScale::apply(const float* zA, unsigned widthA, unsigned heightA, std::uint8_t* outA) const {
  const std::size_t n = std::size_t(widthA) * heightA;
  if (n == 0) return;
  const auto [lowest, highest] = std::minmax_element(zA, zA + n);
  const double zmin = *lowest, zmax = *highest;
  if (!(zmax > zmin)) {
    z0M = z1M = zmin;
    std::memset(outA, 255, n);
    return;
  }
  const double bin = (zmax - zmin) / binsC;
  std::uint32_t histogram[binsC] = {};
  // zmax itself falls on index 256 and is moved into the last bin, 255.
  for (std::size_t j = 0; j < n; ++j)
    ++histogram[std::min<std::size_t>(std::size_t((zA[j] - zmin) / bin), binsC - 1)];
  const std::uint32_t front = std::uint32_t(n - histogram[binsC - 1]);
  const std::uint32_t lowCount = countOf(double(front) * loM), highCount = countOf(double(front) * hiM);
  double zLow = zmin - 1, zHigh = zmin - 1;
  bool lowSet = false, highSet = false;
  std::uint32_t sum = 0;
  for (unsigned i = 0; i < binsC; ++i) {
    sum += histogram[i];
    if (!lowSet && sum >= lowCount) zLow = zmin + i * bin, lowSet = true;
    if (!highSet && sum >= highCount) zHigh = zmin + i * bin, highSet = true;
  }
  // Equal depths would make z0M and z1M coincide, so the full range takes over.
  if (zLow == zHigh) zLow = zmin, zHigh = zmax;
  const double lo = loM, hi = hiM;
  // With lo 0.25 at depth 0.4 and hi 0.75 at 0.6, the line gives z0M 0.3 and z1M 0.7, so 0.4 maps
  // to grey 63.
  z0M = zHigh + (zLow - zHigh) * (0 - hi) / (lo - hi);
  z1M = zLow + (zHigh - zLow) * (1 - lo) / (hi - lo);
  for (std::size_t j = 0; j < n; ++j) {
    const double z = zA[j];
    std::uint8_t grey;
    if (z <= z0M)
      grey = 0;
    else if (z >= z1M)
      grey = 255;
    else
      grey = std::uint8_t(std::min(255.0, std::trunc((z - z0M) * 255 / (z1M - z0M))));
    // j counts from the bottom row: at width 4 and height 3, j 0 goes to byte 8.
    outA[(heightA - 1 - j / widthA) * std::size_t(widthA) + j % widthA] = grey;
  }
}

}  // namespace kqvut
