// NFIQ rating of one finger image by the finger module: a value from 1
// (best) to 5 (worst) and the rating's confidence. The work is the
// registered FingerImageModule's (else the default module's); failures are thrown. One object serves one
// thread at a time.
#pragma once

#include "CvaFinger/FingerImageModule.h"

#include <memory>

namespace wtfpt {

class NFIQWrapper {
public:
  // Takes the registered finger image module, else the default one.
  NFIQWrapper();
  NFIQWrapper(const NFIQWrapper&) = delete;
  NFIQWrapper& operator=(const NFIQWrapper&) = delete;
  ~NFIQWrapper();

  void checkImageQuality(const wtimg::Image& imageA, int& nfiqA, float& confidenceA, unsigned xResolutionA,
                         unsigned yResolutionA, int unitResolutionA);

private:
  std::shared_ptr<FingerImageModule> moduleM;
};

}  // namespace wtfpt
