/*
 * Draws one textured mesh off screen and gives back its colour picture and a grey depth image.
 * Mesh data runs from the smoother through the transform filter, mapper and actor to the renderer
 * and window, where colours and depths are read; the texture image joins at the actor. The mesh
 * must be connected before the model transform is set, because centring measures its points. The
 * image size must be set before the depths are read. The current pose supplies the choice of
 * material and the depth fractions.
 */
#include "RenderPipeline.h"

#include "VtkSupport.h"
#include "ZBufferGreyScale.h"

#include "CvaImage/Image.h"
#include "Matrix/Matrix"

#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkFloatArray.h>
#include <vtkMatrix4x4.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkSmoothPolyDataFilter.h>
#include <vtkTexture.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>
#include <vtkWindowToImageFilter.h>

#include <new>
#include <string>

namespace kqvut {

namespace {

constexpr const char* revisionC = "$Revision: 1.43 $";


}  // namespace

RenderPipeline::RenderPipeline(const PipelineSettings& settingsA)
    : settingsM(settingsA), smootherM(vtkSmoothPolyDataFilter::New()),
      transformFilterM(vtkTransformPolyDataFilter::New()), modelTransformM(vtkTransform::New()),
      centringTransformM(vtkTransform::New()), inputMatrixM(vtkMatrix4x4::New()), mapperM(vtkPolyDataMapper::New()),
      textureM(vtkTexture::New()), actorM(vtkActor::New()), rendererM(vtkRenderer::New()),
      windowM(vtkRenderWindow::New()), windowToImageM(vtkWindowToImageFilter::New()), zBufferM(vtkFloatArray::New()) {
  poseM = defaultPoseM;
  smootherM->SetNumberOfIterations(int(settingsM.smoothIterations));
  modelTransformM->Identity();
  // With PostMultiply each further matrix acts after those already held, so a centring translation
  // concatenated last moves points that are already transformed. The mode is set once here, and
  // the methods that rebuild the transform rely on it.
  modelTransformM->PostMultiply();
  transformFilterM->SetInputConnection(smootherM->GetOutputPort());
  transformFilterM->SetTransform(modelTransformM);
  mapperM->SetScalarModeToUseCellData();
  mapperM->SetInputConnection(transformFilterM->GetOutputPort());
  textureM->InterpolateOn();
  textureM->SetInputConnection(textureSourceM.GetOutputPort());
  actorM->SetMapper(mapperM);
  vtkProperty* property = actorM->GetProperty();
  // VTK's own ambient and diffuse values are saved before the textured ones overwrite them;
  // setPose needs them when the texture is switched off.
  untexturedAmbientM = property->GetAmbient();
  untexturedDiffuseM = property->GetDiffuse();
  property->SetSpecular(0.0);
  actorM->SetTexture(textureM);
  property->SetAmbient(texturedAmbientM);
  property->SetDiffuse(texturedDiffuseM);
  property->SetInterpolation(settingsM.interpolation);
  if (settingsM.resetCameraOnUnitSquare) {
    const double bounds[6] = {0, 1, 0, 1, -1.2, 1.2};
    rendererM->ResetCamera(bounds);
  }
  rendererM->GetActiveCamera()->ParallelProjectionOn();
  // ResetCamera sets a parallel scale of its own, so this has to follow it. The scale is half the
  // visible height in world units: an imageScale of 1 gives 0.5, which shows a height of 1, the
  // side of the unit square.
  rendererM->GetActiveCamera()->SetParallelScale(settingsM.imageScale * 0.5);
  rendererM->SetBackground(settingsM.background[0] / 255.0, settingsM.background[1] / 255.0,
                           settingsM.background[2] / 255.0);
  rendererM->AddActor(actorM);
  windowM->OffScreenRenderingOn();
  // One sample per pixel, so that the z-buffer holds the surface's own depths.
  windowM->SetMultiSamples(0);
  windowM->AddRenderer(rendererM);
  windowToImageM->SetInput(windowM);
  windowToImageM->ReadFrontBufferOff();
  windowToImageM->SetInputBufferTypeToRGB();
  exportM.SetInput(windowToImageM->GetOutput());
}

RenderPipeline::~RenderPipeline() {
  // The export and texture source objects are members and outlive this body, so they are detached
  // before the filters they are connected to are released. Each Delete below drops only the
  // reference held here; VTK frees an object when its last reference goes.
  exportM.SetInput(nullptr);
  textureM->SetInputConnection(nullptr);
  windowM->RemoveRenderer(rendererM);
  rendererM->RemoveActor(actorM);
  zBufferM->Delete();
  windowToImageM->Delete();
  // Releases the window's graphics resources while the window object still exists.
  windowM->Finalize();
  windowM->Delete();
  rendererM->Delete();
  actorM->Delete();
  textureM->Delete();
  mapperM->Delete();
  inputMatrixM->Delete();
  centringTransformM->Delete();
  modelTransformM->Delete();
  transformFilterM->Delete();
  smootherM->Delete();
}

void RenderPipeline::setPose(const RotationWarpPose* poseA) {
  const RotationWarpPose& pose = poseA ? *poseA : defaultPoseM;
  // Checked before anything is stored, so a refused pose leaves the former pose and material in
  // force.
  if (!ZBufferGreyScale::usable(pose.zBufferMinScalePoint, pose.zBufferMaxScalePoint))
    detail::raise("RendererImpl::setPose: the depth fractions " + std::to_string(pose.zBufferMinScalePoint) +
                      " and " + std::to_string(pose.zBufferMaxScalePoint) + " must differ and be finite", revisionC);
  poseM = pose;
  vtkProperty* property = actorM->GetProperty();
  if (poseM.textureOn) {
    actorM->SetTexture(textureM);
    property->SetAmbient(texturedAmbientM);
    property->SetDiffuse(texturedDiffuseM);
  } else {
    actorM->SetTexture(nullptr);
    property->SetAmbient(untexturedAmbientM);
    property->SetDiffuse(untexturedDiffuseM);
  }
}

// Replaces the whole model transform instead of adding to it. A mesh must already be connected,
// since centerModel runs the filters on it.
void RenderPipeline::setTransformMatrix(const wtmtx::Matrix& matrixA) {
  functionsM.convertHomMatrix(matrixA, inputMatrixM);
  modelTransformM->Identity();
  modelTransformM->Concatenate(inputMatrixM);
  centerModel();
  modelTransformM->Update();
}

void RenderPipeline::getTransformMatrix(wtmtx::Matrix& matrixA) {
  modelTransformM->Update();
  functionsM.convertHomMatrix(modelTransformM->GetMatrix(), matrixA);
}

// Shifts the transformed points so that their mean falls back on that of the unsmoothed input
// mesh. With means of (0.5, 0.5, 0) before and (0.7, 0.4, 0.1) after, the translation is (-0.2,
// 0.1, -0.1).
void RenderPipeline::centerModel() {
  // Brings the output up to date with the transform as it stands, still without the translation; a
  // stale output would give the wrong shift.
  transformFilterM->Update();
  double before[3], after[3];
  vtkPolyData* input = vtkPolyData::SafeDownCast(smootherM->GetInput());
  detail::meanOf(input ? input->GetPoints() : nullptr, before);
  detail::meanOf(transformFilterM->GetOutput()->GetPoints(), after);
  centringTransformM->Identity();
  centringTransformM->Translate(before[0] - after[0], before[1] - after[1], before[2] - after[2]);
  centringTransformM->Update();
  modelTransformM->Concatenate(centringTransformM->GetMatrix());
}

void RenderPipeline::applyPoseRotation() {
  modelTransformM->Identity();
  // A pose that keeps the original orientation leaves the identity, without any centring.
  if (!poseM.keepOriginalPose) {
    const double angles[3] = {poseM.xAngle, poseM.yAngle, poseM.zAngle};
    for (int axis = 0; axis < 3; ++axis) {
      centringTransformM->Identity();
      // The comparisons build the unit axis, (0, 1, 0) for axis 1, and the angle is in degrees.
      // The turns act in the order x, y, z, each about a fixed axis.
      centringTransformM->RotateWXYZ(angles[axis], axis == 0, axis == 1, axis == 2);
      centringTransformM->Update();
      // Passing the matrix copies its values. Concatenating the transform itself would keep a link
      // to it, and the next Identity() would then alter the rotation already added.
      modelTransformM->Concatenate(centringTransformM->GetMatrix());
    }
    centerModel();
  }
  modelTransformM->Update();
}

void RenderPipeline::setInputMesh(vtkAlgorithmOutput* meshA) {
  if (meshA == nullptr)
    smootherM->RemoveAllInputConnections(0);
  else {
    smootherM->SetInputConnection(meshA);
    smootherM->UpdateInformation();
    // Runs the mesh filter at once, so that its points are there when centerModel asks for them.
    smootherM->GetInputAlgorithm()->Update();
  }
}

void RenderPipeline::setTextureImage(const wtimg::Image& textureA) { textureSourceM.SetInput(textureA); }

void RenderPipeline::setImageSize(unsigned widthA, unsigned heightA) {
  widthM = widthA;
  heightM = heightA;
  windowM->SetSize(int(widthA), int(heightA));
}

void RenderPipeline::render() { windowM->Render(); }

void RenderPipeline::modifyImageExportFilter(const char* classA, const char* functionA) {
  try {
    // Marking both as modified forces a fresh capture; the filter could otherwise count as up to
    // date and keep the picture of an earlier render. Only a failed allocation is translated
    // below, other exceptions pass through unchanged.
    windowM->Modified();
    windowToImageM->Modified();
    windowToImageM->Update();
  } catch (const std::bad_alloc&) {
    detail::raise(std::string(classA) + "::modifyImageExportFilter(): can't allocated new window\n", revisionC,
                  functionA);
  }
}

const float* RenderPipeline::readZBuffer() {
  // The corners are inclusive, hence the - 1: a 640 x 480 image reads columns 0..639 and rows
  // 0..479. The pointer returned belongs to zBufferM and should not be kept beyond the next read.
  windowM->GetZbufferData(0, 0, int(widthM) - 1, int(heightM) - 1, zBufferM);
  zBufferM->Modified();
  return zBufferM->GetPointer(0);
}

void RenderPipeline::createDepthImage(wtimg::Image& imageA) {
  // Fetches the depths itself, so the scene must have been rendered at the current size
  // beforehand.
  const float* z = readZBuffer();
  imageA.reallocate(widthM, heightM, 1, wtimg::channelSequenceGray, wtimg::dataOrderPixel);
  ZBufferGreyScale(poseM.zBufferMinScalePoint, poseM.zBufferMaxScalePoint)
      .apply(z, widthM, heightM, imageA.bytePixelPtr());
}

void RenderPipeline::setAmbient(float coefficientA) {
  actorM->GetProperty()->SetAmbient(coefficientA);
  // Both stored values change too, because setPose writes one of them back to the property on
  // every call.
  texturedAmbientM = untexturedAmbientM = coefficientA;
}

}  // namespace kqvut
