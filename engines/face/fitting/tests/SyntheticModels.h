#pragma once
// Synthetic model data for tests: a smooth, mirror-symmetric grid face of
// each model type with the given counts and values (extents, type-0
// landmarks, triangle 0 and its mirror, vertex 0's record of parameter 0),
// standard-frame sampling tables rasterised from its neutral mesh, and
// appearance tables with the built masks, smooth means and orthogonal modes
// on disjoint pixels.
#include <cstdint>
#include <string>

#include "face/fitting/AppearanceTables.h"
#include "face/fitting/FaceModelTables.h"

namespace Calder::synthetic {

FaceModelTables ModelTables(int32_t type);
AppearanceTables Appearance(int32_t type);
// Writes the four files into `directory`.
void WriteModelSet(const std::string& directory);

}  // namespace Calder::synthetic
