// Bands on shape parameters and the fixed in-plane eye distance.
#include <cmath>
#include <iostream>

#include "ILM/ILMatch"
#include "IlmSupport.h"

namespace wtilm {

using detail::raise;
using wtmtx::Matrix;

// Keeps shape parameters inside bands of setpoint plus or minus delta, and can hold the in-plane
// eye distance at a fixed value. Constraints are numbered with the global parameters first and the
// local ones after them. Callers set the bands, the start pose and the match move the setpoints,
// and the two clamping methods apply the result to a parameter row. A fixed eye distance rewrites
// global parameters 0 and 1, so it cannot be combined with active bands on those two.
ShapeConstraint::ShapeConstraint(float deltaA, bool activeA) : deltaM(deltaA), activeM(activeA) {
  if (deltaA < 0.0f) raise("delta must be >= 0.0");
}

float ShapeConstraint::minValue() const {
  if (!activeM) raise("shape constraint not enabled", detail::headerC);
  return setpointM - deltaM;
}

float ShapeConstraint::maxValue() const {
  if (!activeM) raise("shape constraint not enabled", detail::headerC);
  return setpointM + deltaM;
}

// With keepSetpointA only the width and the switch are taken over. The return value is the source,
// not this object.
const ShapeConstraint& ShapeConstraint::copy(const ShapeConstraint& otherA, bool keepSetpointA) {
  activeM = otherA.activeM;
  deltaM = otherA.deltaM;
  if (!keepSetpointA) setpointM = otherA.setpointM;
  return otherA;
}

// Setpoints stay as they are, and a list shorter than the constraints leaves the remaining ones
// unchanged. With 4 global constraints, entry 5 goes to local constraint 1.
void ILMatch::setShapeConstraints(const std::vector<ShapeConstraint>& constraintsA) {
  const auto& set = model().fitShapeSetM;
  if (constraintsA.size() > std::size_t(set.globalModes().numberOfRows()) + set.localModes().numberOfRows())
    fail("number of match constraints greater than number of shapes");
  const std::size_t nG = globalConstraintsM.size();
  for (std::size_t i = 0; i < std::min(nG, constraintsA.size()); ++i) globalConstraintsM[i].copy(constraintsA[i], true);
  for (std::size_t i = 0; constraintsA.size() > nG && i < std::min(localConstraintsM.size(), constraintsA.size() - nG);
       ++i)
    localConstraintsM[i].copy(constraintsA[4 + i], true);
}

void ILMatch::setSetpointsForShapeConstraints(const Matrix& paramsA) {
  const auto& set = model().fitShapeSetM;
  const unsigned nG = set.globalModes().numberOfRows(), hL = set.localModes().height();
  const unsigned b = paramsA.numberOfCols();
  if (b > nG + hL)
    fail("internal error: number of match constraints mismatch");
  for (unsigned i = 0; i < std::min(b, nG) && i < globalConstraintsM.size(); ++i)
    globalConstraintsM[i].setSetpoint(paramsA.dataPtr()[i]);
  // Testing b > nG first keeps the unsigned b - nG from wrapping. A row of global values only, as
  // setParameters passes, leaves the local setpoints alone.
  for (unsigned i = 0; b > nG && i < std::min(b - nG, hL) && i < localConstraintsM.size(); ++i)
    localConstraintsM[i].setSetpoint(paramsA.dataPtr()[nG + i]);
}

void ILMatch::setSetpointForShapeConstraints(float valueA, unsigned indexA) {
  const auto& set = model().fitShapeSetM;
  const unsigned nG = set.globalModes().numberOfRows(), hL = set.localModes().height();
  // Signed 64-bit arithmetic makes the limit -1 when there are no modes, so index 0 is refused
  // too. With 4 global and 2 local modes in use, 5 is the last valid index.
  if (std::int64_t(indexA) > std::int64_t(nG) + hL - 1 ||
      (indexA < nG ? indexA >= globalConstraintsM.size() : indexA - nG >= localConstraintsM.size()))
    fail("internal error: number of match constraints mismatch");
  if (indexA < nG)
    globalConstraintsM[indexA].setSetpoint(valueA);
  else
    localConstraintsM[indexA - nG].setSetpoint(valueA);
}

void ILMatch::clearShapeConstraints() {
  for (auto& c : globalConstraintsM) c = ShapeConstraint();
  for (auto& c : localConstraintsM) c = ShapeConstraint();
  fixedInplaneEyeDistanceM = -1.0f;
}

void ILMatch::checkShapeConstraints() const {
  if (fixedInplaneEyeDistanceM < 0.0f) return;
  for (unsigned j = 0; j < 2 && j < globalConstraintsM.size(); ++j)
    if (globalConstraintsM[j].isActive())
      fail("\tconstraint for global shapes " + std::to_string(j) +
                "conflicts with constraint for fixedInplaneEyeDistance\n");
}

void ILMatch::setFixedInplaneEyeDistance(float distanceA) {
  // The negated comparison refuses NaN as well.
  if (!(distanceA > 0.0f))
    fail("fixed eye distance for ILM must be gt 0.0");
  checkModel();
  fixedInplaneEyeDistanceM = distanceA;
  // setParameters clears the stored rows before it reads its arguments, so it is given separate
  // matrices.
  Matrix g(globalSetM.globalShapeParamsM);
  applyFixedEyeDistance(g);
  if (globalSetM.localShapeParamsM.width() > 0) {
    const Matrix l(globalSetM.localShapeParamsM);
    setParameters(g, &l);
  } else {
    setParameters(g, nullptr);
  }
}

// With both parameters 0 this is the mean eye distance, because the ratio is mean over mode
// distance.
float ILMatch::currentEyeDistance(const Matrix& globalA) const {
  const float a = globalA.dataPtr()[0] + eyeDistanceRatioM;
  const float g1 = globalA.dataPtr()[1];
  const float e = std::sqrt(g1 * g1 + a * a) * modeEyeDistanceM;
  std::cerr << "current eye distance:  " << e << std::endl;
  return e;
}

void ILMatch::applyFixedEyeDistance(Matrix& globalA) const {
  if (!(fixedInplaneEyeDistanceM > 0.0f)) return;
  if (globalA.numberOfCols() < 2)
    fail("fixed eye distance needs 2 global parameters, not " + std::to_string(globalA.numberOfCols()));
  // Scaling g[0] + r and g[1] by s scales the distance by s. With mode distance 2, ratio 30 and
  // parameters 0 the distance is 60; a fixed 90 gives s = 1.5 and g[0] = 15, and (15 + 30) * 2 is
  // 90.
  const float s = fixedInplaneEyeDistanceM / currentEyeDistance(globalA);
  const float r = eyeDistanceRatioM;
  float* g = globalA.dataPtr();
  g[0] = (g[0] + r) * s - r;
  g[1] = s * g[1];
}

void ILMatch::constrainGlobalShapeParams(Matrix& globalA) const {
  // The conflict check comes first, so the clamping below cannot undo the fixed eye distance.
  checkShapeConstraints();
  applyFixedEyeDistance(globalA);
  const wtmtx::Roi& roi = globalA.roi();
  for (unsigned i = 0; i < roi.width && i < globalConstraintsM.size(); ++i) {
    const ShapeConstraint& c = globalConstraintsM[i];
    if (!c.isActive()) continue;
    const float v = globalA.value(roi.x + i, roi.y);
    globalA.setValue(roi.x + i, roi.y, std::min(std::max(v, c.minValue()), c.maxValue()));
  }
}

void ILMatch::clampLocalShapeParams(Matrix& localA) const {
  const wtmtx::Roi& roi = localA.roi();
  for (unsigned i = 0; i < roi.width && i < localConstraintsM.size(); ++i) {
    const ShapeConstraint& c = localConstraintsM[i];
    // minValue and maxValue throw for an inactive constraint, so it has to be skipped before they
    // are called.
    if (!c.isActive()) continue;
    const float v = localA.value(roi.x + i, roi.y);
    localA.setValue(roi.x + i, roi.y, std::min(std::max(v, c.minValue()), c.maxValue()));
  }
}

}  // namespace wtilm
