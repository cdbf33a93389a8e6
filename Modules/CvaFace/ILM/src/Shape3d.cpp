/*
 * Couples a 2D shape model to posed 3D landmarks and computes the steps that bring both together.
 * Shape3dSet::read supplies the modes, factors and landmarks, and initPoseFromShape gives a first
 * pose. In each step, constraint3dJacobian compares the calculated shape with the posed landmarks,
 * calculateConstraint3dDescent turns that into a gradient and Hessian, and jointStep merges them
 * with the shape-only terms. Its result goes to composeMatrixShapeUpdate, which subtracts, and
 * updatePose, which adds. Parameters are ordered similarity (4), local, pose throughout; matrices
 * are addressed as (column, row), with one homogeneous point per row.
 */
#include "ILM/Shape3d"

#include <algorithm>
#include <cmath>
#include <functional>
#include <istream>
#include <string>
#include <vector>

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

// Callers read columns 0 to 3 of the first row without further tests: two for rotation and scale,
// two for the shift.
void checkGlobal(const Matrix& globalA, std::source_location whereA = std::source_location::current()) {
  if (globalA.numberOfCols() < 4 || globalA.numberOfRows() < 1)
    detail::raise("global shape parameters of " + std::to_string(globalA.numberOfCols()) + " x " +
                      std::to_string(globalA.numberOfRows()) + " hold fewer than 4 values",
                  shape3dSourceC, whereA);
}

// q = fa, u = 1 + fa g0, g1.
struct SimilarityTerms {
  // u and q * g1 are the cosine and sine entries of the matrix built by similarityTransform,
  // written without the detour over angle and radius.
  float q, u, g1;
};

// Passing whereA on makes a refusal name the derivative function that asked, not this helper.
SimilarityTerms terms(const Matrix& globalA, float faA, std::source_location whereA = std::source_location::current()) {
  checkGlobal(globalA, whereA);
  return {faA, 1.0f + faA * globalA.value(0, 0), globalA.value(1, 0)};
}

}  // namespace

// Only exact matches pass, so 1150 is refused although it lies between two supported versions. The
// error text grows while the list is searched and is complete once no entry has matched.
void checkModelVersion3d(std::uint32_t versionA) {
  static constexpr std::uint32_t versionsC[] = {1000, 1100, 1200, 1210};
  std::string text = "version not supported: " + std::to_string(versionA) + "\ncurrently supported versions:  ";
  for (std::uint32_t v : versionsC) {
    if (v == versionA) return;
    text += std::to_string(v) + "\n";
  }
  // Named as callers and logs know it.
  detail::raise(text, "ILM/src/ILMatch3d", "wtilm::ILMatch3d::loadModel");
}

// Names must match exactly, case included; an unknown one throws instead of falling back to a
// default.
int shapeCalculationMethodFromName(const std::string& nameA, std::source_location whereA) {
  if (nameA == "warp") return warpShapeCalculationC;
  if (nameA == "matrix") return matrixShapeCalculationC;
  detail::raise("unknown shape calculation method: " + nameA, "ILM/src/ILMatch3d", whereA);
}

int inpaintingMethodFromName(const std::string& nameA, std::source_location whereA) {
  if (nameA == "telea") return 0;
  if (nameA == "navierStokes") return 1;
  detail::raise("unknown inpainting method " + nameA, "ILM/src/ILMatch3d", whereA);
}

// The centre is (0, 0) until a record gives one, so that the "matrix"
// method also works on sets without it.
Shape3dSet::Shape3dSet() : centerM(2, 1, 0.0f) {}

// Adds optional data to the base format through its two hooks: factors and centre from version
// 1100, 3D landmarks and their scale from 1200. Both also need detailsA, which additionally tells
// the base class that Hessian blocks are present.
void Shape3dSet::read(std::istream& inA, unsigned nA, bool detailsA, std::uint32_t versionA) {
  const bool factors = detailsA && versionA >= 1100;
  const bool data3d = detailsA && versionA >= 1200;
  // Defaults for records without factors: with fa = 0 and ft = 0 the similarity is the identity
  // whatever the global parameters are, as 1 + 0 * g0 = 1 and the shift is 0.
  float fa = 0.0f, ft = 0.0f, scale3d = 1.0f;
  Matrix centre(2, 1, 0.0f);
  HomCoordinates3d landmarks;
  // Runs between the local modes and the vertex triangle table. It fills locals only, since the
  // base class may still refuse the data that follows.
  auto readFactors = [&](std::istream& in, unsigned) {
    fa = detail::readFloat(in, "rotation scale factor");
    ft = detail::readFloat(in, "translation factor");
    centre.read(in);
    if (centre.numberOfCols() != 2 || centre.numberOfRows() != 1)
      detail::raise("shape centre of " + std::to_string(centre.numberOfCols()) + " x " +
                        std::to_string(centre.numberOfRows()) + " values is not 2 x 1",
                    shape3dSourceC);
  };
  // Runs last, when the vertex count is checked; there must be one x, y, z row for every 2D
  // vertex, because constraint3dJacobian pairs them by index.
  auto read3d = [&](std::istream& in, unsigned verticesA) {
    Matrix cart;
    cart.read(in);
    if (cart.numberOfCols() != 3 || cart.numberOfRows() != verticesA)
      detail::raise("3D landmarks of " + std::to_string(cart.numberOfCols()) + " x " +
                        std::to_string(cart.numberOfRows()) + " values are not 3 x " + std::to_string(verticesA),
                    shape3dSourceC);
    HomTransform3d::convertCartToHomCoord(cart, landmarks.coordinates());
    scale3d = detail::readFloat(in, "3D model scale");
  };
  ShapeSet::read(inA, nA, detailsA, factors ? std::function<void(std::istream&, unsigned)>(readFactors) : nullptr,
            data3d ? std::function<void(std::istream&, unsigned)>(read3d) : nullptr);
  // Members are set only after the base class has accepted the whole record.
  rotationScaleFactorM = fa;
  translationFactorM = ft;
  centerM = std::move(centre);
  // Without 3D data the landmarks are emptied, so reading a second, older record does not keep
  // those of the first.
  landmarks3dM = data3d ? std::move(landmarks) : HomCoordinates3d();
  has3dDataM = data3d;
  scale3dM = scale3d;
}

void Shape3dSet::convertRowShapeToHom(const Matrix& shapeA, unsigned rowA, HomCoordinates3d& dstA) {
  detail::wrapped(convertContextC, true, false, [&] {
    if (rowA >= shapeA.numberOfRows())
      detail::raise("row " + std::to_string(rowA) + " of a shape matrix of " + std::to_string(shapeA.numberOfRows()) +
                        " rows",
                    shape3dSourceC);
    // Each x, y pair of the row becomes one point: 136 columns give 68 points. Only x and y are
    // set, so z and w stay as initHomCoordArray left them.
    const unsigned n = shapeA.numberOfCols() / 2;
    HomCoordinates3d out(n);
    HomTransform3d::initHomCoordArray(out.coordinates(), n);
    for (unsigned i = 0; i < n; ++i) {
      out.coordinates().setValue(0, i, shapeA.value(2 * i, rowA));
      out.coordinates().setValue(1, i, shapeA.value(2 * i + 1, rowA));
    }
    // The result is built aside and moved in last, so a throw leaves dstA as it was.
    dstA = std::move(out);
  });
}

// Takes x and y of each point and drops z, giving the interleaved single-row form of
// convertRowShapeToHom.
void Shape3dSet::convertToRowShape(const HomCoordinates3d& srcA, Matrix& dstA) {
  detail::wrapped(convertContextC, true, false, [&] {
    const Matrix& c = srcA.coordinates();
    Matrix out(2 * c.numberOfRows(), 1);
    for (unsigned i = 0; i < c.numberOfRows(); ++i) {
      out.setValue(2 * i, 0, c.value(0, i));
      out.setValue(2 * i + 1, 0, c.value(1, i));
    }
    dstA = std::move(out);
  });
}

// Builds rotation, scale and shift from the four global parameters. All zeros give the identity,
// so the parameters measure the departure from the unmoved shape.
void similarityTransform(const Matrix& globalA, float faA, float ftA, HomTransform3d& outA) {
  checkGlobal(globalA);
  float angle = 0.0f, radius = 0.0f;
  // (1 + fa g0, fa g1) is read as a vector whose length is the scale and whose direction is the
  // rotation. With fa = 0.01, g0 = 50 and g1 = 0 the scale is 1.5 and the angle 0.
  kqutl::MathUtils::calcAngleAndRadius(faA * globalA.value(1, 0), 1.0f + faA * globalA.value(0, 0), angle, radius);
  const float c = radius * std::cos(angle);
  const float s = radius * std::sin(angle);
  outA.setValues(c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, ftA * globalA.value(2, 0), ftA * globalA.value(3, 0), 0, 1);
}

// Derivative by a small g0 step applied before the present similarity, not by g0 itself; hence q
// times the similarity's own matrix, 0.01 * 1.5 = 0.015 in the example above. The shift drops out
// because it does not depend on that step.
void similarityDerivativeA(const Matrix& globalA, float faA, float, HomTransform3d& outA) {
  const auto [q, u, g1] = terms(globalA, faA);
  outA.setValues(q * u, q * q * g1, 0, 0, -q * q * g1, q * u, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1);
}

// As for g0, but the step is a small rotation, so the entries are those of the scaled similarity
// after a quarter turn.
void similarityDerivativeB(const Matrix& globalA, float faA, float, HomTransform3d& outA) {
  const auto [q, u, g1] = terms(globalA, faA);
  outA.setValues(-q * q * g1, q * u, 0, 0, -q * u, q * q * g1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1);
}

// A step in x is itself turned and scaled by the present similarity, so it moves the points along
// (u, q g1). The remaining entries are zero since the shift is the same for every point.
void similarityDerivativeX(const Matrix& globalA, float faA, float ftA, HomTransform3d& outA) {
  const auto [q, u, g1] = terms(globalA, faA);
  outA.setValues(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, ftA * u, q * ftA * g1, 0, 1);
}

// The same for a step in y, whose direction (-q g1, u) is perpendicular to that of x.
void similarityDerivativeY(const Matrix& globalA, float faA, float ftA, HomTransform3d& outA) {
  const auto [q, u, g1] = terms(globalA, faA);
  outA.setValues(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -q * ftA * g1, u * ftA, 0, 1);
}

// Two ways to combine local and global parameters: the warp method hands over to composeShape, the
// matrix method moves the locally deformed mean by a true similarity. Only the matrix method uses
// the factors and the centre.
void calculateShape(const Matrix& meanA, const Matrix& globalModesA, const Matrix& globalA, const Matrix& localModesA,
                    const Matrix& localA, const Matrix& vertexTrianglesA, const Matrix& triangleTableA, int methodA,
                    float faA, float ftA, const Matrix& centreA, Matrix& outA) {
  if (methodA == warpShapeCalculationC) {
    ILMatch::composeShape(meanA, globalModesA, globalA, vertexTrianglesA, triangleTableA, outA, localModesA, localA);
    return;
  }
  // An unknown method returns without touching outA, so its earlier content remains.
  if (methodA != matrixShapeCalculationC) return;
  if (centreA.numberOfCols() < 2 || centreA.numberOfRows() < 1)
    detail::raise("shape centre of " + std::to_string(centreA.numberOfCols()) + " x " +
                      std::to_string(centreA.numberOfRows()) + " is not a point",
                  shape3dSourceC);
  Matrix local;
  if (localA.width() > 0)
    detail::combineRows(localA, localA.width(), localModesA, &meanA, local);
  else
    local = meanA;
  HomCoordinates3d points;
  Shape3dSet::convertRowShapeToHom(local, 0, points);
  // Rotation and scale act about the centre: with centre (50, 50), scale 2 and no rotation or
  // shift, (60, 50) goes to (10, 0), then (20, 0), then (70, 50).
  const float cx = centreA.value(0, 0), cy = centreA.value(1, 0);
  HomTransform3d toCentre, similarity, back, all;
  toCentre.setShift(-cx, -cy, 0.0f);
  similarityTransform(globalA, faA, ftA, similarity);
  back.setShift(cx, cy, 0.0f);
  // The order of the arguments is the order in which the points pass through them; the similarity
  // has to stand between the two shifts.
  all.append(&toCentre, &similarity, &back);
  HomCoordinates3d moved(points.numberOfCoordinates());
  all.transform(points, moved);
  Shape3dSet::convertToRowShape(moved, outA);
}

// Applies a pose to 3D points, or undoes it if inverseA is set. The pose holds scale, angles about
// x, y and z, then the shift in x and y. Zero vertices are refused because the shift is divided by
// the root of their number.
void poseTransform(const Matrix& poseA, unsigned vertexCountA, float invertLimitA, const HomCoordinates3d& srcA,
                   HomCoordinates3d& dstA, bool inverseA) {
  if (poseA.numberOfCols() < poseParamCountC || poseA.numberOfRows() < 1 || vertexCountA == 0)
    detail::raise("pose of " + std::to_string(poseA.numberOfCols()) + " values for " + std::to_string(vertexCountA) +
                      " vertices",
                  shape3dSourceC);
  // Shifts are stored multiplied by the root of the vertex count: with 100 vertices, an entry of
  // 250 moves the points by 25.
  const float root = std::sqrt(float(vertexCountA));
  HomTransform3d scale, rotY, rotX, rotZ, shift, all;
  scale.setScaleTransform(poseA.value(0, 0));
  rotY.setRotY(poseA.value(2, 0));
  rotX.setRotX(poseA.value(1, 0));
  rotZ.setRotZ(poseA.value(3, 0));
  shift.setShift(poseA.value(4, 0) / root, poseA.value(5, 0) / root, 0.0f);
  // Rotation about y comes before x although the pose stores x first. poseColumns uses the same
  // order, and both must change together or the derivatives no longer fit the pose.
  all.append(&scale, &rotY, &rotX, &rotZ, &shift);
  if (inverseA) all.svdInvert(invertLimitA, 20);
  HomCoordinates3d out(srcA.numberOfCoordinates());
  all.transform(srcA, out);
  dstA = std::move(out);
}

// Returns the k vertices followed by one centroid per triangle, all with z = 0, so centroid r sits
// at index k + r. The vertices keep their fractions; only the centroids are rounded.
void landmarksWithCentroids(const HomCoordinates3d& verticesA, const Matrix& trianglesA, HomCoordinates3d& outA) {
  const Matrix& v = verticesA.coordinates();
  const unsigned k = v.numberOfRows();
  const unsigned t = trianglesA.numberOfRows();
  if (t > 0 && trianglesA.numberOfCols() < 3)
    detail::raise("landmark triangle list of " + std::to_string(trianglesA.numberOfCols()) + " columns",
                  shape3dSourceC);
  HomCoordinates3d out(k + t);
  for (unsigned i = 0; i < k; ++i) out.setValues(i, v.value(0, i), v.value(1, i), 0.0f);
  for (unsigned r = 0; r < t; ++r) {
    unsigned idx[3];
    for (unsigned c = 0; c < 3; ++c) {
      const float f = trianglesA.value(c, r);
      // Indices come as floats, so NaN, negative, too large and fractional values are all refused
      // before the cast.
      if (!(f >= 0.0f) || !(f < float(k)) || f != std::floor(f))
        detail::raise("landmark triangle " + std::to_string(r) + " refers to vertex " + std::to_string(f) + " of " +
                          std::to_string(k),
                      shape3dSourceC);
      idx[c] = unsigned(f);
    }
    const float x = (v.value(0, idx[0]) + v.value(0, idx[1]) + v.value(0, idx[2])) / 3.0f;
    const float y = (v.value(1, idx[0]) + v.value(1, idx[1]) + v.value(1, idx[2])) / 3.0f;
    // Rounds to the nearest whole position: x values 10, 11 and 11 average 10.67 and give 11.
    out.setValues(k + r, std::floor(x + 0.5f), std::floor(y + 0.5f), 0.0f);
  }
  outA = std::move(out);
}

namespace {

// Columns 0 and 1 of the points, row by row, into column colA of jA, negated.
void putNegated(const HomCoordinates3d& pointsA, unsigned colA, Matrix& jA) {
  const Matrix& p = pointsA.coordinates();
  // Each point fills two rows, x at 2i and y at 2i + 1, so the smaller of both sizes keeps the
  // loop inside either matrix.
  const unsigned n = std::min(p.numberOfRows(), jA.numberOfRows() / 2);
  for (unsigned i = 0; i < n; ++i) {
    jA.setValue(colA, 2 * i, -p.value(0, i));
    jA.setValue(colA, 2 * i + 1, -p.value(1, i));
  }
}

}  // namespace

namespace {

// Columns 0 to 3 + localCount of the Jacobian: the negated derivatives of the
// matrix-calculated shape by the similarity and the local parameters.
void shapeColumns(const Shape3dSet& setA, const Matrix& globalA, const Matrix& localA, Matrix& jA) {
  const ShapeSet& set = setA.shapes();
  const Matrix& mean = set.meanShape();
  const unsigned n = mean.numberOfCols() / 2;
  const unsigned localCount = localA.width();
  const float fa = setA.rotationScaleFactor(), ft = setA.translationFactor();
  const Matrix& centre = setA.center();
  Matrix local;
  if (localCount > 0)
    detail::combineRows(localA, localCount, set.localModes(), &mean, local);
  else
    local = mean;
  HomCoordinates3d localPoints, centred(n), column(n);
  Shape3dSet::convertRowShapeToHom(local, 0, localPoints);
  HomTransform3d toCentre, d;
  toCentre.setShift(-centre.value(0, 0), -centre.value(1, 0), 0.0f);
  // The derivatives act on points relative to the centre, as the similarity does in
  // calculateShape. The shift back is constant and has no derivative.
  toCentre.transform(localPoints, centred);
  using Derivative = void (*)(const Matrix&, float, float, HomTransform3d&);
  // The order matches the global parameters 0 to 3 and thereby the first four Jacobian columns.
  const Derivative derivatives[4] = {similarityDerivativeA, similarityDerivativeB, similarityDerivativeX,
                                     similarityDerivativeY};
  for (unsigned c = 0; c < 4; ++c) {
    derivatives[c](globalA, fa, ft, d);
    d.transform(centred, column);
    putNegated(column, c, jA);
  }
  if (localCount > 0) {
    HomTransform3d similarity, turn;
    similarityTransform(globalA, fa, ft, similarity);
    // Only the 2 x 2 rotation and scale part is copied. Modes are offsets, not positions, so the
    // shift of the similarity must not be added to them.
    for (unsigned r = 0; r < 2; ++r)
      for (unsigned c = 0; c < 2; ++c) turn.transformArr().setValue(c, r, similarity.transformArr().value(c, r));
    HomCoordinates3d mode;
    for (unsigned i = 0; i < localCount; ++i) {
      // The shape is linear in each local parameter, so its derivative is the mode row itself,
      // turned and scaled. constraint3dJacobian has already checked that row i exists.
      Shape3dSet::convertRowShapeToHom(set.localModes(), i, mode);
      turn.transform(mode, column);
      putNegated(column, 4 + i, jA);
    }
  }
}

// The posed 3D landmarks (targetA) and, from column firstA on, the negated
// derivatives by the pose parameters not fixed.
void poseColumns(const Shape3dSet& setA, const PoseConstraint& constraintA, const Matrix& poseA, unsigned firstA,
                 HomCoordinates3d& targetA, Matrix& jA,
                 std::source_location whereA = std::source_location::current()) {
  const HomCoordinates3d& landmarks = setA.landmarks3d();
  const unsigned n = landmarks.numberOfCoordinates();
  if (poseA.numberOfCols() < poseParamCountC || poseA.numberOfRows() < 1)
    detail::raise("pose of " + std::to_string(poseA.numberOfCols()) + " values", shape3dSourceC, whereA);
  // The same root scaling as in poseTransform; it also appears as the factor 1 / root in the two
  // shift derivatives.
  const float root = std::sqrt(float(n));
  HomTransform3d factors[poseParamCountC], derived[poseParamCountC];
  factors[0].setScaleTransform(poseA.value(0, 0));
  factors[1].setRotX(poseA.value(1, 0));
  factors[2].setRotY(poseA.value(2, 0));
  factors[3].setRotZ(poseA.value(3, 0));
  factors[4].setShift(poseA.value(4, 0) / root, poseA.value(5, 0) / root, 0.0f);
  // These matrices are indexed by pose parameter: scale, angles about x, y and z, shift in x and
  // y.
  derived[0].setDScaleTransform_dScale();
  derived[1].setDRotX_dXAngle(poseA.value(1, 0));
  derived[2].setDRotY_dYAngle(poseA.value(2, 0));
  derived[3].setDRotZ_dZAngle(poseA.value(3, 0));
  derived[4].setDShift_dX(1.0f / root);
  derived[5].setDShift_dY(1.0f / root);
  // Product order: scale, rotation about y, about x, about z, shift.
  auto posed = [&](int replacedA, HomCoordinates3d& outA) {
    // By the product rule, a derivative is the full product with one factor replaced by its own
    // derivative; a negative replacedA leaves the plain pose.
    const HomTransform3d* f[5] = {&factors[0], &factors[2], &factors[1], &factors[3], &factors[4]};
    if (replacedA >= 0) {
      // Maps a pose parameter to its place in the product: x rotation, parameter 1, sits in slot 2
      // and y rotation in slot 1, while both shift parameters replace the one shift factor in slot
      // 4.
      static constexpr int slotC[poseParamCountC] = {0, 2, 1, 3, 4, 4};
      f[slotC[replacedA]] = &derived[replacedA];
    }
    HomTransform3d all;
    all.append(f[0], f[1], f[2], f[3], f[4]);
    all.transform(landmarks, outA);
  };
  HomCoordinates3d column(n);
  targetA = HomCoordinates3d(n);
  posed(-1, targetA);
  for (unsigned p = 0; p < poseParamCountC; ++p) {
    // A fixed parameter's column is left at the zeros it was created with, which jointStep later
    // recognises as no step.
    if (constraintA.fixedM[p]) continue;
    posed(int(p), column);
    putNegated(column, firstA + p, jA);
  }
}

}  // namespace

// Builds the residual, calculated shape minus posed landmarks, and its Jacobian with one column
// per parameter. The pose columns are the residual's true derivatives, whereas the shape columns
// have the opposite sign; this is why the shape step is subtracted later and the pose step added.
void constraint3dJacobian(const Shape3dSet& setA, int methodA, const PoseConstraint& constraintA,
                          const Matrix& globalA, const Matrix& localA, const Matrix& poseA, Matrix& jacobianA,
                          Matrix& residualA) {
  const ShapeSet& set = setA.shapes();
  const Matrix& mean = set.meanShape();
  const unsigned n = mean.numberOfCols() / 2;
  const unsigned localCount = localA.width();
  // With 3 local parameters, the shape takes columns 0 to 6 and the pose starts at column 7.
  const unsigned s = 4 + localCount;
  const unsigned k = s + poseParamCountC;
  if (!setA.has3dData() || setA.landmarks3d().numberOfCoordinates() != n)
    detail::raise("no 3D landmarks for the " + std::to_string(n) + " vertices of the fitting shape",
                  shape3dSourceC);
  // shapeColumns reads one mode row per local parameter, so more parameters than modes would run
  // past the matrix.
  if (localCount > set.localModes().numberOfRows())
    detail::raise(std::to_string(localCount) + " local parameters in use for " +
                      std::to_string(set.localModes().numberOfRows()) + " local modes",
                  shape3dSourceC);
  // Columns that are not filled below stay zero, which stands for a parameter that must not move.
  Matrix j(k, 2 * n, 0.0f);
  const float fa = setA.rotationScaleFactor(), ft = setA.translationFactor();
  const Matrix& centre = setA.center();

  // Starting from the mean gives the residual a valid shape of the right size even when
  // calculateShape leaves its output alone.
  Matrix shape = mean;
  calculateShape(mean, set.globalModes(), globalA, set.localModes(), localA, set.vertexTriangles(),
                 set.triangleTable(), methodA, fa, ft, centre, shape);
  HomCoordinates3d current;
  Shape3dSet::convertRowShapeToHom(shape, 0, current);

  // The shape columns are derived for the matrix method only. The warp method is therefore
  // accepted only in align-only mode, where the pose follows a shape that stays put.
  if (!constraintA.alignOnlyM && methodA == warpShapeCalculationC)
    detail::raise("Using 3d constraint not possible with shape calculation method 'warpShapeCalculationC'",
                  shape3dSourceC);
  if (!constraintA.alignOnlyM && methodA == matrixShapeCalculationC) shapeColumns(setA, globalA, localA, j);
  HomCoordinates3d target;
  poseColumns(setA, constraintA, poseA, s, target, j);

  Matrix residual(2 * n, 1);
  for (unsigned i = 0; i < n; ++i) {
    residual.setValue(2 * i, 0, current.coordinates().value(0, i) - target.coordinates().value(0, i));
    residual.setValue(2 * i + 1, 0, current.coordinates().value(1, i) - target.coordinates().value(1, i));
  }
  jacobianA = std::move(j);
  residualA = std::move(residual);
}

// Forms the gradient as the transposed Jacobian times the residual, and the Hessian as the
// Jacobian's product with itself (Gauss-Newton, without second derivatives). The error is the
// plain sum of squares, so the gradient is half its derivative.
void calculateConstraint3dDescent(const Shape3dSet& setA, int methodA, const PoseConstraint& constraintA,
                                  const Matrix& globalA, const Matrix& localA, const Matrix& poseA,
                                  Matrix& gradientA, Matrix& hessianA, float& errorA) {
  Matrix j, r;
  constraint3dJacobian(setA, methodA, constraintA, globalA, localA, poseA, j, r);
  const unsigned k = j.numberOfCols(), rows = j.numberOfRows();
  Matrix gradient(k, 1), hessian(k, k);
  double error = 0.0;
  // The sums run in double, since adding many float products would lose the small ones.
  for (unsigned row = 0; row < rows; ++row) error += double(r.value(row, 0)) * r.value(row, 0);
  for (unsigned a = 0; a < k; ++a) {
    double g = 0.0;
    for (unsigned row = 0; row < rows; ++row) g += double(r.value(row, 0)) * j.value(a, row);
    gradient.setValue(a, 0, float(g));
    // The product is symmetric, so only b >= a is summed and each value is stored on both sides of
    // the diagonal.
    for (unsigned b = a; b < k; ++b) {
      double h = 0.0;
      for (unsigned row = 0; row < rows; ++row) h += double(j.value(a, row)) * j.value(b, row);
      hessian.setValue(b, a, float(h));
      hessian.setValue(a, b, float(h));
    }
  }
  gradientA = std::move(gradient);
  hessianA = std::move(hessian);
  errorA = float(error);
}

// Derives a starting pose from the present 2D similarity, so that the posed landmarks begin near
// the shape. The angle about x starts at 0, as a flat similarity says nothing about it.
void initPoseFromShape(const Shape3dSet& setA, const PoseConstraint& constraintA, const Matrix& globalA,
                       Matrix& poseA) {
  checkGlobal(globalA);
  const float fa = setA.rotationScaleFactor(), ft = setA.translationFactor();
  float angle = 0.0f, radius = 0.0f;
  kqutl::MathUtils::calcAngleAndRadius(fa * globalA.value(1, 0), 1.0f + fa * globalA.value(0, 0), angle, radius);
  const float root = std::sqrt(float(setA.shapes().meanShape().numberOfCols() / 2));
  Matrix pose(poseParamCountC, 1, 0.0f);
  // The 3D model's own scale times that of the similarity; with unmoved global parameters the
  // radius is 1 and only scale3d remains.
  pose.setValue(0, 0, setA.scale3d() * radius);
  pose.setValue(2, 0, constraintA.fixedM[2] ? constraintA.valuesM.value(2, 0) : 0.0f);
  pose.setValue(3, 0, angle);
  // The shape's centre lands at centre plus shift, and that is where the landmarks' origin is put.
  // Multiplying by root undoes the division in poseTransform.
  pose.setValue(4, 0, (setA.center().value(0, 0) + ft * globalA.value(2, 0)) * root);
  pose.setValue(5, 0, (setA.center().value(1, 0) + ft * globalA.value(3, 0)) * root);
  poseA = std::move(pose);
}

// Solves one linear system for shape and pose together. The shape-only terms fill the first s
// unknowns, and the 3D constraint, scaled by weightA, covers all k, linking both groups through
// its mixed terms.
void jointStep(const Matrix& shapeGradientA, const Matrix& shapeHessianA, float weightA, const Matrix& gradient3dA,
               const Matrix& hessian3dA, float invertLimitA, float stepWidthA, Matrix& stepA) {
  const unsigned k = gradient3dA.numberOfCols();
  const unsigned s = shapeGradientA.numberOfCols();
  if (s + poseParamCountC != k || shapeHessianA.numberOfCols() != s || shapeHessianA.numberOfRows() != s ||
      hessian3dA.numberOfCols() != k || hessian3dA.numberOfRows() != k)
    detail::raise("joint step of " + std::to_string(s) + " shape values, shape Hessian " +
                      std::to_string(shapeHessianA.numberOfCols()) + " x " +
                      std::to_string(shapeHessianA.numberOfRows()) + ", constraint gradient of " +
                      std::to_string(k) + " and Hessian " + std::to_string(hessian3dA.numberOfCols()) + " x " +
                      std::to_string(hessian3dA.numberOfRows()),
                  shape3dSourceC);
  Matrix a(k, k, 0.0f), b(k, 1, 0.0f);
  for (unsigned r = 0; r < k; ++r) {
    // The constraint gradient is subtracted and the shape gradient added. Since the constraint's
    // shape columns are negated, both pull the shape in the same sense.
    b.setValue(r, 0, (r < s ? shapeGradientA.value(r, 0) : 0.0f) - weightA * gradient3dA.value(r, 0));
    for (unsigned c = 0; c < k; ++c)
      a.setValue(c, r, (r < s && c < s ? shapeHessianA.value(c, r) : 0.0f) + weightA * hessian3dA.value(c, r));
  }
  // Unknowns without any term (a held pose entry, the shape in align-only
  // steps) get exactly no step; the pseudo-inverse alone leaves rounding there.
  std::vector<bool> free(k, false);
  // This has to be read off before the inversion overwrites a. An exact comparison with zero
  // works, as sums over an all-zero Jacobian column are exactly zero. With weightA = 0 this also
  // holds the whole pose still.
  for (unsigned r = 0; r < k; ++r)
    for (unsigned c = 0; c < k && !free[r]; ++c) free[r] = a.value(c, r) != 0.0f;
  a.svdInvert(invertLimitA, 20);
  Matrix u;
  u.mulAndAssign(b, a);
  // The width scales shape and pose alike, so it changes the length of the joint step but not its
  // direction.
  u *= stepWidthA;
  for (unsigned r = 0; r < k; ++r)
    if (!free[r]) u.setValue(r, 0, 0.0f);
  stepA = std::move(u);
}

// Adds the part of the joint step behind the shape values to the pose; shapeCountA is 4 plus the
// local count, for example 7 for 3 local parameters. Held entries arrive as zero steps and stay
// unchanged.
void updatePose(const Matrix& stepA, unsigned shapeCountA, Matrix& poseA) {
  if (stepA.numberOfCols() < shapeCountA + poseParamCountC || poseA.numberOfCols() < poseParamCountC)
    detail::raise("step of " + std::to_string(stepA.numberOfCols()) + " values for " + std::to_string(shapeCountA) +
                      " shape values and a pose of " + std::to_string(poseA.numberOfCols()),
                  shape3dSourceC);
  for (unsigned i = 0; i < poseParamCountC; ++i)
    poseA.setValue(i, 0, poseA.value(i, 0) + stepA.value(shapeCountA + i, 0));
}

// Applies the shape part of a joint step under the matrix method. The similarity values are
// combined with the present ones, to suit derivatives taken for a step before the present
// similarity, while the local parameters are simply reduced.
void composeMatrixShapeUpdate(const Matrix& deltaA, float faA, unsigned localCountA, Matrix& globalA, Matrix& localA) {
  checkGlobal(globalA);
  if (deltaA.numberOfCols() < 4 + localCountA || localA.numberOfCols() < localCountA)
    detail::raise("shape update of " + std::to_string(deltaA.numberOfCols()) + " values for " +
                      std::to_string(localCountA) + " local parameters of " + std::to_string(localA.numberOfCols()),
                  shape3dSourceC);
  const float q = faA;
  float p[4], d[4];
  // The old values are copied first, because globalA is overwritten entry by entry while later
  // lines still need them. The step is negated here, since the shape moves against it.
  for (unsigned i = 0; i < 4; ++i) {
    p[i] = globalA.value(i, 0);
    d[i] = -deltaA.value(i, 0);
  }
  // The product term of g0 adds P1 D1.
  globalA.setValue(0, 0, p[0] + d[0] + q * (p[0] * d[0] + p[1] * d[1]));
  globalA.setValue(1, 0, p[1] + d[1] + q * (p[1] * d[0] + p[0] * d[1]));
  // The new shift is the old one plus the step's shift, turned and scaled by the old similarity.
  // With q = 0.01, p0 = 50 and p1 = 0, a step of 4 in x adds 6.
  globalA.setValue(2, 0, p[2] + d[2] * (1.0f + q * p[0]) - q * p[1] * d[3]);
  globalA.setValue(3, 0, p[3] + d[3] * (1.0f + q * p[0]) + q * p[1] * d[2]);
  // Local steps begin behind the four global values; entries of localA from localCountA on are not
  // touched.
  for (unsigned i = 0; i < localCountA; ++i) localA.setValue(i, 0, localA.value(i, 0) - deltaA.value(4 + i, 0));
}

}  // namespace wtilm
