#include "platform/ipp/statistics.h"

#include <cmath>

#include "loops.h"

namespace platform::ipp {
namespace {

using detail::CheckAll;

template <class T>
IppStatus CheckOneChannel(const View<T>& v) {
  if (IppStatus s = Check(v); s != kOk) return s;
  return v.image.channels == 1 ? kOk : kErrBadArgument;
}

// Calls f(value) for every element of a checked one-channel region.
template <class T, class F>
void ForEach(const View<const T>& v, F f) {
  for (int y = 0; y < v.height(); ++y) {
    const T* row = v.row(y);
    for (int x = 0; x < v.width(); ++x) f(row[x], x, y);
  }
}

template <class T>
IppStatus SumOf(View<const T> src, double* sum) {
  if (IppStatus s = CheckOneChannel(src); s != kOk) return s;
  if (sum == nullptr) return kErrNullPointer;
  double total = 0;
  ForEach(src, [&](T v, int, int) { total += v; });
  *sum = total;
  return kOk;
}

// Two passes: the mean, then the squared deviations from it (no cancellation).
template <class T>
IppStatus MeanDev(View<const T> src, double* mean, double* stddev) {
  if (IppStatus s = CheckOneChannel(src); s != kOk) return s;
  if (mean == nullptr) return kErrNullPointer;
  double n = static_cast<double>(src.width()) * src.height();
  if (n == 0) return kErrSize;
  double total = 0;
  ForEach(src, [&](T v, int, int) { total += v; });
  double m = total / n;
  if (stddev != nullptr) {
    double squares = 0;
    ForEach(src, [&](T v, int, int) { squares += (v - m) * (v - m); });
    *stddev = std::sqrt(squares / n);
  }
  *mean = m;
  return kOk;
}

template <class T>
IppStatus MinMaxOf(View<const T> src, T* min, IppiPoint* minAt, T* max, IppiPoint* maxAt) {
  if (IppStatus s = CheckOneChannel(src); s != kOk) return s;
  bool found = false;
  T lo{}, hi{};
  IppiPoint loAt, hiAt;
  ForEach(src, [&](T v, int x, int y) {
    if (v != v) return;  // NaN
    if (!found || v < lo) lo = v, loAt = {x, y};
    if (!found || v > hi) hi = v, hiAt = {x, y};
    found = true;
  });
  if (!found) return src.width() * src.height() == 0 ? kErrSize : kErrNotFinite;
  if (min) *min = lo;
  if (minAt) *minAt = loAt;
  if (max) *max = hi;
  if (maxAt) *maxAt = hiAt;
  return kOk;
}

struct NormAccumulator {
  Norm norm;
  double value = 0;
  void Add(double d) {
    d = std::fabs(d);
    switch (norm) {
      case Norm::kInf: value = std::fmax(value, d); break;
      case Norm::kL1: value += d; break;
      case Norm::kL2: value += d * d; break;
    }
  }
  double Result() const { return norm == Norm::kL2 ? std::sqrt(value) : value; }
};

template <class T>
IppStatus DotOf(const T* a, const T* b, int length, double* dot) {
  if (length < 0) return kErrSize;
  if (dot == nullptr || (length > 0 && (a == nullptr || b == nullptr))) return kErrNullPointer;
  double total = 0;
  for (int i = 0; i < length; ++i) total += static_cast<double>(a[i]) * b[i];
  *dot = total;
  return kOk;
}

template <class T, class L>
IppStatus HistogramOf(View<const T> src, const L* levels, int nLevels, int* counts) {
  if (IppStatus s = CheckOneChannel(src); s != kOk) return s;
  if (levels == nullptr || counts == nullptr) return kErrNullPointer;
  if (nLevels < 2) return kErrSize;
  for (int i = 1; i < nLevels; ++i)
    if (!(levels[i - 1] < levels[i])) return kErrBadArgument;
  for (int i = 0; i < nLevels - 1; ++i) counts[i] = 0;
  ForEach(src, [&](T v, int, int) {
    if (!(v >= levels[0]) || !(v < levels[nLevels - 1])) return;
    int lo = 0, hi = nLevels - 1;  // levels[lo] <= v < levels[hi]
    while (hi - lo > 1) {
      int mid = (lo + hi) / 2;
      (v < levels[mid] ? hi : lo) = mid;
    }
    ++counts[lo];
  });
  return kOk;
}

template <class T>
IppStatus ErfOf(const T* src, T* dst, int length) {
  if (length < 0) return kErrSize;
  if (length > 0 && (src == nullptr || dst == nullptr)) return kErrNullPointer;
  for (int i = 0; i < length; ++i) dst[i] = std::erf(src[i]);
  return kOk;
}

}  // namespace

IppStatus Sum(View<const float> src, double* sum) { return SumOf(src, sum); }
IppStatus Sum(View<const std::uint8_t> src, double* sum) { return SumOf(src, sum); }
IppStatus Mean(View<const float> src, double* mean) { return MeanDev(src, mean, nullptr); }
IppStatus MeanStdDev(View<const float> src, double* mean, double* stddev) {
  if (stddev == nullptr) return kErrNullPointer;
  return MeanDev(src, mean, stddev);
}
IppStatus MeanStdDev(View<const std::uint8_t> src, double* mean, double* stddev) {
  if (stddev == nullptr) return kErrNullPointer;
  return MeanDev(src, mean, stddev);
}

IppStatus MeanStdDevMasked(View<const float> src, View<const std::uint8_t> mask, double* mean,
                           double* stddev) {
  if (IppStatus s = CheckOneChannel(src); s != kOk) return s;
  if (IppStatus s = CheckOneChannel(mask); s != kOk) return s;
  if (!detail::SameSize(src.rect, mask.rect)) return kErrSizeMismatch;
  if (mean == nullptr || stddev == nullptr) return kErrNullPointer;
  double n = 0, total = 0, squares = 0;
  auto pass = [&](auto f) {
    for (int y = 0; y < src.height(); ++y) {
      const float* s = src.row(y);
      const std::uint8_t* m = mask.row(y);
      for (int x = 0; x < src.width(); ++x)
        if (m[x] != 0) f(s[x]);
    }
  };
  pass([&](float v) { n += 1, total += v; });
  double m = n > 0 ? total / n : 0;
  pass([&](float v) { squares += (v - m) * (v - m); });
  *mean = m;
  *stddev = n > 0 ? std::sqrt(squares / n) : 0;
  return kOk;
}

IppStatus MinMax(View<const float> src, float* min, IppiPoint* minAt, float* max, IppiPoint* maxAt) {
  return MinMaxOf(src, min, minAt, max, maxAt);
}
IppStatus MinMax(View<const std::uint8_t> src, std::uint8_t* min, IppiPoint* minAt,
                 std::uint8_t* max, IppiPoint* maxAt) {
  return MinMaxOf(src, min, minAt, max, maxAt);
}

IppStatus NormOf(View<const float> src, Norm norm, double* value) {
  if (IppStatus s = CheckOneChannel(src); s != kOk) return s;
  if (value == nullptr) return kErrNullPointer;
  NormAccumulator acc{norm};
  ForEach(src, [&](float v, int, int) { acc.Add(v); });
  *value = acc.Result();
  return kOk;
}

IppStatus NormOfDiff(View<const float> a, View<const float> b, Norm norm, double* value) {
  if (IppStatus s = CheckOneChannel(a); s != kOk) return s;
  if (IppStatus s = CheckOneChannel(b); s != kOk) return s;
  if (!detail::SameSize(a.rect, b.rect)) return kErrSizeMismatch;
  if (value == nullptr) return kErrNullPointer;
  NormAccumulator acc{norm};
  ForEach(a, [&](float v, int x, int y) { acc.Add(static_cast<double>(v) - b.row(y)[x]); });
  *value = acc.Result();
  return kOk;
}

IppStatus Dot(const float* a, const float* b, int length, double* dot) { return DotOf(a, b, length, dot); }
IppStatus Dot(const double* a, const double* b, int length, double* dot) { return DotOf(a, b, length, dot); }

IppStatus Histogram(View<const std::uint8_t> src, const int* levels, int nLevels, int* counts) {
  return HistogramOf(src, levels, nLevels, counts);
}
IppStatus Histogram(View<const float> src, const float* levels, int nLevels, int* counts) {
  return HistogramOf(src, levels, nLevels, counts);
}

IppStatus EvenLevels(int lower, int upper, int nLevels, int* levels) {
  if (levels == nullptr) return kErrNullPointer;
  if (nLevels < 2 || upper <= lower) return kErrBadArgument;
  double step = (static_cast<double>(upper) - lower) / (nLevels - 1);
  for (int i = 0; i < nLevels; ++i) levels[i] = lower + static_cast<int>(std::floor(step * i));
  levels[nLevels - 1] = upper;
  return kOk;
}

IppStatus Erf(const float* src, float* dst, int length) { return ErfOf(src, dst, length); }
IppStatus Erf(const double* src, double* dst, int length) { return ErfOf(src, dst, length); }

}  // namespace platform::ipp
