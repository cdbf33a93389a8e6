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
    : TableCommand(dataA, "RotationWarp"), warpM(std::make_unique<kqvut::RotationWarpTrafo>()) {}
RotationWarp::~RotationWarp() = default;

std::span<const Attribute<RotationWarp>> RotationWarp::attributes() {
  using C = RotationWarp;
  static constexpr Attribute<C> rowsC[] = {
      {"depthModelFile", asPath<C>(&C::depthModelFile)},
      {"landmarkFile", asPath<C>(&C::landmarkFile)},
      {"neighborFile", asPath<C>(&C::neighborFile)},
      {"numberOfLandmarks", &C::numberOfLandmarks, optionalC, "61"},
      {"modelAdaptionMode", &C::readModelAdaptionMode},
      {"frontalTriangulation", &C::frontalTriangulation, optionalC, "false"},
      {"numberOfSmoothIterations", &C::numberOfSmoothIterations, optionalC, "50"},
      {"backgroundMode", &C::readBackgroundMode},
      {"backgroundDepth", &C::backgroundDepth, optionalC, "0"},
      {"imageScale", &C::imageScale, optionalC, "1"},
      {"zBufferToleranceFactor", &C::zBufferToleranceFactor, optionalC, "1"},
      {"detectOcclusion", &C::readDetectOcclusion},
      {"useLandmarkDepthOfModel", &C::readUseLandmarkDepthOfModel},
      {"numberOfOcclusionSmoothStep", &C::numberOfOcclusionSmoothStep, optionalC, "6"},
      {"numberOfBackgroundSmoothStep", &C::numberOfBackgroundSmoothStep, optionalC, "6"},
      {"occlusionSmoothWidth", &C::occlusionSmoothWidth, optionalC, "9"},
      {"backgroundSmoothWidth", &C::backgroundSmoothWidth, optionalC, "9"},
      {"occlusionDistanceSmoothStep", &C::occlusionDistanceSmoothStep, optionalC, "3"},
      {"occlusionDistanceToleranceFactor", &C::occlusionDistanceToleranceFactor, optionalC, "0.1"},
      {"xAngle", &C::xAngle, optionalC, "0"},
      {"yAngle", &C::yAngle, optionalC, "0"},
      {"zAngle", &C::zAngle, optionalC, "0"},
      {"textureOn", &C::readTextureOn},
      {"showLandmarks", &C::showLandmarks, optionalC, "false"},
      {"keepOriginalPose", &C::keepOriginalPose, optionalC, "false"},
      {"inputImageId", &C::inputImageIdM},
      {"warpedImageId", &C::warpedImageIdM},
      {"warpedGraphId", &C::warpedGraphIdM},
      {"inputGraphId", &C::inputGraphIdM},
      {"textureOnId", &C::textureOnIdM},
      {"showLandmarksId", &C::showLandmarksIdM},
      {"keepOriginalPoseId", &C::keepOriginalPoseIdM},
      {"xAngleId", &C::xAngleIdM},
      {"yAngleId", &C::yAngleIdM},
      {"zAngleId", &C::zAngleIdM},
  };
  return rowsC;
}

// Values are read literally (no registry references): a flag is set by
// "true" alone, numbers by their leading digits.
bool RotationWarp::toBool(const char* valueA) { return std::string(valueA) == "true"; }
int RotationWarp::toInt(const char* valueA) { return detail::leadingInt(valueA); }
double RotationWarp::toDouble(const char* valueA) { return detail::leadingDouble(valueA); }

std::string RotationWarp::unknownLine(const std::string& nameA) const {
  return "\tunknown parameter " + nameA + " used.\n";
}

void RotationWarp::readModelAdaptionMode(const char* valueA) {
  const std::string value = valueA;
  if (value == "frontalEemAdaption")
    modelAdaptionMode = kqvut::frontalEemAdaptionC;
  else if (value == "frontalThinPlateAdaption")
    modelAdaptionMode = kqvut::frontalThinPlateAdaptionC;
  else if (value == "frontalAffineAdaption")
    modelAdaptionMode = kqvut::frontalAffineAdaptionC;
  else
    errorM += "\tunknown modalAdaptionMode.\n";  // kept as the scripts' reports read
}

void RotationWarp::readBackgroundMode(const char* valueA) {
  const std::string value = valueA;
  if (value == "NoSeparateBgr")
    backgroundMode = kqvut::noSeparateBgrC;
  else if (value == "SeparateRotatedBgr")
    backgroundMode = kqvut::separateRotatedBgrC;
  else
    errorM += "\tunknown backgroundMode.\n";
}

// These three are on unless the script says "false".
void RotationWarp::readDetectOcclusion(const char* valueA) { detectOcclusion = std::string(valueA) != "false"; }
void RotationWarp::readUseLandmarkDepthOfModel(const char* valueA) {
  useLandmarkDepthOfModel = std::string(valueA) != "false";
}
void RotationWarp::readTextureOn(const char* valueA) { textureOn = std::string(valueA) != "false"; }

void RotationWarp::run() {
  if (!warpM->isInitialized()) warpM->update(parameters());
  const wtimg::Image& input = *dataM->getImageById(inputImageIdM);
  if (!xAngleIdM.empty()) xAngle = dataM->getFloatById(xAngleIdM);
  if (!yAngleIdM.empty()) yAngle = dataM->getFloatById(yAngleIdM);
  if (!zAngleIdM.empty()) zAngle = dataM->getFloatById(zAngleIdM);
  const auto* graph = dynamic_cast<const kqegm::MatchGraph2D*>(dataM->getGraphById(inputGraphIdM));
  if (graph == nullptr) {
    const std::string message = "RotationWarp::execute:\nCan't convert graph to MatchGraph2D";
    kqntc::error << message << kqntc::notify;
    throwError(message, nullptr, {.function = warpFunctionC});
  }
  if (!textureOnIdM.empty()) textureOn = dataM->getBoolById(textureOnIdM);
  if (!showLandmarksIdM.empty()) showLandmarks = dataM->getBoolById(showLandmarksIdM);
  if (!keepOriginalPoseIdM.empty()) keepOriginalPose = dataM->getBoolById(keepOriginalPoseIdM);
  wtimg::Image& warped = *dataM->getImageById(warpedImageIdM);
  warpM->createWarpedImage(input, warped, *graph, warpedNodesM, &pose());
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
