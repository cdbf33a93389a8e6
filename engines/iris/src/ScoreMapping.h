// A score mapper (one calibration curve with its settings) and a score
// fusion (one rule with its settings), the two parts the quality mapping is
// built from. Read-only once set up.
#pragma once

#include <memory>
#include <vector>

#include "ScoreCurves.h"
#include "ScoreFusionRules.h"

namespace RovuZO {

enum class CurveKind { identity = 0, spline = 1, logErfc = 2 };

class ScoreMapper {
public:
  ScoreMapper(CurveKind kindA, bool clampA);

  CurveBase& curve() { return *curveM; }
  const CurveBase& curve() const { return *curveM; }
  // -1 for a value that is not finite; factor x curve value, negatives
  // raised to 0 when clamping.
  float map(float rawA) const;

private:
  CurveKind kindM;
  std::unique_ptr<CurveBase> curveM;
  bool clampM;
  float factorM = 1.0f;
};

enum class FusionKind { none = -1, sum = 0, max = 1, np = 2 };

class ScoreFusion {
public:
  static constexpr float kMissing = -9999942.0f;
  static constexpr float kNoResult = -7654321.0f;

  // A fusion without a rule uses the sum rule.
  explicit ScoreFusion(FusionKind kindA = FusionKind::none);

  void setWeights(std::vector<float> weightsA) { weightsM = std::move(weightsA); }
  void setParameters(std::vector<FusionParameter> parametersA) { parametersM = std::move(parametersA); }
  // Inputs equal to kMissing count as the default value.
  float apply(const std::vector<float>& valuesA) const;
  FusionKind kind() const { return kindM; }

private:
  std::unique_ptr<FusionBase> ruleM;
  FusionKind kindM;
  float factorM = 1.0f;
  std::vector<float> weightsM;
  float defaultValueM = 0.4343f;
  std::vector<FusionParameter> parametersM;
};

}  // namespace RovuZO
