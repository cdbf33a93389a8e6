// Synthetic eye images for the enrolment tests: renders of one iris
// identity near the frame's centre, with the engine tests' eye model.
#pragma once

#include "CvaImage/ByteImage.h"
#include "SyntheticEye.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace enroltest {

constexpr unsigned eyeWidthC = 640;
constexpr unsigned eyeHeightC = 480;

// The grey pixels (eyeWidthC x eyeHeightC, row-major) of identityA's eye;
// shiftX/shiftY move the whole eye in the frame.
inline std::vector<uint8_t> renderEyePixels(uint32_t identityA, uint32_t seedA, double turnA = 0.0,
                                            double pupilA = 40.0, double shiftXA = 0.0, double shiftYA = 0.0) {
  orlec::testing::SyntheticEyeLayout layout;
  layout.identity = identityA;
  layout.seed = seedA;
  layout.rotationRadians = turnA;
  layout.pupilRadius = pupilA;
  layout.pupilX = 322.0 + shiftXA;
  layout.pupilY = 238.0 + shiftYA;
  layout.irisX += shiftXA;
  layout.irisY += shiftYA;
  layout.noiseSigma = 2.0;
  return orlec::testing::RenderSyntheticEye(layout).image;
}

inline std::unique_ptr<wtimg::Image> renderEye(uint32_t identityA, uint32_t seedA, double turnA = 0.0,
                                               double pupilA = 40.0) {
  const std::vector<uint8_t> pixels = renderEyePixels(identityA, seedA, turnA, pupilA);
  return std::make_unique<wtimg::ByteImage>(eyeWidthC, eyeHeightC, 0, 0, pixels.data(), wtimg::unitNone, 0u, 0u);
}

}  // namespace enroltest
