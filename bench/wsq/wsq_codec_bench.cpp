// One image, one core: the rolled thumb fgp01 of the ten-print card
// (804 x 752). WSQ decode and encode (0.75 bpp) next to libpng reading the
// same pixels from a PNG held in memory.
#include <benchmark/benchmark.h>

#include <png.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "wsq/Wsq.h"

namespace {

struct Sample {
  std::vector<std::uint8_t> wsqBytes;
  wsq::DecodedImage image;
  std::vector<std::uint8_t> pngBytes;

  Sample() {
    std::string path = std::string(STATION_SHARED_DATA_DIR) +
                       "/fingerprint/nist_an2k_samples/tpcard_extracted/fgp01_R_thumb_rolled.wsq";
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    wsqBytes.assign(std::istreambuf_iterator<char>(in), {});
    image = wsq::decode(wsqBytes);
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_GRAY;
    png_alloc_size_t size = 0;
    png_image_write_to_memory(&png, nullptr, &size, 0, image.pixels.data(), 0, nullptr);
    pngBytes.resize(size);
    if (!png_image_write_to_memory(&png, pngBytes.data(), &size, 0, image.pixels.data(), 0, nullptr))
      throw std::runtime_error("cannot write the PNG");
    pngBytes.resize(size);
  }
};

const Sample& TheSample() {
  static const Sample sample;
  return sample;
}

void BM_WsqDecode(benchmark::State& stateA) {
  const Sample& s = TheSample();
  for (auto _ : stateA) benchmark::DoNotOptimize(wsq::decode(s.wsqBytes));
  stateA.SetLabel(std::to_string(s.wsqBytes.size()) + " WSQ bytes");
}
BENCHMARK(BM_WsqDecode)->Unit(benchmark::kMillisecond);

void BM_WsqEncode(benchmark::State& stateA) {
  const Sample& s = TheSample();
  wsq::EncodeParams params;
  params.ppi = 500;
  for (auto _ : stateA) benchmark::DoNotOptimize(wsq::encode(s.image.pixels, s.image.width, s.image.height, params));
}
BENCHMARK(BM_WsqEncode)->Unit(benchmark::kMillisecond);

void BM_PngRead(benchmark::State& stateA) {
  const Sample& s = TheSample();
  std::vector<std::uint8_t> pixels(s.image.pixels.size());
  for (auto _ : stateA) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png_image_begin_read_from_memory(&png, s.pngBytes.data(), s.pngBytes.size());
    png.format = PNG_FORMAT_GRAY;
    png_image_finish_read(&png, nullptr, pixels.data(), 0, nullptr);
    benchmark::DoNotOptimize(pixels.data());
  }
  stateA.SetLabel(std::to_string(s.pngBytes.size()) + " PNG bytes");
}
BENCHMARK(BM_PngRead)->Unit(benchmark::kMillisecond);

}  // namespace
