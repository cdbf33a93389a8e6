// Integer geometry of the face finder: a table square root, sine, cosine and
// arctangents in whole degrees (single-precision tables, truncated), a Q10
// square root, and the rectangle distance and overlap that decide whether two
// candidates describe the same face. Pure functions over constant tables.
#pragma once

#include <cstdint>

namespace Calder {

struct FinderRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
};

// trunc(sqrt(v)), at most 65535.
uint32_t TableISqrt(uint32_t v);

// Sine and cosine of any whole-degree angle in 1/1024.
int32_t FinderSinDeg(int32_t degrees);
int32_t FinderCosDeg(int32_t degrees);

// Whole degrees 0..90 of a Q10 ratio >= 0; the nearer table entry, ties low.
int32_t ArcTanDeg(int32_t ratio);
// Whole degrees 0..359 of the direction (x, y).
int32_t ArcTan2Deg(int32_t y, int32_t x);

// Q10 square root of a Q10 value >= 2 by a four-term exponential series; it
// reads slightly low.
int32_t SqrtQ10(int32_t v);

// Largest squared corner displacement (capped at 2097151) x 1024 over the
// smaller squared half-diagonal; below 256 means the same object. A rectangle
// whose half-diagonal is 0 gives kFarRectDistance.
inline constexpr int32_t kFarRectDistance = 0x7FFFFFFF;
int32_t RectDistance(const FinderRect& a, const FinderRect& b);

// Intersection area x 1024 over the smaller area; 0 when they do not
// intersect or the smaller area is 0.
int32_t RectOverlap(const FinderRect& a, const FinderRect& b);

}  // namespace Calder
