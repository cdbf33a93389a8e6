/*
 * Carries one tracked face from frame to frame. start() records the box, derives the start
 * estimate and seeds the random generator, and must come before the first update. Each update
 * converts the frame to gray, takes the mean patch from the start box if the track is new, and
 * runs one particle step. It then adapts the position spread to recent motion and, if the estimate
 * is committed, stores the best patch; a full batch is folded into the appearance model. Lasting
 * state stays in the FaceTrack, while the gray copy lives for one frame.
 */
#include "face/tracking/FaceTrack.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "face/finding/GrayConversion.h"
#include "face/tracking/ParticleStep.h"
#include "face/tracking/SubspaceUpdate.h"
#include "face/tracking/TrackerHelpers.h"
#include "face/tracking/TrackerRandom.h"

namespace Calder {

namespace {

// The first `count` columns of a matrix.
template <typename T>
MatrixM<T> FirstColumns(const MatrixM<T>& a, int count) {
  // count must not exceed a.cols_; Learn() calls this only when the basis is wider.
  MatrixM<T> result(a.rows_, count);
  for (int i = 0; i < a.rows_; ++i)
    for (int j = 0; j < count; ++j) result[i][j] = a[i][j];
  return result;
}

MatInt FirstRows(const MatInt& a, int count) {
  MatInt result(count, a.cols_);
  for (int i = 0; i < count; ++i)
    for (int j = 0; j < a.cols_; ++j) result[i][j] = a[i][j];
  return result;
}

}  // namespace

// Puts the settings back to their initial values, including the spreads that AdaptSpread()
// overwrites during tracking. The learned model and the start box position stay.
void FaceTrack::applyDefaults() {
  particleCount = 200;
  batchSize = 5;
  maxBasis = 16;
  weightSpread = 0.40039063f;
  forgettingFactor = 0.9501953f;
  spreadX = spreadY = 10;
  spreadScale = 0.049804688f;
  spreadAngle = 0.05235988f;
  spreadAspect = 0.0048828125f;
  useColour = 0;
  reSearchEnabled = 1;
  lostFrameLimit = 50;
  residualLimit = 800;
  alignScore = 0;
  lost = 0;
  commitEstimate = 1;
  outOfImage = 0;
  reSearchCount = 0;
  startAngle = 0;
}

// Takes the box centre, its width in pixels and an angle in degrees. The learned basis and
// singular values are kept; reset() is what clears them.
void FaceTrack::start(int32_t cx, int32_t cy, int32_t width, float angle) {
  newTrack = 1;
  residual = 0;
  alignScore = 0;
  lost = 0;
  commitEstimate = 1;
  outOfImage = 0;
  reSearchCount = 0;
  startX = cx;
  startY = cy;
  startWidth = width;
  startAngle = angle * 0.01745329238f;
  diffusionSpread.resize(5, 1);
  effectiveCount = 0;
  // Must precede initEstimate(), which divides the box width by the template width.
  templateWidth = templateHeight = 24;
  initEstimate();
  particleState.affineEstimate = startAffine;
  particleState.estimate = startEstimate;
  // The fixed seed makes runs repeatable. The generator is per thread, so this also restarts the
  // sequence for other faces tracked on the same thread.
  TrackerSrand(0);
}

// Expects startAngle in radians and leaves it in whole degrees, so a second call without a new
// start() would convert it twice.
void FaceTrack::initEstimate() {
  // Back to degrees; the float round trip lands just below most whole
  // degrees (10 becomes 9.999999), which the state's whole-degree shift
  // would take down to 9, so the whole degree is restored.
  startAngle = std::round(startAngle * 57.29577637f);
  // In Q10, a box 36 wide at (100, 80) turned by 10 degrees becomes 102400, 81920, 1536 (36 / 24 =
  // 1.5), 10240 and 1024.
  const float values[5] = {static_cast<float>(startX), static_cast<float>(startY),
                           static_cast<float>(startWidth) / static_cast<float>(templateWidth), startAngle, 1.0f};
  startEstimate = MatFloat(5, 1);
  for (int r = 0; r < 5; ++r) startEstimate[r][0] = values[r] * 1024.0f;
  startAffine = affineParamsToMatrix(startEstimate);
}

// Drops the identity and the learned model but keeps the settings. It does not set newTrack, so
// start() is needed before the next update.
void FaceTrack::reset() {
  faceID = -1;
  subspaceMean = MatInt();
  subspaceBasis = MatFloat();
  singularValues = MatInt();
  particleState = ParticleState();
  startEstimate = MatFloat();
  startAffine = MatInt();
  diffusionSpread = MatFloat();
  patchBatch = MatInt();
  for (MatInt& plane : colourPlanes) plane = MatInt();
  motionHistory = MatInt();
  batchCount = motionCount = 0;
  effectiveCount = 0;
}

void splitColourPlanes(const uint8_t* pixels, int32_t width, int32_t height, MatInt planes[3]) {
  // The planes keep their storage while the frame size stays the same.
  for (int p = 0; p < 3; ++p) planes[p].resize(height, width);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int p = 0; p < 3; ++p) planes[p][y][x] = pixels[(int64_t{y} * width + x) * 3 + p];
}

namespace {

// The per-frame update shared by the gray and the colour form.
class FrameUpdate {
 public:
  FrameUpdate(FaceTrack& track, const uint8_t* pixels, int32_t width, int32_t height, int32_t bytesPerPixel,
              bool colour)
      : track_(track), grayPixels_(static_cast<size_t>(width) * height), colour_(colour) {
    VoltraImageRecord record;
    // The colour form needs gray pixels too, because its particle step also takes the gray image.
    // A pixel size other than 1 is treated as 3.
    ConvertToGray(record, pixels, width, height, bytesPerPixel == 1 ? 1 : 3, grayPixels_.data());
    // The view points into grayPixels_ and must not outlive this object.
    gray_ = {grayPixels_.data(), width, height};
    if (colour) splitColourPlanes(pixels, width, height, track.colourPlanes);
  }

  void Run() {
    if (track_.newTrack) Begin();
    const float spreads[5] = {track_.spreadX, track_.spreadY, track_.spreadScale, track_.spreadAngle,
                              track_.spreadAspect};
    // Rebuilt for each frame because AdaptSpread() may have changed the position spreads.
    track_.diffusionSpread = MatFloat(5, 1, spreads);
    // Copied before the step so that the move can be measured against the estimate it leaves
    // behind.
    const MatInt previous = track_.particleState.affineEstimate;
    if (colour_)
      trackStepColor(track_, gray_, track_.subspaceMean, track_.particleState);
    else
      trackStepGray(track_, gray_, track_.subspaceMean, track_.particleState);
    if (track_.reSearchEnabled) AdaptSpread(previous);
    // Read after the step, so an uncommitted frame adds nothing to the batch or the model.
    if (track_.commitEstimate) Learn();
  }

 private:
  // First frame after start: the start box becomes the mean patch.
  void Begin() {
    const TemplateSize size = track_.Template();
    if (colour_) {
      const MatInt p0 = warpPatch(size, track_.colourPlanes[0], track_.startAffine);
      const MatInt p1 = warpPatch(size, track_.colourPlanes[1], track_.startAffine);
      const MatInt p2 = warpPatch(size, track_.colourPlanes[2], track_.startAffine);
      // Three 24 x 24 patches side by side give 24 x 72, matching the n = 1728 cells used below.
      track_.subspaceMean = catMat(catMat(p0, p1, 2), p2, 2);
    } else {
      track_.subspaceMean = warpPatchGray(size, gray_, track_.startAffine);
    }
    track_.particleState.bestPatch = track_.subspaceMean;
    track_.newTrack = 0;
    // Records the spreads in whole pixels before AdaptSpread() changes them.
    track_.baseSpreadX = static_cast<int32_t>(track_.spreadX);
    track_.baseSpreadY = static_cast<int32_t>(track_.spreadY);
    const int n = size.width * size.height * (colour_ ? 3 : 1);
    // The batch keeps the size the face started with.
    track_.patchBatch = MatInt(n, track_.batchSize);
    track_.batchCount = 0;
    track_.motionHistory = MatInt(2, 10);
    track_.motionCount = 0;
  }

  // After every 10 frames the position spread follows the average move, at least 3 px.
  void AdaptSpread(const MatInt& previous) {
    const MatInt& now = track_.particleState.affineEstimate;
    // Q10 to whole pixels with the fraction dropped: a move of 2970 (2.9 px) counts as 2. Taking
    // the absolute value first makes both directions round alike.
    const int32_t dx = std::abs(previous[0][0] - now[0][0]) >> 10;
    const int32_t dy = std::abs(previous[1][0] - now[1][0]) >> 10;
    track_.motionCount += 1;
    track_.motionHistory[0][track_.motionCount - 1] = dx;
    track_.motionHistory[1][track_.motionCount - 1] = dy;
    if (track_.motionCount < 10) return;
    // An average move of 7 px gives a spread of 7, while 1 px gives 3, so a still face keeps some
    // search range.
    track_.spreadX = std::max(3.0f, static_cast<float>(rowMean(track_.motionHistory, 10, 0)));
    track_.spreadY = std::max(3.0f, static_cast<float>(rowMean(track_.motionHistory, 10, 1)));
    track_.motionCount = 0;
  }

  void Learn() {
    // The flattened length must equal the row count of patchBatch: 576 for gray, 1728 for colour.
    const MatInt patch = flatten(track_.particleState.bestPatch);
    track_.batchCount += 1;
    SetCol(patch, 0, track_.patchBatch, track_.batchCount - 1);
    // Compared with the allocated columns, not batchSize, so changing that setting during a track
    // cannot push the writes past the batch.
    if (track_.batchCount < track_.patchBatch.cols_) return;
    updateSubspace(track_.patchBatch, track_.subspaceBasis, track_.singularValues, track_.subspaceMean,
                   track_.effectiveCount, track_.forgettingFactor, track_.subspaceBasis, track_.singularValues,
                   track_.subspaceMean, track_.effectiveCount);
    track_.batchCount = 0;
    // Basis and singular values are cut to the same length because column j belongs to singular
    // value j.
    if (track_.subspaceBasis.cols_ > track_.maxBasis) {
      track_.subspaceBasis = FirstColumns(track_.subspaceBasis, track_.maxBasis);
      track_.singularValues = FirstRows(track_.singularValues, track_.maxBasis);
    }
  }

  FaceTrack& track_;
  std::vector<uint8_t> grayPixels_;
  TrackerGrayImage gray_{};
  bool colour_;
};

}  // namespace

// bytesPerPixel describes only the input; a 3-byte frame is still tracked in gray.
void FaceTrack::updateGray(const uint8_t* pixels, int32_t width, int32_t height, int32_t bytesPerPixel) {
  FrameUpdate(*this, pixels, width, height, bytesPerPixel, false).Run();
}

void FaceTrack::updateColour(const uint8_t* pixels, int32_t width, int32_t height) {
  FrameUpdate(*this, pixels, width, height, 3, true).Run();
}

}  // namespace Calder
