// Plain functions of the toolkit: time, a normalised 2-D Gaussian kernel,
// peeking into text headers, the cubic B-spline weight and small numeric
// helpers. Stateless apart from localTimeOf's per-thread record.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <utility>

namespace Nuvx {

template <class T>
class Coord3D;

// Seconds since 1970 (also stored through timeA when given).
std::int64_t currentTime(std::int64_t* timeA);
// Broken-down local time of *timeA, in a record of the calling thread.
std::tm* localTimeOf(const std::int64_t* timeA);

// An n x n kernel (outA: n x n floats) of exp(-(i^2 + j^2) / (2 sigma^2)),
// row-major for offsets -h..h, h = (n - 1) / 2, scaled to sum 1. The kernel
// is cleared first: an even side writes (n - 1)^2 values and leaves the rest 0.
void makeGaussianKernel2D(float sigmaA, float* outA, int nA);

// The next character of the file (0..255) without consuming it, EOF (-1) at
// the end, 0 for a null file.
int peekChar(std::FILE* fileA);
// Compares the next whitespace-delimited token (at most 639 bytes) with the
// word, bytes unsigned: -1, 0 or 1; -1 without a token or file. The token
// is not consumed.
int peekToken(std::FILE* fileA, const char* wordA);
// 1 when the path can be opened for reading, else 0.
int fileExists(const char* pathA);

// The uniform cubic B-spline weight for offsets in [-2, 2].
float bsplineCubicWeight(float xA);

inline int minOf(int aA, int bA) { return aA < bA ? aA : bA; }
inline int maxOf(int aA, int bA) { return aA > bA ? aA : bA; }
inline float minOf(float aA, float bA) { return aA < bA ? aA : bA; }
inline float maxOf(float aA, float bA) { return aA > bA ? aA : bA; }
// floor(log2 n) for n >= 1, -1 for n <= 0; also written to resultA.
int floorLog2(int nA, int& resultA);
// trunc(x), one lower when x has a fraction and trunc(x) < 0.
float truncDownInto(float xA, float& holderA);
// trunc(x), one higher when x has a fraction and trunc(x) >= 0.
float truncUpInto(float xA, float& holderA);
inline std::uint8_t topByte(std::uint32_t valueA) { return std::uint8_t(valueA >> 24); }
// trunc(log10(min(a, b)) / 0.30103) for positive a and b.
int floorLog2OfMin(int aA, int bA);
inline void swapFloats(float& aA, float& bA) { std::swap(aA, bA); }

// Assigns the three values of each record of [first, last) to the record of
// the same index in out; returns one past the last record written.
Coord3D<float>* copyCoordValues(const Coord3D<float>* firstA, const Coord3D<float>* lastA, Coord3D<float>* outA);

// A [begin, end) range of floats read periodically.
struct FloatRange {
  void set(float* pA, int nA) {
    begin = pA;
    end = pA + nA;
  }
  void clear() { begin = end = nullptr; }
  // Wrapped once into the range: before begin reads back from the end, at
  // or past end reads on from begin.
  float periodicAt(const float* positionA) const {
    if (positionA < begin) return *(end - (begin - positionA));
    if (positionA >= end) return *(begin + (positionA - end));
    return *positionA;
  }
  float* begin = nullptr;
  float* end = nullptr;
};

}  // namespace Nuvx
