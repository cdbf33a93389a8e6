// The VTK side of Renderer: the render pipeline, built once by init, and the
// lights set on it. Failures throw kqxcp::Exception. One caller at a time.
#pragma once

#include "VtkUtil/Renderer.h"

#include <memory>
#include <vector>

class vtkLight;

namespace kqvut {

class RenderPipeline;

class RendererImpl {
public:
  RendererImpl();
  RendererImpl(const RendererImpl&) = delete;
  RendererImpl& operator=(const RendererImpl&) = delete;
  ~RendererImpl();

  // Builds the pipeline on the first call only.
  void init(const RendererParameters& parametersA);
  bool isInitialized() const { return initializedM; }
  // Texture, depth model and transform are needed; the rest is optional.
  void createRenderImage(const wtimg::Image& textureA, Points& depthModelA, const wtmtx::Matrix& transformA,
                         wtimg::Image* resultA, const RotationWarpPose* poseA, wtimg::Image* depthA,
                         wtmtx::Matrix* transformOutA);
  // A light type outside 0..2 throws; the lights before it stay added.
  void setLights(const RenderLights& lightsA);
  unsigned renderCount() const { return renderCountM; }
  unsigned lightCount() const { return unsigned(lightsM.size()); }
  RenderPipeline& pipeline() { return *pipelineM; }

private:
  RendererParameters parametersM;
  std::unique_ptr<RenderPipeline> pipelineM;
  std::vector<vtkLight*> lightsM;
  bool initializedM = false;
  unsigned renderCountM = 0;
};

}  // namespace kqvut
