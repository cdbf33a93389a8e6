// Identification evaluation: per matcher, the probes' scores against the
// gallery with a mated flag each; a probe's rank is the number of
// non-mated scores at least as high as its best mated score, gathered in a
// rank histogram. Per matcher two text files are written: the rank
// histogram and the cumulative match characteristic (CMC, cumulative
// counts). A stopwatch times such runs. One caller per object.
#pragma once

#include <cstdint>
#include <string>

#include "imaging-toolkit/Containers.h"
#include "imaging-toolkit/Histogram.h"

namespace Nuvx {

template <class S, class L>
class RankerT {
public:
  RankerT() = default;
  RankerT(const RankerT&) = delete;
  RankerT& operator=(const RankerT&) = delete;
  virtual ~RankerT() = default;

  void add(S scoreA, int matedA);
  // The current probe's rank (0: its best mated score comes first), added
  // to the histogram (grown to the probe's entry count, counts kept); -1
  // and one more non-mated probe when it has no mated entry.
  int rank();
  // The probe's entries dropped (storage freed).
  void dropEntries();
  // false, after "canot open file %s\n" on the error stream, when the file
  // cannot be opened.
  bool writeRankHistogram(const std::string& pathA) const;
  bool writeCmcCurve(const std::string& pathA) const;

  VecT<S> scores;
  VecT<int> matedFlags;
  HistogramT<L> rankHistogram;
  std::int32_t nonMatedCount = 0;

private:
  bool writeFile(const std::string& pathA, const char* titleA, const char* headingA, const L* valuesA) const;
};

template <class S, class L>
class PerformanceT {
public:
  PerformanceT() = default;
  PerformanceT(const PerformanceT&) = delete;
  PerformanceT& operator=(const PerformanceT&) = delete;
  virtual ~PerformanceT() { release(); }

  // n rankers (and 2n spare histograms); 1 when they cannot be had.
  int init(int countA);
  void release();

  RankerT<S, L>* rankers = nullptr;
  std::int32_t matcherCount = 0;
  HistogramT<L>* histograms = nullptr;
};

class nuvxPerformance {
public:
  nuvxPerformance() = default;
  nuvxPerformance(const nuvxPerformance&) = delete;
  nuvxPerformance& operator=(const nuvxPerformance&) = delete;
  virtual ~nuvxPerformance();

  // Discards earlier results; 0, or 1 when the rankers cannot be made.
  int init(int matcherCountA);
  // 1 when not initialised or the matcher number is outside the rankers.
  int addScore(int matcherA, float scoreA, int matedA);
  // Ranks the probe for every matcher and drops its entries; 0.
  int rankProbe();
  // prefix.rank.matcherNN.txt and prefix.cmc.matcherNN.txt per matcher; 1
  // when not initialised, else 0 (a file that cannot be opened is reported
  // and skipped).
  int writeResults(const std::string& prefixA);

  PerformanceT<float, float>* performance = nullptr;
};

// Platform time record: seconds since 1970, milliseconds, minutes west of
// UTC and the daylight-saving flag.
struct TimeStamp {
  std::int64_t seconds = 0;
  std::uint16_t milliseconds = 0;
  std::int16_t timeZone = 0;
  std::int16_t daylight = 0;
};

class Stopwatch {
public:
  void reset();
  void start();
  void stop();
  double seconds() const;

  TimeStamp first;
  TimeStamp second;
};

extern template class RankerT<float, float>;
extern template class PerformanceT<float, float>;

}  // namespace Nuvx
