// One 1:1 face verification of two MEDS photos (the station's scripts, eyes
// located, hgm under a one-stage "hgm" pipeline, synthetic hgm matrices)
// against the template generation alone: locateEyes and createFaceTemplate
// for both photos on an eye locator and a template generator of their own,
// set up as the verifier sets up its own.
#include <benchmark/benchmark.h>

#include "StationFaceConfiguration.h"
#include "SyntheticHgmMatrices.h"

#include "CvaImage/IOImage.h"
#include "CvaImage/Image.h"
#include "core/CorvanaInformation.h"
#include "framework/BioDescriptorList.h"
#include "framework/EyeLocator.h"
#include "framework/FaceDescriptor.h"
#include "framework/IdRecordImp.h"
#include "framework/Quality.h"
#include "framework/ResultTree.h"
#include "framework/TemplateGenerator.h"
#include "framework/Verifier.h"

#include <filesystem>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;

const fs::path medsC = fs::path(STATION_SHARED_DATA_DIR) / "face" / "meds_ii";

// The configuration, the hgm matrices and the two decoded photos, once per process.
struct Fixture {
  platform::testsupport::TempDir dir;
  enroltest::StationFaceConfiguration config{"hgm,sta", enroltest::oneStageFacePipelines(dir, {"hgm"})};
  std::unique_ptr<wtimg::Image> probe, gallery;
  Fixture() {
    adapt_test::writeSyntheticHgmMatrices(kqutl::CorvanaInformation::corvanaConfigDir() + "Face");
    const fs::path first = medsC / "S001-01-t10_01.jpg", second = medsC / "S001-02-t10_01.jpg";
    if (!fs::exists(first) || !fs::exists(second)) return;
    probe.reset(kqioi::IOImageFactory::createFromFile(first.string()));
    gallery.reset(kqioi::IOImageFactory::createFromFile(second.string()));
  }
};

Fixture& fixture() {
  static Fixture made;
  return made;
}

bool ready(benchmark::State& stateA) {
  if (fixture().probe && fixture().gallery) return true;
  stateA.SkipWithError(("no MEDS photos at " + medsC.string()).c_str());
  return false;
}

void BM_VerifierVerify(benchmark::State& state) {
  if (!ready(state)) return;
  wtcva::Verifier verifier;
  verifier.init(nullptr, nullptr, 0, 0);
  verifier.addMatchingPipeline("hgm");
  for (auto _ : state) {
    const wtidy::ResultIdRecord result =
        verifier.verify(*fixture().probe, nullptr, *fixture().gallery, nullptr, wtidy::face);
    benchmark::DoNotOptimize(result.getScore());
  }
}
BENCHMARK(BM_VerifierVerify)->Unit(benchmark::kMillisecond);

void BM_TemplateGenerationOnly(benchmark::State& state) {
  if (!ready(state)) return;
  wtcva::EyeLocator locator;
  locator.init(nullptr, nullptr, 0, true, wtcva::TemplateCreationModeFastC);
  wtcva::TemplateGenerator generator;
  generator.init(nullptr, 0, wtcva::TemplateCreationModeFastC, nullptr, 0, 0.0f);
  const wtidy::Algorithm hgmOnly[] = {wtidy::hgm};
  const wtidy::AlgorithmMap map =
      wtidy::Types::algorithmVector2Map(hgmOnly, 1, wtcva::TemplateCreationTypeGalleryAndProbe);
  for (auto _ : state) {
    for (const wtimg::Image* image : {fixture().probe.get(), fixture().gallery.get()}) {
      wtcva::BioDescriptorList list;
      locator.locateEyes(*image, list, wtcva::qualityProfileNoChecks, nullptr, 1);
      wtidy::IdRecordImp record;
      generator.createFaceTemplate(*list.getFaceDescriptor(0), record, map);
      benchmark::DoNotOptimize(record.nBioRecords());
    }
  }
}
BENCHMARK(BM_TemplateGenerationOnly)->Unit(benchmark::kMillisecond);

}  // namespace
