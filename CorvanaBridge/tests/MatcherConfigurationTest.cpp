// Matcher configurations through the C interface: passes, parameters with
// their conversions and wildcards, and the destroy rules.
#include "BridgeTestSupport.h"
#include "CallFrame.h"
#include "CorvanaBridge.h"
#include "MultipassConfigStruct.h"

#include <gtest/gtest.h>

namespace {

using bridgetest::lastError;

// Wildcards: 65535 stands for any modality or instance, 255 for any algorithm.
constexpr int anyC = 65535, anyAlgorithmC = 255;
// These numbers cross the C interface as plain ints. The first unused one, 5, serves below as the
// parameter that both set and get refuse.
enum { lengthMinC = 0, lengthMaxC = 1, localPercentC = 2, globalPercentC = 3, normalizationC = 4 };

// Two face passes (hgm, lfa) and one left-iris pass.
CvbTemplateMatcherConfigurationHandle newConfiguration() {
  auto* handle = cvb::newHandle<cvb::MultipassConfigStruct>();
  auto stage = [](int modalityA, int instanceA, int algorithmA) {
    wtcva::MultipassConfig::Matchmode mode;
    mode.modality = wtidy::Modality(modalityA);
    mode.instance = wtidy::Instance(instanceA);
    mode.algorithm = wtidy::Algorithm(algorithmA);
    return mode;
  };
  // The order matters to the tests: index 2 must be the iris pass, and the algorithm 7 face pass
  // must follow the algorithm 1 pass, so that a wildcard read has a later match to return.
  handle->configPtrM->stages = {stage(1, 11, 1), stage(1, 11, 7), stage(3, 200, 200)};
  return cvb::toC<CvbTemplateMatcherConfiguration>(handle);
}

float valueOf(CvbTemplateMatcherConfigurationHandle configA, int modalityA, int instanceA, int algorithmA,
              int parameterA) {
  // No test expects -1, so a read that leaves the value untouched also fails the caller's
  // comparison. The check below is an EXPECT because ASSERT cannot be used in a function that
  // returns a value.
  float value = -1;
  EXPECT_TRUE(cvbTemplateMatcherConfigurationGetParameter(configA, modalityA, instanceA, algorithmA, parameterA, &value))
      << lastError(configA).second;
  return value;
}

TEST(MatcherConfiguration, PassesAndTheirTriples) {
  auto config = newConfiguration();
  unsigned count = 0;
  ASSERT_TRUE(cvbTemplateMatcherConfigurationGetNumberOfPasses(config, &count));
  EXPECT_EQ(count, 3u);
  int modality = 0, instance = 0, algorithm = 0;
  ASSERT_TRUE(cvbTemplateMatcherConfigurationGetModalityInstanceAlgorithm(config, 2, &modality, &instance, &algorithm));
  EXPECT_EQ(modality, 3);
  EXPECT_EQ(instance, 200);
  EXPECT_EQ(algorithm, 200);
  // Passes count from 0, so with three of them index 3 is the first one out of range.
  EXPECT_FALSE(cvbTemplateMatcherConfigurationGetModalityInstanceAlgorithm(config, 3, &modality, &instance, &algorithm));
  EXPECT_EQ(lastError(config).first, 401);
  // A search limited to position 0 is a starts-with test; whatever follows the prefix is left
  // open.
  EXPECT_EQ(lastError(config).second.rfind("invalid vector<T> subscript", 0), 0u) << lastError(config).second;
  // The dump goes to standard output, so the capture has to start before the call and end before
  // the text is checked.
  testing::internal::CaptureStdout();
  EXPECT_TRUE(cvbTemplateMatcherConfigurationDump(config));
  const std::string dump = testing::internal::GetCapturedStdout();
  EXPECT_NE(dump.find("cldIrisHalvekSdk"), std::string::npos) << dump;
  cvbDestroyCvbTemplateMatcherConfigurationHandle(&config);
}

TEST(MatcherConfiguration, SetAndGetParameters) {
  struct Case {
    const char* name;
    int parameter;
    float value;
    bool accepted;
    float readBack;
  };
  // For a refused value, readBack is what a new configuration already held, 1000 or 100 here,
  // which shows that the refusal changed nothing. Normalization reads back as 0 or 1: 0.999 still
  // gives 0, 0.9991 gives 1.
  const Case cases[] = {
      {"max 12.9 truncates", lengthMaxC, 12.9f, true, 12.0f},
      {"min -1 refused", lengthMinC, -1.0f, false, 1000.0f},
      {"local percent", localPercentC, 42.5f, true, 42.5f},
      {"global percent negative", globalPercentC, -0.5f, false, 100.0f},
      {"normalization 0.999 off", normalizationC, 0.999f, true, 0.0f},
      {"normalization 0.9991 on", normalizationC, 0.9991f, true, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new configuration for each case keeps one case's value from passing for the next one's
    // default.
    auto config = newConfiguration();
    EXPECT_EQ(cvbTemplateMatcherConfigurationSetParameter(config, 1, 11, 1, c.parameter, c.value), c.accepted);
    if (!c.accepted) {
      EXPECT_EQ(lastError(config), std::make_pair(1, std::string("Set parameter failed.")));
    }
    EXPECT_FLOAT_EQ(valueOf(config, 1, 11, 1, c.parameter), c.readBack);
    cvbDestroyCvbTemplateMatcherConfigurationHandle(&config);
  }
  auto config = newConfiguration();
  float value = 0;
  EXPECT_FALSE(cvbTemplateMatcherConfigurationSetParameter(config, 1, 11, 1, 5, 1.0f));
  EXPECT_EQ(lastError(config).first, 1);
  EXPECT_FALSE(cvbTemplateMatcherConfigurationGetParameter(config, 1, 11, 1, 5, &value));
  EXPECT_EQ(lastError(config), std::make_pair(1, std::string("Get parameter failed.")));
  // The passes have modalities 1, 1 and 3, so modality 2 selects none, and that counts as a
  // failure, not as a set with nothing to do.
  EXPECT_FALSE(cvbTemplateMatcherConfigurationSetParameter(config, 2, 11, 1, lengthMaxC, 5)) << "no pass selected";
  EXPECT_EQ(lastError(config).first, 1);
  cvbDestroyCvbTemplateMatcherConfigurationHandle(&config);
}

TEST(MatcherConfiguration, WildcardsSelectEveryPassAndTheLastIsRead) {
  auto config = newConfiguration();
  ASSERT_TRUE(cvbTemplateMatcherConfigurationSetParameter(config, anyC, anyC, anyAlgorithmC, lengthMaxC, 7));
  EXPECT_FLOAT_EQ(valueOf(config, 3, 200, 200, lengthMaxC), 7.0f);
  EXPECT_FLOAT_EQ(valueOf(config, 1, 11, 7, lengthMaxC), 7.0f);
  ASSERT_TRUE(cvbTemplateMatcherConfigurationSetParameter(config, 1, 11, 7, lengthMaxC, 30));
  // Algorithm 1 still holds 7 and algorithm 7 now holds 30. Both match this read, so 30 proves
  // that the later pass wins.
  EXPECT_FLOAT_EQ(valueOf(config, 1, 11, anyAlgorithmC, lengthMaxC), 30.0f) << "the second face pass";
  EXPECT_FLOAT_EQ(valueOf(config, 1, 11, 1, lengthMaxC), 7.0f);
  cvbDestroyCvbTemplateMatcherConfigurationHandle(&config);
}

TEST(MatcherConfiguration, DestroyRules) {
  // A variable holding null is accepted, but a null pointer to the variable is refused.
  CvbTemplateMatcherConfigurationHandle empty = nullptr;
  EXPECT_TRUE(cvbDestroyCvbTemplateMatcherConfigurationHandle(&empty));
  EXPECT_FALSE(cvbDestroyCvbTemplateMatcherConfigurationHandle(nullptr));

  auto config = newConfiguration();
  void* copy = nullptr;
  cvb::handOutReferenceCopy(cvb::findHandle(config), &copy);
  auto copyVariable = static_cast<CvbTemplateMatcherConfigurationHandle>(copy);
  // A reference copy is read-only: the set fails with code 5, while the pass count can still be
  // read further down.
  EXPECT_FALSE(cvbTemplateMatcherConfigurationSetParameter(copyVariable, anyC, anyC, anyAlgorithmC, lengthMaxC, 3));
  EXPECT_EQ(lastError(copyVariable).first, 5);
  // The holder's reference goes first; the copy's last reference is refused
  // and the handle stays readable.
  cvb::releaseReference(cvb::findHandle(config));
  EXPECT_FALSE(cvbDestroyCvbTemplateMatcherConfigurationHandle(&copyVariable));
  EXPECT_EQ(copyVariable, copy);
  unsigned count = 0;
  EXPECT_TRUE(cvbTemplateMatcherConfigurationGetNumberOfPasses(copyVariable, &count));
  // The C destroy refused this last reference, so the test has to drop it itself or the object
  // would stay alive.
  cvb::releaseReference(cvb::findHandle(copyVariable));

  auto other = cvbCreateBlob();
  auto wrongKind = reinterpret_cast<CvbTemplateMatcherConfigurationHandle>(other);
  EXPECT_FALSE(cvbDestroyCvbTemplateMatcherConfigurationHandle(&wrongKind));
  // The refused destroy must leave the blob registered, since its own destroy call follows.
  EXPECT_NE(cvb::findHandle(other), nullptr);
  cvbDestroyBlob(&other);

  auto stale = newConfiguration();
  // Two variables hold one handle. Destroying through the first empties only that variable, so the
  // second keeps a dead value, which must be refused and not freed again.
  auto variable = stale;
  ASSERT_TRUE(cvbDestroyCvbTemplateMatcherConfigurationHandle(&variable));
  EXPECT_EQ(variable, nullptr);
  EXPECT_FALSE(cvbDestroyCvbTemplateMatcherConfigurationHandle(&stale));
  EXPECT_EQ(std::string(cvbGetObjectInformation(0)), "=================== Summary ===================\n===================\n");
}

}  // namespace
