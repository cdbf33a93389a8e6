#include "recognition/ByteImageResize.h"

#include "rd/BCanonicalFace.h"
#include "rd/BError.h"

#include <algorithm>
#include <cmath>

#include <vector>

namespace RD {

void reduceByteImage(const uchar* source, int sourceWidth, int sourceHeight, uchar* target, int targetWidth,
                     int targetHeight, float s, float startX, float startY) {
  if (s < 1.0f || targetWidth <= 0 || targetHeight <= 0) return;
  std::vector<float> area(static_cast<size_t>(targetWidth) * targetHeight);
  shrinkRegion(source, sourceWidth, sourceHeight, area.data(), targetWidth, targetHeight, s, startX, startY);
  for (size_t i = 0; i < area.size(); ++i) target[i] = static_cast<uchar>(static_cast<int>(area[i]));
}

namespace {

// Spreads each of the n input values (stride inStride) over the 1/s output
// values it covers (stride outStride); Add receives (index, weight * value).
template <class Add>
void spread(const float* in, int n, int inStride, int outCount, float s, Add add) {
  std::vector<float> weights;
  std::vector<int> runs;
  // One more than the outputs: the table counts the pixel the last input shares.
  areaWeights(weights, runs, outCount + 1, n, 1.0f / s, 0.0f);
  int k = 0;
  for (size_t j = 0; j < runs.size() && k < outCount; ++j) {
    const float v = in[j * inStride];
    add(k, (1.0f - weights[j]) * v);
    ++k;
    for (int r = 0; r < runs[j] && k < outCount; ++r, ++k) add(k, v);
    // Where the outputs run out the table's last weight exceeds 1 (it holds
    // what no further output takes); an output pixel takes at most the value.
    if (k < outCount) add(k, std::min(weights[j + 1], 1.0f) * v);
  }
}

}  // namespace

void enlargeByteImage(const uchar* source, int sourceWidth, int sourceHeight, uchar* target, int targetWidth,
                      int targetHeight, float s) {
  if (s > 1.0f || s <= 0.0f || targetWidth <= 0 || targetHeight <= 0 || sourceWidth <= 0 || sourceHeight <= 0) return;
  std::vector<float> rows(static_cast<size_t>(targetWidth) * sourceHeight, 0.0f);
  std::vector<float> line(static_cast<size_t>(sourceWidth));
  for (int y = 0; y < sourceHeight; ++y) {
    for (int x = 0; x < sourceWidth; ++x) line[x] = source[static_cast<size_t>(y) * sourceWidth + x];
    float* out = rows.data() + static_cast<size_t>(y) * targetWidth;
    spread(line.data(), sourceWidth, 1, targetWidth, s, [out](int k, float v) { out[k] += v; });
  }
  std::vector<int> column(static_cast<size_t>(targetHeight));
  for (int x = 0; x < targetWidth; ++x) {
    std::fill(column.begin(), column.end(), 0);
    spread(rows.data() + x, sourceHeight, targetWidth, targetHeight, s,
           [&column](int k, float v) { column[k] += static_cast<int>(v); });
    for (int y = 0; y < targetHeight; ++y) target[static_cast<size_t>(y) * targetWidth + x] = static_cast<uchar>(std::min(column[y], 255));
  }
}

BImage<uchar> resizeByteImage(const BImage<uchar>& source, float x) {
  if (!(x > 0.0f) || std::isinf(x)) throwText("Bad resize factor %g in resizeByteImage\n", static_cast<double>(x));
  // Sizes in double: 200 / (1 / 1.035f) is 206.99999, not the float 207.
  BImage<uchar> out(static_cast<int>(source.width() / static_cast<double>(x)),
                    static_cast<int>(source.height() / static_cast<double>(x)));
  if (out.count() == 0) return out;
  out.fill(0);
  if (x >= 1.0f)
    reduceByteImage(source.data(), source.width(), source.height(), out.data(), out.width(), out.height(), x, 0, 0);
  else
    enlargeByteImage(source.data(), source.width(), source.height(), out.data(), out.width(), out.height(), x);
  return out;
}

}  // namespace RD
