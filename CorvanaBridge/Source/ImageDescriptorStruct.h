// What is known about one image and what processing left for it: settings
// given by the caller and result handles (landmarks, quality, images). The
// descriptor holds one reference of each handle and owns its algorithm list
// and auxiliary template data.
#pragma once

#include "ImageStruct.h"
#include "LandmarkListStruct.h"
#include "PrivateHeader/CorvanaBridgeSDKprivate.h"
#include "QualityStruct.h"

#include "framework/AuxData.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace cvb {

// Releases its handle's reference when it goes.
template <class K>
class HeldHandle {
public:
  HeldHandle() = default;
  HeldHandle(const HeldHandle&) = delete;
  HeldHandle& operator=(const HeldHandle&) = delete;
  ~HeldHandle() { reset(nullptr); }
  K* get() const { return handleM; }
  explicit operator bool() const { return handleM != nullptr; }
  // Takes over the reference of handleA, releasing the one held.
  void reset(K* handleA) {
    K* previous = handleM;
    handleM = handleA;
    releaseReference(previous);
  }

private:
  K* handleM = nullptr;
};

struct ImageDescriptorStruct : BaseStruct {
  static constexpr const char* kindNameC = "ImageDescriptorStruct";

  HeldHandle<LandmarkListStruct> manualLandmarkListM;
  bool enableLandmarkModificationM = true;
  HeldHandle<LandmarkListStruct> autoLandmarkListM;
  HeldHandle<QualityStruct> qualityM;
  std::vector<std::int32_t> algorithmsM;  // empty: the generator's defaults
  std::int32_t modalityM = 0;
  std::int32_t instanceM = 0;
  std::int32_t qualityProfileM = 0;
  std::int32_t dpiM = 0;
  std::int32_t impressionTypeM = 0;
  std::int32_t statusM = 1;
  std::int32_t maxMinutiaCountM = 250;
  std::int32_t rotationAngleM = 0;
  std::int32_t rotationAngleConfidenceM = 0;
  std::int32_t rotationToleranceM = 181;
  std::int32_t slapAlgorithmM = 1;
  std::unique_ptr<wtcva::AuxData> nativeTemplateM;
  std::unique_ptr<wtcva::AuxData> standardTemplateM;
  std::string nameM;
  bool youthFlagM = false;
  bool ilmDataCreationM = false;
  HeldHandle<LandmarkListStruct> ilmLandmarkListM;
  HeldHandle<ImageStruct> ilmImageM;
  std::int32_t irisIsoImageTypeM = 0;
  HeldHandle<ImageStruct> irisIsoImageM;

  const char* className() const override { return kindNameC; }
  // Becomes a copy of sourceA with deep copies of its results and without
  // auxiliary data.
  void copyFrom(const ImageDescriptorStruct& sourceA);
};

struct ImageDescriptorListStruct : BaseStruct {
  static constexpr const char* kindNameC = "ImageDescriptorListStruct";

  std::vector<HandlePtr<ImageDescriptorStruct>> descriptorsM;

  const char* className() const override { return kindNameC; }
};

}  // namespace cvb
