// The pose transformer: set-up and the warp of one face into a target pose.
#include "framework/PoseTransformer.h"

#include "../FrameworkError.h"
#include "Command/CommandData.h"
#include "Command/CommandParser.h"
#include "CvaImage/Geometry.h"
#include "CvaImage/Image.h"
#include "EGM/EGMatchRecords.h"
#include "EGM/FloatGraph.h"
#include "EGM/MatchGraph2D.h"
#include "EGM/VultanQcheckResult.h"
#include "core/CorvanaInformation.h"
#include "core/Exception.h"
#include "core/Notification.h"
#include "framework/BioDescriptorList.h"
#include "framework/FaceDescriptor.h"
#include "framework/FacePose.h"

#include <cmath>
#include <exception>
#include <string>

namespace wtcva {
namespace {

constexpr const char* revisionC = "$Revision: 1.0 $";
// The name callers and logs know for the operation its helpers throw for.
constexpr const char* transformFunctionC = "wtcva::PoseTransformer::transform";
constexpr const char* blockC = "POSE_TRANSFORMATION";
constexpr const char* poseInputImageIdC = "inputImage";
constexpr const char* poseFfpInputImageIdC = "ffpInputImage";
constexpr const char* warpMatchConstraintIdC = "inputMatchConstraint";
constexpr const char* destRollAngleIdC = "destRollAngle";
constexpr const char* destPitchAngleIdC = "destPitchAngle";
constexpr const char* destYawAngleIdC = "destYawAngle";
constexpr const char* warpPreprocessingTagC = "estimatePose";
constexpr const char* estimateMatchGraphC = "landMarkGraphForPoseWarping";
constexpr const char* landMarkImageIdC = "landMarkImageForPoseWarping";
constexpr const char* eyeScriptLandMarkGraphC = "landMarkGraph";
constexpr const char* warpImageTagC = "transformPose";
constexpr const char* warpedGraphC = "warpedGraph";
constexpr const char* outputImageIdC = "outputImage";
constexpr const char* shutdownTagC = "shutdownEngine";
constexpr float degreesPerRadianC = 57.2957763671875f;
constexpr int leftEyeC = wtimg::FacialFeaturePoints::leftEyeCenterC;
constexpr int rightEyeC = wtimg::FacialFeaturePoints::rightEyeCenterC;

[[noreturn]] void fail(const std::string& messageA) {
  kqxcp::throwError(messageA, revisionC, kqxcp::knownAs(transformFunctionC));
}

// The first two node positions of a graph.
void firstTwoNodes(const kqegm::Graph& graphA, const char* idA, wtimg::Point2DT<int>& aA,
                   wtimg::Point2DT<int>& bA) {
  const auto& nodes = graphA.nodePosVec();
  if (nodes.size() < 2)
    fail(std::string("graph ") + idA + " has " + std::to_string(nodes.size()) + " nodes, 2 needed.");
  aA = nodes[0];
  bA = nodes[1];
}

// Inside a catch block: the caught failure as transform's exception, code -1.
[[noreturn]] void rethrowTransformFailure() {
  std::string message;
  try {
    throw;
  } catch (const kqxcp::Exception& e) {
    message = std::string("kqxcp caught: ") + (e.getMessage() != nullptr ? e.getMessage() : "");
  } catch (const std::exception& e) {
    message = std::string("std exception caught: ") + e.what();
  } catch (int e) {
    message = "integer exception caught: " + std::to_string(e);
  } catch (...) {
    message = "unknown exception caught: ";
  }
  kqxcp::throwError(message, revisionC, kqxcp::knownAs(transformFunctionC));
}

}  // namespace

PoseTransformer::PoseTransformer() = default;

PoseTransformer::~PoseTransformer() {
  if (commandParserPtrM == nullptr) return;
  try {
    commandParserPtrM->executeTag(shutdownTagC, true);
  } catch (const kqxcp::Exception& e) {
    kqntc::error << "PoseTransformer: shutdown failed: " << (e.getMessage() != nullptr ? e.getMessage() : "")
                 << kqntc::notify;
  } catch (const std::exception& e) {
    kqntc::error << "PoseTransformer: shutdown failed: " << e.what() << kqntc::notify;
  } catch (...) {
    kqntc::error << "PoseTransformer: shutdown failed." << kqntc::notify;
  }
  try {
    commandParserPtrM.reset();
  } catch (...) {
  }
}

void PoseTransformer::init(const char* nameA, const char* customInitKeyA) {
  try {
    using Info = kqutl::CorvanaInformation;
    Info::setCustomInitKey(customInitKeyA, nullptr);
    const std::string script = Info::getStdStringFromConfigFile(blockC, "XmlFile");
    commandDataPtrM = nullptr;
    commandParserPtrM.reset();
    commandParserPtrM = std::make_unique<kqcmd::CommandParser>(0);
    commandParserPtrM->parseXmlFile(script);
    commandParserPtrM->startUpEngine();
    commandDataPtrM = commandParserPtrM->getData();
    pitchAngleToleranceM = Info::getFloatFromConfigFile(blockC, "PitchAngleTolerance");
    rollAngleToleranceM = Info::getFloatFromConfigFile(blockC, "RollAngleTolerance");
    yawAngleToleranceM = Info::getFloatFromConfigFile(blockC, "YawAngleTolerance");
    ffpToleranceForUserGivenEyePosM = Info::getFloatFromConfigFile(blockC, "ffpToleranceForUserGivenEyePos");
    ffpToleranceForAutomaticallyFoundEyePosM =
        Info::getFloatFromConfigFile(blockC, "ffpToleranceForAutomaticallyFoundEyePos");
    minPoseClassifierThresholdToEnable3dProcessingM =
        Info::getFloatFromConfigFile(blockC, "minPoseClassifierThresholdToEnable3dProcessing");
    useIlmForLandMarkFindingM = Info::getBoolFromConfigFile(blockC, "useIlmForLandMarkFinding");
    eyeLocatorM.init(nameA, customInitKeyA, 0, true, TemplateCreationMode(1));
  } catch (...) {
    wtidy::detail::rethrowCaughtWithLineBreak(revisionC, "Failed to initialize Template Generation.", 12000);
  }
}

void PoseTransformer::transform(PoseTransformerParamStruct& sourceA, PoseTransformerParamStruct& targetA,
                                bool& eyesFoundA) {
  try {
    if (sourceA.imagePtr == nullptr || sourceA.facePosePtr == nullptr || sourceA.ffpPtr == nullptr ||
        targetA.imagePtr == nullptr || targetA.facePosePtr == nullptr || targetA.ffpPtr == nullptr)
      fail("one or more input arguments invalid.");
    if (commandDataPtrM == nullptr) fail("pose transformer not initialised.");
    wtimg::FacialFeaturePoints& sourceFfp = *sourceA.ffpPtr;
    FacePose& sourcePose = *sourceA.facePosePtr;
    const bool eyesGiven = sourceFfp.isValid(rightEyeC) && sourceFfp.isValid(leftEyeC);
    const bool poseGiven = sourcePose.isValid();

    eyesFoundA = false;
    BioDescriptorList descriptors;
    const FaceDescriptor& face = locateFace(sourceA, eyesGiven, descriptors);
    eyesFoundA = true;

    if (!eyesGiven) sourceFfp = *face.derotatedFfp();
    const wtimg::FacialFeaturePoints working = sourceFfp;
    const FacePose& targetPose = *targetA.facePosePtr;
    if (!targetPose.isValid()) fail("target pose is not valid.");

    commandDataPtrM->addFacialFeaturePoints(poseFfpInputImageIdC, new wtimg::FacialFeaturePoints(working));
    commandDataPtrM->addImage(poseInputImageIdC, face.derotatedImage(), nullptr, nullptr, 0, 0);
    constrainMatch(working, sourcePose, eyesGiven, poseGiven);
    commandDataPtrM->addFloat(destRollAngleIdC, targetPose.GetRollAngle());
    commandDataPtrM->addFloat(destPitchAngleIdC, targetPose.GetPitchAngle());
    commandDataPtrM->addFloat(destYawAngleIdC, targetPose.GetYawAngle());
    estimateSourcePose(face, sourcePose, poseGiven);

    try {
      commandParserPtrM->executeTag(warpImageTagC, true);
    } catch (const kqxcp::EnrollException&) {
      eyesFoundA = false;
      commandDataPtrM->destroyImage(poseInputImageIdC);
      fail("quality of pose normalized image too bad.");
    }
    takeWarpedFace(targetA);
  } catch (...) {
    if (commandDataPtrM != nullptr) {
      try {
        commandDataPtrM->destroyImage(poseInputImageIdC);
      } catch (...) {
      }
    }
    rethrowTransformFailure();
  }
}

// The source's face with its eyes: the given ones set, or located.
const FaceDescriptor& PoseTransformer::locateFace(PoseTransformerParamStruct& sourceA, bool eyesGivenA,
                                                  BioDescriptorList& descriptorsA) {
  if (eyesGivenA)
    eyeLocatorM.predefineEyes(*sourceA.imagePtr, *sourceA.ffpPtr, descriptorsA, qualityProfileNoChecks, false,
                              nullptr);
  else
    eyeLocatorM.locateEyes(*sourceA.imagePtr, descriptorsA, qualityProfileNoChecks, nullptr, 1);
  const FaceDescriptor* face = descriptorsA.size() > 0 ? descriptorsA.getFaceDescriptor(0) : nullptr;
  if (face == nullptr || !face->isValid() || face->derotatedImage() == nullptr || face->derotatedFfp() == nullptr ||
      face->vultanQcheckResult() == nullptr)
    fail("no eye positions found.");
  return *face;
}

// The warp's match constraint: the two eyes, and the source's angles when
// its pose is given.
void PoseTransformer::constrainMatch(const wtimg::FacialFeaturePoints& eyesA, const FacePose& sourcePoseA,
                                     bool eyesGivenA, bool poseGivenA) {
  kqegm::EGMatchConstraint& constraint = *commandDataPtrM->getMatchConstraintById(warpMatchConstraintIdC);
  constraint = kqegm::EGMatchConstraint();
  constraint.nodeIndexVecM = {0, 1};
  constraint.ffpIndexVecM = {leftEyeC, rightEyeC};
  constraint.facialFeaturePointsM.setPoint(leftEyeC, eyesA.point(leftEyeC));
  constraint.facialFeaturePointsM.setPoint(rightEyeC, eyesA.point(rightEyeC));
  constraint.useFacialFeaturePointsM = true;
  constraint.meanFFPToleranceM = eyesGivenA ? ffpToleranceForUserGivenEyePosM : ffpToleranceForAutomaticallyFoundEyePosM;
  if (poseGivenA) {
    constraint.xAngleM = sourcePoseA.GetPitchAngle();
    constraint.xAngleToleranceM = pitchAngleToleranceM;
    constraint.yAngleM = sourcePoseA.GetYawAngle();
    constraint.yAngleToleranceM = yawAngleToleranceM;
    constraint.zAngleM = sourcePoseA.GetRollAngle();
    constraint.zAngleToleranceM = rollAngleToleranceM;
    constraint.xAngleSetM = constraint.yAngleSetM = constraint.zAngleSetM = true;
  }
}

// Puts the landmark graph (or runs the script's pose estimate) and, when the
// source's pose is not given, takes it from the landmarks or the estimate.
void PoseTransformer::estimateSourcePose(const FaceDescriptor& faceA, FacePose& sourcePoseA, bool poseGivenA) {
  wtimg::Point2DT<int> node0, node1;
  if (useIlmForLandMarkFindingM) {
    commandDataPtrM->addImage(landMarkImageIdC, eyeLocatorM.createLandMarkImage(), nullptr, nullptr, 0, 0);
    const kqegm::MinimalGraph* landmarks = faceA.landMarkGraph() != nullptr
                                               ? faceA.landMarkGraph()
                                               : commandDataPtrM->getMinimalGraphById(eyeScriptLandMarkGraphC);
    const auto* floatGraph = dynamic_cast<const kqegm::FloatGraph*>(landmarks);
    if (floatGraph == nullptr) fail("the landmark graph is not a float graph.");
    auto graph = std::make_unique<kqegm::MatchGraph2D>(*floatGraph);
    if (poseGivenA) {
      graph->setYAngle(sourcePoseA.GetYawAngle());
      graph->setXAngle(sourcePoseA.GetPitchAngle());
    } else {
      graph->setYAngle(faceA.vultanQcheckResult()->poseClassifierScore());
      graph->setXAngle(0.0f);
    }
    firstTwoNodes(*graph, estimateMatchGraphC, node0, node1);
    commandDataPtrM->addGraph(estimateMatchGraphC, graph.release());
  } else {
    commandParserPtrM->executeTag(warpPreprocessingTagC, true);
  }
  if (poseGivenA) return;

  if (useIlmForLandMarkFindingM) {
    sourcePoseA.SetPitchAngle(0.0f);
    sourcePoseA.SetYawAngle(faceA.vultanQcheckResult()->poseClassifierScore());
    sourcePoseA.SetRollAngle(std::atan2(float(node1.y - node0.y), float(node1.x - node0.x)) * degreesPerRadianC +
                             faceA.vultanQcheckResult()->rollAngle());
  } else {
    const auto* graph =
        dynamic_cast<const kqegm::MatchGraph2D*>(commandDataPtrM->getMinimalGraphById(estimateMatchGraphC));
    if (graph == nullptr) {
      commandDataPtrM->destroyImage(poseInputImageIdC);
      fail("wrong config. dynamic_cast failed");
    }
    sourcePoseA.SetPitchAngle(graph->xAngle());
    sourcePoseA.SetYawAngle(graph->yAngle());
    sourcePoseA.SetRollAngle(graph->zAngle());
  }
}

// Copies the warped image and its eyes into the target and removes what the
// warp left in the command data.
void PoseTransformer::takeWarpedFace(PoseTransformerParamStruct& targetA) {
  const kqegm::Graph* warped = commandDataPtrM->getGraphById(warpedGraphC);
  const wtimg::Image* output = commandDataPtrM->getImageById(outputImageIdC);
  commandDataPtrM->destroyFloat(destRollAngleIdC);
  commandDataPtrM->destroyFloat(destPitchAngleIdC);
  commandDataPtrM->destroyFloat(destYawAngleIdC);
  if (warped == nullptr) fail(std::string("graph ") + warpedGraphC + " is not a graph with node positions.");
  wtimg::Point2DT<int> warped0, warped1;
  firstTwoNodes(*warped, warpedGraphC, warped0, warped1);
  targetA.ffpPtr->reset();
  targetA.ffpPtr->setPoint(leftEyeC, warped0);
  targetA.ffpPtr->setPoint(rightEyeC, warped1);
  targetA.imagePtr->assign(*output);

  commandDataPtrM->destroyImage(poseInputImageIdC);
  if (useIlmForLandMarkFindingM) {
    commandDataPtrM->destroyImage(landMarkImageIdC);
    commandDataPtrM->destroyGraph(estimateMatchGraphC);
  }
}

}  // namespace wtcva
