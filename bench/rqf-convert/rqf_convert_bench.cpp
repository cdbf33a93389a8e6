// TemplateFromFG7 per engine template: each of the card's 14 prints,
// extracted once by the engine, converted as a 45-sample probe (flavour 2)
// and as a gallery (flavour 0); the argument picks the print.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "../common/CardEnvelopes.h"
#include "FylRqF7.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using benchcard::Print;

const std::vector<Print>& Prints() { return benchcard::CardEnvelopes(); }

void Convert(benchmark::State& state, int flavor, bool probe) {
  const std::vector<Print>& prints = Prints();
  if (prints.size() <= std::size_t(state.range(0))) return state.SkipWithError("card prints not found");
  const Print& print = prints[std::size_t(state.range(0))];
  RqF_7::CRqFConverter converter;
  Bytes out(std::size_t(probe ? RqF_7::GetProbeTemplateSize(flavor, 250) : RqF_7::GetGalleryTemplateSize(flavor, 250)));
  int size = 0;
  for (auto _ : state) {
    if (converter.TemplateFromFG7(print.envelope.data(), out.data(), &size, flavor, probe, 250, 0, 0) != 0)
      return state.SkipWithError("conversion failed");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetLabel(print.name + ", " + std::to_string(out[2] | out[3] << 8) + " minutiae");
}

void BM_Probe45(benchmark::State& state) { Convert(state, 2, true); }
void BM_Gallery(benchmark::State& state) { Convert(state, 0, false); }

BENCHMARK(BM_Probe45)->DenseRange(0, 13)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Gallery)->DenseRange(0, 13)->Unit(benchmark::kMicrosecond);

}  // namespace
