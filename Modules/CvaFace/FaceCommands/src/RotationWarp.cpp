#include "FaceCommands/RotationWarp.h"

#include "Command/CommandData.h"
#include "Command/CommandError.h"
#include "Command/NumberText.h"

#include "CvaImage/Image.h"
#include "EGM/DisplayGraph.h"
#include "EGM/FloatGraph.h"
#include "EGM/MatchGraph2D.h"
#include "core/Exception.h"
#include "core/Notification.h"

namespace kqcmd {

namespace {
// The function name callers and logs know, also where a helper throws.
constexpr const char* warpFunctionC = "kqcmd::RotationWarp::execute";
// Nodes of the warped graph that its display graph names.
constexpr std::size_t leftEyeC = 0, rightEyeC = 1, mouthC = 45;
}  // namespace

RotationWarp::RotationWarp(CommandData* dataA)
    : ProcessingCommand(dataA, "RotationWarp"), warpM(std::make_unique<kqvut::RotationWarpTrafo>()) {}
RotationWarp::~RotationWarp() = default;

// Values are read literally (no registry references); unknown names have
// their own line, so every name is taken here.
bool RotationWarp::readAttribute(const std::string& nameA, const char* valueA) {
  const std::string value = valueA;
  if (!readWarpParameter(nameA, value) && !readPose(nameA, value) && !readRegistryId(nameA, value))
    errorM += "\tunknown parameter " + nameA + " used.\n";
  return true;
}

bool RotationWarp::readWarpParameter(const std::string& nameA, const std::string& valueA) {
  kqvut::RotationWarpParameters& p = parametersM;
  if (nameA == "depthModelFile")
    p.depthModelFile = dataM->stringToPath(valueA.c_str(), errorM);
  else if (nameA == "landmarkFile")
    p.landmarkFile = dataM->stringToPath(valueA.c_str(), errorM);
  else if (nameA == "neighborFile")
    p.neighborFile = dataM->stringToPath(valueA.c_str(), errorM);
  else if (nameA == "numberOfLandmarks")
    p.numberOfLandmarks = detail::leadingInt(valueA);
  else if (nameA == "modelAdaptionMode") {
    if (valueA == "frontalEemAdaption")
      p.modelAdaptionMode = kqvut::frontalEemAdaptionC;
    else if (valueA == "frontalThinPlateAdaption")
      p.modelAdaptionMode = kqvut::frontalThinPlateAdaptionC;
    else if (valueA == "frontalAffineAdaption")
      p.modelAdaptionMode = kqvut::frontalAffineAdaptionC;
    else
      errorM += "\tunknown modalAdaptionMode.\n";  // kept as the scripts' reports read
  } else if (nameA == "frontalTriangulation")
    p.frontalTriangulation = valueA == "true";
  else if (nameA == "numberOfSmoothIterations")
    p.numberOfSmoothIterations = detail::leadingInt(valueA);
  else if (nameA == "backgroundMode") {
    if (valueA == "NoSeparateBgr")
      p.backgroundMode = kqvut::noSeparateBgrC;
    else if (valueA == "SeparateRotatedBgr")
      p.backgroundMode = kqvut::separateRotatedBgrC;
    else
      errorM += "\tunknown backgroundMode.\n";
  } else if (nameA == "backgroundDepth")
    p.backgroundDepth = detail::leadingDouble(valueA);
  else if (nameA == "imageScale")
    p.imageScale = detail::leadingDouble(valueA);
  else if (nameA == "zBufferToleranceFactor")
    p.zBufferToleranceFactor = float(detail::leadingDouble(valueA));
  else if (nameA == "detectOcclusion")
    p.detectOcclusion = valueA != "false";
  else if (nameA == "useLandmarkDepthOfModel")
    p.useLandmarkDepthOfModel = valueA != "false";
  else if (nameA == "numberOfOcclusionSmoothStep")
    p.numberOfOcclusionSmoothStep = detail::leadingInt(valueA);
  else if (nameA == "numberOfBackgroundSmoothStep")
    p.numberOfBackgroundSmoothStep = detail::leadingInt(valueA);
  else if (nameA == "occlusionSmoothWidth")
    p.occlusionSmoothWidth = detail::leadingInt(valueA);
  else if (nameA == "backgroundSmoothWidth")
    p.backgroundSmoothWidth = detail::leadingInt(valueA);
  else if (nameA == "occlusionDistanceSmoothStep")
    p.occlusionDistanceSmoothStep = float(detail::leadingDouble(valueA));
  else if (nameA == "occlusionDistanceToleranceFactor")
    p.occlusionDistanceToleranceFactor = float(detail::leadingDouble(valueA));
  else
    return false;
  return true;
}

bool RotationWarp::readPose(const std::string& nameA, const std::string& valueA) {
  if (nameA == "xAngle")
    poseM.xAngle = detail::leadingDouble(valueA);
  else if (nameA == "yAngle")
    poseM.yAngle = detail::leadingDouble(valueA);
  else if (nameA == "zAngle")
    poseM.zAngle = detail::leadingDouble(valueA);
  else if (nameA == "textureOn")
    poseM.textureOn = valueA != "false";
  else if (nameA == "showLandmarks")
    poseM.showLandmarks = valueA == "true";
  else if (nameA == "keepOriginalPose")
    poseM.keepOriginalPose = valueA == "true";
  else
    return false;
  return true;
}

bool RotationWarp::readRegistryId(const std::string& nameA, const std::string& valueA) {
  if (nameA == "inputImageId")
    inputImageIdM = valueA;
  else if (nameA == "warpedImageId")
    warpedImageIdM = valueA;
  else if (nameA == "warpedGraphId")
    warpedGraphIdM = valueA;
  else if (nameA == "inputGraphId")
    inputGraphIdM = valueA;
  else if (nameA == "textureOnId")
    textureOnIdM = valueA;
  else if (nameA == "showLandmarksId")
    showLandmarksIdM = valueA;
  else if (nameA == "keepOriginalPoseId")
    keepOriginalPoseIdM = valueA;
  else if (nameA == "xAngleId")
    xAngleIdM = valueA;
  else if (nameA == "yAngleId")
    yAngleIdM = valueA;
  else if (nameA == "zAngleId")
    zAngleIdM = valueA;
  else
    return false;
  return true;
}

void RotationWarp::run() {
  if (!warpM->isInitialized()) warpM->update(parametersM);
  const wtimg::Image& input = *dataM->getImageById(inputImageIdM);
  if (!xAngleIdM.empty()) poseM.xAngle = dataM->getFloatById(xAngleIdM);
  if (!yAngleIdM.empty()) poseM.yAngle = dataM->getFloatById(yAngleIdM);
  if (!zAngleIdM.empty()) poseM.zAngle = dataM->getFloatById(zAngleIdM);
  const auto* graph = dynamic_cast<const kqegm::MatchGraph2D*>(dataM->getGraphById(inputGraphIdM));
  if (graph == nullptr) {
    const std::string message = "RotationWarp::execute:\nCan't convert graph to MatchGraph2D";
    kqntc::error << message << kqntc::notify;
    throwError(message, nullptr, {.function = warpFunctionC});
  }
  if (!textureOnIdM.empty()) poseM.textureOn = dataM->getBoolById(textureOnIdM);
  if (!showLandmarksIdM.empty()) poseM.showLandmarks = dataM->getBoolById(showLandmarksIdM);
  if (!keepOriginalPoseIdM.empty()) poseM.keepOriginalPose = dataM->getBoolById(keepOriginalPoseIdM);
  wtimg::Image& warped = *dataM->getImageById(warpedImageIdM);
  warpM->createWarpedImage(input, warped, *graph, warpedNodesM, &poseM);
  if (!warpedGraphIdM.empty()) publishGraph(*graph, warped);
}

void RotationWarp::publishGraph(const kqegm::MatchGraph2D& inputA, const wtimg::Image& warpedA) {
  // The display graph names node 45 as the mouth: fewer nodes are refused
  // before anything is changed.
  if (warpedNodesM.size() <= mouthC)
    throwError("RotationWarp::execute: the warped graph needs " + std::to_string(mouthC + 1) + " nodes, has " +
                   std::to_string(warpedNodesM.size()),
               nullptr, {.function = warpFunctionC});
  const std::size_t featureCount = warpedNodesM.size() * inputA.featureSize();
  if (featuresM.size() != featureCount) featuresM.assign(featureCount, 0.0f);
  dataM->destroyGraph(warpedGraphIdM);
  const unsigned width = warpedA.width(), height = warpedA.height();
  const kqegm::DisplayGraph display(wtimg::Roi(0, 0, width, height), {int(width / 2), int(height / 2)}, width,
                                    height, width, height, {1, 1}, 0.0, warpedNodesM[leftEyeC],
                                    warpedNodesM[rightEyeC], warpedNodesM[mouthC]);
  auto* made = new kqegm::FloatGraph(kqegm::notTransformedC, unsigned(warpedNodesM.size()), inputA.nFrequencies(),
                                     inputA.nOrientations(), kqegm::FeatureType(inputA.featureType()),
                                     kqegm::FeatureNormType(0), 0, 0, 0, featuresM.data(), 0, warpedNodesM,
                                     inputA.edgeVec(), display);
  dataM->addGraph(warpedGraphIdM, Owned<kqegm::MinimalGraph>(static_cast<kqegm::MinimalGraph*>(made)));
}

std::string RotationWarp::failureLines() const {
  return "\ninputImageId  : " + inputImageIdM + "\nwarpedImageId : " + warpedImageIdM + "\ngraph : " +
         inputGraphIdM + "\nxAngle : " + xAngleIdM + "\nyAngle : " + yAngleIdM;
}

// A warp that did not happen fails the command: it is reported and thrown on.
float RotationWarp::execute() {
  try {
    run();
  } catch (const kqxcp::Exception& e) {
    kqntc::error << "RotationWarp::execute() : " << failureLines() << "\n\nkqxcp::Exception caught!\n\n"
                 << detail::fullText(e) << kqntc::notify;
    throw;
  } catch (...) {
    kqntc::error << "RotationWarp::execute() :" << failureLines() << "\n\nunknown exception caught!\n"
                 << kqntc::notify;
    throw;
  }
  return 1.0f;
}

}  // namespace kqcmd
