// Small coordinate values of the toolkit: Coord2D<T> (T = int or float),
// Coord3D<float> (adds z; the 2-D operations it inherits ignore z) and
// CoordPair<T> (a rectangle by two corners). Value objects; one thread each.
#pragma once

#include <cmath>
#include <cstdint>
#include <type_traits>

namespace Nuvx {

namespace coord_detail {
// 32-bit integer product that wraps as the 32-bit arithmetic it models.
inline std::int32_t wrapMultiply(std::int32_t aA, std::int32_t bA) {
  return std::int32_t(std::uint32_t(aA) * std::uint32_t(bA));
}
template <class T>
T fromDouble(double valueA) {
  if constexpr (std::is_integral_v<T>)
    return T(std::trunc(valueA));
  else
    return T(valueA);
}
}  // namespace coord_detail

template <class T>
class Coord2D {
  static_assert(std::is_same_v<T, int> || std::is_same_v<T, float>);

public:
  Coord2D() : x(0), y(0) {}
  Coord2D(T xA, T yA) : x(xA), y(yA) {}
  Coord2D(const Coord2D&) = default;
  Coord2D& operator=(const Coord2D&) = default;
  virtual ~Coord2D() = default;

  virtual Coord2D& fill(T valueA) {
    x = y = valueA;
    return *this;
  }
  virtual float dot(const Coord2D& otherA) const {
    if constexpr (std::is_integral_v<T>)
      return float(double(x) * double(otherA.x) + double(coord_detail::wrapMultiply(y, otherA.y)));
    else
      return float(double(x) * otherA.x + double(y) * otherA.y);
  }
  // A zero vector stays (0, 0).
  virtual void normalize() {
    const double length = std::sqrt(squaredLength());
    if (length == 0.0) return;
    x = coord_detail::fromDouble<T>(double(x) / length);
    y = coord_detail::fromDouble<T>(double(y) / length);
  }
  virtual float norm() const { return float(std::sqrt(squaredLength())); }
  virtual float angle() const { return float(std::atan2(double(y), double(x))); }
  virtual void translate(T dxA, T dyA) {
    if constexpr (std::is_integral_v<T>) {
      x += dxA;
      y += dyA;
    } else {
      x = T(double(x) + dxA);
      y = T(double(y) + dyA);
    }
  }
  virtual void rotateBy(float cosA, float sinA) {
    const double oldX = double(float(x)), oldY = double(float(y));
    x = coord_detail::fromDouble<T>(oldX * cosA - oldY * sinA);
    y = coord_detail::fromDouble<T>(oldY * cosA + oldX * sinA);
  }
  virtual void rotate(float angleA) { rotateBy(float(std::cos(double(angleA))), float(std::sin(double(angleA)))); }
  // "(x,y)=(" x ", " y ")\n" on the standard output, default number format.
  virtual void print() const;

  Coord2D& operator/=(double divisorA) {
    x = coord_detail::fromDouble<T>(double(x) / divisorA);
    y = coord_detail::fromDouble<T>(double(y) / divisorA);
    return *this;
  }
  void scale(double factorA)
    requires std::is_same_v<T, float>
  {
    x = float(x * factorA);
    y = float(y * factorA);
  }

  T x;
  T y;

private:
  double squaredLength() const {
    if constexpr (std::is_integral_v<T>)
      return double(x) * double(x) + double(coord_detail::wrapMultiply(y, y));
    else
      return double(x) * x + double(y) * y;
  }
};

extern template class Coord2D<int>;
extern template class Coord2D<float>;

template <class T>
class Coord3D;

template <>
class Coord3D<float> : public Coord2D<float> {
public:
  Coord3D() : z(0.0f) {}
  Coord3D(float xA, float yA, float zA) : Coord2D<float>(xA, yA), z(zA) {}

  Coord3D& fill(float valueA) override {
    x = y = z = valueA;
    return *this;
  }
  float norm() const override { return float(std::sqrt(double(x) * x + double(y) * y + double(z) * z)); }
  void print() const override;
  virtual float dot3(const Coord3D& otherA) const {
    return float(double(x) * otherA.x + double(y) * otherA.y + double(z) * otherA.z);
  }

  float z;
};

// A rectangle by its first and second corner (for instance a region of interest).
template <class T>
struct CoordPair {
  CoordPair() = default;
  CoordPair(T x1A, T y1A, T x2A, T y2A) : first(x1A, y1A), second(x2A, y2A) {}
  void shiftRight() {
    ++first.x;
    ++second.x;
  }
  void shiftDown() {
    ++first.y;
    ++second.y;
  }
  void shiftLeft(T dA) {
    first.x -= dA;
    second.x -= dA;
  }
  Coord2D<T> first;
  Coord2D<T> second;
};

}  // namespace Nuvx
