/*
 * Gives 2D and 3D points their arithmetic: lengths, dot products, rotation, scaling and printing.
 * Floating-point results are formed in double or wider and narrowed at the end, which limits
 * rounding; fromDouble cuts them towards zero for integer coordinates. norm and normalize share
 * squaredLength, and rotate only computes the cosine and sine that rotateBy applies.
 */
#include "imaging-toolkit/Coord.h"

#include <cmath>
#include <cstdint>
#include <iostream>

namespace Nuvx {

namespace {

// 32-bit integer product that wraps as 32-bit arithmetic does.
std::int32_t wrapMultiply(std::int32_t aA, std::int32_t bA) {
  // Multiplied as unsigned because signed overflow is undefined; 50000 * 50000 = 2500000000 comes
  // back as -1794967296.
  return std::int32_t(std::uint32_t(aA) * std::uint32_t(bA));
}

template <class T>
T fromDouble(double valueA) {
  // Cuts towards zero: 2.7 becomes 2 and -2.7 becomes -2. The value must fit T, since an
  // out-of-range conversion is undefined.
  if constexpr (std::is_integral_v<T>)
    return T(std::trunc(valueA));
  else
    return T(valueA);
}

template <class T>
double squaredLength(const Coord2D<T>& pointA) {
  if constexpr (std::is_integral_v<T>)
    return double(pointA.x) * double(pointA.x) + double(wrapMultiply(pointA.y, pointA.y));
  else
    return double(pointA.x) * pointA.x + double(pointA.y) * pointA.y;
}

}  // namespace

template <class T>
Coord2D<T>& Coord2D<T>::fill(T valueA) {
  x = y = valueA;
  return *this;
}

template <class T>
float Coord2D<T>::dot(const Coord2D& otherA) const {
  if constexpr (std::is_integral_v<T>)
    return float(double(x) * double(otherA.x) + double(wrapMultiply(y, otherA.y)));
  else
    return float(double(x) * otherA.x + double(y) * otherA.y);
}

// A zero vector is left unchanged. With int coordinates only axis-parallel vectors keep unit
// length: (0, 5) becomes (0, 1), but (3, 4) becomes (0, 0).
template <class T>
void Coord2D<T>::normalize() {
  const double length = std::sqrt(squaredLength(*this));
  if (length == 0.0) return;
  x = fromDouble<T>(double(x) / length);
  y = fromDouble<T>(double(y) / length);
}

template <class T>
float Coord2D<T>::norm() const {
  return float(std::sqrt(squaredLength(*this)));
}

template <class T>
float Coord2D<T>::angle() const {
  // Radians from the positive x axis; atan2 keeps the quadrant, so (-1, 0) gives pi, and (0, 0)
  // gives 0 without a division.
  return float(std::atan2(double(y), double(x)));
}

template <class T>
void Coord2D<T>::translate(T dxA, T dyA) {
  if constexpr (std::is_integral_v<T>) {
    x += dxA;
    y += dyA;
  } else {
    x = T(double(x) + dxA);
    y = T(double(y) + dyA);
  }
}

template <class T>
void Coord2D<T>::rotateBy(float cosA, float sinA) {
  // Both old coordinates are saved because y needs x from before the turn. With cosine 0 and sine
  // 1, (1, 0) becomes (0, 1).
  const double oldX = double(float(x)), oldY = double(float(y));
  x = fromDouble<T>(oldX * cosA - oldY * sinA);
  y = fromDouble<T>(oldY * cosA + oldX * sinA);
}

template <class T>
void Coord2D<T>::rotate(float angleA) {
  rotateBy(float(std::cos(double(angleA))), float(std::sin(double(angleA))));
}

template <class T>
void Coord2D<T>::print() const {
  std::cerr << "(x,y)=(" << x << ", " << y << ")\n";
}

template <class T>
Coord2D<T>& Coord2D<T>::operator/=(double divisorA) {
  x = fromDouble<T>(double(x) / divisorA);
  y = fromDouble<T>(double(y) / divisorA);
  return *this;
}

template <class T>
void Coord2D<T>::scale(double factorA)
  requires std::is_same_v<T, float>
{
  x = float(x * factorA);
  y = float(y * factorA);
}

Coord3D<float>& Coord3D<float>::fill(float valueA) {
  x = y = z = valueA;
  return *this;
}

float Coord3D<float>::norm() const {
  return float(std::sqrt(double(x) * x + double(y) * y + double(z) * z));
}

void Coord3D<float>::print() const {
  std::cerr << "(x,y,z)=(" << x << ", " << y << ", " << z << ")\n";
}

float Coord3D<float>::dot3(const Coord3D& otherA) const {
  return float(double(x) * otherA.x + double(y) * otherA.y + double(z) * otherA.z);
}

float Coord3D<int>::norm() const {
  // Widened before multiplying, since a 32-bit int square overflows from 46341 on.
  const long double x2 = (long double)x * x, y2 = (long double)y * y, z2 = (long double)z * z;
  return float(std::sqrt(x2 + y2 + z2));
}

void Coord3D<int>::print() const {
  std::cerr << "(x,y,z)=(" << x << ", " << y << ", " << z << ")\n";
}

double Coord3D<int>::dot(const Coord3D& otherA) const {
  return double(x) * otherA.x + double(y) * otherA.y + double(z) * otherA.z;
}

template <class T>
Coord2D<T>::Coord2D(const Coord2D<int>& otherA)
  requires std::is_same_v<T, float>
  : x(float(otherA.x)), y(float(otherA.y)) {}

template <class T>
Coord2D<T>& Coord2D<T>::operator+=(const Coord2D& otherA)
  requires std::is_same_v<T, float>
{
  x = float(double(x) + double(otherA.x));
  y = float(double(y) + double(otherA.y));
  return *this;
}

template <class T>
Coord2D<T> Coord2D<T>::operator+(const Coord2D<int>& otherA) const
  requires std::is_same_v<T, float>
{
  return Coord2D(float(double(x) + double(otherA.x)), float(double(y) + double(otherA.y)));
}

// Members that require float are left out of the int instantiation.
template class Coord2D<int>;
template class Coord2D<float>;

}  // namespace Nuvx
