// The off-screen depth-model renderer on a private X display: canvases and
// crops, pixel statistics checked by numpy, re-creation with lights, light
// and argument refusals, and a display that does not open.
#include "RenderFixtures.h"

#include "CvaImage/ByteImage.h"
#include "VtkUtil/Renderer.h"
#include "VtkUtil/VrmlImporter.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using namespace vtktest;

void expectCheck(const std::vector<std::string>& argumentsA) {
  std::string output;
  int status = 0;
  if (!runCheck(argumentsA, output, status)) GTEST_SKIP() << output;
  EXPECT_EQ(status, 0) << output;
  std::cout << "  " << argumentsA[0] << ": " << output;
}

std::string path(const std::string& nameA) { return (outputFolder() / nameA).string(); }

TEST(RendererTest, FlatModelUnderIdentityShowsTheTexture) {
  VTKTEST_REQUIRE_DISPLAY();
  auto tex = texture(600, 400);
  auto model = flatModel(600, 400);
  kqvut::RendererParameters parameters;
  if (getenv("SMOOTH")) parameters.numberOfSmoothIterations = unsigned(atoi(getenv("SMOOTH")));
  kqvut::Renderer renderer(0, parameters);
  const wtmtx::Matrix identity = identity4();
  wtimg::ByteImage result(1, 1, 0, 0, nullptr, wtimg::unitNone, 0, 0);
  wtimg::ByteImage depth(1, 1, 0, 0, nullptr, wtimg::unitNone, 0, 0);
  renderer.createRenderImage(*tex, model.get(), &identity, result, nullptr, &depth);
  ASSERT_EQ(result.width(), 600u);
  ASSERT_EQ(result.height(), 400u);
  ASSERT_EQ(result.channels(), 3u);
  ASSERT_EQ(depth.width(), 600u);
  ASSERT_EQ(depth.height(), 400u);
  ASSERT_EQ(depth.channels(), 1u);
  writeRender(*tex, "flat-texture");
  writeRender(result, "flat-identity");
  writeRender(depth, "flat-identity-depth");
  expectCheck({"identity", path("flat-texture.ppm"), path("flat-identity.ppm")});
  EXPECT_EQ(renderer.renderCount(), 1u);
}

}  // namespace
