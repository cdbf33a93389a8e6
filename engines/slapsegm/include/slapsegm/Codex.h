// The slap engine's extraction chain: one object per slap. Process loads an
// 8-bit slap into a five-level image pyramid at the working resolution
// (plane pools keyed per level), stretches its contrast, and the analyses
// then build ridge and finger-region maps, search the rotation at which the
// map splits best into fingers, detect fingertip candidates, label them
// against hand templates and scale their boxes to input pixels. Integer
// arithmetic throughout. The object is used by one thread at a time; objects
// share only read-only tables.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/common/CrtRandom.h"
#include "platform/common/KeyedPool.h"
#include "slapsegm/ChainRecords.h"
#include "slapsegm/ChainVectors.h"

namespace Nuvx::Slap {

// The level-0 finger finder the region map merges (mode, hint in; rotation
// estimate in degrees and confidence 0..100 out).
struct FinderRequest {
  std::int32_t mode = 0;
  std::int32_t hint = 0;
  std::int32_t rotation = 0;
  std::int32_t confidence = 0;
  // Out: the mask's cells where a finger runs on beneath an occluder (a
  // dark blob without ridges lying on it), larger = more finger; empty, or
  // the mask's size.
  std::vector<std::uint8_t> occluders;
};
// Returns 0; *mask is new[]-allocated (mw x mh bytes, larger = more finger).
using FingerAreaFinder = int (*)(FinderRequest& requestA, const std::uint8_t* imageA, int widthA, int heightA,
                                 float resolutionA, std::uint8_t** maskA, int* maskWidthA, int* maskHeightA,
                                 float* resolutionInOutA);

// The slap-level finger finder (enhanceFingerImage) in the finder's form:
// mode and hint (the finder's kind) in, its mean finger angle and slap score
// out as rotation and confidence.
int FindFingerArea(FinderRequest& requestA, const std::uint8_t* imageA, int widthA, int heightA, float resolutionA,
                   std::uint8_t** maskA, int* maskWidthA, int* maskHeightA, float* resolutionInOutA);

class Codex {
public:
  static constexpr int kLevels = 5;
  static constexpr int kPoolCapacity = 100;
  static constexpr int kCandidates = 100;
  // Work pixels along each side of the work image that the ridge map leaves unmeasured.
  static constexpr int kRidgeMapBorder = 9;

  Codex();
  Codex(const Codex&) = delete;
  Codex& operator=(const Codex&) = delete;
  virtual ~Codex();

  // Primary interface.
  virtual int Process(LoadRecord& recordA, const int poolSizesA[5], int thumbsA);
  virtual void InvertImage();
  virtual void MirrorImage();
  virtual void FlipImage();

  // Analyses (after a successful Process).
  int AnalyseFourFingers(int fromA, int toA);
  int AnalyseThumbs(int fromA, int toA);
  // Fingertip candidates of four fingers on the map rotated by angleA,
  // without the ridgeless, near and weak ones.
  void DetectFourFingers(int angleA);
  void FingerCorners(const FingerCandidate& candidateA, int centreA[2], int cornersA[8]) const;
  void MirrorWorkImage();
  void SwapHand();
  void FilterMode2(int typeA);

  // Plane pools.
  void SetPoolSizes(const int countsA[5]);
  void ClearPools();
  void SetupLevels(int widthA, int heightA);
  std::int64_t PoolBytes() const;
  void AssignPlanes(std::uint8_t* blockA);
  std::uint8_t* GetPlane(int levelA, int keyA);
  void ReleaseStagePlanes(int stageA);
  int ReleasePlane(int levelA, int keyA);
  void FreePools();
  bool HasPlane(int levelA, int keyA) const;
  bool poolReady(int levelA) const;

  // Scan engine.
  using BindHandler = void (Codex::*)(int levelBA, int levelAA);
  using PixelHandler = void (Codex::*)();
  using BlockTest = bool (Codex::*)();
  void BindLevels(int levelAA, int levelBA);
  void ScanPixels(int levelA);
  void ScanBlocks(int levelA);
  void ClearHandlers();
  void SetRoiMargin(int marginA, int levelA);
  void SetRoi(int x0A, int y0A, int x1A, int y1A);
  void Neighbourhood(const std::uint8_t* cursorA, int columnA, int rowA, int widthA, int heightA,
                     std::uint8_t outA[9]) const;

  // Stages.
  void Smooth();
  void RidgeMap();
  void RegionMap(int hintA, int outA[2]);
  // Lays the finger under the occluders the finder reported onto the region
  // map and rotates it by angleA: after the rotation search, whose valleys
  // between fingers the occluders' mass would shift. False when there was
  // nothing to lay on (the map is left as it was).
  [[nodiscard]] bool CoverOccluders(int angleA);
  void RotateRegionMap(int angleA);
  int SearchRotation(int fromA, int toA, bool thumbsA);
  int DetectCandidates(int angleA, int perBandA, int bandsA, bool searchA, bool thumbsA);
  void SupportInterval(int& firstA, int& lastA) const;

  // Candidate filters and labels.
  int Compact(int limitA);
  int CountFound() const;
  int ScoreBias(int nA) const;
  int Label(const HandTemplate& templateA, int kA, HandType typeA);
  void RemoveNear(int nA, int ratioA, bool strictA);
  void RemoveWeak(int nA);
  void DropIndexSideJoint(int nA);
  void RemoveWeakMode2(int nA);
  void RemoveThumbTwins(int nA, int ratioA);
  int FixLongFinger(int nA);
  // A box far shorter than most of the other three (a blot across the tip
  // ended it early) gets their mean height, as a far longer one does.
  int FixShortFinger(int nA);
  int MergeOverlaps(int nA);
  void ScaleFingerBoxes(int marginA, int marginTopA, int nA, int tallLimitA, int windowA);
  void ScaleThumbBoxes(int nA);
  void OrderLabels(int nA);
  // Clears the position of every candidate whose box (on the map rotated by
  // angleA) has less than a quarter of its area on ridges: a box on blank
  // paper, writing or a uniform image holds no fingerprint; and of every one
  // whose box is on average less than half as dark as the candidates' median
  // (writing or a mark beside the slap, whose strokes pass for ridges). A box
  // is measured over its part in the image: a tip cut lengthwise by the
  // image's side has no print beyond it, and a box with no part in it goes.
  void DropRidgelessCandidates(int angleA);
  // A box holds a fingerprint when at least a quarter of its area lies on ridges.
  static bool HoldsPrint(std::int64_t onRidgesA, std::int64_t areaA) { return 4 * onRidgesA >= areaA; }
  // Percent of the quadrilateral (four level-2 points in order around it)
  // that lies on ridges inside the finger area, on the map RegionMap made;
  // -1 without that map.
  int PrintShare(const float (&cornersA)[4][2]);

  // Edge refiners on the profile.
  void RefineValleyRight(int aA);
  void RefineFallRight(int aA);
  void RefineRiseLeft(int aA);

  // Handlers the stages install.
  void BindImage(int levelBA, int levelAA);
  void BindSmoothed(int levelBA, int levelAA);
  void BindRidgePlanes(int levelBA, int levelAA);

  // State read by callers and tests.
  FingerCandidate candidates[kCandidates];
  bool wantHand = false;
  // The caller gave the hand: the work image holds it as a right hand (a left one mirrored).
  bool handGiven = false;
  // The four-finger analysis looks at its one given rotation: the region
  // map is made as for a full search, and no estimate replaces the angle.
  bool rotationFixed = false;
  int hand = 0;
  int handConfidence = 0;
  int mode = 0;
  int inputPpi = 500, workPpi = 500;
  int kind = 0;
  int rotation = 0;
  int stage = 0;
  int roi[4] = {0, 0, -1, -1};
  int levelWidth[kLevels] = {}, levelHeight[kLevels] = {}, levelScale[kLevels] = {};
  std::int64_t levelSize[kLevels] = {};
  int poolCount(int levelA) const { return planePools.level(levelA).count(); }
  // The noise generator of the fill outside the image.
  platform::CrtRandom noise{0xF0E9FBAFu};
  CHist hist;
  FingerAreaFinder fingerFinder = &FindFingerArea;  // null: every position counts as finger

  // Scan state (cursor sets and geometry of the bound levels).
  std::uint8_t* A[19] = {};
  std::uint8_t* B[19] = {};
  int levelA = 0, widthA = 0, heightA = 0, colA = 0, rowA = 0;
  int levelB = 0, widthB = 0, heightB = 0, colB = 0, rowB = 0;
  int blockSize = 0, blockCentre = 0;
  BindHandler bindHandlers[3] = {};
  BlockTest blockTest = nullptr;
  PixelHandler outsideHandler = nullptr, insideHandler = nullptr, blockEndHandler = nullptr;

private:
  struct Resampling;
  void Load(LoadRecord& recordA, int thumbsA);
  void loadWorkImage(LoadRecord& recordA);
  void stretchContrast(LoadRecord& recordA, int thumbsA);
  void Resample(const Resampling& geometryA, bool noiseA);
  void Stretch(int lowerA, int upperA);
  void noiseFill(std::uint8_t* pixelA);
  void CountGrey();
  void ApplyLut();
  void RoiHistogram();
  void InvertPixel();
  void MirrorPixel();
  void FlipPixel();
  void wholeImageOperation(PixelHandler handlerA);
  // The region map exists and the rotated map has a plane; else the list is cleared.
  bool mapsReady();
  // Of four fingers, each far longer (longA) or far shorter than most of
  // the others gets the others' mean height, when at most one is so; for
  // the far longer, a finger whose box reaches the image's left or right
  // side is not one of the others.
  int EvenOutHeight(int nA, bool longA);
  // A level-0 box to input pixels.
  void LevelZeroToInput(FingerCandidate& cA) const;
  // The candidate's level-2 box, turned back to the image's axes at input
  // pixels, reaches the image's left or right side (the finger runs on
  // beyond it, cut lengthwise) or, with topA, its top (the tip is cut
  // across).
  bool ReachesImageEdge(const FingerCandidate& cA, bool topA) const;
  bool ReachesImageSideOrTop(const FingerCandidate& cA) const { return ReachesImageEdge(cA, true); }

  // Ridge map handlers and helpers.
  bool RidgeBlockBegin1();
  void RidgePixel1();
  void RidgeBlockEnd1();
  bool RidgeBlockBegin2();
  void RidgePixel2();
  bool RidgeBlockBegin3();
  void RidgePixel3();
  void RidgeBlockEnd3();
  void RankPass1();
  void RankPass2();
  void ReleaseRidgeTemporaries();
  int RidgeResponse() const;
  int RankSmooth(int cursorA) const;
  void gradientAt(const std::uint8_t* pixelA, int colA, int rowA, int& gxA, int& gyA) const;

  // Steps of DetectCandidates on the level-2 map.
  void markRowBands(const DetectionSettings& settingsA, int perBandA, int bandsA, int slotsA, bool searchA,
                    bool thumbsA);
  std::int64_t splitBandsIntoColumns(const DetectionSettings& settingsA, int perBandA, int bandsA, int slotsA,
                                     bool searchA, bool thumbsA);
  void refineRows(FingerCandidate& candidateA, const DetectionSettings& settingsA, bool thumbsA);
  void refineSides(FingerCandidate& candidateA, const DetectionSettings& settingsA, bool thumbsA);
  void trimToSupport(FingerCandidate& candidateA);
  void scoreCandidates(const DetectionSettings& settingsA);

  // Profiles over plane 8 of the current level inside roi.
  void profileOverRoi(bool rowsA);
  void sumOverRoi(bool countingA);
  void FinishLabelledBoxes(HandType typeA);
  void LabelUnpaired(int nA);
  int MatchTemplate(const int (*templateA)[2], int nA, const int (*pointsA)[2], int kA, HandType typeA, int biasA,
                    int limitA, int stepA);

  std::unique_ptr<std::uint8_t[]> blockM;
  // The level-2 ridge map as RidgeMap made it, before RegionMap merges the
  // finger mask and the darkness into it.
  std::vector<std::uint8_t> ridgeOnlyM;
  // The level-2 region map's values under the finder's occluders (0
  // elsewhere), until CoverOccluders lays them on; empty when none.
  std::vector<std::uint8_t> occludedM;
  // The level-2 darkness (255 less the smoothed grey) RegionMap merged; empty before it.
  std::vector<std::uint8_t> darknessM;
  platform::KeyedPools<kLevels, kPoolCapacity> planePools;
  int level = 0, level2 = 0;
  std::int64_t sum = 0;
  int count = 0, threshold = 0, edgePos = 0;
  int fillGreyM = 220;
  // Block accumulators of the ridge map.
  std::int64_t cosSumM = 0, sinSumM = 0, magSumM = 0;
  int magMaxM = 0, blockMaxM = 0;
  // Digital line of the ridge response: offsets and column/row steps.
  struct LinePoint {
    int offset, dx, dy;
  };
  LinePoint lineM[23] = {};
  int lineCountM = 0, lineDxM = 0, lineDyM = 0;

  // While one profile is refined round after round, its derivatives for the
  // refiners' kernel sizes are made once instead of once per round.
  struct EdgeDerivatives {
    bool active = false;
    int largestSize = 0;                 // kernel size of rows[0]; one less per row
    int lo = 0, hi = -1;                 // the filtered window they were made in
    std::vector<std::vector<int>> rows;  // filtered[lo..hi]
    std::vector<int> lowest, highest;    // min(-1, min) and max(1, max) of each row
  };
  EdgeDerivatives edgeDerivativesM;
  void BeginEdgeRefinement();
  void EndEdgeRefinement();
  struct EdgeDerivative;
  EdgeDerivative edgeDerivative(int nA);
};

}  // namespace Nuvx::Slap
