#include "face/finding/FixedPoint.h"

#include <bit>
#include <cmath>

namespace Calder {
namespace {

// floor(1024 sin(i degrees)), i = 0..90.
constexpr int32_t kSine[91] = {
    0,   17,  35,  53,  71,  89,  107, 124, 142, 160, 177, 195, 212, 230, 247, 265,
    282, 299, 316, 333, 350, 366, 383, 400, 416, 432, 448, 464, 480, 496, 512, 527,
    542, 557, 572, 587, 601, 616, 630, 644, 658, 671, 685, 698, 711, 724, 736, 748,
    760, 772, 784, 795, 806, 817, 828, 838, 848, 858, 868, 877, 886, 895, 904, 912,
    920, 928, 935, 942, 949, 955, 962, 968, 973, 979, 984, 989, 993, 997, 1001, 1005,
    1008, 1011, 1014, 1016, 1018, 1020, 1021, 1022, 1023, 1023, 1024};

// floor(1024 cos(i degrees)), except entry 60, which holds 511: callers rely on it.
constexpr int32_t kCosine[91] = {
    1024, 1023, 1023, 1022, 1021, 1020, 1018, 1016, 1014, 1011, 1008, 1005, 1001, 997, 993, 989,
    984,  979,  973,  968,  962,  955,  949,  942,  935,  928,  920,  912,  904,  895, 886, 877,
    868,  858,  848,  838,  828,  817,  806,  795,  784,  772,  760,  748,  736,  724, 711, 698,
    685,  671,  658,  644,  630,  616,  601,  587,  572,  557,  542,  527,  511,  496, 480, 464,
    448,  432,  416,  400,  383,  366,  350,  333,  316,  299,  282,  265,  247,  230, 212, 195,
    177,  160,  142,  124,  107,  89,   71,   53,   35,   17,   0};

// round(1024 tanh((i - 14) / 4)): knot i sits at argument 512 i - 7168.
constexpr int32_t kSigmoidKnots[29] = {
    -1022, -1021, -1019, -1016, -1010, -1001, -987, -964, -927, -869, -780, -650, -473, -251, 0,
    251,   473,   650,   780,   869,   927,   964,  987,  1001, 1010, 1016, 1019, 1021, 1022};

// Into 0..360 as repeated subtraction of 360 above 360 and addition below 0
// would bring it: 360 and its multiples above stay 360, -360 becomes 0.
int32_t FoldDegrees(int32_t d) {
  if (d > 360) {
    const int32_t r = d % 360;
    return r == 0 ? 360 : r;
  }
  if (d < 0) {
    const int32_t r = d % 360;
    return r == 0 ? 0 : r + 360;
  }
  return d;
}

}  // namespace

int32_t SinDeg(int32_t degrees) {
  const int32_t d = FoldDegrees(degrees);
  if (d <= 90) return kSine[d];
  if (d <= 180) return kCosine[d - 90];
  if (d <= 270) return -kSine[d - 180];
  return -kCosine[d - 270];
}

int32_t CosDeg(int32_t degrees) {
  const int32_t d = FoldDegrees(degrees);
  if (d <= 90) return kCosine[d];
  if (d <= 180) return -kSine[d - 90];
  if (d <= 270) return -kCosine[d - 180];
  return kSine[d - 270];
}

int32_t ISqrt(int32_t v) {
  int64_t r = 0;
  for (int64_t b = 32768; b > 0; b >>= 1) {
    const int64_t t = r + b;
    if (t * t <= v) r = t;
  }
  return static_cast<int32_t>(r);
}

int32_t BipolarSigmoid(int32_t x) {
  if (x < -7168) return -1024;
  if (x > 7168) return 1024;
  const int32_t u = x + 7168;
  const int32_t i = u >> 9;
  const int32_t f = u - 512 * i;
  if (f == 0) return kSigmoidKnots[i];
  return ((512 - f) * kSigmoidKnots[i] + f * kSigmoidKnots[i + 1]) >> 9;
}

int32_t FloorLog2(uint32_t v) { return 31 - std::countl_zero(v); }

float SqrtF(float v) { return static_cast<float>(std::sqrt(static_cast<double>(v))); }

}  // namespace Calder
