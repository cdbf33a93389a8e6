// Small coordinate values of the toolkit: Coord2D<T> (T = int or float),
// Coord3D<float> (adds z; the 2-D operations it inherits ignore z) and
// CoordPair<T> (a rectangle by two corners). Value objects; one thread each.
// Int instances form products in double except where noted (y products in
// wrapping 32-bit integers) and truncate results toward zero.
#pragma once

#include <type_traits>

namespace Nuvx {

template <class T>
class Coord2D {
  static_assert(std::is_same_v<T, int> || std::is_same_v<T, float>);

public:
  Coord2D() : x(0), y(0) {}
  Coord2D(T xA, T yA) : x(xA), y(yA) {}
  Coord2D(const Coord2D&) = default;
  Coord2D& operator=(const Coord2D&) = default;
  virtual ~Coord2D() = default;

  virtual Coord2D& fill(T valueA);
  // int: the y product in 32-bit integers.
  virtual float dot(const Coord2D& otherA) const;
  // Divides by the length; a zero vector stays (0, 0).
  virtual void normalize();
  virtual float norm() const;
  // atan2(y, x) in radians.
  virtual float angle() const;
  virtual void translate(T dxA, T dyA);
  // Multiplies by the complex number cos + i sin.
  virtual void rotateBy(float cosA, float sinA);
  // cos and sin of the angle (radians) rounded to float, then rotateBy.
  virtual void rotate(float angleA);
  // "(x,y)=(" x ", " y ")\n" on the standard output, default number format.
  virtual void print() const;

  Coord2D& operator/=(double divisorA);
  void scale(double factorA)
    requires std::is_same_v<T, float>;
  // Float coordinates from int ones.
  explicit Coord2D(const Coord2D<int>& otherA)
    requires std::is_same_v<T, float>;
  // Sums formed in double, rounded to float.
  Coord2D& operator+=(const Coord2D& otherA)
    requires std::is_same_v<T, float>;
  Coord2D operator+(const Coord2D<int>& otherA) const
    requires std::is_same_v<T, float>;

  T x;
  T y;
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

  Coord3D& fill(float valueA) override;
  // The 3-D length.
  float norm() const override;
  // "(x,y,z)=(" x ", " y ", " z ")\n" on the standard output.
  void print() const override;
  virtual float dot3(const Coord3D& otherA) const;

  float z;
};

// Integer 3-D point (the priority records of region splitting).
template <>
class Coord3D<int> : public Coord2D<int> {
public:
  Coord3D() : z(0) {}
  Coord3D(int xA, int yA, int zA) : Coord2D<int>(xA, yA), z(zA) {}

  // The 3-D length, formed in extended precision.
  float norm() const override;
  // "(x,y,z)=(" x ", " y ", " z ")\n" on the standard output.
  void print() const override;
  virtual double dot(const Coord3D& otherA) const;
  using Coord2D<int>::dot;

  int z;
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
