// Shows a probe face in another head pose: a 3D face model (points of a VTK
// polydata file) is triangulated, fitted onto the probe graph's landmarks,
// textured with the probe image, turned into the requested pose and rendered
// off screen; model points the probe does not show take the texture of their
// nearest visible neighbour and are smoothed. The fitted model landmarks give
// the warped graph's node positions. Configured once by update(); failures
// throw kqxcp::Exception (files that cannot be opened kqxcp::IOException).
// One thread at a time; not copyable. Needs an X display.
#pragma once

#include "VtkUtil/RotationWarpPose.h"

#include "CvaImage/Geometry.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace wtimg {
class Image;
}
namespace kqegm {
class MatchGraph2D;
}

namespace kqvut {

class Points;

enum ModelAdaptionMode : std::int32_t {
  frontalEemAdaptionC = 0,
  frontalThinPlateAdaptionC = 1,
  frontalAffineAdaptionC = 2,
  externModelWithExternTextureMapC = 3,
};

enum BackgroundMode : std::int32_t {
  noSeparateBgrC = 0,
  separateRotatedBgrC = 1,
};

struct RotationWarpParameters {
  std::string depthModelFile;
  std::string landmarkFile;
  std::string neighborFile;
  std::int32_t numberOfLandmarks = 61;
  ModelAdaptionMode modelAdaptionMode = frontalEemAdaptionC;
  bool frontalTriangulation = false;
  std::int32_t numberOfSmoothIterations = 50;
  BackgroundMode backgroundMode = separateRotatedBgrC;
  double backgroundDepth = 0.0;
  double imageScale = 1.0;
  float zBufferToleranceFactor = 1.0f;
  bool detectOcclusion = true;
  bool useLandmarkDepthOfModel = false;
  std::int32_t numberOfOcclusionSmoothStep = 6;
  std::int32_t numberOfBackgroundSmoothStep = 6;
  std::int32_t occlusionSmoothWidth = 9;
  std::int32_t backgroundSmoothWidth = 9;
  float occlusionDistanceSmoothStep = 3.0f;
  float occlusionDistanceToleranceFactor = 0.1f;
  std::uint8_t backgroundColor[3] = {255, 255, 255};
};

class RotationWarpTrafo {
public:
  enum PointVisibility : std::int32_t { occludedC = 0, visibleC = 1, outsideImageC = 2 };

  RotationWarpTrafo();
  RotationWarpTrafo(const RotationWarpTrafo&) = delete;
  RotationWarpTrafo& operator=(const RotationWarpTrafo&) = delete;
  ~RotationWarpTrafo();

  // The first call reads the files and builds the pipeline; later calls
  // are ignored. A failed first call leaves the warp unconfigured.
  void update(const RotationWarpParameters& parametersA);
  bool isInitialized() const;

  void createWarpedImage(const wtimg::Image& probeA, wtimg::Image& outputA, const kqegm::MatchGraph2D& graphA,
                         std::vector<wtimg::Point2DT<int>>& nodePositionsA, const RotationWarpPose* poseA);
  void createWarpedImage(const wtimg::Image& probeA, wtimg::Image& outputA, const kqegm::MatchGraph2D& graphA,
                         const RotationWarpPose* poseA);

  // Mode 3 only: the model's points and texture coordinates; null clears them.
  void setDepthModel(const Points* pointsA);
  // The grey depth image of the last render (fractions of the current pose).
  void createDepthImage(wtimg::Image& imageA);

  // Model points read (N), and the per-point visibility of the last warp.
  std::uint32_t numberOfModelPoints() const;
  const std::vector<PointVisibility>& pointVisibility() const;
  float maxOcclusionDistance() const;

private:
  struct Pipeline;
  std::unique_ptr<Pipeline> pipelineM;
};

}  // namespace kqvut
