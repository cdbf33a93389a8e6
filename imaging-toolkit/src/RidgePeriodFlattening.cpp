/*
 * Stretches or squeezes a ridge image so that its local ridge period moves toward one target
 * value. flattenRidgePeriod runs the whole path: ridgeMapsStage measures orientation, period and
 * foreground per block, buildPeriodWarpGrid turns the period errors into a displaced mesh, and
 * warpByMeshes resamples the image with the two meshes. Between these steps the maps travel as
 * bytes, orientation in degrees and period times 16, so the factors on the writing and the reading
 * side must change together. The block maps must exist before the mesh is built, because the mesh
 * has one inner node per block.
 */
#include "imaging-toolkit/RidgePeriodFlattening.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "ImageSlots.h"
#include "StageSetup.h"
#include "imaging-toolkit/FingerEnhSTFT.h"
#include "imaging-toolkit/MeshWarp.h"
#include "imaging-toolkit/SingularPoint.h"

namespace Nuvx {

namespace {

using stages::deliverTo;
using stages::radiansToByteC;

constexpr float degreesPerRadianC = 57.295784f;
constexpr float radiansPerDegreeC = 0.01745f;
// Shared by the mesh nodes and the returned reference point, which must agree: with step 8 the
// first node sits at 4 + 6 = 10 and the second at 18.
constexpr int gridOffsetC = 6;

// The fraction is cut, so 152.9 gives 152; values from 255 up give 255, and a NaN fails the
// comparison and gives 0.
uchar clampedByte(float valueA) { return valueA > 0.0f ? uchar(std::min(valueA, 255.0f)) : uchar(0); }

// A map without data leaves bytesA as it was. The callers here pass fresh images, so a missing map
// ends up as an empty one.
void mapToBytes(const ImageT<float>& mapA, float factorA, ImageT<uchar>& bytesA) {
  if (mapA.data() == nullptr) return;
  bytesA.create_woinit(mapA.width(), mapA.height());
  for (int i = 0; i < mapA.count(); ++i) bytesA.data()[i] = clampedByte(mapA.data()[i] * factorA);
}

// Mean of the pixels under a non-zero mask pixel; 0 when none.
float maskedMean(const ImageT<uchar>& imageA, const ImageT<uchar>& maskA) {
  // Maps of different sizes cannot be paired pixel by pixel; the 0 returned here makes
  // ridgeMapsStage report its default period of 10.
  if (imageA.count() != maskA.count()) return 0.0f;
  double sum = 0.0;
  int count = 0;
  for (int i = 0; i < imageA.count(); ++i)
    if (maskA.data()[i] != 0) sum += imageA.data()[i], ++count;
  return count > 0 ? float(sum / count) : 0.0f;
}

// Pixel position of node k (1 .. n) of a regular axis.
float regularPosition(int kA, int stepA) { return float((stepA >> 1) + gridOffsetC + (kA - 1) * stepA); }

}  // namespace

// Gives one value per block when either output side is 0, and maps of outWidthA x outHeightA
// pixels when both are positive; a negative side gives empty maps. The return is 1 in every case,
// also for unusable input, so callers must look at the delivered maps to see whether there is a
// result.
int ridgeMapsStage(const std::uint8_t* pixelsA, int widthA, int heightA, ImageSlots orientationA,
                   ImageSlots periodA, ImageSlots maskA, int outWidthA, int outHeightA, float fractionA,
                   float* qualityA, float* meanPeriodA, int stepA) {
  auto analysis = std::make_unique<TFingerEnhSTFT<uchar>>();
  stages::prepareAnalysis(*analysis, fractionA, stepA);
  ImageT<uchar> orientation, period, mask;
  if (slots::usableInput(pixelsA, widthA, heightA)) {
    ImagePadT<uchar> input;
    slots::borrowInput(input, pixelsA, widthA, heightA);
    if (outWidthA == 0 || outHeightA == 0) {
      analysis->analyseRidgeField(input);
      // Degrees keep half a turn inside a byte: pi becomes 180.
      mapToBytes(analysis->orientationMap, degreesPerRadianC, orientation);
      // Sixteenths of a pixel: a period of 9.5 is stored as 152, and periods of about 16 and more
      // saturate at 255.
      mapToBytes(analysis->periodMap, 16.0f, period);
      if (analysis->blockMask.data() != nullptr) {
        mask.create_woinit(analysis->blockMask.width(), analysis->blockMask.height());
        std::copy(analysis->blockMask.data(), analysis->blockMask.end(), mask.data());
      }
    } else if (outWidthA > 0 && outHeightA > 0) {
      // Must come first: it fills the orientation and period maps, and the image size, that the
      // two upsampling calls below read.
      analysis->segmentForeground(input, mask);
      ImageT<float> field, periods;
      orientationFieldToImage(*analysis, analysis->orientationMap, outWidthA, outHeightA, field);
      blockMapToImage(outWidthA, outHeightA, analysis->periodMap, *analysis, periods);
      mapToBytes(field, radiansToByteC, orientation);
      mapToBytes(periods, 16.0f, period);
    }
  }
  // Undoes the factor 16. The mask here has the input's size in the pixel-map case, so a mean is
  // measured there only if the output has as many pixels as the input; otherwise it is 0 and the
  // default 10 is reported.
  const float mean = maskedMean(period, mask) / 16.0f;
  if (meanPeriodA != nullptr) *meanPeriodA = mean < 1.0f ? 10.0f : mean;
  if (qualityA != nullptr) *qualityA = analysis->score1 * 10.0f;
  deliverTo(orientation, orientationA);
  deliverTo(period, periodA);
  deliverTo(mask, maskA);
  return 1;
}

namespace {

// The regular mesh over the block grid plus a frame on the image border;
// the displaced mesh starts as its copy.
void fillRegularMesh(int nc, int nr, int step, int widthA, int heightA, WarpMesh& regularA, WarpMesh& displacedA) {
  // Two extra nodes per axis form the frame: with 10 block columns, nodes 1 to 10 belong to
  // blocks, and nodes 0 and 11 lie on the first and last pixel column.
  regularA.x.create(nc + 2, nr + 2);
  regularA.y.create(nc + 2, nr + 2);
  for (int r = 0; r < nr + 2; ++r)
    for (int c = 0; c < nc + 2; ++c) {
      *regularA.x.pixel(c, r) = c == 0 ? 0.0f : (c == nc + 1 ? float(widthA - 1) : regularPosition(c, step));
      *regularA.y.pixel(c, r) = r == 0 ? 0.0f : (r == nr + 1 ? float(heightA - 1) : regularPosition(r, step));
    }
  // displaceMesh moves just the inner nodes, so the frame nodes keep these copied positions and
  // hold the image border in place.
  regularA.x.copyTo(displacedA.x);
  regularA.y.copyTo(displacedA.y);
}

// The reference block: the grid's centre for (-1, -1), the singular point
// for (0, 0), else the one given; held inside the grid.
void chooseReference(const ImageT<uchar>& orientationA, const ImageT<uchar>& maskA, int& rxA, int& ryA) {
  const int nc = orientationA.width(), nr = orientationA.height();
  int rx = rxA, ry = ryA;
  // One coordinate of -1 is enough to select the centre, whatever the other one holds.
  if (rx == -1 || ry == -1) {
    rx = nc >> 1, ry = nr >> 1;
  } else if (rx == 0 && ry == 0) {
    // The search works on a copy, so the caller's const map stays as it is.
    ImageT<uchar> orientation;
    orientation.create_woinit(nc, nr);
    std::copy(orientationA.data(), orientationA.data() + orientationA.count(), orientation.data());
    locateSingularPoint(maskA, orientation, rx, ry);
    rx = std::max(2, std::min(rx, nc - 2));
    ry = std::max(2, std::min(ry, nr - 2));
  }
  // Held inside the grid (small grids, values from outside).
  rxA = std::clamp(rx, 0, nc - 1);
  // The bounds of 2 above can leave a small grid: with nc = 2 they give rx = 2, which this brings
  // back to 1. Without it the sums would start outside the map.
  ryA = std::clamp(ry, 0, nr - 1);
}

// Each foreground block's step toward the target period along its ridge
// direction, summed outward from the reference column (x) and row (y).
void sumDisplacements(const ImageT<uchar>& orientationA, const ImageT<uchar>& periodA, const ImageT<uchar>& maskA,
                      float targetPeriodA, int rx, int ry, std::vector<float>& dispX, std::vector<float>& dispY) {
  const int nc = orientationA.width(), nr = orientationA.height();
  std::vector<float> incX(std::size_t(nc) * nr, 0.0f), incY(incX.size(), 0.0f);
  for (int i = 0; i < nc * nr; ++i) {
    // Background blocks keep a step of 0, so they pass their inner neighbour's displacement on
    // unchanged and the mesh has no jump at the foreground's edge.
    if (maskA.data()[i] == 0) continue;
    // Positive where the ridges are too dense: target 10 and a stored byte of 128 (period 8) give
    // a step of 2 pixels.
    const float length = targetPeriodA - float(periodA.data()[i]) / 16.0f;
    const float a = float(orientationA.data()[i]) * radiansPerDegreeC;
    // The absolute value gives orientations on both sides of 90 degrees the same sign in x;
    // otherwise neighbouring blocks near vertical would pull against each other.
    incX[std::size_t(i)] = std::fabs(std::cos(a)) * length;
    incY[std::size_t(i)] = std::sin(a) * length;
  }
  auto at = [nc](int rA, int cA) { return std::size_t(rA) * std::size_t(nc) + std::size_t(cA); };
  dispX.assign(incX.size(), 0.0f);
  dispY.assign(incY.size(), 0.0f);
  // The reference column stays at 0. Adding to the right and subtracting to the left makes a
  // positive step push both sides outward: steps of 2 give +2, +4 on the right and -2, -4 on the
  // left.
  for (int r = 0; r < nr; ++r) {
    for (int c = rx + 1; c < nc; ++c) dispX[at(r, c)] = dispX[at(r, c - 1)] + incX[at(r, c)];
    for (int c = rx - 1; c >= 0; --c) dispX[at(r, c)] = dispX[at(r, c + 1)] - incX[at(r, c)];
  }
  for (int c = 0; c < nc; ++c) {
    for (int r = ry + 1; r < nr; ++r) dispY[at(r, c)] = dispY[at(r - 1, c)] + incY[at(r, c)];
    for (int r = ry - 1; r >= 0; --r) dispY[at(r, c)] = dispY[at(r + 1, c)] - incY[at(r, c)];
  }
}

// Moves the inner mesh points by the displacements, kept inside the image.
void displaceMesh(const std::vector<float>& dispX, const std::vector<float>& dispY, int nc, int nr, int widthA,
                  int heightA, WarpMesh& regularA, WarpMesh& displacedA) {
  auto at = [nc](int rA, int cA) { return std::size_t(rA) * std::size_t(nc) + std::size_t(cA); };
  for (int r = 1; r <= nr; ++r)
    for (int c = 1; c <= nc; ++c) {
      float x = *regularA.x.pixel(c, r) + dispX[at(r - 1, c - 1)];
      float y = *regularA.y.pixel(c, r) + dispY[at(r - 1, c - 1)];
      // The negated test also catches NaN. The replacement reads the node to the left, and y below
      // reads the node above, so the loops must run in rising order; the frame node at 0 starts
      // the chain.
      if (!(x >= 0.0f)) x = *displacedA.x.pixel(c - 1, r) + 1.0f;
      // Leaves one pixel for each node still to come: at width 100 with 10 columns, node 10 goes
      // to 98 and node 9 to 97, so nodes pushed past the edge keep their order.
      if (x > float(widthA - 1)) x = float(widthA - 1 - (nc + 1 - c));
      if (!(y >= 0.0f)) y = *displacedA.y.pixel(c, r - 1) + 1.0f;
      if (y > float(heightA - 1)) y = float(heightA - 1 - (nr + 1 - r));
      *displacedA.x.pixel(c, r) = x;
      *displacedA.y.pixel(c, r) = y;
    }
}

}  // namespace

// The reference is read as a block index and written back as a pixel position, so a returned value
// must not be passed in again as a block. Block rx gets the position of mesh node rx + 1. When
// nothing can be built, the meshes and the reference stay as they were passed in.
int buildPeriodWarpGrid(const ImageT<uchar>& orientationA, const ImageT<uchar>& periodA,
                        const ImageT<uchar>& maskA, int stepA, int widthA, int heightA, float targetPeriodA,
                        int* referenceXA, int* referenceYA, WarpMesh& regularA, WarpMesh& displacedA) {
  const int nc = orientationA.width(), nr = orientationA.height();
  // Maps of unequal sizes or no grid: nothing to build.
  if (nc < 1 || nr < 1 || periodA.width() != nc || periodA.height() != nr || maskA.width() != nc ||
      maskA.height() != nr || widthA < 2 || heightA < 2)
    return 1;
  const int step = std::max(stepA, 1);
  fillRegularMesh(nc, nr, step, widthA, heightA, regularA, displacedA);
  int rx = *referenceXA, ry = *referenceYA;
  chooseReference(orientationA, maskA, rx, ry);
  std::vector<float> dispX, dispY;
  sumDisplacements(orientationA, periodA, maskA, targetPeriodA, rx, ry, dispX, dispY);
  displaceMesh(dispX, dispY, nc, nr, widthA, heightA, regularA, displacedA);
  *referenceXA = rx * step + (step >> 1) + gridOffsetC;
  *referenceYA = ry * step + (step >> 1) + gridOffsetC;
  return 1;
}

int flattenRidgePeriod(const std::uint8_t* pixelsA, int widthA, int heightA, ImageSlots flattenedA,
                       ImageSlots orientationA, ImageSlots periodMapA, ImageSlots maskA, WarpMesh& regularA,
                       WarpMesh& displacedA, int* referenceXA, int* referenceYA, float fractionA, float* qualityA,
                       float* periodA, int stepA) {
  if (!slots::usableInput(pixelsA, widthA, heightA)) return 0;
  // Saved first, because *periodA is both the target on entry and the measured mean on return, and
  // the stage below overwrites it.
  const float target = *periodA;
  std::uint8_t *orientation = nullptr, *period = nullptr, *mask = nullptr;
  int ow = 0, oh = 0, pw = 0, ph = 0, mw = 0, mh = 0;
  // The two zeros ask for block maps; maps at pixel size would give the mesh a node for each
  // pixel.
  int count = ridgeMapsStage(pixelsA, widthA, heightA, {&orientation, &ow, &oh}, {&period, &pw, &ph},
                             {&mask, &mw, &mh}, 0, 0, fractionA, qualityA, periodA, stepA);
  ImageT<uchar> orientationMap, periodMap, blockMask;
  if (orientation != nullptr) orientationMap.attach(orientation, ow, oh);
  if (period != nullptr) periodMap.attach(period, pw, ph);
  if (mask != nullptr) blockMask.attach(mask, mw, mh);
  const int step = stages::clampedStep(stepA);
  count += buildPeriodWarpGrid(orientationMap, periodMap, blockMask, step, widthA, heightA, target, referenceXA,
                               referenceYA, regularA, displacedA);
  // Starts as uniform grey, so any pixel the warp does not write shows 127.
  ImageT<uchar> flattened(widthA, heightA, uchar(127));
  ImagePadT<uchar> input;
  slots::borrowInput(input, pixelsA, widthA, heightA);
  // Without a block grid (an image under one analysis window) nothing moves.
  if (displacedA.x.data() != nullptr)
    warpByMeshes(input, regularA, displacedA, flattened);
  else
    input.copyTo(flattened);
  deliverTo(flattened, flattenedA);
  deliverTo(orientationMap, orientationA);
  deliverTo(periodMap, periodMapA);
  deliverTo(blockMask, maskA);
  return count;
}

}  // namespace Nuvx
