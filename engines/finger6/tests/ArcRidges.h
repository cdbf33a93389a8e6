// Print-like ridges for full extractions: arcs round a centre below the
// picture whose period falls from nearA (the bottom's middle) to farA pixels
// (the top corners). A pattern of one period everywhere is refused as no
// print, so fixtures that must make a template vary theirs as prints do.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace finger6::test {

// binaryA: values 40 and 215; else a cosine of amplitude 100 about 127.5.
inline std::vector<std::uint8_t> ArcRidges(int w, int h, double nearA = 10.0, double farA = 6.0, bool binaryA = true) {
  const double cx = 0.5 * w, cy = 1.3 * h;
  const double rNear = cy - h, rFar = std::hypot(cx, cy), length = rFar - rNear;
  std::vector<std::uint8_t> p(std::size_t(w) * std::size_t(h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double r = std::hypot(x - cx, y - cy);
      // The phase in periods: the integral of 1 / period(r), period linear in r.
      const double period = nearA + (farA - nearA) * (r - rNear) / length;
      const double phase = length / (farA - nearA) * std::log(period / nearA);
      const double cycle = phase - std::floor(phase);
      p[std::size_t(y) * std::size_t(w) + std::size_t(x)] =
          binaryA ? std::uint8_t(cycle < 0.5 ? 40 : 215) : std::uint8_t(127.5 + 100.0 * std::cos(2.0 * M_PI * phase));
    }
  return p;
}

}  // namespace finger6::test
