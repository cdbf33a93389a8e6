#include "face/tracking/TrackerPatch.h"

#include <algorithm>

#include "face/tracking/TrackerHelpers.h"

namespace Calder {

namespace {

// Template column j / row i measured from the template centre.
int TemplateX(int j, int w) { return j + 1 - (w >> 1); }
int TemplateY(int i, int h) { return i + 1 - (h >> 1); }

struct Affine {
  int32_t tx, ty, a11, a12, a21, a22;
  explicit Affine(const MatInt& a, int col = 0)
      : tx(a[0][col]), ty(a[1][col]), a11(a[2][col]), a12(a[3][col]), a21(a[4][col]), a22(a[5][col]) {}
  int32_t X(int x, int y) const { return tx + a11 * x + a12 * y; }
  int32_t Y(int x, int y) const { return ty + a21 * x + a22 * y; }
};

uint32_t Bilinear(uint32_t p00, uint32_t p01, uint32_t p10, uint32_t p11, uint32_t fx, uint32_t fy) {
  const uint32_t value = (p01 * fx + p00 * (1024 - fx)) * (1024 - fy) + (p11 * fx + p10 * (1024 - fx)) * fy;
  return static_cast<uint32_t>(static_cast<int32_t>(value) >> 10);
}

template <typename Read>
int32_t Interpolate(int32_t x, int32_t y, Read read) {
  const int x0 = x >> 10, y0 = y >> 10;
  const uint32_t fx = static_cast<uint32_t>(x) & 1023u, fy = static_cast<uint32_t>(y) & 1023u;
  return static_cast<int32_t>(Bilinear(read(x0, y0), read(x0 + 1, y0), read(x0, y0 + 1), read(x0 + 1, y0 + 1), fx, fy));
}

auto PlaneReader(const MatInt& plane) {
  return [&plane](int x, int y) -> uint32_t {
    if (x < 0 || x >= plane.cols_ || y < 0 || y >= plane.rows_) return 0;
    return static_cast<uint32_t>(plane[y][x]);
  };
}

auto GrayReader(const TrackerGrayImage& image) {
  return [&image](int x, int y) -> uint32_t {
    if (x < 0 || x >= image.width || y < 0 || y >= image.height) return 0;
    return image.pixels[int64_t{y} * image.width + x];
  };
}

template <typename Sample>
int32_t PatchValue(const Affine& a, int i, int j, TemplateSize size, Sample sample) {
  const int x = TemplateX(j, size.width), y = TemplateY(i, size.height);
  return sample(a.X(x, y) - 1, a.Y(x, y) - 1) >> 10;
}

template <typename Sample>
MatInt WarpOne(TemplateSize size, const MatInt& affine, Sample sample) {
  const Affine a(affine);
  MatInt patch(size.height, size.width);
  for (int i = 0; i < size.height; ++i)
    for (int j = 0; j < size.width; ++j) patch[i][j] = PatchValue(a, i, j, size, sample);
  return patch;
}

template <typename Sample>
std::unique_ptr<Mat3D> WarpAll(TemplateSize size, const MatInt& affine, Sample sample) {
  auto patches = std::make_unique<Mat3D>(size.height, size.width, affine.cols_);
  for (int k = 0; k < affine.cols_; ++k) {
    const Affine a(affine, k);
    for (int i = 0; i < size.height; ++i)
      for (int j = 0; j < size.width; ++j) (*patches)[i][j][k] = PatchValue(a, i, j, size, sample);
  }
  return patches;
}

// Corners 0..3 (top-left, top-right, bottom-right, bottom-left) mapped and
// shifted to whole pixels.
void MapCorners(TemplateSize size, const Affine& a, int32_t xs[4], int32_t ys[4]) {
  const int hw = size.width >> 1, hh = size.height >> 1;
  const int cx[4] = {-hw, hw, hw, -hw}, cy[4] = {-hh, -hh, hh, hh};
  for (int c = 0; c < 4; ++c) {
    xs[c] = a.X(cx[c], cy[c]) >> 10;
    ys[c] = a.Y(cx[c], cy[c]) >> 10;
  }
}

}  // namespace

MatInt affineParamsToMatrix(const MatFloat& states) {
  TRACKER_ASSERT(states.rows_ == 5);
  MatInt result(6, states.cols_);
  for (int k = 0; k < states.cols_; ++k) {
    const int32_t s = static_cast<int32_t>(states[2][k]);
    const int32_t r = static_cast<int32_t>(states[4][k]);
    const int32_t d = static_cast<int32_t>(states[3][k]) >> 10;
    const int32_t S = sin1024(d), C = cos1024(d);
    const int32_t sr = (s * r) >> 10;
    result[0][k] = static_cast<int32_t>(states[0][k]);
    result[1][k] = static_cast<int32_t>(states[1][k]);
    result[2][k] = (s * C) >> 10;
    result[3][k] = -(sr * S) >> 10;
    result[4][k] = (s * S) >> 10;
    result[5][k] = (sr * C) >> 10;
  }
  return result;
}

int32_t interpolateQ10(int32_t x, int32_t y, const MatInt& plane) { return Interpolate(x, y, PlaneReader(plane)); }

int32_t interpolateQ10Gray(int32_t x, int32_t y, const TrackerGrayImage& image) {
  return Interpolate(x, y, GrayReader(image));
}

MatInt warpPatch(TemplateSize size, const MatInt& plane, const MatInt& affine) {
  return WarpOne(size, affine, [&plane](int32_t x, int32_t y) { return interpolateQ10(x, y, plane); });
}

MatInt warpPatchGray(TemplateSize size, const TrackerGrayImage& image, const MatInt& affine) {
  return WarpOne(size, affine, [&image](int32_t x, int32_t y) { return interpolateQ10Gray(x, y, image); });
}

std::unique_ptr<Mat3D> warpPatches(TemplateSize size, const MatInt& plane, const MatInt& affine) {
  return WarpAll(size, affine, [&plane](int32_t x, int32_t y) { return interpolateQ10(x, y, plane); });
}

std::unique_ptr<Mat3D> warpPatchesGray(TemplateSize size, const TrackerGrayImage& image, const MatInt& affine) {
  return WarpAll(size, affine, [&image](int32_t x, int32_t y) { return interpolateQ10Gray(x, y, image); });
}

void trackedBoxCenter(TemplateSize size, const MatInt& affine, MatInt& corners, int32_t center[2]) {
  int32_t xs[4], ys[4];
  MapCorners(size, Affine(affine), xs, ys);
  corners.resize(2, 5);
  for (int c = 0; c < 5; ++c) {
    corners[0][c] = xs[c % 4];
    corners[1][c] = ys[c % 4];
  }
  center[0] = (xs[0] + xs[1] + xs[2] + xs[3]) / 4;
  center[1] = (ys[0] + ys[1] + ys[2] + ys[3]) / 4;
}

bool boxLeavesImage(TemplateSize size, int imageWidth, int imageHeight, const MatFloat& estimate) {
  int32_t xs[4], ys[4];
  MapCorners(size, Affine(affineParamsToMatrix(estimate)), xs, ys);
  const int32_t left = std::min(xs[0], xs[3]), right = std::max(xs[1], xs[2]);
  const int32_t top = std::min(ys[0], ys[1]), bottom = std::max(ys[2], ys[3]);
  const bool inside = left > 1 && right < imageWidth - 2 && top > 1 && bottom < imageHeight - 2;
  return !inside;
}

}  // namespace Calder
