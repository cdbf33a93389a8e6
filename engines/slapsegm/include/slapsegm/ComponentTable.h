// The slap finder's component records and table: record k describes label k
// of a 16-bit label image. The sums that the moment operations accumulate
// share their fields with the results that replace them (see RegionMoments.h).
// A table belongs to one thread at a time.
#pragma once

#include "imaging-toolkit/Containers.h"
#include "imaging-toolkit/Coord.h"

namespace Nuvx::Slap {

struct CComp {
  int label = 0;
  float area = 0.0f;
  float cx = 0.0f, cy = 0.0f;        // sums of x and y, then the centroid
  float mu20 = 0.0f, mu02 = 0.0f;    // sums of x^2 and y^2, then central moments
  float mu11 = 0.0f;                 // sum of x*y, then the central moment
  float reserved7 = 0.0f;
  Coord2D<float> point;
  float reserved11 = 0.0f, reserved12 = 0.0f, reserved13 = 0.0f;
  float majorValue = 0.0f, minorValue = 0.0f;  // eigenvalues of the covariance
  float majorAngle = 0.0f, minorAngle = 0.0f;  // degrees in [0, 180)
  float xMin = 0.0f, yMin = 0.0f, xMax = 0.0f, yMax = 0.0f;
};

class CCTable {
public:
  CCTable() = default;
  CCTable(const CCTable&) = delete;
  CCTable& operator=(const CCTable&) = delete;
  virtual ~CCTable() = default;

  // n records, record k with label k and area and sums 0 (a new record all
  // 0, the other words of an old one kept); the first
  // per-record list n entries of 1, the second n entries of 0.
  void reset(int nA);
  // Grows the record vector's capacity to n, keeping its records
  // (throws "VecT allocation failed\n" as a const char* when it cannot).
  void reserve(int nA) { components.reserve(nA); }
  int count() const { return components.count(); }
  CComp& operator[](int indexA) { return *components.at(indexA); }
  const CComp& operator[](int indexA) const { return *components.at(indexA); }

  VecT<CComp> components;
  VecT<int> kept;
  VecT<int> marks;
  int bestIndex = -1;
  float summary[3] = {};
};

}  // namespace Nuvx::Slap
