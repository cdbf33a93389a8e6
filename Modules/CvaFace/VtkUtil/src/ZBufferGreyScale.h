// The grey depth image of a z-buffer: a 256-bin histogram of the depths
// finds the depths reached by the fractions lo and hi of the pixels not at
// the far end, and the straight line through them maps depth to grey (near
// dark, far light, clamped to 0..255). A z-buffer of one value (nothing in
// front of the far end) gives 255 everywhere. Stateless.
#pragma once

#include <cstdint>
#include <vector>

namespace kqvut {

class ZBufferGreyScale {
public:
  // REQUIRES: loA != hiA, both finite (checked by the caller).
  ZBufferGreyScale(float loA, float hiA) : loM(loA), hiM(hiA) {}

  // zA: widthA x heightA depths, bottom row first; outA receives the rows
  // top first, widthA bytes each.
  void apply(const float* zA, unsigned widthA, unsigned heightA, std::uint8_t* outA) const;
  // The depths mapped to 0 and to 255 by the last apply.
  double z0() const { return z0M; }
  double z1() const { return z1M; }

  // True when the two fractions give a line (different and finite).
  static bool usable(float loA, float hiA);

private:
  float loM;
  float hiM;
  mutable double z0M = 0;
  mutable double z1M = 0;
};

}  // namespace kqvut
