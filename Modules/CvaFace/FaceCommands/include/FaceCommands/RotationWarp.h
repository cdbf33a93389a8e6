// Renders a face image as seen in another head pose: the face's match graph
// places the image on a 3D head model, which is turned by three angles and
// rendered into a second image; on request the warped node positions become
// a new graph. The warp is configured from the attributes at the first
// execution and reused. Failures go to the error channel and are thrown.
// Needs an X display.
#pragma once

#include "FaceCommands/ProcessingCommand.h"
#include "CvaImage/Geometry.h"
#include "VtkUtil/RotationWarpPose.h"
#include "VtkUtil/RotationWarpTrafo.h"

#include <memory>
#include <string>
#include <vector>

namespace kqcmd {

class RotationWarp : public ProcessingCommand {
public:
  explicit RotationWarp(CommandData* dataA);
  ~RotationWarp() override;
  float execute() override;

  const kqvut::RotationWarpParameters& parameters() const { return parametersM; }
  const kqvut::RotationWarpPose& pose() const { return poseM; }

protected:
  bool readAttribute(const std::string& nameA, const char* valueA) override;

private:
  // Whether nameA is a warp model parameter, a pose value or a registry id;
  // a known name is read.
  [[nodiscard]] bool readWarpParameter(const std::string& nameA, const std::string& valueA);
  [[nodiscard]] bool readPose(const std::string& nameA, const std::string& valueA);
  [[nodiscard]] bool readRegistryId(const std::string& nameA, const std::string& valueA);
  void run();
  void publishGraph(const kqegm::MatchGraph2D& inputA, const wtimg::Image& warpedA);
  std::string failureLines() const;

  kqvut::RotationWarpParameters parametersM;
  kqvut::RotationWarpPose poseM;
  std::unique_ptr<kqvut::RotationWarpTrafo> warpM;
  std::vector<wtimg::Point2DT<int>> warpedNodesM;
  std::vector<float> featuresM;
  std::string inputImageIdM, warpedImageIdM, warpedGraphIdM, inputGraphIdM, textureOnIdM, showLandmarksIdM,
      keepOriginalPoseIdM, xAngleIdM, yAngleIdM, zAngleIdM;
};

}  // namespace kqcmd
