// The slap engine behind the library's C functions: the finger search over
// one extraction chain, missing-finger reconciliation, the quality rating,
// the segmentation driver (own search or the NFSEG-style segmenter) and the
// two croppers. Boxes in the finder's arrays are four (x, y) corners in the
// order corner 3, corner 2, corner 0, corner 1; the driver's output uses
// corners 0..3. No state between calls.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "FylgorSlapSegm.h"

namespace Nuvx::Slap {

class Codex;
struct LoadRecord;
struct FingerCandidate;

// The caller's slap types.
namespace SlapType {
enum : int { RightFour = 1, LeftFour = 2, EitherFour = 3, Thumbs = 4 };
}  // namespace SlapType

// NFSEG's finger position codes of a slap (0: the hand is not given).
namespace NfsegPosition {
enum : int { NotGiven = 0, RightFour = 13, LeftFour = 14, BothThumbs = 15 };
}  // namespace NfsegPosition

// The image as the finder and the rating core take it.
struct SlapDescriptor {
  std::int32_t kind = 21;
  std::int32_t fingers = 4;
  std::int32_t channels = 1;
  std::int32_t width = 0, height = 0, ppi = 0;
  std::int64_t size = 0, size2 = 0;
  const std::uint8_t* pixels = nullptr;
  std::int32_t loadOption = 0;
  // A four-finger search looks at this rotation only (degrees, as the
  // search gives its angle) in place of searching up to its largest turn.
  bool rotationFixed = false;
  std::int32_t rotation = 0;
};
SlapDescriptor describeSlap(const SlapImage& imageA, int fingersA, int kindA, int loadOptionA);

// Drives one chain: load, four-finger or thumb analysis, candidate boxes.
class CSlap {
public:
  CSlap() = default;
  CSlap(const CSlap&) = delete;
  CSlap& operator=(const CSlap&) = delete;
  virtual ~CSlap();
  void Release();
  int Load(LoadRecord& imageA, bool thumbsA);
  int FindThumbs(int fromA, int toA);
  int FindFourFingers(int fromA, int toA, int slapTypeA);
  void FingerBox(const FingerCandidate& candidateA, int cornersA[8]) const;
  Codex* chain() { return codexM.get(); }

private:
  std::unique_ptr<Codex> codexM;
  std::unique_ptr<std::uint8_t[]> spareM;
};

// trunc(100 clamp(1 - 0.97 exp(-g / 950), 0, 1)).
int slapScoreOf(double gA);

// The engine's own finger search. -1 refused, 1 not loaded, else 0. It
// searches the image inside its uniform border (edge rows and columns of one
// grey, unless less than an inch would be left); the boxes are in the
// image's own pixels.
int FindFingers(const SlapDescriptor* imageA, int maxRotationA, int slapTypeA, int modeA, int* fingerCountA,
                int* boxesA, int* fingerCodesA, int* fingerScoresA, int* searchResultA, float* angleA,
                int* slapScoreA, int* handMeasureA, int* handA);

// Percent of each box (corners 0..3 in the image's pixels) on ridges inside
// the finger area, on the region map of the own search's chain; -1 for every
// box when the image cannot be loaded.
std::vector<int> BoxPrintShares(const SlapDescriptor& imageA, const int* boxesA, int countA);

// Missing fingers.
int CountMissingFingers(int maskA, int slapTypeA);
// 0..4: 3 both overlaps above half, 1 along the top edge only (one above the
// other), 2 along the left edge only (side by side), 0 hardly any, else 4.
int CompareBoxes(const int* pA, const int* qA);
void ReconcileMissingFingers(int missingA, int* boxesA, int baseA, int* countA, int tableA[12], int* codesA,
                             int* scoresA);

// Quality rating: the image-quality library's measures and the seven scores.
struct ImageMeasures {
  std::uint32_t contact = 0;  // result word 1
  std::int32_t dark = 0;      // result word 3
  std::int32_t light = 0;     // result word 4
};
ImageMeasures measureImage(const std::uint8_t* pixelsA, int widthA, int heightA, int ppiA);
int pressHeavyScore(std::uint32_t levelA, bool slapA);
int pressLightScore(std::uint32_t levelA);
// FingerCount of a single finger from its mask area in image pixels.
int fingerAreaScore(std::int64_t areaA, float ppiA);
int placementScore(int cxA, int cyA, int widthA, int heightA);
int RateSlap(const SlapDescriptor* imageA, int maxRotationA, int slapTypeA, int modeA, int* fingerCountA,
             int* boxesA, int* fingerCodesA, int* fingerScoresA, int* searchResultA, float* angleA, int* slapScoreA,
             SlapQuality* qualityA, int* handMeasureA, int* handA);

// The NFSEG-style segmenter: 80-byte records, corners 0..3 in the first eight
// words, rotation (radians) at byte 56, fingers left to right. Returns 0 or a
// nonzero code; *fingersA is malloc'ed (the caller frees it).
struct NfsegFinger {
  std::int32_t corners[8];
  std::int32_t reserved[6];
  float angle;
  std::int32_t tail[5];
};
static_assert(sizeof(NfsegFinger) == 80);
using NfsegSegmenter = int (*)(const std::uint8_t* pixelsA, int widthA, int heightA, int fingerCountA,
                               int positionA, NfsegFinger** fingersA);
int nfsegStandIn(const std::uint8_t* pixelsA, int widthA, int heightA, int fingerCountA, int positionA,
                 NfsegFinger** fingersA);
// The part of an image that holds ink: the bounds of its 16-px blocks with a
// quarter of their pixels darker than 200, two blocks more on each side, at
// least 256 pixels a side where the image has them, within the image; the
// whole image when no block is inked.
struct InkedRegion {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const InkedRegion&) const = default;
};
InkedRegion inkedRegion(const std::uint8_t* pixelsA, int widthA, int heightA);
// NBIS's installed nfseg program (the folder NBIS_BIN names) as the
// segmenter, run on the inked region of the image with the boxes brought
// back; kNfsegNotAvailable without it or when its output cannot be read.
inline constexpr int kNfsegNotAvailable = -100;
int nfsegProgram(const std::uint8_t* pixelsA, int widthA, int heightA, int fingerCountA, int positionA,
                 NfsegFinger** fingersA);
// nfsegProgram on the inked region turned clockwise on screen by degreesA
// about its centre (white around it), the boxes turned back into the image
// and the turn added to their angles: nfseg searches only a range of angles
// about a hand's usual lean, and sees a hand turned past it upright.
int nfsegProgramTurned(const std::uint8_t* pixelsA, int widthA, int heightA, int fingerCountA, int positionA,
                       double degreesA, NfsegFinger** fingersA);
// nfseg's boxes hold its finger blobs tightly, on a coarse grid that cuts
// the faint ridges at a print's edge, and the paper between two fingers
// belongs to neither: each box of a hand's fingers (corners 0..3, countA of
// them) not marked in fixedA takes, on all four sides, half the narrowest
// gap across its width axis to another box (none where they overlap); its
// lower end (corners 2, 3) moves out by that or by its reach in reachesA
// (null: none), the larger. No two boxes that were apart come to overlap.
void growIntoTheGaps(int* boxesA, int countA, const bool* fixedA, const int* reachesA = nullptr);
// A box (corners 0..3) that runs past the image's left or right side and is
// narrower than its hand's other boxes (widestA: their median width) holds
// a finger cut lengthwise by that side, which runs on up to it: the box's
// edge toward that side moves out until both its corners lie on or past
// it, by no more than the width it lacks. Boxes lying more than 45 degrees
// off upright are left as they are.
void reachCutSide(int* boxA, int widthA, double widestA);

// The body of SegmentSlapCVA (the segmenter serves the NFSEG path).
int SegmentSlapDriver(const SlapImage* imageA, int maxRotationA, int slapTypeA, int useNfsegA, int missingA,
                      int loadOptionA, int* fingerCountA, int* boxesA, int* fingerCodesA, int* fingerScoresA,
                      int* slapScoreA, SlapQuality* qualityA, int* handMeasureA, float* angleA,
                      NfsegSegmenter segmenterA = &nfsegProgram);

// Croppers.
bool IsPlausibleBox(const CropBox& boxA);
int TopEdgeLength(const CropBox& boxA);
int LeftEdgeLength(const CropBox& boxA);
float CubicBSpline(float xA);
void SampleRotated(const std::uint8_t* srcA, int widthA, int heightA, std::uint8_t* dstA, int dstWidthA,
                   int dstHeightA, float x0A, float y0A, float ratioA, float angleA, std::uint8_t fillA);
// Internal crop set: fill value then the FingerCropSet.
struct CropSet {
  std::int32_t fill = 255;
  ::FingerCropSet set{};  // the library's record
};
void initCropSet(CropSet& setA);
int CropFingersPlain(const std::uint8_t* pixelsA, int widthA, int heightA, float ppiA, CropSet& setA);
int CropFingersAlternative(CropSet& setA, const std::uint8_t* pixelsA, int widthA, int heightA, float ppiA,
                           bool rotatingA);

}  // namespace Nuvx::Slap
