#pragma once
// The landmark aligner: places the eight landmarks of a face candidate from
// the pose class's model and its rectangle, optionally moves them with the
// trained patch networks (the template stage) under a one-mode shape model,
// lets the eye finder place the eyes, and rebuilds the face rectangle from
// the landmarks. Classes 0 and 1 run mirrored as classes 4 and 3. One
// alignment at a time per object; the networks are shared and read-only.
#include <array>
#include <cstdint>
#include <vector>

#include "face/aligner/PatchKernels.h"
#include "face/eyes/EyesFinder.h"

namespace Calder {

inline constexpr int32_t kPoseClasses = 5;

// The landmarks one class sees, their model points and the shape model.
struct ShapeModel {
  int32_t count = 0;              // visible landmarks
  std::array<float, 16> mean{};   // count x values, then count y values
  std::array<float, 16> mode{};
  float modeMin = 0;
  float modeSpan = 0;
};
// REQUIRES: 2 <= poseClass <= 4.
const ShapeModel& ShapeModelOfClass(int32_t poseClass);

// Fits the model to `points` (count x values, then count y values) in place:
// the mode coefficient b from at most 11 rounds of similarity alignment onto
// the model, clamped to [modeMin, modeMin + modeSpan]; then the model with
// that b aligned back onto the points. Returns b; leaves the points as they
// are (and returns 0) when they or the model have no spread.
float FitShape(const ShapeModel& model, float* points);

// The padded 13 x 13 Gabor kernel of the prior (1/1024), rows of 16 ints.
const std::array<int32_t, kKernelSide * kKernelStride>& GaborKernel();

class CDornAligner : public CEyesFinder {
 public:
  // `networks`: the 19 trained patch networks (8 for class 2, 6 for 3, 5 for
  // 4), or null when they are not installed: then only the eye-finder-only
  // path runs.
  CDornAligner(EyePairCheck faceCheck, const std::vector<PatchNet>* networks);

  // Places the landmarks, runs the template stage (eyeFinderOnly 0, networks
  // present) and the eye finder, and rebuilds the rectangle. Returns the
  // frontal pair's darkness score, else 0. `scores` gets the network score
  // of each landmark when the template stage runs and is untouched otherwise.
  // REQUIRES: image holds width * height bytes, row stride width.
  int32_t AlignFace(SPositionDorn2& candidate, const uint8_t* image, int32_t width, int32_t height, int32_t* scores);
  // Pose class from yaw90 and the class's model placed on the rectangle.
  void PlaceModel(SPositionDorn2& candidate);
  // The face rectangle from the class's anchor landmarks, clamped to the image.
  void RectFromLandmarks(SPositionDorn2& candidate, int32_t width, int32_t height) const;
  // 192 x 96: the last response map / 4 beside the prior / 8. The caller owns
  // `pixels` (delete[]).
  void GetAlignDiagnostic(uint8_t*& pixels, int32_t& width, int32_t& height) const;
  bool TemplateStageAvailable() const { return networks_ != nullptr; }
  // The template stage alone: `iterations` rounds of patch, prior, network
  // search per visible landmark and shape fit; classes 0 and 1 run on the
  // mirror image. Writes the eight scores (0 where not searched).
  // REQUIRES: TemplateStageAvailable(); poseClass set (PlaceModel).
  void AlignLandmarks(SPositionDorn2& candidate, const uint8_t* image, int32_t width, int32_t height, int32_t* scores);

  int32_t eyeFinderOnly = 1;
  int32_t usePrior = 1;
  int32_t useShapeModel = 1;
  int32_t iterations = 2;
  int32_t cpuPath = 0;  // kernel level 0, 2 or 4

  using Map16 = std::array<int16_t, kPatchMapSide * kPatchMapSide>;
  using Map32 = std::array<int32_t, kPatchMapSide * kPatchMapSide>;
  struct SubWindow {
    int32_t x0 = 0, y0 = 0, x1 = kPatchMapSide, y1 = kPatchMapSide;
  };
  SubWindow subWindow;
  // Work maps; the prior and the responses stay for the diagnostic.
  alignas(16) Map16 patch{};
  alignas(16) Map16 scoreMap{};
  alignas(16) Map16 priorMap{};
  alignas(16) Map32 workMap{};
  alignas(16) Map32 responseMap{};

 private:
  void MapModel(SPositionDorn2& candidate, FinderPoint p1, FinderPoint p2) const;
  bool CutPatch(const SPositionDorn2& candidate, const uint8_t* image, int32_t width, int32_t height);
  void SmoothPatch();
  void EqualizeSubWindow();
  void BuildPrior();
  int32_t SearchLandmark(int32_t landmark, int32_t& x, int32_t& y);
  void FitShapeModel(SPositionDorn2& candidate) const;

  const std::vector<PatchNet>* networks_;
};

}  // namespace Calder
