/*
 * Wraps a face detector so that a track slot can use it as its eye aligner; each aligner owns its
 * detector and one default-built parameter set, which it passes to every alignment call.
 */
#include "FaceDetector.h"
#include "FinderParameters.h"
#include "TrackerState.h"

namespace Calder {

namespace {

class DetectorAligner : public EyeAligner {
 public:
  explicit DetectorAligner(std::unique_ptr<FaceDetector> detector) : detector_(std::move(detector)) {}
  int32_t AlignCandidate(const uint8_t* pixels, int32_t width, int32_t height, PositionDorn& candidate) override {
    return detector_->AlignCandidate(params_, pixels, width, height, candidate, false);
  }

 private:
  std::unique_ptr<FaceDetector> detector_;
  FinderParameters params_;
};

}  // namespace

std::unique_ptr<EyeAligner> MakeSlotAligner() {
  CldVoltraCode code = kVoltraOk;
  std::unique_ptr<FaceDetector> detector = MakeFaceDetector(code);
  // The code is not passed on, so null is the caller's only sign of failure.
  if (!detector) return nullptr;
  return std::make_unique<DetectorAligner>(std::move(detector));
}

}  // namespace Calder
