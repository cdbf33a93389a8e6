// The engine's score curves and fusion: 17 built-in curve tables (knot rows
// x, y, slope) loaded into spline score mappers, and the fusion holder that
// combines two mapped scores. One context's copy serves one thread at a time.
#pragma once

#include <array>
#include <iosfwd>
#include <memory>
#include <span>

#include "framework/ScoreFusion.h"
#include "framework/ScoreMapper.h"

namespace finger7 {

inline constexpr int kScoreCurves = 17;

// Built from engines/finger7/data/score-curves/curveNN.csv at configure time.
extern const std::array<std::span<const double>, kScoreCurves> kScoreCurveTables;

// The curve's knots as text: format 2 a C array named `name` (column heads
// "c" and the column number 2 wide), other formats plain columns; each value
// in scientific notation, 12 digits, 14 wide. False when the curve has none.
bool DumpCurve(std::ostream& out, const CurveBase& curve, int format, const char* name);

class EngineScoring {
 public:
  // Loads curves 1..17 in order; the number of the first that fails, or 0.
  int Load();
  // Curve k (1..17) at x: clamped at 0.
  float Map(int curve, float x) const;
  // The fusion of a and b with the holder's factor set to `factor` for this
  // call (saved and restored).
  float Fuse(float a, float b, float factor = 1.0f);
  ScoreFusion& Fusion() { return fusion_; }
  const ScoreMapper& Mapper(int curve) const { return *mappers_[std::size_t(curve - 1)]; }

 private:
  std::array<std::unique_ptr<ScoreMapper>, kScoreCurves> mappers_;
  ScoreFusion fusion_;
};

}  // namespace finger7
