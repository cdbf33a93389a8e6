// Seeded normalised iris images for the encoder tests: each identity is a
// random texture fixed in pupil-to-limbus coordinates; a render
// samples it into 8 rings x 256 angles with its own noise, rotation and
// radial warp (a pupil that is wider or narrower than at enrolment).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace orlec::testing {

class IrisTexture {
public:
  static constexpr int kKnots = 8;

  // Random angular profiles at the radii of the eight rings.
  explicit IrisTexture(uint32_t identityA) {
    std::mt19937 random(identityA * 7919u + 17u);
    std::normal_distribution<double> grain(0.0, 16.0);
    for (auto& profile : profilesM) {
      for (double& value : profile) value = grain(random);
    }
  }

  // Grey level at angle theta (radians, sample a = 2 pi a / 256) and radius
  // rho in 0..1 from pupil to limbus, interpolated linearly in both.
  double grey(double thetaA, double rhoA) const {
    double angle = std::fmod(thetaA * 256.0 / (2.0 * M_PI), 256.0);
    if (angle < 0.0) angle += 256.0;
    const int a0 = int(angle) % 256, a1 = (a0 + 1) % 256;
    const double fa = angle - std::floor(angle);
    const double radius = std::clamp(rhoA * kKnots - 0.5, 0.0, double(kKnots - 1));
    const int r0 = std::min(int(radius), kKnots - 2);
    const double fr = radius - r0;
    auto at = [&](int rA) { return profilesM[rA][a0] * (1.0 - fa) + profilesM[rA][a1] * fa; };
    return 110.0 + at(r0) * (1.0 - fr) + at(r0 + 1) * fr;
  }

  struct Render {
    double rotationSamples = 0.0;  // the eye turned by this many angular samples
    double pupilChange = 0.0;      // relative change of the pupil radius
    double noise = 0.0;            // standard deviation of grey noise
    uint32_t seed = 1;
  };

  // Samples are 8 x grey; every sample inside rows of a lid (rings from
  // ringsHiddenA on, angles 96..159) can be marked -1 by the caller.
  void render(const Render& renderA, int16_t (&imageA)[8][256]) const {
    std::mt19937 random(renderA.seed);
    std::normal_distribution<double> noise(0.0, renderA.noise > 0.0 ? renderA.noise : 1e-9);
    for (int r = 0; r < 8; ++r) {
      const double rho = (r + 0.5) / 8.0;
      // A wider pupil compresses the inner rings of the rubber sheet less evenly.
      const double warped = rho + renderA.pupilChange * rho * (1.0 - rho);
      for (int a = 0; a < 256; ++a) {
        const double theta = 2.0 * M_PI * (a - renderA.rotationSamples) / 256.0;
        double g = grey(theta, warped) + (renderA.noise > 0.0 ? noise(random) : 0.0);
        g = g < 0.0 ? 0.0 : (g > 255.0 ? 255.0 : g);
        imageA[r][a] = static_cast<int16_t>(std::lround(8.0 * g));
      }
    }
  }

private:
  double profilesM[kKnots][256];
};

}  // namespace orlec::testing
