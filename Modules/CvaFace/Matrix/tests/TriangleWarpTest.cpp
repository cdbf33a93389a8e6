// The triangle warp: boxes, barycentric coordinates, tolerances, depth ties,
// point location and transfer, and the refusals.
#include <cmath>

#include "CvaImage/ByteImage.h"
#include "Matrix/TriangleWarp"
#include "MatrixTestSupport.h"

namespace wtmtx {
namespace {

using testing::elements;
using testing::matrixOf;
using testing::thrownBy;

HomCoordinates3d verticesOf(const std::vector<std::vector<float>>& xyzA) {
  HomCoordinates3d v(unsigned(xyzA.size()));
  for (unsigned i = 0; i < xyzA.size(); ++i) v.setValues(i, xyzA[i][0], xyzA[i][1], xyzA[i][2]);
  return v;
}

void initWarp(TriangleWarp& warpA, const Matrix& trianglesA, const HomCoordinates3d& verticesA, float edgeA = 0,
              float depthA = 0.01f, bool occlusionA = true, int widthA = 64, int heightA = 64) {
  warpA.init(trianglesA, verticesA, widthA, heightA, 1, edgeA, depthA, occlusionA, 0, 3, 2);
}

std::uint8_t insideAt(const TriangleWarp& warpA, unsigned triangleA, unsigned xA, unsigned yA) {
  const Roi& b = warpA.box(triangleA);
  return warpA.insideMask(triangleA).mask().pixelPtr()[(yA - b.y) * b.width + (xA - b.x)];
}

TEST(TriangleWarp, BoxesAndBarycentricCoordinates) {
  struct Case {
    std::vector<std::vector<float>> corners;
    unsigned x, y, width, height;
  } cases[] = {
      {{{10, 10, 0}, {20, 10, 0}, {10, 20, 0}}, 9, 9, 13, 13},
      {{{-5, 10, 0}, {20, 10, 0}, {10, 20, 0}}, 0, 9, 22, 13},     // clipped at column 0
      {{{70, 10, 0}, {80, 10, 0}, {75, 20, 0}}, 63, 9, 1, 13},     // right of the view
      {{{10, 60, 0}, {20, 70, 0}, {15, 80, 0}}, 9, 59, 13, 5},     // below: clipped to row 63
      {{{NAN, 10, 0}, {20, 10, 0}, {10, 20, 0}}, 0, 0, 0, 0},      // init refuses the SVD of NaN
  };
  for (const Case& c : cases) {
    TriangleWarp warp;
    if (std::isnan(c.corners[0][0])) {
      EXPECT_NE(thrownBy([&] { initWarp(warp, matrixOf({{0, 1, 2}}), verticesOf(c.corners)); }).message, "no exception");
      EXPECT_FALSE(warp.initialized());
      continue;
    }
    initWarp(warp, matrixOf({{0, 1, 2}}), verticesOf(c.corners));
    const Roi& b = warp.box(0);
    EXPECT_EQ(std::vector<unsigned>({b.x, b.y, b.width, b.height}), std::vector<unsigned>({c.x, c.y, c.width, c.height}));
  }
  TriangleWarp warp;
  initWarp(warp, matrixOf({{0, 1, 2}}), verticesOf({{10, 10, 0}, {20, 10, 0}, {10, 20, 0}}));
  const float* l = warp.boxCoordinates(0).coordinates().dataPtr() + ((12 - 9) * 13 + (12 - 9)) * 4;
  EXPECT_NEAR(l[0], 0.2f, 1e-5f);
  EXPECT_NEAR(l[1], 0.2f, 1e-5f);
  EXPECT_NEAR(l[2], 0.6f, 1e-5f);
  EXPECT_EQ(l[3], 0.0f);
  EXPECT_EQ(warp.numberOfTriangles(), 1u);
  EXPECT_EQ(warp.dilationWidth(), 2);  // stored, unused
}

TEST(TriangleWarp, EdgeToleranceAndDepthTies) {
  const Matrix one = matrixOf({{0, 1, 2}});
  const HomCoordinates3d corners = verticesOf({{10, 10, 0}, {20, 10, 0}, {10, 20, 0}});
  for (auto [tolerance, inside] : {std::pair{0.0f, 0}, std::pair{1.5f, 255}, std::pair{0.99f, 0}}) {
    for (bool occlusion : {false, true}) {
      TriangleWarp warp;
      initWarp(warp, one, corners, tolerance, 0.01f, occlusion);
      EXPECT_EQ(insideAt(warp, 0, 21, 10), inside) << tolerance << " occlusion " << occlusion;
      EXPECT_EQ(insideAt(warp, 0, 12, 12), 255);
    }
  }
  // Two triangles over the same pixels at two depths.
  struct Tie {
    float near0, near1;
    bool occlusion;
    int keeper;  // -1: both keep the pixels
  } ties[] = {{5, 8, true, 1}, {8, 5, true, 0}, {5, 5.0000001f, true, 0}, {5, 5.5f, true, 1}, {5, 8, false, -1}};
  for (const Tie& t : ties) {
    TriangleWarp warp;
    initWarp(warp, matrixOf({{0, 1, 2}, {3, 4, 5}}),
             verticesOf({{10, 10, t.near0}, {20, 10, t.near0}, {10, 20, t.near0}, {10, 10, t.near1}, {20, 10, t.near1},
                         {10, 20, t.near1}}),
             0, 0.01f, t.occlusion);
    EXPECT_EQ(insideAt(warp, 0, 12, 12), t.keeper != 1 ? 255 : 0) << t.near0 << " " << t.near1;
    EXPECT_EQ(insideAt(warp, 1, 12, 12), t.keeper != 0 ? 255 : 0) << t.near0 << " " << t.near1;
  }
}

TEST(TriangleWarp, LocateAndTransferPoints) {
  // Two triangles sharing the edge (10, 10)-(20, 20).
  TriangleWarp warp;
  const Matrix triangles = matrixOf({{0, 1, 2}, {0, 2, 3}});
  initWarp(warp, triangles, verticesOf({{10, 10, 1}, {20, 10, 2}, {20, 20, 3}, {10, 20, 4}}));
  HomCoordinates3d points = verticesOf({{15, 15, 0}, {18, 12, 0}, {12, 18, 0}, {30, 12, 0}, {NAN, 3, 0}});
  HomCoordinates3d bary;
  Matrix index;
  warp.locatePoints(points, bary, index);
  EXPECT_EQ(elements(index), std::vector<float>({0, 0, 1, 0, -1}));
  const Matrix& l = bary.coordinates();
  EXPECT_LT(std::min({l.value(0, 3), l.value(1, 3), l.value(2, 3)}), 0.0f);  // outside: extrapolated
  HomCoordinates3d back;
  warp.transferPoints(bary.coordinates(), index, back);
  for (unsigned i = 0; i < 4; ++i) {
    EXPECT_NEAR(back.coordinates().value(0, i), points.coordinates().value(0, i), 1e-4f) << i;
    EXPECT_NEAR(back.coordinates().value(1, i), points.coordinates().value(1, i), 1e-4f) << i;
  }
  EXPECT_NEAR(back.coordinates().value(2, 0), 2.0f, 1e-5f);  // depth halfway along the diagonal
  EXPECT_EQ(back.coordinates().value(0, 4), 0.0f);  // no triangle: (0, 0, 0, 1)
  EXPECT_EQ(back.coordinates().value(3, 4), 1.0f);

  warp.setLandmarkSet(0, bary.coordinates(), index);
  EXPECT_EQ(elements(warp.landmarkSet(0)), elements(back.coordinates()));
  Matrix x, y, z;
  warp.sourcePositions(bary, 0, x, y, z);
  EXPECT_NEAR(x.value(0, 1), 18.0f, 1e-4f);
  EXPECT_NEAR(z.value(0, 0), 2.0f, 1e-5f);

  // Occlusion of points against the depth buffer (larger z nearer; tolerance 0.01).
  Mask hidden;
  warp.occludedPoints(verticesOf({{15, 15, 2}, {15, 15, 1.5f}, {15, 15, 2.005f}, {12, 12, 9}}), hidden);
  const std::uint8_t* h = hidden.mask().pixelPtr();
  EXPECT_EQ(std::vector<std::uint8_t>(h, h + 4), std::vector<std::uint8_t>({0, 255, 0, 0}));
}

TEST(TriangleWarp, Refusals) {
  TriangleWarp warp;
  const HomCoordinates3d three = verticesOf({{10, 10, 0}, {20, 10, 0}, {10, 20, 0}});
  struct Case {
    Matrix triangles;
    int width, height;
    std::string text;
  } cases[] = {
      {matrixOf({{0, 1, 2}}), 0, 64, "view of 0 x 64 pixels is empty or too large"},
      {matrixOf({{0, 1, 2}}), 64, -3, "view of 64 x -3 pixels is empty or too large"},
      {matrixOf({{0, 1, 3}}), 64, 64, "triangle 0 names vertex 3.000000 outside the 3 vertices"},
      {matrixOf({{0, 1, 2}, {0, -1, 2}}), 64, 64, "triangle 1 names vertex -1.000000 outside the 3 vertices"},
      {matrixOf({{0, 1, NAN}}), 64, 64, "triangle 0 names vertex nan outside the 3 vertices"},
      {matrixOf({{0, 1}}), 64, 64, "triangle matrix has 2 columns, not 3"},
  };
  for (const Case& c : cases) {
    auto t = thrownBy([&] { warp.init(c.triangles, three, c.width, c.height, 1, 0, 0, true, 0, 3, 0); });
    EXPECT_EQ(t.message, c.text);
    EXPECT_EQ(t.function, "wtmtx::TriangleWarp::init");
    EXPECT_EQ(t.source, "Matrix/TriangleWarp");
  }
  // 2.9 truncates to vertex 2.
  warp.init(matrixOf({{0, 1, 2.9f}}), three, 64, 64, 2, 0, 0, false, 0, 3, 0);
  Matrix index = matrixOf({{0}}), bary = matrixOf({{0.2f, 0.2f, 0.6f, 0}});
  EXPECT_EQ(thrownBy([&] { warp.setLandmarkSet(2, bary, index); }).message, "landmark set 2 beyond the 2 sets of init");
  EXPECT_EQ(thrownBy([&] { warp.landmarkSet(5); }).message, "landmark set 5 beyond the 2 sets of init");
  EXPECT_EQ(thrownBy([&] { warp.setLandmarkSet(0, matrixOf({{0.2f, 0.2f}}), index); }).message,
            "barycentric coordinates of 2 x 1 do not cover 1 points");
  Matrix x, y, z;
  EXPECT_EQ(thrownBy([&] { warp.sourcePositions(HomCoordinates3d(2), 1, x, y, z); }).message,
            "triangle 1 beyond the 1 triangles");
  Mask hidden;
  auto off = thrownBy([&] { warp.occludedPoints(three, hidden); });
  EXPECT_EQ(off.message, "occlusion detection not enabled");
  EXPECT_EQ(off.function, "wtmtx::TriangleWarp::checkOcclusionDetection");
  EXPECT_EQ(thrownBy([&] { warp.occludedPositions(x, y, z, hidden); }).message, "occlusion detection not enabled");

  // Warping: the source warp needs occlusion detection, the same triangles and a grey or colour image.
  wtimg::ByteImage src(64, 64, 0, 0, nullptr, wtimg::unitNone, 0, 0), dst(src);
  TriangleWarp target, empty;
  initWarp(target, matrixOf({{0, 1, 2}}), three);
  EXPECT_EQ(thrownBy([&] { target.warpImage(src, warp, dst, 0); }).message, "occlusion detection not enabled");
  EXPECT_EQ(thrownBy([&] { target.warpImage(src, empty, dst, 0); }).message, "source warp not initialised");
  EXPECT_EQ(thrownBy([&] { empty.warpImage(src, target, dst, 0); }).message, "target warp not initialised");
  TriangleWarp two;
  initWarp(two, matrixOf({{0, 1, 2}, {0, 2, 1}}), three);
  EXPECT_EQ(thrownBy([&] { target.warpImage(src, two, dst, 0); }).message, "source warp has 2 triangles, this warp 1");
  wtimg::ByteImage tiny(8, 8, 0, 0, nullptr, wtimg::unitNone, 0, 0);
  EXPECT_EQ(thrownBy([&] { target.warpImage(tiny, target, dst, 0); }).message, "roi doesn't fit into image ");
}

}  // namespace
}  // namespace wtmtx
