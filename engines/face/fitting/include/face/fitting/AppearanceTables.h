#pragma once
// Linear appearance models of the fitter: a face table and eye, mouth and
// nose region tables per model type. Means and modes come from a table file;
// the masks are built from their fixed geometry.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "face/cascades/TableFile.h"

namespace Calder {

inline constexpr TableKind kAppearanceTableKind = static_cast<TableKind>(8);

// The fixed configuration of a model type (0, else the other).
struct AppearanceShape {
  int32_t modeCount;
  int32_t faceLength;
  int32_t regionModeCount;
  int32_t regionLength;
  int32_t rows;
  int32_t ovalPixels;
  int32_t ovalLastRow;
  int32_t faceFractionBits;
  int32_t mouthFractionBits;  // eye and nose: 12
};
const AppearanceShape& AppearanceShapeOf(int32_t type);

struct AppearanceModel {
  std::vector<uint8_t> mask;   // 0 or 255
  std::vector<int16_t> mean;   // half grey levels
  std::vector<int16_t> modes;  // mode after mode
  bool operator==(const AppearanceModel&) const = default;
};

struct AppearanceTables {
  int32_t type = 0;
  AppearanceModel face, eye, mouth, nose;
  bool operator==(const AppearanceTables&) const = default;
};

// 80 x rows oval of the face patch: 255 inside.
std::vector<uint8_t> BuildFaceOval(int32_t type);
// The region masks of the 40-column half patch.
std::vector<uint8_t> BuildEyeMask(int32_t type);
std::vector<uint8_t> BuildMouthMask(int32_t type);
std::vector<uint8_t> BuildNoseMask(int32_t type);

// Payload: i32 type, mode count, face length, region mode count, region
// length; then face mean and modes, eye, mouth and nose means and modes (i16).
std::vector<uint8_t> WriteAppearanceTable(const AppearanceTables& tables);
// Builds the masks, then checks counts, mean ranges, zeros outside the masks
// and mode lengths; throws TableError.
AppearanceTables ReadAppearanceTable(const std::string& name, std::span<const uint8_t> file, int32_t expectedType);
// Masks of `type` with zero means and modes (for writers of table sets).
AppearanceTables EmptyAppearanceTables(int32_t type);
// "face_appearance_<type>.cvtb"
std::string AppearanceFileName(int32_t type);

}  // namespace Calder
