/*
 * Refines a rough pupil circle and iris circle into contours with one radius per angle.
 * TraceBoundaries samples rings of grey values about the current circle, turns them into edge
 * strengths by angle and radial label, reduces each angle to a weighted mean label and smooths
 * those with a few harmonics. The contour this gives re-centres the circle for a second pass.
 * CheckPupilShape reads the stored pupil contour, so it has to run after tracing.
 */
#include "BoundaryTrace.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "EyeGeometry.h"

namespace orlec {

namespace {

// Row counts follow the farthest row an edge cell reads: pupil cell 32 reads row 40, iris cell 33
// reads row 45. A larger cell range needs more rows here.
constexpr int kPupilRows = 41;
constexpr int kIrisRows = 46;
constexpr int kCells = 40;

using EdgeMap = std::vector<std::array<float, kCells>>;  // per angle

int Floor(double valueA) { return SaturatingInt(std::floor(valueA)); }

struct TraceCircle {
  int x;
  int y;
  int r;
};

class Sampler {
public:
  explicit Sampler(const uint8_t* imageA) : imageM(imageA) {}
  int grey(int xA, int yA) const { return imageM[PixelIndex(ClampColumn(xA), ClampRow(yA))]; }
  // The ray point of angle k at radius rho, clamped.
  static void Point(const TraceCircle& cA, double rhoA, int kA, int& xA, int& yA) {
    const AngleTables& t = Angles();
    // Rows take the cosine and columns the sine, so angle 0 points down the image. Adding 0.5
    // before the floor rounds to the nearest pixel, for negative values too.
    yA = ClampRow(Floor(rhoA * t.cos[kA] + 0.5 + cA.y));
    xA = ClampColumn(Floor(rhoA * t.sin[kA] + 0.5 + cA.x));
  }
  // Sums over a window of neighbouring angles, sample rows firstRadius + i.
  std::vector<std::array<int, kAngleCount>> ringSums(const TraceCircle& cA, int firstRadiusA, int rowsA,
                                                     int halfWindowA) const {
    std::vector<std::array<int, kAngleCount>> sums(static_cast<size_t>(rowsA));
    for (int i = 0; i < rowsA; ++i) {
      int greys[kAngleCount];
      for (int k = 0; k < kAngleCount; ++k) {
        int x, y;
        Point(cA, double(firstRadiusA + i), k, x, y);
        greys[k] = grey(x, y);
      }
      for (int k = 0; k < kAngleCount; ++k) {
        int sum = 0;
        for (int d = -halfWindowA; d <= halfWindowA; ++d) sum += greys[(k + d + kAngleCount) % kAngleCount];
        sums[size_t(i)][size_t(k)] = sum;
      }
    }
    return sums;
  }

private:
  const uint8_t* imageM;
};

void Normalise(EdgeMap& mapA, int cellsA) {
  float largest = 1e-7f;
  for (const auto& cells : mapA)
    for (int j = 0; j < cellsA; ++j) largest = std::max(largest, cells[size_t(j)]);
  const float scale = 254.0f / largest;
  for (auto& cells : mapA)
    for (int j = 0; j < cellsA; ++j) cells[size_t(j)] *= scale;
}

// Label of the first strictly largest cell, or the previous label.
int PeakLabel(const std::array<float, kCells>& cellsA, int firstLabelA, int lastLabelA, int previousA) {
  float best = 0.0f;
  int label = previousA;
  for (int L = firstLabelA; L <= lastLabelA; ++L)
    if (cellsA[size_t(L - firstLabelA)] > best) {
      best = cellsA[size_t(L - firstLabelA)];
      label = L;
    }
  return label;
}

struct Profiles {
  float position[kAngleCount];
  float mass[kAngleCount];
  float mean;
};

// Gives each angle its mean label: cells of 10 at label 20 and 30 at label 22 give 860 / 40 =
// 21.5. The mass floor is missing from the moment, so an angle without edges gets position 0
// instead of 0 / 0.
Profiles ProfilePositions(const EdgeMap& mapA, int firstLabelA, int lastLabelA, float massFloorA, float meanFloorA) {
  Profiles p{};
  double weighted = 0, total = 0;
  for (int k = 0; k < kAngleCount; ++k) {
    float mass = massFloorA, moment = 0.0f;
    for (int L = firstLabelA; L <= lastLabelA; ++L) {
      const float cell = mapA[size_t(k)][size_t(L - firstLabelA)];
      mass += cell;
      moment += float(L) * cell;
    }
    p.position[k] = moment / mass;
    p.mass[k] = mass;
    weighted += double(p.position[k]) * mass;
    total += mass;
  }
  p.mean = float(weighted / (meanFloorA + total));
  return p;
}

// Harmonics fitted one by one to the weighted deviations; returns dev(k).
std::array<float, kAngleCount> HarmonicDeviation(const Profiles& pA, int harmonicsA, const float* weightsA,
                                                 float denominatorFloorA, bool halveLastA) {
  const AngleTables& t = Angles();
  std::array<float, kAngleCount> deviation{};
  for (int m = 1; m <= harmonicsA; ++m) {
    float sc = 0, ss = 0, cc = denominatorFloorA, sn = denominatorFloorA;
    for (int k = 0; k < kAngleCount; ++k) {
      const int index = (m * k) % kAngleCount;
      // Harmonics are fitted to the same deviations, not to what earlier ones leave over; angles
      // with zero mass have no influence.
      const float d = pA.position[k] - pA.mean;
      sc += pA.mass[k] * d * t.cos[index];
      ss += pA.mass[k] * d * t.sin[index];
      cc += pA.mass[k] * t.cos[index] * t.cos[index];
      sn += pA.mass[k] * t.sin[index] * t.sin[index];
    }
    float a = cc != 0.0f ? weightsA[m - 1] * sc / cc : 0.0f;
    float b = sn != 0.0f ? weightsA[m - 1] * ss / sn : 0.0f;
    if (halveLastA && m == harmonicsA) {
      a *= 0.5f;
      b *= 0.5f;
    }
    for (int k = 0; k < kAngleCount; ++k) {
      const int index = (m * k) % kAngleCount;
      deviation[size_t(k)] += a * t.cos[index] + b * t.sin[index];
    }
  }
  return deviation;
}

void WriteContour(const TraceCircle& cA, const float* radiiA, bool clampA, int16_t* rowsA, int16_t* columnsA) {
  const AngleTables& t = Angles();
  for (int k = 0; k < kAngleCount; ++k) {
    int y = Floor(cA.y + 0.5 + double(t.cos[k]) * radiiA[k]);
    int x = Floor(cA.x + 0.5 + double(t.sin[k]) * radiiA[k]);
    if (clampA) {
      y = ClampRow(y);
      x = ClampColumn(x);
    }
    rowsA[k] = int16_t(std::clamp(y, -32768, 32767));
    columnsA[k] = int16_t(std::clamp(x, -32768, 32767));
  }
}

TraceCircle ContourCentre(const int16_t* rowsA, const int16_t* columnsA, int radiusA) {
  double rows = 0, columns = 0;
  for (int k = 0; k < kAngleCount; ++k) {
    rows += rowsA[k];
    columns += columnsA[k];
  }
  return {Floor(columns / 256 + 0.5), Floor(rows / 256 + 0.5), radiusA};
}

// Spread of the radii relative to the circle: radii from 36 to 44 about radius 40 give 0.2.
float Irregularity(const float* radiiA, int radiusA) {
  if (radiusA <= 0) return 0.0f;
  const auto [low, high] = std::minmax_element(radiiA, radiiA + kAngleCount);
  return (*high - *low) / float(radiusA);
}

// Traces the pupil in up to two passes. trace fills weightsM before tracePass needs it, and radiiM
// carries the latest radii on to accept.
class PupilTracer {
public:
  PupilTracer(const uint8_t* imageA, const uint8_t* maskA, bool invertedA)
      : samplerM(imageA), maskM(maskA), invertedM(invertedA) {}

  void trace(HalvekEye& eyeA) {
    const TraceCircle entry{eyeA.pupilX, eyeA.pupilY, eyeA.pupilRadius};
    // Larger pupils keep finer detail: harmonic m is weighted 1 / (1 + (m / n)^8). Radius 30 gives
    // n = 8, so harmonic 4 keeps 0.996, harmonic 8 half and harmonic 16 about 0.004.
    const int n = std::clamp(entry.r - 22, 1, 12);
    const float n4 = float(n) * n * n * n;
    for (int m = 1; m <= 16; ++m) {
      const float m4 = float(m) * m * m * m;
      weightsM[m - 1] = (n4 * n4) / (n4 * n4 + m4 * m4);
    }
    TraceCircle circle = entry;
    bool traced = true;
    for (int pass = 0; pass < 2; ++pass) {
      // The circle must stay 24 pixels inside the 640 x 480 frame. On failure the entry circle
      // comes back as a plain round contour, even when the first pass went through and moved the
      // circle.
      if (circle.x - circle.r < 24 || circle.x + circle.r > 615 || circle.y - circle.r < 24 ||
          circle.y + circle.r > 455) {
        circle = entry;
        std::fill(radiiM, radiiM + kAngleCount, float(entry.r));
        WriteContour(entry, radiiM, false, eyeA.pupilBoundaryY, eyeA.pupilBoundaryX);
        traced = false;
        break;
      }
      circle = tracePass(circle, eyeA);
    }
    eyeA.pupilX = circle.x;
    eyeA.pupilY = circle.y;
    eyeA.pupilRadius = circle.r;
    eyeA.pupilIrregularity = traced ? Irregularity(radiiM, circle.r) : 0.0f;
    accept(eyeA, entry);
  }

private:
  TraceCircle tracePass(const TraceCircle& cA, HalvekEye& eyeA) {
    const auto sums = samplerM.ringSums(cA, cA.r - 17, kPupilRows, 1);
    EdgeMap raw(kAngleCount);
    for (auto& cells : raw) cells.fill(0.0f);
    const float polarity = invertedM ? -1.0f : 1.0f;
    for (int k = 1; k <= 254; ++k) {
      const int labels = (k >= 105 && k <= 151) || k < 24 || k > 232 ? 27 : 37;
      const auto s = [&](int iA) { return float(sums[size_t(iA)][size_t(k)]); };
      for (int j = 0; j <= labels - 5; ++j) {
        // Four outer rows against four inner ones, relative to the inner brightness. Inner sums of
        // 60 and outer sums of 180 give d = 480 and 10 * 480 / 280 = 17.1; the 100 damps the ratio
        // where the inner rows are near black.
        const float d = (s(j + 5) + s(j + 6) + s(j + 7) + s(j + 8)) - (s(j + 1) + s(j + 2) + s(j + 3) + s(j + 4));
        raw[size_t(k)][size_t(j)] = 10.0f * std::max(0.0f, polarity * d / (s(j + 1) + s(j + 2) + s(j + 3) + 100.0f));
      }
    }
    EdgeMap map(kAngleCount);
    for (int k = 0; k < kAngleCount; ++k)
      for (int j = 0; j < kCells; ++j) {
        float sum = 0.0f;
        for (int d = -2; d <= 2; ++d) sum += raw[size_t((k + d + kAngleCount) % kAngleCount)][size_t(j)];
        map[size_t(k)][size_t(j)] = j < 33 ? sum : 0.0f;
      }
    Normalise(map, 33);
    shape(map);
    Profiles p = ProfilePositions(map, 5, 37, 1e-5f, 1e-5f);
    reject(p, cA);
    const auto deviation = HarmonicDeviation(p, 16, weightsM, 1e-7f, false);
    // Label L stands for radius r - 16 + L: r = 40 and a mean of 20 give 44 before the deviation.
    for (int k = 0; k < kAngleCount; ++k) radiiM[k] = std::max(0.0f, float(cA.r) - 16.0f + p.mean + deviation[size_t(k)]);
    WriteContour(cA, radiiM, true, eyeA.pupilBoundaryY, eyeA.pupilBoundaryX);
    TraceCircle next = ContourCentre(eyeA.pupilBoundaryY, eyeA.pupilBoundaryX, 0);
    next.r = Floor(cA.r + 0.5 - 17 + p.mean);
    return next;
  }

  // Makes strengths fall outwards from the peak, so a second edge farther out pulls less on the
  // mean label: 8, 6, 7, 2 becomes 8, 6, 6, 2. Inverted polarity also at least halves them from
  // the second label on, on both sides, giving 8, 6, 3, 1.
  void shape(EdgeMap& mapA) const {
    int peak = 20;
    for (auto& cells : mapA) {
      peak = PeakLabel(cells, 5, 37, peak);
      const auto cell = [&](int L) -> float& { return cells[size_t(L - 5)]; };
      for (int L = peak + 1; L <= 37; ++L) cell(L) = std::min(cell(L), cell(L - 1));
      if (!invertedM) continue;
      for (int L = peak + 2; L <= 37; ++L) cell(L) = std::min(0.5f * cell(L - 1), 0.5f * cell(L));
      for (int L = peak - 2; L >= 5; --L) cell(L) = std::min(0.5f * cell(L + 1), 0.5f * cell(L));
    }
  }

  void reject(Profiles& pA, const TraceCircle& cA) const {
    float smoothed[kAngleCount];
    float prime[kAngleCount];
    // Angles without edges have position 0; the mean stands in so that they do not drag the
    // smoothing down.
    for (int k = 0; k < kAngleCount; ++k) prime[k] = pA.position[k] < 1.0f ? pA.mean : pA.position[k];
    for (int k = 0; k < kAngleCount; ++k) {
      float sum = 0.0f;
      for (int d = -16; d <= 16; ++d) sum += prime[(k + d + kAngleCount) % kAngleCount];
      smoothed[k] = sum / 33.0f;
      // Drops angles more than a quarter off the 33-angle average: with an average of 19, position
      // 25 gives 6 / 20 = 0.3 and loses its mass, while 23 gives 0.2 and stays.
      if (std::fabs(pA.position[k] - smoothed[k]) / (smoothed[k] + 1.0f) > 0.25f) pA.mass[k] = 0.0f;
    }
    const auto usable = [&](int rowA, int kA) {
      int x, y;
      Sampler::Point(cA, double(cA.r - 17 + rowA), kA, x, y);
      return maskM[PixelIndex(x, y)] != 0;
    };
    // Rows 13 and 20 are the radii r - 4 and r + 3. The mask on both neighbours, m and m + 2,
    // decides for angle m + 1; one masked pixel takes it out of the fit.
    for (int m = 0; m <= 253; ++m)
      if (!usable(13, m) || !usable(13, m + 2) || !usable(20, m) || !usable(20, m + 2)) {
        pA.position[m + 1] = smoothed[m + 1];
        pA.mass[m + 1] = 0.0f;
      }
  }

  // An unreliable contour (irregular or resized, with weak contrast) is
  // replaced by the circle.
  void accept(HalvekEye& eyeA, const TraceCircle& entryA) const {
    const float cx = float(eyeA.pupilX), cy = float(eyeA.pupilY);
    double v = 0, w = 0, u = 0, t = 0;
    const TraceCircle centre{eyeA.pupilX, eyeA.pupilY, eyeA.pupilRadius};
    for (int k = 0; k < kAngleCount; ++k) {
      const float R = radiiM[k];
      if (!(cx >= R + 3 && cx < 640 - R - 3 && cy >= R + 3 && cy < 480 - R - 3)) continue;
      int x, y;
      Sampler::Point(centre, R, k, x, y);
      v += samplerM.grey(x, y);
      Sampler::Point(centre, R + 2.0, k, x, y);
      w += samplerM.grey(x, y);
      Sampler::Point(centre, R - 2.0, k, x, y);
      u += samplerM.grey(x, y);
      Sampler::Point(centre, R - 4.0, k, x, y);
      t += samplerM.grey(x, y);
    }
    const float contrast = float((w + v - u - t) / (t + 1));
    // Positive contrasts below 1.75 fall under 0.7, as 1.75 / 2.5 = 0.7. When no angle qualified
    // the contrast is 0 and counts as weak.
    const float q = std::fabs(contrast / (contrast + 0.75f));
    const float change = entryA.r != 0 ? std::fabs(float(entryA.r - eyeA.pupilRadius) / float(entryA.r)) : 0.0f;
    // After the fallback in trace both irregularity and change are 0, so the circle written there
    // stays. The replacement leaves pupilIrregularity as measured.
    if ((eyeA.pupilIrregularity > 0.3f || change > 0.3f) && q < 0.7f) {
      float radii[kAngleCount];
      std::fill(radii, radii + kAngleCount, float(eyeA.pupilRadius));
      WriteContour(centre, radii, false, eyeA.pupilBoundaryY, eyeA.pupilBoundaryX);
    }
  }

  Sampler samplerM;
  const uint8_t* maskM;
  bool invertedM;
  float weightsM[16];
  float radiiM[kAngleCount];
};

// Follows the pupil scheme with wider windows, four harmonics and no fallback circle; the
// irregularity of the second pass is the one kept.
void TraceIris(const uint8_t* imageA, const uint8_t* maskA, HalvekEye& eyeA) {
  const Sampler sampler(imageA);
  static const float kUnitWeights[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  TraceCircle circle{eyeA.irisX, eyeA.irisY, eyeA.irisRadius};
  for (int pass = 0; pass < 2; ++pass) {
    const auto t = sampler.ringSums(circle, circle.r - 20, kIrisRows, 3);
    EdgeMap map(kAngleCount);
    for (int k = 0; k < kAngleCount; ++k) {
      map[size_t(k)].fill(0.0f);
      int x, y;
      Sampler::Point(circle, double(circle.r + 4), k, x, y);
      if (maskA[PixelIndex(x, y)] == 0) continue;
      const auto s = [&](int iA) { return t[size_t(iA)][size_t(k)]; };
      for (int j = 0; j <= 33; ++j) {
        int d = 0;
        for (int i = 7; i <= 12; ++i) d += s(j + i) - s(j + i - 6);
        // The divisor favours cells near j = 11: it is 1000 there and 22 * 22 + 1000 = 1484 at j =
        // 33.
        map[size_t(k)][size_t(j)] = float(100 * std::max(0, d)) / float((j - 11) * (j - 11) + 1000);
      }
    }
    Normalise(map, 34);
    int peak = 20;
    for (auto& cells : map) {
      peak = PeakLabel(cells, 6, 39, peak);
      const auto cell = [&](int L) -> float& { return cells[size_t(L - 6)]; };
      for (int L = peak - 1; L >= 6; --L) cell(L) = std::min(cell(L), cell(L + 1));
      for (int L = peak + 1; L <= 39; ++L) cell(L) = std::min(cell(L), cell(L - 1));
    }
    const Profiles p = ProfilePositions(map, 6, 39, 1e-7f, 0.0f);
    const auto deviation = HarmonicDeviation(p, 4, kUnitWeights, 0.0f, true);
    float radii[kAngleCount];
    for (int k = 0; k < kAngleCount; ++k) radii[k] = float(circle.r) - 22.0f + p.mean + deviation[size_t(k)];
    WriteContour(circle, radii, true, eyeA.irisBoundaryY, eyeA.irisBoundaryX);
    const TraceCircle centre = ContourCentre(eyeA.irisBoundaryY, eyeA.irisBoundaryX, 0);
    circle = {centre.x, centre.y, int(float(circle.r) + 0.5f - 22.0f + p.mean)};
    eyeA.irisIrregularity = Irregularity(radii, circle.r);
  }
  eyeA.irisX = circle.x;
  eyeA.irisY = circle.y;
  eyeA.irisRadius = circle.r;
}

// Stretches by ratioA along axisA and leaves the direction across it alone. Targets look up their
// source: with ratio 1.25 and axis 0, a pixel 50 columns right of the centre reads the one 40
// columns right. ratioA must not be 0.
void ResampleOffAxis(uint8_t* imageA, uint8_t* maskA, int cxA, int cyA, float ratioA, float axisA) {
  const float f = 1.0f / ratioA;
  const float c = std::cos(axisA), s = std::sin(axisA);
  const float a11 = 1.0f + (f - 1.0f) * c * c;
  const float a12 = (f - 1.0f) * c * s;
  const float a22 = 1.0f + (f - 1.0f) * s * s;
  const int top = ClampRow(cyA - 150), bottom = ClampRow(cyA + 150);
  const int left = ClampColumn(cxA - 200), right = ClampColumn(cxA + 200);
  const int width = right - left + 1;
  // Results are collected first, since writing in place would overwrite pixels that later targets
  // still read.
  std::vector<uint8_t> grey(size_t(width) * size_t(bottom - top + 1)), mask(grey.size());
  for (int row = top; row <= bottom; ++row)
    for (int column = left; column <= right; ++column) {
      const float dr = float(row - cyA), dc = float(column - cxA);
      const int sx = std::clamp(SaturatingInt(cxA + 0.5f + a11 * dc + a12 * dr), 1, 638);
      const int sy = std::clamp(SaturatingInt(cyA + 0.5f + a12 * dc + a22 * dr), 1, 478);
      const size_t at = size_t(row - top) * size_t(width) + size_t(column - left);
      grey[at] = imageA[PixelIndex(sx, sy)];
      mask[at] = maskA[PixelIndex(sx, sy)];
    }
  for (int row = top; row <= bottom; ++row)
    for (int column = left; column <= right; ++column) {
      const size_t at = size_t(row - top) * size_t(width) + size_t(column - left);
      imageA[PixelIndex(column, row)] = grey[at];
      maskA[PixelIndex(column, row)] = mask[at];
    }
}

}  // namespace

void TraceBoundaries(const uint8_t* imageA, const uint8_t* maskA, HalvekEye& eyeA, bool invertedPolarityA) {
  // Limits the radii so that sums such as r - 20 + i cannot overflow. The two traces share image
  // and mask but no circle fields.
  eyeA.pupilRadius = std::clamp(eyeA.pupilRadius, -1000, 1000);
  eyeA.irisRadius = std::clamp(eyeA.irisRadius, -1000, 1000);
  PupilTracer(imageA, maskA, invertedPolarityA).trace(eyeA);
  TraceIris(imageA, maskA, eyeA);
}

// Derives the elongation from the first harmonics of the contour. An upright contour 1.2 times as
// tall as wide has cy / sx = 1.2, which gives g = 0 and ratio 2 * 1.2 - 1 = 1.4. g is the
// direction of the shorter axis, counted from the horizontal, and the image is stretched along it.
int CheckPupilShape(uint8_t* imageA, uint8_t* maskA, HalvekEye& eyeA, bool correctA) {
  const AngleTables& t = Angles();
  float cy = 0, sy = 0, cx = 0, sx = 0;
  for (int k = 0; k < kAngleCount; ++k) {
    const float dy = float(eyeA.pupilBoundaryY[k] - eyeA.pupilY);
    const float dx = float(eyeA.pupilBoundaryX[k] - eyeA.pupilX);
    cy += dy * t.cos[k];
    sy += dy * t.sin[k];
    cx += dx * t.cos[k];
    sx += dx * t.sin[k];
  }
  const float phi = std::atan2(-sy - cx, cy - sx);
  float g = phi * 0.5f;
  const float o = (sx + cy) * std::cos(2.0f * g);
  const float denominator = sx - cy + o;
  float ratio = denominator != 0.0f ? 2.0f * ((cy - sx + o) / denominator) - 1.0f : 0.0f;
  // Moves negative angles into the range 0 to 2 pi, so that the second interval below catches
  // them: -1.5 becomes 4.78.
  if (g < 0.0f) g += 6.28318f;
  if ((g > 1.1780963f && g < 1.9634938f) || (g > 4.3196864f && g < 5.1050839f)) ratio = 0.0f;
  if (!std::isfinite(ratio)) ratio = 0.0f;
  eyeA.pupilEllipseRatio = ratio;
  if (!correctA || !(ratio > 1.1f)) return 0;
  // Circles and contours in eyeA stay as traced before the stretch.
  ResampleOffAxis(imageA, maskA, eyeA.pupilX, eyeA.pupilY, ratio, g);
  return 1;
}

}  // namespace orlec
