/*
 * Resamples image regions by scaling, affine warp, rotation or lookup maps. Rotation is turned
 * into affine coefficients, and affine warps and maps both run through Warp, which finds a source
 * point for each destination pixel and leaves the pixel unchanged when that point lies outside the
 * source region. Warp offers pixels to the vector path first and falls back on Sampler. Scaling
 * instead finds the taps of rows and columns separately, repeats the source's edge pixels where it
 * reaches past them and writes the whole destination; area averaging has its own path.
 */
#include "platform/ipp/geometry.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "cubic_row.h"
#include "loops.h"

namespace platform::ipp {
namespace {

// Sizes the per-pixel arrays on the stack, so images that reach them must not have more channels
// than this.
constexpr int kMaxChannels = 4;

// The weight is 1 at distance 0 and 0 at distances 1 and 2, so a point on a pixel centre returns
// that pixel. Halfway between two pixels the four weights are -0.0625, 0.5625, 0.5625 and -0.0625,
// which total 1.
double Keys(double d) {
  constexpr double a = -0.5;
  d = std::fabs(d);
  if (d <= 1) return ((a + 2) * d - (a + 3)) * d * d + 1;
  if (d < 2) return ((a * d - 5 * a) * d + 8 * a) * d - 4 * a;
  return 0;
}

// Coordinates within round-off of a pixel centre are taken as the centre, so
// that exact transforms (quarter turns, integer shifts) reproduce pixels exactly.
double Snap(double v) {
  // A point at 2.9999999999 becomes 3, while 2.999 stays and is interpolated.
  double r = std::nearbyint(v);
  return std::fabs(v - r) < 1e-9 ? r : v;
}

template <class T>
void StorePixel(const double* v, T* out, int channels) {
  for (int c = 0; c < channels; ++c) {
    if constexpr (std::is_same_v<T, std::uint8_t>) {
      // Rounds halves up, so 254.5 gives 255. The clamp is needed because the negative cubic
      // weights can carry a sum below 0 or above 255; float pixels keep such overshoot.
      out[c] = static_cast<T>(std::clamp(std::floor(v[c] + 0.5), 0.0, 255.0));
    } else {
      out[c] = static_cast<T>(v[c]);
    }
  }
}

// Interpolates a checked, non-empty source region at coordinates relative to it.
template <class T>
class Sampler {
 public:
  // Coordinates count from the region's corner, with pixel centres at whole numbers.
  Sampler(View<const T> src, Interpolation interpolation)
      : src_(src), channels_(src.image.channels), interpolation_(interpolation) {}

  // Taps of one axis: the first source index and the weights of n samples.
  struct Taps {
    // Kept as a double so that a position far outside the region does not overflow; At converts it
    // after a range test or a clamp.
    double first;
    int n;
    double w[4];
  };

  // Linear at 2.25 starts at 2 with weights 0.75 and 0.25. Cubic at 2.25 starts one pixel earlier,
  // at 1, with weights of about -0.070, 0.867, 0.227 and -0.023.
  Taps AxisTaps(double v) const {
    v = Snap(v);
    switch (interpolation_) {
      // A point halfway between two pixels takes the higher index: 2.5 reads pixel 3.
      case kNearest: return {std::floor(v + 0.5), 1, {1, 0, 0, 0}};
      case kLinear: {
        const double first = std::floor(v), f = v - first;
        return {first, 2, {1 - f, f, 0, 0}};
      }
      // Cubic. Callers admit only the three point modes, so no other value gets here.
      default: {
        const double first = std::floor(v) - 1;
        return {first, 4, {Keys(v - first), Keys(v - (first + 1)), Keys(v - (first + 2)), Keys(v - (first + 3))}};
      }
    }
  }

  void At(double x, double y, double* out) const { At(AxisTaps(x), AxisTaps(y), out); }

  // Sums the taps, clamped to the region.
  void At(const Taps& tx, const Taps& ty, double* out) const {
    const double x0 = tx.first, y0 = ty.first;
    // The count of the x taps serves both axes, so tx and ty must come from samplers with the same
    // interpolation.
    const int n = tx.n;
    const double* wx = tx.w;
    const double* wy = ty.w;
    for (int c = 0; c < channels_; ++c) out[c] = 0;
    // Comparing in double first guarantees that the casts to int below are in range.
    if (x0 >= 0 && y0 >= 0 && x0 + n <= src_.width() && y0 + n <= src_.height()) {
      // Inside the region: no clamping.
      const T* first = src_.row(static_cast<int>(y0)) + static_cast<std::ptrdiff_t>(x0) * channels_;
      const auto step = src_.image.stepBytes;
      for (int j = 0; j < n; ++j) {
        const T* p = reinterpret_cast<const T*>(reinterpret_cast<const std::uint8_t*>(first) + std::int64_t(j) * step);
        if (channels_ == 3) {  // the common colour case, unrolled
          // Sums each row before applying its row weight, whereas the general loop multiplies the
          // two weights first. LinearRow repeats both orders, so changing one here can make
          // results differ in the last bit.
          double r = 0, g = 0, b = 0;
          for (int i = 0; i < n; ++i, p += 3) r += wx[i] * p[0], g += wx[i] * p[1], b += wx[i] * p[2];
          out[0] += wy[j] * r, out[1] += wy[j] * g, out[2] += wy[j] * b;
          continue;
        }
        for (int i = 0; i < n; ++i, p += channels_) {
          double w = wx[i] * wy[j];
          for (int c = 0; c < channels_; ++c) out[c] += w * p[c];
        }
      }
      return;
    }
    for (int j = 0; j < n; ++j) {
      // A zero weight is skipped before the sample is read, so an infinite or NaN float pixel
      // there cannot turn the sum into NaN.
      if (wy[j] == 0) continue;
      const T* row = src_.row(Clamp(y0 + j, src_.height()));
      for (int i = 0; i < n; ++i) {
        if (wx[i] == 0) continue;
        const T* p = row + static_cast<std::ptrdiff_t>(Clamp(x0 + i, src_.width())) * channels_;
        for (int c = 0; c < channels_; ++c) out[c] += wx[i] * wy[j] * p[c];
      }
    }
  }

 private:
  // Repeats the edge pixel: for size 10, -1 gives 0 and 11 gives 9. Clamping comes before the cast
  // so that huge coordinates stay in range. REQUIRES: size of at least 1, which is why empty
  // sources are turned away earlier.
  static int Clamp(double v, int size) {
    return static_cast<int>(std::clamp(v, 0.0, static_cast<double>(size - 1)));
  }

  View<const T> src_;
  int channels_;
  Interpolation interpolation_;
};

// The vector path for cubic interpolation of 8-bit pixels inside the region; other cases take none.
template <class T>
class VectorCubic {
 public:
  VectorCubic(View<const T>, Interpolation, int) {}
  bool Add(int, double, double) { return false; }
  // Returning x says that no group was handled, so Warp goes on pixel by pixel.
  int AffineGroups(T*, int x, int, int, int, const detail::AffineSource&) const { return x; }
  void Flush(T*) {}
};

template <>
class VectorCubic<std::uint8_t> {
 public:
  // The queue holds one destination row. Warp adds a pixel at most once and flushes at the end of
  // the row, so it never exceeds rowLength.
  VectorCubic(View<const std::uint8_t> src, Interpolation interpolation, int rowLength)
      : regionX_(src.rect.x), regionY_(src.rect.y) {
    if (interpolation == kCubic)
      row_.emplace(src.row(0), src.image.stepBytes, src.width(), src.height(), src.image.channels, rowLength);
  }
  bool Add(int x, double sx, double sy) { return row_ && row_->Add(x, sx, sy); }
  int AffineGroups(std::uint8_t* row, int x, int end, int X, int Y, const detail::AffineSource& map) const {
    return row_ ? row_->AffineGroups(row, x, end, X, Y, map, regionX_, regionY_) : x;
  }
  void Flush(std::uint8_t* row) {
    if (row_) row_->Flush(row);
  }

 private:
  // Stays empty unless the interpolation is cubic; Add then refuses and AffineGroups returns x
  // unchanged.
  std::optional<detail::CubicRow8u> row_;
  int regionX_, regionY_;
};

// Area averaging is not a point mode: it needs a scale factor, which a general warp does not have.
bool PointInterpolation(Interpolation i) { return i == kNearest || i == kLinear || i == kCubic; }

template <class T>
IppStatus CheckPair(View<const T> src, View<T> dst) {
  if (IppStatus s = detail::CheckAll(src, dst); s != kOk) return s;
  return src.image.channels == dst.image.channels ? kOk : kErrSizeMismatch;
}

// Fills the destination region from source points given by `map(X, Y, &sx, &sy)` in image coordinates;
// `affine`, when given, is the same map in the form the vector path computes.
template <class T, class M>
IppStatus Warp(View<const T> src, View<T> dst, Interpolation interpolation, M map,
               const detail::AffineSource* affine = nullptr) {
  if (IppStatus s = CheckPair(src, dst); s != kOk) return s;
  if (!PointInterpolation(interpolation)) return kErrBadArgument;
  // Without source pixels no point can fall inside, so the destination is left as it is and the
  // call succeeds.
  if (src.width() == 0 || src.height() == 0) return kOk;
  Sampler<T> sampler(src, interpolation);
  VectorCubic<T> vector(src, interpolation, dst.width());
  // A pixel covers half a unit either side of its centre: a region at x = 0 of width 10 accepts sx
  // from -0.5 up to but not including 9.5.
  const double left = src.rect.x - 0.5, right = src.rect.x + src.rect.width - 0.5;
  const double top = src.rect.y - 0.5, bottom = src.rect.y + src.rect.height - 0.5;
  // A NaN position skips its pixel and turns the final status into a warning; the remaining pixels
  // are still processed.
  IppStatus result = kOk;
  double value[kMaxChannels];
  for (int y = 0; y < dst.height(); ++y) {
    T* row = dst.row(y);
    for (int x = 0, plain = 0; x < dst.width(); ++x) {
      // Whole groups of interior pixels go to the vector path; a group that fails goes pixel by pixel.
      if (affine != nullptr && x >= plain) {
        int next = vector.AffineGroups(row, x, dst.width(), dst.rect.x + x, dst.rect.y + y, *affine);
        // `next` begins the group the vector path declined. With groups 0 to 15 done, next is 16
        // and plain 24: pixels 16 to 23 go one at a time, and at 24 the vector path is asked
        // again.
        plain = next + detail::CubicRow8u::kGroup;
        // Leaves the pixel loop only, so the flush below still runs for this row.
        if (next == dst.width()) break;
        x = next;
      }
      double sx, sy;
      map(dst.rect.x + x, dst.rect.y + y, sx, sy);
      if (std::isnan(sx) || std::isnan(sy)) {
        result = kWarnNanPosition;
        continue;
      }
      sx = Snap(sx);
      sy = Snap(sy);
      // Written as a negated test so that anything not provably inside is skipped. Infinite
      // coordinates end here too.
      if (!(sx >= left && sx < right && sy >= top && sy < bottom)) continue;
      // The bounds are in image coordinates, but both interpolators count from the region's
      // corner, hence the subtraction. A pixel accepted here is not written until the flush.
      if (vector.Add(x, sx - src.rect.x, sy - src.rect.y)) continue;
      sampler.At(sx - src.rect.x, sy - src.rect.y, value);
      StorePixel(value, row + static_cast<std::ptrdiff_t>(x) * dst.image.channels, dst.image.channels);
    }
    // Must run before the next row: the queue stores x positions without a row, and its capacity
    // is a single row.
    vector.Flush(row);
  }
  return result;
}

template <class T>
IppStatus AffineInverse(View<const T> src, View<T> dst, const double c[2][3], Interpolation interpolation) {
  if (c == nullptr) return kErrNullPointer;
  // Coefficients map source to destination, so they are inverted to find the source of each pixel.
  double det = c[0][0] * c[1][1] - c[0][1] * c[1][0];
  // An infinite or NaN value among the four matrix coefficients always makes det non-finite, so
  // just the two offsets need tests of their own. A determinant near zero means the map flattens
  // the plane and has no usable inverse.
  if (!std::isfinite(det) || std::fabs(det) < 1e-12 || !std::isfinite(c[0][2]) || !std::isfinite(c[1][2]))
    return kErrBadArgument;
  // Doubling with an x offset of 10 has det 4 and i00 = 0.5, so destination X = 14 reads source x
  // = (14 - 10) * 0.5 = 2.
  const detail::AffineSource m{c[1][1] / det, -c[0][1] / det, -c[1][0] / det, c[0][0] / det, c[0][2], c[1][2]};
  return Warp(
      src, dst, interpolation,
      [&](int X, int Y, double& sx, double& sy) {
        // Must stay the same formula as the one AffineSource documents. Neighbouring groups and
        // single pixels would otherwise read slightly different source points.
        double dx = X - m.x0, dy = Y - m.y0;
        sx = m.i00 * dx + m.i01 * dy;
        sy = m.i10 * dx + m.i11 * dy;
      },
      &m);
}

template <class T>
IppStatus RotateAbout(View<const T> src, View<T> dst, double angle, double cx, double cy,
                      Interpolation interpolation) {
  if (!std::isfinite(angle) || !std::isfinite(cx) || !std::isfinite(cy)) return kErrBadArgument;
  // Quarter turns exactly, so that they move pixels without interpolating.
  double quarter = angle / 90;
  double c, s;
  // The cosine of 90 degrees computed from radians is a tiny non-zero number; the tables give
  // exactly 0. The limit keeps very large angles on the general path.
  if (quarter == std::round(quarter) && std::fabs(quarter) < 1e9) {
    static constexpr double kCos[] = {1, 0, -1, 0}, kSin[] = {0, 1, 0, -1};
    // fmod keeps the sign of its argument, so 4 is added and the remainder taken again: -90
    // degrees gives -1, then 3, which selects cosine 0 and sine -1.
    int k = static_cast<int>(std::fmod(std::fmod(quarter, 4) + 4, 4));
    c = kCos[k], s = kSin[k];
  } else {
    double r = angle * M_PI / 180;
    c = std::cos(r), s = std::sin(r);
  }
  // The point (x, y) goes to (cx + c dx + s dy, cy - s dx + c dy).
  double coeffs[2][3] = {{c, s, cx - c * cx - s * cy}, {-s, c, cy + s * cx - c * cy}};
  // The offsets keep the centre in place, since putting (cx, cy) through the coefficients returns
  // it. At 90 degrees the point one pixel right of the centre moves to one row above it.
  return AffineInverse(src, dst, coeffs, interpolation);
}

template <class T>
IppStatus RemapBy(View<const T> src, View<const float> xMap, View<const float> yMap, View<T> dst,
                  Interpolation interpolation) {
  // Covers the two maps; Warp checks the source and destination images.
  if (IppStatus s = detail::CheckAll(xMap, yMap); s != kOk) return s;
  if (xMap.image.channels != 1 || yMap.image.channels != 1 || !detail::SameSize(xMap.rect, dst.rect) ||
      !detail::SameSize(yMap.rect, dst.rect))
    return kErrSizeMismatch;
  // No AffineSource is passed, so whole groups are never tried; 8-bit cubic pixels can still use
  // the queue.
  return Warp(src, dst, interpolation, [&](int X, int Y, double& sx, double& sy) {
    // Warp passes destination image coordinates, while map rows and columns count from the map's
    // own region. The values read are source image coordinates, not offsets from the source
    // region.
    sx = xMap.row(Y - dst.rect.y)[X - dst.rect.x];
    sy = yMap.row(Y - dst.rect.y)[X - dst.rect.x];
  });
}

// Area weights of source cells [i, i + 1) under destination cell [d / f, (d + 1) / f).
struct AreaTaps {
  int first = 0;
  std::vector<double> weights;
};

std::vector<AreaTaps> AreaWeights(int dstSize, int srcSize, double factor) {
  std::vector<AreaTaps> taps(static_cast<std::size_t>(dstSize));
  for (int d = 0; d < dstSize; ++d) {
    // At factor 0.4 destination cell 1 covers the source from 2.5 to 5, so it starts at cell 2
    // with weights 0.5, 1 and 1.
    double lo = std::clamp(d / factor, 0.0, double(srcSize)), hi = std::clamp((d + 1) / factor, 0.0, double(srcSize));
    // A cell starting at or beyond the source's end still gets a valid index, the last one.
    int first = std::min(static_cast<int>(std::floor(lo)), srcSize - 1);
    taps[d].first = first;
    for (int i = first; i < srcSize && i < hi; ++i)
      taps[d].weights.push_back(std::min(hi, i + 1.0) - std::max(lo, double(i)));
    // This happens when the destination is larger than the source times the factor. The single
    // weight 1 also keeps the totals above zero, and these are divided by later.
    if (taps[d].weights.empty() || hi <= lo) taps[d].weights.assign(1, 1.0);  // past the source: its edge
  }
  return taps;
}

// Each destination row sums its source rows' horizontal area sums; the
// weights of a pixel total (sum of row weights) x (sum of column weights).
// kChannels 0: the view's channel count, known only at run time.
template <int kChannels, class T>
void SupersampleRows(View<const T> src, View<T> dst, const std::vector<AreaTaps>& xs,
                     const std::vector<AreaTaps>& ys) {
  // A count fixed at compile time lets the compiler unroll the channel loops.
  const int channels = kChannels != 0 ? kChannels : src.image.channels;
  const std::size_t rowValues = std::size_t(dst.width()) * channels;
  std::vector<double> columnTotals(xs.size()), sums(rowValues);
  // The column taps side by side: weights of column x at [ends[x], ends[x + 1]).
  std::vector<double> weights;
  // Columns with 3 and 2 weights give ends 0, 3, 5. The leading 0 lets column 0 use the same rule
  // as the others.
  std::vector<std::size_t> ends(1, 0);
  for (std::size_t x = 0; x < xs.size(); ++x) {
    for (double w : xs[x].weights) columnTotals[x] += w;
    weights.insert(weights.end(), xs[x].weights.begin(), xs[x].weights.end());
    ends.push_back(weights.size());
  }
  double value[kMaxChannels];
  for (int y = 0; y < dst.height(); ++y) {
    std::fill(sums.begin(), sums.end(), 0.0);
    double rowTotal = 0;
    // A source row that straddles two destination rows is read for both, with a share of its
    // weight in each.
    for (std::size_t j = 0; j < ys[y].weights.size(); ++j) {
      const double wy = ys[y].weights[j];
      rowTotal += wy;
      const T* s = src.row(ys[y].first + static_cast<int>(j));
      double* out = sums.data();
      for (std::size_t x = 0; x < xs.size(); ++x, out += channels) {
        const T* p = s + static_cast<std::ptrdiff_t>(xs[x].first) * channels;
        if constexpr (kChannels == 3) {  // the colour case in registers
          double h0 = 0, h1 = 0, h2 = 0;
          for (std::size_t k = ends[x]; k < ends[x + 1]; ++k, p += 3) {
            const double wx = weights[k];
            h0 += wx * p[0], h1 += wx * p[1], h2 += wx * p[2];
          }
          out[0] += wy * h0, out[1] += wy * h1, out[2] += wy * h2;
          continue;
        }
        // Holds one source row's horizontal sums for a single column, so the row weight is applied
        // once per channel instead of once per tap.
        double h[kMaxChannels] = {};
        for (std::size_t k = ends[x]; k < ends[x + 1]; ++k, p += channels) {
          const double wx = weights[k];
          for (int c = 0; c < channels; ++c) h[c] += wx * p[c];
        }
        for (int c = 0; c < channels; ++c) out[c] += wy * h[c];
      }
    }
    T* row = dst.row(y);
    for (std::size_t x = 0; x < xs.size(); ++x) {
      // Dividing by the total area turns the sum into a mean, so a flat image keeps its value even
      // in cells cut off at the source's edge.
      const double total = rowTotal * columnTotals[x];
      for (int c = 0; c < channels; ++c) value[c] = sums[x * channels + c] / total;
      StorePixel(value, row + static_cast<std::ptrdiff_t>(x) * channels, channels);
    }
  }
}

template <class T>
void Supersample(View<const T> src, View<T> dst, double xFactor, double yFactor) {
  const auto xs = AreaWeights(dst.width(), src.width(), xFactor);
  const auto ys = AreaWeights(dst.height(), src.height(), yFactor);
  // One and three channels get versions with the count built in; other counts use the run-time
  // version.
  switch (src.image.channels) {
    case 1: return SupersampleRows<1>(src, dst, xs, ys);
    case 3: return SupersampleRows<3>(src, dst, xs, ys);
    default: return SupersampleRows<0>(src, dst, xs, ys);
  }
}

// One output row of a linear 8-bit scaling whose two source rows lie inside the region: the
// sums of Sampler::At in its order, without its per-pixel set-up; columns whose taps reach
// past the region go through the sampler. False when the row is not for this path.
template <class Taps>
bool LinearRow(View<const std::uint8_t> src, const Taps& ty, const std::vector<Taps>& columns, std::uint8_t* out) {
  const int channels = src.image.channels;
  // Refuses before writing anything, so the caller can redo the whole row with the sampler. Both
  // source rows must exist because they are read below without clamping.
  if ((channels != 1 && channels != 3) || ty.n != 2 || ty.first < 0 || ty.first + 2 > src.height()) return false;
  Sampler<std::uint8_t> sampler(src, kLinear);
  const std::uint8_t* top = src.row(static_cast<int>(ty.first));
  const std::uint8_t* bottom = src.row(static_cast<int>(ty.first) + 1);
  const double wy0 = ty.w[0], wy1 = ty.w[1];
  double value[kMaxChannels];
  for (std::size_t x = 0; x < columns.size(); ++x, out += channels) {
    const Taps& tx = columns[x];
    // The same limit as for rows: the taps are first and first + 1, so first + 2 may equal the
    // width but not exceed it.
    if (tx.first < 0 || tx.first + 2 > src.width()) {
      sampler.At(tx, ty, value);
      StorePixel(value, out, channels);
      continue;
    }
    const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(tx.first) * channels;
    const std::uint8_t *p = top + at, *q = bottom + at;
    const double wx0 = tx.w[0], wx1 = tx.w[1];
    if (channels == 3) {
      for (int c = 0; c < 3; ++c) {
        // Floating-point sums depend on their order. Starting at zero and adding left, then right,
        // then weighting the rows follows the three-channel branch of Sampler::At.
        double upper = 0, lower = 0, v = 0;
        upper += wx0 * p[c];
        upper += wx1 * p[c + 3];
        lower += wx0 * q[c];
        lower += wx1 * q[c + 3];
        v += wy0 * upper;
        v += wy1 * lower;
        value[c] = v;
      }
    } else {
      double v = 0;
      // With one channel Sampler::At multiplies the two weights before the pixel, and so does
      // this.
      v += (wx0 * wy0) * p[0];
      v += (wx1 * wy0) * p[1];
      v += (wx0 * wy1) * q[0];
      v += (wx1 * wy1) * q[1];
      value[0] = v;
    }
    StorePixel(value, out, channels);
  }
  return true;
}

template <class T>
IppStatus ResizeBy(View<const T> src, View<T> dst, double xFactor, double yFactor, Interpolation interpolation) {
  if (IppStatus s = CheckPair(src, dst); s != kOk) return s;
  // Negating the whole test also rejects NaN factors, for which every comparison is false.
  if (!(xFactor > 0 && yFactor > 0 && std::isfinite(xFactor) && std::isfinite(yFactor)))
    return kErrBadArgument;
  // Area averaging only reduces or keeps the size; a factor above 1 on either axis is refused.
  if (interpolation == kSuper && (xFactor > 1 || yFactor > 1)) return kErrBadArgument;
  if (interpolation != kSuper && !PointInterpolation(interpolation)) return kErrBadArgument;
  // Comes before the source test, so an empty destination succeeds even with an empty source,
  // while a non-empty destination has nothing to read and fails.
  if (dst.width() == 0 || dst.height() == 0) return kOk;
  if (src.width() == 0 || src.height() == 0) return kErrSize;
  if (interpolation == kSuper) {
    Supersample(src, dst, xFactor, yFactor);
    return kOk;
  }
  // Sample positions of a scaling are separable: the taps of each column are found once.
  Sampler<T> sampler(src, interpolation);
  std::vector<typename Sampler<T>::Taps> columns(static_cast<std::size_t>(dst.width()));
  // Pixel centres, not corners, are matched. At factor 2 columns 0 and 1 read source positions
  // -0.25 and 0.25; the first has a tap at -1, which is clamped to the edge.
  for (int x = 0; x < dst.width(); ++x) columns[x] = sampler.AxisTaps((x + 0.5) / xFactor - 0.5);
  double value[kMaxChannels];
  for (int y = 0; y < dst.height(); ++y) {
    T* row = dst.row(y);
    const auto rowTaps = sampler.AxisTaps((y + 0.5) / yFactor - 0.5);
    // The branch must be discarded at compile time, because LinearRow does not accept float views.
    if constexpr (std::is_same_v<T, std::uint8_t>) {
      if (interpolation == kLinear && LinearRow(src, rowTaps, columns, row)) continue;
    }
    for (int x = 0; x < dst.width(); ++x) {
      sampler.At(columns[x], rowTaps, value);
      StorePixel(value, row + static_cast<std::ptrdiff_t>(x) * dst.image.channels, dst.image.channels);
    }
  }
  return kOk;
}

}  // namespace

// The factors alone set the scale; it is not derived from the two region sizes. A destination
// region smaller than the scaled source shows just its top-left part.
IppStatus Resize(View<const std::uint8_t> src, View<std::uint8_t> dst, double xFactor, double yFactor,
                 Interpolation interpolation) {
  return ResizeBy(src, dst, xFactor, yFactor, interpolation);
}
IppStatus Resize(View<const float> src, View<float> dst, double xFactor, double yFactor, Interpolation interpolation) {
  return ResizeBy(src, dst, xFactor, yFactor, interpolation);
}
// `coeffs` is the forward map, from source to destination, with the offsets in the third column; a
// matrix that cannot be inverted gives kErrBadArgument.
IppStatus WarpAffine(View<const std::uint8_t> src, View<std::uint8_t> dst, const double coeffs[2][3],
                     Interpolation interpolation) {
  return AffineInverse(src, dst, coeffs, interpolation);
}
IppStatus WarpAffine(View<const float> src, View<float> dst, const double coeffs[2][3], Interpolation interpolation) {
  return AffineInverse(src, dst, coeffs, interpolation);
}
// The angle is in degrees, and the centre is in image coordinates, not relative to either region.
IppStatus Rotate(View<const std::uint8_t> src, View<std::uint8_t> dst, double angle, double cx, double cy,
                 Interpolation interpolation) {
  return RotateAbout(src, dst, angle, cx, cy, interpolation);
}
IppStatus Rotate(View<const float> src, View<float> dst, double angle, double cx, double cy,
                 Interpolation interpolation) {
  return RotateAbout(src, dst, angle, cx, cy, interpolation);
}
// Both maps must have one channel and the size of the destination region; they may hold NaN to
// leave pixels untouched, at the price of a warning status.
IppStatus Remap(View<const std::uint8_t> src, View<const float> xMap, View<const float> yMap,
                View<std::uint8_t> dst, Interpolation interpolation) {
  return RemapBy(src, xMap, yMap, dst, interpolation);
}
IppStatus Remap(View<const float> src, View<const float> xMap, View<const float> yMap, View<float> dst,
                Interpolation interpolation) {
  return RemapBy(src, xMap, yMap, dst, interpolation);
}

}  // namespace platform::ipp
