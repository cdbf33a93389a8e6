// The ISO iris image types the iris engine writes.
#pragma once

namespace wtcva {

enum IrisIsoImageType : int {
  irisIsoNone = 0,
  irisIsoUncropped = 1,
  irisIsoUncroppedNoImage = 2,
  irisIsoCropped = 3,
  irisIsoCroppedMasked = 7,
};

}  // namespace wtcva
