// Off-screen rendering of a textured depth model (Points) after a 4 x 4 model
// transform: the picture as a colour image of the texture's size and,
// optionally, a grey depth image read back from the z-buffer. The texture is
// padded to a square canvas and the results cropped back. The implementation
// (VTK pipeline and off-screen window) is re-created after a configurable
// number of renders, keeping the last lights. Needs an X display (DISPLAY):
// construction throws when none opens. Failures throw kqxcp::Exception,
// wrapped with the step that failed; a throw leaves the renderer usable.
// One caller at a time, and renders of different renderers must not overlap.
#pragma once

#include "VtkUtil/RotationWarpPose.h"
#include "Matrix/Matrix"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace wtimg {
class Image;
}

namespace kqvut {

class Points;
class RendererImpl;

struct RendererParameters {
  std::string depthModelFile;
  std::string landmarkFile;
  std::uint32_t numberOfDepthModelPoints = 7500;
  std::uint32_t numberOfLandmarks = 61;
  bool frontalTriangulation = false;
  bool separateBackground = false;
  std::uint32_t numberOfSmoothIterations = 50;
  bool usePhongShading = false;
  double backgroundDepth = 0.0;
  // Height of the viewed region; the camera's parallel scale is half of it.
  double imageScale = 1.0;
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
};

// Light i: lightTypes[i] (0 headlight, 1 scene light, 2 camera light),
// intensity intensities.value(i, 0), elevation directionAngles.value(0, i)
// and azimuth .value(1, i) in degrees, cone angle coneAngles.value(i, 0).
struct RenderLights {
  std::vector<int> lightTypes;
  wtmtx::Matrix intensities;
  wtmtx::Matrix directionAngles;
  wtmtx::Matrix coneAngles;
  float ambientLightingCoefficient = 0.0f;
  bool removePreviousLights = false;
};

class Renderer {
public:
  // maxRendersA: renders before the implementation is re-created (0: never).
  Renderer(unsigned maxRendersA, RendererParameters parametersA);
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;
  ~Renderer();

  // resultA becomes a W x H RGB image of the texture's size; depthA, when
  // given, a W x H grey image. A null depth model or transform is refused.
  void createRenderImage(const wtimg::Image& textureA, Points* depthModelA, const wtmtx::Matrix* transformA,
                         wtimg::Image& resultA, const RotationWarpPose* poseA = nullptr,
                         wtimg::Image* depthA = nullptr);
  void setLights(RenderLights lightsA);

  unsigned renderCount() const { return renderCountM; }
  void initRendererImpl();

private:
  void reallocateIfDue();

  std::unique_ptr<RendererImpl> rendererImplPtrM;
  std::unique_ptr<wtimg::Image> textureCanvasM;
  std::unique_ptr<wtimg::Image> colourCanvasM;
  std::unique_ptr<wtimg::Image> depthCanvasM;
  unsigned renderCountM = 0;
  unsigned maxNumberOfRenderedImagesBeforeReallocationM;
  RendererParameters parametersM;
  // The light records since the last one that removed earlier lights,
  // given again to a re-created implementation.
  std::vector<RenderLights> lightsM;
};

}  // namespace kqvut
