// The iris quality result of the iris module: error code, quality, image
// size and matchability. A value; not safe for concurrent modification.
#pragma once

#include "core/KQtypes.h"

namespace kqegm {

class IrisQcheckResult {
public:
  IrisQcheckResult() = default;
  IrisQcheckResult(KQint32 errorCodeA, float qualityA, KQuint16 widthA, KQuint16 heightA, float matchabilityA)
      : errorCodeM(errorCodeA), qualityM(qualityA), imageWidthM(widthA), imageHeightM(heightA),
        irisMatchabilityM(matchabilityA) {}
  IrisQcheckResult(const IrisQcheckResult&) = default;
  IrisQcheckResult& operator=(const IrisQcheckResult&) = default;
  ~IrisQcheckResult();

  // 0 when the check succeeded.
  KQint32 errorCode() const { return errorCodeM; }
  // 0.0 when the error code is not 0.
  float quality() const { return errorCodeM != 0 ? 0.0f : qualityM; }
  KQuint16 imageWidth() const { return imageWidthM; }
  KQuint16 imageHeight() const { return imageHeightM; }
  float irisMatchability() const { return irisMatchabilityM; }

private:
  KQint32 errorCodeM = 0;
  float qualityM = 0.0f;
  KQuint16 imageWidthM = 0;
  KQuint16 imageHeightM = 0;
  float irisMatchabilityM = 0.0f;
};

}  // namespace kqegm
