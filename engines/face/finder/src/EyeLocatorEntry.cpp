// The C entry point by which the framework's eye locator makes its finders
// (bound by name through the platform loader): a finder behind the eye
// locator's finder interface, grey images in, eye landmarks and scores out.
#include <algorithm>
#include <memory>
#include <vector>

#include "Calder/FaceFinder.h"
#include "framework/VoltraFaceFinder.h"

namespace Calder {
namespace {

class EyeLocatorFinder final : public wtcva::VoltraFaceFinder {
 public:
  explicit EyeLocatorFinder(FaceFinder* finder) : finder_(finder) {}
  ~EyeLocatorFinder() override { delete finder_; }

  int SetMode(int mode) override { return finder_->SetMode(static_cast<CldFaceFinderMode::Enum>(mode)); }
  int SetSetting(int id, int value) override {
    return finder_->SetSetting(static_cast<CldFaceFinderSetting::Enum>(id), value);
  }

  int FindFaces(const unsigned char* pixels, int width, int height, int maxFaces, int& count) override {
    try {
      int capacity = 1;
      finder_->GetSetting(CldFaceFinderSetting::voltraMaxFacesToFind, capacity);
      const size_t slots = static_cast<size_t>(std::max({capacity, maxFaces, 1}));
      if (faces_.size() < slots) faces_.resize(slots);
      VoltraImage image;
      if (image.GetStatus() != kVoltraOk) return kVoltraOutOfMemory;
      image.SetImageBuffer(const_cast<unsigned char*>(pixels), width, height, 1);
      int found = 0;
      const CldVoltraCode code = finder_->FindFaces(image, found, faces_.data(), nullptr);
      if (code == kVoltraOk) count = found;
      found_ = code == kVoltraOk ? found : 0;
      return code;
    } catch (...) {
      return kVoltraOutOfMemory;
    }
  }

  int GetLandmark(int face, int landmark, wtcva::VoltraPoint& point) override {
    if (face < 0 || face >= found_) return kVoltraOutOfRange;
    CldVoltraPoint p;
    const CldVoltraCode code =
        faces_[static_cast<size_t>(face)].GetLandmark(static_cast<CldVoltraLandmark::Enum>(landmark), p);
    if (code == kVoltraOk) point = {static_cast<float>(p.x), static_cast<float>(p.y)};
    return code;
  }

  float GetFaceFindingScore(int face) override {
    if (face < 0 || face >= found_) return 0.0f;
    return static_cast<float>(faces_[static_cast<size_t>(face)].GetFaceFindingScore());
  }

 private:
  FaceFinder* finder_;
  std::vector<Face2D> faces_;
  int found_ = 0;
};

}  // namespace
}  // namespace Calder

// A new finder, or null with the finder's code (5: tables not installed,
// 6: out of memory).
extern "C" CLDVOLTRA_API wtcva::VoltraFaceFinder* CldVoltraNewFaceFinder(int* code) {
  int ignored = 0;
  int& result = code != nullptr ? *code : ignored;
  Calder::FaceFinder* finder = Calder::FaceFinder::New(result);
  if (finder == nullptr) return nullptr;
  auto* wrapped = new (std::nothrow) Calder::EyeLocatorFinder(finder);
  if (wrapped == nullptr) {
    delete finder;
    result = Calder::kVoltraOutOfMemory;
  }
  return wrapped;
}
