// Synthetic eye images for the enrolment tests: renders of one iris
// identity near the frame's centre, with the engine tests' eye model.
#pragma once

#include "CvaImage/ByteImage.h"
#include "SyntheticEye.h"

#include <cstdint>
#include <memory>

namespace enroltest {

inline std::unique_ptr<wtimg::Image> renderEye(uint32_t identityA, uint32_t seedA, double turnA = 0.0,
                                               double pupilA = 40.0) {
  orlec::testing::SyntheticEyeLayout layout;
  layout.identity = identityA;
  layout.seed = seedA;
  layout.rotationRadians = turnA;
  layout.pupilRadius = pupilA;
  layout.pupilX = 322.0;
  layout.pupilY = 238.0;
  layout.noiseSigma = 2.0;
  const auto eye = orlec::testing::RenderSyntheticEye(layout);
  return std::make_unique<wtimg::ByteImage>(640u, 480u, 0, 0, eye.image.data(), wtimg::unitNone, 0u, 0u);
}

}  // namespace enroltest
