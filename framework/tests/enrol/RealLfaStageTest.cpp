// The LFA-normalised stage on the station's records of MEDS photos: for
// every photo of a subject with two or more photos, the stage identifies it
// against all other records; each normalised score equals numpy's from the
// engine's per-patch scores (cohort statistics without each patch's
// maximum, signed squares; the statistics summed in single precision, as
// the stage sums them), and rank 1 is counted with and without the
// normalisation.
#include "MedsRecords.h"
#include "PythonReference.h"
#include "StationFaceConfiguration.h"

#include "LfaScoreNormalizer.h"
#include "StageMatchEngine_Face.h"
#include "framework/MultibiometricTemplateGenerator.h"
#include "framework/IdentityMetadata.h"
#include "framework/IdentityResultContainer.h"
#include "framework/MatcherRecords.h"
#include "framework/MultipassConfig.h"
#include "framework/StageMatchEngine_Base.h"
#include "framework/TemplateBlockImp.h"
#include "framework/TemplateImp.h"
#include "framework/TemplateKey.h"
#include "framework/TemplateMatcherMultipass_Stage_Common.h"
#include "framework/UniqueMetadataContainer.h"

#include "platform/testsupport.h"
#include "sta/STAEngine.h"
#include "sta/STATemplates.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace reallfastage {
namespace {

namespace fs = std::filesystem;
using namespace wtidy;
using namespace wtcva;

const TemplateBlockImp& blockOf(const IdRecordImp& recordA, Algorithm algorithmA) {
  const KQuint128 sample(0, recordA.personId());
  return *recordA.getTemplateByKey(TemplateKey(face, faceFrontal, sample))->getTemplateBlock(algorithmA);
}

// Gallery parts 16-byte aligned and zero-padded to one slot size, as the
// matcher's stage memory holds them.
struct AlignedGallery {
  explicit AlignedGallery(const std::vector<const TemplateBlockImp*>& blocksA) {
    for (const TemplateBlockImp* block : blocksA) slot = std::max(slot, block->gallerySize());
    slot = (slot + 15u) / 16u * 16u;
    for (const TemplateBlockImp* block : blocksA) {
      auto* data = static_cast<unsigned char*>(std::aligned_alloc(16, slot));
      std::memset(data, 0, slot);
      std::memcpy(data, block->galleryDataPtr(), block->gallerySize());
      buffers.emplace_back(data, &std::free);
    }
  }
  unsigned slot = 0;
  std::vector<std::unique_ptr<unsigned char, decltype(&std::free)>> buffers;
};

// One probe's identification by the algorithm's stage (normalised or not)
// over the gallery without the probe's record, on workersA engines: the
// recorded score per person id (gallery index + 1). The stage's C-string
// failures pass through.
std::map<KQuint64, float> stageScores(Algorithm algorithmA, const TemplateBlockImp& probeA,
                                      const AlignedGallery& galleryA, std::size_t probeIndexA, unsigned workersA,
                                      bool normaliseA) {
  UniqueMetadataContainer container(face);
  container.initAddNewTripple(face, faceFrontal, algorithmA, 0);
  std::vector<GalleryEntry> entries;
  for (std::size_t i = 0; i < galleryA.buffers.size(); ++i) {
    if (i == probeIndexA) continue;
    const auto person = static_cast<KQuint64>(i + 1);
    IdentityMetadata* metadata = container.addIdRecordKey(IdRecordKey(person, person), nullptr, nullptr, 0, false);
    entries.push_back(GalleryEntry{galleryA.buffers[i].get(), metadata, KQuint128(0, person), nullptr});
  }
  container.setUsePersonMask(0, -1);
  MultipassConfig::Matchmode stage;
  stage.modality = face;
  stage.instance = faceFrontal;
  stage.algorithm = algorithmA;
  stage.resultLengthMax = static_cast<unsigned>(entries.size());
  stage.resultLengthMin = static_cast<unsigned>(entries.size());
  stage.resultLengthLocalPercent = 0;
  stage.resultLengthGlobalPercent = 0;
  stage.useNormalization = normaliseA;
  std::vector<std::unique_ptr<StageMatchEngine_Base>> owned;
  EngineList engines;
  for (unsigned i = 0; i < workersA; ++i) {
    owned.push_back(StageMatchEngine_Base::createStageEngine(face, faceFrontal, algorithmA));
    engines.push_back(owned.back().get());
  }
  MatchConfigData config(&stage, nullptr, false, ~KQuint64{0}, &container, processingSequential, false, false);
  std::vector<IdentityMetadata*> unused;
  float matchTime = 0.0f;
  float selectTime = 0.0f;
  const std::unique_ptr<TemplateMatcherMultipass_Stage_Common> identifier(
      TemplateMatcherMultipass_Stage_Common::createIdentifier(stage));
  identifier->identifyTemplate(&probeA, GalleryEntryData{galleryA.slot, &entries}, unused, 0, engines, config,
                               matchTime, selectTime);
  std::map<KQuint64, float> recorded;
  for (IdentityResult* result : container.getResultContainer(0).results())
    recorded[result->identityMetadata()->key().personId()] = result->getRawScoreByIndex(0);
  return recorded;
}

// One probe's identification by the normalised stage on two engines, with
// the engine's raw score and per-patch scores of each pair.
struct ProbeRun {
  std::vector<std::size_t> gallery;  // record indices
  std::vector<float> raw;
  std::vector<std::vector<float>> patches;
  std::vector<float> normalised;  // NaN where the stage recorded none
};

ProbeRun identifyProbe(Algorithm algorithmA, const TemplateBlockImp& probeA, const AlignedGallery& galleryA,
                       std::size_t probeIndexA, StageMatchEngine_Face_LFA& patchEngineA) {
  ProbeRun run;
  for (std::size_t i = 0; i < galleryA.buffers.size(); ++i)
    if (i != probeIndexA) run.gallery.push_back(i);
  std::map<KQuint64, float> recorded;
  try {
    recorded = stageScores(algorithmA, probeA, galleryA, probeIndexA, 2, true);
  } catch (const char* failureA) {
    patchEngineA.setProbeForIdentification(probeA.probeDataPtr(), probeA.probeSize());
    patchEngineA.match(galleryA.buffers[run.gallery[0]].get(), galleryA.slot);
    ADD_FAILURE() << Types::algorithm2Text(algorithmA) << ": the stage threw \"" << failureA << "\" with "
                  << patchEngineA.patchScores().size() << " patch scores a comparison";
    patchEngineA.releaseProbe();
    return run;
  }

  patchEngineA.setProbeForIdentification(probeA.probeDataPtr(), probeA.probeSize());
  for (std::size_t i : run.gallery) {
    run.raw.push_back(patchEngineA.match(galleryA.buffers[i].get(), galleryA.slot));
    run.patches.push_back(patchEngineA.patchScores());
    const auto found = recorded.find(static_cast<KQuint64>(i + 1));
    run.normalised.push_back(found == recorded.end() ? std::nanf("") : found->second);
  }
  patchEngineA.releaseProbe();
  return run;
}

// numpy's normalised scores of every probe run, in order: per probe the
// per-patch mean and deviation over its candidates, each patch without its
// largest score; the variant's table instead when there are fewer than 50
// candidates, the average mean or deviation is under the thresholds, or a
// deviation is tiny; then the mean signed square of the z values. The last
// number is the count of probes normalised against their own cohort.
std::vector<double> numpyScores(const std::vector<ProbeRun>& runsA, const RD::BVector<float>& tableA,
                                float minMeanA, float minSigmaA, const platform::testsupport::TempDir& dirA) {
  std::ofstream patches(dirA.path("patches.f32"), std::ios::binary);
  std::ofstream groups(dirA.path("groups.txt"));
  std::size_t width = 0;
  for (const ProbeRun& run : runsA) {
    groups << run.patches.size() << "\n";
    for (const std::vector<float>& row : run.patches) {
      width = row.size();
      patches.write(reinterpret_cast<const char*>(row.data()), std::streamsize(row.size() * sizeof(float)));
    }
  }
  patches.close();
  groups.close();
  std::vector<double> table(tableA.data(), tableA.data() + tableA.length());
  char thresholds[128];
  std::snprintf(thresholds, sizeof thresholds, "minMean = %.9g; minSigma = %.9g\n", double(minMeanA),
                double(minSigmaA));
  return gallerytest::runPython(
      "import numpy as np\n"
      "table = np.array(" + gallerytest::pythonList(table) + ", dtype=np.float64)\n"
      "p_all = np.fromfile('" + dirA.path("patches.f32") + "', dtype='<f4').astype(np.float64).reshape(-1, " +
      std::to_string(width) + ")\n"
      "counts = [int(v) for v in open('" + dirA.path("groups.txt") + "').read().split()]\n" + thresholds +
      "n = p_all.shape[1]\n"
      "def stats64(p):\n"
      "    q = p.shape[0]; m = p.max(0)\n"
      "    mean = (p.sum(0) - m) / (q - 1)\n"
      "    return mean, np.sqrt(np.maximum(((p * p).sum(0) - m * m) / (q - 1) - mean * mean, 0))\n"
      "def stats32(p):\n"
      "    p = p.astype(np.float32); s = np.zeros(n, np.float32); ss = np.zeros(n, np.float32)\n"
      "    for row in p:\n"
      "        s += row; ss += row * row\n"
      "    m = p.max(0); f = np.float32(1) / np.float32(p.shape[0] - 1)\n"
      "    mean = (s - m) * f; var = (ss - m * m) * f - mean * mean\n"
      "    return mean.astype(np.float64), np.sqrt(np.maximum(var, 0)).astype(np.float64)\n"
      "def scores(p, mean, sigma):\n"
      "    q = p.shape[0]\n"
      "    own = not (q < 50 or mean.mean() < minMean or sigma.mean() < minSigma)\n"
      "    if own and np.any((np.abs(sigma) <= 0.001) | ~np.isfinite(sigma)):\n"
      "        own = False\n"
      "    if not own:\n"
      "        mean, sigma = table[:n], table[n:]\n"
      "    z = (p - mean) / sigma\n"
      "    return list((np.sign(z) * z * z).sum(1) / n), own\n"
      "out64 = []; out32 = []; own = 0\n"
      "start = 0\n"
      "for q in counts:\n"
      "    p = p_all[start:start + q]; start += q\n"
      "    a, used = scores(p, *stats64(p)); out64.extend(a); own += used\n"
      "    out32.extend(scores(p, *stats32(p))[0])\n"
      "print(' '.join(repr(float(v)) for v in out64 + out32), own)\n");
}

std::size_t bestOf(const std::vector<float>& scoresA) {
  return std::size_t(std::max_element(scoresA.begin(), scoresA.end()) - scoresA.begin());
}

// Bounded for the suite: the first 24 photos (too few candidates for the
// cohort's own statistics: the table's are used); FACE_VERIFY_FULL=1 for
// every photo.
TEST(RealLfaStage, NormalisedScoresEqualNumpyOnMedsRecords) {
  const fs::path folder = platform::testsupport::sampleData("face/meds_ii");
  SKIP_WITHOUT_SAMPLE_DATA(folder);
  if (!gallerytest::havePythonReference()) GTEST_SKIP() << "Debian's python3 with numpy and scipy is not installed";
  const enroltest::StationFaceConfiguration config("sta", "useThreadAffinity=false\nmaxAlgorithmMatchCount=10\n");
  MultibiometricTemplateGenerator generator(0x8507);
  const Algorithm algorithms[] = {lfa, lfaLowRes};
  generator.init(face, TemplateCreationModeAccurateC, algorithms, 2, 1, 1.0f);
  const enroltest::MedsRecords meds = enroltest::medsRecords(generator, enroltest::fullRun() ? 0 : 24);
  ASSERT_GE(meds.records.size(), 3u);
  std::map<std::string, int> photosOf;
  for (const std::string& subject : meds.subjects) ++photosOf[subject];
  const platform::testsupport::TempDir dir;
  for (const Algorithm algorithm : algorithms) {
    const std::string name = Types::algorithm2Text(algorithm);
    std::vector<const TemplateBlockImp*> blocks;
    for (const auto& record : meds.records) blocks.push_back(&blockOf(*record, algorithm));
    const AlignedGallery gallery(blocks);
    const auto patchEngine = StageMatchEngine_Base::createStageEngine(face, faceFrontal, algorithm);
    auto& lfaEngine = dynamic_cast<StageMatchEngine_Face_LFA&>(*patchEngine);
    std::vector<ProbeRun> runs;
    std::vector<std::size_t> probes;
    for (std::size_t i = 0; i < meds.records.size(); ++i) {
      if (photosOf[meds.subjects[i]] < 2) continue;
      probes.push_back(i);
      runs.push_back(identifyProbe(algorithm, *blocks[i], gallery, i, lfaEngine));
    }
    ASSERT_FALSE(runs.empty()) << name;
    const LfaScoreNormalizer normaliser(algorithm == lfa ? 0 : 3, 0.1475f, 0.01f, 3);
    std::vector<double> reference =
        numpyScores(runs, normaliser.defaultData(), normaliser.minMeanOfMeans(), normaliser.minMeanOfSigmas(), dir);
    ASSERT_FALSE(reference.empty()) << name << ": numpy gave nothing";
    const auto ownCohort = static_cast<std::size_t>(reference.back());
    reference.pop_back();
    // First the double-precision reference, then the one whose statistics
    // are summed in single precision, row by row, as the stage sums them.
    const std::size_t half = reference.size() / 2;
    const std::vector<double> single(reference.begin() + std::ptrdiff_t(half), reference.end());
    reference.resize(half);
    std::size_t k = 0, compared = 0, beyond = 0;
    double worst = 0.0, worstDouble = 0.0;
    unsigned rankOneRaw = 0, rankOneNormalised = 0;
    for (std::size_t r = 0; r < runs.size(); ++r) {
      const ProbeRun& run = runs[r];
      for (float score : run.normalised) {
        ASSERT_LT(k, reference.size()) << name << ": numpy gave too few scores";
        ASSERT_FALSE(std::isnan(score)) << name << ": the stage recorded no score for a candidate";
        const double difference = std::fabs(double(score) - single[k]) / std::max(1.0, std::fabs(single[k]));
        worst = std::max(worst, difference);
        worstDouble =
            std::max(worstDouble, std::fabs(double(score) - reference[k]) / std::max(1.0, std::fabs(reference[k])));
        beyond += difference > 1e-5;
        ++compared;
        ++k;
      }
      const std::string& subject = meds.subjects[probes[r]];
      rankOneRaw += meds.subjects[run.gallery[bestOf(run.raw)]] == subject;
      rankOneNormalised += meds.subjects[run.gallery[bestOf(run.normalised)]] == subject;
    }
    EXPECT_EQ(k, reference.size()) << name;
    EXPECT_EQ(single.size(), reference.size()) << name;
    EXPECT_EQ(beyond, 0u) << name << ": " << beyond << " scores beyond 1e-5, largest relative difference " << worst;
    // Single-precision statistics cost at most a few thousandths.
    EXPECT_LT(worstDouble, 1e-2) << name;
    std::printf("%s: %zu records, %zu probes (%zu against their own cohort), %zu scores, largest relative "
                "difference to numpy %.3g (single-precision statistics), %.3g (double); rank 1 raw "
                "%u/%zu (%.1f%%), normalised %u/%zu (%.1f%%)\n",
                name.c_str(), meds.records.size(), runs.size(), ownCohort, compared, worst, worstDouble, rankOneRaw,
                runs.size(),
                100.0 * rankOneRaw / double(runs.size()), rankOneNormalised, runs.size(),
                100.0 * rankOneNormalised / double(runs.size()));
  }
}

// The sta stage's score of a probe against one gallery record: the STA
// engine's verification of the two blobs as the record holds them.
float staVerifierScore(const TemplateBlockImp& probeA, const TemplateBlockImp& galleryA) {
  const kqegm::STAEngine engine;
  const std::unique_ptr<RD::STAProbeTemplate> probe(engine.readProbeFromBlob(probeA.probeDataPtr(), probeA.probeSize()));
  const std::unique_ptr<RD::STAGalleryTemplate> gallery(
      engine.readGalleryFromBlob(galleryA.galleryDataPtr(), galleryA.gallerySize()));
  return engine.verify(gallery.get(), probe.get());
}

// The sta stage and the normalised lfa stage identify each of 8 MEDS
// records against the other 7 on 4 engines (4 worker threads) and on 1:
// the same recorded scores, bit for bit; the sta stage's scores (gallery
// parts padded as the stage memory pads them) are the STA verifier's.
TEST(RealLfaStage, LfaAndStaStagesOnFourThreadsScoreAsOne) {
  const fs::path folder = platform::testsupport::sampleData("face/meds_ii");
  SKIP_WITHOUT_SAMPLE_DATA(folder);
  const enroltest::StationFaceConfiguration config("sta", "useThreadAffinity=false\nmaxAlgorithmMatchCount=10\n");
  MultibiometricTemplateGenerator generator(0x8508);
  const Algorithm algorithms[] = {sta, lfa};
  generator.init(face, TemplateCreationModeAccurateC, algorithms, 2, 1, 1.0f);
  const enroltest::MedsRecords meds = enroltest::medsRecords(generator, 8);
  ASSERT_GE(meds.records.size(), 3u);
  for (const Algorithm algorithm : algorithms) {
    std::vector<const TemplateBlockImp*> blocks;
    for (const auto& record : meds.records) blocks.push_back(&blockOf(*record, algorithm));
    const AlignedGallery gallery(blocks);
    for (std::size_t p = 0; p < blocks.size(); ++p) {
      const bool normalise = algorithm == lfa;
      const std::map<KQuint64, float> one = stageScores(algorithm, *blocks[p], gallery, p, 1, normalise);
      EXPECT_EQ(one.size(), blocks.size() - 1) << Types::algorithm2Text(algorithm) << " probe " << p;
      EXPECT_EQ(stageScores(algorithm, *blocks[p], gallery, p, 4, normalise), one)
          << Types::algorithm2Text(algorithm) << " probe " << p;
      if (algorithm != sta) continue;
      for (const auto& [person, score] : one)
        EXPECT_EQ(score, staVerifierScore(*blocks[p], *blocks[std::size_t(person - 1)])) << "probe " << p;
    }
  }
}

}  // namespace
}  // namespace reallfastage
