// Histograms of the toolkit: HistogramT<int> (256 grey-level bins of
// integer counts) and HistogramT<float> (a bin count set explicitly, float
// weights), with cumulative counts, percentile bins, normalised cumulative
// values and entropy; HistoSpikeDetectorT finds the local peaks of a float
// histogram one after another, highest first. A bad bin index prints on the
// standard output and changes nothing. One thread per object.
#pragma once

#include <memory>

#include "imaging-toolkit/PixelTypes.h"

namespace Nuvx {

template <class T>
class ImageT;

template <class T>
class HistogramT {
public:
  HistogramT();
  HistogramT(const HistogramT& otherA);
  HistogramT& operator=(const HistogramT& otherA);
  virtual ~HistogramT() = default;

  // n bins, all zero; total, entropy and statistics 0.
  void setBinCount(int nA);
  void clear();
  void free();
  // "index = <index>\n" on the standard output for an index outside the bins.
  void add(int indexA);
  void add(int indexA, T weightA);
  // Every bin's count from countsA (binCount entries) and the total.
  void setWeights(const T* countsA, float totalA);
  // Adds every pixel of the image's ROI in force (else of all pixels); the
  // bin is the byte value, or the float value truncated.
  void addImage(ImageT<uchar>& imageA);
  void addImage(ImageT<float>& imageA);
  void computeCumulative();
  // cumulative[index] / total; prints "Wrong index in HISTOGRAM::Get_CDF"
  // and gives 0 for an index outside the bins; 0 while total is 0.
  float Get_CDF(int indexA) const;
  // Highest bin b whose samples at b and above exceed total x fraction.
  int percentileBin(float fractionA) const;
  // One below the lowest bin whose cumulative count exceeds total x fraction.
  int percentileBinFromBottom(float fractionA) const;
  // Shannon entropy of the bins in bits (0 for an empty histogram); stored.
  float entropy();

  int binCount() const { return binCountM; }
  T* counts() const { return countsM.get(); }
  float* cumulative() const { return cumulativeM.get(); }
  float total() const { return totalM; }
  float storedEntropy() const { return entropyM; }

private:
  void copyFrom(const HistogramT& otherA);

  int binCountM = 0;
  std::unique_ptr<T[]> countsM;
  float totalM = 0.0f;
  std::unique_ptr<float[]> cumulativeM;
  float statisticsM[5] = {};
  float entropyM = 0.0f;
};

// Finds the spikes of a borrowed float histogram: unmarked bins not below
// any of their two neighbours on each side (circularly), highest first.
template <class T>
class HistoSpikeDetectorT {
public:
  HistoSpikeDetectorT() = default;
  HistoSpikeDetectorT(const HistoSpikeDetectorT&) = delete;
  HistoSpikeDetectorT& operator=(const HistoSpikeDetectorT&) = delete;
  virtual ~HistoSpikeDetectorT() = default;

  // The histogram stays the caller's.
  void setHistogram(HistogramT<T>* histogramA);
  void reset() {
    if (histogramM != nullptr) setHistogram(histogramM);
  }
  void clearMarks();
  // The next spike's bin (ordinal = 1 for the first after a reset), or -1
  // when none is left or the best candidate is bin 0.
  int nextSpike(int& ordinalA);

  int markCount() const { return markCountM; }
  int spikesFound() const { return spikesFoundM; }

private:
  HistogramT<T>* histogramM = nullptr;
  std::unique_ptr<int[]> marksM;
  int markCountM = 0;
  int spikesFoundM = 0;
};

// A new 256-bin histogram of every pixel of the image (its ROI ignored),
// with its cumulative counts.
std::unique_ptr<HistogramT<int>> histogram(const ImageT<uchar>& imageA);
// The same for a float image, each value truncated to its bin (NaN and
// infinities to 0); a value outside the bins prints "index = v".
std::unique_ptr<HistogramT<int>> intHistogram(const ImageT<float>& imageA);

extern template class HistogramT<int>;
extern template class HistogramT<float>;
extern template class HistoSpikeDetectorT<float>;

}  // namespace Nuvx
