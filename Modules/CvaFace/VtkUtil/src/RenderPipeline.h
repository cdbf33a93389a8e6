// The VTK pipeline both renderer implementations share: smoothing, model
// transform with centring, textured actor, parallel camera, off-screen window,
// picture export and z-buffer read-back. Owns every VTK object it creates
// and releases them in its destructor. Failures throw kqxcp::Exception.
// One caller at a time; not copyable.
#pragma once

#include "VtkUtil/ExportImage.h"
#include "VtkUtil/Functions.h"
#include "VtkUtil/ImportImage.h"
#include "VtkUtil/RotationWarpPose.h"

#include <cstdint>
#include <vector>

class vtkActor;
class vtkAlgorithmOutput;
class vtkFloatArray;
class vtkMatrix4x4;
class vtkPolyDataMapper;
class vtkRenderWindow;
class vtkRenderer;
class vtkSmoothPolyDataFilter;
class vtkTexture;
class vtkTransform;
class vtkTransformPolyDataFilter;
class vtkWindowToImageFilter;

namespace wtimg {
class Image;
}
namespace wtmtx {
class Matrix;
}

namespace kqvut {

struct PipelineSettings {
  unsigned smoothIterations = 50;
  // 1 Gouraud, 2 Phong.
  int interpolation = 1;
  double imageScale = 1.0;
  std::uint8_t background[3] = {255, 255, 255};
  // Camera reset on the unit square (x, y 0..1, z -1.2..1.2) at creation.
  bool resetCameraOnUnitSquare = true;
};

class RenderPipeline {
public:
  explicit RenderPipeline(const PipelineSettings& settingsA);
  RenderPipeline(const RenderPipeline&) = delete;
  RenderPipeline& operator=(const RenderPipeline&) = delete;
  ~RenderPipeline();

  // The current pose becomes *poseA or the default pose; texture and
  // material follow its textureOn. Fractions that give no depth line
  // (equal or not finite) are refused.
  void setPose(const RotationWarpPose* poseA);
  const RotationWarpPose& pose() const { return poseM; }
  // Model transform = the converted matrix, then the centring translation.
  void setTransformMatrix(const wtmtx::Matrix& matrixA);
  void getTransformMatrix(wtmtx::Matrix& matrixA);
  void applyPoseRotation();
  // The smoother's input: a mesh filter's output, or none.
  void setInputMesh(vtkAlgorithmOutput* meshA);
  void setTextureImage(const wtimg::Image& textureA);
  // Stores the size and sizes the window.
  void setImageSize(unsigned widthA, unsigned heightA);
  unsigned width() const { return widthM; }
  unsigned height() const { return heightM; }

  void render();
  // Marks window and picture filter modified; an allocation failure is
  // thrown as functionA's "can't allocated new window".
  void modifyImageExportFilter(const char* classA, const char* functionA);
  void exportPicture(wtimg::Image& imageA) { exportM.UpdateImage(imageA); }
  // The z-buffer of the current size, bottom row first (0 near .. 1 far).
  const float* readZBuffer();
  // The grey depth image of the z-buffer last read, w x h bytes.
  void createDepthImage(wtimg::Image& imageA);
  // Untextured and textured ambient become the coefficient.
  void setAmbient(float coefficientA);

  vtkRenderer* renderer() { return rendererM; }
  vtkRenderWindow* window() { return windowM; }
  vtkSmoothPolyDataFilter* smoother() { return smootherM; }
  vtkActor* actor() { return actorM; }
  vtkTexture* texture() { return textureM; }
  double imageScale() const { return settingsM.imageScale; }

private:
  void centerModel();

  PipelineSettings settingsM;
  RotationWarpPose defaultPoseM;
  RotationWarpPose poseM;
  vtkSmoothPolyDataFilter* smootherM;
  vtkTransformPolyDataFilter* transformFilterM;
  vtkTransform* modelTransformM;
  vtkTransform* centringTransformM;
  vtkMatrix4x4* inputMatrixM;
  vtkPolyDataMapper* mapperM;
  vtkTexture* textureM;
  vtkActor* actorM;
  vtkRenderer* rendererM;
  vtkRenderWindow* windowM;
  vtkWindowToImageFilter* windowToImageM;
  vtkFloatArray* zBufferM;
  ImportImage textureSourceM;
  ExportImage exportM;
  Functions functionsM;
  double untexturedAmbientM = 0;
  double untexturedDiffuseM = 0;
  double texturedAmbientM = 1.0;
  double texturedDiffuseM = 0.8;
  unsigned widthM = 0;
  unsigned heightM = 0;
};

}  // namespace kqvut
