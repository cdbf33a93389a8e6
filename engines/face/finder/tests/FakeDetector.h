// A scripted face detector for the finder's flow: each pass returns the next
// planted candidate list, and every call is recorded.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "FaceDetector.h"
#include "FaceFinderState.h"

namespace Calder {

PositionDorn Candidate(FinderRect rect, int32_t scoreSum, int32_t checkFaceScore = 0, int32_t findingScore = 100);

struct FakeDetectorLog {
  std::vector<std::vector<uint8_t>> images;  // pixels of each pass
  std::vector<bool> masked;
  std::vector<FinderParameters> params;
  std::vector<PositionDorn> aligned;  // records handed to AlignCandidate
  int32_t clusterCalls = 0;
};

class FakeDetector : public FaceDetector {
 public:
  explicit FakeDetector(std::shared_ptr<FakeDetectorLog> log) : log_(std::move(log)) {}

  // Pass k returns passes[k] (none after the last).
  std::vector<std::vector<PositionDorn>> passes;
  // AlignCandidate: returns alignScore and adds alignYaw to the record's yaw.
  int32_t alignScore = 512;
  int32_t alignYaw = 0;
  int32_t windowScore = 0;
  int32_t checkScore = 384;
  std::vector<DiagnosticBox> boxes;
  bool keepImages = true;  // copies each pass's pixels into the log

  int32_t FindCandidates(FinderParameters& p, const uint8_t* pixels, int32_t width, int32_t height,
                         const uint8_t* mask) override;
  std::span<PositionDorn> Candidates() override { return candidates_; }
  int32_t ClusterCandidates(const FinderParameters& p, const uint8_t* pixels, int32_t width, int32_t height,
                            PositionDorn* records, int32_t n) override;
  int32_t AlignCandidate(const FinderParameters& p, const uint8_t* pixels, int32_t width, int32_t height,
                         PositionDorn& record, bool evaluate) override;
  int32_t CheckCandidate(const uint8_t*, int32_t, int32_t, const PositionDorn&) override { return checkScore; }
  int32_t ScoreWindow(const uint8_t*) override { return windowScore; }
  // Lexicographic on (scoreSum, eyesScore, checkFaceScore).
  int32_t CompareCandidates(const ScoreTriple& a, const ScoreTriple& b) const override;
  DetectorImage DiagnosticImage(int32_t id, bool progressive) override;
  std::unique_ptr<uint8_t[]> MakeEyeImage(int32_t id, int32_t& width, int32_t& height) override;
  std::span<const DiagnosticBox> DiagnosticBoxes(int32_t, bool) override { return boxes; }

 private:
  std::shared_ptr<FakeDetectorLog> log_;
  std::vector<PositionDorn> candidates_ = std::vector<PositionDorn>(kDetectorCandidates);
  std::vector<uint8_t> image_ = std::vector<uint8_t>(30 * 20, 7);
  size_t pass_ = 0;
};

// A finder over a fake detector; the detector stays reachable.
struct FakeFinder {
  FakeFinder();
  std::shared_ptr<FakeDetectorLog> log = std::make_shared<FakeDetectorLog>();
  FakeDetector* detector = nullptr;
  std::unique_ptr<FaceFinder> finder;
};

}  // namespace Calder
