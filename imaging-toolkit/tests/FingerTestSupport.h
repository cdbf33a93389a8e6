// Finger images for the segmenter tests: synthetic gratings in a
// finger-shaped disc, PGM reading, and the numpy ridge-period measure.
#pragma once

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "imaging-toolkit/FingerSegmentation.h"
#include "platform/testsupport.h"

namespace finger_testing {

struct Grey {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;
};

// Background 230; a grating of the period (pixels) across 30 degrees fills
// the ellipse centred at (cx, cy) with half-axes (ax, ay).
inline Grey fingerGrating(int widthA, int heightA, double periodA, double cxA, double cyA, double axA, double ayA) {
  Grey image{widthA, heightA, std::vector<std::uint8_t>(std::size_t(widthA) * std::size_t(heightA), 230)};
  const double c = std::cos(M_PI / 6), s = std::sin(M_PI / 6);
  for (int y = 0; y < heightA; ++y)
    for (int x = 0; x < widthA; ++x) {
      const double dx = (x - cxA) / axA, dy = (y - cyA) / ayA;
      if (dx * dx + dy * dy > 1.0) continue;
      image.pixels[std::size_t(y) * std::size_t(widthA) + std::size_t(x)] =
          std::uint8_t(128 + 90 * std::cos(2 * M_PI * (x * c + y * s) / periodA));
    }
  return image;
}

inline Grey readGreyPgm(const std::filesystem::path& pathA) {
  platform::testsupport::PgmImage pgm = platform::testsupport::readPgm(pathA);
  return Grey{pgm.width, pgm.height, std::move(pgm.pixels)};
}

// The segmenter's result, owned.
struct Result {
  std::unique_ptr<std::uint8_t[]> pixels;
  int width = 0;
  int height = 0;
};

inline Result segment(const Grey& imageA, float resolutionA, int methodA, int wordA,
                      std::uint8_t* handedInA = nullptr, int slotWidthA = 0, int slotHeightA = 0) {
  std::uint8_t* out = handedInA;
  int width = slotWidthA, height = slotHeightA;
  EXPECT_EQ(1, imgtk::segmentFingerImage(imageA.pixels.data(), imageA.width, imageA.height, resolutionA, &out, &width,
                                         &height, methodA, wordA, 0, nullptr));
  Result result;
  result.pixels.reset(out);
  result.width = width;
  result.height = height;
  return result;
}

// numpy measures per image "w h path": the textured area's centroid (local 9 x 9 deviation above half its 95th percentile) (x, y),
// the ridge period of the 64 x 64 patch there (Hann-windowed 64-point FFT,
// power-weighted radius of the peak region) and the median period of the
// textured 64 x 64 blocks.
inline const char* periodMeasureC = R"(
import sys
import numpy as np
from scipy import ndimage

N = 64
yy, xx = np.mgrid[-N // 2:N // 2, -N // 2:N // 2]
radius = np.hypot(xx, yy)
window = np.outer(np.hanning(N), np.hanning(N))

def period(patch):
    p = patch - patch.mean()
    power = np.fft.fftshift(np.abs(np.fft.fft2(p * window)) ** 2)
    power[radius < 2] = 0
    peak = power >= 0.5 * power.max()
    return N / ((radius[peak] * power[peak]).sum() / power[peak].sum())

for line in sys.stdin:
    w, h, path = line.split()
    w, h = int(w), int(h)
    a = np.fromfile(path, np.uint8).reshape(h, w).astype(np.float64)
    m = ndimage.uniform_filter(a, 9)
    sd = np.sqrt(np.maximum(ndimage.uniform_filter(a * a, 9) - m * m, 0))
    textured = sd > 0.5 * np.percentile(sd, 95)
    ys, xs = np.nonzero(textured)
    cx, cy = xs.mean(), ys.mean()
    x0 = int(min(max(round(cx) - N // 2, 0), w - N))
    y0 = int(min(max(round(cy) - N // 2, 0), h - N))
    blocks = [period(a[y:y + N, x:x + N]) for y in range(0, h - N + 1, N) for x in range(0, w - N + 1, N)
              if textured[y:y + N, x:x + N].mean() > 0.9]
    print(cx, cy, period(a[y0:y0 + N, x0:x0 + N]), np.median(blocks) if blocks else 0)
)";

}  // namespace finger_testing
