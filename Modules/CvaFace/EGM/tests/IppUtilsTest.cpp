// The primitives' status check and the per-level normalisation of graph
// feature vectors at node strides.
#include "EGM/IppUtils.h"

#include "GraphTestSupport.h"

#include "core/Exception.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using graphtest::errorText;
using kqipp::IppUtils;

TEST(IppUtilsTest, OnlyErrorStatusesRaise) {
  EXPECT_NO_THROW(IppUtils::checkIppError(0, "Matcher", "match", 10, true));
  EXPECT_NO_THROW(IppUtils::checkIppError(3, "Matcher", "match", 10, true));  // a warning
  const std::string text = errorText([] { IppUtils::checkIppError(-8, "Matcher", "match", 10, true); });
  EXPECT_EQ(text.rfind("Matcher::match(): ", 0), 0u) << text;
  EXPECT_NE(text.find("(-8)"), std::string::npos) << text;
  EXPECT_THROW(IppUtils::checkIppError(-1, nullptr, nullptr, 1, true), kqxcp::Exception);
}

TEST(IppUtilsTest, LevelsAreNormalisedNodeByNodeAtTheirStrides) {
  // Two nodes of 2 levels x 2 orientations, 6 values apart in the source (the
  // rest phases), 5 apart in the destination.
  const std::vector<float> source = {3, 4, 0.0005f, 0, 9, 9,  //
                                     0, 2, 6, 8, 9, 9};
  std::vector<float> destination(10, -1.0f);
  IppUtils::normalizeGraphFeatureVectorPerLevel(source.data(), destination.data(), 2, 2, 2, 6, 5);
  const std::vector<float> expected = {0.6f, 0.8f, 0, 0, -1, 0, 1, 0.6f, 0.8f, -1};
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_FLOAT_EQ(destination[i], expected[i]) << i;
  EXPECT_EQ(errorText([&] {
              IppUtils::normalizeGraphFeatureVectorPerLevel(source.data(), destination.data(), 2, 2, 2, 3, 5);
            }),
            "node strides 3 and 5 are below the 4 values of a node");
}

}  // namespace
