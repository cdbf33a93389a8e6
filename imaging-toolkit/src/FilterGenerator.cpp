// Kernels of the filter generator.
#include "imaging-toolkit/FilterGenerator.h"

#include <algorithm>
#include <cmath>

namespace Nuvx {

namespace {

// Truncated toward zero and kept within +-2^30 (NaN gives 0), so a wild
// parameter asks for an impossible size instead of overflowing.
template <class T>
int sideOf(T valueA) {
  // NaN is the only value unequal to itself. It has to be caught first, as clamp would let it
  // through to an undefined conversion.
  if (!(valueA == valueA)) return 0;
  // 2.9 gives 2, -2.9 gives -2 and 1e12 gives 1073741824.
  return int(std::clamp(double(valueA), -1073741824.0, 1073741824.0));
}

}  // namespace

template <class T>
void TFilterGenerator<T>::resetParameters() {
  *this = TFilterGenerator();
}

template <class T>
void TFilterGenerator<T>::setParameters(int kindA, int sizeA, T param1A, T param2A, T param3A, T param4A,
                                        T param5A) {
  // An unknown kind discards the other arguments too and restores the defaults. Kinds 3 and 4 are
  // accepted, but selectKind then leaves the output untouched.
  if (kindA < 0 || kindA > 8) {
    resetParameters();
    return;
  }
  kind = kindA;
  size = sizeA;
  param1 = param1A;
  param2 = param2A;
  param3 = param3A;
  param4 = param4A;
  param5 = param5A;
}

template <class T>
void TFilterGenerator<T>::selectKind(ImageT<T>& outA) {
  switch (kind) {
    case 0:
      makeBox(outA);
      break;
    case 1:
    case 2:
    case 6:
    case 7:
      makeElliptic(outA);
      break;
    case 5:
      makeLine(outA);
      break;
    case 8:
      makeImpulse(outA);
      break;
    default:
      break;
  }
}

template <class T>
void TFilterGenerator<T>::makeBox(ImageT<T>& outA) {
  // The corrected size is stored back in the generator, so it stays visible after the call.
  size = std::max(size, 2);
  const int height = param1 > T(0) ? sideOf(param1) : size;
  T value = T(1) / (T(size) * T(size));
  // param2 can only raise the value: at size 4 the base is 1/16, so 0.1 replaces it and 0.01 does
  // not.
  if (param2 > value) value = param2;
  outA.resize(size, height);
  outA.fill(value);
}

template <class T>
void TFilterGenerator<T>::makeElliptic(ImageT<T>& outA) {
  size = std::max(size, 3);
  const bool normalise = !(param4 >= T(1e-5));  // NaN counts as below
  if (normalise) param4 = T(1);
  // The half-axes are divisors below, so zero, negative and NaN values are lifted to 0.1.
  if (!(param1 >= T(0.1))) param1 = T(0.1);
  if (!(param2 >= T(0.1))) param2 = T(0.1);
  const int n = size, half = n >> 1;
  const T theta = T(param3 * T(3.1415925) / T(180));
  const T c = std::cos(theta), s = std::sin(theta);
  outA.resize(n, n);
  T* out = outA.data();
  for (int j = 0; j < n; ++j) {
    // Rotated coordinates of the row's first pixel. One column further changes u by c and v by -s,
    // which saves a full rotation per pixel.
    const T x0 = T(-half), y = T(j - half);
    T u = x0 * c + y * s;
    T v = y * c - x0 * s;
    for (int i = 0; i < n; ++i, ++out) {
      const T a = u / param1, b = v / param2;
      const T q = a * a + b * b;
      // Kind 1 is a filled ellipse, 2 a Gaussian, 6 an inverted Gaussian and 7 the outside of the
      // ellipse.
      switch (kind) {
        case 1:
          *out = q < T(1) ? param4 : T(0);
          break;
        case 2:
          *out = T(std::exp(T(-0.5) * q)) * param4;
          break;
        case 6:
          *out = (T(1) - T(std::exp(T(-0.5) * q))) * param4;
          break;
        default:
          *out = q < T(1) ? T(0) : param4;
          break;
      }
      u += c;
      v -= s;
    }
  }
  if (kind == 6 && normalise) {
    T sum = T(0);
    for (int i = 0; i < outA.count(); ++i) sum += outA.data()[i];
    for (int i = 0; i < outA.count(); ++i) outA.data()[i] /= sum;
  }
}

template <class T>
void TFilterGenerator<T>::makeLine(ImageT<T>& outA) {
  if (!(param2 >= T(1e-5))) param2 = T(1);  // NaN counts as below
  if (!(param3 >= T(2))) param3 = T(2);
  const T theta = param1 * T(0.01745);
  const T c = std::cos(theta), s = std::sin(theta);
  // The kernel is just large enough for the slanted line, with odd sides so that a centre pixel
  // exists: size 14 at angle 0 gives 15 x 3.
  const int wx = sideOf(std::round(T(size) * c)), wy = sideOf(std::round(T(size) * s));
  const int width = std::max((std::abs(wx) & ~1) + 1, 3), height = std::max((std::abs(wy) & ~1) + 1, 3);
  outA.resize(width, height);
  if (outA.isEmpty()) return;
  outA.fill(T(0));
  // Weights fall linearly with the distance from the line: param3 = 2 gives band 1.5, so distance
  // 0 weighs 1.5, distance 1 weighs 0.5 and distance 2 nothing. The final scaling turns the peak
  // into param2.
  const T band = param3 * T(0.5) + T(0.5);
  const int cx = width >> 1, cy = height >> 1;
  // Offset that makes the distance 0 at the centre pixel.
  const T g = c * T(cy) - s * T(cx);
  auto distance = [&](int xA, int yA) { return std::abs(-c * T(yA) + s * T(xA) + g); };
  auto mark = [&](int xA, int yA, bool reflectA) {
    if (xA < 0 || yA < 0 || xA >= width || yA >= height) return;
    const T d = distance(xA, yA);
    if (!(d < band)) return;
    *outA.pixelAddress(xA, yA) = band - d;
    // The walk covers one half of the line; the point mirrored through the centre supplies the
    // other.
    const int rx = 2 * cx - xA, ry = 2 * cy - yA;
    if (reflectA && rx >= 0 && ry >= 0 && rx < width && ry < height) *outA.pixelAddress(rx, ry) = band - d;
  };
  if (!std::isfinite(c) || !std::isfinite(s)) return;  // no direction: the kernel stays 0
  // Stepping along the longer axis leaves no gaps and keeps the divisor away from 0.
  const bool flat = std::abs(c) > T(0.707);
  const T stepX = flat ? T(1) : c / s, stepY = flat ? s / c : T(1);
  const int steps = (flat ? cx : cy) + 1;
  T px = T(cx), py = T(cy);
  for (int k = 0; k < steps; ++k, px += stepX, py += stepY) {
    const int x = int(px), y = int(py);
    mark(x, y, k > 0);
    mark(flat ? x : x + 1, flat ? y + 1 : y, k > 0);
    mark(flat ? x : x - 1, flat ? y - 1 : y, k > 0);
  }
  const T scale = param2 / band;
  for (int i = 0; i < outA.count(); ++i) outA.data()[i] *= scale;
}

template <class T>
void TFilterGenerator<T>::makeImpulse(ImageT<T>& outA) {
  outA.resize(size, sideOf(param1));
  if (outA.isEmpty()) return;
  outA.fill(T(0));
  // With odd sides this is the centre: 5 x 3 gives index 7, column 2 of row 1.
  outA.data()[(outA.width() * outA.height()) >> 1] = param2;
}

template class TFilterGenerator<float>;

}  // namespace Nuvx
