// Per rolled print of the card (804 x 752, 500 ppi): the WSQ decode and the
// finger extraction (crop, DIB, driver) of the decoded pixels.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "DriverTestSupport.h"
#include "wsq/Wsq.h"

namespace {

namespace fs = std::filesystem;

// Registers its benchmarks at run time, a decode and an extraction for each print found, so each
// print gets its own line in the results. All files are read and decoded up front; the timed
// functions then work from memory through references to these buffers. Registration has to come
// before the run call, which sees only what is registered by then.
std::vector<fs::path> RolledPrints() {
  const fs::path folder = fs::path(STATION_SHARED_DATA_DIR) / "fingerprint/nist_an2k_samples/tpcard_extracted";
  std::vector<fs::path> out;
  // A missing folder gives an empty list instead of an exception, and main turns that into a
  // message and exit code 1.
  if (!fs::is_directory(folder)) return out;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().string().ends_with("_rolled.wsq")) out.push_back(entry.path());
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<std::uint8_t> ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void Decode(benchmark::State& state, const std::vector<std::uint8_t>& stream) {
  // The temporary image lives to the end of the full expression, so the pointer is still valid
  // when it is used.
  for (auto _ : state) benchmark::DoNotOptimize(wsq::decode(stream).pixels.data());
}

void Extract(benchmark::State& state, const wsq::DecodedImage& image) {
  // One driver serves all iterations, so its construction is not timed.
  finger7::ExtractionDriver driver;
  for (auto _ : state) {
    const auto e = finger7::drivertest::ExtractGrey(driver, image.pixels.data(), image.width, image.height);
    if (e.result != 0) state.SkipWithError("extraction failed");
    benchmark::DoNotOptimize(e.templ.data());
  }
}

}  // namespace

int main(int argc, char** argv) {
  const auto prints = RolledPrints();
  if (prints.empty()) {
    std::fprintf(stderr, "card prints not found under %s\n", STATION_SHARED_DATA_DIR);
    return 1;
  }
  static std::vector<std::vector<std::uint8_t>> streams;
  static std::vector<wsq::DecodedImage> images;
  for (const auto& p : prints) {
    streams.push_back(ReadFile(p));
    images.push_back(wsq::decode(streams.back()));
  }
  // Starts only when both vectors are complete: a later push_back could move the elements and
  // leave the registered references dangling.
  for (std::size_t i = 0; i < prints.size(); ++i) {
    const std::string name = prints[i].stem().string();
    benchmark::RegisterBenchmark(("decode/" + name).c_str(), Decode, std::cref(streams[i]))->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("extract/" + name).c_str(), Extract, std::cref(images[i]))->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
