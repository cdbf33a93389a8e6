// One core: the ten rolled prints of the ten-print card (WSQ), each read
// three ways: libpng reading the same pixels from a PNG held in memory, the
// WSQ decoder, and the extraction to a packed template body through the
// extractor's whole chain. One iteration reads all ten.
#include <benchmark/benchmark.h>

#include <png.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "Extraction.h"
#include "wsq/Wsq.h"

namespace {

namespace fs = std::filesystem;

// Compares three readers on one set of prints that is prepared once and then only read. Each print
// keeps its WSQ file bytes, the pixels decoded from them, and a PNG and a DIB built from those
// pixels, so the three benchmarks work on the same image content. The first benchmark to ask for
// the set triggers the preparation before its timed loop starts.
struct Print {
  std::vector<std::uint8_t> wsqBytes, pngBytes, dib;
  wsq::DecodedImage image;
};

const std::vector<Print>& Prints() {
  // Built on the first call and kept until exit. If the lambda throws, the static stays
  // uninitialised and the next call tries again.
  static const std::vector<Print> prints = [] {
    std::vector<Print> out;
    const fs::path folder = fs::path(STATION_SHARED_DATA_DIR) / "fingerprint/nist_an2k_samples/tpcard_extracted";
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(folder))
      if (e.path().extension() == ".wsq" && e.path().stem().string().find("_rolled") != std::string::npos)
        files.push_back(e.path());
    // Directory order is unspecified, so sorting keeps the order of the prints the same from run
    // to run.
    std::sort(files.begin(), files.end());
    // Another number of prints would make the times per iteration incomparable and the benchmark
    // labels untrue.
    if (files.size() != 10) throw std::runtime_error("expected ten rolled prints in " + folder.string());
    for (const fs::path& f : files) {
      Print p;
      std::ifstream in(f, std::ios::binary);
      p.wsqBytes.assign(std::istreambuf_iterator<char>(in), {});
      p.image = wsq::decode(p.wsqBytes);
      png_image png{};
      png.version = PNG_IMAGE_VERSION;
      png.width = png_uint_32(p.image.width);
      png.height = png_uint_32(p.image.height);
      png.format = PNG_FORMAT_GRAY;
      png_alloc_size_t size = 0;
      // With a null buffer libpng writes nothing and only reports the memory needed, which sizes
      // the buffer for the second call.
      png_image_write_to_memory(&png, nullptr, &size, 0, p.image.pixels.data(), 0, nullptr);
      p.pngBytes.resize(size);
      if (!png_image_write_to_memory(&png, p.pngBytes.data(), &size, 0, p.image.pixels.data(), 0, nullptr))
        throw std::runtime_error("cannot write the PNG of " + f.string());
      // The second call has put the number of bytes really written into size, so this cuts off
      // unused space at the end.
      p.pngBytes.resize(size);
      p.dib = finger6::test::GreyDib(p.image.width, p.image.height, p.image.pixels);
      out.push_back(std::move(p));
    }
    return out;
  }();
  return prints;
}

void BM_PngRead(benchmark::State& state) {
  const auto& prints = Prints();
  for (auto _ : state) {
    for (const Print& p : prints) {
      // Allocated inside the loop, so the PNG figure includes an output buffer per print, as the
      // WSQ figure does with the image it returns.
      std::vector<std::uint8_t> pixels(p.image.pixels.size());
      png_image png{};
      png.version = PNG_IMAGE_VERSION;
      png_image_begin_read_from_memory(&png, p.pngBytes.data(), p.pngBytes.size());
      // Must follow the begin call, which fills in the format found in the PNG header; set
      // earlier, it would be overwritten.
      png.format = PNG_FORMAT_GRAY;
      png_image_finish_read(&png, nullptr, pixels.data(), 0, nullptr);
      benchmark::DoNotOptimize(pixels.data());
    }
  }
  state.SetLabel("ten prints per iteration");
}
BENCHMARK(BM_PngRead)->Unit(benchmark::kMillisecond);

void BM_WsqDecode(benchmark::State& state) {
  const auto& prints = Prints();
  for (auto _ : state)
    for (const Print& p : prints) benchmark::DoNotOptimize(wsq::decode(p.wsqBytes));
  state.SetLabel("ten prints per iteration");
}
BENCHMARK(BM_WsqDecode)->Unit(benchmark::kMillisecond);

void BM_Extraction(benchmark::State& state) {
  const auto& prints = Prints();
  // Starts from the prepared DIB, so the WSQ decode is not part of the extraction time.
  for (auto _ : state)
    for (const Print& p : prints) benchmark::DoNotOptimize(finger6::test::ExtractBody(p.dib));
  state.SetLabel("ten prints per iteration");
}
BENCHMARK(BM_Extraction)->Unit(benchmark::kMillisecond);

}  // namespace
