/*
 * Rates how well the level-0 gradients of each level-3 block agree with the direction expected
 * there, and spreads the result as smoothed orientation and reliability maps down to a chosen
 * level. Gradient planes become direction and magnitude bytes, whose histogram sets the reference
 * for the weight curves; ReliabilityBlocks turns each block into a vector, and SmoothDownPyramid
 * averages the vectors level by level. The codex carries the buffers and the tone tables between
 * the steps, so their order matters. The kept gradients and the magnitude reference stay behind
 * for the refinement stage. The angle and 3 x 3 mean helpers are shared with other stages.
 */
#include "finger6/extract/ReliabilityStage.h"
#include "finger6/extract/SingularStages.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include "finger6/extract/Codex.h"
#include "finger6/extract/FixedPoint.h"
#include "finger6/extract/Walks.h"
#include "GradientAgreement.h"

namespace finger6 {
namespace {

constexpr int kReliabilityLevel = 3;

// The squared sine scaled by 8192, for whole degrees from 0 to 90 and built on first use: 30
// degrees gives 2048, 90 gives 8192. Callers have to fold their angle into that range first.
const std::array<std::int32_t, 91>& SineSquaredTable() {
  static const std::array<std::int32_t, 91> table = [] {
    std::array<std::int32_t, 91> t{};
    for (int a = 0; a <= 90; ++a) {
      const double s = std::sin(a * 3.14159265358979323846 / 180.0);
      t[a] = static_cast<std::int32_t>(std::lround(8192.0 * s * s));
    }
    return t;
  }();
  return table;
}

}  // namespace

// Gives m times the squared sine, with the sign of the sine itself. The angle is folded into 0 to
// 90 for the table, and the half turn from 180 on is negated: 210 degrees with m = 100 folds to 30
// and gives -25.
std::int32_t SquaredSineWeight(std::int32_t degrees, std::int32_t m) {
  const std::int32_t a = NormaliseAngle(degrees);
  const std::int32_t folded = a % 180 <= 90 ? a % 180 : 180 - a % 180;
  const std::int32_t entry = SineSquaredTable()[folded];
  return Round13(static_cast<std::int64_t>(m) * (a < 180 ? entry : -entry));
}

// Treats both angles as undirected lines, so the result lies between 0 and 90 and a half turn
// makes no difference. For 10 and 350 the difference 340 gives 20; for 10 and 200 the difference
// 190 gives 10.
std::int32_t AcuteAngleBetween(std::int32_t a, std::int32_t b) {
  const std::int32_t d = std::abs(NormaliseAngle(a) - NormaliseAngle(b));
  if (d < 90) {
    return d;
  }
  if (d < 180) {
    return 180 - d;
  }
  return d < 270 ? d - 180 : 360 - d;
}

// The weights 4, 2 and 1 add up to 16, and the 8 rounds the shift to nearest, so a flat area keeps
// its value. All eight neighbours are read without a bounds check: x and y must be at least one
// pixel away from each edge.
std::int32_t BinomialMean3x3(const std::uint8_t* b, int w, int x, int y) {
  const std::uint8_t* c = b + static_cast<std::ptrdiff_t>(y) * w + x;
  return (4 * c[0] + 2 * (c[-1] + c[1] + c[-w] + c[w]) + c[-w - 1] + c[-w + 1] + c[w - 1] + c[w + 1] + 8) >> 4;
}

namespace {

// Weights of the four neighbour pairs (0, 45, 90, 135 degrees) around orientation o.
std::array<std::int32_t, 4> PairWeights(std::int32_t o) {
  std::array<std::int32_t, 4> g{};
  for (int k = 0; k < 4; ++k) {
    // A pair lying along o gets the full 32, the same as the centre pixel, and a pair across it
    // gets 0. For o = 0 the left and right neighbours count fully and those above and below drop
    // out.
    g[std::size_t(k)] = ScaledCosine(AcuteAngleBetween(45 * k, o), 32);
  }
  return g;
}

}  // namespace

namespace {

OrientedWeights MakeOrientedWeights(std::int32_t o) {
  OrientedWeights w;
  w.g = PairWeights(o);
  // Each weight serves two opposite pixels, hence the doubling; the 32 is the centre's own weight
  // and keeps the total above zero.
  w.total = 2 * (w.g[0] + w.g[1] + w.g[2] + w.g[3]) + 32;
  // The divisor is twice the total because the rounded mean is (2 * sum + total) / (2 * total), as
  // in OrientedMean3x3Plain.
  w.byTwiceTotal = SmallDivisor(2 * w.total);
  return w;
}

}  // namespace

std::int32_t OrientedMean3x3Plain(std::int32_t o, const std::uint8_t* b, int w, int x, int y) {
  const std::array<std::int32_t, 4> g = PairWeights(o);
  const std::uint8_t* c = b + static_cast<std::ptrdiff_t>(y) * w + x;
  // Rows run downwards, so the 45 degree pair is lower right with upper left, and the 135 degree
  // pair lower left with upper right.
  const std::int64_t sum = 32 * c[0] + g[0] * (c[-1] + c[1]) + g[1] * (c[w + 1] + c[-w - 1]) +
                           g[2] * (c[w] + c[-w]) + g[3] * (c[w - 1] + c[-w + 1]);
  const std::int64_t total = 2 * (g[0] + g[1] + g[2] + g[3]) + 32;
  return static_cast<std::int32_t>((2 * sum + total) / (2 * total));
}

// Covers all 256 byte values, not just 0 to 179, so an orientation byte can be used as an index
// without a check. Angles a half turn apart share their weights: entry 200 equals entry 20.
const std::array<OrientedWeights, 256>& OrientedWeightsByByte() {
  static const std::array<OrientedWeights, 256> byByte = [] {
    std::array<OrientedWeights, 256> t{};
    for (int a = 0; a < 256; ++a) t[std::size_t(a)] = MakeOrientedWeights(a);
    return t;
  }();
  return byByte;
}

std::int32_t OrientedMean3x3(std::int32_t o, const std::uint8_t* b, int w, int x, int y) {
  if (o < 0 || o >= 256) return OrientedMean3x3Plain(o, b, w, x, y);
  return OrientedWeightsByByte()[std::size_t(o)].Mean(b + static_cast<std::ptrdiff_t>(y) * w + x, w);
}

std::int32_t GradientWeights::operator()(std::uint8_t magnitude) const {
  // Rescales the magnitude so that the reference p lands at the top of the curve: with p = 64,
  // magnitude 16 reads entry 64, and anything from 64 up reads entry 255. p must not be 0.
  const std::int32_t u = std::min(magnitude * 256 / p, 255);
  return (scaleB * curveA[u]) >> 8;
}

// The share of e2 in the total energy becomes an angle from 0 to q, and the result falls with its
// cosine. With q = 90, e1 = 100, e2 = 200 and w4 = 100 the angle is 60, giving 50 + 7 = 57. A
// smaller q leaves more of w4 when e2 dominates. With no energy at all the angle is 0.
std::int32_t BlockReliability(std::int64_t e1, std::int64_t e2, std::int32_t q, std::int32_t w4) {
  std::int64_t den = e1 + e2;
  if (den == 0) {
    den = 1;
  }
  const auto t = static_cast<std::int32_t>(q * e2 / den);
  return ScaledCosine(t, w4) + 7;
}

namespace {

// Both pointers refer to level-0 scratch buffers held by the codex and are valid only until
// RunReliabilityStage releases them.
struct GradientMaps {
  std::uint8_t *dir, *mag;
};

// Level-0 gradient direction / 2 and magnitude, border 0, counted in the
// histogram; kept for the refinement stage.
GradientMaps LevelZeroGradients(Codex& codex, ToneCurve& tone) {
  const Level& g0 = codex.level(0);
  const int w0 = g0.width, h0 = g0.height;
  const std::int16_t* hPlane = codex.Plane(0);
  const std::int16_t* vPlane = codex.Plane(2);
  std::uint8_t* dir = codex.AcquireOverwrittenBuffer(0, WorkKey::ScratchD);
  std::uint8_t* mag = codex.AcquireOverwrittenBuffer(0, WorkKey::ScratchC);
  for (int y = 0; y < h0; ++y) {
    const std::size_t row = static_cast<std::size_t>(y) * w0;
    // The border is zeroed by hand, since the loop below covers inner pixels only; it is also left
    // out of the histogram, where its zeros would pull the percentile down.
    if (y == 0 || y == h0 - 1) {
      std::fill_n(dir + row, w0, 0);
      std::fill_n(mag + row, w0, 0);
      continue;
    }
    dir[row] = mag[row] = 0;
    for (int x = 1; x < w0 - 1; ++x) {
      const std::size_t i = row + x;
      const std::int32_t gx = -hPlane[i], gy = vPlane[i];
      // Halving makes a full turn fit into a byte, at a step of 2 degrees; readers have to double
      // it again.
      dir[i] = static_cast<std::uint8_t>(VectorDirection(gx, gy) / 2);
      // The magnitude is stored at a quarter of its size: gx = 30 and gy = 40 give 50, stored as
      // 12.
      mag[i] = static_cast<std::uint8_t>((IntegerSqrt(gx * gx + gy * gy) >> 2) & 0xFF);
      ++tone.tableA[mag[i]];
    }
    dir[row + w0 - 1] = mag[row + w0 - 1] = 0;
  }
  // Separate copies are needed because the scratch buffers are released at the end of this stage.
  std::copy_n(dir, g0.pixels, codex.AcquireOverwrittenBuffer(0, WorkKey::KeptGradientAngle));
  std::copy_n(mag, g0.pixels, codex.AcquireOverwrittenBuffer(0, WorkKey::KeptGradientWeight));
  return {dir, mag};
}

// The magnitude reference (kept for the refinement stage) and the curves of
// the gradient weights.
AgreementTerms ReliabilityCurves(Codex& codex, ToneCurve& tone) {
  // The 1 keeps the reference above zero even when the percentile falls into bin 0, as in a blank
  // image; GradientWeights divides by it.
  const std::int32_t p = tone.UpperPercentile(3) + 1;
  codex.magnitudeReference = p;
  static constexpr std::array<CurvePoint, 3> kPoints{{{15, 0}, {64, 90}, {255, 255}}};
  return WeightCurves(tone, p, kPoints);
}

// Slots below the lowest level stay null. The bytes of vx and vy are biased by 127, while smoothed
// holds degrees and reliability the vector's length.
struct OrientationVectors {
  std::array<std::uint8_t*, kLevels> vx{}, vy{}, smoothed{}, reliability{};
};

// Each level-3 block's reliability vector and weighted strength from the
// agreement of its level-0 gradients. Each block adds its level-0 pixels
// itself (row by row) and stores its results; the pass walks no fine pixels.
void ReliabilityBlocks(Codex& codex, const AgreementTerms& terms, const GradientMaps& gradients,
                       const OrientationVectors& v, std::uint8_t* weighted) {
  const Level& g0 = codex.level(0);
  const int w0 = g0.width, h0 = g0.height;
  const std::uint8_t* dir = gradients.dir;
  const std::uint8_t* mag = gradients.mag;
  const Level& g3 = codex.level(kReliabilityLevel);
  const int w3 = g3.width;
  const std::uint8_t* type = codex.FindWorkBuffer(kReliabilityLevel, WorkKey::CandidateType);
  const std::uint8_t* candDir = codex.FindWorkBuffer(kReliabilityLevel, WorkKey::CandidateDirection);
  const std::uint8_t* orientation = codex.FindWorkBuffer(kReliabilityLevel, WorkKey::Orientation);
  const std::uint8_t* previousOrientation = codex.FindWorkBuffer(kReliabilityLevel, WorkKey::PreviousOrientation);
  const std::uint8_t* cleanedStrength = codex.FindWorkBuffer(kReliabilityLevel, WorkKey::CleanedStrength);
  const int side = codex.level(kReliabilityLevel).scale;
  codex.RunBlockPass(
      0, kReliabilityLevel, 0,
      [&](int x, int y, bool) {
        const int i = y * w3 + x;
        const int t = type[i];
        // The expected gradient direction is perpendicular to the orientation o set below, so both
        // case lists have to change together: the candidate direction for types 1 and 2, the
        // current orientation for type 8, the previous one otherwise.
        const std::int32_t reference = NormaliseAngle(
            (t == 1 || t == 2) ? 2 * candDir[i] : (t == 8 ? orientation[i] : previousOrientation[i]) + 90);
        const auto start = codex.FineBlockStart(kReliabilityLevel, 0, x, y);
        BlockAgreement block;
        terms.AddBlock(block, dir, mag, w0, h0, start.x, start.y, side, reference);
        std::int32_t o = previousOrientation[i], q = 85;
        if (t == 1 || t == 2) {
          o = 2 * candDir[i] + 90;
          q = t == 1 ? 85 : 75;
        } else if (t == 8) {
          o = orientation[i];
          q = 80;
        }
        StoreVector(block.Reliability(q), o, v.vx[kReliabilityLevel][i], v.vy[kReliabilityLevel][i]);
        // The cleaned strength is scaled by the cosine of the block's spread, so it shrinks as
        // that angle grows.
        weighted[i] = ClampByte(ScaledCosine(block.Spread(q), cleanedStrength[i]));
        return false;
      },
      [](int, int, bool) {}, [](int, int, bool) {});
}

// Smoothed inside, halved on the outermost row and column.
void VectorAt(const Codex& codex, const OrientationVectors& v, int k, int x, int y, bool inside, std::int32_t& x1,
              std::int32_t& y1) {
  const int w = codex.level(k).width;
  if (inside) {
    x1 = BinomialMean3x3(v.vx[k], w, x, y) - 127;
    y1 = BinomialMean3x3(v.vy[k], w, x, y) - 127;
  } else {
    // The bias comes off before the halving, so the vector gets shorter but keeps its direction
    // apart from rounding: byte 227 gives 100 / 2 = 50.
    x1 = (v.vx[k][y * w + x] - 127) / 2;
    y1 = (v.vy[k][y * w + x] - 127) / 2;
  }
}

// Down the pyramid to the lowest level, then the lowest level on itself.
void SmoothDownPyramid(Codex& codex, int lowest, const OrientationVectors& v) {
  PassDownPyramid(codex, kReliabilityLevel, lowest, [&](int k, const FineQuads& quads, int x, int y, bool inside) {
    const int wk = codex.level(k).width;
    std::int32_t bx = 0, by = 0;
    VectorAt(codex, v, k, x, y, inside, bx, by);
    const std::int32_t a = VectorDirection(bx, by) / 2;
    const std::int32_t m = IntegerSqrt(bx * bx + by * by);
    // Replaces what the step from the level above filled in here, now that this level's own
    // smoothing is done.
    v.smoothed[k][y * wk + x] = static_cast<std::uint8_t>(a);
    v.reliability[k][y * wk + x] = ClampByte(m);
    const int i = quads.Start(x, y);
    quads.Fill(v.smoothed[k - 1], i, static_cast<std::uint8_t>(a));
    quads.Fill(v.reliability[k - 1], i, ClampByte(m));
    // These bytes are the input of the next finer level, which is why the pass goes from coarse to
    // fine.
    quads.Fill(v.vx[k - 1], i, ClampByte(bx + 127));
    quads.Fill(v.vy[k - 1], i, ClampByte(by + 127));
  });
  const int wl = codex.level(lowest).width;
  // The last level has no finer one to fill, so only its maps are written; vx and vy stay
  // untouched, and each mean sees unsmoothed neighbours.
  codex.RunLevelPass(1, lowest, [&](int x, int y, bool inside) {
    std::int32_t bx = 0, by = 0;
    VectorAt(codex, v, lowest, x, y, inside, bx, by);
    v.smoothed[lowest][y * wl + x] = static_cast<std::uint8_t>(VectorDirection(bx, by) / 2);
    v.reliability[lowest][y * wl + x] = ClampByte(IntegerSqrt(bx * bx + by * by));
  });
}

}  // namespace

void RunReliabilityStage(Codex& codex, int lowest) {
  if (codex.FindWorkBuffer(kReliabilityLevel, WorkKey::CandidateType) == nullptr) {
    // The candidate stage is asked for level 1 at the lowest, although this stage itself can go
    // down to level 0.
    RunCandidateStage(codex, std::clamp(lowest, 1, kReliabilityLevel));
  }
  codex.RequireWorkBuffers(kReliabilityLevel, {WorkKey::CandidateType, WorkKey::CandidateDirection,
                                               WorkKey::Orientation, WorkKey::PreviousOrientation,
                                               WorkKey::CleanedStrength});
  lowest = std::clamp(lowest, 0, kReliabilityLevel);
  codex.BeginStage(StageStamp::Reliability);
  ToneCurve& tone = codex.tone;
  // LevelZeroGradients only increments the histogram, so it has to start from zero here.
  tone.FillCurve(0);

  const GradientMaps gradients = LevelZeroGradients(codex, tone);
  const AgreementTerms terms = ReliabilityCurves(codex, tone);
  std::uint8_t* weighted = codex.AcquireWorkBuffer(kReliabilityLevel, WorkKey::WeightedStrength);
  OrientationVectors v;
  for (int k = lowest; k <= kReliabilityLevel; ++k) {
    v.vx[k] = codex.AcquireWorkBuffer(k, WorkKey::ScratchA);
    v.vy[k] = codex.AcquireWorkBuffer(k, WorkKey::ScratchB);
    v.smoothed[k] = codex.AcquireWorkBuffer(k, WorkKey::SmoothedOrientation);
    v.reliability[k] = codex.AcquireWorkBuffer(k, WorkKey::Reliability);
  }
  ReliabilityBlocks(codex, terms, gradients, v, weighted);
  SmoothDownPyramid(codex, lowest, v);

  // Starts at level 0 and not at lowest, because the gradient scratch buffers lie there whatever
  // level was asked for. The lookup skips keys that were not acquired at a level.
  for (int k = 0; k <= kReliabilityLevel; ++k) {
    for (int key : {WorkKey::ScratchA, WorkKey::ScratchB, WorkKey::ScratchC, WorkKey::ScratchD}) {
      if (codex.FindWorkBuffer(k, key) != nullptr) {
        codex.ReleaseWorkBuffer(k, key);
      }
    }
  }
}

}  // namespace finger6
