/*
 * Turns an image into squared Euclidean distances to its zero pixels, and marks the peaks of a
 * distance image. prepare seeds the distances and must run before transform, which replaces the
 * seeds column by column and then row by row. markDistancePeaks writes 255 into a marker image
 * that it also reads back while scanning, so which of several neighbouring peaks is marked depends
 * on the scan order.
 */
#include "slapsegm/DistanceTransform.h"

#include <algorithm>

#include "WorkingRect.h"

namespace Nuvx {

namespace {

constexpr int windowC = 23;
constexpr int halfC = windowC / 2;

}  // namespace

void XformEDT<ushort, float>::prepare() {
  distance.resize(source->width(), source->height());
  if (distance.data() == nullptr) return;
  const ushort* in = source->data();
  float* out = distance.data();
  for (int i = 0; i < distance.count(); ++i) out[i] = in[i] == 0 ? 0.0f : infinity;
}

// Lower envelope of parabolas: dA[q] becomes the smallest fA[p] + (q - p)^2 over p, in linear
// time. An fA of 0, infinity, infinity gives 0, 1, 4. fA is still read while dA is written, so the
// two must not overlap.
void XformEDT<ushort, float>::transform1D(const float* fA, float* dA, int nA) {
  if (nA <= 0) return;
  int* v = parabolaSitesM.data();
  float* z = boundariesM.data();
  int k = 0;
  v[0] = 0;
  z[0] = -infinity;
  z[1] = infinity;
  for (int q = 1; q < nA; ++q) {
    const float fq = fA[q] + float(q) * float(q);
    // Where the parabola of q meets the last one kept: two zeros at 0 and 4 meet at 16 / 8 = 2. If
    // that is at or left of z[k], the kept one is nowhere the lowest and is dropped.
    float s = (fq - (fA[v[k]] + float(v[k]) * float(v[k]))) / float(2 * q - 2 * v[k]);
    while (s <= z[k]) {
      --k;
      s = (fq - (fA[v[k]] + float(v[k]) * float(v[k]))) / float(2 * q - 2 * v[k]);
    }
    ++k;
    v[k] = q;
    z[k] = s;
    z[k + 1] = infinity;
  }
  k = 0;
  for (int q = 0; q < nA; ++q) {
    while (z[k + 1] < float(q)) ++k;
    const float dq = float(q - v[k]);
    dA[q] = fA[v[k]] + dq * dq;
  }
}

void XformEDT<ushort, float>::transform() {
  const int w = distance.width(), h = distance.height();
  if (distance.data() == nullptr || w <= 0 || h <= 0) return;
  const int n = std::max(w, h);
  std::vector<float> in(static_cast<std::size_t>(n)), out(static_cast<std::size_t>(n));
  parabolaSitesM.assign(std::size_t(n), 0);
  // One more boundary than sites, because z[k + 1] is written even when k is the last index.
  boundariesM.assign(std::size_t(n) + 1, 0.0f);
  for (int x = 0; x < w; ++x) {
    for (int y = 0; y < h; ++y) in[std::size_t(y)] = *distance.pixelAddress(x, y);
    transform1D(in.data(), out.data(), h);
    for (int y = 0; y < h; ++y) *distance.pixelAddress(x, y) = out[std::size_t(y)];
  }
  for (int y = 0; y < h; ++y) {
    float* row = distance.pixelAddress(0, y);
    // The row is both source and target, so transform1D needs this copy as its input.
    std::copy(row, row + w, in.begin());
    transform1D(in.data(), row, w);
  }
  parabolaSitesM.clear();
  boundariesM.clear();
}

// On the marker image, where markDistancePeaks calls it for an unmarked centre, this means that no
// mark lies within 11 pixels in x and y.
bool isWindowMaximum(int xA, int yA, const ImageT<ushort>& imageA) {
  const ushort centre = *imageA.pixelAddress(xA, yA);
  const int x0 = std::max(xA - halfC, 0), x1 = std::min(xA + halfC, imageA.width() - 1);
  const int y0 = std::max(yA - halfC, 0), y1 = std::min(yA + halfC, imageA.height() - 1);
  for (int y = y0; y <= y1; ++y) {
    const ushort* row = imageA.pixelAddress(0, y);
    for (int x = x0; x <= x1; ++x)
      if (row[x] > centre) return false;
  }
  return true;
}

namespace {

// No distance in the clipped window exceeds the centre's.
bool isLocalMaximum(int xA, int yA, const ImageT<float>& distanceA) {
  const float centre = *distanceA.pixelAddress(xA, yA);
  const int x0 = std::max(xA - halfC, 0), x1 = std::min(xA + halfC, distanceA.width() - 1);
  const int y0 = std::max(yA - halfC, 0), y1 = std::min(yA + halfC, distanceA.height() - 1);
  for (int y = y0; y <= y1; ++y) {
    const float* row = distanceA.pixelAddress(0, y);
    for (int x = x0; x <= x1; ++x)
      if (row[x] > centre) return false;
  }
  return true;
}

// Interior test: nothing greater, and no equal value already marked.
bool isInteriorPeak(int xA, int yA, const ImageT<float>& distanceA, const ImageT<ushort>& markersA) {
  // The window is not clipped, so the caller must stay 11 pixels from the edges. On a plateau of
  // equal values, one that is already marked stops the others in its window.
  const float centre = *distanceA.pixelAddress(xA, yA);
  for (int y = yA - halfC; y <= yA + halfC; ++y) {
    const float* row = distanceA.pixelAddress(0, y);
    const ushort* marks = markersA.pixelAddress(0, y);
    for (int x = xA - halfC; x <= xA + halfC; ++x)
      if (row[x] > centre || (row[x] == centre && marks[x] == 255)) return false;
  }
  return true;
}

}  // namespace

int markDistancePeaks(ImageT<ushort>& markersA, ImageT<float>& distanceA, ImageT<ushort>& labelsA) {
  const int w = labelsA.width(), h = labelsA.height();
  markersA.reshape(w, h);
  if (markersA.data() == nullptr) return 0;
  markersA.fill(0);
  // On a size mismatch the markers are left cleared and the count is 0.
  if (distanceA.width() != w || distanceA.height() != h) return 0;
  int marked = 0;
  // Interior: window positions over the distance image's ROI whose whole window lies inside.
  const auto r = slap_detail::workingRect(distanceA);
  for (int y = std::max(r.y0, halfC); y <= std::min(r.y1, h - 1 - halfC); ++y)
    for (int x = std::max(r.x0, halfC); x <= std::min(r.x1, w - 1 - halfC); ++x) {
      if (*labelsA.pixelAddress(x, y) == 0) continue;
      if (isInteriorPeak(x, y, distanceA, markersA)) {
        *markersA.pixelAddress(x, y) = 255;
        ++marked;
      }
    }
  // Border band 5 .. 10 pixels from the edges, window clipped.
  auto testBand = [&](int xA, int yA) {
    // Bands of a small image overlap: a pixel is tested and counted once.
    if (*labelsA.pixelAddress(xA, yA) == 0 || *markersA.pixelAddress(xA, yA) == 255) return;
    if (isLocalMaximum(xA, yA, distanceA) && isWindowMaximum(xA, yA, markersA)) {
      *markersA.pixelAddress(xA, yA) = 255;
      ++marked;
    }
  };
  auto bandRows = [&](int fromA, int toA) {
    for (int y = std::max(fromA, 0); y <= std::min(toA, h - 1); ++y)
      for (int x = 5; x <= w - 6; ++x) testBand(x, y);
  };
  // With h = 100 the full-width bands are rows 5 to 10 and 89 to 94, and the side columns cover
  // rows 11 to 88. The outer five pixels get no mark.
  bandRows(5, 10);
  bandRows(h - 11, h - 6);
  for (int y = 11; y <= h - 12; ++y) {
    for (int x = 5; x <= std::min(10, w - 1); ++x) testBand(x, y);
    for (int x = std::max(w - 11, 0); x <= w - 6; ++x) testBand(x, y);
  }
  return marked;
}

}  // namespace Nuvx
