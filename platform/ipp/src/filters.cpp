/*
 * Filters image regions with a sliding window: box mean, per-channel median, 5 x 5 vector median
 * and convolution. The mean and median entry points go through Unaliased, which may swap the
 * source for a copy, and then into a filter that validates its arguments with CheckWindow before
 * touching pixels. These filters read real image pixels around the source rectangle and fail if
 * the window would leave the image. Convolution instead takes everything outside the rectangle as
 * zero and collects its output in a buffer before writing.
 */
#include "platform/ipp/filters.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <immintrin.h>
#include <limits>
#include <vector>

#include "loops.h"

namespace platform::ipp {
namespace {

// Checks a window filter's arguments; on success `window` is the source area it reads.
template <class T>
IppStatus CheckWindow(View<const T> src, View<T> dst, IppiSize mask, IppiPoint anchor) {
  if (IppStatus s = detail::CheckAll(src, dst); s != kOk) return s;
  if (!detail::SameSize(src.rect, dst.rect) || src.image.channels != dst.image.channels) return kErrSizeMismatch;
  if (mask.width < 1 || mask.height < 1 || mask.width > 1024 || mask.height > 1024) return kErrSize;
  if (anchor.x < 0 || anchor.y < 0 || anchor.x >= mask.width || anchor.y >= mask.height) return kErrBadArgument;
  // An empty region succeeds before the border test, so its position relative to the image edge
  // does not matter.
  if (src.width() == 0 || src.height() == 0) return kOk;
  // The area read starts `anchor` pixels before the region and is mask - 1 pixels larger. A region
  // at x = 2 of width 10 with a mask 5 wide anchored at 2 reads columns 0 to 13, so the image must
  // be at least 14 wide.
  std::int64_t left = std::int64_t(src.rect.x) - anchor.x, top = std::int64_t(src.rect.y) - anchor.y;
  if (left < 0 || top < 0 || left + src.width() + mask.width - 1 > src.image.size.width ||
      top + src.height() + mask.height - 1 > src.image.size.height)
    return kErrRegion;
  return kOk;
}

// The source pixel under the window's top-left corner for output (x, y), channel c.
template <class T>
const T* WindowOrigin(const View<const T>& src, IppiPoint anchor, int x, int y) {
  // Works from the image's first byte, not the region's, because the corner may lie left of or
  // above the region. REQUIRES: CheckWindow has accepted the arguments.
  const auto* base = reinterpret_cast<const std::uint8_t*>(src.image.data);
  std::int64_t row = std::int64_t(src.rect.y) + y - anchor.y, col = std::int64_t(src.rect.x) + x - anchor.x;
  return reinterpret_cast<const T*>(base + row * src.image.stepBytes) + col * src.image.channels;
}

template <class T>
T FromDouble(double v) {
  // Clamps before the cast, since converting an out-of-range double to an integer is undefined. In
  // the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
  if constexpr (std::is_integral_v<T>)
    return static_cast<T>(std::clamp(std::nearbyint(v), double(std::numeric_limits<T>::lowest()),
                                     double(std::numeric_limits<T>::max())));
  else
    return static_cast<T>(v);
}

// Adds the row `add` to the column sums and takes `sub` away.
template <class T>
void SlideColumns(double* columns, const T* add, const T* sub, int n) {
  for (int i = 0; i < n; ++i) columns[i] += double(add[i]) - double(sub[i]);
}

// The target attribute compiles this one function for AVX2 whatever the rest is built for, so it
// may be called only after the processor check in Slide. Each lane subtracts and then adds in
// double, as the scalar loop does.
__attribute__((target("avx2"))) void SlideColumnsAvx2(double* columns, const float* add, const float* sub, int n) {
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    __m256d d = _mm256_sub_pd(_mm256_cvtps_pd(_mm_loadu_ps(add + i)), _mm256_cvtps_pd(_mm_loadu_ps(sub + i)));
    _mm256_storeu_pd(columns + i, _mm256_add_pd(_mm256_loadu_pd(columns + i), d));
  }
  // The last n % 4 columns, which do not fill a vector.
  SlideColumns(columns + i, add + i, sub + i, n - i);
}

void Slide(double* columns, const float* add, const float* sub, int n) {
  // The processor is queried on the first call only; later calls reuse the answer.
  static const bool avx2 = __builtin_cpu_supports("avx2");
  avx2 ? SlideColumnsAvx2(columns, add, sub, n) : SlideColumns(columns, add, sub, n);
}
void Slide(double* columns, const std::uint8_t* add, const std::uint8_t* sub, int n) {
  SlideColumns(columns, add, sub, n);
}

// out[x c + k] = scale * sum of columns[(x + i) c + k] over i < maskWidth. The row is cut into four
// stretches whose running sums advance side by side, so their additions overlap in the pipeline.
template <class T>
void SumAlongRow(const double* columns, int channels, int width, int maskWidth, double scale, T* out) {
  // For width 10 the quarter is 2, so stretches start at outputs 0, 2, 4 and 6, and the last one
  // runs on to output 9.
  const int quarter = width / 4, c = channels;
  for (int k = 0; k < c; ++k) {
    const double* col = columns + k;
    T* o = out + k;
    // Adds up a full window and writes its output. The returned sum seeds the running sum of the
    // stretch that starts there.
    auto windowAt = [&](int x) {
      double sum = 0;
      for (int i = 0; i < maskWidth; ++i) sum += col[(x + i) * c];
      o[x * c] = FromDouble<T>(sum * scale);
      return sum;
    };
    // The last stretch also takes the width % 4 leftover outputs.
    const int last = 3 * quarter;
    // Below width 4 the quarter is 0 and `last` is 0, so this stretch alone covers the row and the
    // other three sums stay unused.
    double s0 = 0, s1 = 0, s2 = 0, s3 = windowAt(last);
    if (quarter > 0) s0 = windowAt(0), s1 = windowAt(quarter), s2 = windowAt(2 * quarter);
    // `lead` is the distance from the column leaving a window to the one entering it; `q` is the
    // distance between stretches. Both count values, not pixels.
    const std::ptrdiff_t lead = std::ptrdiff_t(maskWidth) * c, q = std::ptrdiff_t(quarter) * c;
    const double* gone = col;  // the column leaving stretch 0's window
    T* at = o + c;             // stretch 0's output
    // Output 0 of each stretch came from windowAt, so t starts at 1. At step t `gone` points at
    // column t - 1, the one output t no longer covers, and gone[lead] at column t - 1 + maskWidth,
    // which it newly covers.
    for (int t = 1; t < quarter; ++t, gone += c, at += c) {
      s0 += gone[lead] - gone[0];
      s1 += gone[q + lead] - gone[q];
      s2 += gone[2 * q + lead] - gone[2 * q];
      s3 += gone[3 * q + lead] - gone[3 * q];
      at[0] = FromDouble<T>(s0 * scale);
      at[q] = FromDouble<T>(s1 * scale);
      at[2 * q] = FromDouble<T>(s2 * scale);
      at[3 * q] = FromDouble<T>(s3 * scale);
    }
    // Continues s3 after the outputs the four-way loop wrote: 8 and 9 for width 10. The max skips
    // output `last`, already written by windowAt, when the quarter is 0; width 3 thus starts at 1.
    for (int x = last + std::max(quarter, 1); x < width; ++x) {
      s3 += col[(x + maskWidth - 1) * c] - col[(x - 1) * c];
      o[x * c] = FromDouble<T>(s3 * scale);
    }
  }
}

// Column sums in double slide down the rows; each output row then sums its window along them.
template <class T>
IppStatus Box(View<const T> src, View<T> dst, IppiSize mask, IppiPoint anchor) {
  if (IppStatus s = CheckWindow(src, dst, mask, anchor); s != kOk) return s;
  if (src.width() == 0 || src.height() == 0) return kOk;
  // Column sums are needed for every pixel some window touches: width 10 with a mask 5 wide and
  // three channels needs 14 * 3 = 42 values.
  const int c = src.image.channels, span = (src.width() + mask.width - 1) * c;
  const double scale = 1.0 / (double(mask.width) * mask.height);
  const auto step = src.image.stepBytes;
  std::vector<double> columns(static_cast<std::size_t>(span), 0.0);
  auto rowAt = [&](int y) { return WindowOrigin(src, anchor, 0, y); };
  // Steps in bytes from a row pointer; `rows` may be negative, as when the row just above the
  // window is fetched.
  auto below = [&](const T* row, std::int64_t rows) {
    return reinterpret_cast<const T*>(reinterpret_cast<const std::uint8_t*>(row) + rows * step);
  };
  // Sums the first window's rows in full. Later rows only adjust these sums, so they must be
  // complete before the output loop starts.
  for (int j = 0; j < mask.height; ++j) {
    const T* row = below(rowAt(0), j);
    for (int i = 0; i < span; ++i) columns[i] += row[i];
  }
  for (int y = 0; y < src.height(); ++y) {
    // Moving down one row brings in the window's new bottom row and drops the row just above its
    // top. For 8-bit pixels the sums are whole numbers far below 2^53, so sliding adds no rounding
    // error.
    if (y > 0) Slide(columns.data(), below(rowAt(y), mask.height - 1), below(rowAt(y), -1), span);
    SumAlongRow(columns.data(), c, src.width(), mask.width, scale, dst.row(y));
  }
  return kOk;
}

template <class T>
IppStatus MedianOf(View<const T> src, View<T> dst, IppiSize mask, IppiPoint anchor) {
  if (IppStatus s = CheckWindow(src, dst, mask, anchor); s != kOk) return s;
  const int c = src.image.channels;
  // One buffer serves all pixels and channels. nth_element reorders it, so it is refilled from the
  // source for each of them.
  std::vector<T> window(static_cast<std::size_t>(mask.width) * mask.height);
  for (int y = 0; y < src.height(); ++y) {
    T* out = dst.row(y);
    for (int x = 0; x < src.width(); ++x) {
      const auto* origin = reinterpret_cast<const std::uint8_t*>(WindowOrigin(src, anchor, x, y));
      for (int k = 0; k < c; ++k) {
        std::size_t n = 0;
        for (int j = 0; j < mask.height; ++j) {
          const T* row = reinterpret_cast<const T*>(origin + std::int64_t(j) * src.image.stepBytes);
          for (int i = 0; i < mask.width; ++i) window[n++] = row[i * c + k];
        }
        // Puts the element of rank n / 2 in place without a full sort. An even count takes the
        // upper of the two middle values: 1, 3, 5, 9 gives 5.
        std::nth_element(window.begin(), window.begin() + n / 2, window.end());
        out[x * c + k] = window[n / 2];
      }
    }
  }
  return kOk;
}

// Declared ahead because VectorMedian5x5 calls it before its definition, which sits in the same
// unnamed namespace further down.
IppStatus VectorMedianOf(View<const std::uint8_t> src, View<std::uint8_t> dst);

// Window filters read source rows after earlier output rows are written: when the
// two images share bytes, the filter reads a copy of the source image instead.
template <class T, class F>
IppStatus Unaliased(View<const T> src, View<T> dst, F filter) {
  // Spans cannot be compared for arguments that fail the checks or have no data, so the filter
  // gets the original view and returns the status itself.
  if (detail::CheckAll(src, dst) != kOk || src.image.data == nullptr || dst.image.data == nullptr)
    return filter(src);
  // The bytes an image spans: whole rows but the last, which ends at its last pixel.
  auto bytesOf = [](const auto& image) {
    if (image.size.width <= 0 || image.size.height <= 0) return std::int64_t(0);
    return std::int64_t(image.stepBytes) * (image.size.height - 1) +
           std::int64_t(image.size.width) * image.channels * std::int64_t(sizeof(T));
  };
  const auto* s = reinterpret_cast<const std::uint8_t*>(src.image.data);
  const auto* d = reinterpret_cast<const std::uint8_t*>(dst.image.data);
  const std::int64_t sBytes = bytesOf(src.image), dBytes = bytesOf(dst.image);
  // Spans that merely touch do not overlap: a source of 100 bytes at 0 and a destination at 100
  // need no copy. Whole images are compared, so two separate rectangles of one image do count as
  // overlapping.
  if (s + sBytes <= d || d + dBytes <= s) return filter(src);
  // Copies the whole image, not just the region, so step and rectangle stay valid and windows can
  // still reach pixels around the region. The size rounds up to whole elements.
  std::vector<T> copy(static_cast<std::size_t>((sBytes + sizeof(T) - 1) / sizeof(T)));
  std::memcpy(copy.data(), s, static_cast<std::size_t>(sBytes));
  Image<const T> image = src.image;
  image.data = copy.data();
  // The view points into `copy`, which lives until the filter has returned.
  return filter(View<const T>{image, src.rect});
}

}  // namespace

IppStatus BoxMean(View<const float> src, View<float> dst, IppiSize mask, IppiPoint anchor) {
  return Unaliased(src, dst, [&](View<const float> from) { return Box(from, dst, mask, anchor); });
}
IppStatus BoxMean(View<const std::uint8_t> src, View<std::uint8_t> dst, IppiSize mask, IppiPoint anchor) {
  return Unaliased(src, dst, [&](View<const std::uint8_t> from) { return Box(from, dst, mask, anchor); });
}
IppStatus Median(View<const std::uint8_t> src, View<std::uint8_t> dst, IppiSize mask, IppiPoint anchor) {
  return Unaliased(src, dst, [&](View<const std::uint8_t> from) { return MedianOf(from, dst, mask, anchor); });
}
IppStatus Median(View<const std::int16_t> src, View<std::int16_t> dst, IppiSize mask, IppiPoint anchor) {
  return Unaliased(src, dst, [&](View<const std::int16_t> from) { return MedianOf(from, dst, mask, anchor); });
}

IppStatus VectorMedian5x5(View<const std::uint8_t> src, View<std::uint8_t> dst) {
  return Unaliased(src, dst, [&](View<const std::uint8_t> from) { return VectorMedianOf(from, dst); });
}

namespace {
// Picks the window pixel whose summed absolute channel differences to all 25 pixels are smallest.
// The output is therefore a colour present in the window, whereas medians taken per channel can
// mix channels of different pixels.
IppStatus VectorMedianOf(View<const std::uint8_t> src, View<std::uint8_t> dst) {
  const IppiPoint anchor{2, 2};
  if (IppStatus s = CheckWindow(src, dst, {5, 5}, anchor); s != kOk) return s;
  if (src.image.channels != 3) return kErrBadArgument;
  // Pointers into the source rows, refilled for each output pixel; no colours are copied.
  const std::uint8_t* pixels[25];
  for (int y = 0; y < src.height(); ++y) {
    std::uint8_t* out = dst.row(y);
    for (int x = 0; x < src.width(); ++x) {
      const auto* origin = reinterpret_cast<const std::uint8_t*>(WindowOrigin(src, anchor, x, y));
      for (int j = 0; j < 5; ++j)
        for (int i = 0; i < 5; ++i) pixels[j * 5 + i] = origin + std::int64_t(j) * src.image.stepBytes + i * 3;
      int best = 0, bestDistance = std::numeric_limits<int>::max();
      for (int a = 0; a < 25; ++a) {
        int distance = 0;
        for (int b = 0; b < 25; ++b)
          for (int k = 0; k < 3; ++k) distance += std::abs(pixels[a][k] - pixels[b][k]);
        // The strict comparison keeps the first candidate in row order on a tie, so a flat window
        // yields its top-left pixel. Distances stay below 25 * 3 * 255 = 19125, well within int.
        if (distance < bestDistance) best = a, bestDistance = distance;
      }
      std::copy(pixels[best], pixels[best] + 3, out + x * 3);
    }
  }
  return kOk;
}

}  // namespace

// True convolution, with the kernel running against the source: for a kernel 3 wide anchored at 1,
// output x = 5 pairs weights 0, 1 and 2 with source columns 6, 5 and 4. A single bright pixel thus
// reproduces the kernel unflipped around it.
IppStatus Convolve(View<const float> src, View<float> dst, const float* kernel, IppiSize kernelSize,
                   IppiPoint anchor) {
  if (IppStatus s = detail::CheckAll(src, dst); s != kOk) return s;
  if (!detail::SameSize(src.rect, dst.rect)) return kErrSizeMismatch;
  if (src.image.channels != 1 || dst.image.channels != 1) return kErrBadArgument;
  if (kernel == nullptr) return kErrNullPointer;
  if (kernelSize.width < 1 || kernelSize.height < 1 || kernelSize.width > 1024 || kernelSize.height > 1024)
    return kErrSize;
  if (anchor.x < 0 || anchor.y < 0 || anchor.x >= kernelSize.width || anchor.y >= kernelSize.height)
    return kErrBadArgument;
  const int w = src.width(), h = src.height();
  std::vector<float> out(static_cast<std::size_t>(w) * h);  // dst may overlap src
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      double sum = 0;
      for (int j = 0; j < kernelSize.height; ++j) {
        int v = y + anchor.y - j;
        // Rows outside the source rectangle count as zero even where the image has pixels there,
        // and the weights are not rescaled to make up for them.
        if (v < 0 || v >= h) continue;
        const float* row = src.row(v);
        for (int i = 0; i < kernelSize.width; ++i) {
          int u = x + anchor.x - i;
          if (u >= 0 && u < w) sum += double(kernel[j * kernelSize.width + i]) * row[u];
        }
      }
      out[std::size_t(y) * w + x] = static_cast<float>(sum);
    }
  }
  // The source is no longer read from here on, so the rows can be written over it.
  for (int y = 0; y < h; ++y) std::copy(out.begin() + std::size_t(y) * w, out.begin() + std::size_t(y + 1) * w, dst.row(y));
  return kOk;
}

}  // namespace platform::ipp
