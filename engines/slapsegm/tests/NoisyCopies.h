// Copies of a print as a turned finger on a live scanner gives it: turned on
// a white canvas grown to hold it, then Gaussian noise over the whole image.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace slap_testing {

struct GreyImage {
  int width = 0, height = 0;
  std::vector<std::uint8_t> pixels;  // rows top down
};

// imageA turned by degreesA (clockwise on screen) about its centre,
// bilinearly sampled, in the middle of a white canvas that holds all of it
// with marginA to spare on every side.
inline GreyImage turnedOnWhite(const GreyImage& imageA, double degreesA, int marginA) {
  const double r = degreesA * 3.14159265358979323846 / 180.0, c = std::cos(r), s = std::sin(r);
  GreyImage out;
  out.width = int(std::ceil(imageA.width * std::abs(c) + imageA.height * std::abs(s))) + 2 * marginA;
  out.height = int(std::ceil(imageA.width * std::abs(s) + imageA.height * std::abs(c))) + 2 * marginA;
  out.pixels.assign(std::size_t(out.width) * std::size_t(out.height), 255);
  const double cx = (imageA.width - 1) / 2.0, cy = (imageA.height - 1) / 2.0;
  const double fx = (out.width - 1) / 2.0, fy = (out.height - 1) / 2.0;
  auto at = [&](int xA, int yA) -> double {
    if (xA < 0 || yA < 0 || xA >= imageA.width || yA >= imageA.height) return 255.0;
    return imageA.pixels[std::size_t(yA) * std::size_t(imageA.width) + std::size_t(xA)];
  };
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x) {
      const double sx = c * (x - fx) + s * (y - fy) + cx, sy = -s * (x - fx) + c * (y - fy) + cy;
      if (sx <= -1.0 || sy <= -1.0 || sx >= imageA.width || sy >= imageA.height) continue;
      const int x0 = int(std::floor(sx)), y0 = int(std::floor(sy));
      const double ax = sx - x0, ay = sy - y0;
      const double v = (1 - ay) * ((1 - ax) * at(x0, y0) + ax * at(x0 + 1, y0)) +
                       ay * ((1 - ax) * at(x0, y0 + 1) + ax * at(x0 + 1, y0 + 1));
      out.pixels[std::size_t(y) * std::size_t(out.width) + std::size_t(x)] = std::uint8_t(std::lround(v));
    }
  return out;
}

// Zero-mean Gaussian noise of sigmaA grey levels added to every pixel and
// clipped to 0..255; the seed fixes the noise (a 64-bit LCG through
// Box-Muller, the same on every platform).
inline void addNoise(GreyImage& imageA, double sigmaA, std::uint64_t seedA) {
  if (!(sigmaA > 0.0)) return;
  std::uint64_t state = seedA * 2862933555777941757ULL + 3037000493ULL;
  auto uniform = [&state] {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return (double(state >> 11) + 0.5) / 9007199254740992.0;
  };
  for (std::size_t i = 0; i < imageA.pixels.size(); i += 2) {
    const double radius = std::sqrt(-2.0 * std::log(uniform())), turn = 2.0 * 3.14159265358979323846 * uniform();
    const double pair[2] = {radius * std::cos(turn), radius * std::sin(turn)};
    for (std::size_t k = 0; k < 2 && i + k < imageA.pixels.size(); ++k) {
      const double v = std::round(imageA.pixels[i + k] + sigmaA * pair[k]);
      imageA.pixels[i + k] = std::uint8_t(v < 0.0 ? 0.0 : v > 255.0 ? 255.0 : v);
    }
  }
}

}  // namespace slap_testing
