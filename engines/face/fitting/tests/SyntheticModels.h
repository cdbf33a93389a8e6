#pragma once
// Synthetic model data for tests: a smooth, mirror-symmetric grid face of
// each model type with the given counts and values (extents, type-0
// landmarks, triangle 0 and its mirror, vertex 0's record of parameter 0),
// standard-frame sampling tables rasterised from its neutral mesh, and
// appearance tables with the built masks, orthogonal modes on disjoint
// pixels and, for the face, the mean of a face drawn with the test texture.
#include <cstdint>
#include <string>

#include "Calder/VoltraTypes.h"
#include "face/fitting/AppearanceTables.h"
#include "face/fitting/FaceModelTables.h"

namespace Calder::synthetic {

FaceModelTables ModelTables(int32_t type);
// The fit test's texture: texture point of a neutral vertex in a 128 x 128
// map, and the map's grey value there.
CldVoltraPoint TexturePoint(const Vertex& v);
uint8_t TexturePixel(int32_t x, int32_t y);
AppearanceTables Appearance(int32_t type);
// Writes the four files into `directory`.
void WriteModelSet(const std::string& directory);

}  // namespace Calder::synthetic
