#include "FindingFlow.h"

#include <algorithm>
#include <new>
#include <utility>
#include <vector>

#include "GrayImageBuffer.h"
#include "PositionConversion.h"
#include "RotateGrayImage.h"
#include "face/finding/FinderGeometry.h"
#include "face/finding/FixedPoint.h"

namespace Calder {
namespace {

constexpr int32_t kMergeOverlap = 341;
constexpr int32_t kRollStep = 15;
constexpr int32_t kChallengeCandidates = 11;

ScoreTriple TripleOf(const PositionDorn& c) { return {c.scoreSum, c.eyesScore, c.checkFaceScore}; }
ScoreTriple TripleOf(const Face2DRecord& f) { return {f.scoreSum, f.eyesScore, f.checkFaceScore}; }

void SwapFaces(Face2D& a, Face2D& b) {
  if (a.Record() != nullptr && b.Record() != nullptr) std::swap(*a.Record(), *b.Record());
}

}  // namespace

bool Better(const FaceDetector& detector, const PositionDorn& a, const Face2DRecord& b) {
  return detector.CompareCandidates(TripleOf(a), TripleOf(b)) > 0;
}
bool Better(const FaceDetector& detector, const Face2DRecord& a, const Face2DRecord& b) {
  return detector.CompareCandidates(TripleOf(a), TripleOf(b)) > 0;
}

CldVoltraCode CheckImage(const VoltraImage& image, int32_t minSide) {
  if (image.GetStatus() != kVoltraOk || image.GetBuffer() == nullptr) return kVoltraInvalidArgument;
  const int32_t width = image.GetWidth();
  const int32_t height = image.GetHeight();
  if (width < minSide || height < minSide || !ImageSizeAccepted(width, height)) return kVoltraInvalidArgument;
  if (!PixelSizeAccepted(image.GetStride())) return kVoltraInvalidArgument;
  return kVoltraOk;
}

GreyPixels GreyOf(const VoltraImage& image) {
  GreyPixels grey;
  grey.width = image.GetWidth();
  grey.height = image.GetHeight();
  grey.stride = grey.width;
  if (image.GetStride() == 1) {
    grey.pixels = image.GetBuffer();
    return grey;
  }
  grey.owned = AllocateGrayImage(grey.width, grey.height);
  if (grey.owned != nullptr) {
    image.GetGrayscaleImage(grey.owned.get());
    grey.pixels = grey.owned.get();
  }
  return grey;
}

CldVoltraCode FindingFlow::FindFaces(const VoltraImage& image, int& count, Face2D* faces,
                                     const unsigned char* mask) {
  if (faces == nullptr) return kVoltraInvalidArgument;
  if (const CldVoltraCode code = CheckImage(image, 20); code != kVoltraOk) return code;
  const GreyPixels grey = GreyOf(image);
  if (grey.pixels == nullptr) return kVoltraOutOfMemory;
  s_.landmarksPerFace = s_.params.landmarksFindingMode > 2 ? 8 : 2;
  int32_t found = 0;
  if (s_.mode == CldFaceFinderMode::Challenge) {
    if (const CldVoltraCode code = Challenge(image, grey, found, faces, mask); code != kVoltraOk) return code;
  } else if (!FindFaces2(grey.pixels, grey.width, grey.height, found, faces, mask)) {
    return kVoltraOutOfMemory;
  }
  count = found;
  return kVoltraOk;
}

bool FindingFlow::FindFaces2(const uint8_t* pixels, int32_t width, int32_t height, int32_t& count, Face2D* faces,
                             const uint8_t* mask) {
  FinderParameters& p = s_.params;
  FaceDetector& detector = *s_.detector;
  count = 0;
  int32_t n = detector.FindCandidates(p, pixels, width, height, mask);
  int32_t result = n > 0 ? ConvertFoundFaces(n, faces, count) : 0;
  if (p.allowRoll == 0 || result >= p.maxFaces) return true;

  std::unique_ptr<uint8_t[]> rotated = AllocateGrayImage(width, height);
  std::unique_ptr<uint8_t[]> rotatedMask = mask != nullptr ? AllocateGrayImage(width, height) : nullptr;
  if (rotated == nullptr || (mask != nullptr && rotatedMask == nullptr)) return false;
  const int32_t cx = width / 2;
  const int32_t cy = height / 2;
  const int32_t centre = (p.minRoll + p.maxRoll) >> 1;
  auto pass = [&](int32_t angle) {
    RotateGrayImage(angle, pixels, width, height, cx, cy, rotated.get());
    if (mask != nullptr) RotateGrayImage(angle, mask, width, height, cx, cy, rotatedMask.get());
    n = detector.FindCandidates(p, rotated.get(), width, height, rotatedMask.get());
    if (n > 0) {
      AdjustRolledFoundFaces(n, angle, cx, cy);
      result = ConvertFoundFaces(n, faces, count);
    }
  };
  if (centre < -5 || centre > 5) pass(centre);
  const int32_t levels = 2 * ((p.maxRoll - p.minRoll) / kRollStep);
  for (int32_t k = 2; k < levels && result < p.maxFaces; ++k)
    pass(k % 2 == 0 ? centre + kRollStep * (k / 2) : centre - kRollStep * (k / 2));
  return true;
}

int32_t FindingFlow::ConvertFoundFaces(int32_t n, Face2D* faces, int32_t& count) {
  const FaceDetector& detector = *s_.detector;
  const std::span<PositionDorn> candidates = s_.detector->Candidates();
  n = std::min<int32_t>(n, static_cast<int32_t>(candidates.size()));
  const int32_t capacity = s_.params.maxFaces;
  for (int32_t i = 0; i < n; ++i) {
    const PositionDorn& c = candidates[static_cast<size_t>(i)];
    int32_t same = -1;
    for (int32_t j = 0; j < count && same < 0; ++j)
      if (RectOverlap(ToFinderRect(faces[j].Record()->rectangle), c.rect) > kMergeOverlap) same = j;
    if (same >= 0) {
      if (Better(detector, c, *faces[same].Record())) WriteCandidate(c, s_.landmarksPerFace, *faces[same].Record());
    } else if (count < capacity) {
      WriteCandidate(c, s_.landmarksPerFace, *faces[count].Record());
      ++count;
    } else if (Better(detector, c, *faces[count - 1].Record())) {
      WriteCandidate(c, s_.landmarksPerFace, *faces[count - 1].Record());
    } else {
      break;
    }
  }
  for (int32_t i = 0; i + 1 < count; ++i)
    for (int32_t j = i + 1; j < count; ++j)
      if (Better(detector, *faces[j].Record(), *faces[i].Record())) SwapFaces(faces[i], faces[j]);
  int32_t confident = 0;
  while (confident < count && faces[confident].Record()->checkFaceScore >= kConfidentCheckScore) ++confident;
  return confident;
}

void FindingFlow::AdjustRolledFoundFaces(int32_t n, int32_t angle, int32_t cx, int32_t cy) {
  const int32_t cosA = FinderCosDeg(angle);
  const int32_t sinA = FinderSinDeg(angle);
  auto rotate = [&](int32_t& x, int32_t& y) {
    const int32_t dx = x - cx;
    const int32_t dy = y - cy;
    x = ((dx * cosA) >> 10) - ((dy * sinA) >> 10) + cx;
    y = ((dy * cosA) >> 10) + ((dx * sinA) >> 10) + cy;
  };
  const std::span<PositionDorn> candidates = s_.detector->Candidates();
  n = std::min<int32_t>(n, static_cast<int32_t>(candidates.size()));
  for (int32_t i = 0; i < n; ++i) {
    PositionDorn& c = candidates[static_cast<size_t>(i)];
    for (int32_t k = 0; k < s_.landmarksPerFace && k < kLandmarkCount; ++k) rotate(c.landmarks[k].x, c.landmarks[k].y);
    int32_t mx = (c.rect.left + c.rect.right) >> 1;
    int32_t my = (c.rect.top + c.rect.bottom) >> 1;
    const int32_t hw = mx - c.rect.left;
    const int32_t hh = my - c.rect.top;
    const int32_t r = ISqrt(static_cast<int32_t>(std::min<int64_t>(int64_t{hw} * hw + int64_t{hh} * hh, INT32_MAX)));
    rotate(mx, my);
    c.rect = {std::max(mx - r, 0), std::max(my - r, 0), std::min(mx + r, 2 * cx), std::min(my + r, 2 * cy)};
    c.pose.roll += angle;
  }
}

int32_t FindingFlow::ClusterFoundFaces(const uint8_t* pixels, int32_t width, int32_t height, int32_t n,
                                       Face2D* faces) {
  n = std::clamp(n, 0, kChallengeCandidates);
  PositionDorn records[kChallengeCandidates];
  for (int32_t i = 0; i < n; ++i) records[i] = CandidateFromFace(*faces[i].Record());
  const int32_t m = std::clamp(s_.detector->ClusterCandidates(s_.params, pixels, width, height, records, n), 0, n);
  for (int32_t i = 0; i < m; ++i) WriteCandidate(records[i], s_.landmarksPerFace, *faces[i].Record());
  return m;
}

bool FindingFlow::PassesCheck(const VoltraImage& image, Face2D& face) {
  const int32_t yawBefore = face.Record()->estimatedPose.yaw;
  const int32_t score = RefineFace(s_, image, face, false);
  const int32_t yawChange = face.Record()->estimatedPose.yaw - yawBefore;
  return score > 256 && yawChange >= -37 && yawChange <= 37;
}

// What the Challenge passes share: the call's arguments, the best face a
// pass kept, and the faces that failed their check.
struct FindingFlow::ChallengeState {
  const VoltraImage& image;
  const GreyPixels& grey;
  int32_t& count;
  Face2D* faces;
  const uint8_t* mask;
  Face2D best{};
  bool haveBest = false;
  std::vector<Face2D> candidates{};
  bool memoryShort = false;
};

CldVoltraCode FindingFlow::Challenge(const VoltraImage& image, const GreyPixels& grey, int32_t& count,
                                     Face2D* faces, const uint8_t* mask) {
  ChallengeState challenge{image, grey, count, faces, mask};
  challenge.candidates.reserve(kChallengeCandidates);
  // Each pass is tried only while no earlier one settled the result.
  const bool settled = MugShotPass(challenge) || challenge.memoryShort || SmallFacePass(challenge) ||
                       challenge.memoryShort ||
                       ProgressivePass(challenge) || PoseTolerantPass(challenge) || challenge.memoryShort;
  if (!settled) PickClusteredCandidate(challenge);
  ApplyMode(s_, CldFaceFinderMode::Challenge);
  return challenge.memoryShort ? kVoltraOutOfMemory : kVoltraOk;
}

bool FindingFlow::ChallengeRun(ChallengeState& challenge) {
  const GreyPixels& grey = challenge.grey;
  if (!FindFaces2(grey.pixels, grey.width, grey.height, challenge.count, challenge.faces, challenge.mask)) {
    challenge.memoryShort = true;
    challenge.count = 0;
  }
  return !challenge.memoryShort && challenge.count > 0;
}

bool FindingFlow::ChallengeCheck(ChallengeState& challenge) {
  Face2D copy(challenge.faces[0]);
  const bool passed = PassesCheck(challenge.image, challenge.faces[0]);
  if (!passed) {
    challenge.candidates.push_back(copy);
    challenge.count = 0;
  }
  return passed;
}

bool FindingFlow::MugShotPass(ChallengeState& challenge) {
  ApplyMode(s_, CldFaceFinderMode::MugShot);
  if (!ChallengeRun(challenge) || !ChallengeCheck(challenge)) return false;
  const CldVoltraRectangle r = challenge.faces[0].GetRectangle();
  if (int64_t{r.right} - r.left >= (std::min(challenge.grey.width, challenge.grey.height) * 256 >> 10)) return true;
  challenge.best = challenge.faces[0];
  challenge.haveBest = true;
  challenge.count = 0;
  return false;
}

bool FindingFlow::SmallFacePass(ChallengeState& challenge) {
  ApplyMode(s_, CldFaceFinderMode::SmallFace);
  FinderParameters& p = s_.params;
  p.multipleSearchTrials = 1;
  p.allowRoll = 1;
  p.minRoll = -15;
  p.maxRoll = 15;
  if (ChallengeRun(challenge)) {
    if (ChallengeCheck(challenge)) {
      if (challenge.haveBest && Better(*s_.detector, *challenge.best.Record(), *challenge.faces[0].Record()))
        challenge.faces[0] = challenge.best;
      return true;
    }
    challenge.haveBest = false;
  } else if (!challenge.memoryShort && challenge.haveBest) {
    challenge.faces[0] = challenge.best;
    challenge.count = 1;
    return true;
  }
  return false;
}

bool FindingFlow::ProgressivePass(ChallengeState& challenge) {
  ApplyMode(s_, CldFaceFinderMode::Progressive);
  return ChallengeRun(challenge) || challenge.memoryShort;
}

bool FindingFlow::PoseTolerantPass(ChallengeState& challenge) {
  ApplyMode(s_, CldFaceFinderMode::PoseTolerantGeneralFaceSmall);
  FinderParameters& p = s_.params;
  p.maxEyeSpacingRatio = 384;
  p.minYawCoded = 90 - (-15);
  p.maxYawCoded = 90 - 15;
  return ChallengeRun(challenge) && ChallengeCheck(challenge);
}

void FindingFlow::PickClusteredCandidate(ChallengeState& challenge) {
  if (challenge.count != 0 || challenge.candidates.empty()) return;
  const int32_t m = ClusterFoundFaces(challenge.grey.pixels, challenge.grey.width, challenge.grey.height,
                                      static_cast<int32_t>(challenge.candidates.size()), challenge.candidates.data());
  if (m != 0) {
    challenge.faces[0] = challenge.candidates[0];
    challenge.count = 1;
  } else {
    challenge.count = 0;
  }
}

int32_t ClusterFinal(Face2D* faces, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    int32_t j = i + 1;
    while (j < n) {
      if (RectOverlap(ToFinderRect(faces[i].GetRectangle()), ToFinderRect(faces[j].GetRectangle())) > kMergeOverlap) {
        for (int32_t k = j; k + 1 < n; ++k) SwapFaces(faces[k], faces[k + 1]);
        --n;
      } else {
        ++j;
      }
    }
  }
  return n;
}

}  // namespace Calder
