// Names of the work-buffer keys and stage stamps of the extraction chain.
// A key names a buffer within the pool of one pyramid level; the comment
// says which level a key lives on and what it holds. Keys that name a row
// of buffers (one per direction or period) are the first of the row.
// Plain enumerations, so a key still adds to an offset (GradientImage + d).
#pragma once

namespace finger6 {

namespace WorkKey {
enum : int {
  WorkImage = 0,      // level 0: the prepared 8-bit image
  WorkImageCopy = 1,  // level 0: copy of the work image the gradients read
  LabelPlane = 3,     // level 0: labelled image, the thinning's second plane
  Skeleton = 4,       // level 0: labelled image, the thinned skeleton
  FilteredImage = 5,  // level 0: ridge-filtered image of the binarisation
  SmoothedImage = 6,  // level 0: rank-smoothed image of the binarisation
  GradientImage = 9,  // level 0, four: directional gradients, 127 no edge

  Orientation = 32,          // level 3: orientation 0..179, current estimate
  PreviousOrientation = 33,  // level 3: orientation, previous estimate
  SmoothedOrientation = 34,  // levels 3 down: reliability stage's orientation
  FilledOrientation = 35,    // level 3: orientation after the fill
  RidgeOrientation = 36,     // levels 3 down: refined orientation 0..179
  CandidateDirection = 37,   // level 3: singular candidate direction / 2
  DirectionAngle = 38,       // level 3, four: best ray angle per direction
  CurvatureSide = 48,        // side flag 0/1 (the bending of the candidates)
  Curvature = 49,            // curvature 0..180 degrees
  RidgePeriod = 56,          // ridge period code 3..12
  RidgeDistance = 57,        // local ridge distance
  PeriodResponse = 64,       // levels 1 to 3, ten: responses for periods 3..12
  SuppressedResponse = 96,   // level 3, ten: responses after suppression

  Strength = 112,           // level 3: orientation strength, current
  PreviousStrength = 113,   // level 3: orientation strength, previous
  CleanedStrength = 114,    // level 3: strength without isolated spikes
  WeightedStrength = 115,   // level 3: strength weighted by agreement
  StrongestResponse = 116,  // level 3: strongest ridge-period response
  Disagreement = 117,       // level 3: orientation disagreement 0..90
  PeriodUncertainty = 118,  // level 3: period uncertainty 0..90
  DirectionResponse = 119,  // level 3, four: response of each DirectionAngle

  RegionMap = 128,         // region map: 2 region, 4 filled gap, 0 outside
  CandidateType = 129,     // singular candidate type 1, 2, 8 (bit 7: dilated)
  Reliability = 144,       // levels 3 down: orientation reliability
  Contrast = 145,          // levels 3 to 1: smallest directional response
  Quality = 147,           // levels 3 to 1: local quality 0..63
  CandidateNumber = 152,   // level 3: number of the candidate record
  OrientationState = 160,  // level 3: 0 open, 1/2/8 singular, 128 frozen
  BlockLabel = 161,        // level 1: block label of the binarisation
  SkeletonPresence = 162,  // level 1: 255 where a block holds skeleton
  ThinningBudget = 163,    // level 1: thinning budget of the binarisation
  BlockClass = 164,        // level 1: block class 8, 4, 2 or 0
  MinutiaRecords = 176,    // level 1: the minutia records
  NeighbourSection = 179,  // level 1: held once the neighbour section is made

  ScratchA = 240,  // scratch of the stage that holds it
  ScratchB = 241,
  ScratchC = 242,
  ScratchD = 243,
  SavedAngle = 256,          // level 3, four: DirectionAngle after round 0
  SavedResponse = 261,       // level 3, four: DirectionResponse after round 0
  KeptGradientAngle = 272,   // level 0: gradient direction / 2 of stage 7
  KeptGradientWeight = 273,  // level 0: gradient magnitude of stage 7
};
}  // namespace WorkKey

// The stamp each stage sets on entry; buffers of that stamp and later ones
// are released then.
namespace StageStamp {
enum : int {
  Gradients = 2,
  Orientation = 3,
  Strength = 4,
  Foreground = 5,
  Candidates = 6,
  Reliability = 7,
  SingularPoints = 8,
  CandidateMap = 10,
  OrientationFill = 11,
  Refinement = 12,
  Curvature = 13,
  PeriodResponses = 14,
  Period = 15,
  Contrast = 16,
  Region = 17,
  Binarisation = 18,
  Thinning = 19,
  Minutiae = 20,
  Neighbours = 21,
  Output = 22,
};
}  // namespace StageStamp

}  // namespace finger6
