// The finger pipeline's per-probe plan over small probe records.
#include "framework/BioRecordImp.h"
#include "framework/FingerProbePlan.h"
#include "framework/IdRecordImp.h"
#include "framework/TemplateBlockImp.h"
#include "framework/TemplateImp.h"

#include <gtest/gtest.h>

namespace {

using namespace wtidy;
using namespace wtcva;

// A probe with fingersA samples of the unknown finger, each with an rqm block.
IdRecordImp probeWith(unsigned fingersA) {
  IdRecordImp record;
  if (fingersA == 0) return record;
  auto* bio = new BioRecordImp(fingerprint, fingerUnknown);
  const unsigned char data[4] = {1, 2, 3, 4};
  for (unsigned i = 0; i < fingersA; ++i) {
    auto* sample = new TemplateImp();
    sample->setSampleId(KQuint128(0, i + 1));
    TemplateBlockImp* block = TemplateBlockImp::createTemplateBlock(rqm);
    block->setData(nullptr, 0, data, 4, false);
    sample->addTemplateBlock(block);
    bio->addTemplate(sample, fingerprint, fingerUnknown);
  }
  record.addBioRecord(bio);
  return record;
}

// stagesA rqf stages; stage i has the lists max = 100 + i, 50 + i, 30 + i
// (the first two) or only its own value (the others); plus one rpv stage.
MultipassConfig fingerConfig(unsigned stagesA) {
  MultipassConfig config;
  for (unsigned i = 0; i < stagesA; ++i) {
    MultipassConfig::Matchmode stage;
    stage.modality = fingerprint;
    stage.instance = fingerUnknown;
    stage.algorithm = rqf;
    stage.resultLengthMax = 100 + i;
    if (i < 2) stage.resultLengthMaxList = {100 + i, 50 + i, 30 + i};
    stage.resultLengthMinList = {7};
    config.stages.push_back(stage);
  }
  MultipassConfig::Matchmode combined;
  combined.modality = fingerprint;
  combined.instance = fingerRightIndex;
  combined.algorithm = rpv;
  config.stages.push_back(combined);
  return config;
}

TEST(FingerProbePlan, FewerFingersThanStagesSelectALaterListElement) {
  struct Case {
    unsigned stages, fingers, index;
    KQuint32 firstMax;  // the first rqf stage's maximum
  } cases[] = {
      {4, 2, 2, 30},   // element 2 of a list of three
      {4, 4, 0, 100},  // as many fingers as stages: the stages' own values
      {4, 5, 0, 100},
      {2, 1, 1, 50},
      {4, 1, 3, 100},  // the list is too short for element 3
      {2, 0, 2, 30},   // no finger at all
  };
  for (const Case& c : cases) {
    const MultipassConfig config = fingerConfig(c.stages);
    ThreadStruct slot;
    analyzeFingerProbe(config, probeWith(c.fingers), slot);
    EXPECT_EQ(slot.resultLengthListIndex, c.index) << c.stages << "/" << c.fingers;
    EXPECT_EQ(slot.probeTemplatesPerAlgorithm[rqf], c.fingers);
    EXPECT_EQ(slot.probeTemplatesPerAlgorithm[rpv], 1u);
    const MultipassConfig::Matchmode first = beginFingerStage(config, 0, slot);
    EXPECT_EQ(first.resultLengthMax, c.firstMax) << c.stages << "/" << c.fingers;
    EXPECT_EQ(first.resultLengthMin, c.index == 0 ? 7u : 1000u);
  }
}

TEST(FingerProbePlan, SingleAndLastStageOfAnAlgorithm) {
  const MultipassConfig config = fingerConfig(2);
  ThreadStruct slot;
  analyzeFingerProbe(config, probeWith(1), slot);
  beginFingerStage(config, 0, slot);
  EXPECT_TRUE(isSingleAlgorithmStage(rqf, slot));
  EXPECT_TRUE(isLastAlgorithmStage(rqf, slot));

  analyzeFingerProbe(config, probeWith(2), slot);
  beginFingerStage(config, 0, slot);
  EXPECT_FALSE(isSingleAlgorithmStage(rqf, slot));
  EXPECT_FALSE(isLastAlgorithmStage(rqf, slot));
  beginFingerStage(config, 1, slot);
  EXPECT_TRUE(isLastAlgorithmStage(rqf, slot));
  EXPECT_FALSE(isSingleAlgorithmStage(rqm, slot));  // no stage of it: counts 0
}

TEST(FingerProbePlan, ASkippedStageLeavesItsListsToTheNextStage) {
  const MultipassConfig config = fingerConfig(4);
  ThreadStruct slot;
  analyzeFingerProbe(config, probeWith(3), slot);  // list element 1
  EXPECT_EQ(beginFingerStage(config, 0, slot).resultLengthMax, 50u);
  undoFingerStage(rqf, slot);  // skipped: empty gallery or zero length
  EXPECT_EQ(beginFingerStage(config, 1, slot).resultLengthMax, 50u);  // stage 0's list again
  EXPECT_EQ(beginFingerStage(config, 2, slot).resultLengthMax, 51u);  // stage 1's list
  EXPECT_EQ(slot.performedStagesPerAlgorithm[rqf], 2u);
}

}  // namespace
