// The outcome of one portrait check run for one image type: the applied and
// passed check bit strings, the log bytes and the face quality result. The
// parts are public and owned; copies are deep. Not safe for concurrent
// modification.
#pragma once

#include "EGM/ImageQualityCheckBitString.h"
#include "EGM/ImageQualityCheckLogData.h"
#include "EGM/VultanQcheckResult.h"

#include <memory>

namespace kqiso {
enum ImageType : int;
}

namespace wtcva {

class ImageQualityCheckResult {
public:
  ImageQualityCheckResult();
  // Full frontal (1) gives full-frontal parts, token (2) token parts, basic
  // (0) and none (3) basic parts; a larger value is kept as the parts' type.
  explicit ImageQualityCheckResult(kqiso::ImageType typeA);
  ImageQualityCheckResult(const ImageQualityCheckResult& otherA);
  ImageQualityCheckResult& operator=(const ImageQualityCheckResult& otherA);
  ~ImageQualityCheckResult();

  // Full frontal 1, token 2, basic 0; any other parts' type is returned as
  // it is.
  kqiso::ImageType type() const;

  std::unique_ptr<kqegm::ImageQualityCheckBitString> appliedM;
  std::unique_ptr<kqegm::ImageQualityCheckBitString> passedM;
  std::unique_ptr<kqegm::ImageQualityCheckLogData> logDataM;
  std::unique_ptr<kqegm::VultanQcheckResult> qualityResultM;
};

}  // namespace wtcva
