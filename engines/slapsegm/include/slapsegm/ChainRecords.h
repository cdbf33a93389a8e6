// Records and constant tables of the slap engine's extraction chain: the
// image record handed to loading, the finger candidate, the stage parameter
// table, the plane-pool presets and the hand templates.
#pragma once

#include <cstdint>

namespace Nuvx::Slap {

struct LoadRecord {
  std::uint16_t reserved0 = 0;
  std::int16_t rotation = 0;
  std::uint8_t kind = 'T';
  std::uint8_t aux = 0;
  std::uint16_t width = 0, height = 0;
  std::uint16_t inputPpi = 500;
  std::uint16_t workPpi = 500;
  const std::uint8_t* pixels = nullptr;
  std::uint8_t* workImage = nullptr;
  std::int16_t fillGrey = 220;
  std::uint8_t levelShift = 0;
  std::uint8_t mask = 0;
  std::uint8_t reserved1 = 0;
  std::uint8_t filterSize = 0;
  std::uint16_t centreIn[2] = {0, 0};
  std::uint16_t centreWork[2] = {0, 0};
  std::int16_t param = 0;
  std::uint8_t mode = 0;
};

struct FingerCandidate {
  std::int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  std::int32_t angle = 0, score = 0, position = 0, count = 0;
};

// Row `stage` of the 25 x 32 stage table (rows 0, 21 and 23 hold values).
const std::int32_t* stageRow(int stageA);

// Stage ids: each is the stage's row of the 25 x 32 stage table and the
// owner stamp of the planes the stage claims (releasing from a stage frees
// those of the later stages too).
namespace StageId {
enum : std::int32_t {
  Load = 0,          // resampling and contrast normalisation
  WholeImage = 1,    // inversion and mirroring of the work image
  Smoothing = 2,
  RidgeMap = 21,     // ridge map and finger-region map
  SlapAnalysis = 23, // candidate detection, filtering and labelling
};
}  // namespace StageId

// Keys of the planes the analysis claims from the pools.
namespace PlaneKey {
enum : std::int32_t {
  WorkImage = 0,               // level 0: the normalised work image
  Smoothed = 1,                // levels 0 and 2
  RegionMap = 7,               // level 2: the finger-region map
  RotatedRegionMap = 8,        // level 2: the region map rotated for detection
  RidgeTemporary = 0x40000000, // RidgeTemporary + 0..4: the ridge-map stage's own planes
};
}  // namespace PlaneKey

// Row 0 of the stage table by name: the contrast normalisation of the load
// stage. Percentiles are per 1024; "T" and "A" name the image kinds whose
// own fields these are, the others serve kinds L, F, P and S (the ranges
// and the smoothing reach serve A as well). The other fields are 0.
struct LoadSettings {
  int widestRange;          // a grey range wider is left unstretched
  int narrowestRange;       // a range this narrow fails (kind T: 12 less)
  int histogramMargin;
  int smoothingReach;       // hole and smoothing reach of the histogram
  int bandPassSize;
  int upperPercentile;
  int firstLowerPercentile;
  int secondLowerPercentile;
  int rangeWidening;        // on each side
  int percentileA;
  int histogramMarginT;
  int smoothingReachT;
  int derivativeSizeT;
  int upperPercentileT;
  int firstLowerPercentileT;
  int secondLowerPercentileT;
};
const LoadSettings& loadSettings();

// Row 21 of the stage table by name: the ridge map's stretch of the
// gradient magnitudes, percentiles per 1024. Fields 4 and 5 (ranks 6 and 2
// of the rank filters) are not read here; the others are 0.
struct RidgeMapSettings {
  int lowerPercentile;
  int upperPercentile;
};
const RidgeMapSettings& ridgeMapSettings();

// Fields 26 to 28 of the row of the stage the edge refiners run in: the
// largest band-pass and derivative kernels they try and the divisor of the
// profile's extreme that biases their choice (0 in a row without them).
struct EdgeRefinementSettings {
  int largestValleyKernel;
  int largestEdgeKernel;
  int extremeDivisor;
};
EdgeRefinementSettings edgeRefinementSettings(int stageA);

// Row 23 of the stage table by name: the settings of candidate detection,
// filtering and labelling. Kernel sizes, widenings and margins are level-2
// pixels; fields 7, 8 and 24 of the row are not read.
struct DetectionSettings {
  int searchBandKernels[2];  // band finder in search mode
  int bandKernels[2];        // band finder, four fingers
  int searchWidenUp, searchWidenDown;
  int bandWiden;                       // four fingers, up and down
  int searchValleyLargest;             // valley finder's largest kernel in search mode
  int thumbValleySmallest;             // its smallest kernel in search mode, thumbs
  int columnKernels[2];                // finger-column finder
  int seedWidth;                       // four fingers
  int boxMargin, boxMarginTop;         // scaling of the finger boxes
  int refineWidenUp, refineWidenDown;  // vertical refinement (up: plus 8)
  int verticalRounds;                  // plus one, four fingers
  int creaseHalfWidth;                 // four fingers
  int refineWidenSide;                 // horizontal refinement, four fingers
  int horizontalRounds;                // plus one, four fingers
  int narrowWidth, narrowHeight;       // the final box is narrowed below these
  int qualityDivisor;                  // of the labelling score
  int compactLimit;                    // score a candidate must pass after detection
  int nearRatio;                       // of the near-duplicate and thumb-twin filters
  int anchorLimit;                     // match limit of the anchor search
};
const DetectionSettings& detectionSettings();

// How a template match labels the candidates it pairs: not at all (a score
// only), a right or a left four-finger slap, the two thumbs, or positions in
// template order from the right thumb on.
enum class HandType { ScoreOnly = 0, RightFour = 1, LeftFour = 2, Thumbs = 3, InOrder = 5 };

// Finger positions as the labels give them (0: no finger); a finger code as
// the library reports it is 10 plus the position.
namespace FingerPosition {
enum : std::int32_t {
  None = 0,
  RightThumb = 1,
  RightIndex = 2,
  RightLittle = 5,
  LeftThumb = 6,
  LeftIndex = 7,
  LeftLittle = 10,
};
}  // namespace FingerPosition
constexpr std::int32_t FingerCode(std::int32_t positionA) { return 10 + positionA; }
// Preset 0..5 of the five level pool counts.
const std::int32_t* poolPreset(int presetA);

struct HandTemplate {
  int count;
  int points[4][2];
};
// T1..T6 (0..5: right T1 T2 T3, left T4 T5 T6), TA (6), TB (7).
const HandTemplate& handTemplate(int indexA);

}  // namespace Nuvx::Slap
