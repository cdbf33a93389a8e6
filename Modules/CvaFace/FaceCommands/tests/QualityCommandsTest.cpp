#include "CommandFixture.h"

#include "EGM/FloatGraph.h"
#include "EGM/IsoImageDataType.h"
#include "EGM/MatchGraph2D.h"
#include "EGM/FaceNuvxQA.h"
#include "Feature/SharedBuffer.h"
#include "EGM/VultanQcheck.h"
#include "EGM/VultanQcheckResult.h"
#include "core/Exception.h"
#include "statistics/Rbfn.h"
#include "statistics/RbfnParameterFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace kqcmd::testing {
namespace {

namespace fs = std::filesystem;

// A checker whose FMF network answers a constant; minimum image 100 x 100.
kqegm::VultanQcheck* makeChecker() {
  static kqegm::SharedBuffer buffer;
  RBFN network(10, 1, 1);
  Array<double> parameters;
  network.getParameters(parameters);
  for (unsigned i = 0; i < network.numParameters(); ++i) parameters[i] = 1.0;
  parameters[0] = 0.9;
  parameters[1] = 0.0;
  network.setParameters(parameters);
  const fs::path file = fs::temp_directory_path() / ("qcheck-net-" + std::to_string(getpid()) + ".txt");
  {
    std::ofstream out(file);
    writeRbfnParameters(out, network);
  }
  auto* made = new kqegm::VultanQcheck(100, 100, 20, 10, 100, 60, 190, 5, 100, 60, 200, 0.9f, 2500, 0.5f, 0.2f, 200,
                                       500, 30, 0.2f, 50, 480, 640, 128, 40, 40000, 0.8f, 10, file.string(), &buffer,
                                       false);
  fs::remove(file);
  return made;
}

TEST(Qcheck, OnlyTheCheckerPublishesItsResult) {
  CommandFixture fixture;
  kqegm::VultanQcheck* checker = makeChecker();
  fixture.data().addQcheck("q", checker);
  Command* command = fixture.command("qCheck", {{"qCheckId", "q"}});
  ASSERT_EQ(fixture.report(), "");
  EXPECT_EQ(command->execute(), 1.0f);
  EXPECT_EQ(fixture.data().getVultanQcheckResult(), checker->result());
}

TEST(Qcheck, FailuresBecomeStepExceptions) {
  CommandFixture fixture;
  fixture.data().addQcheck("q", makeChecker());
  fixture.image("small", 50, 50, 1, [](unsigned x, unsigned y, unsigned) { return (x * 7 + y * 13) % 200 + 20; });
  fixture.roi("face", 0, 0, 40, 40);
  // With throwException false a too-small image marks its bit and the next check runs.
  Command* lenient = fixture.command("qCheck", {{"qCheckId", "q"}, {"imageId", "small"}, {"throwException", "false"}});
  EXPECT_EQ(lenient->execute(), 1.0f);
  EXPECT_NE(fixture.data().getVultanQcheckResult()->errorCode() & 0x2u, 0u);
  struct Case {
    std::initializer_list<std::pair<std::string, std::string>> attributes;
    const char* head;
  };
  const Case cases[] = {
      {{{"qCheckId", "q"}, {"imageId", "small"}}, "step: checkimage: kqxcp caught: Qcheck failed !"},
      {{{"qCheckId", "nothing"}}, "step: get qCheck objects: kqxcp caught: "},
      {{{"qCheckId", "q"}, {"roiId", "none"}}, "step: checkFaceRoi: kqxcp caught: "},
      {{{"qCheckId", "q"}, {"checkSharpnessImageId", "small"}, {"maskImageId", "none"}},
       "step: checkSharpness: kqxcp caught: "},
  };
  for (const Case& c : cases) {
    Command* command = fixture.command("qCheck", c.attributes);
    ASSERT_EQ(fixture.report(), "");
    ChannelRecorder errors(kqntc::error);
    const std::string text = thrownText([&] { command->execute(); });
    EXPECT_EQ(text.rfind(c.head, 0), 0u) << text;
    ASSERT_EQ(errors.messages().size(), 1u);
    EXPECT_EQ(errors.messages()[0].rfind(std::string("kqcmd::Qcheck::execute: ") + c.head, 0), 0u);
    EXPECT_NE(text.find("Command/src/Qcheck"), std::string::npos) << text;
  }
}

// The graph steps: a match graph's similarity (0 against the checker's
// minimum 0.5), only match graphs; the pose step without a pose classifier
// gives 2048 and runs the roll part on the graph's display graph.
TEST(Qcheck, GraphSimilarityAndPoseSteps) {
  CommandFixture fixture;
  kqegm::VultanQcheck* checker = makeChecker();
  fixture.data().addQcheck("q", checker);
  const std::vector<float> features(6, 1.0f);
  const kqegm::FloatGraph graph(kqegm::notTransformedC, 3, 1, 2, kqegm::absC, 1, 0, 1, 2, features.data(), 3,
                                {{0, 0}, {4, 0}, {0, 4}}, {}, kqegm::DisplayGraph());
  fixture.data().addGraph("match", Owned<kqegm::MinimalGraph>(new kqegm::MatchGraph2D(graph)));
  fixture.data().addGraph("float", Owned<kqegm::MinimalGraph>(new kqegm::FloatGraph(graph)));

  Command* pose = fixture.command("qCheck", {{"qCheckId", "q"}, {"checkPoseGraphId", "float"}, {"poseScoreFloatId", "s"}});
  ASSERT_EQ(fixture.report(), "");
  EXPECT_EQ(pose->execute(), 2048.0f);
  EXPECT_EQ(fixture.data().getFloatById("s"), 2048.0f);
  EXPECT_EQ(checker->result()->errorCode() & kqegm::VultanQcheck::ErrRollAngleTooHighC, 0u);

  Command* lenient =
      fixture.command("qCheck", {{"qCheckId", "q"}, {"checkGraphSim", "match"}, {"throwException", "false"}});
  EXPECT_EQ(lenient->execute(), 1.0f);
  EXPECT_EQ(checker->result()->errorCode(), unsigned(kqegm::VultanQcheck::ErrMatchGraphSimilarityTooSmallC));
  const std::pair<const char*, const char*> failures[] = {
      {"match", "step: checkGraphSim: kqxcp caught: Qcheck failed !\nVultanQcheck::checkGraphSimilarity(): graphSim = "
                "0.00 (min=0.50)"},
      {"float", "step: checkGraphSim: kqxcp caught: VultanQcheck::checkGraphSimilarity(): Only matchgraphs are "
                "supported. "}};
  for (const auto& [id, head] : failures) {
    Command* command = fixture.command("qCheck", {{"qCheckId", "q"}, {"checkGraphSim", id}});
    ASSERT_EQ(fixture.report(), "");
    ChannelRecorder errors(kqntc::error);
    const std::string text = thrownText([&] { command->execute(); });
    EXPECT_EQ(text.rfind(head, 0), 0u) << text;
  }
}

TEST(PerformNUVXQualityChecks, ThresholdsMarkBitsAndLogBytes) {
  for (const char* type : {"fullFrontal", "token"}) {
    CommandFixture fixture;
    fixture.lend();
    fixture.image("i", 240, 320, 1, [](unsigned x, unsigned y, unsigned) { return 64 + (x * 31 + y * 17) % 128; });
    fixture.eyes("p", {90, 140}, {150, 140});
    // dResolution scores 5 at an eye distance of 60: a threshold of 6.5 fails.
    Command* command = fixture.command("performNUVXQualityChecks", {{"isoImageType", type},
                                                                    {"imageId", "i"},
                                                                    {"facialFeaturePointsId", "p"},
                                                                    {"dResolution", "6.5"},
                                                                    {"sPoseroll", "1"},
                                                                    {"pExposure", "0"}});
    ASSERT_EQ(fixture.report(), "");
    EXPECT_EQ(command->execute(), 1.0f);
    const bool token = std::string(type) == "token";
    kqegm::FfIqcBitPos ffBit = kqegm::FfIqcBitPos(999);
    kqegm::TokenIqcBitPos tokenBit = kqegm::TokenIqcBitPos(999);
    kqegm::FaceNuvxQA::mapEnum(kqegm::dResolution, ffBit);
    kqegm::FaceNuvxQA::mapEnum(kqegm::dResolution, tokenBit);
    const unsigned bit = token ? unsigned(tokenBit) : unsigned(ffBit);
    ASSERT_NE(bit, 999u);
    EXPECT_TRUE(token ? fixture.tokenApplied(bit) : fixture.ffApplied(bit)) << type;
    EXPECT_TRUE(token ? fixture.tokenFailed(bit) : fixture.ffFailed(bit)) << type;
    kqegm::FfIqcLogDataPos ffScore = kqegm::FfIqcLogDataPos(999), ffLimit = ffScore;
    kqegm::TokenIqcLogDataPos tScore = kqegm::TokenIqcLogDataPos(999), tLimit = tScore;
    kqegm::FaceNuvxQA::mapEnum(kqegm::dResolution, ffScore, ffLimit);
    kqegm::FaceNuvxQA::mapEnum(kqegm::dResolution, tScore, tLimit);
    const unsigned scorePos = token ? unsigned(tScore) : unsigned(ffScore);
    const unsigned limitPos = token ? unsigned(tLimit) : unsigned(ffLimit);
    EXPECT_EQ(token ? fixture.tokenLog(scorePos) : fixture.ffLog(scorePos), 125) << type;  // 5 x 25
    EXPECT_EQ(token ? fixture.tokenLog(limitPos) : fixture.ffLog(limitPos), 163) << type;  // 6.5 x 25 = 162.5, half away from zero
    // Roll has no bit and exposure's threshold 0 is not evaluated: nothing else was marked.
    int marked = 0;
    for (unsigned b = 0; b < 128; ++b) marked += token ? fixture.tokenApplied(b) : fixture.ffApplied(b);
    EXPECT_EQ(marked, 1) << type;
  }
}

}  // namespace
}  // namespace kqcmd::testing
