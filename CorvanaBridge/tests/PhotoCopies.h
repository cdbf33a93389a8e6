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

// What a turned copy shows beyond the photo's edge.
enum class Fill { edge, white, black };

// A copy: mirrored left to right, then turned by degrees (clockwise on the
// screen) about the middle, then scaled. The turned photo lies on a canvas
// of its own size, or with grown on one that holds all of it; beyond the
// photo the canvas repeats its edge or is filled white or black. Points are
// pixel centres.
struct Copy {
  const char* name;
  bool mirrored;
  float degrees;
  float scale;
  Fill fill = Fill::edge;
  bool grown = false;

  // Where a point of the photo (widthA x heightA) lies in the copy.
  Point map(Point pA, int widthA, int heightA) const {
    if (mirrored) pA.x = float(widthA - 1) - pA.x;
    const float cx = float(widthA - 1) / 2, cy = float(heightA - 1) / 2;
    const float a = radians(), c = std::cos(a), s = std::sin(a);
    const float dx = pA.x - cx, dy = pA.y - cy;
    const int tw = canvasWidth(widthA, heightA), th = canvasHeight(widthA, heightA);
    const Point turned{float(tw - 1) / 2 + c * dx - s * dy, float(th - 1) / 2 + s * dx + c * dy};
    const float sx = float(scaledSide(tw)) / float(tw), sy = float(scaledSide(th)) / float(th);
    return {(turned.x + 0.5f) * sx - 0.5f, (turned.y + 0.5f) * sy - 0.5f};
  }
  int scaledSide(int sideA) const { return std::max(1, int(std::lround(float(sideA) * scale))); }

  // The copy's pixels: each sampled bilinearly at its place in the photo; a
  // reduction first averages the photo over the reduction's footprint.
  Rgb of(const Rgb& photoA) const {
    const int w = photoA.width, h = photoA.height;
    const int tw = canvasWidth(w, h), th = canvasHeight(w, h), ow = scaledSide(tw), oh = scaledSide(th);
    const float cx = float(w - 1) / 2, cy = float(h - 1) / 2, tcx = float(tw - 1) / 2, tcy = float(th - 1) / 2;
    const float a = radians(), c = std::cos(a), s = std::sin(a);
    const float sx = float(ow) / float(tw), sy = float(oh) / float(th);
    const Rgb& source = scale < 1.0f ? boxBlurred(photoA, 1.0f / scale) : photoA;
    Rgb out{ow, oh, std::vector<unsigned char>(std::size_t(ow) * std::size_t(oh) * 3)};
    for (int y = 0; y < oh; ++y)
      for (int x = 0; x < ow; ++x) {
        // Back through the scale, the turn and the mirror.
        const float tx = (float(x) + 0.5f) / sx - 0.5f - tcx, ty = (float(y) + 0.5f) / sy - 0.5f - tcy;
        float px = cx + c * tx + s * ty;
        const float py = cy - s * tx + c * ty;
        if (mirrored) px = float(w - 1) - px;
        sample(source, px, py, &out.bytes[(std::size_t(y) * std::size_t(ow) + std::size_t(x)) * 3]);
      }
    return out;
  }

private:
  float radians() const { return degrees * float(std::numbers::pi) / 180.0f; }
  // The canvas before scaling: the photo's own size, or grown to the turned photo's bounds.
  int canvasWidth(int widthA, int heightA) const {
    if (!grown) return widthA;
    return int(std::ceil(std::abs(std::cos(radians())) * float(widthA) + std::abs(std::sin(radians())) * float(heightA) - 1e-3f));
  }
  int canvasHeight(int widthA, int heightA) const {
    if (!grown) return heightA;
    return int(std::ceil(std::abs(std::sin(radians())) * float(widthA) + std::abs(std::cos(radians())) * float(heightA) - 1e-3f));
  }
  // The photo at (xA, yA), bilinear; a tap beyond the edge takes the edge's
  // pixel or the fill.
  void sample(const Rgb& rgbA, float xA, float yA, unsigned char* outA) const {
    const int x0 = int(std::floor(xA)), y0 = int(std::floor(yA));
    const float fx = xA - float(x0), fy = yA - float(y0);
    const float filled = fill == Fill::white ? 255.0f : 0.0f;
    const auto at = [&](int xB, int yB, int kB) {
      if (fill != Fill::edge && (xB < 0 || yB < 0 || xB >= rgbA.width || yB >= rgbA.height)) return filled;
      xB = std::clamp(xB, 0, rgbA.width - 1), yB = std::clamp(yB, 0, rgbA.height - 1);
      return float(rgbA.bytes[(std::size_t(yB) * std::size_t(rgbA.width) + std::size_t(xB)) * 3 + std::size_t(kB)]);
    };
    for (int k = 0; k < 3; ++k) {
      const float v = (1 - fy) * ((1 - fx) * at(x0, y0, k) + fx * at(x0 + 1, y0, k)) +
                      fy * ((1 - fx) * at(x0, y0 + 1, k) + fx * at(x0 + 1, y0 + 1, k));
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

// Turned 5 degrees either way on a canvas grown to hold the whole photo,
// filled white or black, as a scanner or a cropping tool gives.
inline const std::vector<Copy>& filledFamily() {
  static const std::vector<Copy> copies = {
      {"turned +5 on white", false, 5.0f, 1.0f, Fill::white, true},
      {"turned -5 on white", false, -5.0f, 1.0f, Fill::white, true},
      {"turned +5 on black", false, 5.0f, 1.0f, Fill::black, true},
      {"turned -5 on black", false, -5.0f, 1.0f, Fill::black, true}};
  return copies;
}

}  // namespace photocopies
