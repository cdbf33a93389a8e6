// FG5 work per engine template of the card's 14 prints (extracted once and
// converted to the engine's FG5 form, type 7): one comparison as the RqFi
// stage makes it (load the gallery, match the probe; probe print k against
// gallery print k + 1), and one TemplateFromFG5 of print k's FG5 template
// as a gallery (flavour 0) and as a 45-sample probe (flavour 12). The
// argument picks the print.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "../common/CardEnvelopes.h"
#include "FylRqF7.h"
#include "RqM.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr int kFg5Type = 7;

struct Print {
  std::string name;
  Bytes fg5;  // padded to the type's full size, as the engine reads it
  int minutiae = 0;
};

const std::vector<Print>& Prints() {
  static const std::vector<Print> prints = [] {
    std::vector<Print> out;
    for (const benchcard::Print& print : benchcard::CardEnvelopes()) {
      Bytes fg5(std::size_t(RqMallocateTemplateFmt(nullptr, nullptr, kFg5Type)));
      int length = 0;
      if (RqMconvertTemplate(print.envelope.data(), 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, kFg5Type,
                             nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, fg5.data(), &length) != 0)
        continue;
      const int minutiae = fg5[18] | fg5[19] << 8;
      out.push_back({print.name, std::move(fg5), minutiae});
    }
    return out;
  }();
  return prints;
}

void BM_Fg5Comparison(benchmark::State& state) {
  const std::vector<Print>& prints = Prints();
  if (prints.size() != 14) return state.SkipWithError("card prints not found");
  const Print& probe = prints[std::size_t(state.range(0))];
  const Print& gallery = prints[std::size_t(state.range(0) + 1) % prints.size()];
  RqMContext* context = nullptr;
  RqMinitSDK(&context);
  float score = 0;
  for (auto _ : state) {
    if (RqMloadTemplate(context, kFg5Type, gallery.fg5.data()) != 0) return state.SkipWithError("load failed");
    RqMmatchExFg5(context, probe.fg5.data(), kFg5Type, &score);
    benchmark::DoNotOptimize(score);
  }
  RqMcloseSDK(&context);
  state.SetLabel(probe.name + " (" + std::to_string(probe.minutiae) + ") vs " + gallery.name + " (" +
                 std::to_string(gallery.minutiae) + ")");
}

void FromFg5(benchmark::State& state, int flavor, bool probe) {
  const std::vector<Print>& prints = Prints();
  if (prints.size() != 14) return state.SkipWithError("card prints not found");
  const Print& print = prints[std::size_t(state.range(0))];
  RqF_7::CRqFConverter converter;
  Bytes out(std::size_t(probe ? RqF_7::GetProbeTemplateSize(flavor, 250) : RqF_7::GetGalleryTemplateSize(flavor, 250)));
  int size = 0;
  for (auto _ : state) {
    if (converter.TemplateFromFG5(print.fg5.data(), out.data(), &size, flavor, probe, 250, 0, 0, 0, 0) != 0)
      return state.SkipWithError("conversion failed");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetLabel(print.name + ", " + std::to_string(print.minutiae) + " minutiae");
}

void BM_TemplateFromFG5Gallery(benchmark::State& state) { FromFg5(state, 0, false); }
void BM_TemplateFromFG5Probe45(benchmark::State& state) { FromFg5(state, 12, true); }

BENCHMARK(BM_Fg5Comparison)->DenseRange(0, 13)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TemplateFromFG5Gallery)->DenseRange(0, 13)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TemplateFromFG5Probe45)->DenseRange(0, 13)->Unit(benchmark::kMicrosecond);

}  // namespace
