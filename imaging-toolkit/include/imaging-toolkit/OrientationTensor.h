// The Gaussian-weighted structure tensor of a byte image's gradients over
// rectangular windows, and the angle table of CORDIC vectoring.
#pragma once

#include <cstdint>

#include "imaging-toolkit/ImageT.h"

namespace Nuvx {

class OrientationTensor {
public:
  OrientationTensor() = default;
  OrientationTensor(const OrientationTensor&) = delete;
  OrientationTensor& operator=(const OrientationTensor&) = delete;

  // Views the source's pixels (never freed here), sets mode 0 and fills gx,
  // gy with its Gaussian gradients scaled by 1 / (pi 255 sigma^4), 0 where
  // they could not be computed; both get the whole image as ROI.
  void attach(ImageT<uchar>& sourceA, float sigmaA);
  // Tensor of gx, gy over the inclusive window x0..x1, y0..y1 (inside the
  // images) with Gaussian weights of sigma centred on (w / 2, h / 2). A
  // window without gradient energy (trace at most 1e-10) gives coherence 0,
  // eigenRatio 0 and the axes minor (1, 0), major (0, 1); an axis whose
  // formula vanishes is taken perpendicular to the other.
  void analyseWindow(int x0A, int y0A, int x1A, int y1A);
  // analyseWindow unless mode is 1 or 2.
  void analyseIfEnabled(int x0A, int y0A, int x1A, int y1A);
  // sigma 2.0, the scalars 0; the images are kept.
  void reset();

  ImagePadT<uchar> view;
  float sigma = 2.0f;
  float lambdaMax = 0.0f;
  float lambdaMin = 0.0f;
  float eigenRatio = 0.0f;
  float coherence = 0.0f;
  float minorX = 0.0f, minorY = 0.0f;
  float majorX = 0.0f, majorY = 0.0f;
  std::int32_t mode = 0;
  ImageT<float> gx;
  ImageT<float> gy;
};

// Angle table (scale 2^-k, atan 2^-k) of CORDIC vectoring.
class CordicTable {
public:
  CordicTable() = default;
  ~CordicTable() { release(); }
  CordicTable(const CordicTable&) = delete;
  CordicTable& operator=(const CordicTable&) = delete;

  // pi and halfPi as single-precision values, then init.
  bool reset();
  // Nine entries (k = 0..8), iterations 8, inverseGain = 1 / gain; false,
  // without a table, when the entries cannot be allocated.
  bool init();
  void release();
  // Turns (x, y) onto the x axis in iterations + 1 steps: magnitude ~ the
  // length, angle ~ atan2(y, x). Needs a table.
  void vector(double xA, double yA, double& magnitudeA, double& angleA) const;
  // The angle of (x, y) alone, in (-pi, pi], within about 0.004. Needs a table.
  double atan2(double xA, double yA) const;

  double pi = 3.1415927410125732;
  double halfPi = 1.5707963705062866;
  double (*entries)[2] = nullptr;
  std::int32_t iterations = -1;
  double inverseGain = 1.0;
};

}  // namespace Nuvx
