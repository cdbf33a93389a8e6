/*
 * Draws a mesh through a RenderPipeline and then works out which mesh points are visible in that
 * picture. init must come first, as it creates the pipeline and the coordinate converter that
 * rendering relies on. A render sets size, texture, mesh and camera, draws, exports the picture
 * and compares the projected points with the z-buffer of the same draw. The mesh is attached to
 * the pipeline for the duration of one call.
 */
#include "VrmlRendererImpl.h"

#include "RenderPipeline.h"
#include "VtkSupport.h"

#include "CvaImage/Image.h"
#include "EGM/DepthImage.h"

#include <vtkCamera.h>
#include <vtkCoordinate.h>
#include <vtkDataSet.h>
#include <vtkPolyData.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkSmoothPolyDataFilter.h>

#include <cmath>
#include <memory>

namespace kqvut {

namespace {
constexpr const char* revisionC = "$Revision: 1.43 $";
}  // namespace

VrmlRendererImpl::VrmlRendererImpl() = default;

VrmlRendererImpl::~VrmlRendererImpl() {
  // Null when init was never called.
  if (coordinateM) coordinateM->Delete();
}

void VrmlRendererImpl::init(const VrmlRendererParameters& parametersA) {
  // A later call leaves the first call's parameters in force; the new ones are not copied.
  if (!pipelineM) {
    parametersM = parametersA;
    PipelineSettings settings;
    settings.smoothIterations = parametersM.numberOfSmoothIterations;
    settings.interpolation = 1;
    settings.imageScale = parametersM.imageScale;
    for (int i = 0; i < 3; ++i) settings.background[i] = parametersM.backgroundColor[i];
    settings.resetCameraOnUnitSquare = false;
    pipelineM = std::make_unique<RenderPipeline>(settings);
    coordinateM = vtkCoordinate::New();
  }
  initializedM = true;
}

void VrmlRendererImpl::createRenderImage(const wtimg::Image& textureA, vtkPolyData* meshA, const wtmtx::Matrix&,
                                         wtimg::Image& resultA, kqegm::DepthImage*& depthImageA,
                                         const RotationWarpPose* poseA, wtimg::Image* greyDepthA) {
  if (!pipelineM)
    detail::raise("VrmlRendererImpl::createRenderImage: not initialised", revisionC);
  RenderPipeline& pipeline = *pipelineM;
  const unsigned w = resultA.width(), h = resultA.height();
  pipeline.setPose(poseA);
  pipeline.setImageSize(w, h);
  pipeline.setTextureImage(textureA);
  pipeline.smoother()->SetInputData(meshA);
  try {
    pipeline.setImageSize(w, h);
    double bounds[6];
    meshA->GetBounds(bounds);
    vtkRenderer* renderer = pipeline.renderer();
    renderer->ResetCamera(bounds);
    renderer->ResetCameraClippingRange(bounds);
    // Must follow ResetCamera, which sets a parallel scale of its own from the bounds.
    renderer->GetActiveCamera()->SetParallelScale(pipeline.imageScale() * 0.5);
    renderer->GetActiveCamera()->ParallelProjectionOn();
    pipeline.render();
    // Named as callers and logs know it.
    pipeline.modifyImageExportFilter("VrmlRendererImpl", "kqvut::VrmlRendererImpl::modifyImageExportFilter");
    pipeline.exportPicture(resultA);
    if (greyDepthA) pipeline.createDepthImage(*greyDepthA);
    // Reads the z-buffer of the render above, so it has to run while that picture and camera are
    // still current.
    depthImageA = extractDepthImage(meshA).release();
  } catch (...) {
    // The pipeline must not keep the caller's mesh after a failure either; renderCountM then stays
    // unchanged.
    pipeline.setInputMesh(nullptr);
    throw;
  }
  pipeline.setInputMesh(nullptr);
  ++renderCountM;
}

std::unique_ptr<kqegm::DepthImage> VrmlRendererImpl::extractDepthImage(vtkDataSet* meshA) {
  RenderPipeline& pipeline = *pipelineM;
  const unsigned w = pipeline.width(), h = pipeline.height();
  const std::size_t n = std::size_t(w) * h;
  vtkRenderer* renderer = pipeline.renderer();
  coordinateM->SetViewport(renderer);
  coordinateM->SetCoordinateSystemToWorld();
  double bounds[6];
  meshA->GetBounds(bounds);
  auto valid = std::make_unique<unsigned char[]>(n);
  auto xs = std::make_unique<float[]>(n);
  auto ys = std::make_unique<float[]>(n);
  auto zs = std::make_unique<float[]>(n);
  for (std::size_t i = 0; i < n; ++i) valid[i] = 0, xs[i] = ys[i] = 0.0f, zs[i] = float(bounds[4]);
  const float* zBuffer = pipeline.readZBuffer();
  // The margin shrinks as the picture grows. With factor 1 and 200 x 200 pixels it is 0.005: over
  // a surface seen at 0.5, depth 0.503 passes and 0.506 is dropped.
  const double tolerance = parametersM.zBufferToleranceFactor / std::sqrt(double(n));
  double p[3];
  for (vtkIdType i = 0; i < meshA->GetNumberOfPoints(); ++i) {
    meshA->GetPoint(i, p);
    coordinateM->SetValue(p);
    const int* display = coordinateM->GetComputedDisplayValue(renderer);
    const int ix = display[0], iy = display[1];
    // Points that project outside the picture would index outside the z-buffer and the arrays.
    if (ix < 0 || iy < 0 || ix >= int(w) || iy >= int(h)) continue;
    double view[3] = {p[0], p[1], p[2]};
    renderer->WorldToView(view[0], view[1], view[2]);
    // The view depth runs 0 (near) .. 1 (far), as the z-buffer does.
    const double depth = view[2];
    // A pixel whose centre shows no surface (the cleared depth 1) keeps no
    // point: else points behind the silhouette would pass the test.
    const float seen = zBuffer[std::size_t(iy) * w + std::size_t(ix)];
    if (seen >= 1.0f || depth - tolerance > seen) continue;
    // Display rows count from the bottom, image rows from the top: with h 100, iy 0 lands in row
    // 99. When two points pass for one pixel, the later one in mesh order stands.
    const std::size_t pixel = std::size_t(h - 1 - unsigned(iy)) * w + unsigned(ix);
    valid[pixel] = 1;
    // y and z change sign: mesh point (1, 2, 3) is stored as (1, -2, -3).
    xs[pixel] = float(p[0]);
    ys[pixel] = float(-p[1]);
    zs[pixel] = float(-p[2]);
  }
  return std::make_unique<kqegm::DepthImage>(w, h, valid.release(), xs.release(), ys.release(), zs.release());
}

}  // namespace kqvut
