// The station's own hgmRaw templates of MEDS photos (169 nodes x 4
// frequencies x 12 orientations) through the calculator's graph collectors:
// the promat, selector and sfm files they give load into the face module's
// selector, which then transforms a real template.
#include "framework/SubSpaceTrafoPromatCalculator.h"

#include "AdaptFixtures.h"
#include "CvaImage/Image.h"
#include "EGM/FloatMinimalGraph.h"
#include "EGM/GraphFactory.h"
#include "EGM/PromatSelector.h"
#include "MedsRecords.h"
#include "StationFaceConfiguration.h"
#include "framework/BioRecordImp.h"
#include "framework/TemplateBlockImp.h"
#include "framework/TemplateImp.h"

#include <gtest/gtest.h>

#include <cmath>
#include "platform/testsupport.h"

namespace {

using Calculator = wtidy::SubSpaceTrafoPromatCalculator;

// Uses the first template of the frontal face record. The block belongs to the record, so recordA
// must stay alive while the reference is in use.
const wtidy::TemplateBlockImp& hgmRawOf(const wtidy::IdRecordImp& recordA) {
  const wtidy::BioRecordImp* face = recordA.getBioRecord(wtidy::face, wtidy::faceFrontal, true);
  return *face->getTemplateByIndex(0, true)->templateBlockMap().at(wtidy::hgmRaw);
}

// Bounded for the suite: the first 24 photos; FACE_VERIFY_FULL=1 for all.
TEST(RealHgmRawSubspace, FilesFromStationTemplatesLoadAndTransform) {
  namespace fs = std::filesystem;
  const fs::path folder = platform::testsupport::sampleData("face/meds_ii");
  SKIP_WITHOUT_SAMPLE_DATA(folder);
  const enroltest::StationFaceConfiguration config("sta");
  wtcva::MultibiometricTemplateGenerator generator(0x8809);
  const wtidy::Algorithm algorithms[] = {wtidy::hgmRaw};
  generator.init(wtidy::face, wtcva::TemplateCreationModeAccurateC, algorithms, 1, 1, 1.0f);
  // A count of 0 means all photos.
  const enroltest::MedsRecords meds = enroltest::medsRecords(generator, enroltest::fullRun() ? 0 : 24);
  // The selector below asks for 20 eigenvectors, so at least 21 templates keep it above that
  // number.
  ASSERT_GE(meds.records.size(), 21u);
  std::vector<std::unique_ptr<kqegm::MinimalGraph>> graphs;
  for (const auto& record : meds.records) {
    const wtidy::TemplateBlockImp& block = hgmRawOf(*record);
    // 169 * 4 * 12 floats of 4 bytes are 32448 bytes. Checking this first matters because the
    // graph is then built from a bare float pointer that carries no length.
    ASSERT_EQ(block.gallerySize(), 169u * 4 * 12 * 4);
    graphs.emplace_back(kqegm::GraphFactory::createFloatMinimalGraph(
        kqegm::notTransformedC, 169, 4, 12, kqegm::absC, 1, 0, 1, 1,
        reinterpret_cast<const float*>(block.galleryDataPtr())));
  }
  const unsigned count = unsigned(graphs.size());
  Calculator promats, sfm, psm;
  promats.setCalculationMode(Calculator::covBothC, 1, 0, 1e-6f, 20, 61, 20, count);
  sfm.setCalculationMode(Calculator::sfmC, 0, 0, 1e-6f, 20, 61, 20, count);
  // The last argument caps the selector's templates. Each graph is added once, so the cap is
  // reached but never exceeded.
  psm.setCalculationMode(Calculator::psmC, 0, 0, 0, 0, 61, 20, count);
  for (Calculator* c : {&promats, &sfm, &psm}) c->setAlgorithm(wtidy::hgmRaw);
  for (const auto& graph : graphs) {
    promats.updateCovarianceMatrices(*graph);
    sfm.updateSfmMinMax(*graph);
    psm.updatePsmFeatureMatrix(*graph);
  }
  // A separate loop, because the histogram bins depend on the minimum and maximum over all graphs;
  // updateSfmHistograms before updateSfmMinMax is refused as not initialized.
  for (const auto& graph : graphs) sfm.updateSfmHistograms(*graph);
  platform::testsupport::TempDir dir;
  adapt_test::stdoutOf([&] {
    promats.calculatePromatsFromCovarianceMatrices(dir.path("pm_hgms.pmt"));
    promats.calculatePromatsFromCovarianceMatricesRearrangedFeatures(dir.path("pm_hgmr.pmt"));
    sfm.calculateSfmHistograms(dir.path("pm_hgmsfm.pmt"));
    psm.calculatePromatSelectorMat(dir.path("pm_hgm.psm"));
  });
  kqegm::PromatSelector selector;
  // The order is selector, standard promat, rearranged promat, sfm, which differs from the order
  // of writing above.
  selector.addPromat(dir.path("pm_hgm.psm"), dir.path("pm_hgms.pmt"), dir.path("pm_hgmr.pmt"),
                     dir.path("pm_hgmsfm.pmt"), "");
  unsigned finite = 0;
  for (const auto& record : meds.records) {
    const wtidy::TemplateBlockImp& block = hgmRawOf(*record);
    unsigned char* out = nullptr;
    KQuint32 length = 0;
    selector.selectPromatAndCreateTransformedFeatures(block.galleryDataPtr(), block.gallerySize(),
                                                      kqegm::dataTypeFloat, out, length);
    // The output array becomes the caller's to delete. Taking ownership before the assertion frees
    // it even when that assertion leaves the test early.
    const std::unique_ptr<unsigned char[]> owned(out);
    ASSERT_GT(length, 0u);
    bool allFinite = true;
    // Only whole floats are read: a length of 10 would give offsets 0 and 4. memcpy avoids
    // assuming that the byte buffer is aligned for float.
    for (KQuint32 i = 0; i + 4 <= length; i += 4) {
      float value = 0;
      std::memcpy(&value, out + i, 4);
      allFinite = allFinite && std::isfinite(value);
    }
    finite += allFinite;
  }
  // A template counts only if all its values are finite, so one NaN or infinity anywhere makes
  // this fail.
  EXPECT_EQ(finite, count);
  std::printf("%u MEDS hgmRaw templates: promat, selector and sfm files loaded; %u transformed, all finite\n", count,
              finite);
}

}  // namespace
