#include "EGM/ImageQualityCheckResult.h"

namespace wtcva {

namespace {
kqegm::IsoImageDataType checkTypeOf(int imageTypeA) {
  switch (imageTypeA) {
  case 1: return kqegm::fullFrontalC;
  case 2: return kqegm::tokenC;
  case 0:
  case 3: return kqegm::basicChecksC;
  default: return static_cast<kqegm::IsoImageDataType>(imageTypeA);
  }
}
}  // namespace

ImageQualityCheckResult::ImageQualityCheckResult() : ImageQualityCheckResult(static_cast<kqiso::ImageType>(1)) {}

ImageQualityCheckResult::ImageQualityCheckResult(kqiso::ImageType typeA)
    : appliedM(std::make_unique<kqegm::ImageQualityCheckBitString>(checkTypeOf(typeA))),
      passedM(std::make_unique<kqegm::ImageQualityCheckBitString>(checkTypeOf(typeA))),
      logDataM(std::make_unique<kqegm::ImageQualityCheckLogData>(checkTypeOf(typeA))),
      qualityResultM(std::make_unique<kqegm::VultanQcheckResult>()) {}

ImageQualityCheckResult::ImageQualityCheckResult(const ImageQualityCheckResult& otherA)
    : appliedM(std::make_unique<kqegm::ImageQualityCheckBitString>(*otherA.appliedM)),
      passedM(std::make_unique<kqegm::ImageQualityCheckBitString>(*otherA.passedM)),
      logDataM(std::make_unique<kqegm::ImageQualityCheckLogData>(*otherA.logDataM)),
      qualityResultM(std::make_unique<kqegm::VultanQcheckResult>(*otherA.qualityResultM)) {}

ImageQualityCheckResult& ImageQualityCheckResult::operator=(const ImageQualityCheckResult& otherA) {
  if (this != &otherA) {
    ImageQualityCheckResult copy(otherA);
    std::swap(appliedM, copy.appliedM);
    std::swap(passedM, copy.passedM);
    std::swap(logDataM, copy.logDataM);
    std::swap(qualityResultM, copy.qualityResultM);
  }
  return *this;
}

ImageQualityCheckResult::~ImageQualityCheckResult() = default;

kqiso::ImageType ImageQualityCheckResult::type() const {
  switch (static_cast<int>(appliedM->type())) {
  case kqegm::fullFrontalC: return static_cast<kqiso::ImageType>(1);
  case kqegm::tokenC: return static_cast<kqiso::ImageType>(2);
  case kqegm::basicChecksC: return static_cast<kqiso::ImageType>(0);
  default: return static_cast<kqiso::ImageType>(appliedM->type());
  }
}

}  // namespace wtcva
