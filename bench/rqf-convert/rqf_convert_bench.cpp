// TemplateFromFG7 per engine template: each of the card's 14 prints,
// extracted once by the engine, converted as a 45-sample probe (flavour 2)
// and as a gallery (flavour 0); the argument picks the print.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "FylRqF7.h"
#include "RqM.h"
#include "wsq/Wsq.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

struct Print {
  std::string name;
  Bytes envelope;
};

const std::vector<Print>& Prints() {
  static const std::vector<Print> prints = [] {
    std::vector<Print> out;
    const fs::path folder = fs::path(STATION_SHARED_DATA_DIR) / "fingerprint/nist_an2k_samples/tpcard_extracted";
    if (!fs::is_directory(folder)) return out;
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder))
      if (entry.path().extension() == ".wsq") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    RqMContext* context = nullptr;
    RqMinitSDK(&context);
    for (const fs::path& file : files) {
      std::ifstream in(file, std::ios::binary);
      const Bytes bytes{std::istreambuf_iterator<char>(in), {}};
      const wsq::DecodedImage image = wsq::decode(bytes);
      Bytes envelope(std::size_t(RqMallocateTemplateFmt(nullptr, nullptr, 0)));
      int length = 0;
      std::uint8_t quality = 0;
      if (RqMprocess(context, image.pixels.data(), image.width, image.height, 500, 0, 0, 0, envelope.data(), &length,
                     &quality) == 0)
        out.push_back({file.stem().string(), std::move(envelope)});
    }
    RqMcloseSDK(&context);
    return out;
  }();
  return prints;
}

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
