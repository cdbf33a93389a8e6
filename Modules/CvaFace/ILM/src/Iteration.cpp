// The robust inverse-compositional iteration and the shape compositions.
#include <cmath>
#include <cstring>

#include "CvaImage/ByteImage.h"
#include "ILM/ILMatch"
#include "IlmSupport.h"
#include "core/FilePath.h"
#include "core/Notification.h"

namespace wtilm {

using detail::raise;
using wtmtx::Matrix;

namespace {

constexpr unsigned fitEntriesC = 2 * 54;

struct Point {
  float x;
  float y;
};

Point affineWarp(Point a0A, Point a1A, Point a2A, Point b0A, Point b1A, Point b2A, Point pA) {
  const float e0x = a0A.x - a2A.x, e0y = a0A.y - a2A.y, e1x = a1A.x - a2A.x, e1y = a1A.y - a2A.y;
  const float qx = pA.x - a2A.x, qy = pA.y - a2A.y;
  const float t = e1y * e0x - e0y * e1x;
  // Named as callers and logs know it: every warp of a point is the triangle warp's.
  if (t == 0.0f) raise("degenerate triangle encountered", detail::headerC, "wtilm::ILMatch::triangleAffineWarp");
  const float l0 = (e1y * qx - e1x * qy) / t;
  const float l1 = (e0x * qy - e0y * qx) / t;
  return {b2A.x + l0 * (b0A.x - b2A.x) + l1 * (b1A.x - b2A.x), b2A.y + l0 * (b0A.y - b2A.y) + l1 * (b1A.y - b2A.y)};
}

Point pointOf(const Matrix& mA, std::source_location whereA = std::source_location::current()) {
  if (mA.numberOfElements() < 2) raise("point matrix of fewer than 2 values", detail::sourceC, whereA);
  return {mA.dataPtr()[0], mA.dataPtr()[1]};
}

// Zeroes the whole matrix, its region kept.
void clearAll(Matrix& mA) {
  if (!mA.empty()) std::fill(mA.dataPtr(), mA.dataPtr() + mA.numberOfElements(), 0.0f);
}

// outA = 1 x n: vA (first n entries) times the n x n region of hA from 0, 0.
void rowTimesSquare(const Matrix& vA, const Matrix& hA, unsigned nA, Matrix& outA,
                    std::source_location whereA = std::source_location::current()) {
  if (vA.numberOfCols() < nA || hA.numberOfCols() < nA || hA.numberOfRows() < nA)
    raise("vector of " + std::to_string(vA.numberOfCols()) + " and Hessian do not fit " + std::to_string(nA),
          detail::sourceC, whereA);
  Matrix out(nA, 1);
  for (unsigned c = 0; c < nA; ++c) {
    float sum = 0.0f;
    for (unsigned r = 0; r < nA; ++r) sum += vA.dataPtr()[r] * hA.value(c, r);
    out.setValue(c, 0, sum);
  }
  outA = std::move(out);
}

void subtract(const Matrix& aA, const Matrix& bA, Matrix& outA,
              std::source_location whereA = std::source_location::current()) {
  if (aA.numberOfCols() != bA.numberOfCols() || aA.numberOfRows() != 1 || bA.numberOfRows() != 1)
    raise("rows of " + std::to_string(aA.numberOfCols()) + " and " + std::to_string(bA.numberOfCols()) +
              " values differ",
          detail::sourceC, whereA);
  Matrix out(aA.numberOfCols(), 1);
  for (unsigned i = 0; i < aA.numberOfCols(); ++i) out.dataPtr()[i] = aA.dataPtr()[i] - bA.dataPtr()[i];
  outA = std::move(out);
}

}  // namespace

float ILMatch::errorFunction(float rA, float sA) {
  const float x = rA * rA;
  const float y = x + sA;
  return x / y;
}

float ILMatch::diffErrorFunction1(float rA, float sA) {
  const float x = rA * rA;
  const float y = x + sA;
  const float y2 = y * y;
  return sA / y2;
}

float ILMatch::diffErrorFunction2(float rA, float sA) {
  const float x = rA * rA;
  const float y = x + sA;
  const float y2 = y * y;
  const float n = 2.0f * sA * std::fabs(rA);
  return n / y2;
}

float ILMatch::diffError(float rA) const {
  return diffErrorFunctionTypeM == 1 ? diffErrorFunction2(rA, sigmaSquareM) : diffErrorFunction1(rA, sigmaSquareM);
}

void ILMatch::triangleAffineWarp(const Matrix& a0A, const Matrix& a1A, const Matrix& a2A, const Matrix& b0A,
                                 const Matrix& b1A, const Matrix& b2A, const Matrix& pA, Matrix& outA) {
  const Point p = affineWarp(pointOf(a0A), pointOf(a1A), pointOf(a2A), pointOf(b0A), pointOf(b1A), pointOf(b2A),
                             pointOf(pA));
  const float values[2] = {p.x, p.y};
  outA = Matrix(2, 1, values);
}

void ILMatch::warpShape(const Matrix& srcA, const Matrix& dstA, const Matrix& vertexTrianglesA,
                        const Matrix& triangleTableA, Matrix& shapeA) {
  const unsigned vertices = shapeA.numberOfCols() / 2;
  auto vertex = [](const Matrix& shapeA, float numberA) {
    const unsigned v = unsigned(numberA);
    if (!(numberA >= 0.0f) || 2 * std::uint64_t(v) + 1 >= shapeA.numberOfCols())
      raise("vertex " + std::to_string(numberA) + " outside a shape of " + std::to_string(shapeA.numberOfCols() / 2) +
                " vertices");
    return Point{shapeA.dataPtr()[2 * v], shapeA.dataPtr()[2 * v + 1]};
  };
  for (unsigned i = 0; i < vertices; ++i) {
    if (i >= vertexTrianglesA.numberOfRows())
      raise("vertex " + std::to_string(i) + " has no row in the vertex triangle table");
    const float kf = vertexTrianglesA.value(0, i);
    const unsigned k = kf >= 0.0f ? unsigned(kf) : 0;
    if (k == 0)
      raise("vertex encountered, that doesn't belong to any triangle");
    if (k >= vertexTrianglesA.numberOfCols())
      raise("vertex " + std::to_string(i) + " lists more triangles than its table row holds");
    const Point p{shapeA.dataPtr()[2 * i], shapeA.dataPtr()[2 * i + 1]};
    float sx = 0.0f, sy = 0.0f;
    for (unsigned j = 1; j <= k; ++j) {
      const float tf = vertexTrianglesA.value(j, i);
      if (!(tf >= 0.0f) || unsigned(tf) >= triangleTableA.numberOfRows() || triangleTableA.numberOfCols() < 3)
        raise("vertex " + std::to_string(i) + " names triangle " + std::to_string(tf) + " outside the table");
      const unsigned t = unsigned(tf);
      const float n0 = float(int(triangleTableA.value(0, t))), n1 = float(int(triangleTableA.value(1, t))),
                  n2 = float(int(triangleTableA.value(2, t)));
      const Point q = affineWarp(vertex(srcA, n0), vertex(srcA, n1), vertex(srcA, n2), vertex(dstA, n0),
                                 vertex(dstA, n1), vertex(dstA, n2), p);
      sx += q.x;
      sy += q.y;
    }
    const float inv = 1.0f / float(k);
    shapeA.dataPtr()[2 * i] = sx * inv;
    shapeA.dataPtr()[2 * i + 1] = sy * inv;
  }
}

void ILMatch::composeShape(const Matrix& meanA, const Matrix& globalModesA, const Matrix& globalParamsA,
                           const Matrix& vertexTrianglesA, const Matrix& triangleTableA, Matrix& outA,
                           const Matrix& localModesA, const Matrix& localParamsA) {
  if (localParamsA.width() > 0) {
    Matrix e;
    detail::combineRows(globalParamsA, globalParamsA.width(), globalModesA, &meanA, e);
    detail::combineRows(localParamsA, localParamsA.width(), localModesA, &meanA, outA);
    warpShape(meanA, e, vertexTrianglesA, triangleTableA, outA);
  } else {
    detail::combineRows(globalParamsA, globalParamsA.width(), globalModesA, &meanA, outA);
  }
}

void ILMatch::synthesizeAppearance(ParameterSet& setA) const {
  const Model& md = model();
  if (numberOfAppearancesM != 0)
    detail::combineRows(setA.appearanceParamsM, numberOfAppearancesM, md.appearanceModesM, &md.meanAppearanceM,
                        setA.appearanceM);
  else
    setA.appearanceM = Matrix(md.meanAppearanceM, wtmtx::Roi(md.meanAppearanceM.numberOfCols(), 1));
}

void ILMatch::calcAppearanceParams(unsigned nA, const Matrix& textureA, Matrix& outA) {
  wrap("calcAppearanceParams(numberOfAppearancesA) : ",
                  true, false, [&] {
                    const Model& md = model();
                    if (nA > md.appearanceModesM.numberOfRows())
                      fail("number of appearance params > number of appearances");
                    detail::projectRows(textureA, &md.meanAppearanceM, md.appearanceModesM, numberOfAppearancesM,
                                        outA);
                  });
}

void ILMatch::updateResidual() {
  subtract(warpedImageM, currentSetM.appearanceM, residualM);
  weightsM.resetDimension(residualM.numberOfCols(), 1);
  for (unsigned i = 0; i < residualM.numberOfCols(); ++i) weightsM.dataPtr()[i] = diffError(residualM.dataPtr()[i]);
}

void ILMatch::updateSmoothedResidual() {
  subtract(warpedImageM, currentSetM.appearanceM, residualM);
  if (errorSmoothRangeM > 0.0) {
    const auto& frame = model().fitShapeSetM.frameSize();
    residualM.recursiveFilter(Matrix::rangeToRecursiveFilterScale(errorSmoothRangeM), unsigned(frame.x),
                              unsigned(frame.y));
  }
}

void ILMatch::smoothWeights() {
  if (errorSmoothRangeM > 0.0) {
    const auto& frame = model().fitShapeSetM.frameSize();
    weightsM.recursiveFilter(Matrix::rangeToRecursiveFilterScale(errorSmoothRangeM), unsigned(frame.x),
                             unsigned(frame.y));
  }
}

void ILMatch::finishError(ParameterSet& setA) {
  double sum = 0.0;
  for (unsigned i = 0; i < residualM.numberOfCols(); ++i) {
    float& r = residualM.dataPtr()[i];
    r = errorFunction(r, sigmaSquareM);
    sum += r;
  }
  setA.errorM = float(sum);
  setA.errorImageM = residualM;
}

void ILMatch::makeDebugDirectory(const char* stepA) const {
  if (debugPathM.empty()) return;
  kqutl::FilePath::mkdir(debugPathM + "/" + stepA + "/" + iterationLabelM + "/");
}

void ILMatch::initIterationERN() {
  wrap("initIterationERN() : ", true, false, [&] {
    checkModel();
    if (!workImageM) fail("no input image set");
    if (explicitAppearanceCalculationM) {
      Matrix a;
      calcAppearanceParams(numberOfAppearancesM, warpedImageM, a);
      for (unsigned i = 0; i < numberOfAppearancesM; ++i) currentSetM.appearanceParamsM.setValue(i, 0, a.value(i, 0));
    }
    synthesizeAppearance(currentSetM);
    modelM->fitShapeSetM.computeShape(currentSetM);
    model().fitShapeSetM.warpToMatrix(*workImageM, warpedImageM, bilinearAdaptionWarpM);
    updateSmoothedResidual();
    finishError(currentSetM);
  });
}

void ILMatch::doIterationERN() {
  wrap("doIterationERN() : ", true, true, [&] {
    checkModel();
    if (!workImageM) fail("no input image set");
    const Model& md = model();
    modelM->fitShapeSetM.computeShape(currentSetM);
    // Drift from the start shape.
    {
      const Matrix& s = currentSetM.shapeM;
      const Matrix& s0 = startSetM.shapeM;
      if (s.numberOfCols() < fitEntriesC || s0.numberOfCols() < fitEntriesC)
        fail("shapes of " + std::to_string(s.numberOfCols()) + " and " + std::to_string(s0.numberOfCols()) +
                  " values for the drift test");
      float sum = 0.0f;
      for (unsigned i = 0; i < fitEntriesC; ++i) {
        const float d = s.dataPtr()[i] - s0.dataPtr()[i];
        sum += d * d;
      }
      const float v = std::sqrt(sum) / float(fitEntriesC);
      if (!(v <= maxShapeDiffM)) {
        kqntc::debug << "shapeDiffValueL: " << v << " (max: " << maxShapeDiffM << ")" << std::endl << kqntc::notify;
        currentSetM.errorM = 1e10f;
        return;
      }
    }
    md.fitShapeSetM.warpToMatrix(*workImageM, warpedImageM, bilinearAdaptionWarpM);
    updateResidual();
    clearAll(appearanceHessianM);
    for (Triangle& t : modelM->fitShapeSetM.triangles())
      t.addAppearanceHessian(weightsM, appearanceHessianM, appearanceHessianWorkM);
    makeDebugDirectory("step3");
    const unsigned nA = numberOfAppearancesM;
    if (nA > 0) {
      appearanceHessianM.invert();
      weightedResidualM = elementwiseProduct(weightsM, residualM);
      Matrix b;
      detail::projectRows(weightedResidualM, nullptr, md.appearanceModesM, nA, b);
      rowTimesSquare(b, appearanceHessianM, nA, appearanceUpdateM);
    }
    if (explicitAppearanceCalculationM) {
      Matrix a;
      calcAppearanceParams(nA, warpedImageM, a);
      for (unsigned i = 0; i < nA; ++i) currentSetM.appearanceParamsM.setValue(i, 0, a.value(i, 0));
    } else {
      for (unsigned i = 0; i < nA; ++i)
        currentSetM.appearanceParamsM.setValue(
            i, 0, currentSetM.appearanceParamsM.value(i, 0) + appearanceUpdateM.value(i, 0));
    }
    synthesizeAppearance(currentSetM);
    updateResidual();
    smoothWeights();
    clearAll(shapeHessianM);
    for (Triangle& t : modelM->fitShapeSetM.triangles()) t.addShapeHessian(weightsM, shapeHessianM);
    weightedResidualM = elementwiseProduct(weightsM, residualM);
    Matrix q;
    detail::projectRows(weightedResidualM, nullptr, md.shapeSteepestDescentM, numberOfShapesM, q);
    shapeStep(q);
  });
}

void ILMatch::computeShapeUpdate(const Matrix& gradientA) {
  shapeHessianM.invert();
  rowTimesSquare(gradientA, shapeHessianM, numberOfShapesM, shapeUpdateM);
  for (unsigned i = 0; i < numberOfShapesM; ++i) shapeUpdateM.dataPtr()[i] *= stepWidthM;
}

void ILMatch::shapeStep(const Matrix& gradientA) {
  computeShapeUpdate(gradientA);
  updateCurrentWarp(shapeUpdateM);
  makeDebugDirectory("step6");
  finishError(currentSetM);
}

void ILMatch::updateCurrentWarp(const Matrix& shapeUpdateA) {
  composeWarpUpdate(shapeUpdateA, currentSetM, "updateCurrentWarp() : ");
}

void ILMatch::composeWarpUpdate(const Matrix& shapeUpdateA, ParameterSet& setA, const char* contextA,
                                std::source_location whereA) {
  wrap(contextA, true, false, [&] {
    const ShapeSet& fit = model().fitShapeSetM;
    const unsigned k = numberOfShapesM - 4;
    if (shapeUpdateA.numberOfCols() < 4 + k)
      fail("shape update of " + std::to_string(shapeUpdateA.numberOfCols()) + " values for " +
               std::to_string(4 + k) + " parameters",
           whereA);
    Matrix b(4, 1), d(k, 1);
    for (unsigned i = 0; i < 4; ++i) b.dataPtr()[i] = -shapeUpdateA.dataPtr()[i];
    for (unsigned i = 0; i < k; ++i) d.dataPtr()[i] = -shapeUpdateA.dataPtr()[4 + i];
    const Matrix& mean = fit.meanShape();
    const Matrix& G = fit.globalModes();
    const Matrix& L = fit.localModes();
    Matrix s1, s2;
    composeShape(mean, G, b, fit.vertexTriangles(), fit.triangleTable(), s1, L, d);
    composeShape(s1, G, setA.globalShapeParamsM, fit.vertexTriangles(), fit.triangleTable(), s2, L,
                 setA.localShapeParamsM);
    Matrix g;
    detail::projectRows(s2, &mean, G, 4, g);
    constrainGlobalShapeParams(g);
    Matrix l;
    if (k > 0) {
      Matrix sg;
      detail::combineRows(g, 4, G, &mean, sg);
      Matrix t = s2;
      warpShape(sg, mean, fit.vertexTriangles(), fit.triangleTable(), t);
      detail::projectRows(t, &mean, L, k, l);
      clampLocalShapeParams(l);
    }
    for (unsigned i = 0; i < 4; ++i) setA.globalShapeParamsM.setValue(i, 0, g.value(i, 0));
    for (unsigned i = 0; i < k; ++i) setA.localShapeParamsM.setValue(i, 0, l.value(i, 0));
  }, whereA);
}

}  // namespace wtilm
