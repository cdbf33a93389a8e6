// One face followed by the tracker: its copy of the tracker settings, start
// box, learned appearance subspace, particle filter state, batch of patches
// awaiting learning, motion history, identity and the flags the tracking step
// reports through.
#pragma once

#include <cstdint>
#include <memory>

#include "face/finding/PositionRecords.h"
#include "face/tracking/TrackerNRMatrix.h"
#include "face/tracking/TrackerPatch.h"

namespace Calder {

// The eye aligner that confirms tracked candidates; refines the candidate in
// place and returns its score.
class EyeAligner {
 public:
  virtual ~EyeAligner() = default;
  virtual int32_t AlignCandidate(const uint8_t* pixels, int32_t width, int32_t height, PositionDorn& candidate) = 0;
};

struct ParticleState {
  MatInt affineEstimate;  // 6 x 1, committed estimate
  MatInt bestPatch;       // h x w (gray) or h x 3w (colour)
  MatFloat estimate;      // 5 x 1, Q10
  MatFloat particles;     // 5 x n; empty before the first step
  MatFloat weights;       // n x 1
  MatInt bestResidual;    // N x 1, gray levels
};

class FaceTrack {
 public:
  FaceTrack() = default;
  FaceTrack(const FaceTrack&) = delete;
  FaceTrack& operator=(const FaceTrack&) = delete;

  void applyDefaults();
  void start(int32_t cx, int32_t cy, int32_t width, float angle);
  void initEstimate();
  void reset();
  // One frame: pixels with bytes per pixel 1 (gray) or 3.
  void updateGray(const uint8_t* pixels, int32_t width, int32_t height, int32_t bytesPerPixel);
  void updateColour(const uint8_t* pixels, int32_t width, int32_t height);

  TemplateSize Template() const { return {templateWidth, templateHeight}; }

  int32_t particleCount = 200;
  int32_t batchSize = 5;
  int32_t maxBasis = 16;
  float weightSpread = 0.40039063f;
  float forgettingFactor = 0.9501953f;
  float spreadX = 10, spreadY = 10;
  float spreadScale = 0.049804688f, spreadAngle = 0.05235988f, spreadAspect = 0.0048828125f;
  int32_t templateWidth = 0, templateHeight = 0;
  uint8_t useColour = 0;
  uint8_t reSearchEnabled = 1;
  int32_t alignScore = 0;
  int32_t residualLimit = 800;
  int32_t residual = 0;
  int32_t lostFrameLimit = 50;
  int32_t startX = 0, startY = 0, startWidth = 0;
  float startAngle = 0;
  MatInt subspaceMean;
  MatFloat subspaceBasis;
  MatInt singularValues;
  float effectiveCount = 0;
  ParticleState particleState;
  MatFloat startEstimate;
  MatInt startAffine;
  MatFloat diffusionSpread;
  MatInt patchBatch;
  int32_t batchCount = 0;
  MatInt colourPlanes[3];
  MatInt motionHistory;
  int32_t motionCount = 0;
  int32_t baseSpreadX = 0, baseSpreadY = 0;
  int32_t faceID = -1;
  uint8_t commitEstimate = 1;
  MatFloat savedParticles;
  uint8_t outOfImage = 0;
  int32_t reSearchCount = 0;
  uint8_t newTrack = 1;
  float bestWeight = 0;
  uint8_t lost = 0;
  std::unique_ptr<EyeAligner> finder;
};

// Bytes 0, 1 and 2 of every 3-byte pixel into planes 0, 1 and 2 (height x width).
void splitColourPlanes(const uint8_t* pixels, int32_t width, int32_t height, MatInt planes[3]);

}  // namespace Calder
