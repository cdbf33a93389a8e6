#pragma once
// The appearance tables a fit is judged against, chosen by model type.
#include <cstdint>

namespace Calder {

struct FittingTableSet {
  int32_t modeCount = 0;
  int32_t faceLength = 0;
  int32_t regionModeCount = 0;
  int32_t regionLength = 0;
  const uint8_t* faceMask = nullptr;
  const int16_t* faceMean = nullptr;
  const int16_t* faceModes = nullptr;
  const uint8_t* eyeRegionMask = nullptr;
  const int16_t* eyeRegionMean = nullptr;
  const int16_t* eyeRegionModes = nullptr;
  const uint8_t* mouthRegionMask = nullptr;
  const int16_t* mouthRegionMean = nullptr;
  const int16_t* mouthRegionModes = nullptr;
  const uint8_t* noseRegionMask = nullptr;
  const int16_t* noseRegionMean = nullptr;
  const int16_t* noseRegionModes = nullptr;
};

// Type 0: the 16-mode 80 x 126 set; any other type: the 32-mode 80 x 116
// set. Table pointers are null while the appearance tables are not installed.
void selectFittingTables(FittingTableSet* set, int32_t modelType);

}  // namespace Calder
