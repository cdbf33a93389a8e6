// Near-copies of a photo for the face tests: mirrored, turned about the
// middle and scaled, each with the map that moves a marked point of the
// photo to its place in the copy. Pixels are RGB, read and loaded through
// the C interface.
#pragma once

#include "CorvanaBridge.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

namespace photocopies {

struct Rgb {
  int width = 0, height = 0;
  std::vector<unsigned char> bytes;  // rows packed, 3 bytes a pixel
};

// The photo's pixels; throws std::runtime_error naming the file when it cannot be read.
inline Rgb readRgb(const std::filesystem::path& fileA) {
  CvbImageHandle image = cvbCreateImage();
  CvbBlobHandle blob = cvbCreateBlob();
  Rgb out;
  const unsigned char* data = nullptr;
  int size = 0;
  const bool ok = cvbImageRead(image, fileA.c_str()) && cvbImageGetWidth(image, &out.width) &&
                  cvbImageGetHeight(image, &out.height) && cvbImageGetRgbBlob(image, &blob) &&
                  cvbBlobGetDataPointer(blob, &data, &size) && size == out.width * out.height * 3;
  if (ok) out.bytes.assign(data, data + size);
  cvbDestroyBlob(&blob);
  cvbDestroyImage(&image);
  if (!ok) throw std::runtime_error("cannot read the photo " + fileA.string());
  return out;
}

// An image handle holding the pixels (the caller destroys it).
inline CvbImageHandle imageOf(const Rgb& rgbA) {
  CvbImageHandle image = cvbCreateImage();
  if (!cvbImageLoadRaw(image, rgbA.bytes.data(), rgbA.width, rgbA.height, 1, 0))
    throw std::runtime_error("cannot load a " + std::to_string(rgbA.width) + " x " + std::to_string(rgbA.height) +
                             " copy");
  return image;
}

struct Point {
  float x = 0, y = 0;
};

// A copy: mirrored left to right, then turned by degrees (clockwise on the
// screen) about the middle on a canvas of the same size, then scaled. Points
// are pixel centres.
struct Copy {
  const char* name;
  bool mirrored;
  float degrees;
  float scale;

  // Where a point of the photo (widthA x heightA) lies in the copy.
  Point map(Point pA, int widthA, int heightA) const {
    if (mirrored) pA.x = float(widthA - 1) - pA.x;
    const float cx = float(widthA - 1) / 2, cy = float(heightA - 1) / 2;
    const float a = degrees * float(std::numbers::pi) / 180.0f, c = std::cos(a), s = std::sin(a);
    const float dx = pA.x - cx, dy = pA.y - cy;
    Point turned{cx + c * dx - s * dy, cy + s * dx + c * dy};
    const float sx = float(scaledSide(widthA)) / float(widthA), sy = float(scaledSide(heightA)) / float(heightA);
    return {(turned.x + 0.5f) * sx - 0.5f, (turned.y + 0.5f) * sy - 0.5f};
  }
  int scaledSide(int sideA) const { return std::max(1, int(std::lround(float(sideA) * scale))); }

  // The copy's pixels: each sampled bilinearly at its place in the photo
  // (the photo's edge repeated beyond it); a reduction first averages the
  // photo over the reduction's footprint.
  Rgb of(const Rgb& photoA) const {
    const int w = photoA.width, h = photoA.height, ow = scaledSide(w), oh = scaledSide(h);
    const float cx = float(w - 1) / 2, cy = float(h - 1) / 2;
    const float a = degrees * float(std::numbers::pi) / 180.0f, c = std::cos(a), s = std::sin(a);
    const float sx = float(ow) / float(w), sy = float(oh) / float(h);
    const Rgb& source = scale < 1.0f ? boxBlurred(photoA, 1.0f / scale) : photoA;
    Rgb out{ow, oh, std::vector<unsigned char>(std::size_t(ow) * std::size_t(oh) * 3)};
    for (int y = 0; y < oh; ++y)
      for (int x = 0; x < ow; ++x) {
        // Back through the scale, the turn and the mirror.
        const float tx = (float(x) + 0.5f) / sx - 0.5f - cx, ty = (float(y) + 0.5f) / sy - 0.5f - cy;
        float px = cx + c * tx + s * ty;
        const float py = cy - s * tx + c * ty;
        if (mirrored) px = float(w - 1) - px;
        sample(source, px, py, &out.bytes[(std::size_t(y) * std::size_t(ow) + std::size_t(x)) * 3]);
      }
    return out;
  }

private:
  static void sample(const Rgb& rgbA, float xA, float yA, unsigned char* outA) {
    xA = std::clamp(xA, 0.0f, float(rgbA.width - 1));
    yA = std::clamp(yA, 0.0f, float(rgbA.height - 1));
    const int x0 = int(xA), y0 = int(yA);
    const int x1 = std::min(x0 + 1, rgbA.width - 1), y1 = std::min(y0 + 1, rgbA.height - 1);
    const float fx = xA - float(x0), fy = yA - float(y0);
    const auto at = [&](int xB, int yB, int kB) {
      return float(rgbA.bytes[(std::size_t(yB) * std::size_t(rgbA.width) + std::size_t(xB)) * 3 + std::size_t(kB)]);
    };
    for (int k = 0; k < 3; ++k) {
      const float v = (1 - fy) * ((1 - fx) * at(x0, y0, k) + fx * at(x1, y0, k)) +
                      fy * ((1 - fx) * at(x0, y1, k) + fx * at(x1, y1, k));
      outA[k] = (unsigned char)(std::clamp(std::lround(v), 0L, 255L));
    }
  }
  // A box average about each pixel, as wide as one copy pixel in the photo.
  static const Rgb& boxBlurred(const Rgb& rgbA, float widthA) {
    thread_local Rgb blurred;
    const int r = std::max(0, int(std::lround((widthA - 1.0f) / 2.0f)));
    blurred = rgbA;
    if (r == 0) return blurred;
    const Rgb rows = boxAlong(rgbA, r, 1, 0);
    blurred = boxAlong(rows, r, 0, 1);
    return blurred;
  }
  // The mean of the 2 rA + 1 pixels about each pixel along (dxA, dyA), the edge repeated.
  static Rgb boxAlong(const Rgb& rgbA, int rA, int dxA, int dyA) {
    Rgb out = rgbA;
    const auto at = [&](int xB, int yB, int kB) {
      xB = std::clamp(xB, 0, rgbA.width - 1), yB = std::clamp(yB, 0, rgbA.height - 1);
      return int(rgbA.bytes[(std::size_t(yB) * std::size_t(rgbA.width) + std::size_t(xB)) * 3 + std::size_t(kB)]);
    };
    const int n = 2 * rA + 1;
    for (int y = 0; y < rgbA.height; ++y)
      for (int x = 0; x < rgbA.width; ++x)
        for (int k = 0; k < 3; ++k) {
          int sum = 0;
          for (int d = -rA; d <= rA; ++d) sum += at(x + d * dxA, y + d * dyA, k);
          out.bytes[(std::size_t(y) * std::size_t(rgbA.width) + std::size_t(x)) * 3 + std::size_t(k)] =
              (unsigned char)((sum + n / 2) / n);
        }
    return out;
  }
};

// The family the face tests hold every photo to: the photo, its mirror,
// turned 5 degrees either way, scaled 0.8 and 1.25.
inline const std::vector<Copy>& family() {
  static const std::vector<Copy> copies = {{"as it is", false, 0.0f, 1.0f},  {"mirrored", true, 0.0f, 1.0f},
                                           {"turned +5", false, 5.0f, 1.0f}, {"turned -5", false, -5.0f, 1.0f},
                                           {"scaled 0.8", false, 0.0f, 0.8f}, {"scaled 1.25", false, 0.0f, 1.25f}};
  return copies;
}

}  // namespace photocopies
