// Probe descriptors and probe sample descriptors through the C interface:
// what each setter stores and which handles the descriptor takes over.
#include "BridgeTestSupport.h"
#include "CallFrame.h"
#include "CorvanaBridge.h"
#include "MultipassConfigStruct.h"
#include "ProbeDescriptorStruct.h"

#include "framework/MultipassConfig.h"

#include <gtest/gtest.h>

namespace {

using bridgetest::lastError;

const wtidy::ProbeDescriptor& held(CvbProbeDescriptorHandle probeA) {
  return dynamic_cast<cvb::ProbeDescriptorStruct&>(*cvb::findHandle(probeA)).probeDescriptorM;
}

class ProbeDescriptor : public ::testing::Test {
protected:
  void TearDown() override {
    cvbDestroyProbeDescriptor(&probe);
    EXPECT_EQ(std::string(cvbGetObjectInformation(0)),
              "=================== Summary ===================\n===================\n");
  }
  CvbProbeDescriptorHandle probe = cvbCreateProbeDescriptor();
};

TEST_F(ProbeDescriptor, SampleDescriptorsAreTakenOverOncePerKey) {
  CvbProbeSampleDescriptorHandle plain = cvbCreateProbeSampleDescriptor();
  ASSERT_TRUE(cvbProbeDescriptorAddSampleDesctiptor(probe, &plain)) << lastError(probe).second;
  EXPECT_EQ(plain, nullptr) << "the descriptor consumed the handle";
  ASSERT_EQ(held(probe).sampleDescriptors().size(), 1u);
  const wtidy::ProbeSampleDescriptor& entry = *held(probe).sampleDescriptors().begin()->second;
  EXPECT_EQ(int(entry.modality), 0);
  EXPECT_EQ(int(entry.instance), 0);
  EXPECT_EQ(entry.sampleId, KQuint128());
  EXPECT_EQ(entry.fingerMaxRotation, 50);
  EXPECT_EQ(entry.fingerMaxDisplacement, 25);

  CvbProbeSampleDescriptorHandle finger = cvbCreateProbeSampleDescriptor();
  ASSERT_TRUE(cvbProbeSampleDescriptorSetSampleId(finger, 2, 1, 7));
  ASSERT_TRUE(cvbProbeSampleDescriptorSetFingerPalmMaxRotation(finger, 30));
  ASSERT_TRUE(cvbProbeSampleDescriptorSetFingerPalmMaxDisplacement(finger, 12));
  ASSERT_TRUE(cvbProbeDescriptorAddSampleDesctiptor(probe, &finger));
  const auto found = held(probe).sampleDescriptors().find({wtidy::Instance(1), KQuint128(0, 7)});
  ASSERT_NE(found, held(probe).sampleDescriptors().end());
  EXPECT_EQ(found->second->fingerMaxRotation, 30);
  EXPECT_EQ(found->second->fingerMaxDisplacement, 12);

  CvbProbeSampleDescriptorHandle twin = cvbCreateProbeSampleDescriptor();
  ASSERT_TRUE(cvbProbeSampleDescriptorSetSampleId(twin, 3, 1, 7));
  EXPECT_FALSE(cvbProbeDescriptorAddSampleDesctiptor(probe, &twin)) << "same instance and id, other modality";
  EXPECT_EQ(lastError(probe).first, 1);
  EXPECT_NE(cvb::findHandle(twin), nullptr) << "the refused handle stays with the caller";
  EXPECT_EQ(held(probe).sampleDescriptors().size(), 2u);
  cvbDestroyProbeSampleDescriptor(&twin);
}

TEST_F(ProbeDescriptor, ListsShareOneListType) {
  const uint64_t persons[] = {5, 9};
  ASSERT_TRUE(cvbProbeDescriptorSetPersonList(probe, 1, persons, 2));
  EXPECT_EQ(held(probe).personIds, (std::vector<KQuint64>{5, 9}));
  EXPECT_EQ(held(probe).listType, 1);
  const uint64_t transactions[] = {40};
  ASSERT_TRUE(cvbProbeDescriptorSetTransactionList(probe, 0, transactions, 1));
  EXPECT_EQ(held(probe).transactionIds, (std::vector<KQuint64>{40}));
  EXPECT_EQ(held(probe).listType, 0) << "the person list's type changed too";

  EXPECT_FALSE(cvbProbeDescriptorSetPersonList(probe, 1, persons, -1));
  EXPECT_EQ(lastError(probe).first, 1);
  EXPECT_FALSE(cvbProbeDescriptorSetTransactionList(probe, 1, nullptr, 3));
  EXPECT_EQ(lastError(probe).first, 1);
  EXPECT_EQ(held(probe).listType, 0) << "refusals change nothing";
  EXPECT_EQ(held(probe).personIds.size(), 2u);
  ASSERT_TRUE(cvbProbeDescriptorSetPersonList(probe, 0, nullptr, 0));
  EXPECT_TRUE(held(probe).personIds.empty());
}

TEST_F(ProbeDescriptor, ConfigurationIsTakenOver) {
  auto* config = cvb::newHandle<cvb::MultipassConfigStruct>();
  config->configPtrM->stages.resize(2);
  auto variable = cvb::toC<CvbTemplateMatcherConfiguration>(config);
  ASSERT_TRUE(cvbProbeDescriptorSetConfiguration(probe, &variable)) << lastError(probe).second;
  EXPECT_EQ(variable, nullptr);
  EXPECT_TRUE(cvbDestroyCvbTemplateMatcherConfigurationHandle(&variable)) << "an emptied variable";
  ASSERT_NE(held(probe).config(), nullptr);
  EXPECT_EQ(held(probe).config()->getNumberOfStages(), 2u);

  auto* empty = cvb::newHandle<cvb::MultipassConfigStruct>();
  empty->configPtrM.reset();
  auto emptyVariable = cvb::toC<CvbTemplateMatcherConfiguration>(empty);
  EXPECT_FALSE(cvbProbeDescriptorSetConfiguration(probe, &emptyVariable));
  EXPECT_EQ(lastError(probe).first, 2);
  EXPECT_EQ(lastError(emptyVariable), std::make_pair(2, std::string("Internal configuration pointer is null.")));
  EXPECT_EQ(held(probe).config()->getNumberOfStages(), 2u) << "the previous configuration stays";
  cvbDestroyCvbTemplateMatcherConfigurationHandle(&emptyVariable);
}

TEST_F(ProbeDescriptor, QueryMissAnalysisAndReferenceCopies) {
  EXPECT_FALSE(cvbProbeDescriptorSetQueryLanguage(probe, nullptr));
  EXPECT_EQ(lastError(probe), std::make_pair(1, std::string("QueryLanguage attribute pointer is 0.")));
  EXPECT_EQ(held(probe).query(), nullptr);

  EXPECT_EQ(held(probe).missAnalysisPersonId, ~KQuint64{0});
  ASSERT_TRUE(cvbProbeDescriptorEnableMissanalysis(probe, true));
  ASSERT_TRUE(cvbProbeDescriptorSetIdForMissanalysis(probe, 77));
  EXPECT_TRUE(held(probe).missAnalysis);
  EXPECT_EQ(held(probe).missAnalysisPersonId, 77u);

  void* copy = nullptr;
  cvb::handOutReferenceCopy(cvb::findHandle(probe), &copy);
  auto copyHandle = static_cast<CvbProbeDescriptorHandle>(copy);
  EXPECT_FALSE(cvbProbeDescriptorEnableMissanalysis(copyHandle, false));
  EXPECT_EQ(lastError(copyHandle).first, 5);
  EXPECT_TRUE(held(probe).missAnalysis);
  CvbProbeSampleDescriptorHandle sample = cvbCreateProbeSampleDescriptor();
  EXPECT_FALSE(cvbProbeDescriptorAddSampleDesctiptor(copyHandle, &sample));
  EXPECT_NE(sample, nullptr);
  cvbDestroyProbeSampleDescriptor(&sample);
  cvbDestroyProbeDescriptor(&copyHandle);
}

}  // namespace
