#include "ILM/Shape3d"

#include <cmath>
#include <functional>
#include <istream>
#include <string>

#include "ILM/ILMatch"
#include "IlmSupport.h"
#include "core/MathUtils.h"

namespace wtilm {

using wtmtx::HomCoordinates3d;
using wtmtx::HomTransform3d;
using wtmtx::Matrix;

namespace {

constexpr const char* shape3dSourceC = "ILM/src/Shape3d";
constexpr const char* convertContextC = "Shape3dSet::convertRowShapeToHom(srcShapeA, dstHomShapeA) : ";

void checkGlobal(const Matrix& globalA, const char* functionA) {
  if (globalA.numberOfCols() < 4 || globalA.numberOfRows() < 1)
    detail::raise("global shape parameters of " + std::to_string(globalA.numberOfCols()) + " x " +
                      std::to_string(globalA.numberOfRows()) + " hold fewer than 4 values",
                  functionA, shape3dSourceC);
}

// q = fa, u = 1 + fa g0, g1.
struct SimilarityTerms {
  float q, u, g1;
};

SimilarityTerms terms(const Matrix& globalA, float faA, const char* functionA) {
  checkGlobal(globalA, functionA);
  return {faA, 1.0f + faA * globalA.value(0, 0), globalA.value(1, 0)};
}

}  // namespace

// The centre is (0, 0) until a record gives one, so that the "matrix"
// method also works on sets without it.
Shape3dSet::Shape3dSet() : centerM(2, 1, 0.0f) {}

void Shape3dSet::read(std::istream& inA, unsigned nA, bool detailsA, std::uint32_t versionA) {
  const bool factors = detailsA && versionA >= 1100;
  const bool data3d = detailsA && versionA >= 1200;
  float fa = 0.0f, ft = 0.0f, scale3d = 1.0f;
  Matrix centre(2, 1, 0.0f);
  HomCoordinates3d landmarks;
  auto readFactors = [&](std::istream& in, unsigned) {
    fa = detail::readFloat(in, "rotation scale factor");
    ft = detail::readFloat(in, "translation factor");
    centre.read(in);
    if (centre.numberOfCols() != 2 || centre.numberOfRows() != 1)
      detail::raise("shape centre of " + std::to_string(centre.numberOfCols()) + " x " +
                        std::to_string(centre.numberOfRows()) + " values is not 2 x 1",
                    "wtilm::Shape3dSet::read", shape3dSourceC);
  };
  auto read3d = [&](std::istream& in, unsigned verticesA) {
    Matrix cart;
    cart.read(in);
    if (cart.numberOfCols() != 3 || cart.numberOfRows() != verticesA)
      detail::raise("3D landmarks of " + std::to_string(cart.numberOfCols()) + " x " +
                        std::to_string(cart.numberOfRows()) + " values are not 3 x " + std::to_string(verticesA),
                    "wtilm::Shape3dSet::read", shape3dSourceC);
    HomTransform3d::convertCartToHomCoord(cart, landmarks.coordinates());
    scale3d = detail::readFloat(in, "3D model scale");
  };
  setM.read(inA, nA, detailsA, factors ? std::function<void(std::istream&, unsigned)>(readFactors) : nullptr,
            data3d ? std::function<void(std::istream&, unsigned)>(read3d) : nullptr);
  rotationScaleFactorM = fa;
  translationFactorM = ft;
  centerM = std::move(centre);
  landmarks3dM = data3d ? std::move(landmarks) : HomCoordinates3d();
  has3dDataM = data3d;
  scale3dM = scale3d;
}

void Shape3dSet::convertRowShapeToHom(const Matrix& shapeA, unsigned rowA, HomCoordinates3d& dstA) {
  detail::wrapped(convertContextC, "wtilm::Shape3dSet::convertRowShapeToHom", true, false, [&] {
    if (rowA >= shapeA.numberOfRows())
      detail::raise("row " + std::to_string(rowA) + " of a shape matrix of " + std::to_string(shapeA.numberOfRows()) +
                        " rows",
                    "wtilm::Shape3dSet::convertRowShapeToHom", shape3dSourceC);
    const unsigned n = shapeA.numberOfCols() / 2;
    HomCoordinates3d out(n);
    HomTransform3d::initHomCoordArray(out.coordinates(), n);
    for (unsigned i = 0; i < n; ++i) {
      out.coordinates().setValue(0, i, shapeA.value(2 * i, rowA));
      out.coordinates().setValue(1, i, shapeA.value(2 * i + 1, rowA));
    }
    dstA = std::move(out);
  });
}

void Shape3dSet::convertToRowShape(const HomCoordinates3d& srcA, Matrix& dstA) {
  detail::wrapped(convertContextC, "wtilm::Shape3dSet::convertToRowShape", true, false, [&] {
    const Matrix& c = srcA.coordinates();
    Matrix out(2 * c.numberOfRows(), 1);
    for (unsigned i = 0; i < c.numberOfRows(); ++i) {
      out.setValue(2 * i, 0, c.value(0, i));
      out.setValue(2 * i + 1, 0, c.value(1, i));
    }
    dstA = std::move(out);
  });
}

void similarityTransform(const Matrix& globalA, float faA, float ftA, HomTransform3d& outA) {
  checkGlobal(globalA, "wtilm::similarityTransform");
  float angle = 0.0f, radius = 0.0f;
  kqutl::MathUtils::calcAngleAndRadius(faA * globalA.value(1, 0), 1.0f + faA * globalA.value(0, 0), angle, radius);
  const float c = radius * std::cos(angle);
  const float s = radius * std::sin(angle);
  outA.setValues(c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, ftA * globalA.value(2, 0), ftA * globalA.value(3, 0), 0, 1);
}

void similarityDerivativeA(const Matrix& globalA, float faA, float, HomTransform3d& outA) {
  const auto [q, u, g1] = terms(globalA, faA, "wtilm::similarityDerivativeA");
  outA.setValues(q * u, q * q * g1, 0, 0, -q * q * g1, q * u, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1);
}

void similarityDerivativeB(const Matrix& globalA, float faA, float, HomTransform3d& outA) {
  const auto [q, u, g1] = terms(globalA, faA, "wtilm::similarityDerivativeB");
  outA.setValues(-q * q * g1, q * u, 0, 0, -q * u, q * q * g1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1);
}

void similarityDerivativeX(const Matrix& globalA, float faA, float ftA, HomTransform3d& outA) {
  const auto [q, u, g1] = terms(globalA, faA, "wtilm::similarityDerivativeX");
  outA.setValues(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, ftA * u, q * ftA * g1, 0, 1);
}

void similarityDerivativeY(const Matrix& globalA, float faA, float ftA, HomTransform3d& outA) {
  const auto [q, u, g1] = terms(globalA, faA, "wtilm::similarityDerivativeY");
  outA.setValues(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -q * ftA * g1, u * ftA, 0, 1);
}

void calculateShape(const Matrix& meanA, const Matrix& globalModesA, const Matrix& globalA, const Matrix& localModesA,
                    const Matrix& localA, const Matrix& vertexTrianglesA, const Matrix& triangleTableA, int methodA,
                    float faA, float ftA, const Matrix& centreA, Matrix& outA) {
  if (methodA == warpShapeCalculationC) {
    ILMatch::composeShape(meanA, globalModesA, globalA, vertexTrianglesA, triangleTableA, outA, localModesA, localA);
    return;
  }
  if (methodA != matrixShapeCalculationC) return;
  if (centreA.numberOfCols() < 2 || centreA.numberOfRows() < 1)
    detail::raise("shape centre of " + std::to_string(centreA.numberOfCols()) + " x " +
                      std::to_string(centreA.numberOfRows()) + " is not a point",
                  "wtilm::calculateShape", shape3dSourceC);
  Matrix local;
  if (localA.width() > 0)
    detail::combineRows(localA, localA.width(), localModesA, &meanA, local);
  else
    local = meanA;
  HomCoordinates3d points;
  Shape3dSet::convertRowShapeToHom(local, 0, points);
  const float cx = centreA.value(0, 0), cy = centreA.value(1, 0);
  HomTransform3d toCentre, similarity, back, all;
  toCentre.setShift(-cx, -cy, 0.0f);
  similarityTransform(globalA, faA, ftA, similarity);
  back.setShift(cx, cy, 0.0f);
  all.append(&toCentre, &similarity, &back);
  HomCoordinates3d moved(points.numberOfCoordinates());
  all.transform(points, moved);
  Shape3dSet::convertToRowShape(moved, outA);
}

void poseTransform(const Matrix& poseA, unsigned vertexCountA, float invertLimitA, const HomCoordinates3d& srcA,
                   HomCoordinates3d& dstA, bool inverseA) {
  if (poseA.numberOfCols() < poseParamCountC || poseA.numberOfRows() < 1 || vertexCountA == 0)
    detail::raise("pose of " + std::to_string(poseA.numberOfCols()) + " values for " + std::to_string(vertexCountA) +
                      " vertices",
                  "wtilm::poseTransform", shape3dSourceC);
  const float root = std::sqrt(float(vertexCountA));
  HomTransform3d scale, rotY, rotX, rotZ, shift, all;
  scale.setScaleTransform(poseA.value(0, 0));
  rotY.setRotY(poseA.value(2, 0));
  rotX.setRotX(poseA.value(1, 0));
  rotZ.setRotZ(poseA.value(3, 0));
  shift.setShift(poseA.value(4, 0) / root, poseA.value(5, 0) / root, 0.0f);
  all.append(&scale, &rotY, &rotX, &rotZ, &shift);
  if (inverseA) all.svdInvert(invertLimitA, 20);
  HomCoordinates3d out(srcA.numberOfCoordinates());
  all.transform(srcA, out);
  dstA = std::move(out);
}

void landmarksWithCentroids(const HomCoordinates3d& verticesA, const Matrix& trianglesA, HomCoordinates3d& outA) {
  const Matrix& v = verticesA.coordinates();
  const unsigned k = v.numberOfRows();
  const unsigned t = trianglesA.numberOfRows();
  if (t > 0 && trianglesA.numberOfCols() < 3)
    detail::raise("landmark triangle list of " + std::to_string(trianglesA.numberOfCols()) + " columns",
                  "wtilm::landmarksWithCentroids", shape3dSourceC);
  HomCoordinates3d out(k + t);
  for (unsigned i = 0; i < k; ++i) out.setValues(i, v.value(0, i), v.value(1, i), 0.0f);
  for (unsigned r = 0; r < t; ++r) {
    unsigned idx[3];
    for (unsigned c = 0; c < 3; ++c) {
      const float f = trianglesA.value(c, r);
      if (!(f >= 0.0f) || !(f < float(k)) || f != std::floor(f))
        detail::raise("landmark triangle " + std::to_string(r) + " refers to vertex " + std::to_string(f) + " of " +
                          std::to_string(k),
                      "wtilm::landmarksWithCentroids", shape3dSourceC);
      idx[c] = unsigned(f);
    }
    const float x = (v.value(0, idx[0]) + v.value(0, idx[1]) + v.value(0, idx[2])) / 3.0f;
    const float y = (v.value(1, idx[0]) + v.value(1, idx[1]) + v.value(1, idx[2])) / 3.0f;
    out.setValues(k + r, std::floor(x + 0.5f), std::floor(y + 0.5f), 0.0f);
  }
  outA = std::move(out);
}

void composeMatrixShapeUpdate(const Matrix& deltaA, float faA, unsigned localCountA, Matrix& globalA, Matrix& localA) {
  checkGlobal(globalA, "wtilm::composeMatrixShapeUpdate");
  if (deltaA.numberOfCols() < 4 + localCountA || localA.numberOfCols() < localCountA)
    detail::raise("shape update of " + std::to_string(deltaA.numberOfCols()) + " values for " +
                      std::to_string(localCountA) + " local parameters of " + std::to_string(localA.numberOfCols()),
                  "wtilm::composeMatrixShapeUpdate", shape3dSourceC);
  const float q = faA;
  float p[4], d[4];
  for (unsigned i = 0; i < 4; ++i) {
    p[i] = globalA.value(i, 0);
    d[i] = -deltaA.value(i, 0);
  }
  // The product term of g0 adds P1 D1.
  globalA.setValue(0, 0, p[0] + d[0] + q * (p[0] * d[0] + p[1] * d[1]));
  globalA.setValue(1, 0, p[1] + d[1] + q * (p[1] * d[0] + p[0] * d[1]));
  globalA.setValue(2, 0, p[2] + d[2] * (1.0f + q * p[0]) - q * p[1] * d[3]);
  globalA.setValue(3, 0, p[3] + d[3] * (1.0f + q * p[0]) + q * p[1] * d[2]);
  for (unsigned i = 0; i < localCountA; ++i) localA.setValue(i, 0, localA.value(i, 0) - deltaA.value(4 + i, 0));
}

}  // namespace wtilm
