// Small geometric value types: integer and float points, integer rectangles,
// and scalar helpers of the numeric templates.
#pragma once

#include <cmath>
#include <cstdint>
#include <iosfwd>

namespace RD {

struct BPoint {
  int x = 0;
  int y = 0;
  BPoint() = default;
  BPoint(int xA, int yA) : x(xA), y(yA) {}
  BPoint operator+(const BPoint& o) const { return {x + o.x, y + o.y}; }
  BPoint operator-(const BPoint& o) const { return {x - o.x, y - o.y}; }
  BPoint operator/(int d) const { return {x / d, y / d}; }
  // Each coordinate times f in float, truncated toward zero.
  BPoint operator*(float f) const {
    return {static_cast<int>(static_cast<float>(x) * f), static_cast<int>(static_cast<float>(y) * f)};
  }
  bool operator==(const BPoint& o) const { return x == o.x && y == o.y; }
  // sqrt(x * x + y * y), the squares summed in 32-bit integers (wrapping).
  float length() const {
    const auto ux = static_cast<uint32_t>(x), uy = static_cast<uint32_t>(y);
    return static_cast<float>(std::sqrt(static_cast<double>(static_cast<int32_t>(ux * ux + uy * uy))));
  }
};

// "x,y"
std::ostream& operator<<(std::ostream& out, const BPoint& p);

class BPointF {
 public:
  BPointF() = default;
  BPointF(float xA, float yA) : xM(xA), yM(yA) {}
  explicit BPointF(const float* xy) : xM(xy[0]), yM(xy[1]) {}
  explicit BPointF(const BPoint& p) : xM(static_cast<float>(p.x)), yM(static_cast<float>(p.y)) {}

  float x() const { return xM; }
  float y() const { return yM; }

  BPointF operator+(const BPointF& o) const { return {xM + o.xM, yM + o.yM}; }
  BPointF operator-(const BPointF& o) const { return {xM - o.xM, yM - o.yM}; }
  BPointF& operator+=(const BPointF& o) {
    xM += o.xM;
    yM += o.yM;
    return *this;
  }
  BPointF& operator*=(const BPointF& o) {
    const float nx = o.xM * xM - o.yM * yM;
    const float ny = xM * o.yM + yM * o.xM;
    xM = nx;
    yM = ny;
    return *this;
  }
  BPointF operator/(float d) const { return {xM / d, yM / d}; }
  BPointF operator*(float f) const { return {xM * f, yM * f}; }
  BPointF operator*(const BPointF& b) const {
    return {xM * b.xM - yM * b.yM, yM * b.xM + xM * b.yM};
  }
  float length() const { return std::sqrt(xM * xM + yM * yM); }
  BPointF rotateLeft() const { return {-yM, xM}; }
  BPointF rotateRight() const { return {yM, -xM}; }
  // Positive angles turn counter-clockwise in image coordinates (y down).
  void rotate(double angle) {
    const float c = static_cast<float>(std::cos(angle));
    const float s = static_cast<float>(std::sin(angle));
    const float nx = s * yM + c * xM;
    const float ny = c * yM - s * xM;
    xM = nx;
    yM = ny;
  }

 private:
  float xM = 0.0f;
  float yM = 0.0f;
};

struct BRect {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  BRect() = default;
  BRect(const BPoint& p, int w, int h, bool centred) {
    if (centred) {
      x0 = p.x - w / 2;
      y0 = p.y - h / 2;
      x1 = p.x + w / 2;
      y1 = p.y + h / 2;
    } else {
      x0 = p.x;
      y0 = p.y;
      x1 = p.x + w;
      y1 = p.y + h;
    }
    normalize();
  }
  void normalize() {
    if (x1 < x0) x1 = x0;
    if (y1 < y0) y1 = y0;
  }
  BPoint first() const { return {x0, y0}; }
  BPoint last() const { return {x1, y1}; }
};

inline float square(float v) { return v * v; }
inline float minFloat(float a, float b) { return a < b ? a : b; }
inline void lowerTo(float& v, float maximum) {
  if (v > maximum) v = maximum;
}
inline float tanFloat(float angle) { return static_cast<float>(std::tan(angle)); }
inline BPointF realPoint(float re) { return {re, 0.0f}; }
inline BPointF complexExp(const BPointF& z) {
  const float e = static_cast<float>(std::exp(z.x()));
  const double im = z.y();
  return {static_cast<float>(e * std::cos(im)), static_cast<float>(e * std::sin(im))};
}

}  // namespace RD
