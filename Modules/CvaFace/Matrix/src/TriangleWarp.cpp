/*
 * Maps an image from one pose of a triangle mesh to another through barycentric coordinates. init
 * validates the mesh and prepares, for each triangle, a transform from view position to weights, a
 * bounding box with its pixel weights, and inside and outside masks, which a depth pass narrows to
 * the frontmost triangle if occlusion detection is on. warpImage runs on the target warp: it
 * applies the target's pixel weights to the same triangle's vertices in the source warp, samples
 * the image there, and inpaints pixels whose source point is hidden. Weights are stored throughout
 * in the order v1, v2, v0.
 */
#include "Matrix/TriangleWarp"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "CvaImage/ByteImage.h"
#include "MatrixSupport.h"
#include "platform/ipp/geometry.h"

namespace wtmtx {

namespace ipp = platform::ipp;
using detail::raise;

namespace {

constexpr const char* warpSourceC = "Matrix/TriangleWarp";

// Distance of (px, py) to the segment a-b in the plane (to a when a and b coincide).
inline float segmentDistance(const float* aA, const float* bA, float pxA, float pyA) {
  const float ux = bA[0] - aA[0], uy = bA[1] - aA[1];
  float qx = pxA - aA[0], qy = pyA - aA[1];
  const float length = std::sqrt(ux * ux + uy * uy);
  if (length >= 1e-6f) {
    const float nx = ux / length, ny = uy / length;
    float t = qx * nx + qy * ny;
    // t is the position along the segment of the point's projection, clamped to its ends. For a =
    // (0,0), b = (4,0) and p = (7,4), t drops from 7 to 4, the remainder is (3,4) and the distance
    // is 5.
    t = t < 0 ? 0 : t > length ? length : t;
    qx -= t * nx;
    qy -= t * ny;
  }
  return std::sqrt(qx * qx + qy * qy);
}

// floor(v + 0.5) + shift clipped to [0, last]; NaN gives 0.
int clippedIndex(float vA, int shiftA, int lastA) {
  // Worked in double and clipped before the cast, since converting an out-of-range float to int is
  // undefined. With shift 1 and last 9, 9.6 becomes 11 and is clipped to 9; with shift -1, 2.4
  // becomes 1.
  const double v = std::floor(double(vA) + 0.5) + shiftA;
  // Written as a negation because NaN fails every comparison; v < 0 would let it through to the
  // cast.
  if (!(v >= 0)) return 0;
  return v > lastA ? lastA : int(v);
}

// Needed after a mask's pixels have been written through a raw pointer, which leaves its stored
// count behind.
void countSelected(Mask& maskA) { Matrix::calculateNumberOfSelectedElements(maskA, nullptr); }

}  // namespace

// Buffers of the warp's per-box work, sized to its largest box.
struct TriangleWarp::Work {
  std::vector<float> x, y, z, samples;
  std::vector<std::uint8_t> visible;

  // The buffers only grow, so a small box after a large one reuses the memory. Old contents
  // remain, and callers must write each element before reading it.
  void reserve(std::size_t nA) {
    if (x.size() >= nA) return;
    x.resize(nA);
    y.resize(nA);
    z.resize(nA);
    samples.resize(nA);
    visible.resize(nA);
  }
};

TriangleWarp::TriangleWarp() : workM(std::make_unique<Work>()) {}
// Defined here because destroying workM requires the complete Work type, which this source file
// defines.
TriangleWarp::~TriangleWarp() = default;

// Points at the vertex's four floats inside verticesM, so the pointer lasts until init replaces
// the vertices. Nothing is checked here: triangleA must be below the triangle count and cornerA
// below 3, while the vertex numbers were checked by init.
const float* TriangleWarp::vertex(unsigned triangleA, unsigned cornerA) const {
  return verticesM.coordinates().dataPtr() + std::size_t(cornersM[std::size_t(triangleA) * 3 + cornerA]) * 4;
}

void TriangleWarp::init(const Matrix& trianglesA, const HomCoordinates3d& verticesA, int widthA, int heightA,
                        unsigned numberOfLandmarkSetsA, float edgeToleranceA, float depthToleranceA,
                        bool occlusionDetectionA, int inpaintMethodA, float inpaintRadiusA, int dilationWidthA) {
  // Cleared first and set again at the very end, so that after a refused or interrupted init the
  // warp methods reject this object instead of using half-built tables.
  initializedM = false;
  // The product is taken in 64 bits because 65536 x 65536 would wrap to 0 in 32 bits and pass the
  // limit.
  if (widthA <= 0 || heightA <= 0 || std::uint64_t(widthA) * std::uint64_t(heightA) > Matrix::maxElementsC)
    raise("view of " + std::to_string(widthA) + " x " + std::to_string(heightA) + " pixels is empty or too large",
          warpSourceC);
  const unsigned triangles = trianglesA.numberOfRows();
  if (triangles > 0 && trianglesA.numberOfCols() != 3)
    raise("triangle matrix has " + std::to_string(trianglesA.numberOfCols()) + " columns, not 3", warpSourceC);
  const unsigned vertices = verticesA.numberOfCoordinates();
  std::vector<unsigned> corners(std::size_t(triangles) * 3);
  for (std::size_t k = 0; k < corners.size(); ++k) {
    const float v = trianglesA.dataPtr()[k];
    // The bounds fit the truncating cast below: -0.4 becomes 0 and 2.9 becomes 2, while -1 and the
    // vertex count itself are refused. The negated form also refuses NaN.
    if (!(v > -1.0f && v < float(vertices)))
      raise("triangle " + std::to_string(k / 3) + " names vertex " + std::to_string(v) + " outside the " +
                std::to_string(vertices) + " vertices",
            warpSourceC);
    corners[k] = unsigned(v);
  }

  inpaintMethodM = inpaintMethodA;
  inpaintRadiusM = inpaintRadiusA;
  dilationWidthM = dilationWidthA;
  trianglesM = trianglesA;
  verticesM = verticesA;
  cornersM = std::move(corners);
  edgeToleranceM = edgeToleranceA;
  depthToleranceM = depthToleranceA;
  occlusionDetectionM = occlusionDetectionA;
  // The index grids depend on the view size alone, so another init with the same size, for
  // instance with moved vertices, keeps them.
  if (widthM != widthA || heightM != heightA || xIndicesM.empty()) {
    widthM = widthA;
    heightM = heightA;
    xIndicesM.resetDimension(unsigned(widthA), unsigned(heightA));
    yIndicesM.resetDimension(unsigned(widthA), unsigned(heightA));
    xIndicesM.setXIndices();
    yIndicesM.setYIndices();
  }
  // keepMaximum makes the larger z the one in front.
  if (occlusionDetectionM) depthBufferM.init(unsigned(widthA), unsigned(heightA), keepMaximum, depthToleranceA);
  transformsM.resize(triangles);
  boxesM.resize(triangles);
  outsideM.resize(triangles);
  insideM.resize(triangles);
  boxCoordinatesM.resize(triangles);
  // Landmark positions were computed from the previous vertices, so every set is emptied and must
  // be supplied again through setLandmarkSet.
  landmarkSetsM.assign(numberOfLandmarkSetsA, HomCoordinates3d());

  // The order matters: the masks need the transforms, and the depth pass needs the boxes, pixel
  // weights and outside masks, before it overwrites both kinds of mask.
  computeTransforms();
  computeMasks();
  if (occlusionDetectionM) computeOcclusion();
  initializedM = true;
}

// The pseudo-inverse of A (singular values up to 1e-4 dropped) times B, formed in double so that
// the barycentric coordinates of points far from the origin keep their precision.
void TriangleWarp::computeTransforms() {
  // Points are row vectors. The inverse of A turns (x, y, 0, 1) into (s, t, 0, 1), where s and t
  // count the edges v0-v1 and v0-v2, and this matrix turns that into (s, t, 1 - s - t, 0), the
  // weights of v1, v2 and v0. For v0 = (0,0), v1 = (10,0) and v2 = (0,10), the point (2,3) gets
  // 0.2, 0.3 and 0.5.
  static constexpr double toBarycentric[16] = {1, 0, -1, 0, 0, 1, -1, 0, 0, 0, 0, 0, 0, 0, 1, 0};
  transforms64M.resize(transformsM.size());
  for (unsigned i = 0; i < transformsM.size(); ++i) {
    const float *v0 = vertex(i, 0), *v1 = vertex(i, 1), *v2 = vertex(i, 2);
    // The rows of A are the two edges from v0, a unit z axis that keeps the matrix invertible for
    // a flat triangle in the plane, and v0 as the origin.
    const double a[16] = {double(v1[0]) - v0[0], double(v1[1]) - v0[1], 0, 0, double(v2[0]) - v0[0],
                          double(v2[1]) - v0[1], 0, 0, 0, 0, 1, 0, v0[0], v0[1], 0, 1};
    Matrix64f u, w, v;
    Matrix64f(4, 4, a).svdSort(u, w, v, 20);
    double inverse[16];
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) {
        double sum = 0;
        for (int k = 0; k < 4; ++k) {
          const double singular = w.dataPtr()[k];
          // value takes the column first, so this sums V * 1/W * U transposed. Skipping tiny
          // singular values keeps the result finite for triangles whose corners lie on one line.
          if (singular > double(0.0001f)) sum += v.value(k, r) / singular * u.value(k, c);
        }
        inverse[r * 4 + c] = sum;
      }
    std::array<double, 16>& t = transforms64M[i];
    float* single = transformsM[i].transformArr().dataPtr();
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) {
        double sum = 0;
        for (int k = 0; k < 4; ++k) sum += inverse[r * 4 + k] * toBarycentric[k * 4 + c];
        t[r * 4 + c] = sum;
        // The float copy goes to transformsM; the computations in this class read the double one.
        single[r * 4 + c] = float(sum);
      }
  }
}

// Scores each point: 0 inside the triangle, minus the distance to the nearest crossed edge
// outside, so that a larger score is a better fit. For v0 = (0,0), v1 = (10,0), v2 = (0,10) and
// the point (3,-2), the weights are 0.3, -0.2 and 0.9; only the second is negative, which picks
// edge v0-v1 and gives -2.
void TriangleWarp::negatedDistances(unsigned triangleA, const float* baryA, const float* xA, const float* yA,
                                    std::size_t nA, float* outA) const {
  const float *v0 = vertex(triangleA, 0), *v1 = vertex(triangleA, 1), *v2 = vertex(triangleA, 2);
  for (std::size_t j = 0; j < nA; ++j, baryA += 4) {
    // A negative weight puts the point beyond the edge opposite that vertex.
    float nearest = FLT_MAX;
    bool outside = false;
    // Near a corner two weights can be negative at once, and then the closer of the two edges
    // counts.
    if (baryA[0] < 0) outside = true, nearest = std::min(nearest, segmentDistance(v0, v2, xA[j], yA[j]));
    if (baryA[1] < 0) outside = true, nearest = std::min(nearest, segmentDistance(v0, v1, xA[j], yA[j]));
    if (baryA[2] < 0) outside = true, nearest = std::min(nearest, segmentDistance(v1, v2, xA[j], yA[j]));
    outA[j] = outside ? -nearest : 0.0f;
    // The sum is NaN as soon as one weight is. A NaN score fails the tolerance test in
    // computeMasks and cannot win in a SelectorBuffer.
    if (std::isnan(baryA[0] + baryA[1] + baryA[2])) outA[j] = NAN;  // located nowhere
  }
}

void TriangleWarp::computeMasks() {
  std::vector<float> xs, ys, distances;
  for (unsigned i = 0; i < boxesM.size(); ++i) {
    const float *v0 = vertex(i, 0), *v1 = vertex(i, 1), *v2 = vertex(i, 2);
    const float minX = std::min({v0[0], v1[0], v2[0]}), maxX = std::max({v0[0], v1[0], v2[0]});
    const float minY = std::min({v0[1], v1[1], v2[1]}), maxY = std::max({v0[1], v1[1], v2[1]});
    // The box is rounded, widened by one pixel on each side and clipped to the view: x from 2.4 to
    // 9.6 gives columns 1 to 11 in a wide view. A triangle wholly outside the view still gets a
    // strip along the border, whose pixels the distance test then judges.
    const int x0 = clippedIndex(minX, -1, widthM - 1), x1 = clippedIndex(maxX, 1, widthM - 1);
    const int y0 = clippedIndex(minY, -1, heightM - 1), y1 = clippedIndex(maxY, 1, heightM - 1);
    Roi& box = boxesM[i];
    if (x1 < x0 || y1 < y0)
      box.set(unsigned(x0), unsigned(y0), 0, 0);
    else
      box.set(unsigned(x0), unsigned(y0), unsigned(x1 - x0 + 1), unsigned(y1 - y0 + 1));
    // Sized before the empty check below, so an empty box also has empty masks and no stale ones
    // from an earlier init.
    insideM[i].resetDimension(box.width, box.height);
    outsideM[i].resetDimension(box.width, box.height);
    const std::size_t n = box.numberOfElements();
    boxCoordinatesM[i].resize(unsigned(n));
    if (n == 0) continue;

    // Box pixel positions from the index grids, into barycentric coordinates.
    xs.resize(n);
    ys.resize(n);
    distances.resize(n);
    for (unsigned r = 0; r < box.height; ++r) {
      // The grids cover the whole view row by row, while xs and ys are packed to the box, so each
      // box row is copied separately.
      const std::size_t from = std::size_t(box.y + r) * unsigned(widthM) + box.x;
      std::memcpy(&xs[std::size_t(r) * box.width], xIndicesM.dataPtr() + from, box.width * sizeof(float));
      std::memcpy(&ys[std::size_t(r) * box.width], yIndicesM.dataPtr() + from, box.width * sizeof(float));
    }
    const double* t = transforms64M[i].data();
    float* bary = boxCoordinatesM[i].coordinates().dataPtr();
    // Pixels have z = 0 and a fourth coordinate of 1, so the third row of the transform drops out;
    // locatePoints applies all four rows.
    for (std::size_t j = 0; j < n; ++j)
      for (int k = 0; k < 4; ++k) bary[j * 4 + k] = float(xs[j] * t[k] + ys[j] * t[4 + k] + t[12 + k]);
    negatedDistances(i, bary, xs.data(), ys.data(), n, distances.data());
    std::uint8_t* inside = insideM[i].mask().pixelPtr();
    std::uint8_t* outside = outsideM[i].mask().pixelPtr();
    for (std::size_t j = 0; j < n; ++j) {
      // A pixel up to edgeToleranceM beyond an edge still counts as inside: with 0.5, a score of
      // -0.4 passes and -0.6 does not. Adjacent triangles may therefore both claim pixels along
      // their shared edge.
      inside[j] = distances[j] >= -edgeToleranceM ? 255 : 0;
      outside[j] = inside[j] ^ 255;
    }
    countSelected(insideM[i]);
    countSelected(outsideM[i]);
  }
}

void TriangleWarp::computeOcclusion() {
  // Named as callers and logs know it: the depth pass is the buffer's update.
  constexpr const char* functionC = "wtmtx::SelectorBuffer::updateValues";
  std::vector<float> depth;
  for (unsigned i = 0; i < boxesM.size(); ++i) {
    const Roi& box = boxesM[i];
    const std::size_t n = box.numberOfElements();
    if (n == 0) continue;
    depth.resize(n);
    const float z0 = vertex(i, 0)[2], z1 = vertex(i, 1)[2], z2 = vertex(i, 2)[2];
    const float* bary = boxCoordinatesM[i].coordinates().dataPtr();
    const std::uint8_t* outside = outsideM[i].mask().pixelPtr();
    // Outside pixels are given the buffer's initial value, which can never beat what is stored, so
    // the triangle competes only where its mask is set.
    for (std::size_t j = 0; j < n; ++j)
      depth[j] = outside[j] ? depthBufferM.initialValue() : bary[j * 4] * z1 + bary[j * 4 + 1] * z2 + bary[j * 4 + 2] * z0;
    auto candidates = ipp::Whole(ipp::Packed<const float>(depth.data(), int(box.width), int(box.height)));
    depthBufferM.updateRegion(candidates, i, detail::viewOf(depthBufferM.valuesM, box, functionC),
                              detail::viewOf(depthBufferM.indicesM, box, functionC));
  }
  // A second loop is needed because a pixel's owner is known only once every triangle has been
  // entered. insideM shrinks to the pixels the triangle won, so no two triangles share a pixel any
  // more; depths within the tolerance stay with the lower index.
  for (unsigned i = 0; i < boxesM.size(); ++i) {
    if (boxesM[i].numberOfElements() == 0) continue;
    depthBufferM.calculateSelectionMask(i, insideM[i], &boxesM[i], nullptr);
    // XOR with 255 makes the outside mask the exact complement of the narrowed inside mask.
    Matrix::mtxXor(insideM[i], 255, outsideM[i], nullptr, nullptr);
  }
}

// Tries each point against every triangle and keeps the best score. A point inside several
// triangles goes to the lowest index; one outside all of them goes to the nearest triangle, with a
// negative weight. If no triangle can score it, its index stays -1 and its coordinates keep their
// initial values.
void TriangleWarp::locatePoints(const HomCoordinates3d& pointsA, HomCoordinates3d& barycentricA,
                                Matrix& triangleIndexA) const {
  const unsigned n = pointsA.numberOfCoordinates();
  SelectorBuffer best(1, n, keepMaximum, 1e-6f);
  HomCoordinates3d found(n);
  std::vector<float> bary(std::size_t(n) * 4), xs(n), ys(n), distances(n);
  const float* p = pointsA.coordinates().dataPtr();
  for (unsigned j = 0; j < n; ++j) xs[j] = p[j * 4], ys[j] = p[j * 4 + 1];
  Matrix candidates(1, n);
  for (unsigned i = 0; i < boxesM.size(); ++i) {
    const double* t = transforms64M[i].data();
    for (unsigned j = 0; j < n; ++j)
      for (int k = 0; k < 4; ++k)
        bary[j * 4 + k] = float(p[j * 4] * t[k] + p[j * 4 + 1] * t[4 + k] + double(p[j * 4 + 2]) * t[8 + k] +
                                p[j * 4 + 3] * t[12 + k]);
    negatedDistances(i, bary.data(), xs.data(), ys.data(), n, candidates.dataPtr());
    // Each triangle index is offered once, so a changed index after the update means this triangle
    // has just won the point. A point scoring -3, 0 and 0 in triangles 0, 1 and 2 takes
    // coordinates from 0, then from 1, and keeps those.
    const Matrix before(best.indexBuffer());
    best.updateValues(candidates, i);
    // The points this triangle now wins take their coordinates in it.
    for (unsigned j = 0; j < n; ++j)
      if (best.indexBuffer().dataPtr()[j] != before.dataPtr()[j])
        std::memcpy(found.coordinates().dataPtr() + std::size_t(j) * 4, &bary[std::size_t(j) * 4], 4 * sizeof(float));
  }
  triangleIndexA = best.indexBuffer();
  barycentricA = std::move(found);
}

// Places points found by locatePoints, possibly in another pose of the mesh, on this warp's
// vertices. The weights need a row per point and at least three columns; columns beyond the third
// are ignored.
void TriangleWarp::transferPoints(const Matrix& barycentricA, const Matrix& triangleIndexA,
                                  HomCoordinates3d& positionsA) const {
  const unsigned n = triangleIndexA.numberOfElements();
  if (n > 0 && (barycentricA.numberOfCols() < 3 || barycentricA.numberOfRows() < n))
    raise("barycentric coordinates of " + std::to_string(barycentricA.numberOfCols()) + " x " +
              std::to_string(barycentricA.numberOfRows()) + " do not cover " + std::to_string(n) + " points",
          warpSourceC);
  HomCoordinates3d positions(n);
  const unsigned stride = barycentricA.numberOfCols();
  for (unsigned j = 0; j < n; ++j) {
    const float index = triangleIndexA.dataPtr()[j];
    const float nearest = std::floor(index + 0.5f);
    // Checked before the cast to unsigned. Points with index -1, NaN or an index past the last
    // triangle are skipped and stay at the origin.
    if (!(nearest >= 0 && nearest < float(boxesM.size()) && std::fabs(index - nearest) <= 0.5f)) continue;
    const unsigned i = unsigned(nearest);
    const float* l = barycentricA.dataPtr() + std::size_t(j) * stride;
    const float *v0 = vertex(i, 0), *v1 = vertex(i, 1), *v2 = vertex(i, 2);
    float* out = positions.coordinates().dataPtr() + std::size_t(j) * 4;
    // The fourth coordinate is left at the 1 it was created with.
    for (int k = 0; k < 3; ++k) out[k] = float(double(l[0]) * v1[k] + double(l[1]) * v2[k] + double(l[2]) * v0[k]);
  }
  positionsA = std::move(positions);
}

// Stores finished positions, not weights, computed from the vertices of the latest init. indexA
// must be below the number of sets given to init.
void TriangleWarp::setLandmarkSet(unsigned indexA, const Matrix& barycentricA, const Matrix& triangleIndexA) {
  if (indexA >= landmarkSetsM.size())
    raise("landmark set " + std::to_string(indexA) + " beyond the " + std::to_string(landmarkSetsM.size()) +
              " sets of init",
          warpSourceC);
  transferPoints(barycentricA, triangleIndexA, landmarkSetsM[indexA]);
}

// Refers to the stored set itself, so its contents change with setLandmarkSet and the reference
// ends with the next init.
const Matrix& TriangleWarp::landmarkSet(unsigned indexA) const {
  if (indexA >= landmarkSetsM.size())
    raise("landmark set " + std::to_string(indexA) + " beyond the " + std::to_string(landmarkSetsM.size()) +
              " sets of init",
          warpSourceC);
  return landmarkSetsM[indexA].coordinates();
}

// Applies one triangle's vertices to all points, without looking up an index per point. The
// outputs are single columns of equal length, the form occludedPositions accepts.
void TriangleWarp::sourcePositions(const HomCoordinates3d& barycentricA, unsigned triangleA, Matrix& xA, Matrix& yA,
                                   Matrix& zA) const {
  if (triangleA >= boxesM.size())
    raise("triangle " + std::to_string(triangleA) + " beyond the " + std::to_string(boxesM.size()) + " triangles",
          warpSourceC);
  const unsigned n = barycentricA.numberOfCoordinates();
  xA.resetDimension(1, n);
  yA.resetDimension(1, n);
  zA.resetDimension(1, n);
  const float *v0 = vertex(triangleA, 0), *v1 = vertex(triangleA, 1), *v2 = vertex(triangleA, 2);
  const float* l = barycentricA.coordinates().dataPtr();
  for (unsigned j = 0; j < n; ++j, l += 4) {
    xA.dataPtr()[j] = l[0] * v1[0] + l[1] * v2[0] + l[2] * v0[0];
    yA.dataPtr()[j] = l[0] * v1[1] + l[1] * v2[1] + l[2] * v0[1];
    zA.dataPtr()[j] = l[0] * v1[2] + l[1] * v2[2] + l[2] * v0[2];
  }
}

void TriangleWarp::checkOcclusionDetection() const {
  // depthBufferM is filled by init only when detection is on; otherwise it holds nothing for this
  // mesh, or the depths of an earlier one.
  if (!occlusionDetectionM)
    raise("occlusion detection not enabled", warpSourceC);
}

void TriangleWarp::occludedPoints(const HomCoordinates3d& pointsA, Mask& hiddenA) const {
  checkOcclusionDetection();
  depthBufferM.selectLandmarks(pointsA, hiddenA);
  // selectLandmarks marks the visible points, those in front of the stored depth or within the
  // tolerance of it, so inverting the mask gives the hidden ones.
  Matrix::mtxNot(hiddenA, nullptr);
}

void TriangleWarp::occludedPositions(const Matrix& xA, const Matrix& yA, const Matrix& zA, Mask& hiddenA) const {
  checkOcclusionDetection();
  depthBufferM.selectLandmarks(xA, yA, zA, hiddenA);
  Matrix::mtxNot(hiddenA, nullptr);
}

void TriangleWarp::warpImage(const wtimg::ByteImage& srcA, const TriangleWarp& srcWarpA, wtimg::ByteImage& dstA,
                             unsigned char fillA) {
  warpInto(srcA, srcWarpA, dstA, fillA);
}

void TriangleWarp::warpInto(const wtimg::Image& srcA, const TriangleWarp& srcWarpA, wtimg::Image& dstA,
                            unsigned char fillA) {
  checkWarpInput(srcA, srcWarpA, dstA);
  // The source as an unpadded image in pixel order.
  const unsigned srcWidth = srcA.width(), srcHeight = srcA.height();
  std::unique_ptr<wtimg::Image> plain;
  // sampleBox computes the stride as width times channels and expects interleaved channels, so any
  // other layout is converted in a copy. plain owns that copy and must outlive the sampling loop.
  if (srcA.padded() || srcA.dataOrder() != wtimg::dataOrderPixel) {
    plain.reset(srcA.copy());
    plain->removePadding();
    plain->convertDataOrder(wtimg::dataOrderPixel);
  }
  const std::uint8_t* srcPixels = plain ? plain->pixelPtr() : srcA.pixelPtr();
  // The result has the size of the source image, not of the view, and this is why sampleBox checks
  // each box against the source dimensions.
  wtimg::ByteImage working(srcWidth, srcHeight, srcA.channels(), srcA.channelSequence(), 0, nullptr, wtimg::unitNone,
                           0, 0);
  // fillA remains wherever no triangle writes a pixel.
  std::memset(working.pixelPtr(), fillA, working.byteCount());
  if (holesM.numberOfCols() != unsigned(widthM) || holesM.numberOfRows() != unsigned(heightM))
    holesM.resetDimension(unsigned(widthM), unsigned(heightM));
  else
    holesM.clear();
  for (unsigned i = 0; i < boxesM.size(); ++i) sampleBox(i, srcWarpA, srcPixels, srcWidth, srcHeight, working);
  // sampleBox sets holes through a raw pointer, and fillHoles decides by this count whether to
  // inpaint.
  Matrix::calculateNumberOfSelectedElements(holesM, nullptr);
  fillHoles(working, dstA);
}

void TriangleWarp::checkWarpInput(const wtimg::Image& srcA, const TriangleWarp& srcWarpA,
                                  const wtimg::Image& dstA) const {
  // Named as callers and logs know it.
  constexpr const char* functionC = "wtmtx::TriangleWarp::warpImage";
  if (!initializedM) raise("target warp not initialised", warpSourceC, functionC);
  if (!srcWarpA.initializedM) raise("source warp not initialised", warpSourceC, functionC);
  // Only the source warp needs a depth buffer, as hiding is judged in the source view; the target
  // warp may have detection off.
  srcWarpA.checkOcclusionDetection();
  // Triangles are paired by index, so both warps must describe the same mesh in the same order.
  // Only the count is compared here.
  if (srcWarpA.numberOfTriangles() != numberOfTriangles())
    raise("source warp has " + std::to_string(srcWarpA.numberOfTriangles()) + " triangles, this warp " +
              std::to_string(numberOfTriangles()),
          warpSourceC, functionC);
  const unsigned channels = srcA.channels();
  if ((srcA.type() != wtimg::byteImage && srcA.type() != wtimg::colorImage) || (channels != 1 && channels != 3))
    raise("image of type " + std::to_string(int(srcA.type())) + " with " + std::to_string(channels) +
              " channels: only 8-bit grey or 3-channel colour images warp",
          warpSourceC, functionC);
  if (dstA.type() == wtimg::colorImage && channels != 3)
    raise("a colour destination needs a colour source", warpSourceC, functionC);
}

void TriangleWarp::sampleBox(unsigned boxA, const TriangleWarp& srcWarpA, const std::uint8_t* srcPixelsA,
                             unsigned srcWidthA, unsigned srcHeightA, wtimg::ByteImage& workingA) {
  const Roi& box = boxesM[boxA];
  const std::size_t n = box.numberOfElements();
  if (n == 0) return;
  if (!detail::fits(box, srcWidthA, srcHeightA))
    // Named as callers and logs know it: the sampling is the remap's.
    raise(detail::roiMissesImageC, "Matrix/src/MatrixAlgorithm", "wtmtx::MatrixAlgorithm::remap");
  const int channels = int(workingA.channels());
  const ipp::Image<const std::uint8_t> srcImage{srcPixelsA, int(srcWidthA) * channels,
                                                {int(srcWidthA), int(srcHeightA)}, channels};
  const ipp::Image<std::uint8_t> workingImage{workingA.pixelPtr(), int(workingA.width()) * channels,
                                              {int(workingA.width()), int(workingA.height())}, channels};
  workM->reserve(n);
  float *x = workM->x.data(), *y = workM->y.data(), *z = workM->z.data();
  const float *v0 = srcWarpA.vertex(boxA, 0), *v1 = srcWarpA.vertex(boxA, 1), *v2 = srcWarpA.vertex(boxA, 2);
  const float* l = boxCoordinatesM[boxA].coordinates().dataPtr();
  const std::uint8_t* inside = insideM[boxA].mask().pixelPtr();
  for (std::size_t j = 0; j < n; ++j, l += 4) {
    // Target weights on source vertices give the matching source point. Weights 0.2, 0.3 and 0.5
    // with v1 = (110,50), v2 = (100,70) and v0 = (100,50) lead to (102,56).
    z[j] = l[0] * v1[2] + l[1] * v2[2] + l[2] * v0[2];
    if (inside[j]) {
      x[j] = l[0] * v1[0] + l[1] * v2[0] + l[2] * v0[0];
      y[j] = l[0] * v1[1] + l[1] * v2[1] + l[2] * v0[1];
    } else {
      // The position lies off the source image, so Remap leaves the target pixel as it was. Boxes
      // overlap, and without this a triangle would overwrite its neighbours' pixels.
      x[j] = -1;  // not written
      y[j] = -1;
    }
  }
  const int w = int(box.width), h = int(box.height);
  auto xMap = ipp::Whole(ipp::Packed<const float>(x, w, h));
  auto yMap = ipp::Whole(ipp::Packed<const float>(y, w, h));
  IppStatus status = ipp::Remap(ipp::Whole(srcImage), xMap, yMap, ipp::View<std::uint8_t>{workingImage, box},
                                ipp::kLinear);
  if (status != ipp::kOk && status != ipp::kWarnNanPosition)
    // Named as callers and logs know it: the sampling is the remap's.
    detail::checkStatus(status, "wtmtx::MatrixAlgorithm::remap");
  // Pixels whose source point is hidden in the source view become holes.
  srcWarpA.depthBufferM.selectPoints(xMap, yMap, ipp::Whole(ipp::Packed<const float>(z, w, h)),
                                     ipp::Whole(ipp::Packed(workM->samples.data(), w, h)),
                                     ipp::Whole(ipp::Packed(workM->visible.data(), w, h)));
  std::uint8_t* hole = holesM.mask().pixelPtr();
  const std::uint8_t* visible = workM->visible.data();
  for (int r = 0; r < h; ++r) {
    std::uint8_t* holeRow = hole + std::size_t(box.y + r) * unsigned(widthM) + box.x;
    // The masks are packed to the box and advance with c, while holeRow steps through the full
    // view. Writing 0 as well as 255 lets a later triangle that covers the pixel visibly clear a
    // hole left by an earlier one.
    for (int c = 0; c < w; ++c, ++inside, ++visible)
      if (*inside) holeRow[c] = *visible ? 0 : 255;
  }
}

void TriangleWarp::fillHoles(wtimg::ByteImage& workingA, wtimg::Image& dstA) {
  const unsigned srcWidth = workingA.width(), srcHeight = workingA.height();
  const std::uint8_t* pixels = workingA.pixelPtr();
  std::unique_ptr<wtimg::ByteImage> inpainted;
  // Without holes the working image is copied out as it is, which saves the copy and the
  // inpainting.
  if (holesM.numberOfSelectedElements() > 0) {
    inpainted = std::make_unique<wtimg::ByteImage>(workingA);
    // The hole mask has the view's size and the image the source's, so inpainting is confined to
    // the area both cover.
    const Roi region(std::min(unsigned(widthM), srcWidth), std::min(unsigned(heightM), srcHeight));
    MatrixAlgorithm::inpainting(workingA, *inpainted, holesM, inpaintRadiusM, IppiInpaintFlag(inpaintMethodM), &region,
                                &region, &region);
    pixels = inpainted->pixelPtr();
  }
  // The destination is first changed here, after the last read of the source pixels.
  dstA.reallocate(srcWidth, srcHeight, workingA.channels(), workingA.channelSequence(), wtimg::dataOrderPixel);
  std::memcpy(dstA.pixelPtr(), pixels, workingA.byteCount());
}

}  // namespace wtmtx
