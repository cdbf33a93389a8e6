// Warps a face image into another pose with the face module's graph
// matching: its own command script (block "POSE_TRANSFORMATION") on engine
// 0, shared with the eye locator it holds for frontal faces. Failures leave
// as kqxcp::Exception. Not copyable; one caller at a time, and nothing else
// may run scripts on engine 0 meanwhile.
#pragma once

#include "framework/EyeLocator.h"

#include <memory>

namespace kqcmd {
class CommandParser;
class CommandData;
}  // namespace kqcmd
namespace wtimg {
class Image;
class FacialFeaturePoints;
}  // namespace wtimg

namespace wtcva {

class FacePose;
class FaceDescriptor;
class BioDescriptorList;

// None of the pointers is owned.
struct PoseTransformerParamStruct {
  wtimg::Image* imagePtr = nullptr;
  FacePose* facePosePtr = nullptr;
  wtimg::FacialFeaturePoints* ffpPtr = nullptr;  // eyes: index 1 image-left, 5 the other
};

class PoseTransformer {
public:
  PoseTransformer();
  // Runs "shutdownEngine"; a failure there is written to the error channel.
  virtual ~PoseTransformer();
  // A copy would share the parser and the eye locator's engine.
  PoseTransformer(const PoseTransformer&) = delete;
  PoseTransformer& operator=(const PoseTransformer&) = delete;

  // Reads the configuration, loads the pose script and sets up the eye
  // locator. Every failure: "Failed to initialize Template Generation." + cause.
  void init(const char* nameA, const char* customInitKeyA);

  // Warps the source face into the target pose. The face comes from the eye
  // locator: at the source eyes when both are given, else the best face it
  // finds, whose eyes are written into the source. A source pose that is
  // not valid is estimated and written back. eyesFoundA tells whether a face
  // was found. With useIlmForLandMarkFinding the landmark graph is the
  // face's, else the graph "landMarkGraph" the eye script left.
  void transform(PoseTransformerParamStruct& sourceA, PoseTransformerParamStruct& targetA, bool& eyesFoundA);

  // Read-only views for diagnosis and tests.
  kqcmd::CommandData* commandData() const { return commandDataPtrM; }
  bool useIlmForLandMarkFinding() const { return useIlmForLandMarkFindingM; }
  float minPoseClassifierThresholdToEnable3dProcessing() const {
    return minPoseClassifierThresholdToEnable3dProcessingM;
  }

private:
  // Steps of transform.
  const FaceDescriptor& locateFace(PoseTransformerParamStruct& sourceA, bool eyesGivenA,
                                   BioDescriptorList& descriptorsA);
  void constrainMatch(const wtimg::FacialFeaturePoints& eyesA, const FacePose& sourcePoseA, bool eyesGivenA,
                      bool poseGivenA);
  void estimateSourcePose(const FaceDescriptor& faceA, FacePose& sourcePoseA, bool poseGivenA);
  void takeWarpedFace(PoseTransformerParamStruct& targetA);

  float pitchAngleToleranceM = 0;
  float rollAngleToleranceM = 0;
  float yawAngleToleranceM = 0;
  float ffpToleranceForUserGivenEyePosM = 0;
  float ffpToleranceForAutomaticallyFoundEyePosM = 0;
  float minPoseClassifierThresholdToEnable3dProcessingM = 0;
  bool useIlmForLandMarkFindingM = false;
  EyeLocator eyeLocatorM;
  std::unique_ptr<kqcmd::CommandParser> commandParserPtrM;
  kqcmd::CommandData* commandDataPtrM = nullptr;
};

}  // namespace wtcva
