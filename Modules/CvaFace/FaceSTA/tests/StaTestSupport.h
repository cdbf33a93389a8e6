// Fixtures of the STA tests: seeded colour faces and thrown-text capture.
#pragma once

#include "RecognitionTestSupport.h"
#include "rd/BImage.h"
#include "sta/STACoding.h"

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace statest {

using rctest::thrownText;

// A smooth, face-sized colour pattern with seeded noise: enough texture for
// blocks that are neither uniform nor random.
inline RD::BImage<RD::BColorPixel> patternImage(int w, int h, uint32_t seed) {
  RD::BImage<RD::BColorPixel> img(w, h);
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> noise(-12, 12);
  const double fx = 0.05 + 0.01 * (seed % 5), fy = 0.043 + 0.007 * (seed % 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double v = 128 + 70 * std::sin(x * fx + 0.3 * std::sin(y * 0.02)) * std::cos(y * fy) +
                       30 * std::sin((x + y) * 0.11);
      RD::BColorPixel p;
      for (int c = 0; c < 3; ++c)
        p.channel[c] = static_cast<unsigned char>(std::clamp(int(v) + noise(rng) + 10 * c, 0, 255));
      img.set(x, y, p);
    }
  return img;
}

inline RD::BImage<RD::BColorPixel> uniformImage(int w, int h, unsigned char v) {
  RD::BImage<RD::BColorPixel> img(w, h);
  img.fill(RD::BColorPixel{{v, v, v}});
  return img;
}

// The blob t.write() gives, of t.size() bytes.
template <class T>
std::vector<uint8_t> blobOf(const T& t) {
  std::vector<uint8_t> blob(t.size());
  if (t.write(blob.data()) != blob.size()) blob.clear();
  return blob;
}

}  // namespace statest
