#include "EGM/MatchGraph2D.h"

#include "GraphStreamIo.h"
#include "core/Notification.h"
#include "core/StringUtils.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <istream>
#include <limits>
#include <numbers>
#include <ostream>
#include <string>

namespace kqegm {

using namespace graphio;

namespace {

using Matrix4 = std::array<float, 16>;

Matrix4 identity() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

// aA . bA, row-major, in float.
Matrix4 multiply4x4Matrix(const Matrix4& aA, const Matrix4& bA) {
  Matrix4 r{};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float s = 0;
      for (int k = 0; k < 4; ++k) s += aA[4 * i + k] * bA[4 * k + j];
      r[4 * i + j] = s;
    }
  return r;
}

Matrix4 translation(float xA, float yA) {
  Matrix4 m = identity();
  m[3] = xA;
  m[7] = yA;
  return m;
}

// A node position or depth rounded to int; kqxcp::Exception when the pose or
// the graph's positions put it outside the int range (or it is not a number),
// naming the caller.
int roundedPosition(double valueA, std::source_location whereA = std::source_location::current()) {
  if (!(valueA > std::numeric_limits<int>::min() - 0.5 && valueA < std::numeric_limits<int>::max() + 0.5))
    fail("node position " + std::to_string(valueA) + " out of range", {}, whereA);
  return kqutl::pixelRound(valueA);
}

float radians(float degreesA) {
  return static_cast<float>(static_cast<float>(degreesA * std::numbers::pi) / 180.0);
}

// The whole orientation steps (of pi / mA) in the z angle once wrapped to one
// turn about zero; azA keeps the rest.
long orientationShift(float& azA, KQuint32 mA) {
  const double twoPi = 2 * std::numbers::pi;
  double o;
  if (azA >= 0) {
    double t = azA + std::numbers::pi;
    o = t - twoPi * std::trunc(t / twoPi) - std::numbers::pi;
  } else {
    double t = azA - std::numbers::pi;
    o = t - twoPi * std::trunc(t / twoPi) + std::numbers::pi;
  }
  const float step = static_cast<float>(std::numbers::pi / mA);
  const long shift = std::lround(o / step);
  azA = static_cast<float>(o - shift * step);
  return shift;
}

}  // namespace

MatchGraph2D::MatchGraph2D() = default;

MatchGraph2D::MatchGraph2D(const FloatGraph& graphA)
    : MinimalGraph(graphA), FloatGraph(graphA), modelNodePosVecM(graphA.nodePosVec()) {
  featureSizeM = MinimalGraph::featureSize();
  addFeaturesToGraph(graphA);
}

MatchGraph2D::MatchGraph2D(std::istream& inA) { MatchGraph2D::read(inA); }

MatchGraph2D::MatchGraph2D(const MatchGraph2D& otherA)
    : MinimalGraph(otherA), FloatGraph(otherA), graphSetsM(otherA.graphSetsM), calculatedSetsM(otherA.calculatedSetsM),
      workingIsCalculatedM(otherA.workingIsCalculatedM), modelM(otherA.modelM),
      shiftOrientationCorrectionM(otherA.shiftOrientationCorrectionM),
      implicitModelVersionM(otherA.implicitModelVersionM), currentDepthM(otherA.currentDepthM),
      graphFeatureTypeM(otherA.graphFeatureTypeM), calculatedFeatureTypeM(otherA.calculatedFeatureTypeM),
      featureSizeM(otherA.featureSizeM), modelNodePosVecM(otherA.modelNodePosVecM),
      translationM(otherA.translationM), xScaleM(otherA.xScaleM), yScaleM(otherA.yScaleM), zScaleM(otherA.zScaleM),
      xAngleM(otherA.xAngleM), yAngleM(otherA.yAngleM), zAngleM(otherA.zAngleM), similarityM(otherA.similarityM) {}

MatchGraph2D& MatchGraph2D::operator=(const MatchGraph2D& otherA) {
  if (this != &otherA) {
    MatchGraph2D copy(otherA);
    FloatGraph::operator=(copy);
    graphSetsM = std::move(copy.graphSetsM);
    calculatedSetsM = std::move(copy.calculatedSetsM);
    workingIsCalculatedM = std::move(copy.workingIsCalculatedM);
    modelM = std::move(copy.modelM);
    shiftOrientationCorrectionM = copy.shiftOrientationCorrectionM;
    implicitModelVersionM = copy.implicitModelVersionM;
    currentDepthM = std::move(copy.currentDepthM);
    graphFeatureTypeM = copy.graphFeatureTypeM;
    calculatedFeatureTypeM = copy.calculatedFeatureTypeM;
    featureSizeM = copy.featureSizeM;
    modelNodePosVecM = std::move(copy.modelNodePosVecM);
    translationM = copy.translationM;
    xScaleM = copy.xScaleM;
    yScaleM = copy.yScaleM;
    zScaleM = copy.zScaleM;
    xAngleM = copy.xAngleM;
    yAngleM = copy.yAngleM;
    zAngleM = copy.zAngleM;
    similarityM = copy.similarityM;
  }
  return *this;
}

MatchGraph2D::~MatchGraph2D() = default;
MatchGraph3D::~MatchGraph3D() = default;

std::istream& MatchGraph2D::read(std::istream& inA) {
  FloatGraph graph;
  graph.read(inA);
  const std::size_t values = std::size_t(graph.nNodes()) * graph.MinimalGraph::featureSize();
  KQuint32 sets = getU32(inA);
  std::vector<std::vector<float>> graphSets;
  // Each set is read whole before the next: a damaged count allocates only what arrives.
  for (KQuint32 k = 0; k < sets; ++k) graphSets.push_back(getFloats(inA, values));
  FloatGraph::operator=(graph);
  modelNodePosVecM = nodePosVec();
  featureSizeM = MinimalGraph::featureSize();
  calculatedSetsM = graphSets;
  graphSetsM = std::move(graphSets);
  workingIsCalculatedM.assign(graphSetsM.size(), false);
  graphFeatureTypeM = MinimalGraph::featureType();
  return inA;
}

std::ostream& MatchGraph2D::write(std::ostream& outA, const char* tagA) const {
  FloatGraph::write(outA, tagA);
  putU32(outA, static_cast<KQuint32>(graphSetsM.size()));
  for (const std::vector<float>& set : graphSetsM) putFloats(outA, set.data(), set.size());
  return outA;
}

void MatchGraph2D::read(const char* fileNameA) {
  std::ifstream in(fileNameA != nullptr ? fileNameA : "", std::ios::binary);
  if (fileNameA == nullptr || !in) failIo(std::string("cannot open file '") + (fileNameA ? fileNameA : "") + "'!");
  read(static_cast<std::istream&>(in));
  resetPose();
}

void MatchGraph2D::resetPose() {
  xScaleM = yScaleM = zScaleM = 1;
  xAngleM = yAngleM = zAngleM = 0;
  translationM = PointD(0, 0);
}

void MatchGraph2D::readImplicitModel(std::istream& inA) {
  ImplicitModel m;
  const KQuint32 nodes = nNodes();
  m.valuesPerNode = featureSizeM / (MinimalGraph::featureType() == absPhaseC ? 2 : 1);
  KQuint32 models = getU32(inA);
  for (KQuint32 k = 0; k < models; ++k) {
    m.means.push_back(getFloats(inA, std::size_t(nodes) * m.valuesPerNode));
    m.matrices.push_back(getFloats(inA, std::size_t(nodes) * m.valuesPerNode * 6));
    std::vector<float> a = getFloats(inA, 3);
    m.angles.push_back({static_cast<float>(a[0] * std::numbers::pi / 180.0),
                        static_cast<float>(a[1] * std::numbers::pi / 180.0),
                        static_cast<float>(a[2] * std::numbers::pi / 180.0)});
  }
  for (KQuint32 i = 0; i < nodes; ++i) m.depths.push_back(getI32(inA));
  calculatedFeatureTypeM = absC;
  modelM = std::move(m);
  currentDepthM.assign(nodes, 0);
}

void MatchGraph2D::readImplicitModel(const char* fileNameA) {
  std::ifstream in(fileNameA != nullptr ? fileNameA : "", std::ios::binary);
  if (fileNameA == nullptr || !in) failIo(std::string("cannot open file '") + (fileNameA ? fileNameA : "") + "'!");
  readImplicitModel(in);
  implicitModelVersionM = 1;
  resetPose();
}

void MatchGraph2D::resetGraphScale() {
  similarityM = 0;
  xScaleM = yScaleM = zScaleM = 1;
  updateCurrentPositions();
}

void MatchGraph2D::resetGraphRotation() {
  similarityM = 0;
  xAngleM = yAngleM = zAngleM = 0;
  updateCurrentPositions();
  updateCalculatedFeature();
}

void MatchGraph2D::centerGraph() {
  similarityM = 0;
  translationM = PointD(0, 0);
  centerNodePos();
  updateCurrentPositions();
}

void MatchGraph2D::resetCalculatedFeature() {
  similarityM = 0;
  resetPose();
  updateCalculatedFeature();
}

void MatchGraph2D::resetCurrentPosition() {
  similarityM = 0;
  resetPose();
  setNodePosVec(modelNodePosVecM);
  centerNodePos();
}

wtimg::Roi MatchGraph2D::boundingBox(const std::vector<Point>& pointsA) {
  if (pointsA.empty()) fail("node vec is empty.");
  int minX = pointsA[0].x, maxX = minX, minY = pointsA[0].y, maxY = minY;
  for (const Point& p : pointsA) {
    minX = std::min(minX, p.x);
    maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y);
    maxY = std::max(maxY, p.y);
  }
  // Sides in 64 bits: nodes far apart would overflow an int difference.
  const std::int64_t width = std::int64_t(maxX) - minX + 1, height = std::int64_t(maxY) - minY + 1;
  if (width > std::int64_t(UINT32_MAX) || height > std::int64_t(UINT32_MAX))
    fail("node positions span more than a region holds.");
  return wtimg::Roi(minX, minY, unsigned(width), unsigned(height));
}

void MatchGraph2D::updateCurrentPositions() {
  std::vector<Point> current = nodePosVec();
  if (modelNodePosVecM.size() != current.size()) {
    fail("MatchGraph2D::updateCurrentPositions(): " + std::to_string(modelNodePosVecM.size()) +
         " model positions for " + std::to_string(current.size()) + " nodes");
  }
  const bool depth = !modelM.depths.empty();
  if (depth && modelM.depths.size() != current.size()) fail("implicit model depths do not match the nodes");
  const wtimg::Roi box = getOriginalBoundingBox();
  const float cx = static_cast<float>((2.0 * box.left() + box.width() - 1) / 2.0);
  const float cy = static_cast<float>((2.0 * box.top() + box.height() - 1) / 2.0);
  Matrix4 s = identity();
  s[0] = xScaleM;
  s[5] = yScaleM;
  s[10] = (xScaleM + yScaleM) / 2 * zScaleM;
  const float ax = radians(xAngleM), ay = radians(yAngleM), az = radians(zAngleM);
  Matrix4 rx = identity(), ry = identity(), rz = identity();
  rx[5] = std::cos(ax), rx[6] = -std::sin(ax), rx[9] = std::sin(ax), rx[10] = std::cos(ax);
  ry[0] = std::cos(ay), ry[2] = std::sin(ay), ry[8] = -std::sin(ay), ry[10] = std::cos(ay);
  rz[0] = std::cos(az), rz[1] = -std::sin(az), rz[4] = std::sin(az), rz[5] = std::cos(az);
  Matrix4 m = translation(-cx, -cy);
  m = multiply4x4Matrix(s, m);
  m = multiply4x4Matrix(rx, m);
  m = multiply4x4Matrix(ry, m);
  m = multiply4x4Matrix(rz, m);
  m = multiply4x4Matrix(translation(cx + static_cast<float>(translationM.x), cy + static_cast<float>(translationM.y)),
                        m);
  std::vector<KQint32> depths(depth ? current.size() : 0);
  for (std::size_t i = 0; i < current.size(); ++i) {
    const float v[4] = {float(modelNodePosVecM[i].x), float(modelNodePosVecM[i].y),
                        depth ? float(modelM.depths[i]) : 1.0f, 1.0f};
    float w[4];
    for (int r = 0; r < 4; ++r) w[r] = m[4 * r] * v[0] + m[4 * r + 1] * v[1] + m[4 * r + 2] * v[2] + m[4 * r + 3] * v[3];
    current[i] = Point(roundedPosition(w[0] / w[3]), roundedPosition(w[1] / w[3]));
    if (depth) depths[i] = roundedPosition(w[2] / w[3]);
  }
  if (depth) currentDepthM = std::move(depths);
  setNodePosVec(current);
  updateDisplayGraph();
}

void MatchGraph2D::updateDisplayGraph() {
  const std::vector<Point>& current = nodePosVec();
  if (current.size() < 2) {
    fail("MatchGraph2D::updateDisplayGraph(): at least two nodes needed, " + std::to_string(current.size()) + " held");
  }
  const wtimg::Roi b = getCurrentBoundingBox();
  DisplayGraph d = displayGraph();
  // Signed: a box left of or above the origin keeps its true centre.
  d.setCenter(Point(int((KQint64(b.width()) + 2 * KQint64(b.left()) - 1) / 2),
                    int((KQint64(b.height()) + 2 * KQint64(b.top()) - 1) / 2)));
  d.setGraphWidth(b.width());
  d.setGraphHeight(b.height());
  d.setLeftEye(current[0]);
  d.setRightEye(current[1]);
  d.setMouth(current.size() >= 46 ? current[45] : current[0]);
  setDisplayGraph(d);
}

void MatchGraph2D::centerNodePos() {
  const wtimg::Roi b = getOriginalBoundingBox();
  const KQint64 boxX = b.left() + KQint64(b.width() / 2);
  const KQint64 boxY = b.top() + KQint64(b.height() / 2);
  const KQint64 imageX = (displayGraph().imageWidth() + 1) / 2;
  const KQint64 imageY = (displayGraph().imageHeight() + 1) / 2;
  std::vector<Point> centred;
  for (const Point& p : modelNodePosVecM)
    centred.emplace_back(roundedPosition(double(p.x + imageX - boxX)), roundedPosition(double(p.y + imageY - boxY)));
  modelNodePosVecM = std::move(centred);
  translationM = PointD(0, 0);
  updateCurrentPositions();
}

void MatchGraph2D::updateCalculatedFeature() {
  const std::size_t models = modelM.means.size();
  if (models == 0) return;
  if (calculatedSetsM.size() < models) {
    fail("MatchGraph2D::updateCalculatedFeature(): " + std::to_string(models) + " models, " +
         std::to_string(calculatedSetsM.size()) + " calculated feature sets");
  }
  // A graph read over the model may hold other nodes than the model.
  if (modelM.depths.size() != nNodes()) {
    fail("MatchGraph2D::updateCalculatedFeature(): implicit model of " + std::to_string(modelM.depths.size()) +
         " nodes for " + std::to_string(nNodes()) + " nodes");
  }
  const float ax = radians(xAngleM), ay = radians(yAngleM);
  float az = radians(zAngleM);
  const KQuint32 m = nOrientations();
  const long shift = shiftOrientationCorrectionM && m != 0 ? orientationShift(az, m) : 0;
  const KQuint32 e = modelM.valuesPerNode;
  const bool phased = MinimalGraph::featureType() == absPhaseC;
  // An absPhase node block holds e magnitudes then e phases.
  const std::size_t block = phased ? 2 * std::size_t(e) : e;
  const std::size_t nodes = nNodes();
  for (std::size_t k = 0; k < models; ++k) {
    std::vector<float>& set = calculatedSetsM[k];
    set.resize(std::max(set.size(), nodes * block), 0.0f);
    const std::array<float, 3>& ref = modelM.angles[k];
    const float dx = ax - ref[0], dy = ay - ref[1], dz = az - ref[2];
    const float tau[6] = {std::cos(dx), std::sin(dx), std::cos(dy), std::sin(dy), std::cos(dz), std::sin(dz)};
    for (std::size_t j = 0; j < nodes; ++j) {
      const float* mean = &modelM.means[k][j * e];
      const float* matrix = &modelM.matrices[k][j * e * 6];
      float* out = &set[j * block];
      for (KQuint32 v = 0; v < e; ++v) {
        float q = 0;
        for (int c = 0; c < 6; ++c) q += matrix[6 * v + c] * tau[c];
        out[v] = mean[v] + q;
      }
      if (phased) std::fill(out + e, out + 2 * e, 0.0f);
    }
    if (shift != 0 && m != 0) {
      if (phased) {
        kqntc::warning << "error: shiftOrientationCorrection not implemented for \nfeatureType absPhase. FeatureType "
                          "must be abs."
                       << kqntc::notify;
      }
      const long b = ((shift % long(m)) + long(m)) % long(m);
      for (std::size_t row = 0; row + m <= set.size() && row / m < nodes * nFrequencies(); row += m)
        std::rotate(set.begin() + long(row), set.begin() + long(row) + b, set.begin() + long(row + m));
    }
  }
}

const std::vector<float>& MatchGraph2D::workingSet(KQuint32 graphA) const {
  if (graphA >= graphSetsM.size())
    fail("feature set " + std::to_string(graphA) + " of " + std::to_string(graphSetsM.size()));
  return workingIsCalculatedM[graphA] ? calculatedSetsM[graphA] : graphSetsM[graphA];
}

const float* MatchGraph2D::getFeature(KQuint32 graphA, KQuint32 nodeA) const {
  const std::vector<float>& set = workingSet(graphA);
  if (std::size_t(nodeA + 1) * featureSizeM > set.size())
    fail("node " + std::to_string(nodeA) + " beyond the feature set");
  return set.data() + std::size_t(nodeA) * featureSizeM;
}

void MatchGraph2D::addFeaturesToGraph(const FloatGraph& graphA) {
  if (graphA.nNodes() != nNodes() || graphA.nOrientations() != nOrientations() ||
      graphA.nFrequencies() != nFrequencies()) {
    fail("MatchGraph2D::addFeaturesToGraph() some differences\n\nFloatGraph:   numberOfNodes  : " +
         std::to_string(graphA.nNodes()) + "\nMatchGraph:   numberOfNodes  : " + std::to_string(nNodes()) +
         "\n\nFloatGraph: nOrientationsM : " + std::to_string(graphA.nOrientations()) +
         "\nMatchGraph:   nOrientationsM : " + std::to_string(nOrientations()) + "\n\nFloatGraph: nFrequencies   : " +
         std::to_string(graphA.nFrequencies()) + "\nMatchGraph:   nFrequencies   : " + std::to_string(nFrequencies()));
  }
  const std::size_t values = std::size_t(nNodes()) * featureSizeM;
  std::vector<float> set(graphA.feature().begin(), graphA.feature().begin() + long(std::min(values, graphA.feature().size())));
  set.resize(values, 0.0f);
  graphSetsM.push_back(set);
  calculatedSetsM.push_back(std::move(set));
  workingIsCalculatedM.assign(graphSetsM.size(), false);
}

void MatchGraph2D::switchFeatureType(KQuint32 typeA) {
  if (MinimalGraph::featureType() == absPhaseC && typeA == absC) featureSizeM /= 2;
  if (MinimalGraph::featureType() == absC && typeA == absPhaseC) featureSizeM *= 2;
  setFeatureType(typeA);
}

void MatchGraph2D::resetFeature() {
  workingIsCalculatedM.assign(graphSetsM.size(), false);
  switchFeatureType(graphFeatureTypeM);
}

void MatchGraph2D::setWorkingFeatureToCalculatedFeature() {
  workingIsCalculatedM.assign(graphSetsM.size(), true);
  switchFeatureType(calculatedFeatureTypeM);
}

}  // namespace kqegm
