// The VTK side of VrmlImporter: the render pipeline with Gouraud shading and
// a camera fitted to the mesh bounds, drawing a VRML mesh as read, and the
// depth image of the mesh points visible in the picture. Failures throw
// kqxcp::Exception. One caller at a time.
#pragma once

#include "VtkUtil/RotationWarpPose.h"

#include <cstdint>
#include <memory>
#include <string>

class vtkCoordinate;
class vtkDataSet;
class vtkPolyData;

namespace wtimg {
class Image;
}
namespace wtmtx {
class Matrix;
}
namespace kqegm {
class DepthImage;
}

namespace kqvut {

class RenderPipeline;

struct VrmlRendererParameters {
  std::string depthModelFile;
  std::string landmarkFile;
  std::string neighborFile;
  std::uint32_t numberOfLandmarks = 61;
  bool frontalTriangulation = false;
  bool separateBackground = false;
  std::uint32_t numberOfSmoothIterations = 50;
  double backgroundDepth = 0.0;
  double backgroundPlaneScale = 0.0;
  // Height of the viewed region; the camera's parallel scale is half of it.
  double imageScale = 1.0;
  // Visibility tolerance of the depth extraction, per 1 / sqrt(pixels).
  float zBufferToleranceFactor = 1.0f;
  bool detectOcclusion = true;
  bool useLandmarkDepthOfModel = false;
  std::uint32_t numberOfOcclusionSmoothStep = 6;
  std::uint32_t numberOfBackgroundSmoothStep = 6;
  std::uint32_t occlusionSmoothWidth = 9;
  std::uint32_t backgroundSmoothWidth = 9;
  float occlusionDistanceSmoothStep = 3.0f;
  float occlusionDistanceToleranceFactor = 0.1f;
  std::uint8_t backgroundColor[3] = {255, 255, 255};
  std::uint32_t landmarkCount = 0;
};

class VrmlRendererImpl {
public:
  VrmlRendererImpl();
  VrmlRendererImpl(const VrmlRendererImpl&) = delete;
  VrmlRendererImpl& operator=(const VrmlRendererImpl&) = delete;
  ~VrmlRendererImpl();

  void init(const VrmlRendererParameters& parametersA);
  bool isInitialized() const { return initializedM; }
  // The picture of the mesh at the result image's size into resultA and a
  // new depth image (owned by the caller) into depthImageA; the transform
  // is not used.
  void createRenderImage(const wtimg::Image& textureA, vtkPolyData* meshA, const wtmtx::Matrix& transformA,
                         wtimg::Image& resultA, kqegm::DepthImage*& depthImageA,
                         const RotationWarpPose* poseA = nullptr, wtimg::Image* greyDepthA = nullptr);
  unsigned renderCount() const { return renderCountM; }

private:
  std::unique_ptr<kqegm::DepthImage> extractDepthImage(vtkDataSet* meshA);

  VrmlRendererParameters parametersM;
  std::unique_ptr<RenderPipeline> pipelineM;
  vtkCoordinate* coordinateM = nullptr;
  bool initializedM = false;
  unsigned renderCountM = 0;
};

}  // namespace kqvut
