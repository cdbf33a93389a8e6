// STA verification on the MEDS photos with marked eyes: every probe blob
// against every gallery blob through the framework's sta stage (verify: both
// blobs read, then compared), probe by probe and gallery by gallery, and its
// two parts apart (reading a probe blob; comparing read templates). Each run's label is an FNV-1a digest of the
// bits of every score, so that two builds can be compared.
#include "framework/StageMatchEngine_Base.h"
#include "platform/testsupport.h"
#include "sta/STAConfig.h"
#include "sta/STATemplates.h"

#include "CvaImage/IOImage.h"
#include "CvaImage/Image.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path faceC = fs::path(STATION_SHARED_DATA_DIR) / "face";

struct Blobs {
  std::vector<std::vector<std::uint8_t>> probes, galleries;
};

template <class Template>
std::vector<std::uint8_t> blobOf(const Template& templateA) {
  std::vector<std::uint8_t> blob(templateA.size());
  templateA.write(blob.data());
  return blob;
}

const RD::STAConfigList& engine() {
  static const RD::STAConfigList configs;
  return configs;
}

// Probe and gallery blobs of each photo of the marked-eye table.
const Blobs& blobs() {
  static const Blobs made = [] {
    Blobs out;
    for (const platform::testsupport::MarkedEyes& row :
         platform::testsupport::readMarkedEyes(faceC / "meds_ii_eye_centres.csv")) {
      std::unique_ptr<wtimg::Image> image(
          kqioi::IOImageFactory::createFromFile((faceC / "meds_ii" / row.file).string()));
      if (!image) continue;
      const auto colour = RD::BImage<RD::BColorPixel>::fromColorBytes(image->bytePixelPtr(), int(image->width()),
                                                                       int(image->height()));
      const RD::STAEyePair eyes{RD::BPoint(int(row.x1), int(row.y1)), RD::BPoint(int(row.x2), int(row.y2))};
      out.probes.push_back(blobOf(RD::STAProbeTemplate(colour, eyes, engine())));
      out.galleries.push_back(blobOf(RD::STAGalleryTemplate(colour, eyes, engine())));
    }
    return out;
  }();
  return made;
}

struct Digest {
  std::uint32_t hash = 2166136261u;
  void add(float scoreA) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &scoreA, sizeof bits);
    for (int i = 0; i < 4; ++i) hash = (hash ^ ((bits >> (8 * i)) & 0xFFu)) * 16777619u;
  }
  void label(benchmark::State& stateA) const {
    char text[32];
    std::snprintf(text, sizeof text, "scores %08x", unsigned(hash));
    stateA.SetLabel(text);
  }
};

bool ready(benchmark::State& stateA) {
  if (!blobs().probes.empty()) return true;
  stateA.SkipWithError(("no marked photos under " + faceC.string()).c_str());
  return false;
}

void BM_StaStageVerify(benchmark::State& state) {
  if (!ready(state)) return;
  const auto stage = wtidy::StageMatchEngine_Base::createStageEngine(wtidy::face, wtidy::faceFrontal, wtidy::sta);
  Digest digest;
  for (auto _ : state) {
    digest = Digest();
    for (const auto& probe : blobs().probes)
      for (const auto& gallery : blobs().galleries)
        digest.add(stage->verify(probe.data(), unsigned(probe.size()), gallery.data(), unsigned(gallery.size())));
  }
  state.SetItemsProcessed(std::int64_t(state.iterations() * blobs().probes.size() * blobs().galleries.size()));
  digest.label(state);
}
BENCHMARK(BM_StaStageVerify)->Unit(benchmark::kMillisecond);

// The same pairs gallery by gallery: the probe changes with every pair.
void BM_StaStageVerifyNewProbeEachPair(benchmark::State& state) {
  if (!ready(state)) return;
  const auto stage = wtidy::StageMatchEngine_Base::createStageEngine(wtidy::face, wtidy::faceFrontal, wtidy::sta);
  for (auto _ : state)
    for (const auto& gallery : blobs().galleries)
      for (const auto& probe : blobs().probes)
        benchmark::DoNotOptimize(
            stage->verify(probe.data(), unsigned(probe.size()), gallery.data(), unsigned(gallery.size())));
  state.SetItemsProcessed(std::int64_t(state.iterations() * blobs().probes.size() * blobs().galleries.size()));
}
BENCHMARK(BM_StaStageVerifyNewProbeEachPair)->Unit(benchmark::kMillisecond);

void BM_StaProbeRead(benchmark::State& state) {
  if (!ready(state)) return;
  for (auto _ : state)
    for (const auto& probe : blobs().probes) {
      RD::STAProbeTemplate read;
      read.read(probe.data(), probe.size(), engine());
      benchmark::DoNotOptimize(read.grids.data());
    }
  state.SetItemsProcessed(std::int64_t(state.iterations() * blobs().probes.size()));
}
BENCHMARK(BM_StaProbeRead)->Unit(benchmark::kMillisecond);

void BM_StaCompare(benchmark::State& state) {
  if (!ready(state)) return;
  std::vector<RD::STAProbeTemplate> probes(blobs().probes.size());
  std::vector<RD::STAGalleryTemplate> galleries(blobs().galleries.size());
  for (std::size_t i = 0; i < probes.size(); ++i) probes[i].read(blobs().probes[i].data(), blobs().probes[i].size(), engine());
  for (std::size_t i = 0; i < galleries.size(); ++i)
    galleries[i].read(blobs().galleries[i].data(), blobs().galleries[i].size(), engine());
  Digest digest;
  for (auto _ : state) {
    digest = Digest();
    for (const auto& probe : probes)
      for (const auto& gallery : galleries) digest.add(probe.compare(gallery));
  }
  state.SetItemsProcessed(std::int64_t(state.iterations() * probes.size() * galleries.size()));
  digest.label(state);
}
BENCHMARK(BM_StaCompare)->Unit(benchmark::kMillisecond);

}  // namespace
