#include "face/finder/DornFinderInt.h"

#include <algorithm>

#include "face/detectors/PoseTree.h"
#include "face/eyes/EyeSearchSteps.h"
#include "face/eyes/FaceCheck.h"
#include "face/finding/FinderGeometry.h"
#include "face/finding/KernelLevel.h"
#include "face/finding/WindowCut.h"

namespace Calder {
namespace {

int32_t Clamp32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// The work record of a candidate: its rectangle and yaw, no eyes.
SPositionDorn2 WorkRecord(const PositionDorn& c) {
  SPositionDorn2 w;
  w.rect = c.rect;
  w.yaw90 = c.pose.yaw;
  return w;
}

// Weighted mean of two values in 64 bits; equal weights when both are 0.
int32_t Mean(int32_t vi, int32_t vj, int64_t si, int64_t sj) {
  if (si + sj == 0) si = sj = 1;
  return Clamp32((int64_t{vj} * sj + int64_t{vi} * si) / (si + sj));
}

}  // namespace

CDornFinderInt::CDornFinderInt(const FinderTableSet& tables) : CDornFinderInt(tables, SimdLevel()) {}

CDornFinderInt::CDornFinderInt(const FinderTableSet& tables, PlainKernels) : CDornFinderInt(tables, 0) {}

CDornFinderInt::CDornFinderInt(const FinderTableSet& tables, int32_t level)
    : CDetectDornInt(tables.tree, tables.nets, tables.yaw) {
  vectorLevel = level;
  for (PositionDorn& c : candidates) c.Reset();
  candidateCount = 0;
  progressiveSearcher = std::make_unique<ProgressiveSearcher>(tables, level);
  aligner = std::make_unique<CDornAligner>(
      [this](const SPositionDorn2& w, const uint8_t* image, int32_t width, int32_t height) {
        return CheckFace(w, image, width, height);
      },
      tables.landmarks);
  aligner->cpuPath = level;
  ResetParameters();
}

// The searcher, the aligner, the rotation buffer, then the bases.
CDornFinderInt::~CDornFinderInt() {
  progressiveSearcher.reset();
  aligner.reset();
  std::vector<uint8_t>().swap(rotationBuffer);
}

void CDornFinderInt::ResetParameters() {
  maxFacesToFind = 1;
  confidenceThreshold = 512;
  setting25 = 1;
  minEyeSpacingRatio = 51;
  maxEyeSpacingRatio = 430;
  roiLeftRatio = roiTopRatio = 0;
  roiRightRatio = roiBottomRatio = 1024;
  allowImageRoi = 0;
  allowMultipleSearchTrials = 0;
  landmarksFindingMode = 1;
  progressiveLevels = -1;
  generalFaceSearch = 0;
  usePoseFilterCandidates = 0;
  yawDisabled = 1;
  minYaw90 = maxYaw90 = 90;
  yawConfidenceThreshold = 896;
  detectionThreshold = 512;
  stepX = stepY = 2;
  scaleFactor = 891;
  marginX = 5;
  marginY = 7;
  extraScaleSteps = 1;
  levelsFromSize = 1;
  levelCount = 7;
  baseLevels = 0;
  stepFromSize = 1;
  maxHeads = 5;
  scoreSetting = 2560;
  modeFlag = 1;
  extraStep = 0;
  configIndex = 3;
  mergeOption = 1;
  exclusionEnabled = 0;
}

int32_t CDornFinderInt::SetMode(int32_t mode) {
  ResetParameters();
  struct Column {
    int32_t threshold, setting25, minEye, maxEye, multiple, landmarks, general, poseFilter, stepX, stepY, scale,
        marginX, marginY, extra;
  };
  constexpr int32_t kKeep = INT32_MIN;
  static constexpr Column kVideo{512, 1, 102, 430, 0, 1, 0, 0, 2, 2, 891, 5, 7, 0};
  static constexpr Column kMugShot{512, 0, 102, 420, 1, 2, 0, 0, 2, 1, 922, 5, 9, 1};
  static constexpr Column kGeneral{768, kKeep, 51, 430, 0, 2, 1, 1, 1, 1, kKeep, kKeep, kKeep, kKeep};
  static constexpr Column kSmall{512, 0, 51, 164, 0, 2, 0, 0, 1, 1, 922, 9, 9, 1};
  const Column* column = nullptr;
  switch (mode) {
    case 0:
    case 2: column = &kVideo; break;
    case 1: column = &kMugShot; break;
    case 3: column = &kGeneral; break;
    case 4: column = &kSmall; break;
    default: return 0;
  }
  const auto set = [](int32_t& member, int32_t value) {
    if (value != kKeep) member = value;
  };
  const Column& c = *column;
  set(confidenceThreshold, c.threshold);
  set(setting25, c.setting25);
  set(minEyeSpacingRatio, c.minEye);
  set(maxEyeSpacingRatio, c.maxEye);
  set(allowMultipleSearchTrials, c.multiple);
  set(landmarksFindingMode, c.landmarks);
  set(generalFaceSearch, c.general);
  set(usePoseFilterCandidates, c.poseFilter);
  set(stepX, c.stepX);
  set(stepY, c.stepY);
  set(scaleFactor, c.scale);
  set(marginX, c.marginX);
  set(marginY, c.marginY);
  set(extraScaleSteps, c.extra);
  if (mode != 3) ApplyMode(mode);
  return 1;
}

int32_t CDornFinderInt::AppendCandidate(const PositionDorn& c) {
  if (candidateCount < kCandidateCapacity) {
    candidates[static_cast<size_t>(candidateCount++)] = c;
    return candidateCount;
  }
  size_t worst = 0;
  for (size_t i = 1; i < candidates.size(); ++i)
    if (CompareFaceCandidates(ScoresOf(candidates[worst]), ScoresOf(candidates[i])) == 1) worst = i;
  if (CompareFaceCandidates(ScoresOf(c), ScoresOf(candidates[worst])) == 1) candidates[worst] = c;
  return candidateCount;
}

int32_t CDornFinderInt::FindFacePositions(const uint8_t* maskBytes, const uint8_t* image, int32_t width,
                                          int32_t height) {
  mask = maskBytes;
  int32_t minEye = 0, maxEye = 0;
  EyeSpacingOfPass(width, height, minEye, maxEye);
  for (PositionDorn& c : candidates) c.Reset();
  if (maxFacesToFind == 0) return 0;
  candidateCount = 0;
  rawWindows.clear();
  regionHistory.clear();
  sizeHistory.clear();
  detectionThreshold = confidenceThreshold;
  minScoreSum = Clamp32(int64_t{2} * confidenceThreshold);
  confirmedCheckScore = 640;
  retryEyesScore = 1006;
  if (image == nullptr || width < 1 || height < 1) return candidateCount = 0;

  if (progressiveLevels > 0) {
    FindProgressive(image, width, height);
  } else if (generalFaceSearch) {
    FindGeneralFaces(image, width, height, minEye, maxEye);
  } else {
    FindHeads(image, width, height, minEye, maxEye);
    FindAroundHeads(image, width, height);
  }
  int32_t count = candidateCount = ClusterCandidates(image, width, height, candidates.data(), candidateCount);
  if (allowMultipleSearchTrials && progressiveLevels < 0) {
    if (!generalFaceSearch) {
      count = SearchAgain(image, width, height, count, minEye, maxEye);
    } else if (count < maxFacesToFind && usePoseFilterCandidates == 1) {
      usePoseFilterCandidates = 0;
      count = FindGeneralFaces(image, width, height, minEye, maxEye);
      usePoseFilterCandidates = 1;
    }
  }
  return candidateCount = std::max(0, std::min(count, maxFacesToFind));
}

void CDornFinderInt::EyeSpacingOfPass(int32_t width, int32_t height, int32_t& minEye, int32_t& maxEye) {
  int32_t side = std::min(width, height);
  if (allowImageRoi && roiRightRatio > roiLeftRatio && roiBottomRatio > roiTopRatio) {
    imageRoi = {Clamp32((int64_t{roiLeftRatio} * width) >> 10), Clamp32((int64_t{roiTopRatio} * height) >> 10),
                Clamp32((int64_t{roiRightRatio} * width) >> 10), Clamp32((int64_t{roiBottomRatio} * height) >> 10)};
    side = std::min(imageRoi.right - imageRoi.left, imageRoi.bottom - imageRoi.top);
  }
  minEye = Clamp32((int64_t{minEyeSpacingRatio} * side) >> 10);
  maxEye = Clamp32((int64_t{maxEyeSpacingRatio} * side) >> 10);
}

void CDornFinderInt::GeneralWindowSizes(int32_t minEye, int32_t maxEye, int32_t& smallest, int32_t& largest) {
  smallest = Clamp32(int64_t{20} * minEye / 11);
  largest = Clamp32(int64_t{20} * maxEye / 11);
}

void CDornFinderInt::KeepScored(const PositionDorn& c) {
  if (c.scoreSum > minScoreSum) AppendCandidate(c);
}

int32_t CDornFinderInt::FindGeneralFaces(const uint8_t* image, int32_t width, int32_t height, int32_t minEye,
                                         int32_t maxEye) {
  int32_t smallest = 0, largest = 0;
  GeneralWindowSizes(minEye, maxEye, smallest, largest);
  const FinderRect area = allowImageRoi ? imageRoi : FinderRect{0, 0, width, height};
  SearchRegion(area, image, width, height, smallest, largest);
  // The detections are copied out first: scoring runs the detector again.
  const std::vector<PositionDorn> found(detections.begin(), detections.begin() + std::clamp(detectionCount, 0, kDetectionCapacity));
  for (const PositionDorn& d : found) {
    PositionDorn c = d;
    ScoreCandidate(image, width, height, c);
    KeepScored(c);
  }
  return candidateCount;
}

int32_t CDornFinderInt::FindAroundHeads(const uint8_t* image, int32_t width, int32_t height) {
  for (int32_t i = 0; i < heads.headCount; ++i) {
    PositionDorn c;
    DetectAroundHead(image, width, height, i, c);
    ScoreCandidate(image, width, height, c);
    KeepScored(c);
  }
  return candidateCount;
}

void CDornFinderInt::HeadBoxSizes(int32_t box, int32_t& smallest, int32_t& largest) const {
  const int32_t steps = std::max(extraScaleSteps, 0);
  const int64_t factor = std::max(scaleFactor, 1);
  int64_t v = int64_t{heads.maxWidths[static_cast<size_t>(box)]} * 1024 / 20;
  for (int32_t k = 0; k < steps && v > 0 && v < INT32_MAX; ++k) v = v * 1024 / factor;
  largest = Clamp32((std::min<int64_t>(v, INT32_MAX) * 20) >> 10);
  v = int64_t{heads.minWidths[static_cast<size_t>(box)]} * 1024 / 20;
  for (int32_t k = 0; k < steps && v > 0; ++k) v = (v * factor) >> 10;
  smallest = Clamp32((v * 20) >> 10);
}

int32_t CDornFinderInt::DetectAroundHead(const uint8_t* image, int32_t width, int32_t height, int32_t box,
                                         PositionDorn& record) {
  const FinderRect& h = heads.headBoxes[static_cast<size_t>(box)];
  const int64_t w = int64_t{h.right} - h.left;
  if (w < 15 || w > 2097152) return 0;
  const int64_t s = w * 1024 / 20;
  const int64_t mx = (s * marginX) >> 10, my = (s * marginY) >> 10;
  const FinderRect area{Clamp32(std::max<int64_t>(h.left - mx, 0)), Clamp32(std::max<int64_t>(h.top - my, 0)),
                        Clamp32(std::min<int64_t>(h.right + mx, width)),
                        Clamp32(std::min<int64_t>(h.bottom + my, height) + ((int64_t{h.bottom} - h.top) >> 2))};
  int32_t smallest = 0, largest = 0;
  HeadBoxSizes(box, smallest, largest);
  if (SearchRegion(area, image, width, height, smallest, largest) > 0) record = detections[0];
  return record.scoreSum;
}

int32_t CDornFinderInt::FindProgressive(const uint8_t* image, int32_t width, int32_t height) {
  if (maxFacesToFind == 0 || progressiveLevels < 1) return 0;
  progressiveSearcher->threshold = confidenceThreshold;
  const int32_t n = progressiveSearcher->Run(image, width, height, progressiveLevels, maxFacesToFind);
  for (int32_t i = 0; i < n; ++i) {
    PositionDorn c = progressiveSearcher->results[static_cast<size_t>(i)];
    c.pose.yaw = 90 - c.pose.yaw;
    ScoreCandidate(image, width, height, c);
    AppendCandidate(c);
  }
  return candidateCount;
}

int32_t CDornFinderInt::CountConfirmed(int32_t count) const {
  int32_t confirmed = 0;
  while (confirmed < count && candidates[static_cast<size_t>(confirmed)].checkFaceScore >= confirmedCheckScore)
    ++confirmed;
  return confirmed;
}

int32_t CDornFinderInt::SearchAgain(const uint8_t* image, int32_t width, int32_t height, int32_t count,
                                    int32_t minEye, int32_t maxEye) {
  if (CountConfirmed(count) >= maxFacesToFind || generalFaceSearch) return count;
  const int32_t saved[] = {marginX, marginY, extraScaleSteps, stepX, stepY};
  const int32_t savedPoseFilter = usePoseFilterCandidates;
  marginX = 9, marginY = 11, extraScaleSteps = 3, stepX = 1, stepY = 1;
  candidateCount = count;
  FindAroundHeads(image, width, height);
  count = candidateCount = ClusterCandidates(image, width, height, candidates.data(), candidateCount);
  if (CountConfirmed(count) < maxFacesToFind) {
    generalFaceSearch = 1;
    usePoseFilterCandidates = 1;
    FindGeneralFaces(image, width, height, minEye, maxEye);
    count = candidateCount = ClusterCandidates(image, width, height, candidates.data(), candidateCount);
    generalFaceSearch = 0;
    usePoseFilterCandidates = savedPoseFilter;
  }
  marginX = saved[0], marginY = saved[1], extraScaleSteps = saved[2], stepX = saved[3], stepY = saved[4];
  return count;
}

int32_t CDornFinderInt::CheckFace(const SPositionDorn2& w, const uint8_t* image, int32_t width, int32_t height) {
  return ::Calder::CheckFace(w, image, width, height, yawDisabled == 1,
                             [this](const uint8_t* window, int32_t yaw90) { return CheckWindow(window, yaw90); });
}

int32_t CDornFinderInt::ScoreCandidate(const uint8_t* image, int32_t width, int32_t height, PositionDorn& c) {
  if (c.rect.right <= c.rect.left || c.rect.bottom <= c.rect.top || c.scoreSum < minScoreSum) return 0;
  SPositionDorn2 w = WorkRecord(c);
  if (landmarksFindingMode == 0) {
    aligner->PlaceModel(w);
    c.checkFaceScore = CheckFace(w, image, width, height);
  } else {
    switch (landmarksFindingMode) {
      case 1: aligner->eyeFinderOnly = 1, aligner->irisCheck = 0; break;
      case 2: aligner->eyeFinderOnly = 1, aligner->irisCheck = 1; break;
      case 3: aligner->eyeFinderOnly = 0, aligner->irisCheck = 1; break;
      default: break;
    }
    c.eyesScore = aligner->AlignFace(w, image, width, height, c.landmarkScores);
    c.checkFaceScore = CheckFace(w, image, width, height);
    if (landmarksFindingMode == 2 && (c.checkFaceScore < confirmedCheckScore || c.eyesScore < retryEyesScore)) {
      SPositionDorn2 w2 = WorkRecord(c);
      int32_t scores2[kLandmarkCount] = {};
      aligner->eyeFinderOnly = 0;
      const int32_t eyes2 = aligner->AlignFace(w2, image, width, height, scores2);
      const int32_t check2 = CheckFace(w2, image, width, height);
      aligner->eyeFinderOnly = 1;
      if (CompareFaceCandidates({c.scoreSum, eyes2, check2}, ScoresOf(c)) == 1) {
        c.eyesScore = eyes2;
        std::copy(std::begin(scores2), std::end(scores2), c.landmarkScores);
        c.checkFaceScore = check2;
        w = w2;
      }
    }
  }
  PositionFromAligned(w, c);
  return c.checkFaceScore;
}

void CDornFinderInt::RemoveAt(PositionDorn* list, int32_t& count, int32_t index) const {
  std::move(list + index + 1, list + count, list + index);
  --count;
}

int32_t CDornFinderInt::ClusterCandidates(const uint8_t* image, int32_t width, int32_t height, PositionDorn* c,
                                          int32_t n) {
  if (n < 2) return n;
  for (int32_t i = 0; i + 1 < n; ++i)
    for (int32_t j = i + 1; j < n; ++j)
      if (CompareFaceCandidates(ScoresOf(c[j]), ScoresOf(c[i])) == 1) std::swap(c[i], c[j]);
  for (bool merged = true; merged;) {
    merged = false;
    for (int32_t i = 0; i + 1 < n; ++i)
      for (int32_t j = i + 1; j < n;) {
        if (RectDistance(c[i].rect, c[j].rect) >= 256) {
          ++j;
          continue;
        }
        const int64_t si = c[i].scoreSum, sj = c[j].scoreSum;
        PositionDorn m;
        m.rect = {Mean(c[i].rect.left, c[j].rect.left, si, sj), Mean(c[i].rect.top, c[j].rect.top, si, sj),
                  Mean(c[i].rect.right, c[j].rect.right, si, sj), Mean(c[i].rect.bottom, c[j].rect.bottom, si, sj)};
        m.pose.yaw = Mean(c[i].pose.yaw, c[j].pose.yaw, si, sj);
        m.scoreSum = std::max(c[i].scoreSum, c[j].scoreSum);
        m.findingScore = std::max(c[i].findingScore, c[j].findingScore);
        ScoreCandidate(image, width, height, m);
        if (CompareFaceCandidates(ScoresOf(m), ScoresOf(c[i])) == 1) {
          c[i] = m;
          RemoveAt(c, n, j);
          merged = true;
        } else {
          ++j;
        }
      }
  }
  for (int32_t i = 0; i + 1 < n; ++i)
    for (int32_t j = i + 1; j < n;) {
      if (RectOverlap(c[j].rect, c[i].rect) > 341)
        RemoveAt(c, n, j);
      else
        ++j;
    }
  return n;
}

int32_t CDornFinderInt::CheckProposedFace(const PositionDorn& candidate, const uint8_t* image, int32_t width,
                                          int32_t height) {
  if (image == nullptr || width < 2 || height < 2) return 0;
  const FinderRect& r = candidate.rect;
  const int32_t d = std::max((r.right - r.left) / 20, 1);
  const auto sources = ShiftedRectSources(r, d, width, height);
  std::array<uint8_t, kBaseWindow * kBaseWindow> patch{};
  LeafScores scores{};
  int32_t accepted = 0;
  for (size_t i = 0; i < sources.size(); ++i) {
    WindowCut cut = CutBetween(image, width, height, patch.data(), kBaseWindow, kBaseWindow);
    cut.x1 = sources[i][0], cut.y1 = sources[i][1], cut.x2 = sources[i][2], cut.y2 = sources[i][3];
    cut.b1 = cut.b2 = i == 2 ? kBaseWindow : 0;
    cut.a2 = kBaseWindow;
    patch.fill(0);
    CutWindowRow(cut);
    if (PoseFilter().WindowTestCAN(patch.data(), scores) > 0) ++accepted;
  }
  return accepted * 128;
}

int32_t CDornFinderInt::AlignCandidate(const uint8_t* image, int32_t width, int32_t height, PositionDorn& c,
                                       bool rescore) {
  const int64_t cx = (int64_t{c.rect.left} + c.rect.right) >> 1, cy = (int64_t{c.rect.top} + c.rect.bottom) >> 1;
  const int64_t half = std::max(cx - c.rect.left, cy - c.rect.top);
  const int64_t s = 2 * half;
  // The patch is 2S x 2S bytes; a caller's rectangle may ask for more than
  // an int holds.
  if (image == nullptr || width < 2 || height < 2 || half <= 0 || s > (int64_t{1} << 14)) return 0;
  const int64_t bytes = 4 * s * s;
  if (bytes > kMaxRotationBuffer) return 0;
  if (bytes > rotationBufferSize) {
    rotationBuffer.assign(static_cast<size_t>(bytes), 0);
    rotationBufferSize = bytes;
  }
  const int32_t S = static_cast<int32_t>(s), side = 2 * S, h0 = static_cast<int32_t>(half);
  WindowCut cut = CutBetween(image, width, height, rotationBuffer.data(), side, side);
  cut.x1 = static_cast<int32_t>(cx);
  cut.y1 = static_cast<int32_t>(cy);
  cut.x2 = Clamp32(cx + ((int64_t{FinderSinDeg(c.pose.roll)} * S) >> 10));
  cut.y2 = Clamp32(cy - ((int64_t{FinderCosDeg(c.pose.roll)} * S) >> 10));
  cut.a1 = S, cut.b1 = S, cut.a2 = S, cut.b2 = 0;
  std::fill_n(rotationBuffer.begin(), static_cast<size_t>(bytes), uint8_t{0});
  CutWindow(cut);
  CRivetFacePoseFilter& filter = PoseFilter();
  filter.PrepareImage({0, 0, side, side}, rotationBuffer.data(), side, side, (3 * h0) >> 1, false);
  PoseDetection rec;
  rec.x0 = rec.y0 = S - h0;
  rec.x1 = rec.y1 = S + h0;
  const int32_t confidence = filter.RefineCandidate(rec);
  const int64_t dx = ((int64_t{rec.x0} + rec.x1) >> 1) - S, dy = ((int64_t{rec.y0} + rec.y1) >> 1) - S;
  const int32_t r = static_cast<int32_t>(TableISqrt(static_cast<uint32_t>(std::min<int64_t>(dx * dx + dy * dy, UINT32_MAX))));
  const int32_t a = ArcTan2Deg(static_cast<int32_t>(dy), static_cast<int32_t>(dx));
  const int32_t b = a + 90 + c.pose.roll;
  const int64_t ncx = cx + ((int64_t{FinderSinDeg(b)} * r) >> 10), ncy = cy - ((int64_t{FinderCosDeg(b)} * r) >> 10);
  const int64_t h = std::max((int64_t{rec.x1} - rec.x0) >> 1, (int64_t{rec.y1} - rec.y0) >> 1);
  c.rect = {Clamp32(std::max<int64_t>(ncx - h, 0)), Clamp32(std::max<int64_t>(ncy - h, 0)),
            Clamp32(std::min<int64_t>(ncx + h, width)), Clamp32(std::min<int64_t>(ncy + h, height))};
  SPose pose;
  PoseFromLeafScores(rec.leafScores, pose);
  c.pose.first = pose.first;
  c.pose.yaw = pose.yaw;
  c.pose.roll += pose.roll;
  c.findingScore = c.scoreSum = std::max(confidence, 0);
  if (rescore) {
    c.pose.yaw = 90 - c.pose.yaw;
    ScoreCandidate(image, width, height, c);
    c.pose.yaw = 90 - c.pose.yaw;
  }
  return c.scoreSum;
}

int32_t CDornFinderInt::VerifyTrackedEyes(SPositionDorn2& w, const uint8_t* image, int32_t width, int32_t height,
                                          int32_t* landmarkScores) {
  if (w.eyeA.x <= w.eyeB.x || w.eyeA.y <= 0 || w.eyeB.y <= 0 || image == nullptr || width < 2 || height < 2)
    return 0;
  std::array<uint8_t, kPatchSize> patch{};
  const auto accepts = [&](int32_t row) {
    WindowCut cut = CutBetween(image, width, height, patch.data(), kPatchSide, kPatchSide);
    cut.x1 = w.eyeB.x, cut.y1 = w.eyeB.y, cut.x2 = w.eyeA.x, cut.y2 = w.eyeA.y;
    cut.a1 = 4, cut.b1 = row, cut.a2 = 15, cut.b2 = row;
    patch.fill(0);
    CutWindowRow(cut);
    return CheckWindow(patch.data(), w.yaw90) >= 512;
  };
  if (!accepts(5) && !accepts(4)) return 0;
  if (landmarkScores == nullptr) return 1;
  w.landmarks[0] = w.eyeB;
  w.landmarks[1] = w.eyeA;
  aligner->poseClass = PoseClassOfYaw(w.yaw90, aligner->poseClass);
  aligner->RectFromLandmarks(w, width, height);
  aligner->eyeFinderOnly = 0;
  aligner->irisCheck = 1;
  aligner->AlignFace(w, image, width, height, landmarkScores);
  return 1;
}

}  // namespace Calder
