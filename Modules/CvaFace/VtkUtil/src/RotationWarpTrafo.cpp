/*
 * Warps a probe image onto a 3D face model and renders it in another pose with VTK. Model
 * landmarks and mesh are fitted to the nodes of the probe's graph; the mesh takes its texture
 * coordinates from where it then lies over the probe, and is turned to frontal and on to the
 * target pose. One Pipeline object holds the VTK filter chain: its constructor connects the stages
 * once, and a warp then sets only transforms, points and sizes, which VTK carries downstream.
 * update must come before createWarpedImage, and createDepthImage reads the frame that the latest
 * warp left behind. A pipeline set up for outside models takes its mesh through setDepthModel
 * instead of from files and refuses to warp.
 */
#include "VtkUtil/RotationWarpTrafo.h"

#include "ModelFile.h"
#include "NeighborTable.h"
#include "VtkSupport.h"
#include "ZBufferGreyScale.h"

#include "Command/ScriptKey.h"
#include "CvaImage/ByteImage.h"
#include "CvaImage/IppImage.h"
#include "EGM/MatchGraph2D.h"
#include "VtkUtil/ExportImage.h"
#include "VtkUtil/ImportImage.h"
#include "VtkUtil/Points.h"
#include "core/Notification.h"
#include "core/StringUtils.h"

#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkCubeSource.h>
#include <vtkDelaunay2D.h>
#include <vtkFloatArray.h>
#include <vtkGeometryFilter.h>
#include <vtkGlyph3D.h>
#include <vtkImageLuminance.h>
#include <vtkLandmarkTransform.h>
#include <vtkLinearTransform.h>
#include <vtkLookupTable.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkSmartPointer.h>
#include <vtkSmoothPolyDataFilter.h>
#include <vtkTextureMapToPlane.h>
#include <vtkTexture.h>
#include <vtkThinPlateSplineTransform.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>
#include <vtkWindowToImageFilter.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <string>

namespace kqvut {

namespace {

constexpr const char* revisionC = "$Revision: 1.1 $";
constexpr double degreesPerRadianC = 57.29577866666166;
// Eyes and mouth among the model landmarks.
constexpr vtkIdType leftEyeC = 0, rightEyeC = 1, mouthC = 45;
// World units along z, towards the camera. A marker cube reaches only 0.016 / 2 = 0.008 from its
// centre, so a shift of 0.05 lifts the whole cube off its landmark.
constexpr double markerDepthOffsetC = 0.05;
constexpr double markerScaleC = 0.016;

template <class T>
vtkSmartPointer<T> make() {
  return vtkSmartPointer<T>::New();
}


// The main, depth and distance renderers all get their camera here. smoothWarpedImage masks the
// main image with pixels of the distance pass, so the views must stay identical.
void setCamera(vtkRenderer* rendererA, double imageScaleA) {
  // The unit square in x and y is the image area. The z range sets the clipping planes, and with
  // them the scale of the z-buffer values, so a fitted mesh has to stay near -1.2 to 1.2 to be
  // drawn whole.
  const double bounds[6] = {0, 1, 0, 1, -1.2, 1.2};
  rendererA->ResetCamera(bounds);
  rendererA->GetActiveCamera()->ParallelProjectionOn();
  // VTK's parallel scale is half the visible height. An imageScaleA of 1 gives 0.5, so y from 0 to
  // 1 fills the window; a value of 2 shows twice the height and the face at half the size.
  rendererA->GetActiveCamera()->SetParallelScale(imageScaleA * 0.5);
}

// The size is left open here: warp and detectOcclusion set it from the probe before they render.
vtkSmartPointer<vtkRenderWindow> offScreenWindow(vtkRenderer* rendererA) {
  auto window = make<vtkRenderWindow>();
  window->OffScreenRenderingOn();
  // One sample per pixel, so that the z-buffer holds the surface's own depths.
  window->SetMultiSamples(0);
  window->AddRenderer(rendererA);
  return window;
}

// Joins the filter to an upstream port, so a later change of the transform or of any earlier stage
// makes it run again on the next Update.
vtkSmartPointer<vtkTransformPolyDataFilter> transformFilter(vtkAbstractTransform* transformA,
                                                            vtkAlgorithmOutput* inputA) {
  auto filter = make<vtkTransformPolyDataFilter>();
  filter->SetTransform(transformA);
  filter->SetInputConnection(inputA);
  return filter;
}

// For point sets held by the pipeline itself, with no filter before them. Whoever changes such
// points must call Modified on them, or the filter keeps its old output.
vtkSmartPointer<vtkTransformPolyDataFilter> transformFilter(vtkAbstractTransform* transformA, vtkPolyData* inputA) {
  auto filter = make<vtkTransformPolyDataFilter>();
  filter->SetTransform(transformA);
  filter->SetInputData(inputA);
  return filter;
}

// In post-multiply mode the calls take effect in the order in which they are written: Scale, then
// RotateX scales first. Identity clears the matrix but not this mode, so the setters below can
// start afresh with Identity alone.
vtkSmartPointer<vtkTransform> postMultiplying() {
  auto transform = make<vtkTransform>();
  transform->PostMultiply();
  transform->Identity();
  return transform;
}

// An actor of the mapper: no specular light, Gouraud shading.
vtkSmartPointer<vtkActor> gouraudActor(vtkPolyDataMapper* mapperA, double ambientA, double diffuseA) {
  auto actor = make<vtkActor>();
  actor->SetMapper(mapperA);
  vtkProperty* property = actor->GetProperty();
  property->SetSpecular(0.0);
  property->SetInterpolationToGouraud();
  property->SetAmbient(ambientA);
  property->SetDiffuse(diffuseA);
  return actor;
}

// Expects x, y, z triples. Values after the last full triple are dropped (7 floats give 2 points),
// and an empty vector gives an empty point set.
vtkSmartPointer<vtkPoints> pointsOf(const std::vector<float>& xyzA) {
  auto points = make<vtkPoints>();
  points->SetDataTypeToFloat();
  points->SetNumberOfPoints(vtkIdType(xyzA.size() / 3));
  for (std::size_t i = 0; i < xyzA.size() / 3; ++i) points->SetPoint(vtkIdType(i), &xyzA[3 * i]);
  return points;
}

// One rounding rule for both uses: finding a mesh point's z-buffer pixel and writing out node
// positions.
int pixelOf(double valueA) { return kqutl::pixelRound(valueA); }

}  // namespace

// All state of one configured warp. The filters refer to the point sets and transforms by pointer,
// so these objects are refilled in place and not replaced after construction; a new object would
// leave the connected filters on the old one.
struct RotationWarpTrafo::Pipeline {
  explicit Pipeline(const RotationWarpParameters& parametersA);
  ~Pipeline();

  bool externModel() const { return parametersM.modelAdaptionMode == externModelWithExternTextureMapC; }
  bool separateBackground() const { return parametersM.backgroundMode == separateRotatedBgrC; }
  int mode() const { return parametersM.modelAdaptionMode; }

  void initPipeline();
  void initLandmarkData();
  void initTransforms();
  void initMeshFilters();
  void initActor();
  void initRenderer();
  void importModelFiles();
  void initBackgroundPlane();
  void connectLandmarkPipeline();
  void connectModelPipeline();
  void initDepthPass();
  void initOcclusionDetection();
  void initLandmarkMarkers();

  void warp(const wtimg::Image& probeA, wtimg::Image& outputA, const kqegm::MatchGraph2D& graphA,
            std::vector<wtimg::Point2DT<int>>& nodePositionsA, const RotationWarpPose* poseA);
  void setPose(const RotationWarpPose* poseA);
  void setProbePoseTransform(double aA, double bA, double cA, double sxA, double syA, double szA);
  void setProbeLandmarks(const wtimg::Image& probeA, const kqegm::MatchGraph2D& graphA);
  void computeLandmarkScales(double& sxA, double& syA, double& sA);
  double alignEyeLine();
  void updateLandmarkFit(vtkAbstractTransform* fitA);
  void setFrontalTransform(double dA, double aA, double bA, double cA);
  void setTargetPoseTransform();
  void updateLandmarkMarkers();
  void detectOcclusion();
  void updateWarpedNodePositions(std::size_t countA);
  void modifyImageExportFilter();
  void smoothWarpedImage(wtimg::Image& outputA);
  void backgroundMask(vtkRenderWindow* windowA);

  RotationWarpParameters parametersM;
  // Used when warp gets no pose; nothing changes it after construction.
  RotationWarpPose defaultPoseM;
  // Copy of the pose of the latest warp. createDepthImage still reads its scale points after the
  // warp has returned.
  RotationWarpPose poseM;
  // Size of the latest probe, which is also the size of the render windows, the z-buffer and the
  // masks.
  unsigned widthM = 256, heightM = 256;
  // Set from the depth model file, and the length of the per-point arrays below. It stays 0 for
  // outside models.
  std::uint32_t pointCountM = 0;
  std::unique_ptr<NeighborTable> neighborsM;
  // One entry per model point, rewritten by each detectOcclusion; empty when occlusion detection
  // is off.
  std::vector<PointVisibility> visibilityM;
  std::vector<std::uint16_t> nearestVisibleM;
  // In pixels of the output width, over the occluded points of the latest warp. It sets the grey
  // scale of the distance image.
  float maxOcclusionDistanceM = 0;
  std::vector<wtimg::Point2DT<int>> warpedNodesM;
  wtimg::ByteImage distanceImageM{1, 1, 0, 0, nullptr, wtimg::unitNone, 0, 0};
  // Selects the pixels that smoothing may replace. It first holds the background, then is
  // overwritten in each occlusion pass.
  wtimg::ByteImage maskM{1, 1, 0, 0, nullptr, wtimg::unitNone, 0, 0};
  wtimg::ByteImage workM{1, 1, 0, 0, nullptr, wtimg::unitNone, 0, 0};
  // The lighting a new actor has by default, kept so that setPose can restore it when the texture
  // is switched off.
  double untexturedAmbientM = 0, untexturedDiffuseM = 0;
  static constexpr double texturedAmbientC = 1.0, texturedDiffuseC = 0.8;

  // The image adapters are declared before the VTK objects, so they are destroyed after them.
  ImportImage textureSourceM;
  ExportImage mainExportM;
  ExportImage distanceExportM;

  vtkSmartPointer<vtkPoints> modelLandmarksM, probeLandmarksM, modelPointsM, landmarkSourceM, landmarkTargetM;
  vtkSmartPointer<vtkPolyData> modelLandmarkDataM, probeLandmarkDataM, meshDataM;
  vtkSmartPointer<vtkTransform> probePoseM, inPlaneM, frontalM, targetPoseM, markerTransformM;
  vtkSmartPointer<vtkThinPlateSplineTransform> thinPlateM;
  vtkSmartPointer<vtkLandmarkTransform> landmarkTransformM;
  vtkSmartPointer<vtkTransformPolyDataFilter> landmarkFitM[2], landmarkFrontalM, landmarkTargetPoseM, probeBackM;
  vtkSmartPointer<vtkTransformPolyDataFilter> meshFitM[2], meshFrontalM, meshTargetPoseM;
  vtkSmartPointer<vtkDelaunay2D> delaunayM;
  vtkSmartPointer<vtkSmoothPolyDataFilter> smootherM;
  vtkSmartPointer<vtkGeometryFilter> geometryM;
  vtkSmartPointer<vtkTextureMapToPlane> textureMapM;
  vtkSmartPointer<vtkPolyDataMapper> mapperM;
  vtkSmartPointer<vtkTexture> textureM;
  vtkSmartPointer<vtkFloatArray> externTextureCoordinatesM;
  vtkSmartPointer<vtkActor> actorM;
  vtkSmartPointer<vtkRenderer> rendererM;
  vtkSmartPointer<vtkRenderWindow> windowM;
  vtkSmartPointer<vtkWindowToImageFilter> windowToImageM;
  // Scratch buffer shared by detectOcclusion, backgroundMask and createDepthImage. Each of them
  // refills it before reading; its contents do not outlast the next of these calls.
  vtkSmartPointer<vtkFloatArray> zBufferM;
  // Background plane.
  vtkSmartPointer<vtkPolyData> backgroundDataM;
  vtkSmartPointer<vtkTransformPolyDataFilter> backgroundFitM[2], backgroundFrontalM, backgroundTargetPoseM;
  vtkSmartPointer<vtkDelaunay2D> backgroundDelaunayM;
  vtkSmartPointer<vtkTextureMapToPlane> backgroundTextureMapM;
  vtkSmartPointer<vtkPolyDataMapper> backgroundMapperM;
  vtkSmartPointer<vtkActor> backgroundActorM;
  // Depth pass.
  vtkSmartPointer<vtkPolyDataMapper> depthMapperM;
  vtkSmartPointer<vtkActor> depthActorM;
  vtkSmartPointer<vtkRenderer> depthRendererM;
  vtkSmartPointer<vtkRenderWindow> depthWindowM;
  // Occlusion-distance pass.
  vtkSmartPointer<vtkFloatArray> distancesM;
  vtkSmartPointer<vtkPolyData> distanceMeshM;
  vtkSmartPointer<vtkLookupTable> lookupTableM;
  vtkSmartPointer<vtkPolyDataMapper> distanceMapperM;
  vtkSmartPointer<vtkActor> distanceActorM;
  vtkSmartPointer<vtkRenderer> distanceRendererM;
  vtkSmartPointer<vtkRenderWindow> distanceWindowM;
  vtkSmartPointer<vtkWindowToImageFilter> distanceWindowToImageM;
  vtkSmartPointer<vtkImageLuminance> luminanceM;
  // Landmark markers.
  vtkSmartPointer<vtkPoints> markerPointsM;
  vtkSmartPointer<vtkPolyData> markerDataM;
  vtkSmartPointer<vtkTransformPolyDataFilter> markerFilterM, cubeFilterM;
  vtkSmartPointer<vtkCubeSource> cubeM;
  vtkSmartPointer<vtkGlyph3D> glyphM;
  vtkSmartPointer<vtkPolyDataMapper> markerMapperM;
  vtkSmartPointer<vtkActor> markerActorM;
};

// The order matters. initPipeline creates the objects that the other steps connect; the model
// files must be read before the landmark fit copies their points and before the occlusion arrays
// are sized by pointCountM. An exception from any step leaves the owner without a pipeline.
RotationWarpTrafo::Pipeline::Pipeline(const RotationWarpParameters& parametersA) : parametersM(parametersA) {
  poseM = defaultPoseM;
  initPipeline();
  if (!externModel()) importModelFiles();
  initBackgroundPlane();
  if (!externModel()) connectLandmarkPipeline();
  connectModelPipeline();
  initDepthPass();
  // Outside models are never warped: their neighbour file is not read.
  if (parametersM.detectOcclusion && !externModel()) initOcclusionDetection();
  if (!externModel()) initLandmarkMarkers();
  delaunayM->Modified();
}

// Cuts the links between the image adapters and the VTK filters before the members go, then
// releases the windows' graphics resources. The distance window exists only with occlusion
// detection, hence the null check.
RotationWarpTrafo::Pipeline::~Pipeline() {
  mainExportM.SetInput(nullptr);
  distanceExportM.SetInput(nullptr);
  if (textureM) textureM->SetInputConnection(nullptr);
  for (vtkRenderWindow* window : {windowM.Get(), depthWindowM.Get(), distanceWindowM.Get()})
    if (window) window->Finalize();
}

void RotationWarpTrafo::Pipeline::initPipeline() {
  initLandmarkData();
  initTransforms();
  initMeshFilters();
  initActor();
  initRenderer();
}

// The point sets of model, probe and fitted landmarks and the mesh points.
void RotationWarpTrafo::Pipeline::initLandmarkData() {
  auto floatPoints = [] {
    auto points = make<vtkPoints>();
    points->SetDataTypeToFloat();
    return points;
  };
  modelLandmarksM = floatPoints();
  probeLandmarksM = floatPoints();
  modelPointsM = floatPoints();
  landmarkSourceM = floatPoints();
  landmarkTargetM = floatPoints();
  // A negative landmark count is taken as zero. Source and target get the same size because both
  // fits pair their points by index.
  const vtkIdType fitCount = std::max<vtkIdType>(0, parametersM.numberOfLandmarks);
  landmarkSourceM->SetNumberOfPoints(fitCount);
  landmarkTargetM->SetNumberOfPoints(fitCount);
  modelLandmarkDataM = make<vtkPolyData>();
  // The data sets share these point objects, so filling the points later, from file or from a
  // probe, is enough to feed the filters.
  modelLandmarkDataM->SetPoints(modelLandmarksM);
  probeLandmarkDataM = make<vtkPolyData>();
  probeLandmarkDataM->SetPoints(probeLandmarksM);
  meshDataM = make<vtkPolyData>();
  meshDataM->SetPoints(modelPointsM);
}

// The pose transforms, the thin-plate spline (not for the affine mode) and
// the similarity fit of the landmarks.
void RotationWarpTrafo::Pipeline::initTransforms() {
  probePoseM = postMultiplying();
  // Needed only where no fit moves the model onto the probe. initBackgroundPlane and
  // connectModelPipeline test the same condition before using it; a change here has to be made
  // there too.
  if (mode() == frontalEemAdaptionC || externModel()) inPlaneM = postMultiplying();
  frontalM = postMultiplying();
  targetPoseM = postMultiplying();
  markerTransformM = postMultiplying();
  if (mode() != frontalAffineAdaptionC) {
    thinPlateM = make<vtkThinPlateSplineTransform>();
    thinPlateM->SetBasisToR2LogR();
    thinPlateM->SetSourceLandmarks(landmarkSourceM);
    thinPlateM->SetTargetLandmarks(landmarkTargetM);
  }
  landmarkTransformM = make<vtkLandmarkTransform>();
  // A similarity fit allows rotation, translation and one common scale, so it keeps the shape of
  // the model; the thin-plate spline bends it to meet the landmarks.
  landmarkTransformM->SetModeToSimilarity();
  landmarkTransformM->SetSourceLandmarks(landmarkSourceM);
  landmarkTransformM->SetTargetLandmarks(landmarkTargetM);
}

// Triangulation, smoothing, geometry and texture mapping of the mesh.
void RotationWarpTrafo::Pipeline::initMeshFilters() {
  delaunayM = make<vtkDelaunay2D>();
  // With a tolerance of zero no point is discarded merely for lying close to another.
  // detectOcclusion relies on mesh point i being model point i.
  delaunayM->SetTolerance(0.0);
  // Without the bounding triangulation no extra corner points are added to the mesh, which would
  // break that match of indices.
  delaunayM->BoundingTriangulationOff();
  delaunayM->SetInputData(meshDataM);
  smootherM = make<vtkSmoothPolyDataFilter>();
  smootherM->SetNumberOfIterations(parametersM.numberOfSmoothIterations);
  smootherM->SetInputConnection(delaunayM->GetOutputPort());
  geometryM = make<vtkGeometryFilter>();
  textureMapM = make<vtkTextureMapToPlane>();
  textureMapM->AutomaticPlaneGenerationOff();
  // The plane is the unit square itself, so a point's texture coordinates are its own x and y:
  // (0.25, 0.6, z) gets u = 0.25 and v = 0.6, whatever its depth.
  textureMapM->SetOrigin(0, 0, 0);
  textureMapM->SetPoint1(1, 0, 0);
  textureMapM->SetPoint2(0, 1, 0);
}

// Mapper, texture and the actor with its lighting properties.
void RotationWarpTrafo::Pipeline::initActor() {
  mapperM = make<vtkPolyDataMapper>();
  // Point scalars do not colour the mesh this way; its look comes from texture and lighting.
  mapperM->SetScalarModeToUseCellData();
  textureM = make<vtkTexture>();
  textureM->InterpolateOn();
  textureM->SetInputConnection(textureSourceM.GetOutputPort());
  if (externModel()) {
    externTextureCoordinatesM = make<vtkFloatArray>();
    externTextureCoordinatesM->SetNumberOfComponents(2);
  }
  actorM = make<vtkActor>();
  vtkProperty* property = actorM->GetProperty();
  // Read before the textured values below replace them, since the depth pass and setPose need the
  // defaults.
  untexturedAmbientM = property->GetAmbient();
  untexturedDiffuseM = property->GetDiffuse();
  property->SetSpecular(0.0);
  property->SetInterpolationToGouraud();
  actorM->SetTexture(textureM);
  property->SetAmbient(texturedAmbientC);
  property->SetDiffuse(texturedDiffuseC);
  property->SetInterpolationToPhong();
  const int interpolation = property->GetInterpolation();
  // Closed here: an open record would run into the thread's next log record.
  kqntc::log << "Init Interpolation Mode Actor: "
             << (interpolation == 0 ? "Flat" : interpolation == 1 ? "Gouraud" : "Phong") << "\n"
             << kqntc::notify;
}

// Renderer, camera, background, depth buffer and the off-screen window.
void RotationWarpTrafo::Pipeline::initRenderer() {
  rendererM = make<vtkRenderer>();
  setCamera(rendererM, parametersM.imageScale);
  rendererM->SetBackground(parametersM.backgroundColor[0] / 255.0, parametersM.backgroundColor[1] / 255.0,
                           parametersM.backgroundColor[2] / 255.0);
  zBufferM = make<vtkFloatArray>();
  windowM = offScreenWindow(rendererM);
  windowToImageM = make<vtkWindowToImageFilter>();
}

// Fills the existing point objects by deep copy, because the mesh and landmark data sets already
// point to them.
void RotationWarpTrafo::Pipeline::importModelFiles() {
  const std::vector<float> model = ModelFile::readPoints(parametersM.depthModelFile, kqcmd::scriptKey());
  // Point indices are kept in 16 bits, in the neighbour rows and in nearestVisibleM, so a larger
  // model is refused before anything is indexed.
  if (model.size() / 3 > NeighborTable::maxPointsC)
    detail::raise("depth model " + parametersM.depthModelFile + " has " + std::to_string(model.size() / 3) +
                      " points, more than " + std::to_string(NeighborTable::maxPointsC), revisionC);
  modelPointsM->DeepCopy(pointsOf(model));
  pointCountM = std::uint32_t(modelPointsM->GetNumberOfPoints());
  const std::vector<float> landmarks = ModelFile::readPoints(parametersM.landmarkFile, kqcmd::scriptKey());
  // Eyes and mouth are read in every mode.
  const std::size_t needed = std::size_t(std::max<std::int32_t>(parametersM.numberOfLandmarks, mouthC + 1));
  // With 30 fitted landmarks the file must still hold 46, as the mouth has index 45; with 60 it
  // must hold 60.
  if (landmarks.size() / 3 < needed)
    detail::raiseLogged("RotationWarpTrafo::importVtkDepthModel:\nToo few model landmarks", revisionC);
  modelLandmarksM->DeepCopy(pointsOf(landmarks));
}

// Adds a flat sheet, carrying the probe image, behind the face. It gets its own copy of the mesh's
// later stages, so that it turns and shifts together with the face.
void RotationWarpTrafo::Pipeline::initBackgroundPlane() {
  if (!separateBackground()) return;
  auto corners = make<vtkPoints>();
  corners->SetDataTypeToFloat();
  const double depth = parametersM.backgroundDepth;
  // The four corners of the unit square, all at the configured depth; the triangulation below
  // makes the sheet from them.
  corners->InsertNextPoint(0, 0, depth);
  corners->InsertNextPoint(1, 0, depth);
  corners->InsertNextPoint(0, 1, depth);
  corners->InsertNextPoint(1, 1, depth);
  backgroundDataM = make<vtkPolyData>();
  backgroundDataM->SetPoints(corners);
  vtkAlgorithmOutput* fitted;
  if (mode() == frontalEemAdaptionC || externModel()) {
    backgroundFitM[0] = transformFilter(probePoseM, backgroundDataM);
    backgroundFitM[1] = transformFilter(inPlaneM, backgroundFitM[0]->GetOutputPort());
    fitted = backgroundFitM[0]->GetOutputPort();
  } else {
    vtkAbstractTransform* fit = mode() == frontalThinPlateAdaptionC ? static_cast<vtkAbstractTransform*>(thinPlateM)
                                                                     : landmarkTransformM;
    backgroundFitM[0] = transformFilter(fit, backgroundDataM);
    backgroundFitM[1] = transformFilter(probePoseM, backgroundFitM[0]->GetOutputPort());
    fitted = backgroundFitM[1]->GetOutputPort();
  }
  backgroundDelaunayM = make<vtkDelaunay2D>();
  backgroundDelaunayM->SetTolerance(0.0);
  backgroundDelaunayM->BoundingTriangulationOff();
  backgroundDelaunayM->SetInputConnection(fitted);
  backgroundTextureMapM = make<vtkTextureMapToPlane>();
  backgroundTextureMapM->AutomaticPlaneGenerationOff();
  backgroundTextureMapM->SetOrigin(0, 0, 0);
  backgroundTextureMapM->SetPoint1(1, 0, 0);
  backgroundTextureMapM->SetPoint2(0, 1, 0);
  // Texture coordinates are taken here, before the turn to frontal, so the sheet keeps the part of
  // the probe it covers in the probe's pose.
  backgroundTextureMapM->SetInputConnection(backgroundDelaunayM->GetOutputPort());
  backgroundFrontalM = transformFilter(frontalM, backgroundTextureMapM->GetOutputPort());
  backgroundTargetPoseM = transformFilter(targetPoseM, backgroundFrontalM->GetOutputPort());
  backgroundMapperM = make<vtkPolyDataMapper>();
  backgroundMapperM->SetInputConnection(backgroundTargetPoseM->GetOutputPort());
  backgroundActorM = gouraudActor(backgroundMapperM, texturedAmbientC, texturedDiffuseC);
  backgroundActorM->SetTexture(textureM);
  rendererM->AddActor(backgroundActorM);
}

void RotationWarpTrafo::Pipeline::connectLandmarkPipeline() {
  // The inverse stays linked to probePoseM and follows each change of it. The filter therefore
  // always gives the probe landmarks with the current pose, and any scale in it, taken back out.
  probeBackM = transformFilter(probePoseM->GetLinearInverse(), probeLandmarkDataM);
  // Targets start on the sources: the fit is the identity until a probe is given.
  for (vtkIdType i = 0; i < landmarkSourceM->GetNumberOfPoints(); ++i) {
    // importModelFiles has made sure that the model has at least this many landmarks.
    landmarkSourceM->SetPoint(i, modelLandmarksM->GetPoint(i));
    landmarkTargetM->SetPoint(i, modelLandmarksM->GetPoint(i));
  }
  landmarkSourceM->Modified();
  landmarkTargetM->Modified();
  // Same transforms in the same order as for the mesh in connectModelPipeline. If the two differ,
  // markers and output node positions no longer sit on the rendered face.
  vtkAbstractTransform* stages[2];
  if (mode() == frontalEemAdaptionC) {
    stages[0] = probePoseM;
    stages[1] = inPlaneM;
  } else {
    stages[0] = mode() == frontalThinPlateAdaptionC ? static_cast<vtkAbstractTransform*>(thinPlateM)
                                                     : landmarkTransformM;
    // The fit works in the model's own upright frame, so the probe pose comes after it and turns
    // the fitted model to the probe's head pose.
    stages[1] = probePoseM;
  }
  landmarkFitM[0] = transformFilter(stages[0], modelLandmarkDataM);
  landmarkFitM[1] = transformFilter(stages[1], landmarkFitM[0]->GetOutputPort());
  landmarkFrontalM = transformFilter(frontalM, landmarkFitM[1]->GetOutputPort());
  landmarkTargetPoseM = transformFilter(targetPoseM, landmarkFrontalM->GetOutputPort());
}

// Mesh path: fit to the probe, take texture coordinates, turn to frontal, turn to the target pose.
// Coordinates are fixed while the mesh still covers the probe's face, so each point carries its
// part of the image along through the later turns.
void RotationWarpTrafo::Pipeline::connectModelPipeline() {
  if (mode() == frontalEemAdaptionC || externModel()) {
    meshFitM[0] = transformFilter(probePoseM, delaunayM->GetOutputPort());
    meshFitM[1] = transformFilter(inPlaneM, meshFitM[0]->GetOutputPort());
  } else {
    vtkAbstractTransform* fit = mode() == frontalThinPlateAdaptionC ? static_cast<vtkAbstractTransform*>(thinPlateM)
                                                                     : landmarkTransformM;
    meshFitM[0] = transformFilter(fit, smootherM->GetOutputPort());
    meshFitM[1] = transformFilter(probePoseM, meshFitM[0]->GetOutputPort());
  }
  geometryM->SetInputConnection(meshFitM[1]->GetOutputPort());
  vtkAlgorithmOutput* textured = geometryM->GetOutputPort();
  if (externModel()) {
    // Outside models bring their own coordinates. They travel with the mesh points, and the plane
    // mapping is left out of the chain.
    meshDataM->GetPointData()->SetTCoords(externTextureCoordinatesM);
  } else {
    textureMapM->SetInputConnection(geometryM->GetOutputPort());
    textured = textureMapM->GetOutputPort();
  }
  meshFrontalM = transformFilter(frontalM, textured);
  meshTargetPoseM = transformFilter(targetPoseM, meshFrontalM->GetOutputPort());
  mapperM->SetInputConnection(meshTargetPoseM->GetOutputPort());
  actorM->SetMapper(mapperM);
  rendererM->AddActor(actorM);
  windowToImageM->SetInput(windowM);
  windowToImageM->ReadFrontBufferOff();
  windowToImageM->SetInputBufferTypeToRGB();
}

// Draws the mesh as it lies over the probe, before the turn to frontal. Its z-buffer thus tells
// which model points the probe image could show. The background sheet is not part of this scene
// and so hides nothing.
void RotationWarpTrafo::Pipeline::initDepthPass() {
  depthMapperM = make<vtkPolyDataMapper>();
  depthMapperM->SetInputConnection(externModel() ? geometryM->GetOutputPort() : textureMapM->GetOutputPort());
  depthActorM = gouraudActor(depthMapperM, untexturedAmbientM, untexturedDiffuseM);
  depthRendererM = make<vtkRenderer>();
  setCamera(depthRendererM, parametersM.imageScale);
  depthRendererM->SetBackground(1, 1, 1);
  depthRendererM->AddActor(depthActorM);
  depthWindowM = offScreenWindow(depthRendererM);
}

void RotationWarpTrafo::Pipeline::initOcclusionDetection() {
  // Needs pointCountM, so the model files must have been read by now.
  neighborsM = std::make_unique<NeighborTable>(parametersM.neighborFile, pointCountM);
  visibilityM.assign(pointCountM, visibleC);
  nearestVisibleM.assign(pointCountM, 0);
  distancesM = make<vtkFloatArray>();
  distancesM->SetNumberOfComponents(1);
  distancesM->SetNumberOfTuples(pointCountM);
  distanceMeshM = make<vtkPolyData>();
  lookupTableM = make<vtkLookupTable>();
  // With no hue and no saturation the table runs from black to white, so the grey level of a pixel
  // stands for its occlusion distance.
  lookupTableM->SetHueRange(0, 0);
  lookupTableM->SetSaturationRange(0, 0);
  lookupTableM->SetValueRange(0, 1);
  lookupTableM->Build();
  distanceMapperM = make<vtkPolyDataMapper>();
  distanceMapperM->SetScalarModeToUsePointData();
  distanceMapperM->SetLookupTable(lookupTableM);
  // The table's own range counts, which detectOcclusion sets anew for each warp.
  distanceMapperM->UseLookupTableScalarRangeOn();
  distanceMapperM->SetInputData(distanceMeshM);
  distanceActorM = make<vtkActor>();
  distanceActorM->SetMapper(distanceMapperM);
  vtkProperty* property = distanceActorM->GetProperty();
  // Full ambient and no diffuse light: the colours are measurements, and shading by surface
  // direction would falsify them.
  property->SetAmbient(1.0);
  property->SetDiffuse(0.0);
  property->SetSpecular(0.0);
  distanceRendererM = make<vtkRenderer>();
  setCamera(distanceRendererM, parametersM.imageScale);
  // Black is also distance 0, so pixels beside the face read as not occluded.
  distanceRendererM->SetBackground(0, 0, 0);
  distanceRendererM->AddActor(distanceActorM);
  distanceWindowM = offScreenWindow(distanceRendererM);
  distanceWindowToImageM = make<vtkWindowToImageFilter>();
  distanceWindowToImageM->SetInput(distanceWindowM);
  distanceWindowToImageM->ReadFrontBufferOff();
  distanceWindowToImageM->SetInputBufferTypeToRGB();
  luminanceM = make<vtkImageLuminance>();
  luminanceM->SetInputConnection(distanceWindowToImageM->GetOutputPort());
}

void RotationWarpTrafo::Pipeline::initLandmarkMarkers() {
  cubeM = make<vtkCubeSource>();
  // markerTransformM stays the identity, as the marker points are stored already in the target
  // pose. Cubes and positions pass through it unchanged.
  cubeFilterM = transformFilter(markerTransformM, cubeM->GetOutputPort());
  markerPointsM = make<vtkPoints>();
  markerPointsM->SetNumberOfPoints(3);
  markerDataM = make<vtkPolyData>();
  markerDataM->SetPoints(markerPointsM);
  markerFilterM = transformFilter(markerTransformM, markerDataM);
  glyphM = make<vtkGlyph3D>();
  glyphM->SetSourceConnection(cubeFilterM->GetOutputPort());
  glyphM->SetInputConnection(markerFilterM->GetOutputPort());
  glyphM->SetColorMode(1);
  glyphM->SetVectorMode(2);
  glyphM->SetScaleFactor(markerScaleC);
  markerMapperM = make<vtkPolyDataMapper>();
  markerMapperM->SetInputConnection(glyphM->GetOutputPort());
  markerActorM = make<vtkActor>();
  markerActorM->SetMapper(markerMapperM);
  markerActorM->GetProperty()->SetColor(0.0, 0.79, 0.34);
}

// The steps build on each other: pose and probe landmarks first, then the fit, then the turns to
// frontal and target, and occlusion before the main render, because it changes texture
// coordinates. nodePositionsA is assigned last, so an exception on the way leaves it as it was.
void RotationWarpTrafo::Pipeline::warp(const wtimg::Image& probeA, wtimg::Image& outputA,
                                       const kqegm::MatchGraph2D& graphA,
                                       std::vector<wtimg::Point2DT<int>>& nodePositionsA,
                                       const RotationWarpPose* poseA) {
  if (externModel())
    detail::raise("can't use this function, if modelAdaptionModeM == externModelWithExternTextureMapC is set at "
                  "initialisation\n", revisionC);
  widthM = probeA.width();
  heightM = probeA.height();
  textureSourceM.SetInput(probeA);
  setPose(poseA);
  const double gx = graphA.xAngle(), gy = graphA.yAngle(), gz = graphA.zAngle();
  // Scales of 1 at first: the probe landmarks have to be turned back by the pure rotation before
  // scales can be measured from them.
  setProbePoseTransform(-gx, gy, -gz, 1, 1, 1);
  setProbeLandmarks(probeA, graphA);
  double inPlaneAngle = 0;
  switch (mode()) {
    case frontalEemAdaptionC: {
      double sx, sy, s;
      computeLandmarkScales(sx, sy, s);
      // The same rotation again, now with the measured scales, which bring the model to the size
      // of the probe's face.
      setProbePoseTransform(-gx, gy, -gz, sx, sy, s);
      // alignEyeLine reads this output directly and does not update it itself.
      landmarkFitM[0]->Update();
      inPlaneAngle = alignEyeLine();
      break;
    }
    case frontalThinPlateAdaptionC:
      updateLandmarkFit(thinPlateM);
      break;
    default:
      updateLandmarkFit(landmarkTransformM);
  }
  setFrontalTransform(inPlaneAngle, -gx, gy, -gz);
  setTargetPoseTransform();
  updateLandmarkMarkers();
  windowM->SetSize(int(widthM), int(heightM));
  if (parametersM.detectOcclusion) {
    distanceWindowM->SetSize(int(widthM), int(heightM));
    detectOcclusion();
  }
  windowM->Render();
  updateWarpedNodePositions(graphA.nNodes());
  // Runs after the main render, so that the export takes the finished frame.
  modifyImageExportFilter();
  mainExportM.UpdateImage(outputA);
  if (poseM.textureOn) smoothWarpedImage(outputA);
  nodePositionsA = warpedNodesM;
}

// The actors and their texture persist between warps, so marker, texture and lighting are set
// again each time; otherwise the previous caller's choice would carry over. Adding a marker actor
// that is already present has no effect.
void RotationWarpTrafo::Pipeline::setPose(const RotationWarpPose* poseA) {
  poseM = poseA ? *poseA : defaultPoseM;
  if (markerActorM) {
    if (poseM.showLandmarks)
      rendererM->AddActor(markerActorM);
    else
      rendererM->RemoveActor(markerActorM);
  }
  for (vtkActor* actor : {actorM.Get(), backgroundActorM.Get()}) {
    // The background actor exists only with a separate background.
    if (!actor) continue;
    actor->SetTexture(poseM.textureOn ? textureM.Get() : nullptr);
    actor->GetProperty()->SetAmbient(poseM.textureOn ? texturedAmbientC : untexturedAmbientM);
    actor->GetProperty()->SetDiffuse(poseM.textureOn ? texturedDiffuseC : untexturedDiffuseM);
  }
}

// Scales along the model's own axes first, then turns about x, y and z, angles in degrees. With
// the scale last, a turned face would be stretched along the image axes instead. Everything pivots
// on the origin, so the position is left to later steps.
void RotationWarpTrafo::Pipeline::setProbePoseTransform(double aA, double bA, double cA, double sxA, double syA,
                                                        double szA) {
  probePoseM->Identity();
  probePoseM->Scale(sxA, syA, szA);
  probePoseM->RotateX(aA);
  probePoseM->RotateY(bA);
  probePoseM->RotateZ(cA);
  probePoseM->Update();
}

// Converts node pixels to the unit square, with y pointing up. Node (10, 20) in a 256 x 256 probe
// becomes x = 10.5 / 256 = 0.041 and y = 1 - 20.5 / 256 = 0.920; the added half is the pixel's
// centre.
void RotationWarpTrafo::Pipeline::setProbeLandmarks(const wtimg::Image& probeA, const kqegm::MatchGraph2D& graphA) {
  const std::vector<wtimg::Point2DT<int>>& nodes = graphA.nodePosVec();
  // The fit reads the eyes and the mouth whatever the landmark count.
  if (nodes.size() < std::size_t(std::max<std::int32_t>(parametersM.numberOfLandmarks, mouthC + 1)))
    detail::raiseLogged("RotationWarpTrafo::setProbeLandmarks:\nToo few probe landmarks", revisionC);
  if (probeLandmarksM->GetNumberOfPoints() != vtkIdType(nodes.size()))
    probeLandmarksM->SetNumberOfPoints(vtkIdType(nodes.size()));
  vtkPolyData* modelDepths = nullptr;
  if (parametersM.useLandmarkDepthOfModel) {
    // The stage at which the model landmarks stand in the probe's pose, so their z can be combined
    // with the probe's x and y.
    vtkTransformPolyDataFilter* stage = mode() == frontalEemAdaptionC ? landmarkFitM[0] : landmarkFitM[1];
    stage->Update();
    modelDepths = stage->GetOutput();
  }
  const std::vector<KQint32>& depths = graphA.currentDepthValuesVec();
  const double side = std::max(probeA.width(), probeA.height());
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    double z = 0;
    if (modelDepths) {
      if (vtkIdType(i) < modelDepths->GetNumberOfPoints()) z = modelDepths->GetPoint(vtkIdType(i))[2];
    } else if (i < depths.size()) {
      // Depth values given in pixels are brought to the same unit scale as x and y. Nodes without
      // a depth value keep z = 0.
      z = double(depths[i]) / double(probeA.width());
    }
    probeLandmarksM->SetPoint(vtkIdType(i), (nodes[i].x + 0.5) / side, 1.0 - (nodes[i].y + 0.5) / side, z);
  }
  probeLandmarksM->Modified();
}

// Compares the probe's face, turned back upright, with the model. Works on x and y only. Example:
// eyes 0.30 apart against 0.25 in the model give sx = 1.2; eye-to-mouth lengths of 0.27 against
// 0.30 give sy = 0.9. The model's eyes must not coincide, nor its mouth lie on their midpoint, as
// these lengths divide.
void RotationWarpTrafo::Pipeline::computeLandmarkScales(double& sxA, double& syA, double& sA) {
  probeBackM->Update();
  vtkPoints* back = probeBackM->GetOutput()->GetPoints();
  double a[3][3], b[3][3];
  const vtkIdType indices[3] = {leftEyeC, rightEyeC, mouthC};
  for (int k = 0; k < 3; ++k) {
    back->GetPoint(indices[k], a[k]);
    modelLandmarksM->GetPoint(indices[k], b[k]);
  }
  auto distance = [](double x0A, double y0A, double x1A, double y1A) { return std::hypot(x1A - x0A, y1A - y0A); };
  sxA = distance(a[0][0], a[0][1], a[1][0], a[1][1]) / distance(b[0][0], b[0][1], b[1][0], b[1][1]);
  syA = distance((a[0][0] + a[1][0]) / 2, (a[0][1] + a[1][1]) / 2, a[2][0], a[2][1]) /
        distance((b[0][0] + b[1][0]) / 2, (b[0][1] + b[1][1]) / 2, b[2][0], b[2][1]);
  // Depth cannot be measured from the front, so it gets the geometric mean of the other two:
  // sqrt(1.2 * 0.9) = 1.04.
  sA = std::sqrt(sxA * syA);
}

// Shifts and turns the posed model within the image plane until its eye midpoint and eye line
// match the probe's. Returns the turn in degrees, which setFrontalTransform has to undo.
double RotationWarpTrafo::Pipeline::alignEyeLine() {
  double p[2][3], q[2][3];
  for (int k = 0; k < 2; ++k) {
    landmarkFitM[0]->GetOutput()->GetPoint(k, p[k]);
    probeLandmarksM->GetPoint(k, q[k]);
  }
  const double mP[2] = {(p[0][0] + p[1][0]) / 2, (p[0][1] + p[1][1]) / 2};
  const double mQ[2] = {(q[0][0] + q[1][0]) / 2, (q[0][1] + q[1][1]) / 2};
  const double aP = std::atan2(p[1][1] - p[0][1], p[1][0] - p[0][0]) * degreesPerRadianC;
  const double aQ = std::atan2(q[1][1] - q[0][1], q[1][0] - q[0][0]) * degreesPerRadianC;
  inPlaneM->Identity();
  // The model's eye midpoint goes to the origin first, so that the turns pivot on it, and is then
  // moved onto the probe's midpoint. With the model's eye line at 2 degrees and the probe's at 7,
  // the mesh turns by 5.
  inPlaneM->Translate(-mP[0], -mP[1], 0);
  inPlaneM->RotateZ(-aP);
  inPlaneM->RotateZ(aQ);
  inPlaneM->Translate(mQ[0], mQ[1], 0);
  inPlaneM->Update();
  return aQ - aP;
}

// The targets are the probe landmarks with the probe pose taken out, so the fit compares two
// upright faces and does not absorb the head rotation. Only the first numberOfLandmarks nodes take
// part.
void RotationWarpTrafo::Pipeline::updateLandmarkFit(vtkAbstractTransform* fitA) {
  probeBackM->Update();
  vtkPoints* back = probeBackM->GetOutput()->GetPoints();
  for (vtkIdType i = 0; i < landmarkTargetM->GetNumberOfPoints(); ++i) landmarkTargetM->SetPoint(i, back->GetPoint(i));
  // Writing points one by one does not mark them as changed; without these calls VTK could keep
  // the fit of the previous probe.
  landmarkTargetM->Modified();
  fitA->Modified();
  fitA->Update();
}

// Undoes the probe's rotation in reverse order: the in-plane turn dA and the z angle first, added
// up because both turn about z, then y, then x. The shift left over is taken out by
// setTargetPoseTransform.
void RotationWarpTrafo::Pipeline::setFrontalTransform(double dA, double aA, double bA, double cA) {
  frontalM->Identity();
  // Otherwise the transform stays the identity and the face keeps the probe's pose and place.
  if (!poseM.keepOriginalPose) {
    frontalM->RotateZ(-(dA + cA));
    frontalM->RotateY(-bA);
    frontalM->RotateX(-aA);
  }
  frontalM->Update();
}

void RotationWarpTrafo::Pipeline::setTargetPoseTransform() {
  targetPoseM->Identity();
  if (!poseM.keepOriginalPose) {
    targetPoseM->RotateX(poseM.xAngle);
    targetPoseM->RotateY(poseM.yAngle);
    targetPoseM->RotateZ(poseM.zAngle);
    targetPoseM->Update();
    // The posed face's centroid goes where the model's lies.
    meshTargetPoseM->Update();
    // The rotations pivot on the origin and not on the face, so they also carry it away. A posed
    // centroid of (0.62, 0.50, 0.00) against a model centroid of (0.50, 0.50, 0.10) gives a shift
    // of (-0.12, 0, 0.10).
    double posed[3], model[3];
    detail::meanOf(meshTargetPoseM->GetOutput()->GetPoints(), posed);
    detail::meanOf(modelPointsM, model);
    // Added after the rotations, so it moves along the image axes. The centroid must be measured
    // on the rotated mesh before this line, hence the two Update calls above.
    targetPoseM->Translate(model[0] - posed[0], model[1] - posed[1], model[2] - posed[2]);
  }
  targetPoseM->Update();
}

// Copies both eyes and the mouth in their final pose, moved towards the camera so that the face
// does not hide the cubes. Runs in each warp, even when the markers are not shown.
void RotationWarpTrafo::Pipeline::updateLandmarkMarkers() {
  landmarkTargetPoseM->Update();
  vtkPoints* landmarks = landmarkTargetPoseM->GetOutput()->GetPoints();
  const vtkIdType indices[3] = {leftEyeC, rightEyeC, mouthC};
  for (int k = 0; k < 3; ++k) {
    double p[3];
    landmarks->GetPoint(indices[k], p);
    p[2] += markerDepthOffsetC;
    markerPointsM->SetPoint(k, p);
  }
  markerPointsM->Modified();
}

// Sorts model points into visible, occluded and outside the image by comparing their depth with
// the z-buffer of the fitted mesh. An occluded point then borrows the texture coordinates of a
// visible neighbour, and its distance to that neighbour feeds the distance image.
void RotationWarpTrafo::Pipeline::detectOcclusion() {
  depthWindowM->SetSize(int(widthM), int(heightM));
  depthWindowM->Render();
  depthWindowM->GetZbufferData(0, 0, int(widthM) - 1, int(heightM) - 1, zBufferM);
  const float* zBuffer = zBufferM->GetPointer(0);
  // From here on this output's coordinate array is edited in place. The later transform filters
  // pass the same array on, so the edits reach the main render, provided it comes afterwards.
  textureMapM->Update();
  vtkPolyData* fitted = vtkPolyData::SafeDownCast(textureMapM->GetOutput());
  vtkDataArray* coordinates = fitted->GetPointData()->GetTCoords();
  // The arrays below are indexed by model point, so a mesh with more or fewer points cannot be
  // matched up and is refused.
  if (fitted->GetNumberOfPoints() != vtkIdType(pointCountM) || coordinates == nullptr)
    detail::raise("RotationWarpTrafo::detectOcclusion: the fitted mesh has " +
                      std::to_string(fitted->GetNumberOfPoints()) + " points, the model " +
                      std::to_string(pointCountM), revisionC);
  // A point of the surface itself rarely has exactly the depth stored for its pixel; without slack
  // it would count as hidden by itself. The slack shrinks with finer images: a factor of 2 gives 2
  // / 256 = 0.0078 at 256 x 256 and half of that at 512 x 512.
  const double tolerance = parametersM.zBufferToleranceFactor / std::sqrt(double(widthM) * double(heightM));
  for (vtkIdType i = 0; i < vtkIdType(pointCountM); ++i) {
    double p[3];
    fitted->GetPoint(i, p);
    double view[3] = {p[0], p[1], p[2]};
    // Turns the point's depth into the scale of the z-buffer; only view[2] is used afterwards.
    depthRendererM->WorldToView(view[0], view[1], view[2]);
    const int c = pixelOf((widthM - 1) * p[0]);
    // No flip of y: the z-buffer starts with the bottom row. At 256 x 256, p = (0.2, 0.6) gives c
    // = 51, r = 153 and the index 51 + 256 * 153 = 39219.
    const int r = pixelOf((heightM - 1) * p[1]);
    if (c >= 0 && c < int(widthM) && r >= 0 && r < int(heightM)) {
      visibilityM[std::size_t(i)] =
          view[2] - tolerance <= zBuffer[std::size_t(c) + std::size_t(widthM) * std::size_t(r)] ? visibleC : occludedC;
    } else {
      visibilityM[std::size_t(i)] = outsideImageC;
      const double u = double(c) / widthM, v = double(r) / heightM;
      coordinates->SetTuple2(i, c < 0 || c >= int(widthM) ? 1.0 : u, r < 0 || r >= int(heightM) ? 1.0 : v);
    }
  }
  maxOcclusionDistanceM = 0;
  meshTargetPoseM->Update();
  vtkPoints* posed = meshTargetPoseM->GetOutput()->GetPoints();
  // A second loop, because a neighbour may have a higher index and its visibility must be known by
  // now.
  for (vtkIdType i = 0; i < vtkIdType(pointCountM); ++i) {
    float distance = 0;
    if (visibilityM[std::size_t(i)] == occludedC) {
      const std::uint16_t* row = neighborsM->row(std::uint32_t(i));
      const std::uint16_t* end = row + neighborsM->rowLength();
      const std::uint16_t* found =
          std::find_if(row, end, [&](std::uint16_t jA) { return visibilityM[jA] == visibleC; });
      // A point needs at least one visible neighbour in its row; the warp is given up if there is
      // none.
      if (found == end) detail::raise("no visable points found", revisionC);
      nearestVisibleM[std::size_t(i)] = *found;
      double a[3], b[3];
      posed->GetPoint(i, a);
      posed->GetPoint(*found, b);
      // Measured in the final pose, in pixels of the output: 0.02 apart at a width of 256 is 5.12
      // pixels. Depth is left out.
      distance = float(std::hypot(a[0] - b[0], a[1] - b[1]) * widthM);
      maxOcclusionDistanceM = std::max(maxOcclusionDistanceM, distance);
      // The neighbour is visible, so this loop never changes its coordinates and the order of the
      // points does not matter.
      coordinates->SetTuple(i, coordinates->GetTuple(*found));
    }
    // Visible points and points outside the image count as distance 0.
    distancesM->SetValue(i, distance);
  }
  coordinates->Modified();
  distancesM->Modified();
  // A shallow copy shares the arrays but has its own point data, so the scalars set next do not
  // show up on the mesh of the main render.
  distanceMeshM->ShallowCopy(meshTargetPoseM->GetOutput());
  distanceMeshM->GetPointData()->SetScalars(distancesM);
  // The added 1 keeps the range from being empty when nothing is occluded. smoothWarpedImage
  // computes its thresholds with the same maximum plus 1, so the two must change together.
  lookupTableM->SetTableRange(0, maxOcclusionDistanceM + 1.0);
  distanceMapperM->SetScalarRange(0, maxOcclusionDistanceM + 1.0);
}

// Gives the model landmarks in the final pose as pixels of the output image. countA is the number
// of graph nodes, and each of them needs a landmark in the model.
void RotationWarpTrafo::Pipeline::updateWarpedNodePositions(std::size_t countA) {
  landmarkTargetPoseM->Update();
  vtkPoints* landmarks = landmarkTargetPoseM->GetOutput()->GetPoints();
  if (std::size_t(landmarks->GetNumberOfPoints()) < countA)
    detail::raiseLogged("RotationWarpTrafo::updateWarpedNodePositions:\nToo few probe landmarks for generating "
                        "output node positions", revisionC);
  // The output image is written at the render's size.
  warpedNodesM.resize(countA);
  for (std::size_t i = 0; i < countA; ++i) {
    double p[3];
    landmarks->GetPoint(vtkIdType(i), p);
    // Reverses the conversion in setProbeLandmarks, with y down again: at 256 x 256, x = 10.5 /
    // 256 goes back to column 10 and y = 1 - 20.5 / 256 to row 20.
    warpedNodesM[i] = {pixelOf(widthM * p[0] - 0.5), pixelOf((1.0 - p[1]) * heightM - 0.5)};
  }
}

void RotationWarpTrafo::Pipeline::modifyImageExportFilter() {
  try {
    windowM->Modified();
    if (distanceWindowM) distanceWindowM->Modified();
    // The filter's connection is the same in each warp, so it has to be marked as changed to read
    // the new frame.
    windowToImageM->Modified();
    windowToImageM->Update();
    mainExportM.SetInput(windowToImageM->GetOutput());
  } catch (const std::bad_alloc&) {
    detail::raise("RotationWarpTrafo::modifyImageExportFilter(): can't allocated new window\n", revisionC);
  }
}

// Marks background pixels with 255. Background means within the tolerance of the farthest depth
// found in this frame, not a fixed value, so it works with an empty background as well as with the
// background sheet. The window must have been rendered at widthM x heightM.
void RotationWarpTrafo::Pipeline::backgroundMask(vtkRenderWindow* windowA) {
  windowA->GetZbufferData(0, 0, int(widthM) - 1, int(heightM) - 1, zBufferM);
  const float* z = zBufferM->GetPointer(0);
  const std::size_t count = std::size_t(widthM) * heightM;
  const float zMax = *std::max_element(z, z + count);
  const double threshold = zMax - parametersM.zBufferToleranceFactor / std::sqrt(double(widthM) * double(heightM));
  maskM.reallocate(widthM, heightM, 1, wtimg::channelSequenceGray, wtimg::dataOrderPixel);
  // The z-buffer runs from the bottom row up, the image from the top down. With width and height
  // 256, i = 300 is column 44 of the second row from below, hence image row 254.
  for (std::size_t i = 0; i < count; ++i)
    *maskM.data(unsigned(i % widthM), unsigned(heightM - 1 - i / widthM), 0) = z[i] >= threshold ? 255 : 0;
}

// Blurs the background first and then the areas filled from neighbours, each under a mask, so the
// directly visible part of the face stays sharp. maskM, workM and distanceImageM keep their memory
// between warps.
void RotationWarpTrafo::Pipeline::smoothWarpedImage(wtimg::Image& outputA) {
  vtkRenderWindow* depthSource = windowM;
  if (parametersM.detectOcclusion) {
    distanceWindowM->Render();
    distanceWindowToImageM->Modified();
    luminanceM->Update();
    distanceExportM.SetInput(luminanceM->GetOutput());
    distanceExportM.UpdateImage(distanceImageM);
    // The distance pass shows the same posed mesh without the background sheet, so everything
    // beside the face counts as background.
    depthSource = distanceWindowM;
  }
  // Without occlusion detection the main render's depth tells the background.
  backgroundMask(depthSource);
  workM.reallocate(outputA.width(), outputA.height(), outputA.channelsPerPixel(), outputA.channelSequence(),
                   wtimg::dataOrderPixel);
  kqipp::IppImage output(outputA), work(workM);
  const int backgroundWidth = parametersM.backgroundSmoothWidth;
  for (std::int32_t k = 0; k < parametersM.numberOfBackgroundSmoothStep; ++k) {
    // Each step starts from the result of the one before, so repeated steps widen the blur. The
    // whole image is blurred in workM, and the mask decides what goes back.
    output.copyImageData(workM);
    work.blur(backgroundWidth, backgroundWidth, backgroundWidth / 2, backgroundWidth / 2);
    work.copyImageData(outputA, &maskM);
  }
  // Without occlusion detection there is no distance image to go by.
  if (!parametersM.detectOcclusion) return;
  // Grey levels per pixel of distance. A maximum of 50 pixels gives 255 / 51 = 5, so a point 12
  // pixels from its neighbour has grey level 60.
  const double scale = 255.0 / (maxOcclusionDistanceM + 1.0);
  const double base = parametersM.occlusionDistanceToleranceFactor * scale;
  const int occlusionWidth = parametersM.occlusionSmoothWidth;
  kqipp::IppImage distances(distanceImageM);
  for (std::int32_t k = 0; k < parametersM.numberOfOcclusionSmoothStep; ++k) {
    output.copyImageData(workM);
    work.blur(occlusionWidth, occlusionWidth, occlusionWidth / 2, occlusionWidth / 2);
    // With that scale, a tolerance of 2 pixels and a step of 3, the thresholds of successive
    // passes are 10, 25 and 40. The cap at 255 keeps the value within the 8 bits it is cast to.
    const int threshold = int(std::min(255.0, base + k * parametersM.occlusionDistanceSmoothStep * scale));
    distances.compareWithConstant(maskM, std::uint8_t(threshold), 4);
    work.copyImageData(outputA, &maskM);
  }
}

RotationWarpTrafo::RotationWarpTrafo() = default;

RotationWarpTrafo::~RotationWarpTrafo() = default;

// Only the first successful call configures the warp; parameters of later calls are ignored. If
// building the pipeline throws, pipelineM stays empty and update can be called again.
void RotationWarpTrafo::update(const RotationWarpParameters& parametersA) {
  if (pipelineM) return;
  detail::requireDisplay();
  pipelineM = std::make_unique<Pipeline>(parametersA);
}

bool RotationWarpTrafo::isInitialized() const { return pipelineM != nullptr; }

void RotationWarpTrafo::createWarpedImage(const wtimg::Image& probeA, wtimg::Image& outputA,
                                          const kqegm::MatchGraph2D& graphA,
                                          std::vector<wtimg::Point2DT<int>>& nodePositionsA,
                                          const RotationWarpPose* poseA) {
  if (!pipelineM)
    detail::raise("RotationWarpTrafo::createWarpedImage: update has not configured the warp", revisionC);
  pipelineM->warp(probeA, outputA, graphA, nodePositionsA, poseA);
}

void RotationWarpTrafo::createWarpedImage(const wtimg::Image& probeA, wtimg::Image& outputA,
                                          const kqegm::MatchGraph2D& graphA, const RotationWarpPose* poseA) {
  // For callers without use for the node positions, which are computed and dropped.
  std::vector<wtimg::Point2DT<int>> positions;
  createWarpedImage(probeA, outputA, graphA, positions, poseA);
}

// Replaces the mesh of a pipeline set up for outside models. Positions and texture coordinates are
// copied, so pointsA is not kept after the call. A null pointer empties the model.
void RotationWarpTrafo::setDepthModel(const Points* pointsA) {
  if (!pipelineM || !pipelineM->externModel())
    detail::raise("RotationWarpTrafo::setDepthModel: only a warp configured for outside models takes one", revisionC);
  Pipeline& p = *pipelineM;
  p.modelPointsM->Reset();
  p.externTextureCoordinatesM->Reset();
  if (pointsA) {
    p.modelPointsM->SetNumberOfPoints(pointsA->numberOfPoints());
    p.externTextureCoordinatesM->SetNumberOfTuples(pointsA->numberOfPoints());
    for (unsigned i = 0; i < pointsA->numberOfPoints(); ++i) {
      double xyz[3];
      float uv[2];
      pointsA->point(i, xyz);
      pointsA->textureCoordinate(i, uv);
      p.modelPointsM->SetPoint(i, xyz);
      p.externTextureCoordinatesM->SetTuple2(i, uv[0], uv[1]);
    }
  }
  kqntc::log << "depthModelPointsPtrM->GetReferenceCount()" << p.modelPointsM->GetReferenceCount()
             << kqntc::notify;
  // Setting single points or tuples does not mark the arrays as changed, so this is what makes the
  // triangulation run again on the next render.
  p.modelPointsM->Modified();
  p.externTextureCoordinatesM->Modified();
  p.meshDataM->Modified();
}

// Turns the depths of the main window's latest frame into an 8-bit grey image of the same size. It
// does not render by itself, and uses the scale points of the latest pose. Background sheet and
// landmark markers count too if they were drawn.
void RotationWarpTrafo::createDepthImage(wtimg::Image& imageA) {
  if (!pipelineM)
    detail::raise("RotationWarpTrafo::createDepthImage: update has not configured the warp", revisionC);
  Pipeline& p = *pipelineM;
  p.windowM->GetZbufferData(0, 0, int(p.widthM) - 1, int(p.heightM) - 1, p.zBufferM);
  imageA.reallocate(p.widthM, p.heightM, 1, wtimg::channelSequenceGray, wtimg::dataOrderPixel);
  ZBufferGreyScale(p.poseM.zBufferMinScalePoint, p.poseM.zBufferMaxScalePoint)
      .apply(p.zBufferM->GetPointer(0), p.widthM, p.heightM, imageA.bytePixelPtr());
}

std::uint32_t RotationWarpTrafo::numberOfModelPoints() const { return pipelineM ? pipelineM->pointCountM : 0; }

// Before update this refers to an empty list that lives as long as the program. Afterwards it
// refers to the pipeline's own list, whose contents change with the next warp; copy it to keep a
// result.
const std::vector<RotationWarpTrafo::PointVisibility>& RotationWarpTrafo::pointVisibility() const {
  static const std::vector<PointVisibility> noneS;
  return pipelineM ? pipelineM->visibilityM : noneS;
}

// In pixels of the output width. It is 0 before the first warp, without occlusion detection and
// when no point was occluded.
float RotationWarpTrafo::maxOcclusionDistance() const { return pipelineM ? pipelineM->maxOcclusionDistanceM : 0; }

}  // namespace kqvut
