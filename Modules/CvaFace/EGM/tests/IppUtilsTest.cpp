// The primitives' status check and the per-level normalisation of graph
// feature vectors at node strides.
#include "EGM/IppUtils.h"

#include "GraphTestSupport.h"

#include "core/Exception.h"
#include "platform/testsupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace {

using graphtest::errorText;
using kqipp::IppUtils;

// Wraps the check so that the raised error has a caller of known name: the tests below expect the
// prefix {anonymous}::checkAtTheCall rather than the name of the helper. The origin case below
// quotes this call as text, argument name included, so a change here needs the same change there.
void checkAtTheCall(int statusA) { IppUtils::checkIppError(statusA); }

TEST(IppUtilsTest, OnlyErrorStatusesRaise) {
  EXPECT_NO_THROW(IppUtils::checkIppError(0));
  EXPECT_NO_THROW(IppUtils::checkIppError(3));  // a warning
  const std::string text = errorText([] { checkAtTheCall(-8); });
  EXPECT_EQ(text.rfind("{anonymous}::checkAtTheCall(): ", 0), 0u) << text;
  EXPECT_NE(text.find("(-8)"), std::string::npos) << text;
}

TEST(IppUtilsTest, AnErrorNamesTheCallersFunctionSourceAndLine) {
  const std::vector<platform::testsupport::OriginCase> cases = {
      {"status", [] { checkAtTheCall(-1); }, "{anonymous}::checkAtTheCall", "EGM/tests/IppUtilsTest",
       "IppUtilsTest.cpp", 0, "IppUtils::checkIppError(statusA)"},
  };
  EXPECT_EQ(platform::testsupport::originMismatches<kqxcp::Exception>(
                cases, std::filesystem::path(STATION_SOURCE_DIR) / "Modules/CvaFace/EGM/tests"),
            std::vector<std::string>{});
}

TEST(IppUtilsTest, LevelsAreNormalisedNodeByNodeAtTheirStrides) {
  // Two nodes of 2 levels x 2 orientations, 6 values apart in the source (the
  // rest phases), 5 apart in the destination.
  const std::vector<float> source = {3, 4, 0.0005f, 0, 9, 9,  //
                                     0, 2, 6, 8, 9, 9};
  // The fill of -1 shows which slots are left alone: the fifth value of each node's five, at
  // indices 4 and 9, must still hold it.
  std::vector<float> destination(10, -1.0f);
  IppUtils::normalizeGraphFeatureVectorPerLevel(source.data(), destination.data(), 2, 2, 2, 6, 5);
  // Each level is divided by its own length: 3, 4 has length 5 and gives 0.6, 0.8, and 6, 8 has
  // length 10 and gives the same. The level 0.0005, 0 is not scaled up to 1, 0 but becomes zeros.
  const std::vector<float> expected = {0.6f, 0.8f, 0, 0, -1, 0, 1, 0.6f, 0.8f, -1};
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_FLOAT_EQ(destination[i], expected[i]) << i;
  EXPECT_EQ(errorText([&] {
              IppUtils::normalizeGraphFeatureVectorPerLevel(source.data(), destination.data(), 2, 2, 2, 3, 5);
            }),
            "node strides 3 and 5 are below the 4 values of a node");
}

}  // namespace
