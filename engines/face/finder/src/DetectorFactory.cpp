// Builds without the internal face finder have no detector: every finder is
// refused as without tables (code 5).
#include "FaceDetector.h"

namespace Calder {

std::unique_ptr<FaceDetector> MakeFaceDetector(CldVoltraCode& code) {
  code = kVoltraNotAvailable;
  return nullptr;
}

}  // namespace Calder
