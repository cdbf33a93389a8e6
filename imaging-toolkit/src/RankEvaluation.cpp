#include "imaging-toolkit/RankEvaluation.h"

#include <time.h>

#include <cstdio>
#include <memory>
#include <new>

namespace Nuvx {

template <class S, class L>
void RankerT<S, L>::add(S scoreA, int matedA) {
  scores.push(scoreA);
  matedFlags.push(matedA);
}

template <class S, class L>
int RankerT<S, L>::rank() {
  const int n = scores.count();
  S best = S(-9999999.0);
  bool mated = false;
  for (int i = 0; i < n; ++i)
    if (*matedFlags.at(i) > 0) {
      if (*scores.at(i) > best) best = *scores.at(i);
      mated = true;
    }
  if (!mated) {
    ++nonMatedCount;
    return -1;
  }
  int r = 0;
  for (int i = 0; i < n; ++i)
    if (*matedFlags.at(i) <= 0 && double(*scores.at(i)) >= double(best)) ++r;
  const int bins = rankHistogram.binCount();
  if (bins == 0) {
    rankHistogram.setBinCount(n);
  } else if (bins < n) {
    // Grown: the earlier counts re-added (so the total is kept), new bins 0.
    std::unique_ptr<L[]> kept(new L[std::size_t(bins)]);
    for (int i = 0; i < bins; ++i) kept[i] = rankHistogram.counts()[i];
    rankHistogram.setBinCount(n);
    for (int i = 0; i < bins; ++i) rankHistogram.add(i, kept[i]);
  }
  rankHistogram.add(r);
  return r;
}

template <class S, class L>
void RankerT<S, L>::dropEntries() {
  scores.release();
  matedFlags.release();
}

template <class S, class L>
bool RankerT<S, L>::writeFile(const std::string& pathA, const char* titleA, const char* headingA,
                              const L* valuesA) const {
  std::FILE* file = std::fopen(pathA.c_str(), "w");
  if (file == nullptr) {
    std::fprintf(stderr, "canot open file %s\n", pathA.c_str());
    return false;
  }
  const int bins = rankHistogram.binCount();
  std::fprintf(file, "%s", titleA);
  std::fprintf(file, "Population = %f\n", double(rankHistogram.total()));
  std::fprintf(file, "NonMated No= %d\n", nonMatedCount);
  std::fprintf(file, "No. of Bins= %d\n", bins);
  std::fprintf(file, "%s", headingA);
  std::fprintf(file, "#-------------------\n");
  for (int b = 0; b < bins; ++b) std::fprintf(file, "%9d %9f\n", b + 1, double(valuesA[b]));
  std::fprintf(file, "\n");
  return std::fclose(file) == 0;
}

template <class S, class L>
bool RankerT<S, L>::writeRankHistogram(const std::string& pathA) const {
  return writeFile(pathA, "#Rank Histogram\n", "#     Rank     Count\n", rankHistogram.counts());
}

template <class S, class L>
bool RankerT<S, L>::writeCmcCurve(const std::string& pathA) const {
  return writeFile(pathA, "#CMC Curve\n", "#  TopRank   Percent\n", rankHistogram.cumulative());
}

template <class S, class L>
int PerformanceT<S, L>::init(int countA) {
  release();
  if (countA < 0) return 1;
  rankers = new (std::nothrow) RankerT<S, L>[std::size_t(countA)];
  histograms = new (std::nothrow) HistogramT<L>[2 * std::size_t(countA)];
  if (rankers == nullptr || histograms == nullptr) {
    delete[] rankers;
    delete[] histograms;
    rankers = nullptr;
    histograms = nullptr;
    return 1;
  }
  matcherCount = countA;
  return 0;
}

template <class S, class L>
void PerformanceT<S, L>::release() {
  delete[] rankers;
  delete[] histograms;
  rankers = nullptr;
  histograms = nullptr;
  matcherCount = 0;
}

template class RankerT<float, float>;
template class PerformanceT<float, float>;

nuvxPerformance::~nuvxPerformance() { delete performance; }

int nuvxPerformance::init(int matcherCountA) {
  delete performance;
  performance = new (std::nothrow) PerformanceT<float, float>;
  if (performance == nullptr) return 1;
  if (performance->init(matcherCountA) != 0) {
    delete performance;
    performance = nullptr;
    return 1;
  }
  return 0;
}

int nuvxPerformance::addScore(int matcherA, float scoreA, int matedA) {
  if (performance == nullptr || matcherA < 0 || matcherA >= performance->matcherCount) return 1;
  performance->rankers[matcherA].add(scoreA, matedA);
  return 0;
}

int nuvxPerformance::rankProbe() {
  if (performance == nullptr) return 0;
  for (int i = 0; i < performance->matcherCount; ++i) {
    performance->rankers[i].rank();
    performance->rankers[i].dropEntries();
  }
  return 0;
}

int nuvxPerformance::writeResults(const std::string& prefixA) {
  if (performance == nullptr) return 1;
  for (int i = 0; i < performance->matcherCount; ++i) {
    RankerT<float, float>& ranker = performance->rankers[i];
    ranker.rankHistogram.computeCumulative();
    char name[32];
    std::snprintf(name, sizeof name, "matcher%02d.txt", i);
    ranker.writeRankHistogram(prefixA + ".rank." + name);
    ranker.writeCmcCurve(prefixA + ".cmc." + name);
  }
  return 0;
}

namespace {

TimeStamp now() {
  timespec clock{};
  ::clock_gettime(CLOCK_REALTIME, &clock);
  TimeStamp stamp;
  stamp.seconds = std::int64_t(clock.tv_sec);
  stamp.milliseconds = std::uint16_t(clock.tv_nsec / 1000000);
  tm local{};
  const time_t seconds = clock.tv_sec;
  if (::localtime_r(&seconds, &local) != nullptr) {
    stamp.timeZone = std::int16_t(-local.tm_gmtoff / 60 + (local.tm_isdst > 0 ? 60 : 0));
    stamp.daylight = std::int16_t(local.tm_isdst > 0 ? 1 : 0);
  }
  return stamp;
}

}  // namespace

void Stopwatch::reset() { first = second = TimeStamp{}; }
void Stopwatch::start() { first = now(); }
void Stopwatch::stop() { second = now(); }
double Stopwatch::seconds() const {
  return double(second.seconds - first.seconds) + (double(second.milliseconds) - double(first.milliseconds)) / 1000.0;
}

}  // namespace Nuvx
