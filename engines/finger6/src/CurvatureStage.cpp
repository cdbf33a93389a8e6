#include <algorithm>
#include <array>
#include <cstdlib>

#include "finger6/extract/Codex.h"
#include "finger6/extract/FixedPoint.h"
#include "finger6/extract/ReliabilityStage.h"
#include "finger6/extract/Walks.h"

namespace finger6 {
namespace {

constexpr int kCurvatureLevel = 3;

// a - b with both in 0..359, folded to -90..90; +90 folds to -90.
std::int32_t BendDeviation(std::int32_t a, std::int32_t b) {
  const std::int32_t d = NormaliseAngle(a) - NormaliseAngle(b);
  if (std::abs(d) < 90) {
    return d;
  }
  if (std::abs(d) >= 270) {
    return d > 0 ? d - 360 : d + 360;
  }
  return d > 0 ? d - 180 : d + 180;
}

// Angle wrapped into -180..180.
std::int32_t Wrap180(std::int32_t a) {
  a = NormaliseAngle(a);
  return a > 180 ? a - 360 : a;
}

// Mean orientation of the neighbours ahead (sign +1) or behind (-1).
struct HalfMean {
  std::int64_t x = 0, y = 0;
  void Add(std::int32_t weight, std::int32_t e, std::int32_t s) {
    if (weight > 0) {
      x += Round13(static_cast<std::int64_t>(Cos2Deg(e)) * s * weight);
      y += Round13(static_cast<std::int64_t>(Sin2Deg(e)) * s * weight);
    }
  }
  std::int32_t Orientation(std::int32_t own) const {
    if (x == 0 && y == 0) {
      return own;
    }
    return VectorDirection(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)) / 2;
  }
};

}  // namespace

void RunCurvatureStage(Codex& codex, int lowest) {
  if (codex.WorkBuffer(36, kCurvatureLevel) == nullptr) {
    RunRefinementStage(codex, 1);
  }
  if (codex.WorkBuffer(112, kCurvatureLevel) == nullptr) {
    codex.Fail(-5);
  }
  lowest = std::clamp(lowest, 0, kCurvatureLevel);
  codex.BeginStage(13);
  ToneCurve& tone = codex.tone;
  static constexpr std::array<CurvePoint, 3> kPoints{{{0, 0}, {42, 42}, {90, 90}}};
  tone.AngleCurveFromPoints(kPoints);
  tone.SmoothAngleTable(1);
  std::array<std::int32_t, 91> bendWeight{};
  for (int k = 0; k <= 90; ++k) {
    bendWeight[k] = 2 * tone.angleTable[90 + k];
  }

  const Level& g3 = codex.level(kCurvatureLevel);
  const int w3 = g3.width;
  const std::uint8_t* o36 = codex.WorkBuffer(36, kCurvatureLevel);
  const std::uint8_t* s112 = codex.WorkBuffer(112, kCurvatureLevel);
  std::uint8_t* bend = codex.AcquireWorkBuffer(240, kCurvatureLevel);
  std::array<std::uint8_t*, kLevels> c49{}, side{}, copy{};
  for (int k = lowest; k <= kCurvatureLevel; ++k) {
    c49[k] = codex.AcquireWorkBuffer(49, k);
    side[k] = codex.AcquireWorkBuffer(48, k);
    if (k < kCurvatureLevel) {
      copy[k] = codex.AcquireWorkBuffer(241, k);
    }
  }

  codex.RunLevelPass(0, kCurvatureLevel, [&](int x, int y, bool) {
    const int i = y * w3 + x;
    const std::int32_t o = o36[i];
    HalfMean ahead, behind;
    codex.WalkNeighbourRing(kCurvatureLevel, 0, x, y, [&](int, int a, int px, int py) {
      const int j = py * w3 + px;
      ahead.Add(Cos64(Wrap180(o - a)), o36[j], s112[j]);
      behind.Add(Cos64(Wrap180(o + 180 - a)), o36[j], s112[j]);
    });
    const std::int32_t o1 = ahead.Orientation(o), o2 = behind.Orientation(o);
    const bool towardMinus = BendDeviation(o1, o) - BendDeviation(o2, o) < 1;
    bend[i] = static_cast<std::uint8_t>(NormaliseAngle(towardMinus ? o - 90 : o + 90) / 2);
    c49[kCurvatureLevel][i] = static_cast<std::uint8_t>(AcuteAngleBetween(o, o2) + AcuteAngleBetween(o, o1));
  });

  codex.RunLevelPass(0, kCurvatureLevel, [&](int x, int y, bool) {
    const int i = y * w3 + x;
    const std::int32_t b = bend[i];
    std::array<std::int64_t, 8> sums{};
    std::int64_t n = 0;
    codex.WalkNeighbourRing(kCurvatureLevel, 0, x, y, [&](int, int, int px, int py) {
      const std::int32_t v = bend[py * w3 + px];
      for (int k = 0; k < 8; ++k) {
        std::int32_t g = std::abs(NormaliseAngle(2 * b + 45 * k) - (2 * v) % 360);
        if (g >= 180) {
          g = 360 - g;
        }
        sums[k] += bendWeight[g / 2];
      }
      ++n;
    });
    // A level one pixel wide visits nothing: the curvature stays.
    if (n > 0 && *std::min_element(sums.begin(), sums.end()) / n > 45) {
      c49[kCurvatureLevel][i] = 0;
    }
    side[kCurvatureLevel][i] = Wrap180(2 * b - o36[i]) >= 0 ? 1 : 0;
  });

  for (int k = kCurvatureLevel; k > lowest; --k) {
    const int wk = codex.level(k).width;
    const Level& f = codex.level(k - 1);
    std::uint8_t c = 0, s = 0;
    codex.RunBlockPass(
        0, k, k - 1,
        [&](int x, int y, bool) {
          c = c49[k][y * wk + x];
          s = side[k][y * wk + x];
          return true;
        },
        [&](int fx, int fy, bool) {
          const int i = fy * f.width + fx;
          side[k - 1][i] = s;
          c49[k - 1][i] = copy[k - 1][i] = c;
        },
        [](int, int, bool) {});
    codex.RunLevelPass(1, k - 1, [&](int x, int y, bool inside) {
      if (inside) {
        c49[k - 1][y * f.width + x] = static_cast<std::uint8_t>(BinomialMean3x3(copy[k - 1], f.width, x, y));
      }
    });
  }

  for (int k = lowest; k <= kCurvatureLevel; ++k) {
    codex.ReleaseWorkBuffer(240, k);
    codex.ReleaseWorkBuffer(241, k);
  }
}

}  // namespace finger6
