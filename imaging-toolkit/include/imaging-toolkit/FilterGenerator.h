// Small 2-D filter kernels written into a float image: box (kind 0), disc
// (1), rotated Gaussian (2), line profile (5), inverted Gaussian (6),
// inverted disc (7) and impulse (8). Kinds 3 and 4 write nothing. Some
// kinds clamp their parameters and keep the clamped values.
#pragma once

#include <cstdint>

#include "imaging-toolkit/ImageT.h"

namespace Nuvx {

template <class T>
class TFilterGenerator {
public:
  TFilterGenerator() = default;
  virtual ~TFilterGenerator() = default;

  // kind 2, size 5, 3.0, 3.0, 45.0, 1.0, 0.0.
  void resetParameters();
  // A kind outside 0..8 gives the defaults instead.
  void setParameters(int kindA, int sizeA, T param1A, T param2A, T param3A, T param4A, T param5A);
  // The current kind's kernel into out (resized, every pixel written).
  void selectKind(ImageT<T>& outA);

  std::int32_t kind = 2;
  std::int32_t size = 5;
  T param1 = T(3.0);
  T param2 = T(3.0);
  T param3 = T(45.0);
  T param4 = T(1.0);
  T param5 = T(0.0);

private:
  void makeBox(ImageT<T>& outA);
  void makeElliptic(ImageT<T>& outA);
  void makeLine(ImageT<T>& outA);
  void makeImpulse(ImageT<T>& outA);
};

extern template class TFilterGenerator<float>;

}  // namespace Nuvx
