// Shape synthesis of the 3D-constrained fitting: the similarity and its
// derivatives against central differences of the composed update, the shape
// calculation methods, the pose transform and the landmark centroids.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "ILM/ILMatch"
#include "ILM/Shape3d"
#include "IlmTestSupport.h"

namespace {

using ilmtest::thrownText;
using wtmtx::HomCoordinates3d;
using wtmtx::HomTransform3d;
using wtmtx::Matrix;

// Parameters and shapes are single-row matrices with one column per value; this builds them from a
// list.
Matrix row(const std::vector<float>& valuesA) {
  Matrix m(unsigned(valuesA.size()), 1);
  for (unsigned i = 0; i < valuesA.size(); ++i) m.setValue(i, 0, valuesA[i]);
  return m;
}

// Each inner list must hold at least x, y and z, since they are indexed without a check.
HomCoordinates3d points(const std::vector<std::vector<float>>& xyzA) {
  HomCoordinates3d h(unsigned(xyzA.size()));
  for (unsigned i = 0; i < xyzA.size(); ++i) h.setValues(i, xyzA[i][0], xyzA[i][1], xyzA[i][2]);
  return h;
}

// (x, y) of point (xA, yA) under the similarity of gA.
std::pair<float, float> similar(const Matrix& gA, float faA, float ftA, float xA, float yA) {
  HomTransform3d t;
  wtilm::similarityTransform(gA, faA, ftA, t);
  HomCoordinates3d out(1);
  // The point is given depth 0, and the result's depth is dropped because the similarity acts in
  // the plane.
  t.transform(points({{xA, yA, 0.0f}}), out);
  return {out.coordinates().value(0, 0), out.coordinates().value(1, 0)};
}

TEST(IlmShape3d, SimilarityTransformMapsPoints) {
  struct Case {
    // With g = (g0, g1, g2, g3) the expected image is x' = a x - b y + ft g2 and y' = b x + a y +
    // ft g3, where a = 1 + fa g0 and b = fa g1. In the first case a = 1, b = 1 and the shift is
    // (2, -2), so (1, 0) goes to (3, -1).
    float fa, ft;
    std::vector<float> g;
    float x, y, ex, ey;
  } cases[] = {
      {0.5f, 2.0f, {0, 2, 1, -1}, 1, 0, 3, -1},
      {0.0f, 0.0f, {5, 7, 3, 2}, 4, -6, 4, -6},   // fa = ft = 0: identity whatever g is
      {1.0f, 1.0f, {0, -1, 0, 0}, 1, 0, 1, -1},   // negative rotation parameter
      {0.1f, 0.5f, {10, 0, 4, 6}, 2, 3, 6, 9},    // pure scale 2 and shift (2, 3)
  };
  for (const Case& c : cases) {
    const auto [x, y] = similar(row(c.g), c.fa, c.ft, c.x, c.y);
    EXPECT_NEAR(x, c.ex, 1e-5) << c.fa << " " << c.ft;
    EXPECT_NEAR(y, c.ey, 1e-5) << c.fa << " " << c.ft;
  }
  // Three parameters are one short: two shifts are needed besides scale and rotation.
  EXPECT_NE(thrownText([] {
              HomTransform3d t;
              wtilm::similarityTransform(row({1, 2, 3}), 1, 1, t);
            }).find("fewer than 4 values"),
            std::string::npos);
}

// The derivatives A, X and Y are those of the similarity of the parameters
// composed with a step D (the "matrix" update) at D = 0; B keeps its sign.
TEST(IlmShape3d, SimilarityDerivativesMatchTheComposedUpdate) {
  const float fa = 0.03f, ft = 0.2f;
  const Matrix g = row({1.5f, -2.0f, 3.0f, 0.5f});
  using Derivative = void (*)(const Matrix&, float, float, HomTransform3d&);
  // The null entry holds the place of the rotation parameter, so the index k is also the
  // parameter's number. It is not called, as that case leaves the loop round early.
  const Derivative derivatives[] = {wtilm::similarityDerivativeA, nullptr, wtilm::similarityDerivativeX,
                                    wtilm::similarityDerivativeY};
  const double h = 1e-2;
  for (unsigned k = 0; k < 4; ++k) {
    HomTransform3d plus, minus, d;
    for (int sign : {1, -1}) {
      // The composition changes its arguments, so each sign starts from a new copy of the
      // parameters. No local parameters take part, and the local row is there to fill the
      // argument.
      Matrix gg = g, local(1, 1);
      std::vector<float> step(4, 0.0f);
      step[k] = -float(sign * h);  // delta = -D
      wtilm::composeMatrixShapeUpdate(row(step), fa, 0, gg, local);
      wtilm::similarityTransform(gg, fa, ft, sign > 0 ? plus : minus);
    }
    if (k == 1) {
      // Here u = 1 + 0.03 * 1.5 = 1.045, so the off-diagonal entries are 0.03 * 1.045 = 0.03135 in
      // size and the diagonal ones 0.0009 * 2 = 0.0018.
      const float q = fa, u = 1 + fa * 1.5f, g1 = -2.0f;
      wtilm::similarityDerivativeB(g, fa, ft, d);
      const float expected[4][4] = {{-q * q * g1, q * u, 0, 0}, {-q * u, q * q * g1, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 1}};
      for (unsigned r = 0; r < 4; ++r)
        for (unsigned c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(d.transformArr().value(c, r), expected[r][c]) << r << c;
      continue;
    }
    derivatives[k](g, fa, ft, d);
    // Rotation block and the shift row; the w entries are not derivatives.
    for (auto [r, c] : {std::pair{0u, 0u}, {0u, 1u}, {1u, 0u}, {1u, 1u}, {3u, 0u}, {3u, 1u}}) {
      const double numeric =
          (double(plus.transformArr().value(c, r)) - double(minus.transformArr().value(c, r))) / (2 * h);
      // The tolerance is relative for large values and absolute below 1, so entries near zero do
      // not need an impossible relative accuracy.
      EXPECT_NEAR(d.transformArr().value(c, r), numeric, 1e-3 * std::max(1.0, std::fabs(numeric)))
          << "parameter " << k << " element " << r << "," << c;
    }
    // The derivative of a constant would be 0; the stored 1 keeps the homogeneous coordinate of
    // mapped points at 1.
    EXPECT_EQ(d.transformArr().value(3, 3), 1.0f);
  }
}

TEST(IlmShape3d, MatrixUpdateFromZeroIsTheStep) {
  Matrix g = row({0, 0, 0, 0}), local = row({0.5f, 1.0f, 7.0f});
  // From zero global parameters the product terms vanish and the result is the negated delta.
  // Local values are reduced by theirs: 0.5 - 0.25 = 0.25 and 1 + 0.5 = 1.5. The count of 2 leaves
  // the third local value, 7, alone.
  wtilm::composeMatrixShapeUpdate(row({-1, 2, -3, 4, 0.25f, -0.5f}), 0.7f, 2, g, local);
  const float expectedG[] = {1, -2, 3, -4}, expectedL[] = {0.25f, 1.5f, 7.0f};
  for (unsigned i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(g.value(i, 0), expectedG[i]);
  for (unsigned i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(local.value(i, 0), expectedL[i]);
  // The product term of g0 adds P1 D1.
  Matrix p = row({0, 2, 0, 0}), none(1, 1);
  // The delta of -3 is a step of 3 on a rotation of 2, so the scale parameter moves from 0 to 0.5
  // * 2 * 3 = 3 although its own delta is 0.
  wtilm::composeMatrixShapeUpdate(row({0, -3, 0, 0}), 0.5f, 0, p, none);
  EXPECT_FLOAT_EQ(p.value(0, 0), 0.5f * 2 * 3);
  // One local parameter needs 4 + 1 = 5 values, so a delta of 4 is refused before it is applied.
  EXPECT_NE(thrownText([] {
              Matrix gg = row({0, 0, 0, 0}), l = row({0});
              wtilm::composeMatrixShapeUpdate(row({0, 0, 0, 0}), 1, 1, gg, l);
            }).find("shape update of 4 values for 1 local"),
            std::string::npos);
}

TEST(IlmShape3d, CalculateShapeByMethod) {
  // Three vertices of one triangle; one local mode moving vertex 2.
  const Matrix mean = row({0, 0, 4, 0, 0, 4});
  Matrix globalModes(6, 4, 0.0f), localModes(6, 1, 0.0f);
  // Global mode 0 is an eighth of the mean, so the parameter 10 adds 1.25 times the mean in the
  // warp method. The matrix method must give results free of these modes.
  for (unsigned c = 0; c < 6; ++c) globalModes.setValue(c, 0, mean.value(c, 0) / 8.0f);
  // Column 5 is the y of vertex 2; the local parameter 2 raises it from 4 to 6.
  localModes.setValue(5, 0, 1.0f);
  Matrix vertexTriangles(2, 3, 0.0f), triangleTable(3, 1, 0.0f);
  for (unsigned v = 0; v < 3; ++v) {
    vertexTriangles.setValue(0, v, 1.0f);
    triangleTable.setValue(v, 0, float(v));
  }
  const Matrix centre = row({1, 1});
  Matrix local = row({2.0f});
  const Matrix global = row({10.0f, 0, 0, 0});

  // Two columns of 9 differ in size and value from any result expected below, so an output that
  // was touched would show.
  Matrix out = row({9, 9});
  wtilm::calculateShape(mean, globalModes, global, localModes, local, vertexTriangles, triangleTable, 2, 1, 1, centre,
                        out);
  EXPECT_EQ(out.numberOfCols(), 2u) << "method 2 leaves the shape as it was";
  EXPECT_EQ(out.value(0, 0), 9.0f);

  // "matrix", fa = 0.1: scale 2 about (1, 1) of the local shape (0,0) (4,0) (0,6).
  wtilm::calculateShape(mean, globalModes, global, localModes, local, vertexTriangles, triangleTable,
                        wtilm::matrixShapeCalculationC, 0.1f, 1.0f, centre, out);
  // Twice the distance from the centre (1, 1), plus the centre: (4, 0) goes to (7, -1) and (0, 6)
  // to (-1, 11).
  const float scaled[] = {-1, -1, 7, -1, -1, 11};
  ASSERT_EQ(out.numberOfCols(), 6u);
  for (unsigned c = 0; c < 6; ++c) EXPECT_NEAR(out.value(c, 0), scaled[c], 1e-5) << c;

  // "matrix" with fa = ft = 0 ignores the global parameters.
  wtilm::calculateShape(mean, globalModes, global, localModes, local, vertexTriangles, triangleTable,
                        wtilm::matrixShapeCalculationC, 0, 0, centre, out);
  // With both factors 0 the similarity is the identity, so taking off the centre and adding it
  // back cancels and the local shape remains.
  const float plain[] = {0, 0, 4, 0, 0, 6};
  for (unsigned c = 0; c < 6; ++c) EXPECT_NEAR(out.value(c, 0), plain[c], 1e-6) << c;

  // "warp" without local parameters in use: g G + m.
  local.setRoi(0, 0, 0, 1);
  wtilm::calculateShape(mean, globalModes, global, localModes, local, vertexTriangles, triangleTable,
                        wtilm::warpShapeCalculationC, 0, 0, centre, out);
  // The mean plus 1.25 times the mean gives the factor 2.25. The local row was narrowed to zero
  // columns, so vertex 2 is not raised this time.
  for (unsigned c = 0; c < 6; ++c) EXPECT_NEAR(out.value(c, 0), mean.value(c, 0) * 2.25f, 1e-5) << c;

  EXPECT_NE(thrownText([&] {
              wtilm::calculateShape(mean, globalModes, global, localModes, local, vertexTriangles, triangleTable,
                                    wtilm::matrixShapeCalculationC, 0, 0, row({1}), out);
            }).find("is not a point"),
            std::string::npos);
}

TEST(IlmShape3d, PoseTransformCases) {
  const unsigned n = 54;
  // Pose shifts are stored multiplied by the square root of the landmark count, so a stored shift
  // of root moves a point by exactly 1.
  const float root = std::sqrt(float(n));
  const HomCoordinates3d src = points({{1, 1, 1}, {-2, 0.5f, 3}});
  struct Case {
    // Entry 0 is the scale, entry 3 the in-plane angle and entry 4 the x shift. Scale 2 with a
    // shift of 1 takes (1, 1, 1) to (3, 2, 2), so the shift is applied after the scale and is not
    // scaled itself.
    std::vector<float> pose;
    float ex, ey, ez;  // image of (1, 1, 1)
  } cases[] = {
      {{1, 0, 0, 0, 0, 0}, 1, 1, 1},
      {{2, 0, 0, 0, root, 0}, 3, 2, 2},
      {{1, 0, 0, float(M_PI / 2), 0, 0}, -1, 1, 1},
  };
  for (const Case& c : cases) {
    HomCoordinates3d dst;
    wtilm::poseTransform(row(c.pose), n, 1e-5f, src, dst, false);
    ASSERT_EQ(dst.numberOfCoordinates(), 2u);
    EXPECT_NEAR(dst.coordinates().value(0, 0), c.ex, 1e-5);
    EXPECT_NEAR(dst.coordinates().value(1, 0), c.ey, 1e-5);
    EXPECT_NEAR(dst.coordinates().value(2, 0), c.ez, 1e-5);
  }
  // The inverse undoes a full pose.
  const Matrix pose = row({1.3f, 0.2f, -0.4f, 0.1f, 5.0f, -7.0f});
  HomCoordinates3d there, back;
  wtilm::poseTransform(pose, n, 1e-5f, src, there, false);
  // The last argument selects the inverse. The tolerance is wider than above because rounding
  // errors of two transforms add up.
  wtilm::poseTransform(pose, n, 1e-5f, there, back, true);
  for (unsigned i = 0; i < 2; ++i)
    for (unsigned c = 0; c < 3; ++c)
      EXPECT_NEAR(back.coordinates().value(c, i), src.coordinates().value(c, i), 1e-4) << i << c;
}

TEST(IlmShape3d, LandmarksWithCentroids) {
  const HomCoordinates3d v = points({{0, 0, 5}, {3, 0, 5}, {0, 4, 5}, {10, 10, 5}});
  HomCoordinates3d out;
  // Three columns by two rows: the triangles (0, 1, 2) and (1, 3, 2). The temporary vector lives
  // until the call ends, so the pointer stays valid while the matrix is used.
  wtilm::landmarksWithCentroids(v, Matrix(3, 2, std::vector<float>{0, 1, 2, 1, 3, 2}.data()), out);
  ASSERT_EQ(out.numberOfCoordinates(), 6u);
  // The four vertices come first, then one centroid per triangle in list order. Centroids are
  // rounded to the nearest whole number, not cut: 4.67 becomes 5.
  const float expected[6][2] = {{0, 0}, {3, 0}, {0, 4}, {10, 10}, {1, 1}, {4, 5}};  // (1, 1.33) and (4.33, 4.67)
  for (unsigned i = 0; i < 6; ++i) {
    EXPECT_EQ(out.coordinates().value(0, i), expected[i][0]) << i;
    EXPECT_EQ(out.coordinates().value(1, i), expected[i][1]) << i;
    // The input depth of 5 is not carried over, neither for the copied vertices nor for the
    // centroids.
    EXPECT_EQ(out.coordinates().value(2, i), 0.0f) << i;
  }
  // Vertex numbers beyond the vertices are refused.
  for (float bad : {4.0f, -1.0f, 1.5f, std::numeric_limits<float>::quiet_NaN()}) {
    // The bad values are one past the last vertex, a negative, a fraction and NaN, which a plain
    // range comparison could let through.
    const std::string text = thrownText([&] {
      wtilm::landmarksWithCentroids(v, Matrix(3, 1, std::vector<float>{0, bad, 2}.data()), out);
    });
    EXPECT_NE(text.find("landmark triangle 0 refers to vertex"), std::string::npos) << bad << ": " << text;
  }
  // A list of one triangle would have given five points, so six proves that the earlier result is
  // still there.
  EXPECT_EQ(out.numberOfCoordinates(), 6u) << "a refused list leaves the output";
}

TEST(IlmShape3d, RowShapeConversions) {
  Matrix shapes(4, 2, std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8}.data());
  HomCoordinates3d h;
  // Row 1 holds 5, 6, 7, 8, read as the points (5, 6) and (7, 8) with depth 0 and homogeneous
  // coordinate 1. Converting back drops both additions and restores the row.
  wtilm::Shape3dSet::convertRowShapeToHom(shapes, 1, h);
  ASSERT_EQ(h.numberOfCoordinates(), 2u);
  const float expected[2][4] = {{5, 6, 0, 1}, {7, 8, 0, 1}};
  for (unsigned i = 0; i < 2; ++i)
    for (unsigned c = 0; c < 4; ++c) EXPECT_EQ(h.coordinates().value(c, i), expected[i][c]);
  Matrix back;
  wtilm::Shape3dSet::convertToRowShape(h, back);
  ASSERT_EQ(back.numberOfCols(), 4u);
  for (unsigned c = 0; c < 4; ++c) EXPECT_EQ(back.value(c, 0), shapes.value(c, 1));
  // Two rows are numbered 0 and 1, so row 2 is the first one that must be refused.
  const std::string text = thrownText([&] { wtilm::Shape3dSet::convertRowShapeToHom(shapes, 2, h); });
  EXPECT_EQ(text.rfind("Shape3dSet::convertRowShapeToHom(srcShapeA, dstHomShapeA) : ", 0), 0u) << text;
}

TEST(IlmShape3d, VersionsAndMethodNames) {
  // An empty text means that nothing was thrown, so each of the four versions is accepted.
  for (std::uint32_t v : {1000u, 1100u, 1200u, 1210u}) EXPECT_EQ(thrownText([&] { wtilm::checkModelVersion3d(v); }), "");
  EXPECT_EQ(ilmtest::firstLine(thrownText([] { wtilm::checkModelVersion3d(1300); })),
            "version not supported: 1300\ncurrently supported versions:  1000\n1100\n1200\n1210\n");
  // The numeric codes are fixed here, so reordering the constants would fail this test. Names are
  // matched with their case, which is why "Matrix" and "navierstokes" are refused below.
  EXPECT_EQ(wtilm::shapeCalculationMethodFromName("warp"), 0);
  EXPECT_EQ(wtilm::shapeCalculationMethodFromName("matrix"), 1);
  EXPECT_EQ(wtilm::inpaintingMethodFromName("telea"), 0);
  EXPECT_EQ(wtilm::inpaintingMethodFromName("navierStokes"), 1);
  EXPECT_EQ(ilmtest::firstLine(thrownText([] { wtilm::shapeCalculationMethodFromName("Matrix"); })),
            "unknown shape calculation method: Matrix");
  EXPECT_EQ(ilmtest::firstLine(thrownText([] { wtilm::inpaintingMethodFromName("navierstokes"); })),
            "unknown inpainting method navierstokes");
}

}  // namespace
