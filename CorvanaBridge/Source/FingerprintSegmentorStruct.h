// The fingerprint segmentor handed across the C boundary: a fingerprint
// locator and the four working images it cuts fingers into, kept between
// calls and made anew only for larger slap images.
#pragma once

#include "PrivateHeader/CorvanaBridgeSDKprivate.h"

#include "framework/FingerprintLocator.h"

#include "CvaImage/ByteImage.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace cvb {

struct FingerprintSegmentorStruct : BaseStruct {
  static constexpr const char* kindNameC = "FingerprintSegmentorStruct";
  static constexpr int workImageCountC = 4;

  std::unique_ptr<wtcva::FingerprintLocator> fingerprintLocatorM = std::make_unique<wtcva::FingerprintLocator>();
  std::vector<wtimg::ByteImage> workImagesM = std::vector<wtimg::ByteImage>(
      workImageCountC, wtimg::ByteImage(0, 0, 0, 0, nullptr, wtimg::unitNone, 0, 0));
  std::int32_t workImageWidthM = 0;
  std::int32_t workImageHeightM = 0;

  const char* className() const override { return kindNameC; }
  void resetErrorAndCheckConsistency() override {
    resetError();
    if (!fingerprintLocatorM) failConsistency("Internal fingerprint locator pointer is null.");
  }
};

}  // namespace cvb
