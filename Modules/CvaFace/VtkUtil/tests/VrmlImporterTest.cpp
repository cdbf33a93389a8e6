// The VRML face-model renderer on a generated textured sphere: result size
// and background, depth pixels carrying visible model points, back points
// never stored, untouched pixels, and failures that hand nothing out.
#include "RenderFixtures.h"
#include "VrmlFixtures.h"

#include "CvaImage/IOImage.h"
#include "EGM/DepthImage.h"
#include "VtkUtil/VrmlImporter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <tuple>

namespace {

using namespace vtktest;

std::string writeSphere(const Sphere& sphereA, const std::string& nameA) {
  const auto file = outputFolder() / nameA;
  std::ofstream(file, std::ios::binary) << sphereA.vrml();
  return file.string();
}

std::string writeTexture() {
  auto image = texture(256, 256);
  const auto file = outputFolder() / "sphere-texture.png";
  kqioi::IOImage(*image).write(file.string(), kqioi::IOImage::uicPngC, nullptr);
  return file.string();
}

TEST(VrmlImporterTest, TexturedSphereImageAndDepth) {
  VTKTEST_REQUIRE_DISPLAY();
  const Sphere sphere;
  ASSERT_GE(sphere.vertices(), 1000u);
  ASSERT_GE(sphere.triangles.size() / 3, 1000u);
  const std::string vrml = writeSphere(sphere, "sphere.wrl"), tex = writeTexture();

  kqvut::VrmlImporter importer;
  EXPECT_EQ(importer.width(), 640u);
  EXPECT_EQ(importer.height(), 480u);
  EXPECT_EQ(importer.backgroundGrey(), 158);
  EXPECT_EQ(importer.numberOfSmoothIterations(), 20u);
  EXPECT_EQ(importer.imageScale(), 450.0f);
  EXPECT_EQ(importer.zBufferToleranceFactor(), 1.0f);
  wtimg::Image* imagePtr = nullptr;
  kqegm::DepthImage* depthPtr = nullptr;
  importer.read(vrml, tex, imagePtr, depthPtr);
  std::unique_ptr<wtimg::Image> image(imagePtr);
  std::unique_ptr<kqegm::DepthImage> depth(depthPtr);
  ASSERT_TRUE(image && depth);
  writeRender(*image, "sphere");
  ASSERT_EQ(image->width(), 640u);
  ASSERT_EQ(image->height(), 480u);
  ASSERT_EQ(image->channels(), 3u);
  ASSERT_EQ(depth->width(), 640u);
  ASSERT_EQ(depth->height(), 480u);

  // The disc: radius 150 model units at 480 / 450 pixels per unit, centred.
  const double pixelsPerUnit = 480.0 / 450.0, discRadius = 150 * pixelsPerUnit;
  for (auto [x, y] : {std::pair{0u, 0u}, {639u, 0u}, {0u, 479u}, {639u, 479u}, {320u, 30u}})
    for (unsigned c = 0; c < 3; ++c) EXPECT_EQ(*image->data(x, y, c), 158) << x << ", " << y;
  EXPECT_NE(std::make_tuple(*image->data(320, 240, 0), *image->data(320, 240, 1)), std::make_tuple(158, 158));

  std::set<std::tuple<float, float, float>> vertices;
  float smallestZ = 0;
  for (unsigned v = 0; v < sphere.vertices(); ++v) {
    vertices.emplace(sphere.xyz[3 * v], sphere.xyz[3 * v + 1], sphere.xyz[3 * v + 2]);
    smallestZ = std::min(smallestZ, sphere.xyz[3 * v + 2]);
  }
  unsigned valid = 0, insideDisc = 0;
  for (unsigned row = 0; row < 480; ++row)
    for (unsigned col = 0; col < 640; ++col) {
      float x, y, z;
      if (!depth->get3DCoordsByPixelPosition({int(col), int(row)}, x, y, z)) {
        const std::size_t i = std::size_t(row) * 640 + col;
        ASSERT_EQ(depth->x()[i], 0.0f);
        ASSERT_EQ(depth->y()[i], 0.0f);
        // z: the mesh bounds' smallest z.
        ASSERT_NEAR(depth->z()[i], smallestZ, 1e-3);
        continue;
      }
      ++valid;
      // A model vertex, stored with y and z negated, on the visible side.
      ASSERT_TRUE(vertices.count({x, -y, -z})) << col << ", " << row;
      ASSERT_LT(z, 0.0f) << "a back point at " << col << ", " << row;
      // It projects into this pixel.
      EXPECT_NEAR(320 + x * pixelsPerUnit, col + 0.5, 1.0) << col << ", " << row;
      EXPECT_NEAR(240 + y * pixelsPerUnit, row + 0.5, 1.0) << col << ", " << row;
      if (std::hypot(col + 0.5 - 320, row + 0.5 - 240) < discRadius) ++insideDisc;
    }
  EXPECT_EQ(valid, insideDisc);
  // Most vertices facing the camera keep a pixel of their own; the ones
  // lost share a pixel near the poles or sit on silhouette pixels.
  const auto front = std::count_if(vertices.begin(), vertices.end(), [](const auto& vA) { return std::get<2>(vA) > 0; });
  EXPECT_GT(valid, front * 3 / 4);
  std::cout << "  " << valid << " valid depth pixels for " << front << " vertices in front\n";
}

TEST(VrmlImporterTest, FailuresHandNothingOut) {
  VTKTEST_REQUIRE_DISPLAY();
  const std::string tex = writeTexture();
  Sphere sphere;
  // A triangle naming a vertex past the table.
  sphere.triangles[3 * 17 + 1] = sphere.vertices() + 4;
  const std::string bad = writeSphere(sphere, "sphere-bad-index.wrl");
  kqvut::VrmlImporter importer;
  wtimg::Image* image = nullptr;
  kqegm::DepthImage* depth = nullptr;
  struct Case {
    std::string vrml, texture, start;
  };
  for (const Case& c : {Case{bad, tex, "VrmlImporter::createRenderImage: coordIndex row 17 holds 2004"},
                        Case{(outputFolder() / "missing.wrl").string(), tex, "Cannot open WRL file : "}}) {
    EXPECT_EQ(errorText([&] { importer.read(c.vrml, c.texture, image, depth); }).rfind(c.start, 0), 0u)
        << errorText([&] { importer.read(c.vrml, c.texture, image, depth); });
    EXPECT_EQ(image, nullptr);
    EXPECT_EQ(depth, nullptr);
  }
  // An unreadable texture fails in the image library.
  EXPECT_NE(errorText([&] { importer.read(bad, (outputFolder() / "missing.png").string(), image, depth); })
                .find("(std::exception)"),
            std::string::npos);
  EXPECT_EQ(image, nullptr);
}

}  // namespace
