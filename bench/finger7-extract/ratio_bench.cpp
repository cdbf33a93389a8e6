// Engine-7 extraction against the WSQ decode of the same print, one core, in
// one run: the card's ten rolled prints and ten plain prints (the thumbs' own
// plain prints, the other fingertips cut from the slaps and WSQ-encoded at
// 0.75 bpp for their decode time). Per print group: thread CPU milliseconds of
// the decode and of RqMprocess type 0, their ratio, and an FNV-1a digest of
// every template byte, so a speed change that moved a byte shows.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <numeric>

#include "CardPrints.h"
#include "wsq/Wsq.h"

namespace {

using namespace finger7::cardtest;

struct Sample {
  const Grey* image = nullptr;  // the pixels the extraction gets
  Bytes stream;                 // the WSQ bytes the decode gets
  int finger = 0;
};

struct Samples {
  Card card;
  std::vector<Sample> rolled, plain;
};

const Samples& CardSamples() {
  static const Samples samples = [] {
    Samples s;
    std::vector<int> all(kFingers);
    std::iota(all.begin(), all.end(), 0);
    s.card = LoadCard(all);
    if (!s.card.missing.empty()) return s;
    wsq::EncodeParams params;
    params.ppi = 500;
    for (int f = 0; f < kFingers; ++f) {
      const auto u = std::size_t(f);
      s.rolled.push_back({&s.card.rolledImage[u], finger7::drivertest::ReadBytes(FindPrint(f + 1, "_rolled.wsq")), f + 1});
      const fs::path own = FindPrint(f == 0 ? 11 : 12, "_plain.wsq");
      const bool thumb = f == 0 || f == 5;
      const Grey& g = s.card.plainImage[u];
      s.plain.push_back({&g, thumb ? finger7::drivertest::ReadBytes(own) : wsq::encode(g.pixels, g.width, g.height, params),
                         f + 1});
    }
    return s;
  }();
  return samples;
}

double ThreadMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

std::uint32_t Fnv(std::uint32_t h, const Bytes& bytes) {
  for (std::uint8_t b : bytes) h = (h ^ b) * 16777619u;
  return h;
}

void CardExtractionRatio(benchmark::State& state) {
  const Samples& s = CardSamples();
  if (!s.card.missing.empty()) return state.SkipWithError(s.card.missing.c_str());
  const std::vector<Sample>& group = state.range(0) != 0 ? s.rolled : s.plain;
  RqMContext* ctx = nullptr;
  if (RqMinitSDK(&ctx) != 0) return state.SkipWithError("no engine context");
  double decodeMs = 0, extractMs = 0;
  std::uint32_t digest = 2166136261u;
  std::size_t prints = 0;
  for (auto _ : state) {
    digest = 2166136261u;
    for (const Sample& p : group) {
      double t0 = ThreadMs();
      benchmark::DoNotOptimize(wsq::decode(p.stream).pixels.data());
      double t1 = ThreadMs();
      const Bytes templ = Processed(ctx, *p.image, 0, p.finger);
      double t2 = ThreadMs();
      if (templ.empty()) state.SkipWithError("a print gave no template");
      decodeMs += t1 - t0, extractMs += t2 - t1;
      digest = Fnv(digest, templ);
      ++prints;
    }
  }
  RqMcloseSDK(&ctx);
  state.counters["decode_ms"] = decodeMs / double(prints);
  state.counters["extract_ms"] = extractMs / double(prints);
  state.counters["ratio"] = extractMs / decodeMs;
  char label[32];
  std::snprintf(label, sizeof label, "digest %08x", digest);
  state.SetLabel(label);
}
BENCHMARK(CardExtractionRatio)->ArgNames({"rolled"})->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
