#include "framework/FacePose.h"

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";
}

namespace wtcva {

FacePose::~FacePose() = default;

void FacePose::operator=(const FacePose& otherA) {
  yawM = otherA.yawM;
  pitchM = otherA.pitchM;
  rollM = otherA.rollM;
}

void FacePose::reset() { yawM = pitchM = rollM = notSetC; }

bool FacePose::isValid() const { return yawM != notSetC && pitchM != notSetC && rollM != notSetC; }

}  // namespace wtcva
