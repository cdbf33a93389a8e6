// The pose transformer on a small pose script and an eye locator whose face
// finder is a recording double: set-up refusals, the argument checks, the
// match constraint and target angles the script sees, the pose estimates
// written back and the warped result taken over.
#include "framework/PoseTransformer.h"

#include "Command/CommandData.h"
#include "ConfigFixture.h"
#include "Failures.h"
#include "CvaImage/ByteImage.h"
#include "CvaImage/Geometry.h"
#include "EGM/DisplayGraph.h"
#include "EGM/EGMatchRecords.h"
#include "EGM/FloatGraph.h"
#include "EGM/FloatMinimalGraph.h"
#include "EGM/MatchGraph2D.h"
#include "EGM/VultanQcheckResult.h"
#include "FaceFinderDoubles.h"
#include "core/Exception.h"
#include "framework/FacePose.h"
#include "platform/testsupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace posetest {

using Point = wtimg::Point2DT<int>;
using gallerytest::failureOf;

const char* const voltraNamesC[] = {
    "voltraMaxFacesToFind", "voltraAllowFaceFindingAtRoll", "voltraMinEyeSpacingRatio",
    "voltraMaxEyeSpacingRatio", "voltraLandmarksFindingMode", "voltraMinAllowedFaceFindingRoll",
    "voltraMaxAllowedFaceFindingRoll", "voltraFaceFindingConfidenceThreshold", "voltraAllowFaceFindingAtYaw",
    "voltraMinAllowedFaceFindingYaw", "voltraMaxAllowedFaceFindingYaw", "voltraYawEstimationConfidenceThreshold",
    "voltraAllowImageROI", "voltraImageROILeftRatio", "voltraImageROITopRatio", "voltraImageROIRightRatio",
    "voltraImageROIBottomRatio", "voltraUseInterFrameRelationship", "voltraAllowMultipleSearchTrials"};

// Records the target angles it sees as the values seenRoll, seenPitch, seenYaw.
const char* const transformPoseC =
    "<transformPose>"
    "<if condition=\"#destRollAngle == 3\"><createValue valueId=\"seenRoll\" value=\"true\" valueType=\"bool\"/></if>"
    "<if condition=\"#destPitchAngle == -4\"><createValue valueId=\"seenPitch\" value=\"true\" valueType=\"bool\"/></if>"
    "<if condition=\"#destYawAngle == 25\"><createValue valueId=\"seenYaw\" value=\"true\" valueType=\"bool\"/></if>"
    "</transformPose>";

// A configuration with the pose block and the frontal eye-location block,
// an eye script over the face engine's finders and a pose script.
class PoseSetup {
public:
  explicit PoseSetup(bool useIlmA, const std::string& poseSectionsA = "", const std::string& blockChangeA = "",
                     const std::string& poseScriptA = "") {
    std::string eyeParameters =
        " minRelEyeDistance=\"0.05\" maxRelEyeDistance=\"0.9\" fhgFLeft=\"0.5\" fhgFTop=\"1.0\" fhgFHeight=\"3.0\""
        " fhgWorkingWidth=\"160\" fhgWorkingHeight=\"120\" fhgScoreThreshold=\"2\" fhgMaxEyeYFactor=\"0.8\""
        " tryOgFaceClassThreshold=\"5\" improveEyePos=\"false\" numberOfVoltra=\"1\" voltraMode=\"MugShot\""
        " voltraProgressiveModeLevels=\"3\"";
    for (const char* name : voltraNamesC) eyeParameters += std::string(" ") + name + "=\"default\"";
    const std::string eyes = dirM.path("eyes.xml");
    platform::testsupport::writeFile(
        eyes, "<?xml version=\"1.0\"?>\n<script><externalParameters" + eyeParameters +
                  "/><startEngine/><preprocessImage/><improveEyePos/><qCheckWithGivenEyePositions/>"
                  "<objectGrabber/><qualityProfileNuvxA/><qualityProfileNuvxB/></script>\n");
    const std::string pose = dirM.path("pose.xml");
    platform::testsupport::writeFile(
        pose, "<?xml version=\"1.0\"?>\n<script><startEngine>"
              "<createMatchConstraint matchConstraintId=\"inputMatchConstraint\"/></startEngine>"
              "<estimatePose/>" +
                  std::string(transformPoseC) + poseSectionsA + "</script>\n");
    std::string block = "[POSE_TRANSFORMATION]\nXmlFile=" + (poseScriptA.empty() ? pose : poseScriptA) +
                        "\nPitchAngleTolerance=5\nRollAngleTolerance=6\nYawAngleTolerance=7\n"
                        "ffpToleranceForUserGivenEyePos=2\nffpToleranceForAutomaticallyFoundEyePos=9\n"
                        "minPoseClassifierThresholdToEnable3dProcessing=0.5\nuseIlmForLandMarkFinding=" +
                        std::string(useIlmA ? "true" : "false") + "\n";
    if (!blockChangeA.empty()) block = blockChangeA;
    config = std::make_unique<gallerytest::ScopedConfiguration>(
        block + "[FACE_FINDING_FRONTAL]\nXmlFile=" + eyes + "\nFaceDetector=voltra\nuseObjectGrabber=false\n"
                "useDetectionConfidence=false\ntryOgDetectionConfidenceThreshold=4\n"
                "minDetectionConfidenceThreshold=1\n");
  }
  enroltest::FinderDoubles doubles;
  std::unique_ptr<gallerytest::ScopedConfiguration> config;

private:
  platform::testsupport::TempDir dirM;
};

wtimg::ByteImage greyImage(unsigned widthA, unsigned heightA, std::uint8_t valueA = 0) {
  const std::vector<std::uint8_t> pixels(std::size_t(widthA) * heightA, valueA);
  return wtimg::ByteImage(widthA, heightA, wtimg::channelSequenceGray, 0, pixels.data(), wtimg::unitNone, 0, 0);
}

wtimg::FacialFeaturePoints eyes(Point aA, Point bA) {
  wtimg::FacialFeaturePoints points;
  points.setPoint(wtimg::FacialFeaturePoints::leftEyeCenterC, aA);
  points.setPoint(wtimg::FacialFeaturePoints::rightEyeCenterC, bA);
  return points;
}

kqegm::FloatGraph graphAt(const std::vector<Point>& nodesA) {
  const std::vector<float> features(nodesA.size(), 1.0f);
  const kqegm::DisplayGraph display(wtimg::Roi(0, 0, 100, 100), {50, 50}, 1, 1, 100, 100, {1, 1}, 0, {1, 1}, {1, 1},
                                    {1, 1});
  return kqegm::FloatGraph(kqegm::notTransformedC, KQuint32(nodesA.size()), 1, 1, kqegm::absC, 0, 0, 0, 0,
                           features.data(), 0, nodesA, {}, display);
}

const wtimg::FacialFeaturePoints derotatedEyesC = eyes({20, 30}, {44, 30});

// What the eye script's and the pose script's sections would leave.
void prepareSections(kqcmd::CommandData& dataA, kqegm::VultanQcheckResult& qualityA) {
  dataA.addImage("preprocessedImage", new wtimg::ByteImage(greyImage(200, 150)), nullptr, nullptr, 0, 0);
  dataA.addRoi("inputRoi", new wtimg::Roi(1, 2, 3, 4));
  dataA.addMinimalGraph("qCheckGraph", new kqegm::FloatMinimalGraph());
  dataA.addImage("workingImage128", new wtimg::ByteImage(greyImage(128, 128)), nullptr, nullptr, 0, 0);
  dataA.addImage("workingImage256", new wtimg::ByteImage(greyImage(256, 256)), nullptr, nullptr, 0, 0);
  dataA.addImage("derotatedImage", new wtimg::ByteImage(greyImage(64, 64)), nullptr, nullptr, 0, 0);
  dataA.addFacialFeaturePoints("ffpDerotatedImage", new wtimg::FacialFeaturePoints(derotatedEyesC));
  qualityA.setPoseClassifierScore(12.0f);
  qualityA.setRollAngle(2.0f);
  dataA.setVultanQcheckResult(&qualityA);
  // Landmark nodes 0 and 1 rise by 10 over 10: a roll of 45 degrees.
  dataA.addGraph("landMarkGraph", new kqegm::FloatGraph(graphAt({{10, 10}, {20, 20}, {15, 30}})));
  auto estimated = std::make_unique<kqegm::MatchGraph2D>(graphAt({{0, 0}, {1, 0}}));
  estimated->setXAngle(-8.0f);
  estimated->setYAngle(18.0f);
  estimated->setZAngle(1.5f);
  dataA.addGraph("landMarkGraphForPoseWarping", estimated.release());
  dataA.addGraph("warpedGraph", new kqegm::FloatGraph(graphAt({{30, 40}, {70, 41}, {50, 80}})));
  dataA.addImage("outputImage", new wtimg::ByteImage(greyImage(64, 80, 7)), nullptr, nullptr, 0, 0);
}

// Source and target records over their own objects.
struct Records {
  Records() {
    source.imagePtr = &sourceImage;
    source.facePosePtr = &sourcePose;
    source.ffpPtr = &sourceFfp;
    target.imagePtr = &targetImage;
    target.facePosePtr = &targetPose;
    target.ffpPtr = &targetFfp;
    targetPose.SetRollAngle(3.0f);
    targetPose.SetPitchAngle(-4.0f);
    targetPose.SetYawAngle(25.0f);
  }
  void givePose(float pitchA, float yawA, float rollA) {
    sourcePose.SetPitchAngle(pitchA);
    sourcePose.SetYawAngle(yawA);
    sourcePose.SetRollAngle(rollA);
  }
  wtimg::ByteImage sourceImage = greyImage(200, 150, 90);
  wtimg::ByteImage targetImage = greyImage(2, 2);
  wtcva::FacePose sourcePose, targetPose;
  wtimg::FacialFeaturePoints sourceFfp, targetFfp;
  wtcva::PoseTransformerParamStruct source, target;
};

// An initialised transformer whose engine holds what the scripts' sections
// would leave; the quality result is lent to the engine while it lives.
struct ReadyTransformer {
  explicit ReadyTransformer(bool useIlmA) : setup(useIlmA) {
    initText = failureOf([&] { transformer.init("cfg", nullptr); });
    if (transformer.commandData() != nullptr) prepareSections(*transformer.commandData(), quality);
  }
  ~ReadyTransformer() {
    if (transformer.commandData() != nullptr) transformer.commandData()->setVultanQcheckResult(nullptr);
  }
  kqcmd::CommandData& data() { return *transformer.commandData(); }
  std::string transform(Records& recordsA, bool& foundA) {
    return failureOf([&] { transformer.transform(recordsA.source, recordsA.target, foundA); });
  }

  PoseSetup setup;
  kqegm::VultanQcheckResult quality;
  wtcva::PoseTransformer transformer;
  std::string initText;
};

TEST(PoseTransformerInit, KeysAndScriptAreReadAndFailuresWrapped) {
  {
    PoseSetup setup(false);
    wtcva::PoseTransformer transformer;
    ASSERT_EQ(failureOf([&] { transformer.init("cfg", nullptr); }), "no exception");
    EXPECT_EQ(transformer.minPoseClassifierThresholdToEnable3dProcessing(), 0.5f);
    EXPECT_FALSE(transformer.useIlmForLandMarkFinding());
    // startEngine left the cleared constraint.
    EXPECT_FALSE(transformer.commandData()->getMatchConstraintById("inputMatchConstraint")->useFacialFeaturePointsM);
  }
  {
    PoseSetup setup(false, "", "[POSE_TRANSFORMATION]\nXmlFile=/nowhere/pose.xml\n");
    wtcva::PoseTransformer transformer;
    const std::string text = failureOf([&] { transformer.init("cfg", nullptr); });
    EXPECT_EQ(text.rfind("Failed to initialize Template Generation.\nkqxcp caught: ", 0), 0u) << text;
  }
  {
    PoseSetup setup(false);
    setup.config.reset();
    gallerytest::ScopedConfiguration missingKey("[POSE_TRANSFORMATION]\nXmlFile=x.xml\n");
    wtcva::PoseTransformer transformer;
    const std::string text = failureOf([&] { transformer.init("cfg", nullptr); });
    EXPECT_EQ(text.rfind("Failed to initialize Template Generation.", 0), 0u) << text;
  }
}

// Null pointers fail before anything else, the flag untouched; a target pose
// that is not valid fails after a face was found.
TEST(PoseTransformerTransform, ArgumentsAndTargetPoseAreChecked) {
  ReadyTransformer ready(false);
  ASSERT_EQ(ready.initText, "no exception");
  for (int missing = 0; missing < 6; ++missing) {
    Records records;
    wtcva::PoseTransformerParamStruct* record = missing < 3 ? &records.source : &records.target;
    if (missing % 3 == 0) record->imagePtr = nullptr;
    if (missing % 3 == 1) record->facePosePtr = nullptr;
    if (missing % 3 == 2) record->ffpPtr = nullptr;
    bool found = true;
    EXPECT_EQ(ready.transform(records, found), "kqxcp caught: one or more input arguments invalid.") << missing;
    EXPECT_TRUE(found) << missing;
  }
  Records records;
  records.sourceFfp = eyes({80, 60}, {120, 60});
  records.targetPose.reset();
  bool found = false;
  EXPECT_EQ(ready.transform(records, found), "kqxcp caught: target pose is not valid.");
  EXPECT_TRUE(found);

  wtcva::PoseTransformer uninitialised;
  EXPECT_EQ(failureOf([&] { uninitialised.transform(records.source, records.target, found); }),
            "kqxcp caught: pose transformer not initialised.");
}

// Given eyes and pose: both stay, the user tolerance and the three angle
// constraints apply, the script sees the target angles, and the target
// takes the warped eyes and image.
TEST(PoseTransformerTransform, GivenEyesAndPoseAreKept) {
  ReadyTransformer ready(false);
  ASSERT_EQ(ready.initText, "no exception");
  kqcmd::CommandData& data = ready.data();
  Records records;
  records.sourceFfp = eyes({80, 60}, {120, 61});
  records.givePose(1.0f, -2.0f, 3.5f);
  records.targetFfp.setPoint(wtimg::FacialFeaturePoints::mouthCenterC, {1, 1});
  bool found = false;
  ASSERT_EQ(ready.transform(records, found), "no exception");
  EXPECT_TRUE(found);
  EXPECT_EQ(records.sourceFfp.point(1), Point(80, 60));
  EXPECT_EQ(records.sourceFfp.point(5), Point(120, 61));
  EXPECT_EQ(records.sourcePose.GetPitchAngle(), 1.0f);
  EXPECT_EQ(records.sourcePose.GetYawAngle(), -2.0f);
  EXPECT_EQ(records.sourcePose.GetRollAngle(), 3.5f);

  const kqegm::EGMatchConstraint& c = *data.getMatchConstraintById("inputMatchConstraint");
  EXPECT_EQ(c.nodeIndexVecM, (std::vector<KQuint32>{0, 1}));
  EXPECT_EQ(c.ffpIndexVecM, (std::vector<int>{1, 5}));
  EXPECT_EQ(c.facialFeaturePointsM.point(1), Point(80, 60));
  EXPECT_EQ(c.facialFeaturePointsM.point(5), Point(120, 61));
  EXPECT_TRUE(c.useFacialFeaturePointsM);
  EXPECT_EQ(c.meanFFPToleranceM, 2.0f);
  EXPECT_TRUE(c.xAngleSetM && c.yAngleSetM && c.zAngleSetM);
  EXPECT_EQ(std::vector<float>({c.xAngleM, c.yAngleM, c.zAngleM}), std::vector<float>({1.0f, -2.0f, 3.5f}));
  EXPECT_EQ(std::vector<float>({c.xAngleToleranceM, c.yAngleToleranceM, c.zAngleToleranceM}),
            std::vector<float>({5.0f, 7.0f, 6.0f}));
  EXPECT_TRUE(data.getBoolById("seenRoll") && data.getBoolById("seenPitch") && data.getBoolById("seenYaw"));

  EXPECT_EQ(records.targetFfp.point(1), Point(30, 40));
  EXPECT_EQ(records.targetFfp.point(5), Point(70, 41));
  EXPECT_FALSE(records.targetFfp.isValid(wtimg::FacialFeaturePoints::mouthCenterC));
  EXPECT_EQ(records.targetImage.width(), 64u);
  EXPECT_EQ(records.targetImage.height(), 80u);
  EXPECT_EQ(records.targetImage.bytePixelPtr()[0], 7);
  // The target angles and the borrowed input image are gone; the script's
  // own output stays.
  EXPECT_NE(failureOf([&] { data.getFloatById("destYawAngle"); }), "no exception");
  EXPECT_NE(failureOf([&] { data.getImageById("inputImage"); }), "no exception");
  EXPECT_EQ(data.getImageById("outputImage")->width(), 64u);
}

// Without eyes or pose: the face finder's face is taken, its derotated eyes
// become the source eyes, the found-eye tolerance applies, no angle is
// constrained, and the estimate is written back: from the script's graph, or
// with the landmark setting from the face's pose score and the landmark
// graph's eye line.
TEST(PoseTransformerTransform, FoundEyesAndEstimatedPoseAreWrittenBack) {
  struct Case {
    bool useIlm;
    float pitch, yaw, roll;
  };
  for (const Case& c : {Case{false, -8.0f, 18.0f, 1.5f}, Case{true, 0.0f, 12.0f, 45.0f + 2.0f}}) {
    ReadyTransformer ready(c.useIlm);
    ASSERT_EQ(ready.initText, "no exception");
    kqcmd::CommandData& data = ready.data();
    ready.setup.doubles.finders[0]->faces = {{{80.0f, 60.0f}, {120.0f, 60.0f}}};
    Records records;
    bool found = false;
    ASSERT_EQ(ready.transform(records, found), "no exception") << c.useIlm;
    EXPECT_TRUE(found);
    EXPECT_EQ(records.sourceFfp.point(1), derotatedEyesC.point(1)) << c.useIlm;
    EXPECT_EQ(records.sourceFfp.point(5), derotatedEyesC.point(5)) << c.useIlm;
    EXPECT_EQ(records.sourcePose.GetPitchAngle(), c.pitch) << c.useIlm;
    EXPECT_EQ(records.sourcePose.GetYawAngle(), c.yaw) << c.useIlm;
    EXPECT_FLOAT_EQ(records.sourcePose.GetRollAngle(), c.roll) << c.useIlm;
    const kqegm::EGMatchConstraint& constraint = *data.getMatchConstraintById("inputMatchConstraint");
    EXPECT_EQ(constraint.meanFFPToleranceM, 9.0f);
    EXPECT_EQ(constraint.facialFeaturePointsM.point(1), derotatedEyesC.point(1));
    EXPECT_FALSE(constraint.xAngleSetM || constraint.yAngleSetM || constraint.zAngleSetM);
    // The landmark image and graph handed to the script are released again.
    if (c.useIlm) {
      EXPECT_NE(failureOf([&] { data.getImageById("landMarkImageForPoseWarping"); }), "no exception");
      EXPECT_NE(failureOf([&] { data.getMinimalGraphById("landMarkGraphForPoseWarping"); }), "no exception");
    }
  }
}

// No face: the flag stays false; an estimate graph of the wrong kind is a
// configuration fault.
TEST(PoseTransformerTransform, NoFaceAndWrongEstimateGraphFail) {
  ReadyTransformer ready(false);
  ASSERT_EQ(ready.initText, "no exception");
  kqcmd::CommandData& data = ready.data();
  Records records;
  bool found = true;
  EXPECT_EQ(ready.transform(records, found), "kqxcp caught: no eye positions found.");
  EXPECT_FALSE(found);

  prepareSections(data, ready.quality);
  data.addGraph("landMarkGraphForPoseWarping", new kqegm::FloatGraph(graphAt({{0, 0}, {1, 0}})));
  records.sourceFfp = eyes({80, 60}, {120, 60});
  EXPECT_EQ(ready.transform(records, found), "kqxcp caught: wrong config. dynamic_cast failed");
  EXPECT_TRUE(found);
  EXPECT_NE(failureOf([&] { data.getImageById("inputImage"); }), "no exception");
}

// The station's pose script: accepted, it leaves the cleared constraint and
// releases it again at shutdown.
TEST(PoseTransformerInit, StationScriptIsAccepted) {
  PoseSetup setup(true, "", "", STATION_POSE_SCRIPT);
  auto transformer = std::make_unique<wtcva::PoseTransformer>();
  ASSERT_EQ(failureOf([&] { transformer->init("cfg", nullptr); }), "no exception");
  EXPECT_TRUE(transformer->useIlmForLandMarkFinding());
  EXPECT_TRUE(transformer->commandData()->getMatchConstraintById("inputMatchConstraint")->nodeIndexVecM.empty());
  EXPECT_NO_THROW(transformer.reset());
}

// A failing shutdown section stays inside the destructor.
TEST(PoseTransformerInit, ShutdownFailureStaysInTheDestructor) {
  PoseSetup setup(false, "<shutdownEngine><executeTag tag=\"absent\"/></shutdownEngine>");
  auto transformer = std::make_unique<wtcva::PoseTransformer>();
  ASSERT_EQ(failureOf([&] { transformer->init("cfg", nullptr); }), "no exception");
  EXPECT_NO_THROW(transformer.reset());
}

}  // namespace posetest
