// The face module plugs its quality result into the command engine on load.
#include "Command/CommandData.h"
#include "Command/EngineServices.h"
#include "EGM/VultanQcheckResult.h"
#include "ILM/ILMatch"
#include "ILM/ILMatch3d"
#include "core/Exception.h"
#include "platform/testsupport.h"

#include <gtest/gtest.h>

// Checks the face module's services as seen from the command engine: the quality read from a lent
// result, and the making and loading of 2D and 3D fitting engines.
TEST(FaceModuleServices, RegistryReadsTheQualityOfTheResultItIsLent) {
  kqcmd::CommandData data;
  // With no result set, the quality reads -1.
  EXPECT_FLOAT_EQ(data.quality(), -1.0f);
  kqegm::VultanQcheckResult result;
  // The result is a local variable, so the registry may only borrow it and must not delete it.
  data.setVultanQcheckResult(&result);
  EXPECT_FLOAT_EQ(data.quality(), result.quality());
}

TEST(FaceModuleServices, FittingEnginesAreMadeAndLoadedHere) {
  const auto support = kqcmd::fittingSupport();
  // Both are called through pointers below, so a null one has to end the test here.
  ASSERT_NE(support.make, nullptr);
  ASSERT_NE(support.loadModel, nullptr);
  kqcmd::Owned<wtilm::ILMatch> engine = support.make();
  ASSERT_NE(engine.get(), nullptr);
  const platform::testsupport::TempDir folder;
  // The path lies in a fresh folder and the file is never created, so opening it must fail.
  const std::string missing = folder.path("model.ilm");
  std::string text;
  try {
    support.loadModel(*engine.get(), missing);
  } catch (const kqxcp::Exception& e) {
    text = e.getMessage();
  }
  // rfind from position 0 tests for a prefix. If nothing was thrown, text is still empty and the
  // check fails.
  EXPECT_EQ(text.rfind("1Cannot open model data file '" + missing + "'.", 0), 0u) << text;
}

TEST(FaceModuleServices, ThreeDimensionalFittingEnginesAreMadeAndLoadedHere) {
  const auto support = kqcmd::fittingSupport3d();
  ASSERT_NE(support.make, nullptr);
  ASSERT_NE(support.loadModel, nullptr);
  kqcmd::Owned<wtilm::ILMatch3d> engine = support.make();
  ASSERT_NE(engine.get(), nullptr);
  const platform::testsupport::TempDir folder;
  const std::string missing = folder.path("model3d.ilm");
  std::string text;
  try {
    support.loadModel(*engine.get(), missing);
  } catch (const kqxcp::Exception& e) {
    text = e.getMessage();
  }
  EXPECT_EQ(text.rfind("1Cannot open model data file '" + missing + "'.", 0), 0u) << text;
  // A failed load must leave the engine without a model.
  EXPECT_FALSE(engine.get()->modelLoaded());
}
