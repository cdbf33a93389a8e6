// Fitting of the 3D face model to one face of an image. FittingHints bound
// the search; FaceFitter runs it and stores the fit in a Face3D. Fits and
// renders of the whole process are serialised.
#pragma once

#include <cstddef>
#include <new>

#include "Calder/CldVoltraApi.h"
#include "Calder/Face2D.h"
#include "Calder/Face3D.h"
#include "Calder/VoltraImage.h"
#include "Calder/VoltraTypes.h"

namespace Calder {

struct fittingHints {
  int32_t pivotMode = 0;  // 0: one pivot landmark, 1: three
  CldVoltraPoint regionTopLeft[3] = {};
  CldVoltraPoint regionBottomRight[3] = {};
  float minScale = 0.0f;
  float maxScale = 0.0f;
  CldFacePose minPose{-30, -90, -30};
  CldFacePose maxPose{30, 90, 30};
  int32_t iterations = 3;
  CldVoltraLandmark::Enum pivotIds[3] = {};
};

class CLDVOLTRA_API FittingHints {
 public:
  FittingHints();
  FittingHints(const FittingHints& other);
  FittingHints& operator=(const FittingHints& other);
  ~FittingHints();

  CldVoltraCode Clear();
  CldVoltraCode SetPoseRange(const CldFacePose& min, const CldFacePose& max);
  CldVoltraCode GetPoseRange(CldFacePose& min, CldFacePose& max) const;
  CldVoltraCode SetModelScaleFactorRange(float min, float max);
  CldVoltraCode GetModelScaleFactorRange(float& min, float& max) const;
  // n is 1 (pivot mode 0) or 3 (pivot mode 1), else 4 and nothing changes.
  CldVoltraCode SetPivotLandmarksROI(int n, const CldVoltraLandmark::Enum* ids, const CldVoltraRectangle* regions);
  // 5 for a record with another pivot mode.
  CldVoltraCode GetPivotLandmarksROI(int& n, CldVoltraLandmark::Enum* ids, CldVoltraRectangle* regions) const;
  CldVoltraCode SetNumIterations(int iterations);
  int GetNumIterations() const;
  fittingHints* getVoltrafittingHints() { return record_; }
  const fittingHints* getVoltrafittingHints() const { return record_; }

 private:
  fittingHints* record_ = nullptr;
};

struct FaceFitterState;

class CLDVOLTRA_API FaceFitter {
 public:
  // Code 0 and a fitter; 5 and null while the model data is not installed;
  // 6 and null when an allocation fails.
  static FaceFitter* New(CldVoltraCode& code);
  static void operator delete(void* fitter);
  ~FaceFitter();
  FaceFitter(const FaceFitter&) = delete;
  FaceFitter& operator=(const FaceFitter&) = delete;

  // 0, 3 (arguments) or 4 (pivot mode).
  CldVoltraCode FitFace(const VoltraImage& image, Face3D& face, const Face2D* found, const FittingHints* hints);
  // Re-scores the face's current fit; 0 or 3.
  CldVoltraCode FitFaceStep(const VoltraImage& image, Face3D& face);

 private:
  FaceFitter();
  static void* operator new(std::size_t size, const std::nothrow_t&) noexcept;
  FaceFitterState* state_ = nullptr;
};

}  // namespace Calder
