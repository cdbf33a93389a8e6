// Bounded fuzzing: random image sizes, steps, channels, regions and arguments.
// Every buffer is exactly as large as its image, so the sanitizer build catches
// any access outside; results themselves are not checked here.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "platform/ipp/arithmetic.h"
#include "platform/ipp/convert.h"
#include "platform/ipp/fft.h"
#include "platform/ipp/filters.h"
#include "platform/ipp/geometry.h"
#include "platform/ipp/inpaint.h"
#include "platform/ipp/matrix.h"
#include "platform/ipp/statistics.h"

namespace platform::ipp {
namespace {

constexpr int kIterations = 100000;

class Fuzzer {
 public:
  explicit Fuzzer(std::uint32_t seed) : rng_(seed) {}

  int Int(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  double Real(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng_); }

  // An image of random size and step over a buffer of exactly the bytes it spans,
  // with a region that mostly fits and sometimes does not.
  template <class T>
  View<T> Image(std::vector<T>& buffer, int channels, int maxSize = 9) {
    int w = Int(0, maxSize), h = Int(0, maxSize);
    int row = w * channels;
    int step = (row + Int(-1, 3)) * static_cast<int>(sizeof(T)) + (Int(0, 9) == 0 ? 1 : 0);
    std::size_t elements = h == 0 || w == 0 ? 0 : (std::size_t(h - 1) * std::max(step, 0) / sizeof(T) + row);
    buffer.assign(elements, T{});
    for (auto& v : buffer) v = static_cast<T>(Int(0, 255));
    ::platform::ipp::Image<T> im{elements ? buffer.data() : nullptr, step, {w, h}, channels};
    return {im, Region(w, h)};
  }

  IppiRect Region(int w, int h) {
    if (Int(0, 4) == 0) return {Int(-3, w + 2), Int(-3, h + 2), Int(-2, w + 2), Int(-2, h + 2)};
    int x = Int(0, w), y = Int(0, h);
    return {x, y, Int(0, w - x), Int(0, h - y)};
  }

  // Another region of the same size inside an image of its own.
  template <class T>
  View<T> Like(std::vector<T>& buffer, const View<T>& v, int channels) {
    View<T> other = Image(buffer, channels);
    if (Int(0, 3) != 0 && other.image.size.width >= v.rect.width && other.image.size.height >= v.rect.height)
      other.rect = {0, 0, v.rect.width, v.rect.height};
    return other;
  }

  Interpolation AnyInterpolation() {
    static constexpr Interpolation all[] = {kNearest, kLinear, kCubic, kSuper, static_cast<Interpolation>(3)};
    return all[Int(0, 4)];
  }

  double Coordinate() {
    switch (Int(0, 9)) {
      case 0: return std::numeric_limits<double>::quiet_NaN();
      case 1: return Real(-1e12, 1e12);
      default: return Real(-3, 12);
    }
  }

 private:
  std::mt19937 rng_;
};

IppStatus FuzzElementwise(Fuzzer& fz) {
  std::vector<float> a, b, d;
  std::vector<std::uint8_t> m, u;
  int ch = fz.Int(1, 3);
  View<float> av = fz.Image(a, ch);
  View<float> bv = fz.Like(b, av, ch);
  View<float> dv = fz.Like(d, av, ch);
  View<std::uint8_t> mv = fz.Like(m, View<std::uint8_t>{{}, av.rect}, 1);
  View<std::uint8_t> uv = fz.Like(u, View<std::uint8_t>{{}, av.rect}, ch);
  switch (fz.Int(0, 7)) {
    case 0: return Add(av, bv, dv);
    case 1: return Sqrt(av, dv);
    case 2: return Convert(View<const float>(av), uv, Rounding::kNearestEven);
    case 3: return Mirror(View<const float>(av), dv, static_cast<MirrorAxis>(fz.Int(0, 2)));
    case 4: return CopyMasked(View<const float>(av), mv, dv);
    case 5: return CompareConst(av, 3.0f, kCmpGreater, uv);
    case 6: return DivideConst(av, float(fz.Int(0, 2)), dv);
    case 7: return ScaledLn(View<const std::uint8_t>(uv), uv, fz.Int(-40, 40));
  }
  return kErrBadArgument;
}

IppStatus FuzzStatistics(Fuzzer& fz) {
  std::vector<float> a;
  std::vector<std::uint8_t> m;
  View<float> av = fz.Image(a, fz.Int(0, 5) == 0 ? 2 : 1);
  View<std::uint8_t> mv = fz.Like(m, View<std::uint8_t>{{}, av.rect}, 1);
  double x, y;
  float lo, hi;
  IppiPoint at;
  int counts[4];
  const float levels[] = {0, 10, 100, 200, 256};
  switch (fz.Int(0, 4)) {
    case 0: return Sum(av, &x);
    case 1: return MeanStdDev(av, &x, &y);
    case 2: return MeanStdDevMasked(av, mv, &x, &y);
    case 3: return MinMax(av, &lo, &at, &hi, &at);
    case 4: return Histogram(View<const float>(av), levels, 5, counts);
  }
  return kErrBadArgument;
}

IppStatus FuzzGeometry(Fuzzer& fz) {
  std::vector<std::uint8_t> s, d;
  std::vector<float> xm, ym;
  int ch = fz.Int(0, 1) ? 1 : 3;
  View<std::uint8_t> sv = fz.Image(s, ch);
  View<std::uint8_t> dv = fz.Image(d, fz.Int(0, 9) == 0 ? 1 : ch);
  Interpolation in = fz.AnyInterpolation();
  switch (fz.Int(0, 3)) {
    case 0: {
      double fx = fz.Int(0, 9) == 0 ? 0.0 : fz.Real(0.05, 4), fy = fz.Real(0.05, 4);
      return Resize(View<const std::uint8_t>(sv), dv, fx, fy, in);
    }
    case 1: return Rotate(View<const std::uint8_t>(sv), dv, fz.Real(-720, 720), fz.Coordinate(), fz.Coordinate(), in);
    case 2: {
      double c[2][3];
      for (auto& r : c)
        for (double& v : r) v = fz.Coordinate();
      return WarpAffine(View<const std::uint8_t>(sv), dv, c, in);
    }
    case 3: {
      View<float> xv = fz.Like(xm, View<float>{{}, dv.rect}, 1);
      View<float> yv = fz.Like(ym, View<float>{{}, dv.rect}, 1);
      for (auto* map : {&xm, &ym})
        for (float& v : *map) v = static_cast<float>(fz.Coordinate());
      return Remap(View<const std::uint8_t>(sv), xv, yv, dv, in);
    }
  }
  return kErrBadArgument;
}

IppStatus FuzzSvd(Fuzzer& fz) {
  int rows = fz.Int(0, 6), cols = fz.Int(0, 6);
  std::vector<double> a(rows * cols), u(rows * cols), w(cols), v(cols * cols);
  for (double& x : a) x = fz.Int(0, 20) == 0 ? fz.Coordinate() : fz.Real(-1, 1);
  if (rows == cols && fz.Int(0, 1))
    for (int i = 0; i < rows; ++i)
      for (int j = 0; j < i; ++j) a[i * cols + j] = a[j * cols + i];
  return Svd(Dense<const double>(a.data(), rows, cols), Dense(u.data(), rows, cols), w.data(), Dense(v.data(), cols, cols),
      fz.Int(0, 30));
}

IppStatus FuzzFft(Fuzzer& fz) {
  std::unique_ptr<Fft2D> fft;
  IppStatus s = Fft2D::Create(fz.Int(-1, 4), fz.Int(-1, 4), FftScaling::kInverseByN, &fft);
  if (s != kOk) return s;
  int step = (fft->width() + fz.Int(-1, 2)) * 8 + (fz.Int(0, 9) == 0 ? 4 : 0);
  std::size_t bytes = std::size_t(fft->height() - 1) * std::max(step, 0) + fft->width() * 8;
  std::size_t n = (bytes + 7) / 8;
  std::vector<Complex32f> src(n), dst(n);
  return fz.Int(0, 1) ? fft->Forward(src.data(), step, dst.data(), step)
                      : fft->Inverse(src.data(), step, src.data(), step);
}

IppStatus FuzzFilters(Fuzzer& fz) {
  std::vector<std::uint8_t> s, d;
  std::vector<float> fs, fd;
  IppiSize mask{fz.Int(0, 6), fz.Int(0, 6)};
  IppiPoint anchor{fz.Int(-1, 5), fz.Int(-1, 5)};
  switch (fz.Int(0, 3)) {
    case 0: {
      View<float> sv = fz.Image(fs, 1);
      return BoxMean(View<const float>(sv), fz.Like(fd, sv, 1), mask, anchor);
    }
    case 1: {
      int ch = fz.Int(1, 3);
      View<std::uint8_t> sv = fz.Image(s, ch);
      return Median(View<const std::uint8_t>(sv), fz.Like(d, sv, ch), mask, anchor);
    }
    case 2: {
      View<std::uint8_t> sv = fz.Image(s, 3);
      return VectorMedian5x5(View<const std::uint8_t>(sv), fz.Like(d, sv, 3));
    }
    default: {
      View<float> sv = fz.Image(fs, 1);
      std::vector<float> kernel(std::max(0, mask.width * mask.height), 0.5f);
      return Convolve(View<const float>(sv), fz.Like(fd, sv, 1), kernel.empty() ? nullptr : kernel.data(), mask, anchor);
    }
  }
}

IppStatus FuzzInpaint(Fuzzer& fz) {
  std::vector<std::uint8_t> s, m, d;
  std::vector<float> dist;
  int ch = fz.Int(0, 1) ? 1 : 3;
  View<std::uint8_t> sv = fz.Image(s, ch);
  View<std::uint8_t> mv = fz.Like(m, sv, 1);
  for (auto& v : m) v = fz.Int(0, 2) == 0 ? 255 : 0;
  if (fz.Int(0, 1)) return FastMarchingDistance(View<const std::uint8_t>(mv), fz.Like(dist, View<float>{{}, mv.rect}, 1));
  return Inpaint(View<const std::uint8_t>(sv), View<const std::uint8_t>(mv), fz.Like(d, sv, ch),
                 static_cast<float>(fz.Real(0, 6)), static_cast<IppiInpaintFlag>(fz.Int(0, 2)));
}

// Cubic warps of 8-bit images large enough for whole groups of interior pixels,
// with neighbourhoods reaching the last row and column of exactly sized buffers.
TEST(Fuzz, CubicWarpsOfLargerImagesStayInside) {
  Fuzzer fz(20261218);
  int accepted = 0;
  for (int i = 0; i < 3000; ++i) {
    std::vector<std::uint8_t> s, d;
    std::vector<float> xm, ym;
    const int ch = fz.Int(0, 1) ? 1 : 3;
    View<std::uint8_t> sv = fz.Image(s, ch, 40);
    View<std::uint8_t> dv = fz.Image(d, ch, 40);
    if (fz.Int(0, 1)) sv.rect = {0, 0, sv.image.size.width, sv.image.size.height};
    if (fz.Int(0, 1)) dv.rect = {0, 0, dv.image.size.width, dv.image.size.height};
    IppStatus status;
    switch (fz.Int(0, 2)) {
      case 0:
        status = Rotate(View<const std::uint8_t>(sv), dv, fz.Real(-30, 30), fz.Real(0, 40), fz.Real(0, 40), kCubic);
        break;
      case 1: {
        const double c[2][3] = {{fz.Real(0.9, 1.1), fz.Real(-0.1, 0.1), fz.Real(-3, 3)},
                                {fz.Real(-0.1, 0.1), fz.Real(0.9, 1.1), fz.Real(-3, 3)}};
        status = WarpAffine(View<const std::uint8_t>(sv), dv, c, kCubic);
        break;
      }
      default: {
        View<float> xv = fz.Like(xm, View<float>{{}, dv.rect}, 1);
        View<float> yv = fz.Like(ym, View<float>{{}, dv.rect}, 1);
        for (auto* map : {&xm, &ym})
          for (float& v : *map) v = static_cast<float>(fz.Real(-2, 42));
        status = Remap(View<const std::uint8_t>(sv), xv, yv, dv, kCubic);
      }
    }
    if (status >= 0) ++accepted;
  }
  EXPECT_GT(accepted, 300);
}

TEST(Fuzz, RandomArgumentsStayInsideTheirImages) {
  Fuzzer fz(20261217);
  int accepted = 0;
  for (int i = 0; i < kIterations; ++i) {
    IppStatus s;
    switch (i % 10) {
      case 9: s = FuzzInpaint(fz); break;
      case 8: s = FuzzFilters(fz); break;
      case 7: s = FuzzFft(fz); break;
      case 0: case 1: s = FuzzElementwise(fz); break;
      case 2: case 3: s = FuzzStatistics(fz); break;
      case 4: case 5: s = FuzzGeometry(fz); break;
      default: s = FuzzSvd(fz); break;
    }
    if (s >= 0) ++accepted;
  }
  // Valid calls must be a fair share, or the fuzzing only exercises refusals.
  EXPECT_GT(accepted, kIterations / 5);
  EXPECT_LT(accepted, kIterations * 9 / 10);
}

}  // namespace
}  // namespace platform::ipp
