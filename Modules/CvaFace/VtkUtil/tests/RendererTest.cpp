// The off-screen depth-model renderer on a private X display: canvases and
// crops, pixel statistics checked by numpy, re-creation with lights, light
// and argument refusals, and a display that does not open.
#include "RenderFixtures.h"
#include "RenderPipeline.h"
#include "RendererImpl.h"

#include "CvaImage/ByteImage.h"
#include "VtkUtil/Renderer.h"
#include "VtkUtil/VrmlImporter.h"

#include <gtest/gtest.h>

#include <vtkActor.h>
#include <vtkProperty.h>

#include <cstdlib>

namespace {

using namespace vtktest;

// A false return from runCheck means the check could not run, and its output becomes the reason
// for the skip. GTEST_SKIP returns from this helper only, so the calling test carries on with its
// next line and is still reported as skipped. A check that did run must end with status 0.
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
  // With 0 as the first argument the renderer is never re-created, so renderCount() just counts
  // up. The outputs start at 1 x 1, so the 600 x 400 asserted below must come from the render
  // itself.
  kqvut::Renderer renderer(0, {});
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


std::unique_ptr<wtimg::ByteImage> blank() {
  return std::make_unique<wtimg::ByteImage>(1, 1, 0, 0, nullptr, wtimg::unitNone, 0, 0);
}

// Intensities and cone angles hold one column per light. The direction angles hold one row per
// light with two columns: light 0 gets 30 and 20, while light 1 keeps the values its row was
// constructed with. A new light needs an entry in all three matrices.
kqvut::RenderLights sceneLights() {
  kqvut::RenderLights lights;
  lights.lightTypes = {1, 0};
  lights.intensities = wtmtx::Matrix(2, 1);
  lights.intensities.setValue(0, 0, 0.6f);
  lights.intensities.setValue(1, 0, 0.3f);
  lights.directionAngles = wtmtx::Matrix(2, 2);
  lights.directionAngles.setValue(0, 0, 30.0f);
  lights.directionAngles.setValue(1, 0, 20.0f);
  lights.coneAngles = wtmtx::Matrix(2, 1, 30.0f);
  lights.ambientLightingCoefficient = 0.4f;
  lights.removePreviousLights = true;
  return lights;
}

TEST(RendererTest, TranslationAndRecreationKeepThePicture) {
  VTKTEST_REQUIRE_DISPLAY();
  auto tex = texture(300, 200);
  auto model = flatModel(300, 200);
  const wtmtx::Matrix identity = identity4(), moved = turnAboutX(0, 0.3f, -0.2f, 0.5f);
  // Declared ahead of the renderer and so destroyed after it, which keeps the channel recorded for
  // the renderer's whole life.
  ChannelRecorder log(kqntc::log);
  kqvut::Renderer renderer(3, {});
  renderer.setLights(sceneLights());
  std::vector<std::unique_ptr<wtimg::ByteImage>> renders;
  // With an interval of 3 the count runs 1, 2, 0, 1, 2, 0, 1. Render 2 brings the first log record
  // and render 5 the second, so render 3 is the first picture of the second implementation and
  // render 6 the first of the third.
  for (int i = 0; i < 7; ++i) {
    renders.push_back(blank());
    renderer.createRenderImage(*tex, model.get(), i == 1 ? &moved : &identity, *renders.back());
    EXPECT_EQ(renderer.renderCount(), unsigned((i + 1) % 3)) << i;
    // Re-created after every third render.
    EXPECT_EQ(std::count(log.texts.begin(), log.texts.end(), "Reallocate kqvut::RendererImpl"), (i + 1) / 3) << i;
  }
  writeRender(*renders[0], "lights-identity");
  writeRender(*renders[1], "lights-translated");
  writeRender(*renders[3], "lights-recreated");
  writeRender(*renders[6], "lights-recreated-twice");
  // setLights was called once, before the first render. Renders 3 and 6 can match render 0 only if
  // each re-creation puts the lights back.
  expectCheck({"same", path("lights-identity.ppm"), path("lights-translated.ppm")});
  expectCheck({"same", path("lights-identity.ppm"), path("lights-recreated.ppm")});
  expectCheck({"same", path("lights-identity.ppm"), path("lights-recreated-twice.ppm")});

  // The lights matter: without them the picture is another one.
  kqvut::Renderer unlit(0, {});
  auto plain = blank();
  for (int i = 0; i < 4; ++i) unlit.createRenderImage(*tex, model.get(), &identity, *plain);
  EXPECT_EQ(unlit.renderCount(), 4u);
  writeRender(*plain, "lights-none");
  std::string output;
  int status = 0;
  // Calls runCheck directly because a difference is wanted here, while expectCheck would demand
  // status 0. If the check cannot run, the comparison is passed over.
  if (runCheck({"same", path("lights-identity.ppm"), path("lights-none.ppm")}, output, status)) {
    EXPECT_NE(status, 0) << output;
    std::cout << "  without the lights: " << output;
  }
}

TEST(RendererTest, ThirtyDegreeTilt) {
  VTKTEST_REQUIRE_DISPLAY();
  // Two black bars 200 rows apart mark the face's height.
  auto tex = texture(400, 400);
  // Each bar is five rows thick, centred on row 100 or row 300. Under the 30 degree turn the
  // model's 200 rows between them span 200 * cos 30 = 173.2 in y and 200 * sin 30 = 100 in depth;
  // the check is given the 200 and the 30.
  for (unsigned y : {98u, 99u, 100u, 101u, 102u, 298u, 299u, 300u, 301u, 302u})
    for (unsigned x = 0; x < 400; ++x)
      for (unsigned c = 0; c < 3; ++c) *tex->data(x, y, c) = 0;
  auto model = flatModel(400, 400);
  const wtmtx::Matrix tilt = turnAboutX(30);
  kqvut::Renderer renderer(0, {});
  auto result = blank(), depth = blank();
  renderer.createRenderImage(*tex, model.get(), &tilt, *result, nullptr, depth.get());
  writeRender(*result, "tilt-30");
  writeRender(*depth, "tilt-30-depth");
  expectCheck({"tilt", path("tilt-30.ppm"), path("tilt-30-depth.pgm"), "200", "30"});
}

TEST(RendererTest, UntexturedPoseAndRefusals) {
  VTKTEST_REQUIRE_DISPLAY();
  auto tex = texture(120, 80);
  auto model = flatModel(120, 80);
  const wtmtx::Matrix identity = identity4();
  kqvut::Renderer renderer(0, {});
  auto result = blank();

  // Without texture the surface is one shade.
  kqvut::RotationWarpPose untextured;
  untextured.textureOn = false;
  renderer.createRenderImage(*tex, model.get(), &identity, *result, &untextured);
  std::vector<int> shades;
  // The window stays 20 pixels off each edge of the 120 x 80 image, so border pixels cannot widen
  // the range of shades.
  for (unsigned y = 20; y < 60; ++y)
    for (unsigned x = 20; x < 100; ++x) shades.push_back(*result->data(x, y, 1));
  const auto [darkest, lightest] = std::minmax_element(shades.begin(), shades.end());
  EXPECT_LE(*lightest - *darkest, 2);

  struct Case {
    const char* name;
    std::function<void()> call;
    std::string start;
  };
  // Matrix takes its column count first: this one has four columns and three rows.
  const wtmtx::Matrix wide(4, 3);
  kqvut::RotationWarpPose flat;
  flat.zBufferMinScalePoint = flat.zBufferMaxScalePoint = 0.5f;
  auto depth = blank();
  // Errors raised inside the implementation arrive behind this step text. The checks for a null
  // model and a null transform come without it.
  const std::string wrapped = "kqxcp::Exception caught in step : rendererImplPtrM->createRenderImage";
  const Case cases[] = {
      {"no depth model", [&] { renderer.createRenderImage(*tex, nullptr, &identity, *result); },
       "Renderer::createRenderImage: no depth model given"},
      {"no transform", [&] { renderer.createRenderImage(*tex, model.get(), nullptr, *result); },
       "Renderer::createRenderImage: no transform given"},
      {"3 x 4 transform", [&] { renderer.createRenderImage(*tex, model.get(), &wide, *result); },
       wrapped + "src matrix must be 4x4"},
      {"equal depth fractions", [&] { renderer.createRenderImage(*tex, model.get(), &identity, *result, &flat, depth.get()); },
       wrapped + "RendererImpl::setPose: the depth fractions 0.500000 and 0.500000 must differ"},
  };
  for (const Case& c : cases) {
    // rfind with position 0 compares the beginning only, so the text may go on after the expected
    // part. The streamed errorText repeats the call only if the expectation fails. A refused call
    // must not count as a render: the 1 below comes from the untextured picture.
    EXPECT_EQ(errorText(c.call).rfind(c.start, 0), 0u) << c.name << ": " << errorText(c.call);
    EXPECT_EQ(renderer.renderCount(), 1u) << c.name;
  }
  // Still usable.
  renderer.createRenderImage(*tex, model.get(), &identity, *result, nullptr, depth.get());
  EXPECT_EQ(renderer.renderCount(), 2u);
  EXPECT_EQ(depth->width(), 120u);
}

TEST(RendererTest, LightTypesAndMissingEntries) {
  VTKTEST_REQUIRE_DISPLAY();
  kqvut::Renderer renderer(0, {});
  kqvut::RenderLights lights = sceneLights();
  lights.lightTypes = {2, 3};
  EXPECT_EQ(errorText([&] { renderer.setLights(lights); })
                .rfind("\tunknown render light type\n\nin kqvut::RendererImpl::setLights[$Revision: 1.43 $]", 0),
            0u);
  // All three types are known, but the matrices still hold entries for two lights, so the third
  // light's lookup is what throws.
  lights.lightTypes = {0, 1, 2};
  EXPECT_EQ(errorText([&] { renderer.setLights(lights); }).rfind("Matrix::value(xPosA,yPosA): invalid arguments", 0), 0u);
  lights.lightTypes = {};
  EXPECT_EQ(errorText([&] { renderer.setLights(lights); }), "(nothing thrown)");

  // On the implementation: lights before a refused one stay; an empty list
  // that removes earlier lights still sets the ambient coefficient.
  kqvut::RendererImpl impl;
  impl.init({});
  lights = sceneLights();
  // Types 2 and 0 are added before 3 throws, hence two lights afterwards. The matrices have
  // entries for three lights, so the type is the sole reason for the refusal.
  lights.lightTypes = {2, 0, 3};
  lights.intensities = wtmtx::Matrix(3, 1, 0.5f);
  lights.directionAngles = wtmtx::Matrix(2, 3, 10.0f);
  lights.coneAngles = wtmtx::Matrix(3, 1, 30.0f);
  EXPECT_NE(errorText([&] { impl.setLights(lights); }), "(nothing thrown)");
  EXPECT_EQ(impl.lightCount(), 2u);
  lights.lightTypes = {};
  lights.ambientLightingCoefficient = 0.25f;
  // removePreviousLights is still true from sceneLights, which takes the count from 2 to 0. The
  // coefficient 0.25 is exact as a float, so it compares equal as a double.
  impl.setLights(lights);
  EXPECT_EQ(impl.lightCount(), 0u);
  EXPECT_DOUBLE_EQ(impl.pipeline().actor()->GetProperty()->GetAmbient(), 0.25);
}

TEST(RendererTest, AbsentDisplayIsRefused) {
  const char* before = std::getenv("DISPLAY");
  // The value is copied because setenv may invalidate the pointer from getenv. Afterwards the
  // pointer serves only to tell an unset variable from an empty one.
  const std::string saved = before ? before : "";
  // Asserted before the environment is touched, so a failure here leaves DISPLAY as it was. Both
  // error texts are then collected first and judged only once DISPLAY has been restored.
  ASSERT_FALSE(std::filesystem::exists("/tmp/.X11-unix/X4093"));
  setenv("DISPLAY", ":4093", 1);
  const std::string renderer = errorText([] { kqvut::Renderer(0, {}); });
  const std::string importer = errorText([] { kqvut::VrmlImporter(); });
  if (before) setenv("DISPLAY", saved.c_str(), 1); else unsetenv("DISPLAY");
  EXPECT_EQ(renderer.rfind("no X display opens (DISPLAY=:4093): off-screen rendering needs one (a station without a screen runs Xvfb "
                            "-noreset)\nin kqvut::Renderer::Renderer", 0), 0u)
      << renderer;
  EXPECT_EQ(importer.rfind("no X display opens (DISPLAY=:4093)", 0), 0u) << importer;
}

}  // namespace
