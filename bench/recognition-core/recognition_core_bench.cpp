// Run: bench_recognition_core (reads ../shared/data/face; skips without it).
#include "recognition/CoreMatcher.h"
#include "recognition/FeatureDescription.h"
#include "recognition/FeatureSet.h"
#include "recognition/ProbeImage.h"

#include "CvaImage/IOImage.h"
#include "CvaImage/Image.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>

namespace fs = std::filesystem;

namespace {

const fs::path faceC = fs::path(STATION_SHARED_DATA_DIR) / "face";

// The first photo with marked eye centres.
struct Photo {
  fs::path file;
  RD::BImage<unsigned char> grey;
  RD::BFaceLocation eyes;
  bool ok = false;
};

const Photo& photo() {
  static const Photo p = [] {
    Photo out;
    std::ifstream table(faceC / "meds_ii_eye_centres.csv");
    std::string line;
    if (!std::getline(table, line) || !std::getline(table, line)) return out;
    for (char& c : line)
      if (c == ',') c = ' ';
    std::istringstream fields(line);
    std::string name;
    float lx, ly, rx, ry;
    fields >> name >> lx >> ly >> rx >> ry;
    out.file = faceC / "meds_ii" / name;
    std::unique_ptr<wtimg::Image> colour(kqioi::IOImageFactory::createFromFile(out.file.string()));
    std::unique_ptr<wtimg::Image> grey(colour->convertToGray(0.3f, 0.585f, 0.115f));
    out.grey = RD::BImage<unsigned char>(grey->bytePixelPtr(), int(grey->width()), int(grey->height()));
    out.eyes.left = RD::BPoint(int(lx), int(ly));
    out.eyes.right = RD::BPoint(int(rx), int(ry));
    out.ok = true;
    return out;
  }();
  return p;
}

}  // namespace

static void BM_ColourJpegDecode(benchmark::State& state) {
  if (!photo().ok) return state.SkipWithError("no photo");
  for (auto _ : state) {
    std::unique_ptr<wtimg::Image> colour(kqioi::IOImageFactory::createFromFile(photo().file.string()));
    benchmark::DoNotOptimize(colour.get());
  }
}
BENCHMARK(BM_ColourJpegDecode)->Unit(benchmark::kMillisecond);

static void BM_LfaGalleryAndProbe(benchmark::State& state) {
  if (!photo().ok) return state.SkipWithError("no photo");
  RD::CFeatureDescription d;
  d.initLfa(8, false, 0.0f);
  for (auto _ : state) {
    RD::CFeatureSet gallery(photo().grey, photo().eyes, &d, false, false);
    RD::CProbeImage probe(photo().grey, photo().eyes, &d, false);
    benchmark::DoNotOptimize(probe.featureSets.data());
  }
}
BENCHMARK(BM_LfaGalleryAndProbe)->Unit(benchmark::kMillisecond);

static void BM_LfaVerify(benchmark::State& state) {
  if (!photo().ok) return state.SkipWithError("no photo");
  RD::CFeatureDescription d;
  d.initLfa(8, false, 0.0f);
  const RD::CFeatureSet gallery(photo().grey, photo().eyes, &d, false, false);
  RD::CProbeImage probe(photo().grey, photo().eyes, &d, false);
  for (auto _ : state) benchmark::DoNotOptimize(probe.compare(gallery));
}
BENCHMARK(BM_LfaVerify)->Unit(benchmark::kMicrosecond);

// What verify's searches cost in SADs alone: 108 patch searches of 25 SADs.
static void BM_Sads2700(benchmark::State& state) {
  std::mt19937 rng(1);
  std::vector<uint8_t> probe(24 * 24 * 2), gallery(16 * 16);
  for (auto& b : probe) b = static_cast<uint8_t>(rng());
  for (auto& b : gallery) b = static_cast<uint8_t>(rng());
  const RD::CoreMatcher_16 m;
  const RD::CoreMatcher& matcher = m;
  for (auto _ : state) {
    int64_t sum = 0;
    for (int i = 0; i < 2700; ++i) sum += matcher.sumAbsDiff(probe.data() + (i % 9) * 24 + i % 9, gallery.data(), 24, 16, 16);
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_Sads2700)->Unit(benchmark::kMicrosecond);
