/*
 * Moves a tracked face on by one frame with a particle filter. Each particle is a column of five
 * values scaled by 1024: centre x, centre y, width relative to the template, roll and a fifth. A
 * step resamples and diffuses the particles, weighs them by how badly the subspace explains their
 * patches, and lets the eye aligner refine the best ones. The result is held back until the
 * residual and the image border decide whether it is committed or the particles are rolled back.
 * The colour and gray entry points share this path but keep separate lost counters, and one lock
 * serialises all steps.
 */
#include "face/tracking/ParticleStep.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "face/tracking/TrackerHelpers.h"

namespace Calder {

namespace {

// TrackStep holds this lock for the whole step, because the lost counters are shared by all
// tracks. SearchAgain runs under it and must not take it again, as std::mutex is not recursive.
std::mutex& StepMutex() {
  static std::mutex mutex;
  return mutex;
}

// What differs between the colour and the gray form.
struct StepForm {
  bool colour;
  // A normalised weight must exceed this before its particle goes to the aligner.
  float weightFloor;
  // Refers to the static counter of the form, so changes last from one frame to the next.
  int32_t& lostCount;
};

// The patches of all particles; each particle's patch as one column read
// column after column (colour: the three planes side by side).
struct Patches {
  MatFloat differences;  // N x n: mean minus patch
  MatInt joined;         // h x W x n flattened: column k holds particle k's patch
  int height = 0, width = 0;
};

// Turns the particles into affine matrices, warps one patch for each and stores them flattened.
// The order of cells must match the rows of the subspace basis, which is multiplied with these
// columns later.
Patches CutPatches(const FaceTrack& track, const TrackerGrayImage& gray, const MatInt& mean, const MatFloat& particles,
                   bool colour) {
  const MatInt affine = affineParamsToMatrix(particles);
  std::unique_ptr<Mat3D> cube;
  if (colour) {
    const TemplateSize size = track.Template();
    auto p0 = warpPatches(size, track.colourPlanes[0], affine);
    auto p1 = warpPatches(size, track.colourPlanes[1], affine);
    auto p2 = warpPatches(size, track.colourPlanes[2], affine);
    // catMat3D returns an object the caller must delete, so each join goes straight into a
    // unique_ptr. Planes 32 columns wide would give a cube 96 columns wide.
    std::unique_ptr<Mat3D> first(catMat3D(*p0, *p1));
    cube.reset(catMat3D(*first, *p2));
  } else {
    cube = warpPatchesGray({mean.cols_, mean.rows_}, gray, affine);
  }
  Patches result;
  result.height = cube->d1_;
  result.width = cube->d2_;
  const int n = particles.cols_, cells = cube->d1_ * cube->d2_;
  if (cells != mean.Count()) TrackerError("Matrix size mismatch!");
  result.differences = MatFloat(cells, n);
  result.joined = MatInt(cells, n);
  // Runs down each column before moving right: with a height of 32, cell (5, 2) goes to row 69.
  // The mean is read with the same r and c, so it needs the cube's shape and not a flattened one.
  for (int c = 0, row = 0; c < cube->d2_; ++c)
    for (int r = 0; r < cube->d1_; ++r, ++row)
      for (int k = 0; k < n; ++k) {
        const int32_t value = (*cube)[r][c][k];
        result.joined[row][k] = value;
        result.differences[row][k] = static_cast<float>(mean[r][c] - value);
      }
  return result;
}

// Undoes the flattening of CutPatches for one particle, so both must walk the cells in the same
// order.
MatInt PatchOf(const Patches& patches, int k) {
  MatInt patch(patches.height, patches.width);
  for (int c = 0, row = 0; c < patches.width; ++c)
    for (int r = 0; r < patches.height; ++r, ++row) patch[r][c] = patches.joined[row][k];
  return patch;
}

// Systematic resampling by the last weights; keeps the particles as they stood.
void Resample(FaceTrack& track, ParticleState& state) {
  const int n = state.particles.cols_;
  // Saved before selection and diffusion, so that a rejected step can put the particles back.
  track.savedParticles = state.particles;
  const MatFloat c = cumSum(state.weights);
  const MatFloat u = randMatrix(1, n);
  MatFloat resampled(5, n);
  for (int i = 0; i < n; ++i) {
    int k = 0;
    // The number of cumulative weights below the draw is the chosen index. With sums 0.2, 0.7 and
    // 1.0, a draw of 0.5 gives 1, so heavy particles are copied more often and light ones may
    // vanish.
    for (int j = 0; j < n; ++j)
      if (u[0][i] > c[j][0]) ++k;
    // Rounding can leave the cumulative sum just below a draw of 1.0.
    if (k > n - 1) k = n - 1;
    for (int r = 0; r < 5; ++r) resampled[r][i] = state.particles[r][k];
  }
  state.particles = std::move(resampled);
}

// Steps 1 to 7: particles, diffusion, patches, residuals and weights;
// returns the patches and the index of the largest weight.
Patches WeighParticles(FaceTrack& track, const TrackerGrayImage& gray, const MatInt& mean, ParticleState& state,
                       bool colour, int& best) {
  // No rows means that tracking is just starting: there are no weights to resample by, and all
  // particles begin at the estimate.
  if (state.particles.rows_ == 0) {
    // A degraded first step falls back to these, not to a former face's.
    state.particles = repmat(state.estimate, 1, track.particleCount);
    track.savedParticles = state.particles;
  } else {
    Resample(track, state);
  }
  const int n = state.particles.cols_;
  const MatFloat noise = randnMatrix(5, n);
  // The spread is in plain units and the particles are scaled by 1024. A draw of 0.5 with a spread
  // of 2 shifts the centre by 1024, which is one pixel.
  for (int r = 0; r < 5; ++r)
    for (int k = 0; k < n; ++k) state.particles[r][k] += noise[r][k] * track.diffusionSpread[r][0] * 1024.0f;

  Patches patches = CutPatches(track, gray, mean, state.particles, colour);
  MatFloat& d = patches.differences;
  const MatFloat& basis = track.subspaceBasis;
  // Removes the part of each difference that lies in the subspace, which relies on orthonormal
  // basis columns. What is left is the distance from the subspace; without a basis it stays the
  // distance from the mean.
  if (basis.cols_ > 0 && basis.rows_ > 0) {
    MatFloat coefficients(basis.cols_, n), inside(d.rows_, n);
    matMult(transpose(basis), d, coefficients);
    matMult(basis, coefficients, inside);
    d -= inside;
  }
  // MeasureResidual multiplies by the same 256 to return to gray levels, so the two factors must
  // change together.
  d /= 256.0f;
  state.weights = MatFloat(n, 1);
  float sum = 0.0f;
  for (int k = 0; k < n; ++k) {
    float energy = 0.0f;
    for (int i = 0; i < d.rows_; ++i) energy += d[i][k] * d[i][k];
    // An energy equal to weightSpread gives about 0.37 before normalising; a larger spread makes
    // the weights more alike.
    state.weights[k][0] = static_cast<float>(std::exp(double{-energy / track.weightSpread}));
    sum += state.weights[k][0];
  }
  // Every weight underflowed: no particle is preferred.
  for (int k = 0; k < n; ++k) state.weights[k][0] = sum > 0.0f ? state.weights[k][0] / sum : 1.0f / n;
  // Ties go to the lowest index, so best is 0 when all weights are equal.
  best = maxElement(state.weights, track.bestWeight);
  return patches;
}

// Step 8: the best two particles above the weight floor go to the eye
// aligner; returns the particle of the best score above 10400, or -1.
int AlignBest(FaceTrack& track, const TrackerGrayImage& gray, const ParticleState& state, float weightFloor,
              PositionDorn& aligned) {
  // Still zero after the loop if nothing was aligned; TrackStep reads that when it decides whether
  // a face is lost.
  track.alignScore = 0;
  // The sort works in place, so it gets a copy: state.weights must stay in particle order for the
  // next resampling.
  MatFloat sorted(state.weights), index(state.weights.rows_, 1);
  sortDescendWithIndex(sorted, index);
  int chosen = -1;
  const int entries = std::min(2, sorted.rows_);
  for (int e = 0; e < entries; ++e) {
    if (!(sorted[e][0] > weightFloor)) continue;
    const int j = static_cast<int>(index[e][0]);
    const int32_t cx = static_cast<int32_t>(state.particles[0][j] / 1024.0f);
    const int32_t cy = static_cast<int32_t>(state.particles[1][j] / 1024.0f);
    const int32_t angle = static_cast<int32_t>(state.particles[3][j] / 1024.0f);
    // A scale of 2048 with a template width of 32 gives a box of 64 pixels.
    const int32_t bw = static_cast<int32_t>(state.particles[2][j] / 1024.0f * static_cast<float>(track.templateWidth));
    if (bw < track.templateWidth || !track.finder) continue;
    const int32_t half = bw / 2;
    PositionDorn candidate;
    candidate.rect = {cx - half, cy - half, cx + half, cy + half};
    candidate.pose.roll = angle;
    const int32_t score = track.finder->AlignCandidate(gray.pixels, gray.width, gray.height, candidate);
    // The second candidate must beat the first one's score, so a tie keeps the particle with the
    // larger weight.
    if (score > 10400 && score > track.alignScore) {
      track.alignScore = score;
      chosen = j;
      aligned = candidate;
    }
  }
  return chosen;
}

// Step 9 with an aligned face: its box, widened by a tenth (twice for a
// small turned face).
MatFloat EstimateFromAligned(const FaceTrack& track, const PositionDorn& aligned) {
  const int32_t aw = aligned.rect.right - aligned.rect.left;
  // Half the width is used for both axes, so the box is treated as a square hanging from its top
  // edge.
  const int32_t cx = aligned.rect.left + aw / 2, cy = aligned.rect.top + aw / 2;
  // A width of 40 becomes 44, and 48 when the yaw is beyond 30 degrees either way.
  int32_t ew = static_cast<int32_t>(aw * 1.1);
  if (ew < 50 && (aligned.pose.yaw > 30 || aligned.pose.yaw < -30)) ew = static_cast<int32_t>(ew * 1.1);
  MatFloat est(5, 1);
  est[0][0] = static_cast<float>(cx) * 1024.0f;
  est[1][0] = static_cast<float>(cy) * 1024.0f;
  // Inverse of the box width in AlignBest: 48 pixels over a template width of 32 is stored as
  // 1536.
  est[2][0] = static_cast<float>(ew) / static_cast<float>(track.templateWidth) * 1024.0f;
  est[3][0] = static_cast<float>(aligned.pose.roll) * 1024.0f;
  est[4][0] = 1024.0f;
  return est;
}

// Step 11: the chosen particle's residual in gray levels and its mean square.
void MeasureResidual(FaceTrack& track, const Patches& patches, int k, ParticleState& state) {
  const MatFloat& d = patches.differences;
  state.bestResidual = MatInt(d.rows_, 1);
  int64_t sum = 0;
  for (int i = 0; i < d.rows_; ++i) {
    const int32_t v = static_cast<int32_t>(d[i][k] * 256.0f);
    state.bestResidual[i][0] = v;
    // Widened before multiplying so that neither the square nor the sum is limited to 32 bits.
    sum += int64_t{v} * v;
  }
  track.residual = d.rows_ > 0 ? static_cast<int32_t>(sum / d.rows_) : 0;
}

// Holds a step's result apart from ParticleState, so that it can still be dropped.
struct Chosen {
  MatFloat estimate;
  MatInt patch;
};

// The affine matrix is derived from the same estimate that is stored, which keeps the two in
// agreement. The particles are not touched.
void Commit(ParticleState& state, const Chosen& chosen) {
  state.affineEstimate = affineParamsToMatrix(chosen.estimate);
  state.bestPatch = chosen.patch;
  state.estimate = chosen.estimate;
}

// Steps 10 and 11 on particle k.
Chosen Finish(FaceTrack& track, const Patches& patches, int k, MatFloat est, ParticleState& state) {
  // May change est and overwrite all particles, but the residual and the patch still come from
  // what was cut for particle k earlier.
  enforceMinimumScale(est, track, state);
  MeasureResidual(track, patches, k, state);
  return {std::move(est), PatchOf(patches, k)};
}

// Makes one more pass without the aligner. It expects the particles to be rolled back and the
// spread widened already, as TrackStep does before the call.
void SearchAgain(FaceTrack& track, const TrackerGrayImage& gray, const MatInt& mean, ParticleState& state,
                 bool colour) {
  int k = 0;
  const Patches patches = WeighParticles(track, gray, mean, state, colour, k);
  const Chosen chosen = Finish(track, patches, k, getCol(state.particles, k), state);
  if (track.residual > track.residualLimit && track.reSearchEnabled) {
    track.commitEstimate = 0;
    state.particles = track.savedParticles;
  } else {
    Commit(state, chosen);
    track.commitEstimate = 1;
    track.reSearchCount = 0;
  }
}

void TrackStep(FaceTrack& track, const TrackerGrayImage& gray, const MatInt& mean, ParticleState& state,
               const StepForm& form) {
  const std::lock_guard<std::mutex> lock(StepMutex());
  int k = 0;
  const Patches patches = WeighParticles(track, gray, mean, state, form.colour, k);
  PositionDorn aligned;
  const int alignedParticle = AlignBest(track, gray, state, form.weightFloor, aligned);
  MatFloat est;
  if (alignedParticle >= 0) {
    k = alignedParticle;
    est = EstimateFromAligned(track, aligned);
    // Writes the aligned box back into the particle, so that later resampling can spread from it.
    SetCol(est, 0, state.particles, k);
  } else {
    est = getCol(state.particles, k);
  }
  const Chosen chosen = Finish(track, patches, k, std::move(est), state);

  int32_t& lostCount = form.lostCount;
  // The border is tested only at a count of zero. After a return into the image the count starts
  // at 5 and falls by one per good frame, which delays the next test.
  if (!track.outOfImage && lostCount == 0)
    track.outOfImage = boxLeavesImage(track.Template(), gray.width, gray.height, chosen.estimate);
  if (track.outOfImage) {
    // A match ends the out-of-image state only once the count has reached 5, so the first frames
    // at the border cannot end it, however small the residual.
    if (track.residual < 400 && lostCount > 4) {
      lostCount = 5;
      track.commitEstimate = 1;
      track.outOfImage = 0;
      Commit(state, chosen);
    } else {
      // commitEstimate is still set on the first bad frame after a good one, so that frame's
      // estimate is kept; the following bad frames leave it frozen.
      if (track.commitEstimate) Commit(state, chosen);
      track.commitEstimate = 0;
      state.particles = track.savedParticles;
      lostCount += 1;
      if (lostCount == track.lostFrameLimit) track.lost = 1;
    }
  } else if (track.residual > track.residualLimit && track.reSearchEnabled) {
    if (track.commitEstimate) Commit(state, chosen);
    track.commitEstimate = 0;
    state.particles = track.savedParticles;
    // Must be set before SearchAgain, whose diffusion reads it. Only the position is searched more
    // widely; scale and roll keep their spread.
    track.diffusionSpread[0][0] = static_cast<float>(4 * track.baseSpreadX);
    track.diffusionSpread[1][0] = static_cast<float>(4 * track.baseSpreadY);
    SearchAgain(track, gray, mean, state, form.colour);
    // Counted after the call because a successful SearchAgain resets it to 0. Success therefore
    // leaves 1, while failures in a row add up to the limit of 5.
    track.reSearchCount += 1;
    if (track.alignScore == 0 && track.reSearchCount >= 5) track.lost = 1;
  } else {
    if (lostCount > 0) lostCount -= 1;
    track.reSearchCount = 0;
    track.commitEstimate = 1;
    track.outOfImage = 0;
    Commit(state, chosen);
  }
}

}  // namespace

void enforceMinimumScale(MatFloat& estimate, const FaceTrack& track, ParticleState& state) {
  // The shift removes the scale of 1024, so an estimate of 1024 is exactly the template width and
  // passes.
  const int32_t width = static_cast<int32_t>(estimate[2][0] * static_cast<float>(track.templateWidth)) >> 10;
  if (width >= track.templateWidth) return;
  // Gives a box five pixels wider than the template: with a width of 32 the scale becomes 1184,
  // which measures as 37.
  estimate[2][0] = static_cast<float>((track.templateWidth + 5) * 1024) / static_cast<float>(track.templateWidth);
  estimate[4][0] = 1024.0f;
  // The whole cloud collapses onto the corrected estimate, and only the next diffusion spreads it
  // again.
  for (int k = 0; k < state.particles.cols_; ++k) SetCol(estimate, 0, state.particles, k);
}

// One counter for the whole process; returning a reference lets callers change it as well as read
// it.
int32_t& colourLostCount() {
  static int32_t count = 0;
  return count;
}

int32_t& grayLostCount() {
  static int32_t count = 0;
  return count;
}

void trackStepColor(FaceTrack& track, const TrackerGrayImage& gray, const MatInt& subspaceMean, ParticleState& state) {
  // The mean must hold the three colour planes side by side, as CutPatches joins them.
  TrackStep(track, gray, subspaceMean, state, {true, 0.001f, colourLostCount()});
}

void trackStepGray(FaceTrack& track, const TrackerGrayImage& gray, const MatInt& subspaceMean, ParticleState& state) {
  TrackStep(track, gray, subspaceMean, state, {false, 0.01f, grayLostCount()});
}

}  // namespace Calder
