// Renders a face image as seen in another head pose: the face's match graph
// places the image on a 3D head model, which is turned by three angles and
// rendered into a second image; on request the warped node positions become
// a new graph. The warp is configured from the attributes at the first
// execution and reused. Failures go to the error channel and are thrown.
// Needs an X display.
#pragma once

#include "FaceCommands/AttributeTable.h"
#include "CvaImage/Geometry.h"
#include "VtkUtil/RotationWarpPose.h"
#include "VtkUtil/RotationWarpTrafo.h"

#include <memory>
#include <string>
#include <vector>

namespace kqcmd {

// The warp's parameters and pose are the table's members.
class RotationWarp : public TableCommand<RotationWarp>,
                     public kqvut::RotationWarpParameters,
                     public kqvut::RotationWarpPose {
public:
  static std::span<const Attribute<RotationWarp>> attributes();
  explicit RotationWarp(CommandData* dataA);
  ~RotationWarp() override;
  float execute() override;

  const kqvut::RotationWarpParameters& parameters() const { return *this; }
  const kqvut::RotationWarpPose& pose() const { return *this; }

protected:
  bool toBool(const char* valueA) override;
  int toInt(const char* valueA) override;
  double toDouble(const char* valueA) override;
  std::string unknownLine(const std::string& nameA) const override;

private:
  void readModelAdaptionMode(const char* valueA);
  void readBackgroundMode(const char* valueA);
  void readDetectOcclusion(const char* valueA);
  void readUseLandmarkDepthOfModel(const char* valueA);
  void readTextureOn(const char* valueA);
  void run();
  void publishGraph(const kqegm::MatchGraph2D& inputA, const wtimg::Image& warpedA);
  std::string failureLines() const;

  std::unique_ptr<kqvut::RotationWarpTrafo> warpM;
  std::vector<wtimg::Point2DT<int>> warpedNodesM;
  std::vector<float> featuresM;
  std::string inputImageIdM, warpedImageIdM, warpedGraphIdM, inputGraphIdM, textureOnIdM, showLandmarksIdM,
      keepOriginalPoseIdM, xAngleIdM, yAngleIdM, zAngleIdM;
};

}  // namespace kqcmd
