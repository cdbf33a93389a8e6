// MatchTemplates over the card's 10 x 10 plain-against-rolled pairs per
// iteration (items = comparisons), for flavours 12 and 10; the threaded
// runs share one matcher. thread_cpu_rate is each thread's comparisons
// per second of its own CPU time (averaged over the threads): on a loaded
// machine it tells contention apart from cores not obtained. BM_Convert
// times TemplateFromFG7 of the same plain prints (items = conversions) for
// the ratio of the two.
#include <benchmark/benchmark.h>
#include <time.h>

#include <array>
#include <mutex>

#include "CardPairs.h"
#include "FylRqF7Matcher.h"

namespace {

using rqfcard::Bytes;

struct Templates {
  std::vector<Bytes> probes, galleries;
  std::string missing;
};

const Templates& ForFlavor(int flavor) {
  static const rqfcard::CardPairs card = rqfcard::Load({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
  static std::array<Templates, 13> all;
  static std::array<bool, 13> made{};
  static std::mutex lock;
  const std::lock_guard<std::mutex> guard(lock);
  Templates& t = all[std::size_t(flavor)];
  if (made[std::size_t(flavor)]) return t;
  made[std::size_t(flavor)] = true;
  if (!card.missing.empty()) return t.missing = card.missing, t;
  RqF_7::CRqFConverter converter;
  for (int f = 0; f < rqfcard::kFingers; ++f) {
    t.probes.push_back(rqfcard::Convert(converter, card.plain[f], flavor, true));
    t.galleries.push_back(rqfcard::Convert(converter, card.rolled[f], flavor, false));
    if (t.probes.back().empty() || t.galleries.back().empty()) t.missing = "conversion failed";
  }
  return t;
}

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

RqF_7::CRqFMatcher& SharedMatcher() {
  static RqF_7::CRqFMatcher matcher;
  return matcher;
}

void Match(benchmark::State& state, int flavor) {
  const Templates& t = ForFlavor(flavor);
  if (!t.missing.empty()) return state.SkipWithError(t.missing.c_str());
  RqF_7::CRqFMatcher& matcher = SharedMatcher();
  const double cpuStart = ThreadCpuSeconds();
  for (auto _ : state)
    for (const Bytes& p : t.probes)
      for (const Bytes& g : t.galleries) {
        float score = 0;
        matcher.MatchTemplates(p.data(), g.data(), RqF_7::RqF_FLAVOR(flavor), score, -1, 2550, nullptr, nullptr);
        benchmark::DoNotOptimize(score);
      }
  const double cpu = ThreadCpuSeconds() - cpuStart;
  const auto items = std::int64_t(t.probes.size() * t.galleries.size()) * state.iterations();
  state.SetItemsProcessed(items);
  state.counters["thread_cpu_rate"] = benchmark::Counter(cpu > 0 ? double(items) / cpu : 0, benchmark::Counter::kAvgThreads);
}

void BM_Match12(benchmark::State& state) { Match(state, 12); }
void BM_Match10(benchmark::State& state) { Match(state, 10); }

void BM_Convert(benchmark::State& state, int flavor) {
  static const rqfcard::CardPairs card = rqfcard::Load({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
  if (!card.missing.empty()) return state.SkipWithError(card.missing.c_str());
  RqF_7::CRqFConverter converter;
  for (auto _ : state)
    for (const Bytes& envelope : card.plain) benchmark::DoNotOptimize(rqfcard::Convert(converter, envelope, flavor, true));
  state.SetItemsProcessed(state.iterations() * rqfcard::kFingers);
}
void BM_ConvertProbe12(benchmark::State& state) { BM_Convert(state, 12); }
void BM_ConvertProbe10(benchmark::State& state) { BM_Convert(state, 10); }

BENCHMARK(BM_Match12)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_Match12)->Threads(8)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_Match10)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_Match10)->Threads(8)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_ConvertProbe12)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertProbe10)->Unit(benchmark::kMillisecond);

}  // namespace
