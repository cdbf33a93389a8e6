// The engine-7 feature extractor: one image's settings, gain, section lengths
// and the resampling noise generator on top of the work layer.
#pragma once

#include <array>
#include <cstdint>

#include <vector>

#include "finger7/BitStream.h"
#include "wizard77/CWork.h"

namespace wizard77 {

class Charm {};
class CLoop {};
class CCode {};

// Template sections in the order the writer emits them.
inline constexpr std::array<std::int32_t, 6> kSectionOrder{178, 177, 180, 181, 182, 179};

// Threads: one thread at a time per Codex; separate Codex objects share no mutable state and may run at once.
class Codex : public Charm, public CLoop, public CCode, public CWork {
 public:
  Codex();
  void ResetState() override;

  // Next value of the noise generator of outside samples (238 + s >> 12).
  std::uint8_t NextOutsideSample();
  void RestartNoise() { noise_ = 0; }

  std::uint8_t featureSections = 1;
  float gain = 1.0f;
  std::uint16_t sourceResolution = 500, targetResolution = 500;
  std::int32_t angle = 0;
  std::uint8_t requestByte = 0;
  std::uint8_t templateSize = 17;
  std::uint8_t extraSetting = 0;
  std::uint8_t headerSettingA = 20, headerSettingB = 20;
  std::uint8_t patternClass = 0;
  std::uint16_t classWord = 0;
  std::array<std::int32_t, 6> sectionLengths{};

  // Feature lists and the template sections, each sized by its content, in
  // the writer's order (178, 177, 180, 181, 182, 179).
  std::vector<finger7::FeatureRecord> integrals;        // at most 240
  std::vector<finger7::FeatureRecord> minutiae;
  std::vector<finger7::FeatureRecord> markupIntegrals;  // supplied with the image
  // Examiner minutiae supplied with the image; with snapping on, stage 20
  // merges them with the detected ones.
  std::vector<finger7::FeatureRecord> markupMinutiae;
  std::uint8_t markupSnapping = 0;
  std::array<std::vector<std::uint8_t>, 6> sections;
  std::uint8_t qualityPercent = 0;
  std::uint8_t periodCode = 0;
  std::uint8_t resultByte = 0;
  // Mark-up contrast option of the mark-up request: the directional ridge
  // filter scales by the tail level + 20 instead of + 1.
  std::uint8_t markupContrast = 0;

 private:
  std::uint16_t noise_ = 0;
};

}  // namespace wizard77
