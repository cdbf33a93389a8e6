// The warp code against numpy and scipy: an affine mesh warp against
// scipy.ndimage.affine_transform, point location and landmark transfer against
// barycentric solves, remapping against map_coordinates, mask distances
// against the exact distance transform, and the holes of an occluded sheet
// against a ray test.
#include <gtest/gtest.h>

#include <cmath>

#include "CvaImage/ByteImage.h"
#include "Matrix/TriangleWarp"
#include "MatrixTestSupport.h"
#include "WarpMeshes.h"
#include "pycheck.h"

namespace wtmtx {
namespace {

using platform::ipp::testing::PyCheck;
using platform::ipp::testing::RandomBytes;
using platform::ipp::testing::RandomFloats;
using testing::domeVertices;
using testing::gridTriangles;

class WarpNumpy : public ::testing::Test {
protected:
  void SetUp() override {
    std::string reason;
    if (!PyCheck::Available(reason)) GTEST_SKIP() << reason;
  }
  void save(const std::string& nameA, const Matrix& mA) {
    check.Save(nameA, mA.dataPtr(), {int(mA.numberOfRows()), int(mA.numberOfCols())});
  }
  void save(const std::string& nameA, const wtimg::ByteImage& imageA) {
    check.Save(nameA, imageA.pixelPtr(), {int(imageA.height()), int(imageA.width()), int(imageA.channels())});
  }
  void run(const char* scriptA) {
    bool ok = false;
    const std::string output = check.Run(scriptA, ok);
    EXPECT_TRUE(ok) << output;
    EXPECT_NE(output.find(" checks passed"), std::string::npos) << output;
    std::printf("%s", output.c_str());
  }
  PyCheck check;
};

wtimg::ByteImage grey(unsigned wA, unsigned hA, const std::vector<std::uint8_t>& pixelsA) {
  return wtimg::ByteImage(wA, hA, 0, 0, pixelsA.data(), wtimg::unitNone, 0, 0);
}

TEST_F(WarpNumpy, AffineMeshWarpIsScipysAffineTransform) {
  constexpr int w = 120, h = 100;
  const Matrix triangles = gridTriangles(6, 5);
  HomCoordinates3d source(30), target(30);
  const float m[2][2] = {{0.9f, 0.15f}, {-0.1f, 1.05f}}, t[2] = {6, 4};
  for (unsigned j = 0; j < 5; ++j)
    for (unsigned i = 0; i < 6; ++i) {
      const float x = 20 + 16.0f * i, y = 15 + 17.5f * j;
      source.setValues(j * 6 + i, x, y, 0);
      target.setValues(j * 6 + i, m[0][0] * x + m[0][1] * y + t[0], m[1][0] * x + m[1][1] * y + t[1], 0);
    }
  TriangleWarp from, to;
  from.init(triangles, source, w, h, 1, 0.5f, 0.01f, true, 0, 3, 0);
  to.init(triangles, target, w, h, 1, 0.5f, 0.01f, true, 0, 3, 0);
  const wtimg::ByteImage src = grey(w, h, RandomBytes(7, w * h));
  wtimg::ByteImage dst = grey(1, 1, {0});
  to.warpImage(src, from, dst, 17);
  EXPECT_EQ(to.holes().numberOfSelectedElements(), 0u);
  save("src", src);
  save("dst", dst);
  save("target", target.coordinates());
  check.SaveScalars("affine", {m[0][0], m[0][1], t[0], m[1][0], m[1][1], t[1]});
  run("check_warp_affine.py");
}

TEST_F(WarpNumpy, LocatedPointsAndLandmarksAreBarycentricInterpolations) {
  const Matrix triangles = gridTriangles(9, 11);
  const HomCoordinates3d frontal = domeVertices(9, 11, 80, 60, 40, 50, 30, 0);
  const HomCoordinates3d turned = domeVertices(9, 11, 80, 60, 40, 50, 30, 20);
  TriangleWarp a, b;
  a.init(triangles, frontal, 160, 120, 1, 0.5f, 0.5f, false, 0, 3, 0);
  b.init(triangles, turned, 160, 120, 1, 0.5f, 0.5f, false, 0, 3, 0);
  const std::vector<float> xs = RandomFloats(3, 200, 41, 119), ys = RandomFloats(4, 200, 11, 109);
  HomCoordinates3d points(200);
  for (unsigned i = 0; i < 200; ++i) points.setValues(i, xs[i], ys[i], 0);
  HomCoordinates3d bary, onA, onB;
  Matrix index;
  a.locatePoints(points, bary, index);
  a.transferPoints(bary.coordinates(), index, onA);
  b.transferPoints(bary.coordinates(), index, onB);

  // The same through a multi-view warp with three poses, landmarks set in "frontal".
  std::map<std::string, HomCoordinates3d> poses;
  for (auto [name, yaw] : {std::pair{"frontal", 0.0f}, std::pair{"left20", 20.0f}, std::pair{"right35", -35.0f}})
    poses.emplace(name, domeVertices(9, 11, 80, 60, 40, 50, 30, yaw));
  MultiView view;
  view.init(triangles, poses, 160, 120, 0.5f, 0.5f, 0, 4, 0);
  view.setDstLandmarkSet(0, points, "frontal");
  save("triangles", triangles);
  save("points", points.coordinates());
  save("frontal", frontal.coordinates());
  save("turned", turned.coordinates());
  save("index", index);
  save("onA", onA.coordinates());
  save("onB", onB.coordinates());
  for (const auto& [name, vertices] : poses) {
    save("pose_" + name, vertices.coordinates());
    save("landmarks_" + name, view.dstLandmarkSet(0, name));
  }
  run("check_warp_points.py");
}

TEST_F(WarpNumpy, RemapAndMaskDistances) {
  constexpr unsigned w = 23, h = 17, n = 40;
  Matrix src(w, h, RandomFloats(5, w * h, 0, 1).data());
  const wtimg::ByteImage bytes = grey(w, h, RandomBytes(6, w * h));
  Matrix x(n, 1, RandomFloats(7, n, 0, w - 1).data()), y(n, 1, RandomFloats(8, n, 0, h - 1).data());
  for (int order : {0, 1}) {
    Matrix out(n, 1);
    wtimg::ByteImage outBytes = grey(n, 1, std::vector<std::uint8_t>(n));
    MatrixAlgorithm::remap(src, out, x, y, Roi(w, h), Roi(n, 1), Roi(n, 1), Roi(n, 1), order == 0 ? 1 : 2);
    MatrixAlgorithm::remap(bytes, outBytes, x, y, Roi(w, h), Roi(n, 1), Roi(n, 1), Roi(n, 1), order == 0 ? 1 : 2);
    save("float" + std::to_string(order), out);
    save("byte" + std::to_string(order), outBytes);
  }
  save("src", src);
  save("bytes", bytes);
  save("x", x);
  save("y", y);
  // Discs and a bar selected in a 60 x 50 mask.
  Mask mask(60, 50);
  for (unsigned r = 0; r < 50; ++r)
    for (unsigned c = 0; c < 60; ++c) {
      const bool disc = std::hypot(c - 20.0, r - 18.0) < 12 || std::hypot(c - 45.0, r - 30.0) < 7;
      mask.mask().pixelPtr()[r * 60 + c] = disc || (c > 5 && c < 55 && r > 38 && r < 44) ? 255 : 0;
    }
  Matrix distances(60, 50);
  MatrixAlgorithm::calculateMaskDistance(mask, distances, 5);
  save("mask", mask.mask());
  save("distances", distances);
  run("check_warp_remap.py");
}

TEST_F(WarpNumpy, HiddenPartOfAFarSheetIsInpainted) {
  // A far sheet (z 0) and a near sheet (z 20) in front of it; the source view is turned by 25 degrees.
  constexpr int w = 160, h = 120;
  constexpr float cx = 80, nearZ = 20, yaw = 25;
  const Matrix farTriangles = gridTriangles(7, 7), nearTriangles = gridTriangles(3, 3);
  Matrix triangles(3, farTriangles.numberOfRows() + nearTriangles.numberOfRows());
  for (unsigned i = 0; i < farTriangles.numberOfElements(); ++i) triangles.dataPtr()[i] = farTriangles.dataPtr()[i];
  for (unsigned i = 0; i < nearTriangles.numberOfElements(); ++i)
    triangles.dataPtr()[farTriangles.numberOfElements() + i] = nearTriangles.dataPtr()[i] + 49;
  HomCoordinates3d frontal(58), turned(58);
  const double c = std::cos(yaw * M_PI / 180), s = std::sin(yaw * M_PI / 180);
  auto place = [&](unsigned k, double xA, double yA, double zA) {
    frontal.setValues(k, float(xA), float(yA), float(zA));
    turned.setValues(k, float(cx + (xA - cx) * c + zA * s), float(yA), float(-(xA - cx) * s + zA * c));
  };
  for (unsigned j = 0; j < 7; ++j)
    for (unsigned i = 0; i < 7; ++i) place(j * 7 + i, 20 + 20 * i, 20 + 80.0 * j / 6, 0);
  for (unsigned j = 0; j < 3; ++j)
    for (unsigned i = 0; i < 3; ++i) place(49 + j * 3 + i, 60 + 15 * i, 40 + 20 * j, nearZ);
  // The source image: a ramp, with the near sheet black where the turned view shows it.
  const double nearLeft = cx + (60 - cx) * c + nearZ * s, nearRight = cx + (90 - cx) * c + nearZ * s;
  std::vector<std::uint8_t> pixels(w * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      pixels[y * w + x] = x >= nearLeft && x <= nearRight && y >= 40 && y <= 80 ? 0 : std::uint8_t(90 + x / 2);
  TriangleWarp source, target;
  source.init(triangles, turned, w, h, 1, 0.5f, 0.5f, true, 0, 0, 0);
  target.init(triangles, frontal, w, h, 1, 0.5f, 0.5f, true, 0, 5, 0);
  wtimg::ByteImage dst = grey(1, 1, {0});
  target.warpImage(grey(w, h, pixels), source, dst, 0);
  const Mask& holes = target.holes();
  ASSERT_GT(holes.numberOfSelectedElements(), 100u);
  // Plain sampling would give the black near sheet there; inpainting gives the far sheet's grey.
  double sum = 0;
  for (int i = 0; i < w * h; ++i) sum += holes.mask().pixelPtr()[i] ? dst.pixelPtr()[i] : 0;
  EXPECT_GT(sum / holes.numberOfSelectedElements(), 60.0);
  std::printf("occluded sheet: %u hole pixels, mean %.1f after inpainting\n", holes.numberOfSelectedElements(),
              sum / holes.numberOfSelectedElements());
  save("holes", holes.mask());
  check.SaveScalars("scene", {cx, nearZ, yaw});
  run("check_warp_occlusion.py");
}

}  // namespace
}  // namespace wtmtx
