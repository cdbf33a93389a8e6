// Maps raw matcher scores to logFar values (-log10 of the false accept rate
// at that score) through a curve, and back through its inverse. A mapper is
// filled once (from a logFar score-mapping file or from values) and then
// only applied: map and mapInverse are safe for concurrent use; setFactor,
// read and setFromValues are not.
#pragma once

#include <iosfwd>
#include <memory>

class CurveBase;

class ScoreMapper {
public:
  enum Kind { identityKind = 0, splineKind = 1, logErfcKind = 2 };

  ScoreMapper(int kindA, bool clampA);
  ~ScoreMapper();
  ScoreMapper(const ScoreMapper&) = delete;
  ScoreMapper& operator=(const ScoreMapper&) = delete;

  float map(float scoreA) const;
  double map(double scoreA) const;
  // Spline kind only; the other kinds return the logFar unchanged.
  float mapInverse(float logFarA) const;
  double mapInverse(double logFarA) const;

  // Reads knots (score, logFar, slope) separated by white space; for the
  // spline kind rewinds the stream and builds the inverse from it.
  bool read(std::istream& inA);
  bool setFromValues(const double* valuesA, int countA);
  bool setFromValues(const float* valuesA, int countA);

  // Values outside 0.5 to 1.5 give 1.0; returns whether it fell back.
  bool setFactor(float valueA);
  float factor() const { return factorM; }
  bool hasFloor() const { return hasFloorM; }
  double floorValue() const { return floorM; }
  const CurveBase* curve() const { return curveM.get(); }
  const CurveBase* inverseCurve() const { return inverseM.get(); }

private:
  bool buildInverse(std::istream& inA);
  bool readText(const std::string& textA);
  void clear();

  std::unique_ptr<CurveBase> curveM;
  std::unique_ptr<CurveBase> inverseM;
  int kindM;
  bool clampM;
  float factorM = 1.0f;
  bool hasFloorM = false;
  double floorM = 0.0;
};
