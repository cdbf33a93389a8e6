// Records and constant tables of the slap engine's extraction chain: the
// image record handed to loading, the finger candidate, the stage parameter
// table, the plane-pool presets and the hand templates.
#pragma once

#include <cstdint>

namespace Nuvx::Slap {

struct LoadRecord {
  std::uint16_t reserved0 = 0;
  std::int16_t rotation = 0;
  std::uint8_t kind = 'T';
  std::uint8_t aux = 0;
  std::uint16_t width = 0, height = 0;
  std::uint16_t inputPpi = 500;
  std::uint16_t workPpi = 500;
  const std::uint8_t* pixels = nullptr;
  std::uint8_t* workImage = nullptr;
  std::int16_t fillGrey = 220;
  std::uint8_t levelShift = 0;
  std::uint8_t mask = 0;
  std::uint8_t reserved1 = 0;
  std::uint8_t filterSize = 0;
  std::uint16_t centreIn[2] = {0, 0};
  std::uint16_t centreWork[2] = {0, 0};
  std::int16_t param = 0;
  std::uint8_t mode = 0;
};

struct FingerCandidate {
  std::int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  std::int32_t angle = 0, score = 0, position = 0, count = 0;
};

// Row `stage` of the 25 x 32 stage table (rows 0, 21 and 23 hold values).
const std::int32_t* stageRow(int stageA);
// Preset 0..5 of the five level pool counts.
const std::int32_t* poolPreset(int presetA);

struct HandTemplate {
  int count;
  int points[4][2];
};
// T1..T6 (0..5: right T1 T2 T3, left T4 T5 T6), TA (6), TB (7).
const HandTemplate& handTemplate(int indexA);

}  // namespace Nuvx::Slap
