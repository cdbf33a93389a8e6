// The engine: model loading, settings, start poses, runs and results.
#include "ILM/ILMatch"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>

#include "CvaImage/ByteImage.h"
#include "EGM/FloatGraph.h"
#include "IlmSupport.h"
#include "core/Exception.h"
#include "core/Throw.h"
#include "core/Notification.h"

namespace wtilm {

using detail::raise;
using wtmtx::Matrix;

namespace {

// Loads a model file, fits its shape to an image and delivers the result as images, graphs and
// coefficients. The loaders fill and check a new Model before adoptModel swaps it in and sizes the
// work matrices. Start poses end in setParameters, which fills globalSetM; initILMIteration copies
// that to startSetM, match iterates on currentSetM and keeps the lowest error in bestSetM, and
// finalizeResult moves a better set back to globalSetM for the result methods. Regions of interest
// select how many modes are in use while the matrices keep the others.
constexpr unsigned fitVerticesC = 54;
constexpr unsigned landmarksC = 61;
constexpr std::int32_t versionC = 1000;

// Rounds half up for values from -0.5 upwards: 2.4 gives 2 and 2.5 gives 3.
int rounded(float vA) { return int(vA + 0.5f); }

void zero(Matrix& mA) {
  if (!mA.empty()) std::fill(mA.dataPtr(), mA.dataPtr() + mA.numberOfElements(), 0.0f);
}

std::string sizeOf(const Matrix& mA) {
  return std::to_string(mA.numberOfCols()) + " x " + std::to_string(mA.numberOfRows());
}

// The pointer form of dynamic_cast gives null for another image type, so a wrong type, a colour
// image and a padded one share one message. The result refers to the argument itself and lives no
// longer than it.
const wtimg::ByteImage& greyByteImage(const wtimg::Image& imageA, const char* whatA, const char* functionA) {
  const auto* image = dynamic_cast<const wtimg::ByteImage*>(&imageA);
  if (image == nullptr || image->channels() != 1 || image->padded())
    raise(std::string(whatA) + " is not an unpadded 8-bit grey image", detail::sourceC, functionA);
  return *image;
}

}  // namespace

ParameterSet::ParameterSet() = default;

ILMatch::ILMatch() : ILMatch("ILMatch", detail::sourceC) {}

ILMatch::ILMatch(const char* classNameA, const char* sourceA)
    : classNameM(classNameA), sourceM(sourceA), modelM(std::make_unique<Model>()) {
  // The three runs give 21 + 5 + 28 = 54 indices, the vertex count loadModel demands of the
  // fitting shape. Landmarks 21 to 24 and 30 to 32 are left out. The order matters, since
  // projectShape compares the picked positions with the mean shape entry by entry.
  for (unsigned i = 0; i <= 20; ++i) landmarkSelectionM.push_back(i);
  for (unsigned i = 25; i <= 29; ++i) landmarkSelectionM.push_back(i);
  for (unsigned i = 33; i <= 60; ++i) landmarkSelectionM.push_back(i);
}

ILMatch::~ILMatch() = default;

namespace {

// The member part of whereA's function: "loadModel" of "wtilm::ILMatch::loadModel".
std::string memberOf(const std::source_location& whereA) {
  const std::string_view name = kqxcp::qualifiedName(whereA.function_name());
  const auto colons = name.rfind("::");
  return std::string(colons == std::string_view::npos ? name : name.substr(colons + 2));
}

}  // namespace

// A member shared by both engines names the engine it runs in.
void ILMatch::fail(const std::string& textA, std::source_location whereA) const {
  // The temporary string lives until the call has ended, so the pointer into it stays valid
  // throughout.
  fail(textA, memberOf(whereA).c_str(), whereA);
}

void ILMatch::fail(const std::string& textA, const char* memberA, std::source_location whereA) const {
  raise(textA, sourceM, ("wtilm::" + std::string(classNameM) + "::" + memberA).c_str(), whereA);
}

void ILMatch::wrap(const char* contextA, bool logUnknownA, bool logAllA, const std::function<void()>& bodyA,
                   std::source_location whereA) const {
  detail::wrapped((std::string(classNameM) + "::" + contextA).c_str(), logUnknownA, logAllA, bodyA, whereA, sourceM,
                  ("wtilm::" + std::string(classNameM) + "::" + memberOf(whereA)).c_str());
}

// modelLoadedM stays 0 until adoptModel has sized the work matrices. Handing on whereA makes the
// message name the method that needed the model.
void ILMatch::checkModel(std::source_location whereA) const {
  if (modelLoadedM == 0) fail("no model loaded", whereA);
}

void ILMatch::checkVersion(std::int32_t versionA) const {
  if (versionA != versionC)
    // Named as callers and logs know it.
    fail("version not supported: " + std::to_string(versionA) + "\ncurrent version:  " + std::to_string(versionC) + "\n",
         "loadModel");
}

// The model is read aside and checked whole; the engine changes only once
// everything has been read.
// Every step's refusal names loadModel (whereA) and is wrapped there with the
// label of the step reached.
void ILMatch::loadModel(const std::string& fileNameA) {
  // The read steps advance this label through a reference, and it is put in front of the failure
  // text. A refusal while the appearance modes are read thus starts with "3b".
  std::string label = "1";
  std::string text;
  try {
    std::istringstream in(readModelFile(fileNameA));
    auto m = std::make_unique<Model>();
    label = "2";
    const std::int32_t version = readModelHeader(in);
    readAppearanceModel(in, *m, label);
    label = "4a";
    label = "5a";
    readShapeModel(in, *m, std::uint32_t(version), label);
    label = "6e";
    label = "7a";
    adoptModel(std::move(m), version, label);
    label = "9a";
    label = "10";
    measureEyeDistances();
    return;
  } catch (...) {
    // Rethrowing inside the handler sorts the exception by type in one place. Only the text is
    // kept, and the new exception is raised after the handlers have ended.
    bool unknown = false;
    try {
      throw;
    } catch (const kqxcp::Exception& e) {
      text = label + (e.getMessage() ? e.getMessage() : "");
    } catch (const std::exception& e) {
      text = label + e.what();
    } catch (...) {
      unknown = true;
    }
    if (unknown) text = label + "... unknown Exception";
  }
  fail(text);
}

std::string ILMatch::readModelFile(const std::string& fileNameA, std::source_location whereA) const {
  std::ifstream file(fileNameA, std::ios::binary);
  if (!file) fail("Cannot open model data file '" + fileNameA + "'.", whereA);
  // The whole file goes into memory, so the parsing steps work on a string stream. An empty file
  // passes here and is refused by the magic number check.
  std::string bytes(std::istreambuf_iterator<char>(file), {});
  if (file.bad()) fail("Cannot open model data file '" + fileNameA + "'.", whereA);
  return bytes;
}

std::int32_t ILMatch::readModelHeader(std::istream& inA, std::source_location whereA) const {
  char magic[3] = {0, 0, 0};
  inA.read(magic, 3);
  // gcount is tested as well, so a file shorter than three bytes is refused.
  if (inA.gcount() != 3 || magic[0] != 'I' || magic[1] != 'L' || magic[2] != 'M')
    fail("not a valid model data file (magic number 'ILM' not found.", whereA);
  const std::int32_t version = detail::readInt32(inA, "the version");
  checkVersion(version);
  return version;
}

// Steps 3a to 3d: mean appearance, its modes, their normalisers and the size
// of the appearance Hessian.
void ILMatch::readAppearanceModel(std::istream& inA, Model& mA, std::string& labelA,
                                  std::source_location whereA) const {
  labelA = "3a";
  mA.meanAppearanceM.read(inA);
  // This pixel count is the measure for the later parts: the appearance modes, the
  // steepest-descent images and the fitting frame have to agree with it.
  const unsigned pixels = mA.meanAppearanceM.numberOfCols();
  if (mA.meanAppearanceM.numberOfRows() != 1 || pixels == 0)
    fail("mean appearance of " + sizeOf(mA.meanAppearanceM) + " is not one row", whereA);
  labelA = "3b";
  mA.appearanceModesM.read(inA);
  // A model without appearance modes is accepted, and then the column count does not matter.
  if (mA.appearanceModesM.numberOfRows() > 0 && mA.appearanceModesM.numberOfCols() != pixels)
    fail("appearance modes of " + sizeOf(mA.appearanceModesM) + " for " + std::to_string(pixels) + " pixels", whereA);
  const unsigned nA = mA.appearanceModesM.numberOfRows();
  labelA = "3c";
  mA.appearanceNormM.read(inA);
  // More normalisers than modes are allowed, because appearanceParamsForRecognition narrows the
  // row to the number it needs.
  if (mA.appearanceNormM.numberOfRows() != 1 || mA.appearanceNormM.numberOfCols() < nA)
    fail("appearance normalisers of " + sizeOf(mA.appearanceNormM) + " for " + std::to_string(nA) + " modes", whereA);
  labelA = "3d";
  mA.appearanceHessianSizeM = detail::readInt32(inA, "the appearance Hessian size");
  // The lower bound keeps the later conversion to unsigned from wrapping. The upper one limits
  // memory, as adoptModel makes two h x h matrices of floats: 4096 squared is 64 MiB for one of
  // them.
  if (mA.appearanceHessianSizeM < 0 || mA.appearanceHessianSizeM > 4096)
    fail("appearance Hessian size " + std::to_string(mA.appearanceHessianSizeM) + " refused", whereA);
}

// Steps 5a to 6d: the shape steepest-descent images, the three shape sets and
// the landmark triangles, each checked against the appearance part.
void ILMatch::readShapeModel(std::istream& inA, Model& mA, std::uint32_t versionA, std::string& labelA,
                             std::source_location whereA) {
  const unsigned pixels = mA.meanAppearanceM.numberOfCols();
  const unsigned h = unsigned(mA.appearanceHessianSizeM);
  mA.shapeSteepestDescentM.read(inA);
  const unsigned nS = mA.shapeSteepestDescentM.numberOfRows();
  // At least 4 rows are needed for the global parameters; nS - 4, the number of local modes, would
  // wrap below that.
  if (mA.shapeSteepestDescentM.numberOfCols() != pixels || nS < 4)
    fail("shape steepest-descent images of " + sizeOf(mA.shapeSteepestDescentM) + " for " +
              std::to_string(pixels) + " pixels",
         whereA);
  labelA = "6a";
  mA.fitShapeSetM.read(inA, numberOfShapesM, true, versionA);
  const ShapeSet& s = mA.fitShapeSetM;
  // The frame area is multiplied in 64 bits so that large sides cannot overflow int. The row count
  // ties both parts together: 7 steepest-descent rows need exactly 3 local modes.
  if (s.numberOfVertices() != fitVerticesC || std::int64_t(s.frameSize().x) * s.frameSize().y != std::int64_t(pixels) ||
      4 + s.localModes().numberOfRows() != nS)
    fail("fitting shape set of " + std::to_string(s.numberOfVertices()) + " vertices, " +
              std::to_string(s.frameSize().x) + " x " + std::to_string(s.frameSize().y) + " frame and " +
              std::to_string(s.localModes().numberOfRows()) + " local modes does not fit " +
              std::to_string(fitVerticesC) + " vertices, " + std::to_string(pixels) + " pixels and " +
              std::to_string(nS) + " shape parameters",
         whereA);
  for (std::size_t t = 0; t < s.triangles().size(); ++t) {
    const Triangle& tr = s.triangles()[t];
    // The blocks must have the sizes that adoptModel gives to shapeHessianM and
    // appearanceHessianM.
    if (tr.shapeHessianBlock().numberOfCols() != nS || tr.shapeHessianBlock().numberOfRows() != nS ||
        tr.appearanceHessianBlock().numberOfCols() != h || tr.appearanceHessianBlock().numberOfRows() != h)
      fail("triangle " + std::to_string(t) + " has Hessian blocks of " + sizeOf(tr.shapeHessianBlock()) + " and " +
               sizeOf(tr.appearanceHessianBlock()) + ", not " + std::to_string(nS) + " and " + std::to_string(h),
           whereA);
  }
  const unsigned nL = nS - 4;
  labelA = "6b";
  mA.landmarkShapeSetM.read(inA, numberOfShapesM, false, versionA);
  labelA = "6c";
  mA.outputShapeSetM.read(inA, numberOfShapesM, false, versionA);
  // These two sets may be larger than needed, unlike the fitting set. The 61 vertices are what
  // graphPositions reads, and the nL modes let finalizeResult select as many local modes as the
  // fit can use.
  for (const ShapeSet* set : {&mA.landmarkShapeSetM, &mA.outputShapeSetM})
    if (set->numberOfVertices() < landmarksC || set->localModes().numberOfRows() < nL)
      fail("shape set of " + std::to_string(set->numberOfVertices()) + " vertices and " +
               std::to_string(set->localModes().numberOfRows()) + " local modes; needs " +
               std::to_string(landmarksC) + " and " + std::to_string(nL),
           whereA);
  labelA = "6d";
  mA.landmarkTrianglesM.read(inA);
  const Matrix& t = mA.landmarkTrianglesM;
  if (t.numberOfRows() > 0 && t.numberOfCols() != 3)
    fail("landmark triangle list of " + sizeOf(t) + " has not 3 columns", whereA);
  for (unsigned r = 0; r < t.numberOfRows(); ++r)
    for (unsigned c = 0; c < 3; ++c) {
      const float v = t.value(c, r);
      // The limits are those of rounded(): values above -0.5 and below 60.5 become 0 to 60, so the
      // landmark lookups need no further check. The negated form refuses NaN too.
      if (!(v > -0.5f && v < float(landmarksC) - 0.5f))
        fail("landmark triangle " + std::to_string(r) + " names landmark " + std::to_string(v) + " outside 0...60",
             whereA);
    }
}

// Steps 7a to 8b: the model becomes the engine's and its work matrices take
// the model's sizes.
void ILMatch::adoptModel(std::unique_ptr<Model> modelA, std::int32_t versionA, std::string& labelA) {
  // The former model is released here, so references into it end at this line.
  modelM = std::move(modelA);
  const Model& md = *modelM;
  const unsigned pixels = md.meanAppearanceM.numberOfCols();
  const unsigned nA = md.appearanceModesM.numberOfRows();
  const unsigned h = unsigned(md.appearanceHessianSizeM);
  const unsigned nS = md.shapeSteepestDescentM.numberOfRows();
  const unsigned nL = nS - 4;
  warpedImageM.resetDimension(pixels, 1);
  globalSetM.globalShapeParamsM.resetDimension(4, 1);
  // The row has room for the nL local modes of the model, while the region of interest covers only
  // those in use. setNumberOfShapes can then raise the count without a new allocation.
  globalSetM.localShapeParamsM.resetDimension(nL, 1);
  globalSetM.localShapeParamsM.setRoi(0, 0, int(md.fitShapeSetM.localModes().height()), 1);
  globalSetM.appearanceParamsM.resetDimension(nA, 1);
  globalSetM.appearanceParamsM.setRoi(0, 0, int(std::min(numberOfAppearancesM, nA)), 1);
  globalSetM.errorImageM.resetDimension(pixels, 1);
  // Bands set for a former model are dropped, because the number of local parameters may differ.
  globalConstraintsM.assign(4, ShapeConstraint());
  localConstraintsM.assign(nL, ShapeConstraint());
  appearanceHessianM.resetDimension(h, h);
  appearanceHessianWorkM.resetDimension(h, h);
  shapeHessianM.resetDimension(nS, nS);
  labelA = "8a";
  modelLoadedM = 1;
  modelVersionM = versionA;
  // The count in use comes from the region that reading left on the local modes. setNumberOfShapes
  // below then applies it to the parameter row, the descent images and the Hessian.
  numberOfShapesM = 4 + md.fitShapeSetM.localModes().height();
  labelA = "8b";
  setNumberOfAppearances(numberOfAppearancesM);
  setNumberOfShapes(numberOfShapesM);
}

// The eye distance of the first global mode, of the mean shape and their ratio.
void ILMatch::measureEyeDistances() {
  const Model& md = *modelM;
  // A row holds x and y in turn, so vertex k has its x in column 2k and its y in column 2k + 1.
  auto distance = [&](const Matrix& rowA) {
    const float dx = rowA.value(2 * rightEyeIndexM, 0) - rowA.value(2 * leftEyeIndexM, 0);
    const float dy = rowA.value(2 * rightEyeIndexM + 1, 0) - rowA.value(2 * leftEyeIndexM + 1, 0);
    return std::sqrt(dx * dx + dy * dy);
  };
  modeEyeDistanceM = distance(md.fitShapeSetM.globalModes());
  meanEyeDistanceM = distance(md.fitShapeSetM.meanShape());
  // currentEyeDistance adds this ratio to the first global parameter, which expresses the mean
  // shape as an amount of the first mode. A mean distance of 50 and a mode distance of 0.5 give
  // 100.
  eyeDistanceRatioM = meanEyeDistanceM / modeEyeDistanceM;
}

// Counts the 4 global parameters too, so the valid range is 4 to 4 + nL. A value outside it only
// gives a warning and changes nothing.
void ILMatch::setNumberOfShapes(unsigned nA) {
  const Model& md = model();
  const unsigned nL = md.fitShapeSetM.localModes().numberOfRows();
  if (nA > 4 + nL) {
    kqntc::warning << shapesWarningM << "too many shapes set" << std::endl << kqntc::notify;
    return;
  }
  if (nA < 4) {
    kqntc::warning << shapesWarningM << "too few shapes set" << std::endl << kqntc::notify;
    return;
  }
  globalSetM.shapeM = md.outputShapeSetM.meanShape();
  globalSetM.shapeM.setRoi(0, 0, int(std::min(2 * fitVerticesC, globalSetM.shapeM.numberOfCols())), 1);
  const unsigned k = nA - 4;
  Matrix& local = globalSetM.localShapeParamsM;
  if (local.numberOfCols() < nL) local.resetDimension(nL, 1);
  local.setRoi(0, 0, int(k), 1);
  // Parameters that go out of use are cleared, so a later increase starts them at 0. With nA = 6
  // the first two local values survive.
  for (unsigned i = k; i < local.numberOfCols(); ++i) local.setValue(i, 0, 0.0f);
  // Only the region changes and the unused rows stay in the matrix, so the count can be raised
  // again.
  modelM->fitShapeSetM.localModes().setRoi(0, 0, int(md.fitShapeSetM.localModes().numberOfCols()), int(k));
  modelM->shapeSteepestDescentM.setRoi(0, 0, int(md.shapeSteepestDescentM.numberOfCols()), int(nA));
  shapeHessianM.setRoi(0, 0, int(nA), int(nA));
  numberOfShapesM = nA;
}

// A count above the number of modes is ignored without a message, but the errors are reset in both
// cases.
void ILMatch::setNumberOfAppearances(unsigned nA) {
  if (nA <= model().appearanceModesM.numberOfRows()) {
    modelM->appearanceModesM.setRoi(0, 0, int(model().appearanceModesM.numberOfCols()), int(nA));
    appearanceHessianM.setRoi(0, 0, int(nA), int(nA));
    for (ParameterSet* s : {&globalSetM, &startSetM, &currentSetM}) s->appearanceParamsM.setRoi(0, 0, int(nA), 1);
    Matrix& a = globalSetM.appearanceParamsM;
    // Coefficients that come newly into use start at 0; going from 5 to 8 clears entries 5, 6 and
    // 7.
    for (unsigned i = numberOfAppearancesM; i < nA && i < a.numberOfCols(); ++i) a.setValue(i, 0, 0.0f);
    numberOfAppearancesM = nA;
  }
  // 1e10 stands for no result yet, so a later match can replace these sets with its lower error.
  globalSetM.errorM = currentSetM.errorM = bestSetM.errorM = 1e10f;
}

void ILMatch::setErrorFunctionWidth(float sigmaA) {
  // NaN fails this comparison too and is refused. The square is stored along with the width, so
  // both have to be set here together.
  if (!(sigmaA > 0.0f))
    fail(std::string(classNameM) + "::setErrorFunction(sigmaA) : sigmaA invalid.");
  sigmaM = sigmaA;
  sigmaSquareM = sigmaA * sigmaA;
}

void ILMatch::setDiffErrorFunctionType(const std::string& nameA) {
  if (nameA == "diffErrorFunction1")
    diffErrorFunctionTypeM = 0;
  else if (nameA == "diffErrorFunction2")
    diffErrorFunctionTypeM = 1;
  else
    fail("unknown diffErrorFunctionName : " + nameA + ".");
}

void ILMatch::resetAppearanceParams() {
  zero(globalSetM.appearanceParamsM);
  globalSetM.errorM = currentSetM.errorM = bestSetM.errorM = 1e10f;
}

// Start poses pass through here. Parameters missing from the arguments become 0 and surplus ones
// are ignored; a null localA means that the local parameters are 0.
void ILMatch::setParameters(const Matrix& globalA, const Matrix* localA) {
  const Model& md = model();
  globalSetM.shapeM = md.outputShapeSetM.meanShape();
  globalSetM.shapeM.setRoi(0, 0, int(std::min(2 * fitVerticesC, globalSetM.shapeM.numberOfCols())), 1);
  Matrix& g = globalSetM.globalShapeParamsM;
  // The stored rows are cleared before the arguments are read, so callers must not pass the rows
  // of globalSetM themselves.
  zero(g);
  for (unsigned i = 0; i < g.numberOfCols() && i < globalA.numberOfCols(); ++i) g.setValue(i, 0, globalA.dataPtr()[i]);
  Matrix& l = globalSetM.localShapeParamsM;
  zero(l);
  if (localA != nullptr)
    for (unsigned i = 0; i < l.width() && i < localA->numberOfCols(); ++i) l.setValue(i, 0, localA->dataPtr()[i]);
  globalSetM.errorM = 1e10f;
  Matrix s;
  // Only the global part enters the size estimate. The limit is 2.5 times the span over the x and
  // y values together: coordinates from 20 to 120 give 250.
  detail::combineRows(g, 4, md.fitShapeSetM.globalModes(), &md.fitShapeSetM.meanShape(), s);
  const auto [lo, hi] = std::minmax_element(s.dataPtr(), s.dataPtr() + s.numberOfCols());
  maxShapeDiffM = (*hi - *lo) * 2.5f;
  // The setpoints come from the saved start set, not from the new parameters. Before the first
  // initILMIteration that set is empty and the step is skipped.
  if (!startSetM.globalShapeParamsM.empty()) setSetpointsForShapeConstraints(startSetM.globalShapeParamsM);
  afterStartPose();
}

// Expects x and y in turn in the vertex order of the fitting shape. Only the 4 global parameters
// are found; the local ones restart at 0.
void ILMatch::projectShape(const std::vector<float>& positionsA) {
  const Model& md = model();
  const Matrix row(unsigned(positionsA.size()), 1, positionsA.data());
  Matrix g;
  detail::projectRows(row, &md.fitShapeSetM.meanShape(), md.fitShapeSetM.globalModes(), 4, g);
  setParameters(g, nullptr);
}

void ILMatch::setShapeFromGraph(const kqegm::Graph& graphA) {
  checkModel();
  const auto& nodes = graphA.nodePosVec();
  // The selection reaches up to index 60, so fewer than 61 nodes would be read past the end.
  if (nodes.size() < landmarksC)
    fail("graph of " + std::to_string(nodes.size()) + " nodes has not the " + std::to_string(landmarksC) +
              " landmarks");
  std::vector<float> positions;
  for (unsigned k : landmarkSelectionM) {
    positions.push_back(float(nodes[k].x));
    positions.push_back(float(nodes[k].y));
  }
  projectShape(positions);
}

void ILMatch::setShapeFromMatrix(const Matrix& positionsA) {
  checkModel();
  // Landmark k is column k, with x in row 0 and y in row 1, the layout positionsMatchToInputImage
  // writes.
  if (positionsA.numberOfRows() < 2 || positionsA.numberOfCols() < landmarksC)
    fail("position matrix of " + sizeOf(positionsA) + " has not the " + std::to_string(landmarksC) + " landmarks");
  std::vector<float> positions;
  for (unsigned k : landmarkSelectionM) {
    positions.push_back(positionsA.value(k, 0));
    positions.push_back(positionsA.value(k, 1));
  }
  projectShape(positions);
}

void ILMatch::setParamsFromMatrix(const Matrix& paramsA) {
  checkModel();
  // Only local modes in use count, so 3 of them need 7 values. The order is that of
  // globalParameters, whose output can be passed back here under the same settings.
  const unsigned k = globalSetM.localShapeParamsM.width();
  if (paramsA.numberOfElements() < 4 + k)
    fail("parameter matrix of " + sizeOf(paramsA) + " has not " + std::to_string(4 + k) + " parameters");
  const Matrix g(4, 1, paramsA.dataPtr());
  const Matrix l(k, 1, paramsA.dataPtr() + 4);
  setParameters(g, &l);
}

void ILMatch::setShapeFromEyes(const wtimg::Point2DT<int>& p1A, const wtimg::Point2DT<int>& p2A) {
  checkModel();
  const float dx = float(p1A.x - p2A.x), dy = float(p1A.y - p2A.y);
  const Model& md = model();
  // The first 4 columns of the 4 global modes tell how the parameters move vertices 0 and 1.
  // Inverting this square matrix gives the parameters that bring both vertices onto the given
  // points.
  Matrix m(4, 4);
  for (unsigned r = 0; r < 4; ++r)
    for (unsigned c = 0; c < 4; ++c) m.setValue(c, r, md.fitShapeSetM.globalModes().value(c, r));
  m.invert();
  const Matrix& mean = md.fitShapeSetM.meanShape();
  // These are the offsets of the two points from their vertices in the mean shape. Multiplying
  // this row by the inverse gives the 4 global parameters.
  const float d[4] = {float(p1A.x) - mean.value(0, 0), float(p1A.y) - mean.value(1, 0),
                      float(p2A.x) - mean.value(2, 0), float(p2A.y) - mean.value(3, 0)};
  Matrix g(4, 1);
  for (unsigned c = 0; c < 4; ++c) {
    float sum = 0.0f;
    for (unsigned r = 0; r < 4; ++r) sum += d[r] * m.value(c, r);
    g.setValue(c, 0, sum);
  }
  // setParameters replaces this limit by the one of the new start shape.
  maxShapeDiffM = 6.0f * std::sqrt(dx * dx + dy * dy);
  setParameters(g, nullptr);
}

void ILMatch::setInputImage(const wtimg::Image& imageA) {
  const auto* image = dynamic_cast<const wtimg::ByteImage*>(&imageA);
  if (image == nullptr) fail("input image is not an 8-bit image");
  // The weights add up to 1, which keeps the grey values in the 8-bit range.
  std::unique_ptr<wtimg::Image> grey(image->convertToGray(0.212671f, 0.71516f, 0.072169f));
  auto* byte = dynamic_cast<wtimg::ByteImage*>(grey.get());
  if (byte == nullptr) fail("grey conversion gave no 8-bit image");
  if (byte->padded()) byte->removePadding();
  // Ownership moves only after the steps that can throw. Until then grey frees the new image on
  // failure and the former input image stays in use.
  grey.release();
  workImageM.reset(byte);
}

void ILMatch::initILMIteration() {
  wrap("initILMIteration() : ", true, false, [&] {
    checkModel();
    globalSetM.errorM = bestSetM.errorM = 1e10f;
    zero(globalSetM.appearanceParamsM);
    synthesizeAppearance(globalSetM);
    // The start set is copied after the appearance has been synthesized, so it includes that
    // result.
    startSetM = globalSetM;
    // This also switches off the fixed eye distance. Bands and a fixed distance therefore have to
    // be set after this call.
    clearShapeConstraints();
  });
}

void ILMatch::match(const MatchSettings& settingsA) {
  checkModel();
  debugM = settingsA.debugA;
  // The offsets below go into this working copy, so globalSetM keeps the start pose for further
  // calls with other offsets.
  currentSetM = globalSetM;
  const unsigned local = numberOfShapesM - 4;
  Matrix& l = currentSetM.localShapeParamsM;
  if (local >= 1) {
    l.setValue(0, 0, l.value(0, 0) + settingsA.param1A);
    // Index 4 is the first local parameter, after the 4 global ones. Moving the setpoint along
    // with the value keeps an active band centred on the shifted start.
    setSetpointForShapeConstraints(l.value(0, 0), 4);
  }
  if (local >= 2) {
    l.setValue(1, 0, l.value(1, 0) + settingsA.param2A);
    setSetpointForShapeConstraints(l.value(1, 0), 5);
  }
  Matrix& g = currentSetM.globalShapeParamsM;
  g.setValue(0, 0, g.value(0, 0) + settingsA.scaleA);
  setSetpointForShapeConstraints(g.value(0, 0), 0);
  errorSmoothRangeM = settingsA.errorSmoothRangeA;
  stepWidthM = float(settingsA.stepWidthA);
  debugPathM = settingsA.debugPathA;
  beforeIterations();
  initIterationERN();
  float best = currentSetM.errorM;
  int stall = 0;
  for (int i = 0; i < settingsA.maxIterA; ++i) {
    std::string label = std::to_string(i);
    // Pads to three digits, so 7 becomes 007; longer numbers stay as they are.
    if (label.size() < 3) label.insert(0, 3 - label.size(), '0');
    iterationLabelM = label;
    doIterationERN();
    // An equal error counts as no improvement. With a breakCountA of 3, three such iterations in a
    // row end the run, and a better one restarts the count.
    if (best > currentSetM.errorM) {
      best = currentSetM.errorM;
      stall = 0;
      // bestSetM may come from an earlier call, since its error is reset only when results are
      // written. Several runs can thus compete before one is taken over.
      if (currentSetM.errorM < bestSetM.errorM) bestSetM = currentSetM;
    } else if (++stall >= settingsA.breakCountA) {
      break;
    }
  }
  if (settingsA.writeResultsToGlobalMinimumA) {
    if (bestSetM.errorM < globalSetM.errorM) globalSetM = bestSetM;
    // Only the error is reset; the parameters stay readable through bestParameters.
    bestSetM.errorM = 1e10f;
  }
}

void ILMatch::finalizeResult() {
  checkModel();
  // Takes over a best set that match was not told to write.
  if (bestSetM.errorM < globalSetM.errorM) globalSetM = bestSetM;
  const int k = int(numberOfShapesM - 4);
  // Both sets have to use the same number of local modes as the fit before the shape is computed
  // from its parameters.
  for (ShapeSet* s : {&modelM->landmarkShapeSetM, &modelM->outputShapeSetM})
    s->localModes().setRoi(0, 0, int(s->localModes().numberOfCols()), k);
  modelM->landmarkShapeSetM.computeShape(globalSetM);
  modelM->outputShapeSetM.updateTriangles(globalSetM.shapeM);
}

void ILMatch::joinParameters(const Matrix& globalA, const Matrix& localA, Matrix* outA) {
  if (outA == nullptr) return;
  const unsigned ng = globalA.width(), nl = localA.width();
  // Building the row aside lets outA be one of the inputs. The region offsets are added on
  // reading, so only the parameters in use are joined.
  Matrix out(ng + nl, 1);
  for (unsigned i = 0; i < ng; ++i) out.setValue(i, 0, globalA.value(globalA.roi().x + i, globalA.roi().y));
  for (unsigned i = 0; i < nl; ++i) out.setValue(ng + i, 0, localA.value(localA.roi().x + i, localA.roi().y));
  *outA = std::move(out);
}

void ILMatch::bestParameters(Matrix& outA) const {
  joinParameters(bestSetM.globalShapeParamsM, bestSetM.localShapeParamsM, &outA);
}

void ILMatch::globalParameters(Matrix& outA) const {
  joinParameters(globalSetM.globalShapeParamsM, globalSetM.localShapeParamsM, &outA);
}

void ILMatch::resultImage(const wtimg::Image& srcA, wtimg::Image& resultA) {
  renderResult(srcA, resultA, 0, 254.0f, "resultImage(srcImageA, resultImageA) : ");
}

void ILMatch::renderResult(const wtimg::Image& srcA, wtimg::Image& resultA, std::uint8_t backgroundA, float outsideA,
                           const char* contextA, std::source_location whereA) {
  wrap(contextA, true, false, [&] {
    checkModel(whereA);
    const std::string function = "wtilm::" + std::string(classNameM) + "::" + memberOf(whereA);
    const wtimg::ByteImage& src = greyByteImage(srcA, "source image", function.c_str());
    // The cast only removes the const that the shared check adds; resultA was passed as writable.
    auto& result = const_cast<wtimg::ByteImage&>(greyByteImage(resultA, "result image", function.c_str()));
    const auto& frame = model().outputShapeSetM.frameSize();
    if (result.width() != unsigned(frame.x) || result.height() != unsigned(frame.y))
      fail("result image of " + std::to_string(result.width()) + " x " + std::to_string(result.height()) +
               " pixels is not the output frame of " + std::to_string(frame.x) + " x " + std::to_string(frame.y),
           whereA);
    // The background is laid first, because pixels that no triangle writes would otherwise keep
    // their old content.
    std::fill(result.pixelPtr(), result.pixelPtr() + result.byteCount(), backgroundA);
    for (const Triangle& t : model().outputShapeSetM.triangles()) t.warpToImage(src, result, bilinearResultWarpM, outsideA);
    result.setId(src.id());
  }, whereA);
}

std::vector<wtimg::Point2DT<int>> ILMatch::graphPositions(const Matrix& shapeA) const {
  if (shapeA.numberOfCols() < 2 * landmarksC)
    fail("shape of " + std::to_string(shapeA.numberOfCols() / 2) + " vertices has not the " +
              std::to_string(landmarksC) + " landmarks; finalizeResult not called?");
  std::vector<wtimg::Point2DT<int>> positions;
  for (unsigned i = 0; i < landmarksC; ++i)
    positions.emplace_back(rounded(shapeA.value(2 * i, 0)), rounded(shapeA.value(2 * i + 1, 0)));
  const Matrix& t = model().landmarkTrianglesM;
  for (unsigned r = 0; r < t.numberOfRows(); ++r) {
    float sx = 0.0f, sy = 0.0f;
    for (unsigned c = 0; c < 3; ++c) {
      // The reference is used only within this pass, before emplace_back can move the vector's
      // storage. The corner numbers were limited to 0 to 60 by loadModel.
      const auto& p = positions[unsigned(rounded(t.value(c, r)))];
      sx += float(p.x);
      sy += float(p.y);
    }
    // The centre comes from corners already rounded: x values 10, 11 and 13 give 34 / 3, so 11.
    positions.emplace_back(rounded(sx / 3.0f), rounded(sy / 3.0f));
  }
  return positions;
}

namespace {

kqegm::FloatGraph* copyFloatGraph(const kqegm::Graph& srcA, const char* functionA) {
  const auto* floatGraph = dynamic_cast<const kqegm::FloatGraph*>(&srcA);
  if (floatGraph == nullptr) raise("source graph is not a float graph", detail::sourceC, functionA);
  return new kqegm::FloatGraph(*floatGraph);
}

void setEyesAndMouth(kqegm::DisplayGraph& displayA, const std::vector<wtimg::Point2DT<int>>& positionsA) {
  displayA.setLeftEye(positionsA[0]);
  displayA.setRightEye(positionsA[1]);
  // The mouth is landmark 45, so the list needs at least 46 positions.
  if (positionsA.size() >= 46) displayA.setMouth(positionsA[45]);
}

}  // namespace

kqegm::Graph* ILMatch::graphMatchToInputImage(const kqegm::Graph& srcA) const {
  checkModel();
  const auto positions = graphPositions(globalSetM.shapeM);
  std::unique_ptr<kqegm::FloatGraph> graph(copyFloatGraph(srcA, ("wtilm::" + std::string(classNameM) + "::graphMatchToInputImage").c_str()));
  graph->setNodePosVec(positions);
  kqegm::DisplayGraph display = graph->displayGraph();
  setEyesAndMouth(display, positions);
  // The extent is computed in 64 bits, because the difference of two int positions can exceed int.
  std::int64_t minX = positions[0].x, maxX = minX, minY = positions[0].y, maxY = minY;
  for (const auto& p : positions) {
    minX = std::min<std::int64_t>(minX, p.x);
    maxX = std::max<std::int64_t>(maxX, p.x);
    minY = std::min<std::int64_t>(minY, p.y);
    maxY = std::max<std::int64_t>(maxY, p.y);
  }
  const std::int64_t width = maxX - minX + 1, height = maxY - minY + 1;
  // width - 1 + 2 * minX equals minX + maxX. For x from 10 to 21 the width is 12 and the centre is
  // 31 >> 1, so 15.
  display.setCenter({int((width - 1 + 2 * minX) >> 1), int((height - 1 + 2 * minY) >> 1)});
  display.setGraphWidth(KQuint32(width));
  display.setGraphHeight(KQuint32(height));
  graph->setDisplayGraph(display);
  // The caller owns the returned graph.
  return graph.release();
}

kqegm::Graph* ILMatch::graphMatchToOutputImage(const kqegm::Graph& srcA, const wtimg::Image& outputA) const {
  checkModel();
  // The mean output shape is used, so these positions do not depend on the match.
  const auto positions = graphPositions(model().outputShapeSetM.meanShape());
  std::unique_ptr<kqegm::FloatGraph> graph(copyFloatGraph(srcA, ("wtilm::" + std::string(classNameM) + "::graphMatchToOutputImage").c_str()));
  graph->setNodePosVec(positions);
  kqegm::DisplayGraph display = graph->displayGraph();
  setEyesAndMouth(display, positions);
  display.setImageHeight(outputA.height());
  display.setImageWidth(outputA.width());
  graph->setDisplayGraph(display);
  return graph.release();
}

void ILMatch::positionsMatchToInputImage(Matrix& outA) const {
  checkModel();
  const Matrix& shape = globalSetM.shapeM;
  if (shape.numberOfCols() < 2 * landmarksC)
    fail("shape of " + std::to_string(shape.numberOfCols() / 2) + " vertices has not the " +
              std::to_string(landmarksC) + " landmarks; finalizeResult not called?");
  const Matrix& t = model().landmarkTrianglesM;
  // Holds the landmarks first and then one centre for each triangle row. Nothing is rounded here,
  // so the centres can differ slightly from those of graphPositions.
  Matrix out(landmarksC + t.numberOfRows(), 2);
  for (unsigned i = 0; i < landmarksC; ++i) {
    out.setValue(i, 0, shape.value(2 * i, 0));
    out.setValue(i, 1, shape.value(2 * i + 1, 0));
  }
  for (unsigned r = 0; r < t.numberOfRows(); ++r) {
    float sx = 0.0f, sy = 0.0f;
    for (unsigned c = 0; c < 3; ++c) {
      const unsigned v = unsigned(rounded(t.value(c, r)));
      sx += shape.value(2 * v, 0);
      sy += shape.value(2 * v + 1, 0);
    }
    out.setValue(landmarksC + r, 0, sx / 3.0f);
    out.setValue(landmarksC + r, 1, sy / 3.0f);
  }
  outA = std::move(out);
}

// The coefficients come from the input warped with the global best shape,
// the texture the appearance modes describe.
Matrix* ILMatch::appearanceParamsForRecognition(unsigned nA) {
  std::unique_ptr<Matrix> result;
  wrap("appearanceParamsForRecognition(numberOfAppearancesA) : ", true, false, [&] {
                    checkModel();
                    if (nA > model().appearanceModesM.numberOfRows())
                      fail("number of appearance params > number of appearances");
                    if (!workImageM) fail("no input image set");
                    // computeShape gets a copy, so the parameters and shape in globalSetM stay
                    // untouched.
                    ParameterSet best = globalSetM;
                    modelM->fitShapeSetM.computeShape(best);
                    Matrix texture(model().meanAppearanceM.numberOfCols(), 1);
                    model().fitShapeSetM.warpToMatrix(*workImageM, texture, bilinearAdaptionWarpM);
                    auto out = std::make_unique<Matrix>();
                    calcAppearanceParams(nA, texture, *out);
                    Matrix& norm = modelM->appearanceNormM;
                    // The division needs as many normalisers as coefficients. The region belongs
                    // to the shared model, so it is set back to the count in use on success as
                    // well as on an exception.
                    norm.setRoi(0, 0, int(nA), 1);
                    try {
                      *out /= norm;
                    } catch (...) {
                      norm.setRoi(0, 0, int(numberOfAppearancesM), 1);
                      throw;
                    }
                    norm.setRoi(0, 0, int(numberOfAppearancesM), 1);
                    result = std::move(out);
                  });
  // Ownership passes to the caller, who has to delete the matrix.
  return result.release();
}

}  // namespace wtilm
