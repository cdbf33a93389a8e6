// RqMmatchEx of a type-0 probe against a loaded type-0 gallery, on one core:
// the card's right thumb rolled as the gallery, its plain impression (genuine)
// or the left thumb's (impostor) as the probe. Reported as matches per second.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "RqM.h"
#include "wsq/Wsq.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

Bytes TypeZero(RqMContext* ctx, const std::string& name) {
  const fs::path path = fs::path(STATION_SHARED_DATA_DIR) / "fingerprint/nist_an2k_samples/tpcard_extracted" / name;
  std::ifstream in(path, std::ios::binary);
  const Bytes wsqBytes{std::istreambuf_iterator<char>(in), {}};
  if (wsqBytes.empty()) return {};
  const wsq::DecodedImage image = wsq::decode(wsqBytes);
  Bytes out(std::size_t(RqMallocateTemplateFmt(nullptr, nullptr, 0)), 0);
  int length = 0;
  std::uint8_t quality = 0;
  if (RqMprocess(ctx, image.pixels.data(), image.width, image.height, 500, 1, 0, 0, out.data(), &length, &quality) != 0)
    return {};
  return out;
}

void EntryMatchEx(benchmark::State& state) {
  RqMContext* ctx = nullptr;
  if (RqMinitSDK(&ctx) != 0) return state.SkipWithError("no context");
  const Bytes gallery = TypeZero(ctx, "fgp01_R_thumb_rolled.wsq");
  const Bytes probe = TypeZero(ctx, state.range(0) ? "fgp11_R_thumb_plain.wsq" : "fgp12_L_thumb_plain.wsq");
  if (gallery.empty() || probe.empty() || RqMloadTemplate(ctx, 0, gallery.data()) != 0) {
    RqMcloseSDK(&ctx);
    return state.SkipWithError("card thumbs not found under " STATION_SHARED_DATA_DIR " or not extracted");
  }
  float s1 = 0, s2 = 0, s3 = 0;
  for (auto _ : state) {
    RqMmatchEx(ctx, probe.data(), 0, &s1, &s2, &s3);
    benchmark::DoNotOptimize(s3);
  }
  state.counters["score1"] = s1;
  state.counters["score2"] = s2;
  state.counters["score3"] = s3;
  state.counters["matches/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  RqMcloseSDK(&ctx);
}
BENCHMARK(EntryMatchEx)->ArgName("genuine")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
