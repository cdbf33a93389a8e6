/*
 * Collects weighted bin counts and derives cumulative sums, percentiles and entropy from them, and
 * picks out peaks. Counts enter through add, addImage or setWeights, none of which touches the
 * cumulative table, so computeCumulative has to follow before Get_CDF or a percentile search;
 * entropy reads the counts directly. The spike detector borrows a histogram and hands out its
 * peaks one per call, the highest first. The two free functions return a histogram with its
 * cumulative table ready.
 */
#include "imaging-toolkit/Histogram.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <type_traits>

#include "imaging-toolkit/ImageT.h"
#include "PixelScan.h"

namespace Nuvx {

template <class T>
HistogramT<T>::HistogramT() {
  // Only the int histogram gets its bins here; a float one needs setBinCount first.
  if constexpr (std::is_same_v<T, int>) setBinCount(256);
}

template <class T>
HistogramT<T>::HistogramT(const HistogramT& otherA) {
  setBinCount(otherA.binCountM);
  copyFrom(otherA);
}

template <class T>
HistogramT<T>& HistogramT<T>::operator=(const HistogramT& otherA) {
  if (&otherA == this) return *this;
  // copyFrom assumes equal bin counts, so the arrays are replaced first when the sizes differ.
  if (binCountM != otherA.binCountM) setBinCount(otherA.binCountM);
  copyFrom(otherA);
  return *this;
}

template <class T>
void HistogramT<T>::copyFrom(const HistogramT& otherA) {
  for (int i = 0; i < binCountM; ++i) {
    countsM[i] = otherA.countsM[i];
    cumulativeM[i] = otherA.cumulativeM[i];
  }
  totalM = otherA.totalM;
  for (int i = 0; i < 5; ++i) statisticsM[i] = otherA.statisticsM[i];
  entropyM = otherA.entropyM;
}

// Allocates new arrays and so discards the collected counts, even when the size stays the same. A
// negative count is taken as 0.
template <class T>
void HistogramT<T>::setBinCount(int nA) {
  binCountM = nA < 0 ? 0 : nA;
  countsM = std::make_unique<T[]>(std::size_t(binCountM));
  cumulativeM = std::make_unique<float[]>(std::size_t(binCountM));
  clear();
}

template <class T>
void HistogramT<T>::clear() {
  totalM = 0.0f;
  for (int i = 0; i < binCountM; ++i) {
    countsM[i] = T(0);
    cumulativeM[i] = 0.0f;
  }
  entropyM = 0.0f;
  for (float& statistic : statisticsM) statistic = 0.0f;
}

template <class T>
void HistogramT<T>::free() {
  countsM.reset();
  cumulativeM.reset();
  binCountM = 0;
  totalM = 0.0f;
  entropyM = 0.0f;
  for (float& statistic : statisticsM) statistic = 0.0f;
}

template <class T>
void HistogramT<T>::add(int indexA) {
  add(indexA, T(1));
}

template <class T>
void HistogramT<T>::add(int indexA, T weightA) {
  // A rejected index is reported but enters neither the counts nor the total.
  if (indexA < 0 || indexA >= binCountM) {
    std::fprintf(stderr, "index = %d\n", indexA);
    return;
  }
  countsM[indexA] += weightA;
  totalM = float(double(totalM) + double(weightA));
}

// countsA must supply binCountM values. The total is taken on trust from the caller and not summed
// here.
template <class T>
void HistogramT<T>::setWeights(const T* countsA, float totalA) {
  if (!countsM) return;
  std::copy(countsA, countsA + binCountM, countsM.get());
  totalM = totalA;
}

template <class T>
void HistogramT<T>::addImage(ImageT<uchar>& imageA) {
  scan_detail::forEachWorkingRow(imageA, [&](uchar* rowA, int lengthA, int, int) {
    for (int i = 0; i < lengthA; ++i) add(rowA[i]);
  });
}

template <class T>
void HistogramT<T>::addImage(ImageT<float>& imageA) {
  scan_detail::forEachWorkingRow(imageA, [&](float* rowA, int lengthA, int, int) {
    for (int i = 0; i < lengthA; ++i) add(scan_detail::truncToInt(rowA[i]));
  });
}

template <class T>
void HistogramT<T>::computeCumulative() {
  if (!countsM || !cumulativeM || binCountM == 0) return;
  cumulativeM[0] = float(countsM[0]);
  for (int i = 1; i < binCountM; ++i) cumulativeM[i] = cumulativeM[i - 1] + float(countsM[i]);
}

template <class T>
float HistogramT<T>::Get_CDF(int indexA) const {
  if (indexA < 0 || indexA >= binCountM) {
    std::fputs("Wrong index in HISTOGRAM::Get_CDF", stderr);
    return 0.0f;
  }
  // An empty histogram has no distribution: 0, never a NaN for byte conversions.
  if (totalM == 0.0f) return 0.0f;
  return float(double(cumulativeM[indexA]) / double(totalM));
}

template <class T>
int HistogramT<T>::percentileBin(float fractionA) const {
  // The scan goes down until the bins above n hold more than the fraction, then returns n + 1.
  // Counts 4, 3, 2, 1 with fraction 0.25 give threshold 2.5; three samples lie above bin 1, so the
  // answer is bin 2.
  const float threshold = totalM * fractionA;
  for (int n = binCountM - 1; n >= 0; --n)
    if (double(totalM) - double(cumulativeM[n]) > double(threshold)) return n < binCountM - 1 ? n + 1 : binCountM - 1;
  return 0;
}

template <class T>
int HistogramT<T>::percentileBinFromBottom(float fractionA) const {
  // Returns the bin before the one whose cumulative count first exceeds the threshold. Counts 4,
  // 3, 2, 1 with fraction 0.5 pass 5 at bin 1, which gives bin 0. If none exceeds it, the last bin
  // is returned.
  const float threshold = totalM * fractionA;
  int i = 0;
  while (i < binCountM && !(cumulativeM[i] > threshold)) ++i;
  return i > 0 ? i - 1 : 0;
}

template <class T>
float HistogramT<T>::entropy() {
  if (!(totalM > 0.0f)) {
    entropyM = 0.0f;
    return entropyM;
  }
  // Each product and each partial sum is rounded to float: the entropy is
  // defined with single-precision accumulation.
  float sum = 0.0f;
  for (int i = 0; i < binCountM; ++i) {
    const float k = float(countsM[i]);
    if (k > 0.0f) sum += float(double(k) * std::log10(double(k)));
  }
  // Two bins of 4 give log10(8) - log10(4) = 0.30103 and therefore entropy 1; four equal bins give
  // 2.
  entropyM = float((std::log10(double(totalM)) - double(sum) / double(totalM)) / 0.30103);
  return entropyM;
}

// The histogram is not owned and must outlive its use here. Null is accepted and leaves no bins to
// search. Marks are cleared even if the bin count is unchanged.
template <class T>
void HistoSpikeDetectorT<T>::setHistogram(HistogramT<T>* histogramA) {
  histogramM = histogramA;
  const int bins = histogramA != nullptr ? histogramA->binCount() : 0;
  if (bins != markCountM) {
    marksM = std::make_unique<int[]>(std::size_t(bins));
    markCountM = bins;
  }
  clearMarks();
}

template <class T>
void HistoSpikeDetectorT<T>::clearMarks() {
  for (int i = 0; i < markCountM; ++i) marksM[i] = 0;
  spikesFoundM = 0;
}

template <class T>
int HistoSpikeDetectorT<T>::nextSpike(int& ordinalA) {
  const int n = markCountM;
  if (histogramM == nullptr || n == 0 || histogramM->binCount() < n) return -1;
  const T* v = histogramM->counts();
  // Neighbour indices wrap around, so the first and last bins are adjacent: -1 becomes n - 1.
  auto at = [&](int iA) { return v[((iA % n) + n) % n]; };
  double best = -1.0;
  int result = -1;
  for (int i = 0; i < n; ++i) {
    if (marksM[i] != 0) continue;
    const T value = v[i];
    // Equal neighbours do not disqualify a bin, and of equally high candidates the lowest index
    // wins. Marked peaks still take part in this comparison, so their lower shoulders within two
    // bins are not reported.
    if (at(i - 2) > value || at(i - 1) > value || at(i + 1) > value || at(i + 2) > value) continue;
    if (double(value) > best) {
      best = double(value);
      result = i;
    }
  }
  // A best candidate in bin 0 also ends the search. ordinalA is written only on success and counts
  // from 1.
  if (result <= 0) return -1;
  marksM[result] = 1;
  ordinalA = ++spikesFoundM;
  return result;
}

std::unique_ptr<HistogramT<int>> histogram(const ImageT<uchar>& imageA) {
  auto result = std::make_unique<HistogramT<int>>();
  for (int i = 0; i < imageA.count(); ++i) result->add(imageA.data()[i]);
  result->computeCumulative();
  return result;
}

std::unique_ptr<HistogramT<int>> intHistogram(const ImageT<float>& imageA) {
  auto result = std::make_unique<HistogramT<int>>();
  // Up to 2^24 samples the running float total is the exact count.
  if (imageA.count() <= (1 << 24)) {
    int counts[256] = {};
    int counted = 0;
    for (int i = 0; i < imageA.count(); ++i) {
      const int bin = scan_detail::truncToInt(imageA.data()[i]);
      if (bin < 0 || bin > 255) {
        // Goes through add only for its message; an out-of-range value adds nothing, so setWeights
        // can overwrite the counts without losing any.
        result->add(bin);
        continue;
      }
      ++counts[bin];
      ++counted;
    }
    result->setWeights(counts, float(counted));
  } else {
    // Above that size the total has to come from add, with its rounding at every step.
    for (int i = 0; i < imageA.count(); ++i) result->add(scan_detail::truncToInt(imageA.data()[i]));
  }
  result->computeCumulative();
  return result;
}

// The member bodies are visible only here, so another element type needs its own line to link.
template class HistogramT<int>;
template class HistogramT<float>;
template class HistoSpikeDetectorT<float>;

}  // namespace Nuvx
