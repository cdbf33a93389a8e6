/*
 * Provides integer geometry for the face finder: square roots, trigonometry in whole degrees, and
 * two measures comparing rectangles. Sines, cosines, tangents and both rectangle measures carry 10
 * fraction bits, so 1024 stands for 1. The angle functions fold their input into one turn and read
 * quarter-turn tables, and the arctangents search the tangent table backwards. Intermediate
 * products are widened to 64 bits where coordinates or shifts could overflow.
 */
#include "face/finding/FinderGeometry.h"

#include <algorithm>
#include <cstdlib>

namespace Calder {
namespace {

// trunc(16 sqrt(i)).
constexpr uint8_t kSqrtTable[256] = {
    0,   16,  22,  27,  32,  35,  39,  42,  45,  48,  50,  53,  55,  57,  59,  61,  64,  65,  67,  69,  71,  73,
    75,  76,  78,  80,  81,  83,  84,  86,  87,  89,  90,  91,  93,  94,  96,  97,  98,  99,  101, 102, 103, 104,
    106, 107, 108, 109, 110, 112, 113, 114, 115, 116, 117, 118, 119, 120, 121, 122, 123, 124, 125, 126, 128, 128,
    129, 130, 131, 132, 133, 134, 135, 136, 137, 138, 139, 140, 141, 142, 143, 144, 144, 145, 146, 147, 148, 149,
    150, 150, 151, 152, 153, 154, 155, 155, 156, 157, 158, 159, 160, 160, 161, 162, 163, 163, 164, 165, 166, 167,
    167, 168, 169, 170, 170, 171, 172, 173, 173, 174, 175, 176, 176, 177, 178, 178, 179, 180, 181, 181, 182, 183,
    183, 184, 185, 185, 186, 187, 187, 188, 189, 189, 190, 191, 192, 192, 193, 193, 194, 195, 195, 196, 197, 197,
    198, 199, 199, 200, 201, 201, 202, 203, 203, 204, 204, 205, 206, 206, 207, 208, 208, 209, 209, 210, 211, 211,
    212, 212, 213, 214, 214, 215, 215, 216, 217, 217, 218, 218, 219, 219, 220, 221, 221, 222, 222, 223, 224, 224,
    225, 225, 226, 226, 227, 227, 228, 229, 229, 230, 230, 231, 231, 232, 232, 233, 234, 234, 235, 235, 236, 236,
    237, 237, 238, 238, 239, 240, 240, 241, 241, 242, 242, 243, 243, 244, 244, 245, 245, 246, 246, 247, 247, 248,
    248, 249, 249, 250, 250, 251, 251, 252, 252, 253, 253, 254, 254, 255};

// trunc(1024 sin k) and trunc(1024 cos k) in single precision, k = 0..89.
constexpr int32_t kSin[90] = {
    0,   17,  35,  53,  71,  89,  107, 124, 142, 160, 177, 195, 212, 230, 247, 265, 282, 299,
    316, 333, 350, 366, 383, 400, 416, 432, 448, 464, 480, 496, 512, 527, 542, 557, 572, 587,
    601, 616, 630, 644, 658, 671, 685, 698, 711, 724, 736, 748, 760, 772, 784, 795, 806, 817,
    828, 838, 848, 858, 868, 877, 886, 895, 904, 912, 920, 928, 935, 942, 949, 955, 962, 968,
    973, 979, 984, 989, 993, 997, 1001, 1005, 1008, 1011, 1014, 1016, 1018, 1020, 1021, 1022, 1023, 1023};
// Not a mirror of kSin: truncation leaves kCos[60] at 511 while kSin[30] is 512, so neither table
// can replace the other without changing results.
constexpr int32_t kCos[90] = {
    1024, 1023, 1023, 1022, 1021, 1020, 1018, 1016, 1014, 1011, 1008, 1005, 1001, 997, 993, 989, 984, 979,
    973,  968,  962,  955,  949,  942,  935,  928,  920,  912,  904,  895,  886,  877, 868, 858, 848, 838,
    828,  817,  806,  795,  784,  772,  760,  748,  736,  724,  711,  698,  685,  671, 658, 644, 630, 616,
    601,  587,  572,  557,  542,  527,  511,  496,  480,  464,  448,  432,  416,  400, 383, 366, 350, 333,
    316,  299,  282,  265,  247,  230,  212,  195,  177,  160,  142,  124,  107,  89,  71,  53,  35,  17};
// trunc(1024 tan k), k = 0..89; entry 89 holds 58664, the value callers rely on.
constexpr int32_t kTan[90] = {
    0,    17,   35,   53,   71,   89,   107,  125,  143,  162,  180,   199,   217,   236,   255,
    274,  293,  313,  332,  352,  372,  393,  413,  434,  455,  477,   499,   521,   544,   567,
    591,  615,  639,  664,  690,  717,  743,  771,  800,  829,  859,   890,   922,   954,   988,
    1024, 1060, 1098, 1137, 1177, 1220, 1264, 1310, 1358, 1409, 1462,  1518,  1576,  1638,  1704,
    1773, 1847, 1925, 2009, 2099, 2195, 2299, 2412, 2534, 2667, 2813,  2973,  3151,  3349,  3571,
    3821, 4107, 4435, 4817, 5268, 5807, 6465, 7286, 8339, 9742, 11704, 14643, 19539, 29323, 58664};

int32_t FoldTo360(int32_t a) {
  if (a >= 360) return a % 360;
  // Adds enough whole turns to reach 0..359: -1 gives 359, -360 gives 0 and -361 gives 359. The
  // 64-bit step lets the lowest int32_t be negated.
  if (a < 0) return static_cast<int32_t>(a + int64_t{360} * ((-(int64_t{a} + 1)) / 360 + 1));
  return a;
}

int64_t Square(int64_t v) { return v * v; }

}  // namespace

// Returns the square root rounded down. Small values come from the table alone, while larger ones
// refine a table estimate with Newton steps.
uint32_t TableISqrt(uint32_t v) {
  const auto t = [](uint32_t i) { return static_cast<uint32_t>(kSqrtTable[i]); };
  uint32_t r;
  if (v < 256) return t(v) >> 4;
  if (v < (1u << 16)) {
    if (v < (1u << 10)) r = t(v >> 2) >> 3;
    else if (v < (1u << 12)) r = t(v >> 4) >> 2;
    else if (v < (1u << 14)) r = t(v >> 6) >> 1;
    else r = t(v >> 8);
    // Rounds the truncated estimate up so that the final test can correct it downwards. For 1000,
    // t(250) >> 3 is 31, r becomes 32, and 32 x 32 > 1000 brings it back to 31.
    r += 1;
  } else if (v < (1u << 24)) {
    uint32_t g;
    if (v < (1u << 18)) g = t(v >> 10) * 2;
    else if (v < (1u << 20)) g = t(v >> 12) * 4;
    else if (v < (1u << 22)) g = t(v >> 14) * 8;
    else g = t(v >> 16) * 16;
    // One Newton step. For 100000, g = 157 x 2 = 314, the average with 100000 / 314 = 318 gives
    // 316, and 316 x 316 = 99856 fits. The table index is at least 64 here, so g is never 0.
    r = (v / g + g + 1) >> 1;
  } else {
    // 65535 squared is 0xFFFE0001, so the root is 65535 from there up.
    if (v > 0xFFFE0000u) return 65535;
    uint32_t g;
    if (v < (1u << 26)) g = t(v >> 18) * 32;
    else if (v < (1u << 28)) g = t(v >> 20) * 64;
    else if (v < (1u << 30)) g = t(v >> 22) * 128;
    else g = t(v >> 24) * 256;
    const uint32_t h = (v / g + g + 1) >> 1;
    // A second step, because the table's 8 bits are too coarse for roots of this size after one.
    r = (v / h + h + 1) >> 1;
  }
  // The estimate may be one too high. The square is taken in 64 bits because 65536 squared would
  // wrap to 0.
  return static_cast<uint64_t>(r) * r > v ? r - 1 : r;
}

int32_t FinderSinDeg(int32_t degrees) {
  const int32_t a = FoldTo360(degrees);
  if (a < 90) return kSin[a];
  // The second quadrant reads the cosine table, so 150 degrees gives 511 although 30 degrees gives
  // 512.
  if (a < 180) return kCos[a - 90];
  if (a < 270) return -kSin[a - 180];
  return -kCos[a - 270];
}

int32_t FinderCosDeg(int32_t degrees) {
  const int32_t a = FoldTo360(degrees);
  if (a < 90) return kCos[a];
  if (a < 180) return -kSin[a - 90];
  if (a < 270) return -kCos[a - 180];
  return kSin[a - 270];
}

// Maps a tangent with 10 fraction bits to the nearest whole degree from 0 to 90.
int32_t ArcTanDeg(int32_t ratio) {
  if (ratio > kTan[89]) return 90;
  int32_t lo = 0, hi = 89;
  while (hi > lo + 1) {
    const int32_t mid = (lo + hi) >> 1;
    if (kTan[mid] == ratio) return mid;
    if (kTan[mid] < ratio) lo = mid;
    else hi = mid;
  }
  // Picks the closer neighbour, and the lower one on a tie: 600 lies between 591 and 615, so the
  // result is 30.
  return kTan[hi] - ratio >= ratio - kTan[lo] ? lo : hi;
}

int32_t ArcTan2Deg(int32_t y, int32_t x) {
  // Handled first to avoid dividing by zero; the point (0, 0) gives 90.
  if (x == 0) return y < 0 ? 270 : 90;
  if (y == 0) return x > 0 ? 0 : 180;
  // The shift wraps in 32 bits; the division is taken in 64.
  const auto shifted = static_cast<int32_t>(static_cast<uint32_t>(y) << 10);
  const int64_t r = std::llabs(static_cast<int64_t>(shifted) / x);
  // The comparison happens in 64 bits before the narrowing, since the quotient can reach 2^31.
  const int32_t a = r > kTan[89] ? 90 : ArcTanDeg(static_cast<int32_t>(r));
  if (y > 0) return x > 0 ? a : 180 - a;
  // A tiny negative y with positive x has a = 0 and yields 360, not 0, so callers can see both
  // ends of the turn.
  return x < 0 ? a + 180 : 360 - a;
}

int32_t SqrtQ10(int32_t v) {
  const uint32_t u = static_cast<uint32_t>(v);
  // Position of the highest set bit. Inputs 0 and 1 are taken apart because __builtin_clz is
  // undefined for 0.
  const int32_t n = u <= 1 ? 1 : 31 - __builtin_clz(u);
  const uint32_t below = u & ((1u << n) - 1u);
  const int64_t m = n >= 10 ? (below >> (n - 10)) : (below << (10 - n));
  // Base 2 logarithm with 10 fraction bits, using the bits below the top one as a straight-line
  // fraction. An input of 1024 gives 0, and then the result is exactly 1024.
  const int64_t logQ10 = static_cast<int64_t>(n - 10) * 1024 + m;
  // 372211113 / 2^29 is about 0.693, which turns the base 2 log into a natural one; halving it
  // takes the root.
  const int64_t x = ((logQ10 * 1024) * 372211113 >> 39) / 2;
  int64_t result = 1024 + x;
  if (x != 0) {
    int64_t power = x;
    // Adds the exponential series up to the fourth power, so accuracy drops away from 1024: 4096
    // gives 1024 + 709 + 245 + 56 + 9 = 2043, where the exact root is 2048.
    for (int64_t factorial : {2, 6, 24}) {
      power = (power * x) >> 10;
      const int64_t term = power / factorial;
      result += term;
      if (term == 0) break;
    }
  }
  return static_cast<int32_t>(result);
}

// Largest squared corner distance relative to the smaller squared half diagonal. Two 40 x 40
// squares 4 apart give 16 x 1024 / 800 = 20.
int32_t RectDistance(const FinderRect& a, const FinderRect& b) {
  const auto halfDiagonal = [](const FinderRect& r) {
    const int64_t cx = (static_cast<int64_t>(r.left) + r.right) / 2;
    const int64_t cy = (static_cast<int64_t>(r.top) + r.bottom) / 2;
    return Square(r.left - cx) + Square(r.top - cy);
  };
  const int64_t h = std::min(halfDiagonal(a), halfDiagonal(b));
  // A rectangle of one pixel or less in both directions can have h = 0 through the rounded centre,
  // and this return avoids the division.
  if (h == 0) return kFarRectDistance;
  // The cap is 2^21 - 1, so m x 1024 still fits int32_t when h is 1.
  const int64_t m = std::min<int64_t>(2097151, std::max({
      Square(int64_t{a.left} - b.left) + Square(int64_t{a.top} - b.top),
      Square(int64_t{a.right} - b.right) + Square(int64_t{a.top} - b.top),
      Square(int64_t{a.left} - b.left) + Square(int64_t{a.bottom} - b.bottom),
      Square(int64_t{a.right} - b.right) + Square(int64_t{a.bottom} - b.bottom)}));
  return static_cast<int32_t>(m * 1024 / h);
}

// Shared area as a fraction of the smaller rectangle: 1024 when one contains the other, and 512
// for {0, 0, 40, 40} with {20, 0, 60, 40}.
int32_t RectOverlap(const FinderRect& a, const FinderRect& b) {
  const int64_t width = int64_t{std::min(a.right, b.right)} - std::max(a.left, b.left);
  const int64_t height = int64_t{std::min(a.bottom, b.bottom)} - std::max(a.top, b.top);
  const int64_t smaller = std::min((int64_t{a.right} - a.left) * (int64_t{a.bottom} - a.top),
                                   (int64_t{b.right} - b.left) * (int64_t{b.bottom} - b.top));
  // Rectangles that merely touch have width or height 0 and do not overlap; an empty rectangle
  // also returns before the division.
  if (width < 1 || height < 1 || smaller <= 0) return 0;
  return static_cast<int32_t>(width * height * 1024 / smaller);
}

}  // namespace Calder
