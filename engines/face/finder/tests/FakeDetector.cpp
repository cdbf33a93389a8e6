/*
 * Plays back planted candidate lists in place of a real detector and writes down what it was
 * called with. FindCandidates fills candidates_ with the list of the current pass and returns the
 * number copied; clustering, alignment and scores then follow fixed rules. The log is shared with
 * FakeFinder, which also keeps a raw pointer so that tests can change the script between calls.
 */
#include "FakeDetector.h"

#include <algorithm>
#include <cstring>
#include <tuple>

namespace Calder {

PositionDorn Candidate(FinderRect rect, int32_t scoreSum, int32_t checkFaceScore, int32_t findingScore) {
  PositionDorn c;
  c.rect = rect;
  c.scoreSum = scoreSum;
  c.checkFaceScore = checkFaceScore;
  c.findingScore = findingScore;
  // Yaw is coded as 90 minus degrees, so 90 is a face turned to neither side.
  c.pose.yaw = 90;
  for (int32_t i = 0; i < kLandmarkCount; ++i) {
    c.landmarks[i] = {rect.left + 2 * i, rect.top + i};
    c.landmarkScores[i] = 10 + i;
  }
  return c;
}

int32_t FakeDetector::FindCandidates(FinderParameters& p, const uint8_t* pixels, int32_t width, int32_t height,
                                     const uint8_t* mask) {
  if (keepImages) log_->images.emplace_back(pixels, pixels + static_cast<size_t>(width) * height);
  log_->masked.push_back(mask != nullptr);
  log_->params.push_back(p);
  const std::vector<PositionDorn> planted = pass_ < passes.size() ? passes[pass_] : std::vector<PositionDorn>{};
  ++pass_;
  // A negative maxFaces is raised to 0 before the cast, which would otherwise turn it into a huge
  // size.
  const size_t n = std::min<size_t>({planted.size(), candidates_.size(), static_cast<size_t>(std::max(p.maxFaces, 0))});
  std::copy_n(planted.begin(), n, candidates_.begin());
  return static_cast<int32_t>(n);
}

int32_t FakeDetector::ClusterCandidates(const FinderParameters&, const uint8_t*, int32_t, int32_t,
                                        PositionDorn* records, int32_t n) {
  ++log_->clusterCalls;
  // Best first; equal scores keep their planted order, and no record is dropped.
  std::stable_sort(records, records + n, [this](const PositionDorn& a, const PositionDorn& b) {
    return CompareCandidates({a.scoreSum, a.eyesScore, a.checkFaceScore}, {b.scoreSum, b.eyesScore, b.checkFaceScore}) > 0;
  });
  return n;
}

int32_t FakeDetector::AlignCandidate(const FinderParameters&, const uint8_t*, int32_t, int32_t, PositionDorn& record,
                                     bool) {
  // Logged before the changes below, so the log shows the record as it was handed in.
  log_->aligned.push_back(record);
  record.pose.yaw += alignYaw;
  record.findingScore = std::max(alignScore, 0);
  record.scoreSum = record.findingScore;
  return alignScore;
}

int32_t FakeDetector::CompareCandidates(const ScoreTriple& a, const ScoreTriple& b) const {
  const auto ta = std::tie(a.scoreSum, a.eyesScore, a.checkFaceScore);
  const auto tb = std::tie(b.scoreSum, b.eyesScore, b.checkFaceScore);
  return ta > tb ? 1 : ta == tb ? 0 : -1;
}

DetectorImage FakeDetector::DiagnosticImage(int32_t id, bool progressive) {
  // All calls share one buffer, so the next call overwrites this mark.
  image_[0] = static_cast<uint8_t>(id + (progressive ? 100 : 0));
  return {image_.data(), 30, 20};
}

std::unique_ptr<uint8_t[]> FakeDetector::MakeEyeImage(int32_t id, int32_t& width, int32_t& height) {
  width = id == 8 ? 192 : 96;
  height = 96;
  auto image = std::make_unique<uint8_t[]>(static_cast<size_t>(width) * height);
  std::memset(image.get(), id, static_cast<size_t>(width) * height);
  return image;
}

FakeFinder::FakeFinder() {
  auto fake = std::make_unique<FakeDetector>(log);
  detector = fake.get();
  CldVoltraCode code = -1;
  finder.reset(FaceFinderAccess::NewWithDetector(std::move(fake), code));
}

}  // namespace Calder
