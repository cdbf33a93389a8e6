#include "face/fitting/FittingTableSet.h"

#include "face/fitting/FittingModels.h"

namespace Calder {

void selectFittingTables(FittingTableSet* set, int32_t modelType) {
  const AppearanceShape& s = AppearanceShapeOf(modelType);
  FittingTableSet t;
  t.modeCount = s.modeCount;
  t.faceLength = s.faceLength;
  t.regionModeCount = s.regionModeCount;
  t.regionLength = s.regionLength;
  if (const AppearanceTables* a = SharedFittingModels().Appearance(modelType)) {
    t.faceMask = a->face.mask.data();
    t.faceMean = a->face.mean.data();
    t.faceModes = a->face.modes.data();
    t.eyeRegionMask = a->eye.mask.data();
    t.eyeRegionMean = a->eye.mean.data();
    t.eyeRegionModes = a->eye.modes.data();
    t.mouthRegionMask = a->mouth.mask.data();
    t.mouthRegionMean = a->mouth.mean.data();
    t.mouthRegionModes = a->mouth.modes.data();
    t.noseRegionMask = a->nose.mask.data();
    t.noseRegionMean = a->nose.mean.data();
    t.noseRegionModes = a->nose.modes.data();
  }
  *set = t;
}

}  // namespace Calder
