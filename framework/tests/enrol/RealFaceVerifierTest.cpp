// The 1:1 face verifier set up from the station's configuration: its init
// with the whole enrolment configuration, the face-less image, and a real
// photo without the hgm projection matrices.
#include "MedsRecords.h"
#include "StationFaceConfiguration.h"
#include "SyntheticHgmMatrices.h"

#include "framework/IdRecordImp.h"
#include "framework/MultibiometricTemplateGenerator.h"
#include "framework/StageMatchEngine_Base.h"
#include "framework/TemplateBlockImp.h"
#include "framework/TemplateImp.h"
#include "framework/TemplateKey.h"
#include "framework/TemplateMatcherMultipass.h"
#include "framework/Verifier.h"

#include "CvaImage/ByteImage.h"
#include "CvaImage/Geometry.h"
#include "CvaImage/IOImage.h"
#include "core/CorvanaInformation.h"
#include "core/Exception.h"
#include "facetest/DetectedPhotos.h"
#include "platform/testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace realverifier {
namespace {

namespace fs = std::filesystem;

const fs::path medsPhotoC = platform::testsupport::sampleData("face/meds_ii/S001-01-t10_01.jpg");

std::string failureOf(const std::function<void()>& callA) {
  try {
    callA();
  } catch (const kqxcp::Exception& e) {
    return e.getMessage() != nullptr ? e.getMessage() : "";
  }
  return "<no exception>";
}

TEST(RealFaceVerifier, InitRefusesAGeneratorWithoutHgm) {
  const enroltest::StationFaceConfiguration config("sta");
  wtcva::Verifier verifier;
  EXPECT_NE(failureOf([&] { verifier.init(nullptr, nullptr, 0, 0); }).find("HGM tempate generation is not enabled."),
            std::string::npos);
  // A failed init leaves the verifier unusable, not half set up.
  EXPECT_NE(failureOf([&] { verifier.addMatchingPipeline("face"); }).find("Object is not Initialized"),
            std::string::npos);
}

TEST(RealFaceVerifier, InitsWithoutATemplateCacheAndFindsNoFaceInABlankImage) {
  const enroltest::StationFaceConfiguration config("hgm,sta");
  wtcva::Verifier verifier;
  // The matcher keeps no template cache: with the storage id and recovery the
  // init failed for want of one.
  ASSERT_EQ(failureOf([&] { verifier.init(nullptr, nullptr, 0, 0); }), "<no exception>");
  std::vector<unsigned char> pixels(320 * 240, 128);
  const wtimg::ByteImage blank(320, 240, 1u, wtimg::channelSequenceGray, 0, pixels.data(), wtimg::unitNone, 0, 0);
  const wtidy::IdRecordImp gallery;
  const std::string twoImages = failureOf([&] { verifier.verify(blank, nullptr, blank, nullptr, wtidy::face); });
  EXPECT_NE(twoImages.find("Could not find a face."), std::string::npos) << twoImages;
  EXPECT_NE(failureOf([&] { verifier.verify(blank, nullptr, gallery, wtidy::face); }).find("Could not find a face."),
            std::string::npos);
}

// The hgm projection matrices are trained data the configuration lacks
// here: a real photo gets as far as the generator, whose failure names the
// missing file and passes through unchanged.
TEST(RealFaceVerifier, RealPhotoWithoutHgmMatricesFailsNamingTheFile) {
  SKIP_WITHOUT_SAMPLE_DATA(medsPhotoC);
  const enroltest::StationFaceConfiguration config("hgm,sta");
  wtcva::Verifier verifier;
  ASSERT_EQ(failureOf([&] { verifier.init(nullptr, nullptr, 0, 0); }), "<no exception>");
  const std::unique_ptr<wtimg::Image> photo(kqioi::IOImageFactory::createFromFile(medsPhotoC.string()));
  ASSERT_TRUE(photo);
  wtimg::FacialFeaturePoints eyes;  // marked (169.5, 295.4) and (273.7, 294.9)
  eyes.setPoint(wtimg::FacialFeaturePoints::leftEyeCenterC, wtimg::Point2DT<int>{170, 295});
  eyes.setPoint(wtimg::FacialFeaturePoints::rightEyeCenterC, wtimg::Point2DT<int>{274, 295});
  const std::string failure = failureOf([&] { verifier.verify(*photo, &eyes, *photo, &eyes, wtidy::face); });
  EXPECT_NE(failure.find("hgm projection matrices not available"), std::string::npos) << failure;
  EXPECT_NE(failure.find("cannot open file: " + kqutl::CorvanaInformation::corvanaConfigDir() + "Face/pm_hgm.psm"),
            std::string::npos)
      << failure;
}

}  // namespace
}  // namespace realverifier

namespace realverifier {
namespace {

using namespace wtidy;

// Records of MEDS photos made by the station's generator (detector eyes; sta
// and lfa), the subject of each (first four characters of the file name).
// FACE_VERIFY_FULL=1 reads every photo; otherwise the first 24.
const TemplateBlockImp& blockOf(const IdRecordImp& recordA, Algorithm algorithmA) {
  const KQuint128 sample(0, recordA.personId());
  return *recordA.getTemplateByKey(TemplateKey(face, faceFrontal, sample))->getTemplateBlock(algorithmA);
}

float quantile(std::vector<float> valuesA, double qA) {
  std::sort(valuesA.begin(), valuesA.end());
  return valuesA[std::size_t(qA * double(valuesA.size() - 1) + 0.5)];
}

// The station's records of real photos through the matcher's verification
// under one-stage pipelines: each score is the stage engine's own, a record
// against itself scores at least as high as against any other record (sta's
// scores are not bounded, lfa's self-match is 1), genuine pairs beat impostor
// pairs.
// Bounded for the suite: 24 photos, 150 impostor pairs; FACE_VERIFY_FULL=1
// for every photo and 2,000 seeded impostor pairs.
TEST(RealFaceVerifier, OneStagePipelinesScoreMedsRecordsAsTheirEngines) {
  const fs::path folder = platform::testsupport::sampleData("face/meds_ii");
  SKIP_WITHOUT_SAMPLE_DATA(folder);
  const platform::testsupport::TempDir dir;
  const enroltest::StationFaceConfiguration config("sta", enroltest::oneStageFacePipelines(dir));
  wtcva::MultibiometricTemplateGenerator generator(0x8501);
  const Algorithm algorithms[] = {sta, lfa};
  generator.init(face, wtcva::TemplateCreationModeAccurateC, algorithms, 2, 1, 1.0f);
  const enroltest::MedsRecords meds = enroltest::medsRecords(generator, enroltest::fullRun() ? 0 : 24);
  ASSERT_GE(meds.records.size(), 2u);
  for (const Algorithm algorithm : algorithms) {
    wtcva::TemplateMatcherMultipass matcher(nullptr);
    matcher.init(nullptr, nullptr, 0, false);
    matcher.addMatchingPipeline(Types::algorithm2Text(algorithm));
    const auto engine = StageMatchEngine_Base::createStageEngine(face, faceFrontal, algorithm);
    std::size_t mismatches = 0;
    std::vector<float> rowTop(meds.records.size(), -1e30f);  // the best score of each probe against others
    const auto score = [&](std::size_t iA, std::size_t jA) {
      const float verified = matcher.verify(meds.records[iA].get(), meds.records[jA].get(), nullptr).getScore();
      const TemplateBlockImp& probe = blockOf(*meds.records[iA], algorithm);
      const TemplateBlockImp& gallery = blockOf(*meds.records[jA], algorithm);
      engine->setProbeForIdentification(probe.probeDataPtr(), probe.probeSize());
      mismatches += verified != engine->match(gallery.galleryDataPtr(), gallery.gallerySize());
      if (iA != jA) rowTop[iA] = std::max(rowTop[iA], verified);
      return verified;
    };
    std::vector<float> genuine, impostor, self;
    for (const auto& [i, j] : facetest::genuinePairs(meds.subjects)) genuine.push_back(score(i, j));
    for (const auto& [i, j] : facetest::impostorPairs(meds.subjects, enroltest::fullRun() ? 2000 : 150))
      impostor.push_back(score(i, j));
    for (std::size_t i = 0; i < meds.records.size(); ++i) self.push_back(score(i, i));
    EXPECT_EQ(mismatches, 0u) << Types::algorithm2Text(algorithm);
    for (std::size_t i = 0; i < self.size(); ++i)
      EXPECT_GE(self[i], rowTop[i]) << Types::algorithm2Text(algorithm) << " record " << i;
    if (algorithm == lfa) {
      EXPECT_EQ(*std::min_element(self.begin(), self.end()), 1.0f);
    }
    const double area = facetest::rocArea(genuine, impostor);
    EXPECT_GT(area, 0.5) << Types::algorithm2Text(algorithm);
    std::printf("%s: %zu of %u MEDS photos; genuine %zu pairs, quartiles %.4f %.4f %.4f; impostor %zu pairs, "
                "quartiles %.4f %.4f %.4f; self-match min %.4f; ROC area %.4f\n",
                Types::algorithm2Text(algorithm).c_str(), meds.records.size(), meds.files, genuine.size(),
                quantile(genuine, 0.25), quantile(genuine, 0.5), quantile(genuine, 0.75), impostor.size(),
                quantile(impostor, 0.25), quantile(impostor, 0.5), quantile(impostor, 0.75),
                *std::min_element(self.begin(), self.end()), area);
  }
}

// Two matchers, one per thread (as two verifiers run), verify every ordered
// pair of 10 MEDS records under sta and lfa: the same scores as one thread.
TEST(RealFaceVerifier, TwoMatchersOnTwoThreadsScoreAsOne) {
  const fs::path folder = platform::testsupport::sampleData("face/meds_ii");
  SKIP_WITHOUT_SAMPLE_DATA(folder);
  const platform::testsupport::TempDir dir;
  const enroltest::StationFaceConfiguration config("sta", enroltest::oneStageFacePipelines(dir));
  wtcva::MultibiometricTemplateGenerator generator(0x8503);
  const Algorithm algorithms[] = {sta, lfa};
  generator.init(face, wtcva::TemplateCreationModeAccurateC, algorithms, 2, 1, 1.0f);
  const enroltest::MedsRecords meds = enroltest::medsRecords(generator, 10);
  const std::size_t n = meds.records.size();
  ASSERT_GE(n, 2u);
  const auto scoreAll = [&](const char* pipelineA, std::vector<float>& outA) {
    wtcva::TemplateMatcherMultipass matcher(nullptr);
    matcher.init(nullptr, nullptr, 0, false);
    matcher.addMatchingPipeline(pipelineA);
    outA.resize(n * n);
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t j = 0; j < n; ++j)
        outA[i * n + j] = matcher.verify(meds.records[i].get(), meds.records[j].get(), nullptr).getScore();
  };
  std::vector<float> serialSta, serialLfa, threadSta, threadLfa;
  scoreAll("sta", serialSta);
  scoreAll("lfa", serialLfa);
  std::thread first([&] { scoreAll("sta", threadSta); });
  std::thread second([&] { scoreAll("lfa", threadLfa); });
  first.join();
  second.join();
  EXPECT_EQ(threadSta, serialSta);
  EXPECT_EQ(threadLfa, serialLfa);
}

}  // namespace
}  // namespace realverifier

namespace realverifier {
namespace {

// Two face verifiers, each set up and used on its own thread, verify every
// ordered pair of 3 MEDS photos under "hgm" (synthetic hgm matrices in the
// configuration's Face folder): the same scores as one verifier serially.
// The options are the engine id whose script data the locator and the
// generator share: the two threads take the same one.
TEST(RealFaceVerifier, TwoVerifiersOnTwoThreadsScoreAsASerialRun) {
  const fs::path folder = platform::testsupport::sampleData("face/meds_ii");
  SKIP_WITHOUT_SAMPLE_DATA(folder);
  const platform::testsupport::TempDir dir;
  const enroltest::StationFaceConfiguration config("hgm,sta", enroltest::oneStageFacePipelines(dir, {"hgm"}));
  adapt_test::writeSyntheticHgmMatrices(kqutl::CorvanaInformation::corvanaConfigDir() + "Face");
  std::vector<std::unique_ptr<wtimg::Image>> photos;
  for (const char* name : {"S001-01-t10_01.jpg", "S001-02-t10_01.jpg", "S002-01-t10_01.jpg"}) {
    SKIP_WITHOUT_SAMPLE_DATA(folder / name);
    photos.emplace_back(kqioi::IOImageFactory::createFromFile((folder / name).string()));
  }
  const std::size_t n = photos.size();
  // Each pair's score in hex, or the failure's text.
  const auto scoreAll = [&](unsigned optionsA, std::vector<std::string>& outA) {
    wtcva::Verifier verifier;
    const std::string setUp = failureOf([&] {
      verifier.init(nullptr, nullptr, 0, optionsA);
      verifier.addMatchingPipeline("hgm");
    });
    outA.assign(n * n, setUp);
    if (setUp != "<no exception>") return;
    for (std::size_t i = 0; i < n; ++i) {
      for (std::size_t j = 0; j < n; ++j) {
        char score[32] = "";
        const std::string failure = failureOf([&] {
          std::snprintf(score, sizeof score, "%a",
                        double(verifier.verify(*photos[i], nullptr, *photos[j], nullptr, wtidy::face).getScore()));
        });
        outA[i * n + j] = failure == "<no exception>" ? score : failure;
      }
    }
  };
  std::vector<std::string> serial, first, second;
  scoreAll(0x8510, serial);
  std::thread one([&] { scoreAll(0x8511, first); });
  std::thread two([&] { scoreAll(0x8511, second); });
  one.join();
  two.join();
  EXPECT_EQ(first, serial);
  EXPECT_EQ(second, serial);
  EXPECT_EQ(serial[0], "0x1p+0") << "a photo against itself";
}

}  // namespace
}  // namespace realverifier
