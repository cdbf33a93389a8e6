// Run: bench_recognition_core (reads ../shared/data/face; skips without it).
#include "recognition/CoreMatcher.h"
#include "recognition/FeatureDescription.h"
#include "recognition/FeatureSet.h"
#include "recognition/ProbeImage.h"
#include "recognition/VfaDescription.h"
#include "sta/STAMatcher.h"
#include "sta/STATemplates.h"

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

// The LFA part of a VFA template: the probe against a basis of 17 sets (the
// single-photo subjects of the test photos), projected through an identity
// subspace, on one worker.
static void BM_VfaLfaPart17(benchmark::State& state) {
  if (!photo().ok) return state.SkipWithError("no photo");
  RD::CVfaDescription vfa;
  vfa.initLfaVfa();
  vfa.patchCount = vfa.numPatches();
  vfa.lfaBasisCount = 17;
  for (int i = 0; i < vfa.lfaBasisCount; ++i) vfa.lfaBasisSets.emplace_back(photo().grey, photo().eyes, &vfa, false, false);
  const int width = vfa.patchCount * vfa.lfaBasisCount;
  RD::BMatrix<float> identity(width, width);
  for (int r = 0; r < width; ++r)
    for (int c = 0; c < width; ++c) identity.data()[r * width + c] = r == c ? 1.0f : 0.0f;
  if (!vfa.setSubspace({RD::BVector<float>(width)}, {identity})) state.SkipWithError("subspace not taken");
  for (auto _ : state) benchmark::DoNotOptimize(vfa.lfaPart(photo().grey, photo().eyes, 1, 0.0f).data());
}
BENCHMARK(BM_VfaLfaPart17)->Unit(benchmark::kMillisecond);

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

// ---- STA ----

namespace {

struct ColourPhoto {
  RD::BImage<RD::BColorPixel> colour;
  RD::STAEyePair eyes;
};

const ColourPhoto& colourPhoto() {
  static const ColourPhoto p = [] {
    ColourPhoto out;
    if (!photo().ok) return out;
    std::unique_ptr<wtimg::Image> colour(kqioi::IOImageFactory::createFromFile(photo().file.string()));
    out.colour = RD::BImage<RD::BColorPixel>::fromColorBytes(colour->bytePixelPtr(), int(colour->width()),
                                                             int(colour->height()));
    out.eyes = {photo().eyes.left, photo().eyes.right};
    return out;
  }();
  return p;
}

const RD::STAConfigList& staEngine() {
  static const RD::STAConfigList engine;
  return engine;
}

// Forwards to the table core and records every block and reference address it is asked for.
class RecordingCore : public RD::STABlockMatcherCore {
 public:
  explicit RecordingCore(const RD::STABlockMatcherCore& core) : coreM(core) {}
  int32_t computeError(const uint8_t* block, const uint8_t* reference) const override {
    calls.push_back({block, reference});
    return coreM.computeError(block, reference);
  }
  mutable std::vector<std::pair<const uint8_t*, const uint8_t*>> calls;

 private:
  const RD::STABlockMatcherCore& coreM;
};

}  // namespace

static void BM_StaProbeAndGallery(benchmark::State& state) {
  if (!photo().ok) return state.SkipWithError("no photo");
  for (auto _ : state) {
    RD::STAProbeTemplate probe(colourPhoto().colour, colourPhoto().eyes, staEngine());
    RD::STAGalleryTemplate gallery(colourPhoto().colour, colourPhoto().eyes, staEngine());
    benchmark::DoNotOptimize(probe.grids.data());
    benchmark::DoNotOptimize(gallery.grids.data());
  }
}
BENCHMARK(BM_StaProbeAndGallery)->Unit(benchmark::kMillisecond);

static void BM_StaVerify(benchmark::State& state) {
  if (!photo().ok) return state.SkipWithError("no photo");
  const RD::STAProbeTemplate probe(colourPhoto().colour, colourPhoto().eyes, staEngine());
  const RD::STAGalleryTemplate gallery(colourPhoto().colour, colourPhoto().eyes, staEngine());
  for (auto _ : state) benchmark::DoNotOptimize(probe.compare(gallery));
}
BENCHMARK(BM_StaVerify)->Unit(benchmark::kMicrosecond);

// The table look-ups of one verify alone: the same block and reference
// addresses as its searches, in a plain loop.
static void BM_StaTableKernelOfOneVerify(benchmark::State& state) {
  if (!photo().ok) return state.SkipWithError("no photo");
  const RD::STAProbeTemplate probe(colourPhoto().colour, colourPhoto().eyes, staEngine());
  const RD::STAGalleryTemplate gallery(colourPhoto().colour, colourPhoto().eyes, staEngine());
  std::vector<std::pair<const uint8_t*, const uint8_t*>> calls;
  std::vector<int> rows, strides;
  for (int i = 0; i < staEngine().nConfigs(); ++i) {
    const RD::STAConfig& config = staEngine().config(i);
    const RecordingCore recorder(*config.matcher->core());
    for (const RD::STABlock& scale : probe.grids[size_t(i)].scales)
      for (const RD::STAGalleryBlock& block : gallery.grids[size_t(i)].blocks) {
        if (block.excluded) continue;
        const int sw = config.searchWidth, sh = config.searchHeight, w = scale.codes.width(), h = scale.codes.height();
        for (int sy = 0; sy < 4; ++sy)
          for (int sx = 0; sx < 4; ++sx) {
            const int left = block.x - 2 * sw + sx * sw, top = block.y - 2 * sh + sy * sh;
            RD::LocalMatch(recorder, block.codes.data(), scale.codes, std::max(0, left), std::max(0, top),
                           std::min(left + sw, w - 32), std::min(top + sh, h - 4 * block.codes.height()));
          }
      }
    calls.insert(calls.end(), recorder.calls.begin(), recorder.calls.end());
    rows.resize(calls.size(), config.matcher->coreRows());
    strides.resize(calls.size(), config.matcher->coreStride());
  }
  const auto& t = RD::STABlockMatcherCore15bitLUT::table();
  for (auto _ : state) {
    int64_t sum = 0;
    for (size_t k = 0; k < calls.size(); ++k) {
      const uint8_t* b = calls[k].first;
      const uint8_t* r = calls[k].second;
      for (int row = 0; row < rows[k]; ++row, b += 2, r += strides[k]) sum += t[b[0] ^ r[0]] + t[r[4] ^ b[1]];
    }
    benchmark::DoNotOptimize(sum);
  }
  state.counters["lookups"] = double(calls.size());
}
BENCHMARK(BM_StaTableKernelOfOneVerify)->Unit(benchmark::kMicrosecond);
