/*
 * Turns one raw number into a calibrated one through a selectable curve, and folds several numbers
 * into one through a selectable rule. The kind given at construction picks the curve or rule
 * object once; map and apply then just read it and the settings beside it.
 */
#include "ScoreMapping.h"

#include <cmath>

namespace RovuZO {

namespace {

std::unique_ptr<CurveBase> MakeCurve(CurveKind kindA) {
  switch (kindA) {
    case CurveKind::identity:
      return std::make_unique<CurveIdentity>();
    case CurveKind::logErfc:
      return std::make_unique<CurveLogErfc>();
    case CurveKind::spline:
      break;
  }
  // Spline and kinds outside the enum end here, so the result is never null.
  return std::make_unique<CurveMCSpline>();
}

std::unique_ptr<FusionBase> MakeRule(FusionKind kindA) {
  switch (kindA) {
    case FusionKind::max:
      return std::make_unique<FusionMAX>();
    case FusionKind::np:
      return std::make_unique<FusionNP>();
    case FusionKind::none:
    case FusionKind::sum:
      break;
  }
  return std::make_unique<FusionSUM>();
}

}  // namespace

ScoreMapper::ScoreMapper(CurveKind kindA, bool clampA) : kindM(kindA), curveM(MakeCurve(kindA)), clampM(clampA) {}

float ScoreMapper::map(float rawA) const {
  if (!std::isfinite(rawA)) return -1.0f;
  float r = factorM * float(curveM->value(curveM->transformInput(rawA)));
  if (clampM && r < 0.0f) r = 0.0f;
  return r;
}

ScoreFusion::ScoreFusion(FusionKind kindA)
    : ruleM(MakeRule(kindA)), kindM(kindA == FusionKind::none ? FusionKind::sum : kindA) {}

float ScoreFusion::apply(const std::vector<float>& valuesA) const {
  std::vector<float> values = valuesA;
  for (float& value : values)
    if (value == kMissing) value = defaultValueM;
  float result = kNoResult;
  // The np rule takes its own parameters; weights are ignored for it.
  if (kindM == FusionKind::np) {
    result = ruleM->fuseWithParameters(values, parametersM);
  } else if (weightsM.empty()) {
    result = ruleM->fuse(values);
  } else {
    result = ruleM->fuseWeighted(values, weightsM);
  }
  // kNoResult has to leave unscaled, or callers could no longer recognise it by equality.
  if (result != kNoResult) result *= factorM;
  return result;
}

}  // namespace RovuZO
