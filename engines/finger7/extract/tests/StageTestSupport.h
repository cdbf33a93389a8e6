// Helpers shared by the stage tests: empty extractors, integral records and
// the expected failure code of a stage.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "wizard77/IntegralSelection.h"
#include "wizard77/Kernels.h"

namespace wizard77::stagetest {

// An extractor of width x height with preset C pools and no planes.
// Runs f with the portable kernel table active: the stages' reference forms.
template <typename F>
void Portably(F&& f) {
  const KernelOverride portable(PortableKernels());
  f();
}

inline std::unique_ptr<Codex> EmptyCodex(int width, int height) {
  auto codex = std::make_unique<Codex>();
  codex->SetBufferPoolSizes(kPresetC);
  codex->SetupLevels(width, height);
  codex->AllocateWorkBuffers();
  return codex;
}

inline finger7::FeatureRecord Record(std::uint8_t kind, std::int32_t x, std::int32_t y, std::uint8_t direction,
                                     std::uint8_t quality = 60, std::uint8_t measure = 0) {
  finger7::FeatureRecord r;
  r.x = x;
  r.y = y;
  r.b[kKindByte] = kind;
  r.b[kMeasureByte] = measure;
  r.b[kQualityByte] = quality;
  r.b[kDirectionByte] = direction;
  return r;
}

// Runs the stage and expects ExtractionError with code.
template <typename Stage>
void ExpectStageCode(Stage&& stage, std::int32_t code) {
  try {
    stage();
    ADD_FAILURE() << "no error, expected code " << code;
  } catch (const ExtractionError& e) {
    EXPECT_EQ(e.code(), code) << e.what();
  }
}

}  // namespace wizard77::stagetest
