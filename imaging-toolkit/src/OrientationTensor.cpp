// Structure tensor over windows of Gaussian gradients; CORDIC vectoring.
#include "imaging-toolkit/OrientationTensor.h"

#include <cmath>
#include <initializer_list>
#include <new>

#include "imaging-toolkit/GaussianFilters.h"

namespace Nuvx {

// Prepares the gradients of the whole image once; analyseWindow then only reads them, so this must
// run before the first window.
void OrientationTensor::attach(ImageT<uchar>& sourceA, float sigmaA) {
  view.borrow(sourceA.data(), sourceA.width(), sourceA.height(), 0.0f);
  sigma = sigmaA;
  mode = 0;
  gaussianGradientPair(sourceA, sigmaA, gx, gy);
  const float s = sigmaA * sigmaA;
  const float factor = 1.0f / (s * s * 3.1415925f * 255.0f);
  // The area outside the region is zeroed while the region is still set; resetting it first would
  // lose track of which pixels to clear.
  for (ImageT<float>* g : {&gx, &gy}) {
    g->multiplyScalar(factor);
    g->fillOutsideRoi(0.0f);
    g->resetRoi();
  }
}

// The corners are inclusive and are not clamped, so the caller must keep them inside the gradient
// images. An empty window leaves the sums at zero and takes the flat defaults below.
void OrientationTensor::analyseWindow(int x0A, int y0A, int x1A, int y1A) {
  const int w = x1A - x0A + 1, h = y1A - y0A + 1;
  float sxx = 0.0f, syy = 0.0f, sxy = 0.0f;
  if (w >= 1 && h >= 1) {
    ImageT<float> weights(w, h);
    weights.makeGaussianKernel2D(sigma);
    const float* v = weights.data();
    for (int y = y0A; y <= y1A; ++y) {
      const float* g1 = gx.pixelAddress(x0A, y);
      const float* g2 = gy.pixelAddress(x0A, y);
      for (int i = 0; i < w; ++i, ++v) {
        sxx += *v * g1[i] * g1[i];
        syy += *v * g2[i] * g2[i];
        sxy += *v * g1[i] * g2[i];
      }
    }
  }
  // Eigenvalues of the symmetric matrix (sxx, sxy; sxy, syy). For sxx 3, syy 1, sxy 0 the trace is
  // 4 and r is 2, giving 1 and 3, and later a coherence of 0.25.
  const float trace = sxx + syy;
  const float r = std::sqrt((sxx - syy) * (sxx - syy) + 4.0f * sxy * sxy);
  lambdaMin = (trace - r) * 0.5f;
  lambdaMax = (trace + r) * 0.5f;
  // The negated test also sends a trace that is not a number to the fixed axes, and it keeps the
  // divisions below away from zero.
  if (!(trace > 1e-10f)) {
    eigenRatio = 0.0f;
    coherence = 0.0f;
    minorX = 1.0f, minorY = 0.0f;
    majorX = 0.0f, majorY = 1.0f;
    return;
  }
  eigenRatio = lambdaMin / lambdaMax;
  coherence = 1.0f - 4.0f * (sxx * syy - sxy * sxy) / (trace * trace);
  // Subtracting one eigenvalue from the first column leaves a vector along the other's axis. It
  // vanishes when the matrix is diagonal, so a missing axis is taken as the perpendicular of the
  // one found.
  const float mx = sxx - lambdaMax, my = sxy;
  const float ax = sxx - lambdaMin, ay = sxy;
  const float minorLength = std::sqrt(mx * mx + my * my), majorLength = std::sqrt(ax * ax + ay * ay);
  if (majorLength > 0.0f) {
    majorX = ax / majorLength, majorY = ay / majorLength;
    if (minorLength > 0.0f)
      minorX = mx / minorLength, minorY = my / minorLength;
    else
      minorX = -majorY, minorY = majorX;
  } else if (minorLength > 0.0f) {
    minorX = mx / minorLength, minorY = my / minorLength;
    majorX = minorY, majorY = -minorX;
  } else {
    minorX = 1.0f, minorY = 0.0f;
    majorX = 0.0f, majorY = 1.0f;
  }
}

void OrientationTensor::analyseIfEnabled(int x0A, int y0A, int x1A, int y1A) {
  if (mode == 1 || mode == 2) return;
  analyseWindow(x0A, y0A, x1A, y1A);
}

void OrientationTensor::reset() {
  sigma = 2.0f;
  lambdaMax = coherence = 0.0f;
  minorX = minorY = majorX = majorY = 0.0f;
  mode = 0;
}

bool CordicTable::reset() {
  pi = 3.1415927410125732;
  halfPi = 1.5707963705062866;
  release();
  return init();
}

bool CordicTable::init() {
  release();
  entries = new (std::nothrow) double[9][2]();
  if (entries == nullptr) return false;
  for (int k = 0; k <= 8; ++k) {
    entries[k][0] = std::ldexp(1.0, -k);
    entries[k][1] = std::atan(entries[k][0]);
  }
  // With the inverse gain at 1, vectoring (1, 0) returns the raw growth of the rotations, about
  // 1.647; its reciprocal then corrects later magnitudes.
  iterations = 8;
  inverseGain = 1.0;
  double gain = 0.0, angle = 0.0;
  vector(1.0, 0.0, gain, angle);
  inverseGain = 1.0 / gain;
  return true;
}

void CordicTable::release() {
  delete[] entries;
  entries = nullptr;
  // At -1 the loop in vector does not run, so a released table is never dereferenced.
  iterations = -1;
}

void CordicTable::vector(double xA, double yA, double& magnitudeA, double& angleA) const {
  double x = xA, y = yA, z = 0.0;
  // The table's angles add up to just under 100 degrees, so a point on the left is first turned by
  // a quarter into the right half. A point on the negative x axis comes out near -pi, not +pi.
  if (x < 0.0) {
    if (y > 0.0) {
      x = yA, y = -xA, z = -halfPi;
    } else {
      x = -yA, y = xA, z = halfPi;
    }
  }
  for (int k = 0; k <= iterations; ++k) {
    const double scale = entries[k][0];
    const double nx = y >= 0.0 ? x + scale * y : x - scale * y;
    const double ny = y >= 0.0 ? y - scale * x : y + scale * x;
    z += y >= 0.0 ? -entries[k][1] : entries[k][1];
    x = nx, y = ny;
  }
  magnitudeA = inverseGain * x;
  angleA = -z;
}

// Takes x before y, the reverse of std::atan2.
double CordicTable::atan2(double xA, double yA) const {
  double magnitude = 0.0, angle = 0.0;
  vector(xA, yA, magnitude, angle);
  return angle;
}

}  // namespace Nuvx
