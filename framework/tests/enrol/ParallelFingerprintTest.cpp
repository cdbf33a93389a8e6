// The parallel fingerprint path: tasks and their prerequisites, the order
// the workers run them in, failures, and what reaches the caller's record.
#include "EnrolConfig.h"
#include "EnrolmentFakes.h"

#include "framework/IdRecordImp.h"
#include "framework/MultibiometricTemplateGenerator.h"
#include "framework/TemplateImp.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

using enroltest::greyImage;
using enroltest::Script;
using testing::HasSubstr;
using testing::StartsWith;
using wtcva::MBTG_InputStruct;
using wtcva::MultibiometricTemplateGenerator;
using wtcva::TemplateCreationTask;

class ParallelFingerprintTest : public testing::Test {
protected:
  void initFinger(unsigned threadsA) {
    generator.init(wtidy::fingerprint, wtcva::TemplateCreationModeAccurateC, nullptr, 0, threadsA, 0.0f);
  }
  MBTG_InputStruct finger(wtidy::Instance instanceA, KQuint64 sampleA, std::vector<wtidy::Algorithm>* requestA) {
    MBTG_InputStruct record;
    record.modalityM = wtidy::fingerprint;
    record.instanceM = instanceA;
    record.imagePtrM = image.get();
    record.sampleIdM = KQuint128(0, sampleA);
    record.dpiM = 500;
    if (requestA != nullptr) {
      record.algorithmsPtrM = requestA->data();
      record.numberOfAlgorithmsM = static_cast<unsigned>(requestA->size());
    }
    return record;
  }
  std::vector<std::string> run(std::vector<MBTG_InputStruct>& inputsA) {
    std::vector<std::string> texts = generator.createTemplateEx(inputsA, record, false);
    for (MBTG_InputStruct& input : inputsA) qualities.emplace_back(input.qualityResultPtrM);
    return texts;
  }
  std::vector<wtidy::Algorithm> algorithmsOf(wtidy::Instance instanceA, KQuint64 sampleA) {
    std::vector<wtidy::Algorithm> algorithms;
    const wtidy::TemplateKey key(wtidy::fingerprint, instanceA, KQuint128(0, sampleA));
    for (const wtidy::TemplateKey& held : record.getTemplateKeys(wtidy::fingerprint, instanceA))
      if (held == key)
        for (const auto& [algorithm, block] : record.getTemplateByKey(key)->templateBlockMap())
          algorithms.push_back(algorithm);
    return algorithms;
  }
  std::size_t positionOf(wtidy::Algorithm algorithmA) {
    return static_cast<std::size_t>(std::find(script.taskOrder.begin(), script.taskOrder.end(), algorithmA) -
                                    script.taskOrder.begin());
  }

  enroltest::EnrolConfiguration config{32};
  Script script;
  MultibiometricTemplateGenerator generator{7, enroltest::fakeBackends(script)};
  wtidy::IdRecordImp record;
  std::unique_ptr<wtimg::Image> image = greyImage(64, 64);
  std::vector<std::unique_ptr<wtcva::QualityResultStruct>> qualities;
};

TEST_F(ParallelFingerprintTest, ClassificationFromRpbPullsInRqmAndRpbButDeliversOnlyTheRequestedTemplate) {
  initFinger(3);
  script.rpbSource = 1;
  std::vector<wtidy::Algorithm> request = {wtidy::rqf};
  std::vector<MBTG_InputStruct> inputs = {finger(wtidy::fingerLeftIndex, 1, &request)};
  EXPECT_EQ(std::vector<std::string>{""}, run(inputs));
  EXPECT_EQ((std::vector<wtidy::Algorithm>{wtidy::rpb, wtidy::rqm, wtidy::rqf}), script.taskOrder);
  EXPECT_EQ(std::vector<wtidy::Algorithm>{wtidy::rqf}, algorithmsOf(wtidy::fingerLeftIndex, 1));
  EXPECT_TRUE(generator.tasks().empty());
}

TEST_F(ParallelFingerprintTest, ClassificationFromRpvRunsRpvBeforeRqm) {
  initFinger(2);
  script.rpbSource = 2;
  std::vector<wtidy::Algorithm> request = {wtidy::rqm};
  std::vector<MBTG_InputStruct> inputs = {finger(wtidy::fingerRightIndex, 1, &request)};
  EXPECT_EQ(std::vector<std::string>{""}, run(inputs));
  EXPECT_EQ((std::vector<wtidy::Algorithm>{wtidy::rpv, wtidy::rqm}), script.taskOrder);
  EXPECT_EQ(std::vector<wtidy::Algorithm>{wtidy::rqm}, algorithmsOf(wtidy::fingerRightIndex, 1));
}

TEST_F(ParallelFingerprintTest, AnAngleToReplaceMakesRqmWaitForRpv) {
  initFinger(2);
  script.rpvAngleSource = 1;  // confidence 0: the rpv run's angle is taken
  std::vector<wtidy::Algorithm> request = {wtidy::rqm, wtidy::rqf};
  std::vector<MBTG_InputStruct> inputs = {finger(wtidy::fingerRightIndex, 1, &request)};
  EXPECT_EQ(std::vector<std::string>{""}, run(inputs));
  ASSERT_EQ(3u, script.taskOrder.size());
  EXPECT_LT(positionOf(wtidy::rpv), positionOf(wtidy::rqm));
  EXPECT_LT(positionOf(wtidy::rqm), positionOf(wtidy::rqf));
  EXPECT_EQ((std::vector<wtidy::Algorithm>{wtidy::rqf, wtidy::rqm}), algorithmsOf(wtidy::fingerRightIndex, 1));
}

TEST_F(ParallelFingerprintTest, AStandardTemplateInputMakesOnlyItsRqfWithoutDependencies) {
  initFinger(2);
  script.rpbSource = 1;
  const KQuint8 bytes[] = {9, 9};
  wtcva::AuxData standard(static_cast<wtcva::AuxDataEnum>(4), bytes, 2);
  std::vector<MBTG_InputStruct> inputs = {finger(wtidy::fingerLeftRing, 5, nullptr)};
  inputs[0].imagePtrM = nullptr;
  inputs[0].standardAuxDataPtrM = &standard;
  testing::internal::CaptureStderr();
  EXPECT_EQ(std::vector<std::string>{""}, run(inputs));
  EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("Disbling rqm - Input is a standard template.\n"));
  EXPECT_EQ(std::vector<wtidy::Algorithm>{wtidy::rqf}, script.taskOrder);
  EXPECT_EQ(std::vector<wtidy::Algorithm>{wtidy::rqf}, algorithmsOf(wtidy::fingerLeftRing, 5));
}

TEST_F(ParallelFingerprintTest, AFailedPrerequisiteReportsOnceAndItsDependentsEndWithoutMessage) {
  initFinger(4);
  script.failingAlgorithms = {wtidy::rqm};
  std::vector<wtidy::Algorithm> request = {wtidy::rqf, wtidy::rqv};
  std::vector<wtidy::Algorithm> other = {wtidy::rqm};
  std::vector<MBTG_InputStruct> inputs = {finger(wtidy::fingerLeftIndex, 1, &request),
                                          finger(wtidy::fingerLeftMiddle, 2, &other)};
  script.failingAlgorithms = {wtidy::rqm};
  const std::vector<std::string> texts = run(inputs);
  ASSERT_EQ(2u, texts.size());
  for (const std::string& text : texts) {
    EXPECT_THAT(text, StartsWith("fingerprintTemplateCreation_ThreadFcn ("));
    EXPECT_THAT(text, HasSubstr("\n\nkqxcp::Exception caught!\n\nengine refused rqm"));
    EXPECT_EQ(text.find("Exception caught!"), text.rfind("Exception caught!")) << text;  // one message per finger
  }
  EXPECT_THAT(texts[0], testing::EndsWith("fingerprint fingerLeftIndex\n"));
  EXPECT_EQ(0u, record.nBioRecords());
  // Neither rqf nor rqv ran.
  EXPECT_EQ(std::vector<wtidy::Algorithm>(2, wtidy::rqm), script.taskOrder);
}

TEST_F(ParallelFingerprintTest, FourWorkersShareTheTasksOfTwoFingersAndEveryRequestedTemplateArrives) {
  initFinger(4);
  std::vector<wtidy::Algorithm> request = {wtidy::rqf, wtidy::rqm};
  std::vector<MBTG_InputStruct> inputs = {finger(wtidy::fingerRightThumb, 1, &request),
                                          finger(wtidy::fingerPlainLeftThumb, 2, nullptr)};
  EXPECT_EQ(std::vector<std::string>(2, ""), run(inputs));
  EXPECT_EQ((std::vector<wtidy::Algorithm>{wtidy::rqf, wtidy::rqm}), algorithmsOf(wtidy::fingerRightThumb, 1));
  EXPECT_EQ((std::vector<wtidy::Algorithm>{wtidy::rqf, wtidy::rqm}), algorithmsOf(wtidy::fingerLeftThumb, 2));
  EXPECT_EQ(4u, script.taskOrder.size());
  // Profile 0 records the fingerprint checks on this path.
  for (const auto& quality : qualities) EXPECT_TRUE(quality->isApplied(wtcva::qualityCheckTypeFingerQualityClass));
}

TEST_F(ParallelFingerprintTest, TasksOfOneFingerNeverRunAtTheSameTime) {
  initFinger(4);
  std::vector<wtidy::Algorithm> request = {wtidy::rpv, wtidy::rpb, wtidy::rqm, wtidy::rqf, wtidy::rqv};
  generator.init(wtidy::fingerprint, wtcva::TemplateCreationModeAccurateC, request.data(), 5, 4, 0.0f);
  script.rpbSource = 3;  // rpv, rpb and rqm are independent of each other
  std::vector<MBTG_InputStruct> inputs = {finger(wtidy::fingerRightIndex, 1, &request)};
  for (int round = 0; round < 5; ++round) {
    EXPECT_EQ(std::vector<std::string>{""}, run(inputs));
    EXPECT_FALSE(script.fingerOverlap);
    record.reset();
  }
}

TEST_F(ParallelFingerprintTest, ManyFingersOnManyThreadsGiveTheSameRecordEveryTime) {
  initFinger(4);
  std::vector<wtidy::Algorithm> request = {wtidy::rqf, wtidy::rqm, wtidy::rqv};
  generator.init(wtidy::fingerprint, wtcva::TemplateCreationModeAccurateC, request.data(), 3, 4, 0.0f);
  std::vector<MBTG_InputStruct> inputs;
  for (int i = 0; i < 10; ++i) inputs.push_back(finger(static_cast<wtidy::Instance>(101 + i), 100 + i, &request));
  std::ostringstream first;
  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(std::vector<std::string>(10, ""), run(inputs));
    std::ostringstream bytes;
    record.write(bytes);
    if (round == 0) first << bytes.str();
    else EXPECT_EQ(first.str(), bytes.str());
    record.reset();
  }
}

TEST_F(ParallelFingerprintTest, AFaceInputFailsTaskBuildingAndLeavesNoTasks) {
  initFinger(2);
  std::vector<MBTG_InputStruct> inputs = {finger(wtidy::fingerLeftIndex, 1, nullptr), finger(wtidy::fingerLeftIndex, 2, nullptr)};
  inputs[1].modalityM = wtidy::face;
  try {
    run(inputs);
    FAIL();
  } catch (const kqxcp::Exception& caught) {
    EXPECT_THAT(caught.getMessage(),
                StartsWith("Caught an exception\nkqxcp caught: createTasks unsupported modality - only implemented for finger"));
  }
  for (MBTG_InputStruct& input : inputs) delete input.qualityResultPtrM;
  EXPECT_TRUE(generator.tasks().empty());
}

TEST_F(ParallelFingerprintTest, AnUnsupportedProfileIsAppendedAfterTheTemplatesArrived) {
  initFinger(2);
  std::vector<MBTG_InputStruct> inputs = {finger(wtidy::fingerLeftIndex, 1, nullptr)};
  inputs[0].qualityProfileM = static_cast<wtcva::QualityProfile>(5);
  EXPECT_EQ(std::vector<std::string>{"QualityProfile 'qualityProfileNuvxB' (5) not supported."}, run(inputs));
  EXPECT_EQ(2u, algorithmsOf(wtidy::fingerLeftIndex, 1).size());
}

TEST_F(ParallelFingerprintTest, BestShotOnFingersIsRefusedBeforeThePoolStarts) {
  initFinger(2);
  std::vector<MBTG_InputStruct> inputs = {finger(wtidy::fingerLeftIndex, 1, nullptr)};
  EXPECT_EQ(std::vector<std::string>{"Bestshot analysis only implemented for iris."},
            generator.createTemplateEx(inputs, record, true));
  EXPECT_TRUE(script.taskOrder.empty());
}

TEST_F(ParallelFingerprintTest, WithoutLocatorsEveryInputSaysSo) {
  initFinger(0);
  std::vector<MBTG_InputStruct> inputs = {finger(wtidy::fingerLeftIndex, 1, nullptr), finger(wtidy::fingerLeftIndex, 2, nullptr)};
  EXPECT_EQ(std::vector<std::string>(2, "Fingerprint locator is not initialized."), run(inputs));
}

TEST(TaskSelectionTest, TheFirstReadyTaskRunsAndTasksBehindAFailureFail) {
  TemplateCreationTask failed, blocked, waiting, ready;
  failed.setStatus(TemplateCreationTask::failed);
  blocked.dependenciesM = {&failed};
  TemplateCreationTask running;
  running.setStatus(TemplateCreationTask::running);
  waiting.dependenciesM = {&running};
  std::vector<TemplateCreationTask*> tasks = {&failed, &blocked, &waiting, &ready};
  EXPECT_TRUE(MultibiometricTemplateGenerator::incompleteTasksExist(tasks));
  EXPECT_EQ(&ready, MultibiometricTemplateGenerator::nextTaskToPerform(tasks.begin(), tasks.end()));
  EXPECT_EQ(TemplateCreationTask::failed, blocked.status());
  EXPECT_TRUE(blocked.messageM.empty());
  EXPECT_EQ(TemplateCreationTask::running, ready.status());
  EXPECT_EQ(nullptr, MultibiometricTemplateGenerator::nextTaskToPerform(tasks.begin(), tasks.end()));
  EXPECT_TRUE(MultibiometricTemplateGenerator::incompleteTasksExist(tasks));  // waiting is pending still
}

}  // namespace
