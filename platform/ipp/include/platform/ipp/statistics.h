// Statistics over one-channel image regions and vectors. Sums accumulate in
// double. Deviations are population deviations (divided by the count).
// NaN elements take part in sums (giving NaN) and are skipped by min/max.
#pragma once

#include <cstdint>

#include "platform/ipp/types.h"

namespace platform::ipp {

IppStatus Sum(View<const float> src, double* sum);  // empty region: 0
IppStatus Sum(View<const std::uint8_t> src, double* sum);
// Empty region: kErrSize.
IppStatus Mean(View<const float> src, double* mean);
IppStatus MeanStdDev(View<const float> src, double* mean, double* stddev);
IppStatus MeanStdDev(View<const std::uint8_t> src, double* mean, double* stddev);
// Over the elements whose mask byte is non-zero; none: mean and deviation 0.
IppStatus MeanStdDevMasked(View<const float> src, View<const std::uint8_t> mask, double* mean,
                           double* stddev);

// Minimum and maximum with their first positions in row order (relative to the
// region). Any output may be null. A region with no number: kErrNotFinite.
IppStatus MinMax(View<const float> src, float* min, IppiPoint* minAt, float* max, IppiPoint* maxAt);
IppStatus MinMax(View<const std::uint8_t> src, std::uint8_t* min, IppiPoint* minAt,
                 std::uint8_t* max, IppiPoint* maxAt);

enum class Norm { kInf, kL1, kL2 };
IppStatus NormOf(View<const float> src, Norm norm, double* value);
IppStatus NormOfDiff(View<const float> a, View<const float> b, Norm norm, double* value);
IppStatus Dot(const float* a, const float* b, int length, double* dot);
IppStatus Dot(const double* a, const double* b, int length, double* dot);

// counts[i] = elements v with levels[i] <= v < levels[i + 1], i < nLevels - 1.
// REQUIRES: levels ascending; nLevels >= 2.
IppStatus Histogram(View<const std::uint8_t> src, const int* levels, int nLevels, int* counts);
IppStatus Histogram(View<const float> src, const float* levels, int nLevels, int* counts);
// nLevels levels evenly spaced from lower to upper (both included), as integers for bytes.
IppStatus EvenLevels(int lower, int upper, int nLevels, int* levels);

// Error function of each element; dst may be src.
IppStatus Erf(const float* src, float* dst, int length);
IppStatus Erf(const double* src, double* dst, int length);

}  // namespace platform::ipp
