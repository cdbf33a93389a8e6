// rqm comparisons through CldFinger::identifyNext against one RqMloadTemplate
// of the same gallery template; their ratio is the share of a comparison
// spent loading the gallery.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "CvaFinger/CldFinger.h"
#include "CvaImage/ByteImage.h"
#include "RqM.h"
#include "wsq/Wsq.h"

namespace {

namespace fs = std::filesystem;

// Returns the template of the first file whose name has both the prefix and the suffix. A missing
// folder or file gives an empty template, which callers must test for. The quality value is
// discarded.
wtfpt::FingerprintTemplate extractCardPrint(wtfpt::CldFinger& fingerA, const std::string& prefixA,
                                            const std::string& suffixA) {
  const fs::path folder = fs::path(STATION_SHARED_DATA_DIR) / "fingerprint/nist_an2k_samples/tpcard_extracted";
  if (!fs::is_directory(folder)) return {};
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with(prefixA) || !name.ends_with(suffixA)) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    const wsq::DecodedImage image = wsq::decode(bytes);
    const wtimg::ByteImage grey(unsigned(image.width), unsigned(image.height), 0, 0, image.pixels.data(),
                                wtimg::UnitResolution(1), 500, 500);
    wtfpt::FingerprintTemplate out;
    unsigned char quality = 0;
    fingerA.extractFeatures(grey, out, quality, 0, 0, 0, 500, 500, 1, 101, 0);
    return out;
  }
  return {};
}

// rolled serves as the gallery side and plain as the probe.
struct Thumb {
  wtfpt::FingerprintTemplate rolled, plain;
};

const Thumb& thumb() {
  // Decoding and extraction run once, on the first call and outside the timed loops; both
  // benchmarks then share the two templates.
  static const Thumb prints = [] {
    wtfpt::CldFinger finger;
    return Thumb{extractCardPrint(finger, "fgp01_", "_rolled.wsq"), extractCardPrint(finger, "fgp11_", "_plain.wsq")};
  }();
  return prints;
}

void BM_IdentifyNext(benchmark::State& state) {
  const Thumb& prints = thumb();
  if (prints.rolled.empty() || prints.plain.empty()) return state.SkipWithError("card prints not found");
  wtfpt::CldFinger finger;
  // The probe is set once, so each timed pass covers one identifyNext call, including its loading
  // of the gallery template.
  finger.identifyStart(prints.plain.featurePtr(), prints.plain.featureSize());
  for (auto _ : state)
    benchmark::DoNotOptimize(finger.identifyNext(prints.rolled.featurePtr(), prints.rolled.featureSize()));
  // kIsRate divides the count by the elapsed time: 1000 iterations in 0.5 s are shown as 2000
  // comparisons/s.
  state.counters["comparisons/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_IdentifyNext)->Unit(benchmark::kMicrosecond);

// The engine reads a gallery template up to its type's full size.
void BM_LoadTemplate(benchmark::State& state) {
  const Thumb& prints = thumb();
  if (prints.rolled.empty()) return state.SkipWithError("card prints not found");
  std::vector<std::uint8_t> gallery = prints.rolled.bytes();
  // RqMloadTemplate gets a pointer and no length, so the shorter template is padded with zeros to
  // the full size; without this the engine would read past the end of the vector.
  gallery.resize(std::size_t(RqMallocateTemplateFmt(nullptr, nullptr, 0)));
  RqMContext* context = nullptr;
  // The context is opened and closed outside the loop, leaving only the load itself in the time.
  if (RqMinitSDK(&context) != 0) return state.SkipWithError("no engine context");
  for (auto _ : state) benchmark::DoNotOptimize(RqMloadTemplate(context, 0, gallery.data()));
  RqMcloseSDK(&context);
}
BENCHMARK(BM_LoadTemplate)->Unit(benchmark::kMicrosecond);

}  // namespace
