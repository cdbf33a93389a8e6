/*
 * Renders a mesh with its texture through one RenderPipeline and looks after the scene's lights.
 * init must run first, as it creates the pipeline that rendering and lighting need. For each
 * picture the pose, size, texture and mesh are set, then the transform, and only then is the scene
 * drawn and read back. The mesh stays connected just for the length of that call, while the lights
 * last until they are replaced or the object is destroyed.
 */
#include "RendererImpl.h"

#include "RenderPipeline.h"
#include "VtkSupport.h"

#include "CvaImage/Image.h"
#include "VtkUtil/Points.h"

#include <vtkDelaunay2D.h>
#include <vtkLight.h>
#include <vtkRenderer.h>

namespace kqvut {

namespace {
constexpr const char* revisionC = "$Revision: 1.43 $";
}  // namespace

RendererImpl::RendererImpl() = default;

RendererImpl::~RendererImpl() {
  // The pipeline is null if init never ran. Its renderer is still alive here, because members are
  // destroyed only after this body.
  if (pipelineM)
    for (vtkLight* light : lightsM) pipelineM->renderer()->RemoveLight(light);
  for (vtkLight* light : lightsM) light->Delete();
}

void RendererImpl::init(const RendererParameters& parametersA) {
  // A second call keeps the existing pipeline and ignores the new parameters.
  if (!pipelineM) {
    parametersM = parametersA;
    PipelineSettings settings;
    settings.smoothIterations = parametersM.numberOfSmoothIterations;
    settings.interpolation = parametersM.usePhongShading ? 2 : 1;
    settings.imageScale = parametersM.imageScale;
    for (int i = 0; i < 3; ++i) settings.background[i] = parametersM.backgroundColor[i];
    settings.resetCameraOnUnitSquare = true;
    pipelineM = std::make_unique<RenderPipeline>(settings);
  }
  initializedM = true;
}

void RendererImpl::createRenderImage(const wtimg::Image& textureA, Points& depthModelA,
                                     const wtmtx::Matrix& transformA, wtimg::Image* resultA,
                                     const RotationWarpPose* poseA, wtimg::Image* depthA,
                                     wtmtx::Matrix* transformOutA) {
  if (!pipelineM)
    detail::raise("RendererImpl::createRenderImage: not initialised",
                  revisionC);
  RenderPipeline& pipeline = *pipelineM;
  // Only the pose's texture switch and depth fractions take effect in this method; the model is
  // placed by transformA, not by the pose angles.
  pipeline.setPose(poseA);
  pipeline.setImageSize(textureA.width(), textureA.height());
  pipeline.setTextureImage(textureA);
  // Has to come before setTransformMatrix, which measures the mesh's points to centre it.
  pipeline.setInputMesh(depthModelA.getDelaunay()->GetOutputPort());
  try {
    pipeline.setTransformMatrix(transformA);
    pipeline.setImageSize(textureA.width(), textureA.height());
    pipeline.render();
    // The matrix handed out includes the centring translation, so it can differ from transformA.
    if (transformOutA) pipeline.getTransformMatrix(*transformOutA);
    if (resultA) {
      // Named as callers and logs know it.
      pipeline.modifyImageExportFilter("RendererImpl", "kqvut::RendererImpl::modifyImageExportFilter");
      pipeline.exportPicture(*resultA);
    }
    if (depthA) pipeline.createDepthImage(*depthA);
  } catch (...) {
    // Disconnects the mesh on failure as well, so that the pipeline does not hold on to the
    // caller's filter after the call.
    pipeline.setInputMesh(nullptr);
    throw;
  }
  pipeline.setInputMesh(nullptr);
  ++renderCountM;
}

void RendererImpl::setLights(const RenderLights& lightsA) {
  if (!pipelineM)
    detail::raise("RendererImpl::setLights: not initialised", revisionC);
  vtkRenderer* renderer = pipelineM->renderer();
  if (lightsA.removePreviousLights) {
    for (vtkLight* light : lightsM) {
      // The renderer holds a reference of its own, so a light has to be taken out of it as well as
      // released here.
      renderer->RemoveLight(light);
      light->Delete();
    }
    lightsM.clear();
  }
  for (std::size_t i = 0; i < lightsA.lightTypes.size(); ++i) {
    const unsigned index = unsigned(i);
    const int type = lightsA.lightTypes[i];
    if (type < 0 || type > 2)
      detail::raise("\tunknown render light type\n", revisionC);
    // Read every value before the light exists, so that a missing entry adds none.
    const double elevation = lightsA.directionAngles.value(0, index);
    const double azimuth = lightsA.directionAngles.value(1, index);
    const double intensity = lightsA.intensities.value(index, 0);
    const double cone = lightsA.coneAngles.value(index, 0);
    vtkLight* light = vtkLight::New();
    // Type 0 shines from the camera, type 1 stays fixed in world coordinates, and type 2 is placed
    // relative to the camera and moves with it.
    if (type == 0) {
      light->SetLightType(VTK_LIGHT_TYPE_HEADLIGHT);
    } else if (type == 1) {
      light->SetTransformMatrix(nullptr);
      light->SetLightType(VTK_LIGHT_TYPE_SCENE_LIGHT);
    } else {
      light->SetLightType(VTK_LIGHT_TYPE_CAMERA_LIGHT);
    }
    // The angles are in degrees and put the light on the unit sphere, aimed at the origin:
    // elevation 0 with azimuth 90 gives the position (1, 0, 0).
    light->SetDirectionAngle(elevation, azimuth);
    light->SetIntensity(intensity);
    light->SetConeAngle(cone);
    renderer->AddLight(light);
    // Keeps the reference obtained from New, which is given up in the destructor or when previous
    // lights are removed.
    lightsM.push_back(light);
  }
  renderer->SetTwoSidedLighting(0);
  // Applies to the whole surface, textured or not, and replaces the former coefficient even when
  // the lights are only added to.
  pipelineM->setAmbient(lightsA.ambientLightingCoefficient);
}

}  // namespace kqvut
