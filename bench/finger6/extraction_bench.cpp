// One core: the ten rolled prints of the ten-print card (WSQ), each read
// three ways: libpng reading the same pixels from a PNG held in memory, the
// WSQ decoder, and the extraction to a packed template body (the chain as
// far as it is built, ProvisionalChain.h). One iteration reads all ten.
#include <benchmark/benchmark.h>

#include <png.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "ProvisionalChain.h"
#include "wsq/Wsq.h"

namespace {

namespace fs = std::filesystem;

struct Print {
  std::vector<std::uint8_t> wsqBytes, pngBytes, dib;
  wsq::DecodedImage image;
};

// A top-down 8-bit DIB at 19685 pixels per metre.
std::vector<std::uint8_t> Dib(const wsq::DecodedImage& g) {
  const int stride = (g.width + 3) / 4 * 4;
  std::vector<std::uint8_t> dib(1064 + std::size_t(stride) * std::size_t(g.height), 0);
  auto put = [&](int at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) dib[std::size_t(at + i)] = std::uint8_t(v >> (8 * i));
  };
  put(0, 40), put(4, std::uint32_t(g.width)), put(8, std::uint32_t(-g.height)), put(24, 19685), put(28, 19685);
  dib[12] = 1, dib[14] = 8;
  for (int i = 0; i < 256; ++i) dib[40 + 4 * i] = dib[41 + 4 * i] = dib[42 + 4 * i] = std::uint8_t(i);
  for (int y = 0; y < g.height; ++y)
    std::copy_n(&g.pixels[std::size_t(y) * std::size_t(g.width)], g.width, &dib[1064 + std::size_t(y) * std::size_t(stride)]);
  return dib;
}

const std::vector<Print>& Prints() {
  static const std::vector<Print> prints = [] {
    std::vector<Print> out;
    const fs::path folder = fs::path(STATION_SHARED_DATA_DIR) / "fingerprint/nist_an2k_samples/tpcard_extracted";
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(folder))
      if (e.path().extension() == ".wsq" && e.path().stem().string().find("_rolled") != std::string::npos)
        files.push_back(e.path());
    std::sort(files.begin(), files.end());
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
      png_image_write_to_memory(&png, nullptr, &size, 0, p.image.pixels.data(), 0, nullptr);
      p.pngBytes.resize(size);
      if (!png_image_write_to_memory(&png, p.pngBytes.data(), &size, 0, p.image.pixels.data(), 0, nullptr))
        throw std::runtime_error("cannot write the PNG of " + f.string());
      p.pngBytes.resize(size);
      p.dib = Dib(p.image);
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
      std::vector<std::uint8_t> pixels(p.image.pixels.size());
      png_image png{};
      png.version = PNG_IMAGE_VERSION;
      png_image_begin_read_from_memory(&png, p.pngBytes.data(), p.pngBytes.size());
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
  for (auto _ : state)
    for (const Print& p : prints) benchmark::DoNotOptimize(finger6::test::ExtractProvisional(p.dib));
  state.SetLabel("ten prints per iteration");
}
BENCHMARK(BM_Extraction)->Unit(benchmark::kMillisecond);

}  // namespace
