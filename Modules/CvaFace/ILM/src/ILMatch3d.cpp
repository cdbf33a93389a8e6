// The 3D-constrained engine: model versions, the 3D settings, the shape and
// pose updates of a fitting step, and the multi-view rendering of the fit.
#include "ILM/ILMatch3d"

#include <cmath>

#include "CvaImage/ByteImage.h"
#include "EGM/FloatGraph.h"
#include "IlmSupport.h"
#include "Matrix/TriangleWarp"
#include "core/FilePath.h"

namespace wtilm {

using wtmtx::HomCoordinates3d;
using wtmtx::HomTransform3d;
using wtmtx::Matrix;

namespace {

constexpr const char* source3dC = "ILM/src/ILMatch3d";
constexpr const char* framePoseC = "frontal";

// The first three columns of the rows of mA as points.
HomCoordinates3d pointsOf(const Matrix& mA, const std::string& fileA,
                          std::source_location whereA = std::source_location::current()) {
  if (mA.numberOfCols() < 3 || mA.numberOfRows() == 0)
    detail::raise("vertex matrix of " + std::to_string(mA.numberOfCols()) + " x " +
                      std::to_string(mA.numberOfRows()) + " values in " + fileA + " has not 3 columns",
                  source3dC, whereA);
  Matrix xyz(3, mA.numberOfRows());
  for (unsigned r = 0; r < mA.numberOfRows(); ++r)
    for (unsigned c = 0; c < 3; ++c) xyz.setValue(c, r, mA.value(c, r));
  HomCoordinates3d out;
  HomTransform3d::convertCartToHomCoord(xyz, out.coordinates());
  return out;
}

// aA's points followed by bA's.
HomCoordinates3d joined(const HomCoordinates3d& aA, const HomCoordinates3d& bA) {
  const unsigned na = aA.numberOfCoordinates(), nb = bA.numberOfCoordinates();
  HomCoordinates3d out(na + nb);
  for (unsigned i = 0; i < na + nb; ++i) {
    const Matrix& c = i < na ? aA.coordinates() : bA.coordinates();
    const unsigned r = i < na ? i : i - na;
    for (unsigned k = 0; k < 4; ++k) out.coordinates().setValue(k, i, c.value(k, r));
  }
  return out;
}

// updateA = the first countA entries of stepA (the shape part of a joint step).
void takeShapeUpdate(const Matrix& stepA, unsigned countA, Matrix& updateA) {
  Matrix out(countA, 1);
  for (unsigned i = 0; i < countA; ++i) out.setValue(i, 0, stepA.value(i, 0));
  updateA = std::move(out);
}

[[noreturn]] void noFrontalPose(std::source_location whereA = std::source_location::current()) {
  detail::raise(std::string("Reference pose ") + framePoseC + " needed for landmark transfornmtion not initialized",
                source3dC, whereA);
}

}  // namespace

ILMatch3d::ILMatch3d()
    : ILMatch("ILMatch3d", source3dC), multiViewM(std::make_unique<wtmtx::MultiView>()) {
  shapesWarningM = "IlMatch::setNumberOfShapes2d(): ";
}

ILMatch3d::~ILMatch3d() = default;

void ILMatch3d::checkVersion(std::int32_t versionA) const { checkModelVersion3d(std::uint32_t(versionA)); }

void ILMatch3d::loadModel(const std::string& fileNameA) {
  ILMatch::loadModel(fileNameA);
  modelFolderM = kqutl::FilePath::dirPath(fileNameA);
}

void ILMatch3d::setShapeCalculationMethod(const std::string& nameA) {
  shapeCalculationMethodM = shapeCalculationMethodFromName(nameA);
}

void ILMatch3d::setConstraint3dWeight(float weightA) {
  if (!modelLoaded() || !model().fitShapeSetM.has3dData()) fail("no ilm3d data available");
  constraint3dWeightM = weightA;
}

void ILMatch3d::setYAngle(float angleA) {
  poseConstraintM.fixedM[2] = true;
  poseConstraintM.valuesM.setValue(2, 0, angleA);
}

void ILMatch3d::afterStartPose() {
  if (constraint3dWeightM > 0.0f) initPoseFromShape(globalSetM);
}

void ILMatch3d::initPoseFromShape(ParameterSet& setA) const {
  wtilm::initPoseFromShape(model().fitShapeSetM, poseConstraintM, setA.globalShapeParamsM, setA.poseParamsM);
}

void ILMatch3d::calculateConstraint3dDescent(const PoseConstraint& constraintA, ParameterSet& setA,
                                             Matrix& gradientA, Matrix& hessianA, float& errorA) const {
  wtilm::calculateConstraint3dDescent(model().fitShapeSetM, shapeCalculationMethodM, constraintA,
                                      setA.globalShapeParamsM, setA.localShapeParamsM, setA.poseParamsM, gradientA,
                                      hessianA, errorA);
}

void ILMatch3d::poseTransform(const ParameterSet& setA, const HomCoordinates3d& srcA, HomCoordinates3d& dstA,
                              bool inverseA) const {
  wtilm::poseTransform(setA.poseParamsM, model().fitShapeSetM.meanShape().numberOfCols() / 2, invertLimitM, srcA,
                       dstA, inverseA);
}

void ILMatch3d::updateShape(ParameterSet& setA) {
  if (shapeCalculationMethodM == warpShapeCalculationC)
    updateShapeWarp(setA);
  else if (shapeCalculationMethodM == matrixShapeCalculationC)
    updateShapeMatrix(setA);
}

void ILMatch3d::updateShapeWarp(ParameterSet& setA) {
  composeWarpUpdate(shapeUpdateM, setA, "updateShapeWarp() : ");
}

void ILMatch3d::updateShapeMatrix(ParameterSet& setA) {
  wrap("updateShapeMatrix() : ", true, false, [&] {
    composeMatrixShapeUpdate(shapeUpdateM, model().fitShapeSetM.rotationScaleFactor(), numberOfShapesM - 4,
                             setA.globalShapeParamsM, setA.localShapeParamsM);
  });
}

void ILMatch3d::updateShape3d(const Matrix& stepA, ParameterSet& setA) {
  wrap("updateShape3d() : ", true, false,
       [&] { updatePose(stepA, numberOfShapesM, setA.poseParamsM); });
}

void ILMatch3d::alignPose(ParameterSet& setA, PoseConstraint constraintA, unsigned stepsA) {
  const unsigned s = numberOfShapesM;
  const Matrix noGradient(s, 1, 0.0f), noHessian(s, s, 0.0f);
  for (unsigned i = 0; i < stepsA; ++i) {
    Matrix g, h, u;
    float e = 0.0f;
    calculateConstraint3dDescent(constraintA, setA, g, h, e);
    jointStep(noGradient, noHessian, 1.0f, g, h, invertLimitM, 1.0f, u);
    takeShapeUpdate(u, s, shapeUpdateM);
    updateShape(setA);
    updateShape3d(u, setA);
  }
}

void ILMatch3d::beforeIterations() {
  if (!(constraint3dWeightM > 0.0f)) return;
  PoseConstraint align = poseConstraintM;
  align.alignOnlyM = true;
  alignPose(currentSetM, align, 3);
}

void ILMatch3d::shapeStep(const Matrix& gradientA) {
  const float w = constraint3dWeightM;
  if (!(w > 0.0f)) {
    computeShapeUpdate(gradientA);
    updateShape(currentSetM);
    finishError(currentSetM);
    return;
  }
  const unsigned s = numberOfShapesM;
  Matrix hs(s, s);
  for (unsigned r = 0; r < s; ++r)
    for (unsigned c = 0; c < s; ++c) hs.setValue(c, r, shapeHessianM.value(c, r));
  Matrix g3, h3, u;
  float e3 = 0.0f;
  calculateConstraint3dDescent(poseConstraintM, currentSetM, g3, h3, e3);
  jointStep(gradientA, hs, w, g3, h3, invertLimitM, stepWidthM, u);
  takeShapeUpdate(u, s, shapeUpdateM);
  updateShape(currentSetM);
  updateShape3d(u, currentSetM);
  finishError(currentSetM);
  currentSetM.errorM += w * e3;
}

void ILMatch3d::match(const Match3dSettings& settingsA) {
  MatchSettings s;
  s.param1A = settingsA.param1A;
  s.param2A = settingsA.param2A;
  s.scaleA = settingsA.scaleA;
  s.writeResultsToGlobalMinimumA = settingsA.writeResultsToGlobalMinimumA;
  s.breakCountA = settingsA.breakCountA;
  s.maxIterA = settingsA.maxIterA;
  s.debugA = settingsA.debugA;
  s.errorSmoothRangeA = settingsA.errorSmoothRangeA;
  s.stepWidthA = settingsA.stepWidthA;
  ILMatch::match(s);
}

void ILMatch3d::resultImage(const wtimg::Image& srcA, wtimg::Image& resultA, unsigned char fillA) {
  renderResult(srcA, resultA, fillA, float(fillA), "resultImage(srcImageA, resultImageA) : ");
  resultA.setName(srcA.name());
}

void ILMatch3d::shapePositions(Matrix& outA) const {
  checkModel();
  const Matrix& shape = globalSetM.shapeM;
  const unsigned n = shape.width() / 2;
  Matrix out(n, 2);
  for (unsigned i = 0; i < n; ++i) {
    out.setValue(i, 0, shape.value(shape.roi().x + 2 * i, shape.roi().y));
    out.setValue(i, 1, shape.value(shape.roi().x + 2 * i + 1, shape.roi().y));
  }
  outA = std::move(out);
}

// Built aside: the engine's multi-view state changes only when every step
// succeeded.
HomCoordinates3d ILMatch3d::faceBoxInModel(const ParameterSet& viewA, const HomCoordinates3d& modelA,
                                           const Matrix& trianglesA, const wtmtx::Roi& roiA, int widthA, int heightA,
                                           float distanceAccuracyA, float zAccuracyA) const {
  HomCoordinates3d box(4);
  box.setValues(0, float(roiA.x), float(roiA.y), 0.0f);
  box.setValues(1, float(roiA.x + roiA.width), float(roiA.y), 0.0f);
  box.setValues(2, float(roiA.x), float(roiA.y + roiA.height), 0.0f);
  box.setValues(3, float(roiA.x + roiA.width), float(roiA.y + roiA.height), 0.0f);
  HomCoordinates3d placed, barycentric, onMesh, boxInModel;
  poseTransform(viewA, modelA, placed, false);
  wtmtx::TriangleWarp frame;
  frame.init(trianglesA, placed, widthA, heightA, 1, distanceAccuracyA, zAccuracyA, false, 0, 0.0f, 0);
  Matrix boxTriangles;
  frame.locatePoints(box, barycentric, boxTriangles);
  frame.transferPoints(barycentric.coordinates(), boxTriangles, onMesh);
  poseTransform(viewA, onMesh, boxInModel, true);
  return boxInModel;
}

void ILMatch3d::initMultiView(int widthA, int heightA, float shapeScaleFactorA, float shapeXShiftA,
                              float shapeYShiftA, float distanceAccuracyA, float zAccuracyA,
                              const std::string& inpaintingMethodA, float inpaintingRadiusA, int dilationWidthA,
                              const PoseList& posesA, const wtmtx::Roi* faceRoiA) {
  checkModel();
  const float root = std::sqrt(float(model().fitShapeSetM.meanShape().numberOfCols() / 2));
  ParameterSet view;
  view.poseParamsM.setValue(0, 0, shapeScaleFactorA);
  view.poseParamsM.setValue(4, 0, root * shapeXShiftA);
  view.poseParamsM.setValue(5, 0, root * shapeYShiftA);

  const std::string vertexFile = modelFolderM + vertexFileNameM;
  Matrix vertexMatrix;
  vertexMatrix.read(vertexFile);
  const HomCoordinates3d model = pointsOf(vertexMatrix, vertexFile);
  HomCoordinates3d all;
  Matrix triangles;
  if (faceRoiA != nullptr) {
    Matrix modelTriangles;
    modelTriangles.read(modelFolderM + triangleFileNameM);
    triangles.read(modelFolderM + roiTriangleFileNameM);
    const auto frontal = posesA.find(framePoseC);
    if (frontal == posesA.end()) noFrontalPose();
    view.poseParamsM.setValue(2, 0, frontal->second);
    all = joined(model, faceBoxInModel(view, model, modelTriangles, *faceRoiA, widthA, heightA, distanceAccuracyA,
                                       zAccuracyA));
  } else {
    HomCoordinates3d zeros(4);
    for (unsigned i = 0; i < 4; ++i) zeros.setValues(i, 0.0f, 0.0f, 0.0f);
    all = joined(model, zeros);
    triangles.read(modelFolderM + triangleFileNameM);
  }
  const int method = inpaintingMethodFromName(inpaintingMethodA);
  std::map<std::string, HomCoordinates3d> vertexSets;
  for (const auto& [name, angle] : posesA) {
    view.poseParamsM.setValue(2, 0, angle);
    poseTransform(view, all, vertexSets[name], false);
  }
  auto multiView = std::make_unique<wtmtx::MultiView>();
  multiView->init(triangles, vertexSets, widthA, heightA, distanceAccuracyA, zAccuracyA, method, inpaintingRadiusA,
                  dilationWidthA);
  const auto frontal = posesA.find(framePoseC);
  if (frontal == posesA.end()) noFrontalPose();
  view.poseParamsM.setValue(2, 0, frontal->second);
  HomCoordinates3d placed, landmarks;
  poseTransform(view, model, placed, false);
  landmarksWithCentroids(placed, landmarkTriangles(), landmarks);
  multiView->setDstLandmarkSet(0, landmarks, framePoseC);
  multiViewM = std::move(multiView);
  modelVerticesM = model;
  multiViewVerticesM = std::move(all);
  multiViewTrianglesM = std::move(triangles);
}

void ILMatch3d::finalizeMultiView() {
  checkModel();
  multiViewM->checkInitialized();
  HomCoordinates3d source;
  ParameterSet fitted = globalSetM;
  if (bestSetM.errorM < fitted.errorM) fitted = bestSetM;
  poseTransform(fitted, multiViewVerticesM, source, false);
  finalizeResult();
  multiViewM->setSrcVertices(source);
}

void ILMatch3d::resultMultiViewImage(const wtimg::Image& srcA, wtimg::Image& resultA, unsigned char fillA,
                                     const std::string& poseNameA) {
  wrap("resultMultiViewImage(srcImageA, resultImageA) : ", true, false, [&] {
    multiViewM->warpImage(srcA, resultA, fillA, poseNameA);
    resultA.setId(srcA.id());
    resultA.setName(srcA.name());
  });
}

kqegm::Graph* ILMatch3d::multiViewGraph(const kqegm::Graph& srcA, const std::string& poseNameA,
                                        const wtimg::Image& outputA) const {
  const Matrix& m = multiViewM->dstLandmarkSet(0, poseNameA);
  const auto* floatGraph = dynamic_cast<const kqegm::FloatGraph*>(&srcA);
  if (floatGraph == nullptr) fail("source graph is not a float graph");
  if (m.numberOfRows() < 2)
    fail("pose " + poseNameA + " holds " + std::to_string(m.numberOfRows()) + " landmarks; the eyes need 2");
  std::vector<wtimg::Point2DT<int>> positions;
  for (unsigned r = 0; r < m.numberOfRows(); ++r)
    positions.emplace_back(int(std::floor(m.value(0, r) + 0.5f)), int(std::floor(m.value(1, r) + 0.5f)));
  auto graph = std::make_unique<kqegm::FloatGraph>(*floatGraph);
  graph->setNodePosVec(positions);
  kqegm::DisplayGraph display = graph->displayGraph();
  display.setLeftEye(positions[0]);
  display.setRightEye(positions[1]);
  if (positions.size() >= 46) display.setMouth(positions[45]);
  display.setImageHeight(outputA.height());
  display.setImageWidth(outputA.width());
  graph->setDisplayGraph(display);
  return graph.release();
}

}  // namespace wtilm
