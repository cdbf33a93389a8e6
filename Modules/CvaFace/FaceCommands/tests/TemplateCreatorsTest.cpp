// Bit and rearranged templates and match constraints made by scripts. The
// projections are +identity and -identity per node, so every projected value
// keeps or flips the sign of its source value and the expected bits follow
// from the source features alone.
#include "CmdTestSupport.h"

#include "Command/CommandData.h"
#include "Command/CommandParser.h"
#include "CvaImage/Geometry.h"
#include "EGM/BitGraph.h"
#include "EGM/ByteGraph.h"
#include "EGM/EGMatchRecords.h"
#include "EGM/FloatGraph.h"
#include "EGM/GraphFactory.h"
#include "EGM/SubspaceTransform.h"
#include "FaceCommands/SetMatchConstraint.h"
#include "FaceCommands/TemplateCreators.h"
#include "core/Exception.h"
#include "core/Notification.h"

#include "../../EGM/tests/FaceTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <unistd.h>
#include <vector>

namespace templatetest {
namespace {

namespace fs = std::filesystem;

constexpr unsigned nodesC = 40, frequenciesC = 5, orientationsC = 8;
constexpr unsigned valuesC = nodesC * frequenciesC * orientationsC;

using cmdtest::ErrorRecorder;

class Script {
public:
  Script(const std::string& mainA, std::uint64_t engineA) : parserM(engineA) {
    const fs::path file = fs::temp_directory_path() / ("templates-" + std::to_string(getpid()) + ".xml");
    std::ofstream(file) << "<?xml version=\"1.0\"?>\n<script><main>" << mainA << "</main></script>\n";
    parserM.parseXmlFile(file.string());
    fs::remove(file);
  }
  kqcmd::CommandData& data() { return *parserM.getData(); }
  void run() { parserM.executeMain(); }

private:
  kqcmd::CommandParser parserM;
};

std::vector<float> sourceFeatures() {
  std::mt19937 random(6201);
  std::uniform_real_distribution<float> value(-1.0f, 1.0f);
  std::vector<float> features(valuesC);
  for (float& f : features) {
    do f = value(random);
    while (std::abs(f) < 0.01f);
  }
  return features;
}

kqegm::FloatGraph* floatGraph(const std::vector<float>& featuresA);

void addByteGraph(kqcmd::CommandData& dataA, const std::vector<float>& featuresA) {
  const std::unique_ptr<kqegm::FloatGraph> source(floatGraph(featuresA));
  dataA.addGraph("bytes", kqcmd::Owned<kqegm::MinimalGraph>(static_cast<kqegm::MinimalGraph*>(
                              kqegm::GraphFactory::createByteGraph(source.get()))));
}

kqegm::FloatGraph* floatGraph(const std::vector<float>& featuresA) {
  std::vector<wtimg::Point2DT<int>> nodes;
  for (unsigned i = 0; i < nodesC; ++i) nodes.push_back({int(i % 8) * 10, int(i / 8) * 10});
  const kqegm::DisplayGraph display({5, 6, 80, 60}, {0, 0}, 80, 60, 80, 60, {1, 1}, 0, {0, 0}, {0, 0}, {0, 0});
  return new kqegm::FloatGraph(kqegm::notTransformedC, nodesC, frequenciesC, orientationsC, kqegm::absC, 0, 17, 4242,
                               99, featuresA.data(), 31, nodes, {{0, 1}}, display);
}

// Per node the L x L identity times signA.
kqegm::SubspaceTransform* signTransform(float signA) {
  constexpr unsigned l = frequenciesC * orientationsC;
  std::vector<float> m(std::size_t(nodesC) * l * l, 0.0f);
  for (unsigned n = 0; n < nodesC; ++n)
    for (unsigned i = 0; i < l; ++i) m[(std::size_t(n) * l + i) * l + i] = signA;
  auto* transform = new kqegm::SubspaceTransform;
  transform->setProjMat(m.data(), nodesC, orientationsC, frequenciesC, 0, 0, 0, 0);
  return transform;
}

void addObjects(kqcmd::CommandData& dataA, const std::vector<float>& featuresA) {
  dataA.addGraph("face", kqcmd::Owned<kqegm::MinimalGraph>(static_cast<kqegm::MinimalGraph*>(floatGraph(featuresA))));
  dataA.addSubspace("plus", kqcmd::Owned<kqegm::SubspaceTransform>(signTransform(1.0f)));
  dataA.addSubspace("minus", kqcmd::Owned<kqegm::SubspaceTransform>(signTransform(-1.0f)));
}

// Bytes of the signs: value i is bit 7 - i % 8 of byte i / 8, 1 when the value
// (times signA for the values from splitA on) is above 0, in bytesA bytes.
std::vector<unsigned char> expectedBits(const std::vector<std::vector<float>>& partsA,
                                        const std::vector<float>& signsA, unsigned bytesA) {
  std::vector<unsigned char> bytes(bytesA, 0);
  std::size_t i = 0;
  for (std::size_t p = 0; p < partsA.size(); ++p)
    for (float v : partsA[p]) {
      if (v * signsA[p] > 0) bytes[i / 8] |= static_cast<unsigned char>(0x80u >> (i % 8));
      ++i;
    }
  return bytes;
}

TEST(CreateBitTemplate, SignsOfOneOrBothProjections) {
  const std::vector<float> features = sourceFeatures();
  const struct {
    const char* ids;
    unsigned normType;
    unsigned graphType;
    std::vector<float> signs;
    unsigned bytes;
  } cases[] = {
      // 1600 bits rise to 1664 (13 x 128): the last 64 bits stay 0.
      {"subspaceTrafoId=\"plus\"", 1, 9, {1.0f}, 208},
      {"rearrangeSubspaceTrafoId=\"minus\"", 2, 9, {-1.0f}, 208},
      // 3200 bits are 25 x 128 already.
      {"subspaceTrafoId=\"plus\" rearrangeSubspaceTrafoId=\"minus\"", 3, 10, {1.0f, -1.0f}, 400},
  };
  std::uint64_t engine = 6201;
  for (const auto& c : cases) {
    Script script(std::string("<createBitTemplate srcGraphId=\"face\" destGraphId=\"bits\" ") + c.ids +
                      " colour=\"ignored\"/>",
                  engine++);
    addObjects(script.data(), features);
    script.run();
    auto* bits = dynamic_cast<kqegm::BitGraph*>(script.data().getGraphById("bits"));
    ASSERT_NE(bits, nullptr) << c.ids;
    EXPECT_EQ(int(bits->graphType()), int(c.graphType)) << c.ids;
    EXPECT_EQ(bits->featureNormType(), c.normType) << c.ids;
    EXPECT_EQ(bits->featureType(), 0u);
    EXPECT_EQ(bits->paramId(), 0u);
    EXPECT_EQ(bits->stationId(), 0u);
    EXPECT_EQ(bits->personId(), 4242u);
    EXPECT_EQ(bits->imageId(), 99u);
    EXPECT_TRUE(bits->transformed());
    EXPECT_EQ(bits->nBitsPerResponse(), 1u);
    EXPECT_EQ(bits->featuresSize(), valuesC * c.signs.size());
    ASSERT_EQ(bits->byteFeaturesSize(), c.bytes) << c.ids;
    const std::vector<unsigned char> want =
        expectedBits(std::vector<std::vector<float>>(c.signs.size(), features), c.signs, c.bytes);
    EXPECT_TRUE(std::equal(want.begin(), want.end(), bits->feature())) << c.ids;
    EXPECT_EQ(bits->nodePosVec().size(), nodesC);
    EXPECT_EQ(bits->displayGraph().roi().left(), 5);
    // The source graph holds the (first) projection now.
    EXPECT_TRUE(script.data().getGraphById("face")->transformed()) << c.ids;
  }
}

// A second run does not project the already projected source again.
TEST(CreateBitTemplate, ASecondRunKeepsTheStoredProjection) {
  const std::vector<float> features = sourceFeatures();
  Script script("<createBitTemplate srcGraphId=\"face\" destGraphId=\"bits\" rearrangeSubspaceTrafoId=\"minus\"/>",
                6210);
  addObjects(script.data(), features);
  script.run();
  script.run();
  const auto& bits = dynamic_cast<const kqegm::BitGraph&>(*script.data().getGraphById("bits"));
  const std::vector<unsigned char> want = expectedBits({features}, {-1.0f}, 208);
  EXPECT_TRUE(std::equal(want.begin(), want.end(), bits.feature()));
}

TEST(CreateBitTemplate, InitLinesAndFailuresThatRegisterNothing) {
  EXPECT_EQ(cmdtest::initErrors<kqcmd::CreateBitTemplate>({{"colour", "red"}}),
            "CreateBitTemplate::init(...)\n\terror message    :\n\tsrcGraphId unspecified.\n"
            "\tdestGraphId unspecified.\n\trearrangedFeaturesSubspaceTrafoId and subspaceTrafoId unspecified.\n");
  const std::vector<float> features = sourceFeatures();
  const struct {
    const char* attributes;
    const char* text;
  } cases[] = {
      {"srcGraphId=\"bytes\" destGraphId=\"bits\" subspaceTrafoId=\"plus\"",
       "CreateBitTemplate::execute(): graph (bytes)datatype has to be float."},
      {"srcGraphId=\"face\" destGraphId=\"bits\" subspaceTrafoId=\"none\"", "none"},
      {"srcGraphId=\"missing\" destGraphId=\"bits\" subspaceTrafoId=\"plus\"", "missing"},
  };
  std::uint64_t engine = 6220;
  for (const auto& c : cases) {
    Script script(std::string("<createBitTemplate ") + c.attributes + "/>", engine++);
    addObjects(script.data(), features);
    addByteGraph(script.data(), features);
    ErrorRecorder errors;
    const std::string text = facetest::thrownText([&] { script.run(); });
    EXPECT_NE(text.find(c.text), std::string::npos) << text;
    ASSERT_FALSE(errors.texts.empty());
    EXPECT_EQ(errors.texts.back().rfind("CreateBitTemplate::execute() : \n\nkqxcp::Exception caught!\n\n", 0), 0u);
    EXPECT_THROW(script.data().getMinimalGraphById("bits"), kqxcp::Exception) << c.attributes;
  }
}

TEST(CreateRearrangedTemplate, EveryKindCarriesBothProjections) {
  const std::vector<float> features = sourceFeatures();
  const struct {
    const char* type;
    unsigned paramId;
    unsigned stationId;
  } kinds[] = {{"bit", 0, 0}, {"byte", 17, 31}, {"float", 17, 31}};
  std::uint64_t engine = 6230;
  for (const auto& kind : kinds) {
    Script script(std::string("<createRearrangedTemplate srcGraphId=\"face\" destGraphId=\"t\" subspaceTrafoId=\"plus\""
                              " rearrangeSubspaceTrafoId=\"minus\" type=\"") +
                      kind.type + "\"/>",
                  engine++);
    addObjects(script.data(), features);
    script.run();
    const kqegm::Graph& made = *script.data().getGraphById("t");
    EXPECT_EQ(made.featureNormType(), 3u) << kind.type;
    EXPECT_EQ(made.paramId(), kind.paramId) << kind.type;
    EXPECT_EQ(made.stationId(), kind.stationId) << kind.type;
    EXPECT_EQ(made.personId(), 4242u);
    EXPECT_EQ(made.nNodes(), nodesC);
    EXPECT_EQ(made.edgeVec().size(), 1u);
    // The source keeps its features: both projections were made on copies.
    const kqegm::Graph& source = *script.data().getGraphById("face");
    EXPECT_FALSE(source.transformed());
    EXPECT_TRUE(std::equal(features.begin(), features.end(), source.floatFeature()));
    if (std::string(kind.type) == "bit") {
      const auto& bits = dynamic_cast<const kqegm::BitGraph&>(made);
      EXPECT_EQ(bits.nBitsPerResponse(), 1u);
      const std::vector<unsigned char> want = expectedBits({features, features}, {1.0f, -1.0f}, 400);
      EXPECT_TRUE(std::equal(want.begin(), want.end(), bits.feature()));
    } else if (std::string(kind.type) == "float") {
      // Standard projection first, the rearranged-features one second.
      const float* v = made.floatFeature();
      for (unsigned i = 0; i < valuesC; ++i) {
        ASSERT_GT(v[i] * features[i], 0.0f) << i;
        ASSERT_FLOAT_EQ(v[valuesC + i], -v[i]) << i;
      }
    } else {
      EXPECT_NE(dynamic_cast<const kqegm::ByteGraph*>(&made), nullptr);
    }
  }
}

TEST(CreateRearrangedTemplate, InitLinesAndFailures) {
  EXPECT_EQ(cmdtest::initErrors<kqcmd::CreateRearrangedTemplate>({{"colour", "red"}}),
            "CreateRearrangedTemplate::init(...)\n\terror message    :\n\tunknown parameter: colour\n"
            "\tsrcGraphId unspecified.\n\tdestGraphId unspecified.\n\trearrangedFeaturesSubspaceTrafoId unspecified.\n"
            "\trsubspaceTrafoId unspecified.\n\ttype unspecified.\n");
  EXPECT_EQ(cmdtest::initErrors<kqcmd::CreateRearrangedTemplate>({{"srcGraphId", "a"},
                                                                   {"destGraphId", "b"},
                                                                   {"subspaceTrafoId", "c"},
                                                                   {"rearrangeSubspaceTrafoId", "d"},
                                                                   {"type", "Bit"}}),
            "CreateRearrangedTemplate::init(...)\n\terror message    :\n\ttype: 'Bit' unknown.\n");
  const std::vector<float> features = sourceFeatures();
  Script script("<createRearrangedTemplate srcGraphId=\"bytes\" destGraphId=\"t\" subspaceTrafoId=\"plus\""
                " rearrangeSubspaceTrafoId=\"minus\" type=\"float\"/>",
                6240);
  addObjects(script.data(), features);
  addByteGraph(script.data(), features);
  ErrorRecorder errors;
  EXPECT_NE(facetest::thrownText([&] { script.run(); })
                .find("CreateRearrangedTemplate::execute(): graph (bytes) datatype has to be float."),
            std::string::npos);
  ASSERT_FALSE(errors.texts.empty());
  EXPECT_THROW(script.data().getMinimalGraphById("t"), kqxcp::Exception);
}

// ---- Match constraints

const char* filledConstraintC =
    "<createMatchConstraint matchConstraintId=\"c\"/>"
    "<setMatchConstraint matchConstraintId=\"c\" facialFeaturePointsId=\"eyes\""
    " forFacialFeaturePoints=\"leftEyeCenter, 3, rightEyeCenter, 7\" meanFFPTolerance=\"4.5\""
    " xAngle=\"10\" xAngleTolerance=\"5\" zAngle=\"-2.5x\"/>";

wtimg::FacialFeaturePoints* eyes() {
  auto* points = new wtimg::FacialFeaturePoints;
  points->setPoint(wtimg::FacialFeaturePoints::leftEyeCenterC, {40, 50});
  points->setPoint(wtimg::FacialFeaturePoints::rightEyeCenterC, {80, 52});
  return points;
}

TEST(SetMatchConstraint, FillsEveryFieldAndRepeats) {
  Script script(filledConstraintC, 6250);
  script.data().addFacialFeaturePoints("eyes", eyes());
  for (int run = 0; run < 2; ++run) {
    script.run();
    const kqegm::EGMatchConstraint& c = *script.data().getMatchConstraintById("c");
    EXPECT_EQ(c.ffpIndexVecM, (std::vector<int>{wtimg::FacialFeaturePoints::leftEyeCenterC,
                                                 wtimg::FacialFeaturePoints::rightEyeCenterC}));
    EXPECT_EQ(c.nodeIndexVecM, (std::vector<KQuint32>{3, 7}));
    EXPECT_TRUE(c.useFacialFeaturePointsM);
    EXPECT_FLOAT_EQ(c.meanFFPToleranceM, 4.5f);
    EXPECT_TRUE(c.xAngleSetM);
    EXPECT_FLOAT_EQ(c.xAngleM, 10.0f);
    EXPECT_FLOAT_EQ(c.xAngleToleranceM, 5.0f);
    EXPECT_FALSE(c.yAngleSetM);
    EXPECT_TRUE(c.zAngleSetM);
    EXPECT_FLOAT_EQ(c.zAngleM, -2.5f);
    EXPECT_EQ(c.facialFeaturePointsM.point(wtimg::FacialFeaturePoints::rightEyeCenterC),
              (wtimg::Point2DT<int>(80, 52)));
  }
}

TEST(SetMatchConstraint, InitLines) {
  const struct {
    cmdtest::Pairs attributes;
    std::string lines;
  } cases[] = {
      {{{"forFacialFeaturePoints", "leftEyeCenter,1,mouthCenter"}},
       "\tnumber of values for parameter setConstraints must be even\nno match constraint id provided\n"},
      {{{"matchConstraintId", "c"}, {"xAngleTolerance", "5"}, {"zAngleTolerance", "1"}},
       "range for x angle definied without defining desired value\n"
       "range for z angle definied without defining desired value\n"},
      {{{"matchConstraintId", "c"}, {"forFacialFeaturePoints", "leftEyeCenter,1"}, {"meanFFPTolerance", "@tol"}},
       "no facial feature points id provided\nzero mean tolerance for facialFeaturePoints\n"},
      {{{"matchConstraintId", "c"}, {"facialFeaturePointsId", "p"}, {"meanFFPTolerance", "2"},
        {"forFacialFeaturePoints", "noseTip,1,leftEyeCenter,-4"}},
       "unknown point name: noseTip"},
      {{{"matchConstraintId", "c"}, {"facialFeaturePointsId", "p"}, {"meanFFPTolerance", "2"},
        {"forFacialFeaturePoints", "leftEyeCenter,-4"}},
       "\tnode index of leftEyeCenter must not be negative: -4\n"},
      {{{"matchConstraintId", "c"}, {"weight", "1"}}, "\tunknown parameter: weight\n"},
  };
  for (const auto& c : cases) {
    const std::string text = cmdtest::initErrors<kqcmd::SetMatchConstraint>(c.attributes);
    EXPECT_EQ(text.rfind("CreateMatchConstraint::init(...)\n\terror message    :\n", 0), 0u) << text;
    EXPECT_NE(text.find(c.lines), std::string::npos) << text;
  }
  EXPECT_EQ(cmdtest::initErrors<kqcmd::SetMatchConstraint>({{"matchConstraintId", "c"}, {"xAngle", "10"},
                                                            {"xAngleTolerance", "5"}}),
            "");
}

// Lookups come before any change; an angle-only constraint needs no points.
TEST(SetMatchConstraint, AFailedRunLeavesTheConstraintAndAnglesNeedNoPoints) {
  Script script(filledConstraintC, 6260);
  ErrorRecorder errors;
  EXPECT_NE(facetest::thrownText([&] { script.run(); }).find("eyes"), std::string::npos);
  ASSERT_FALSE(errors.texts.empty());
  EXPECT_EQ(errors.texts.back().rfind("SetMatchConstraint::execute() : \nkqxcp::Exception caught!\n\n", 0), 0u);
  EXPECT_FALSE(script.data().getMatchConstraintById("c")->xAngleSetM);

  Script angles("<createMatchConstraint matchConstraintId=\"c\"/>"
                "<setMatchConstraint matchConstraintId=\"c\" zAngle=\"3\" zAngleTolerance=\"4\"/>",
                6261);
  angles.run();
  const kqegm::EGMatchConstraint& c = *angles.data().getMatchConstraintById("c");
  EXPECT_TRUE(c.zAngleSetM);
  EXPECT_FALSE(c.useFacialFeaturePointsM);
  EXPECT_FALSE(c.facialFeaturePointsM.isValid(wtimg::FacialFeaturePoints::leftEyeCenterC));
  Script unknown("<setMatchConstraint matchConstraintId=\"none\" zAngle=\"3\"/>", 6262);
  EXPECT_NE(facetest::thrownText([&] { unknown.run(); }).find("none"), std::string::npos);
}

}  // namespace
}  // namespace templatetest
