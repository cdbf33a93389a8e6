/*
 * Sets the codex defaults and produces noise samples; ResetState leaves noise_ alone, so the
 * sequence runs on.
 */
#include "wizard77/Codex.h"

namespace wizard77 {

Codex::Codex() { Codex::ResetState(); }

void Codex::ResetState() {
  sourceResolution = targetResolution = 500;
  angle = 0;
  stage_ = 0;
  kindLetter = 0;
  patternClass = 0;
  classWord = 0;
  templateSize = 17;
  headerSettingA = headerSettingB = 20;
  requestByte = extraSetting = 0;
  sectionLengths.fill(0);
  for (auto& section : sections) section.clear();
  resultByte = 0;
}

std::uint8_t Codex::NextOutsideSample() {
  noise_ = static_cast<std::uint16_t>(noise_ * 317u + 17182u);
  // The top four bits give 238 to 253; a state of 17182 yields 242.
  return static_cast<std::uint8_t>(238 + (noise_ >> 12));
}

}  // namespace wizard77
