// The LFA and STA stage engines on MEDS booking photos (eyes from the face
// detector): every genuine pair and 300 seeded impostor pairs (bounded for
// the normal suite) score as the face module's own comparison, bit for bit.
#include "ConfigFixture.h"
#include "StageMatchEngine_Face.h"

#include "facetest/DetectedPhotos.h"
#include "rd/BImage.h"
#include "recognition/FeatureSet.h"
#include "recognition/LFAEngine.h"
#include "recognition/ProbeImage.h"
#include "sta/STACoding.h"
#include "sta/STAConfig.h"
#include "sta/STATemplates.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include "platform/testsupport.h"

namespace {

using namespace wtidy;
namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

constexpr size_t impostorPairsC = 300;

const fs::path photosC = platform::testsupport::sampleData("face/meds_ii");

// The first call runs the detector over the folder and later calls return the same list, so both
// tests share one result. Pair indexes and the per-photo vectors below all refer to positions in
// this list.
const std::vector<facetest::DetectedPhoto>& photos() {
  static const std::vector<facetest::DetectedPhoto> list = facetest::detectedPhotos(photosC);
  return list;
}

// Kept in the order of photos(), so an index that facetest forms from these names also selects the
// matching photo and its templates.
std::vector<std::string> subjects() {
  std::vector<std::string> out;
  for (const auto& p : photos()) out.push_back(p.subject);
  return out;
}

// Runs score(i, j) over the genuine and impostor pairs; prints the ROC area.
template <class Score>
void measurePairs(const char* nameA, Score scoreA) {
  const auto names = subjects();
  std::vector<float> genuine, impostor;
  // Scores are taken one at a time, genuine pairs first, so a scoreA that keeps state between
  // calls sees the pairs in list order.
  for (const auto& [i, j] : facetest::genuinePairs(names)) genuine.push_back(scoreA(i, j));
  for (const auto& [i, j] : facetest::impostorPairs(names, impostorPairsC)) impostor.push_back(scoreA(i, j));
  const double area = facetest::rocArea(genuine, impostor);
  std::cout << nameA << ": " << photos().size() << " photos, " << genuine.size() << " genuine and "
            << impostor.size() << " impostor pairs, ROC area " << area
            << "\n";
  // Constant scores give an area of 0.5. Demanding more keeps the bit-for-bit comparison from
  // passing on two engines that agree on meaningless values.
  EXPECT_GT(area, 0.5) << nameA;
}

// A macro because ASSERT_FALSE leaves the function it is written in. The sample data check comes
// before photos(), which needs the folder.
#define SKIP_WITHOUT_PHOTOS()    \
  SKIP_WITHOUT_SAMPLE_DATA(photosC); \
  ASSERT_FALSE(photos().empty())

TEST(FaceEngineRealData, LfaEnginesScoreAsTheModule) {
  SKIP_WITHOUT_PHOTOS();
  // Set up before the module and the stage engine are built, and kept until the test ends, so both
  // work under the same settings.
  gallerytest::ScopedConfiguration config(
      "[TEMPLATE_MATCHING_MULTIPASS]\nlfaNofBits=2\nlfaBlurNorm=5\n[TEMPLATE_GENERATION]\nLfaIlmStoredBasisFile=\n");
  for (Algorithm algorithm : {lfa, lfaLowRes}) {
    const kqegm::LFAEngine module(algorithm);
    std::vector<Bytes> probes(photos().size());
    std::vector<Bytes> galleries(photos().size());
    // The vectors already have their full size and each task writes only to its own index i, so no
    // element moves while the tasks run.
    facetest::parallelFor(photos().size(), [&](size_t i) {
      const auto& photo = photos()[i];
      wtimg::FacialFeaturePoints points;
      points.setPoint(1, {photo.leftEyeX, photo.leftEyeY});
      points.setPoint(5, {photo.rightEyeX, photo.rightEyeY});
      unsigned char* probe = nullptr;
      unsigned char* gallery = nullptr;
      unsigned probeSize = 0, gallerySize = 0;
      // The two buffers come back through reference parameters and belong to the caller: they are
      // copied into the vectors and then released with delete[].
      module.createTemplates(photo.grey.get(), &points, probe, probeSize, gallery, gallerySize, true, true);
      probes[i].assign(probe, probe + probeSize);
      galleries[i].assign(gallery, gallery + gallerySize);
      delete[] probe;
      delete[] gallery;
    });
    // The module's templates decoded once per photo; the engine keeps its
    // probe while consecutive pairs share it.
    std::vector<std::unique_ptr<RD::CFeatureSet>> sets(photos().size());
    std::vector<std::unique_ptr<RD::CProbeImage>> decodedProbes(photos().size());
    for (size_t i = 0; i < photos().size(); ++i) {
      RD::BVector<float> a, b;
      sets[i].reset(module.readGalleryFromBlob(galleries[i].data(), unsigned(galleries[i].size()), algorithm, a, b));
      decodedProbes[i].reset(module.readProbeFromBlob(probes[i].data(), unsigned(probes[i].size()), algorithm, a, b));
    }
    const auto engine = StageMatchEngine_Base::createStageEngine(face, faceFrontal, algorithm);
    // One past the last index, so no pair matches it and the first pair loads its probe.
    size_t probeSet = photos().size();
    size_t mismatches = 0;
    measurePairs(algorithm == lfa ? "lfa" : "lfaLowRes", [&](size_t i, size_t j) {
      if (probeSet != i) {
        engine->setProbeForIdentification(probes[i].data(), unsigned(probes[i].size()));
        probeSet = i;
      }
      // The module takes the gallery set first and the probe second.
      const float expected = module.verify(sets[j].get(), decodedProbes[i].get());
      const float score = engine->match(galleries[j].data(), unsigned(galleries[j].size()));
      // Exact comparison on purpose. A NaN on either side also counts as a mismatch, because NaN
      // differs from everything.
      mismatches += score != expected;
      return score;
    });
    EXPECT_EQ(mismatches, 0u) << algorithm;
  }
}

TEST(FaceEngineRealData, StaEngineScoresAsTheModule) {
  SKIP_WITHOUT_PHOTOS();
  const RD::STAConfigList configs;
  std::vector<Bytes> probes(photos().size());
  std::vector<Bytes> galleries(photos().size());
  std::vector<RD::STAProbeTemplate> probeTemplates(photos().size());
  std::vector<RD::STAGalleryTemplate> galleryTemplates(photos().size());
  facetest::parallelFor(photos().size(), [&](size_t i) {
    const auto& photo = photos()[i];
    const auto colour = RD::BImage<RD::BColorPixel>::fromColorBytes(
        photo.colour->bytePixelPtr(), int(photo.colour->width()), int(photo.colour->height()));
    const RD::STAEyePair eyes{RD::BPoint(photo.leftEyeX, photo.leftEyeY), RD::BPoint(photo.rightEyeX, photo.rightEyeY)};
    probeTemplates[i] = RD::STAProbeTemplate(colour, eyes, configs);
    galleryTemplates[i] = RD::STAGalleryTemplate(colour, eyes, configs);
    // write() fills a buffer that the caller provides, so it must first be given the template's
    // size().
    probes[i].resize(probeTemplates[i].size());
    probeTemplates[i].write(probes[i].data());
    galleries[i].resize(galleryTemplates[i].size());
    galleryTemplates[i].write(galleries[i].data());
  });
  const auto engine = StageMatchEngine_Base::createStageEngine(face, faceFrontal, sta);
  size_t mismatches = 0;
  measurePairs("sta", [&](size_t i, size_t j) {
    // The expected score comes from the templates in memory and the engine's from their written
    // bytes, so a loss in writing or reading back shows as a mismatch. Both blobs go into each
    // verify call, so no probe is kept between pairs.
    const float expected = probeTemplates[i].compare(galleryTemplates[j]);
    const float score =
        engine->verify(probes[i].data(), unsigned(probes[i].size()), galleries[j].data(), unsigned(galleries[j].size()));
    mismatches += score != expected;
    return score;
  });
  EXPECT_EQ(mismatches, 0u);
}

}  // namespace
