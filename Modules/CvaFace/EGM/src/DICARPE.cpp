/*
 * Fits a 3D point model to a depth image by repeated closest-point matching. readGeneralModel has
 * to run first: it loads node ids and points, shifts the points by their negated centroid and
 * sizes the work buffers. performDicarPe then collects a patch of depth points around each model
 * node, places the model at the centroid of the node depths and lets iterate alternate between
 * pairing points and solving for the rigid motion. The rotations are multiplied up in the output
 * matrix, which is inverted at the end. The work buffers are members, so one object can serve only
 * one run at a time.
 */
#include "EGM/DICARPE.h"

#include "EGM/DepthImage.h"
#include "EGM/FloatGraph.h"
#include "EGM/IppUtils.h"
#include "Matrix/Matrix"
#include "ErrorFrame.h"
#include "core/Notification.h"
#include "core/StringUtils.h"
#include "platform/ipp/matrix.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <numbers>
#include <sstream>

namespace kqegm {

namespace {

constexpr const char* revisionC = "$Revision: 1.12 $";
constexpr KQuint32 patchCapacityC = 1681;

using Matrix4 = std::array<float, 16>;

// Row-major product aA * bA. Applied to a column vector, bA acts first and aA second, which is
// what fixes the order of the calls in PoseData::update.
Matrix4 product(const Matrix4& aA, const Matrix4& bA) {
  Matrix4 r{};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float s = 0;
      for (int k = 0; k < 4; ++k) s += aA[4 * i + k] * bA[4 * k + j];
      r[4 * i + j] = s;
    }
  return r;
}

// A coordinate truncated toward zero, kept inside the int range.
int truncated(float vA) {
  // The negated comparison also catches NaN. Values of 2.0e9 and beyond become 0 instead of being
  // clamped, because converting a float outside the int range is undefined.
  if (!(std::fabs(vA) < 2.0e9f)) return 0;
  return static_cast<int>(vA);
}

std::string matrixText(const wtmtx::Matrix& mA) {
  std::ostringstream text;
  text << mA;
  return text.str();
}

}  // namespace

void Model3D::setNPoints(KQuint32 nA) {
  if (nA > nPointsM) kqegm::throwError("The given number of points if greater than the number of maxPoints", revisionC);
  nPointsM = nA;
}

// Averages only points whose flag is exactly 1. With no such point the result is (0, 0, 0), so a
// translation built from it moves nothing.
std::array<float, 3> Model3D::centroid() const {
  std::array<float, 3> sum{0, 0, 0};
  KQuint32 n = 0;
  for (KQuint32 i = 0; i < nPointsM; ++i) {
    if (validM[i] != 1) continue;
    for (int c = 0; c < 3; ++c) sum[c] += coordsM[4 * i + c];
    ++n;
  }
  if (n != 0)
    for (float& v : sum) v /= float(n);
  return sum;
}

void PatchData::setSize(KQuint32 nA) {
  // Changes only the number of triplets in use; the size may shrink and grow again up to the fixed
  // maximum, which lets the loop reuse one buffer for varying pair counts.
  if (nA > maxSizeM) kqegm::throwError("Size is greater than max size", revisionC);
  sizeM = nA;
}

// Angles are in degrees. Both setters end in update(), so the matrix stays in step with the angles
// and the translation.
void PoseData::setAngles(float xA, float yA, float zA) {
  anglesM[0] = xA, anglesM[1] = yA, anglesM[2] = zA;
  update();
}

void PoseData::setTranslation(float xA, float yA, float zA) {
  translationM[0] = xA, translationM[1] = yA, translationM[2] = zA;
  update();
}

// Builds T * Rz * Ry * Rx: a point is turned about x, then y, then z, and moved last. Another
// order of the products gives another pose as soon as two angles are non-zero.
void PoseData::update() {
  auto rotation = [](float degreesA, int axisA) {
    const float a = static_cast<float>(degreesA * static_cast<float>(std::numbers::pi)) / 180.0f;
    const float c = std::cos(a), s = std::sin(a);
    Matrix4 m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // For z (axis 2) p is 0 and q is 1, so 90 degrees takes (1, 0, 0) to (0, 1, 0).
    const int p = (axisA + 1) % 3, q = (axisA + 2) % 3;  // x: (y, z), y: (z, x), z: (x, y)
    m[4 * p + p] = c, m[4 * p + q] = -s, m[4 * q + p] = s, m[4 * q + q] = c;
    return m;
  };
  Matrix4 m = rotation(anglesM[0], 0);
  m = product(rotation(anglesM[1], 1), m);
  m = product(rotation(anglesM[2], 2), m);
  Matrix4 t{1, 0, 0, translationM[0], 0, 1, 0, translationM[1], 0, 0, 1, translationM[2], 0, 0, 0, 1};
  matrixM = product(t, m);
}

DICARPE::DICARPE(float maxDistanceForClPointsA, float minImprovementPerIterationA, unsigned nBestNodesToCalcDistA,
                 float useNodesFactorToMeanDistA, unsigned nMaxIterationsA)
    : maxDistanceForClPointsM(maxDistanceForClPointsA), minImprovementPerIterationM(minImprovementPerIterationA),
      nBestNodesToCalcDistM(nBestNodesToCalcDistA), useNodesFactorToMeanDistM(useNodesFactorToMeanDistA),
      nMaxIterationsM(nMaxIterationsA) {}

// Sizes everything for nA nodes: one patch per node, and pair buffers of nA because a node yields
// at most one pair per iteration. The scratch buffer matches the capacity of one patch, as it
// takes one difference vector per patch point.
void DICARPE::allocate(KQuint32 nA) {
  closestPointsM = Model3D(nA);
  savedModelM = Model3D(nA);
  patchesM.assign(nA, PatchData(patchCapacityC));
  scratchM = PatchData(patchCapacityC);
  modelPairsM = PatchData(nA);
  depthPairsM = PatchData(nA);
}

// Parses the whole file into local lists first. The members change only from allocate() on, so a
// file refused by the checks before it leaves a model read earlier in place.
void DICARPE::readGeneralModel(const std::string& fileNameA) {
  std::ifstream in(fileNameA, std::ios::binary);
  if (!in) kqegm::throwError("Cannot open genral model file : " + fileNameA, revisionC);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> lines;
  std::size_t at = text.find_first_not_of(" \t\r\n\v\f");
  while (at != std::string::npos && at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();  // files written with CR LF line ends
    lines.push_back(line);
    at = end + 1;
  }
  // Line 0 is ignored, line 1 holds the count.
  long long count = 0;
  {
    const std::string field = lines.size() > 1 ? kqutl::stripString(lines[1]) : "";
    const char* from = field.c_str();
    // std::from_chars accepts a minus sign but not a plus sign, so a plus is stepped over by hand.
    if (*from == '+') ++from;
    if (std::from_chars(from, field.c_str() + field.size(), count).ec != std::errc())
      kqegm::throwError("IO ERROR in line : 1", revisionC);
  }
  std::vector<KQuint32> ids;
  std::vector<float> points;
  for (std::size_t l = 2; l < lines.size(); ++l) {
    if (kqutl::stripString(lines[l]).empty()) continue;
    const std::vector<std::string> fields = kqutl::separateString(lines[l], ";");
    const std::string ioError = "IO ERROR in line : " + std::to_string(ids.size() + 2);
    if (fields.size() != 4) kqegm::throwError(ioError, revisionC);
    unsigned long id = 0;
    const auto parsed = std::from_chars(fields[0].data(), fields[0].data() + fields[0].size(), id);
    // The id must fill its whole field and fit 32 bits; blanks or letters around the digits are
    // refused.
    if (parsed.ec != std::errc() || parsed.ptr != fields[0].data() + fields[0].size() || id > 0xFFFFFFFFul)
      kqegm::throwError(ioError, revisionC);
    ids.push_back(KQuint32(id));
    for (int c = 1; c <= 3; ++c) points.push_back(static_cast<float>(std::strtod(fields[c].c_str(), nullptr)));
    // The fourth coordinate 1 makes the translation column of a 4x4 matrix take effect in
    // warpGeneralModel.
    points.push_back(1.0f);
  }
  // The count is checked against the lines before anything is allocated.
  if (count < 0 || std::uint64_t(count) != ids.size())
    kqegm::throwError(
        "Unexpected number of points : (" + std::to_string(ids.size()) + "/" + std::to_string(count) + ")", revisionC);
  const KQuint32 n = KQuint32(ids.size());
  Model3D file(n);
  std::copy(points.begin(), points.end(), file.coords());
  allocate(n);
  nodeIdsM = std::move(ids);
  fileModelM = file;
  // The model is stored shifted by its negated centroid, so performDicarPe can place it with a
  // plain translation to the centroid of the node depths.
  const std::array<float, 3> c = file.centroid();
  PoseData centre;
  centre.setTranslation(-c[0], -c[1], -c[2]);
  generalModelM = Model3D(n);
  warpGeneralModel(file, centre.matrix(), generalModelM);
}

// Transforms as many points as both models hold and leaves the valid flags of the target alone.
void DICARPE::warpGeneralModel(const Model3D& sourceA, const Matrix4& matrixA, Model3D& targetA) {
  const KQuint32 n = std::min(sourceA.nPoints(), targetA.nPoints());
  for (KQuint32 i = 0; i < n; ++i) {
    const float* p = sourceA.coords() + 4 * std::size_t(i);
    float* q = targetA.coords() + 4 * std::size_t(i);
    // The result is gathered here before it is stored, so source and target may be the same model:
    // writing q directly would change p while later rows still need it.
    float out[4];
    for (int r = 0; r < 4; ++r)
      out[r] = matrixA[4 * r] * p[0] + matrixA[4 * r + 1] * p[1] + matrixA[4 * r + 2] * p[2] + matrixA[4 * r + 3] * p[3];
    std::copy(out, out + 4, q);
  }
}

// Refills the patch of one node with the 3D points found around a pixel. Pixels outside the image
// or without depth are skipped, so the patch is packed without gaps and can end up empty.
void DICARPE::fillPatchData(const wtimg::Point2DT<int>& positionA, const DepthImage& depthImageA, KQuint32 indexA) {
  PatchData& patch = patchesM.at(indexA);
  // A capacity of 1681 gives sqrt 41, times 0.5 is 20.5, cut to 20. The window then runs from -20
  // to +19, which is 40 x 40 = 1600 pixels and fits the patch.
  const int half = int(std::sqrt(float(patch.maxSize())) * 0.5f);
  KQuint32 n = 0;
  // 64-bit counters keep the window ends from overflowing when a node lies near the limits of int.
  for (std::int64_t x = std::int64_t(positionA.x) - half; x < std::int64_t(positionA.x) + half; ++x) {
    for (std::int64_t y = std::int64_t(positionA.y) - half; y < std::int64_t(positionA.y) + half; ++y) {
      if (x < 0 || y < 0 || x >= depthImageA.width() || y >= depthImageA.height()) continue;
      float px, py, pz;
      if (!depthImageA.get3DCoordsByPixelPosition({int(x), int(y)}, px, py, pz) || n >= patch.maxSize()) continue;
      float* d = patch.data() + 3 * std::size_t(n++);
      d[0] = px, d[1] = py, d[2] = pz;
    }
  }
  patch.setSize(n);
}

// Looks up the patch point nearest to one model point. Returns false, and leaves the node's flag
// in closestA at 0, if the model point is flagged 0, the patch is empty or the nearest point lies
// beyond radiusA. The patches must have been filled for the current image.
bool DICARPE::calculateClosestPoints(const Model3D& modelA, Model3D& closestA, KQuint32 indexA, float radiusA) {
  closestA.valid()[indexA] = modelA.valid()[indexA];
  if (modelA.valid()[indexA] == 0) return false;
  const PatchData& patch = patchesM.at(indexA);
  if (patch.size() == 0) {
    closestA.valid()[indexA] = 0;
    return false;
  }
  const float* m = modelA.coords() + 4 * std::size_t(indexA);
  float best = std::numeric_limits<float>::infinity();
  KQuint32 bestIndex = 0;
  for (KQuint32 k = 0; k < patch.size(); ++k) {
    const float* p = patch.data() + 3 * std::size_t(k);
    float* d = scratchM.data() + 3 * std::size_t(k);
    d[0] = p[0] - m[0], d[1] = p[1] - m[1], d[2] = p[2] - m[2];
    const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // The strict comparison keeps the first of several equally near points, and a NaN distance is
    // never chosen.
    if (length < best) best = length, bestIndex = k;
  }
  // Written as a negation so that a NaN radius refuses the point too.
  if (!(best <= radiusA)) {
    closestA.valid()[indexA] = 0;
    return false;
  }
  const float* p = patch.data() + 3 * std::size_t(bestIndex);
  float* c = closestA.coords() + 4 * std::size_t(indexA);
  c[0] = p[0], c[1] = p[1], c[2] = p[2];
  return true;
}

// Averages the nA largest pair distances, since the sort runs in descending order: distances 1, 2
// and 5 with nA = 2 give 3.5. Fewer than nA pairs, or nA = 0, give 0 before the two sizes are
// compared.
float DICARPE::calculateMeanDistanceOfNBest(const PatchData* modelPairsA, const PatchData* depthPairsA, unsigned nA) {
  if (modelPairsA == nullptr || depthPairsA == nullptr)
    kqegm::throwError("gen.Model of cp coords are NULL.", revisionC);
  if (depthPairsA->size() < nA || nA == 0) return 0;
  if (modelPairsA->size() != depthPairsA->size()) kqegm::throwError("size of gen.Model neq to size of cps.", revisionC);
  std::vector<float> distances(depthPairsA->size());
  for (std::size_t k = 0; k < distances.size(); ++k) {
    const float* a = modelPairsA->data() + 3 * k;
    const float* b = depthPairsA->data() + 3 * k;
    const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    distances[k] = std::sqrt(dx * dx + dy * dy + dz * dz);
  }
  std::sort(distances.begin(), distances.end(), std::greater<float>());
  float sum = 0;
  for (unsigned k = 0; k < nA; ++k) sum += distances[k];
  return sum / float(nA);
}

// Solves in closed form for the rigid motion that takes the model points onto their depth partners
// in the least-squares sense, using dual quaternions. Sums over the pairs build a symmetric 4x4
// matrix; its dominant vector r is the rotation quaternion with the scalar part last, and s,
// derived from r, yields the translation. Pair k of one list belongs to pair k of the other.
Matrix4 DICARPE::calculateRT(const PatchData& modelPairsA, const PatchData& depthPairsA) {
  const KQuint32 n = modelPairsA.size();
  if (n == 0 || depthPairsA.size() < n)
    kqegm::throwError("DICARPE::calculateRT: " + std::to_string(n) + " model points, " +
                          std::to_string(depthPairsA.size()) + " partners",
                      revisionC);
  Matrix4 c1{}, c3{};
  for (KQuint32 k = 0; k < n; ++k) {
    const float* m = modelPairsA.data() + 3 * std::size_t(k);
    const float* t = depthPairsA.data() + 3 * std::size_t(k);
    // The bottom rows of w and q, and the first three entries of that row in c below, carry the
    // same sign choice. It cancels in Q^T W, C3^T C3 and c^T s, so change the three together or
    // not at all.
    const Matrix4 w{0, m[2], -m[1], m[0], -m[2], 0, m[0], m[1], m[1], -m[0], 0, m[2], m[0], m[1], m[2], 0};
    const Matrix4 q{0, -t[2], t[1], t[0], t[2], 0, -t[0], t[1], -t[1], t[0], 0, t[2], t[0], t[1], t[2], 0};
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) {
        float s = 0;
        for (int r = 0; r < 4; ++r) s += q[4 * r + i] * w[4 * r + j];  // Q^T W
        c1[4 * i + j] += s;
        c3[4 * i + j] += w[4 * i + j] - q[4 * i + j];
      }
  }
  for (int i = 0; i < 16; ++i) c1[i] *= -2.0f, c3[i] *= 2.0f;
  const float twoN = 2.0f * float(n);
  double a[16];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float s = 0;
      for (int r = 0; r < 4; ++r) s += c3[4 * r + i] * c3[4 * r + j];  // C3^T C3
      // Adding c1 and its transpose makes the matrix symmetric, so its singular vectors can stand
      // in for eigenvectors.
      a[4 * i + j] = double(0.5f * (s / twoN - c1[4 * i + j] - c1[4 * j + i]));
    }
  double u[16], singular[4], v[16];
  namespace ipp = platform::ipp;
  kqipp::IppUtils::checkIppError(ipp::Svd(ipp::Dense<const double>(a, 4, 4), ipp::Dense<double>(u, 4, 4), singular,
                                          ipp::Dense<double>(v, 4, 4), 20));
  // Column 0 of the row-major u. The fit needs the vector of the largest singular value in this
  // place.
  const double r[4] = {u[0], u[4], u[8], u[12]};
  const double k[9] = {0, -r[2], r[1], r[2], 0, -r[0], -r[1], r[0], 0};
  // For r = (0, 0, 0, 1) the diagonal is 1 and the other terms vanish, which gives the identity
  // rotation.
  const double diagonal = r[3] * r[3] - r[0] * r[0] - r[1] * r[1] - r[2] * r[2];
  Matrix4 result{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      result[4 * i + j] = float((i == j ? diagonal : 0.0) + 2 * r[i] * r[j] + 2 * r[3] * k[3 * i + j]);
  double s[4];
  for (int i = 0; i < 4; ++i) {
    double sum = 0;
    for (int j = 0; j < 4; ++j) sum += double(c3[4 * i + j]) * r[j];
    s[i] = -sum / double(twoN);
  }
  const double c[16] = {r[3], r[2], -r[1], r[0], -r[2], r[3], r[0], r[1], r[1], -r[0], r[3], r[2], r[0], r[1], r[2], r[3]};
  // Only three rows are needed, as the fourth is no part of the translation. With the identity
  // rotation this is the depth mean minus the model mean: (1, 1, 3) and (1, 1, 1) give (0, 0, 2).
  for (int i = 0; i < 3; ++i) {
    double sum = 0;
    for (int j = 0; j < 4; ++j) sum += c[4 * j + i] * s[j];  // c^T s
    result[4 * i + 3] = float(sum);
  }
  result[15] = 1.0f;
  return result;
}

// Fills the patches and reads the depth at each node's own pixel. A node without depth there is
// flagged 0 and so drops out of the centroid, though its patch may still hold points for matching.
Model3D DICARPE::nodeDepthModel(const Graph& graphA, const DepthImage& depthImageA, RunState& runA) {
  const KQuint32 n = KQuint32(nodeIdsM.size());
  const std::vector<wtimg::Point2DT<int>> positions = graphA.nodePosVec();
  const DisplayGraph display = graphA.displayGraph();
  Model3D nodeDepth(n);
  for (KQuint32 i = 0; i < n; ++i) {
    // Indexes by node id without a test; performDicarPe has compared the ids with the graph's node
    // count beforehand.
    const wtimg::Point2DT<int> p = display.imgCoor(positions[nodeIdsM[i]]);
    runA.step = "fillPatchData";
    fillPatchData(p, depthImageA, i);
    float* d = nodeDepth.coords() + 4 * std::size_t(i);
    if (depthImageA.get3DCoordsByPixelPosition(p, d[0], d[1], d[2])) {
      d[3] = 1;
      nodeDepth.valid()[i] = 1;
    } else {
      d[3] = 0;
      nodeDepth.valid()[i] = 0;
    }
  }
  return nodeDepth;
}

// Each pass pairs the points, measures the distance, and only then fits and moves the model. It
// stops at the iteration limit, with too few pairs, or when the mean distance improves by less
// than the minimum. The last pass may therefore measure without moving anything.
void DICARPE::iterate(KQuint32 nA, wtmtx::Matrix& outA, RunState& runA) {
  // There is no earlier distance in the first pass, so improvement is counted from 1000: a first
  // mean of 12 counts as 988.
  float previous = 1000;
  float radius = maxDistanceForClPointsM;
  while (runA.iteration < nMaxIterationsM) {
    runA.step = "calculateClosestPoints";
    KQuint32 k = 0;
    for (KQuint32 j = 0; j < nA; ++j) {
      if (!calculateClosestPoints(fileModelM, closestPointsM, j, radius)) continue;
      // Pairs are packed at index k, not at node index j, so skipped nodes leave no holes for
      // calculateRT.
      std::copy_n(fileModelM.coords() + 4 * std::size_t(j), 3, modelPairsM.data() + 3 * std::size_t(k));
      std::copy_n(closestPointsM.coords() + 4 * std::size_t(j), 3, depthPairsM.data() + 3 * std::size_t(k));
      ++k;
    }
    if (k < nBestNodesToCalcDistM) {
      kqntc::log << "Number of cps smaller than the min number of cps : " << k << ", " << nBestNodesToCalcDistM
                 << "\n"
                 << "Iteration : " << runA.iteration << "\n";
      break;
    }
    // Reached with no pairs only if the required minimum is 0; calculateRT would throw on an empty
    // list.
    if (k == 0) break;  // nothing to fit
    modelPairsM.setSize(k);
    depthPairsM.setSize(k);
    runA.runPairs = k;
    runA.step = "calculateMeanDistanceOfNBest";
    const float mean = calculateMeanDistanceOfNBest(&modelPairsM, &depthPairsM, nBestNodesToCalcDistM);
    runA.step = "afterCalculateMeanDistanceOfNBest";
    const float improvement = previous - mean;
    previous = mean;
    // The search radius follows the fit: a mean of 4 with a factor of 2.5 admits partners up to 10
    // in the next pass.
    radius = mean * useNodesFactorToMeanDistM;
    if (improvement < minImprovementPerIterationM) break;
    runA.step = "calc RT";
    Matrix4 rt = calculateRT(modelPairsM, depthPairsM);
    runA.step = "warp Model";
    savedModelM = fileModelM;
    warpGeneralModel(savedModelM, rt, fileModelM);
    // The model has already been moved by the full motion. Clearing the translation column now
    // means that only the rotation is gathered in outA.
    rt[3] = rt[7] = rt[11] = 0;
    rt[15] = 1;
    const wtmtx::Matrix rtMatrix(4, 4, rt.data());
    // The product so far is passed as a copy of its own, because outA is also the target of the
    // multiplication.
    const wtmtx::Matrix accumulated(outA);
    outA.mulAndAssign(accumulated, rtMatrix);
    ++runA.iteration;
  }
}

// Draws the model points of the last measured pairs, using x and y only, shifted so that their
// mean lands at a quarter of the image width and height. For a width of 640 and a mean x of 10 the
// shift is 150. With no pairs the graph is empty.
FloatGraph DICARPE::debugGraph(const DepthImage& depthImageA, KQuint32 runPairsA) const {
  std::vector<wtimg::Point2DT<int>> nodes;
  long long sumX = 0, sumY = 0;
  for (KQuint32 k = 0; k < runPairsA; ++k) {
    nodes.push_back({truncated(modelPairsM.data()[3 * k]), truncated(modelPairsM.data()[3 * k + 1])});
    sumX += nodes.back().x, sumY += nodes.back().y;
  }
  if (!nodes.empty()) {
    const double mx = double(sumX) / double(nodes.size()), my = double(sumY) / double(nodes.size());
    const long long ox = (long long)std::trunc(double(depthImageA.width() / 4) - mx);
    const long long oy = (long long)std::trunc(double(depthImageA.height() / 4) - my);
    // The shift is added in 64 bits and then clamped, so a far-off point cannot overflow int.
    for (auto& p : nodes) p = {int(std::clamp<long long>(p.x + ox, INT32_MIN, INT32_MAX)),
                               int(std::clamp<long long>(p.y + oy, INT32_MIN, INT32_MAX))};
  }
  return FloatGraph(notTransformedC, KQuint32(nodes.size()), 0, 0, absC, 0, 0, 0, 0, static_cast<const float*>(nullptr),
                    0, nodes, {}, DisplayGraph());
}

void DICARPE::performDicarPe(const Graph* graphA, const DepthImage* depthImageA, wtmtx::Matrix* outputMatrixA,
                             FloatGraph* debugGraphA) {
  if (outputMatrixA == nullptr) kqegm::throwError("OutputMatrix pointer is null", revisionC);
  wtmtx::Matrix& out = *outputMatrixA;
  // The output is set to the identity before the remaining arguments are checked, so a refused
  // call still leaves a defined matrix.
  out.resetDimension(4, 4);
  for (unsigned i = 0; i < 4; ++i) out.setValue(i, i, 1.0f);
  if (graphA == nullptr || depthImageA == nullptr)
    kqegm::throwError("performDicarPe() : no graph or no depth image given", revisionC);
  const KQuint32 n = KQuint32(nodeIdsM.size());
  if (n == 0) kqegm::throwError("performDicarPe() : no general model read", revisionC);
  // Checked for all ids up front, since nodeDepthModel indexes the positions directly.
  for (KQuint32 id : nodeIdsM)
    if (id >= graphA->nodePosVec().size())
      kqegm::throwError("performDicarPe() : node id " + std::to_string(id) +
                            " of the general model beyond the graph's " + std::to_string(graphA->nodePosVec().size()) +
                            " nodes",
                        revisionC);

  // Lives outside the try block, so the step, iteration and pair count reached are still known
  // when a failure is reported.
  RunState run;
  std::string failure;
  try {
    const Model3D nodeDepth = nodeDepthModel(*graphA, *depthImageA, run);
    run.step = "translate general model";
    const std::array<float, 3> c = nodeDepth.centroid();
    poseM = PoseData();
    poseM.setTranslation(c[0], c[1], c[2]);
    run.step = "warpGeneralModel _first_";
    fileModelM = Model3D(n);
    warpGeneralModel(generalModelM, poseM.matrix(), fileModelM);

    run.looping = true;
    iterate(n, out, run);
    run.looping = false;
    // The gathered rotation leads from the model to the depth data; the caller receives its
    // inverse. An exception inside the loop skips this step and leaves the product gathered so
    // far.
    out.invert();
  } catch (const kqxcp::Exception& e) {
    const std::string caught = e.getMessage() != nullptr ? e.getMessage() : "";
    failure = run.looping
                  ? "performDicarPe() : \n\nkqxcp::Exception caught!\n\nIteration : " + std::to_string(run.iteration) + caught
                  : caught;
  } catch (const std::exception&) {
    failure = "performDicarPe() : Iteration : " + std::to_string(run.iteration) + "\n\nstd::unknown caught!\n\n";
  }
  if (!failure.empty()) {
    const std::string report = "performDicarPe() : \ncurrentCall      : " + run.step + "\nOMtx             : " +
                               matrixText(out) + "\n\n\nkqxcp::Exception caught!\n\n" + failure;
    kqntc::error << report << kqntc::notify;
    kqntc::log << report << kqntc::notify;
  }

  // The failure is thrown only after this line, so the caller gets the debug graph for a failed
  // run as well.
  if (debugGraphA != nullptr) *debugGraphA = debugGraph(*depthImageA, run.runPairs);
  if (!failure.empty()) kqegm::throwError(failure, revisionC);
}

}  // namespace kqegm
