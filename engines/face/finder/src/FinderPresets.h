// The presets of the finder's modes: the detector's reset values and the
// values of modes 0 to 4 in one table, and the progressive preset on top of
// the current values.
#pragma once

#include <cstdint>
#include <span>

#include "FinderParameters.h"

namespace Calder {

// Columns of the preset table.
enum class PresetColumn : int32_t { Reset, MugShot, SmallFace, Video, GeneralFace, PoseTolerantGeneralFaceSmall };
inline constexpr int32_t kPresetColumns = 6;
// A value that leaves the parameter as it stands.
inline constexpr int32_t kKeep = INT32_MIN;

struct PresetRow {
  int32_t FinderParameters::*field;
  int32_t values[kPresetColumns];  // stored form, by PresetColumn
};

std::span<const PresetRow> PresetRows();

// The detector's reset values; headSizeLevels, keepDiagnostics and the
// finder's roll search keep theirs.
void ResetDetectorParameters(FinderParameters& p);
// Reset, then the column of mode 0 to 4 (the finder's roll flag included).
void ApplyModePreset(FinderParameters& p, int32_t mode);
// Progressive search on top of the current values.
void ApplyProgressivePreset(FinderParameters& p);

}  // namespace Calder
