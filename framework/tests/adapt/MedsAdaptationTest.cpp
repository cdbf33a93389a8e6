// The frontal MEDS photos end to end: addImage with the station's scripts
// gives the multibiometric generator's hgmRaw and hgmPyrRaw blocks, and the
// run over them writes hgm promats, selector, sfm and pyramid promats that
// the face module loads and applies.
#include "framework/Adaptation.h"

#include "AdaptFixtures.h"
#include "MedsRecords.h"
#include "StationFaceConfiguration.h"
#include "EGM/PromatSelector.h"
#include "FaceHGM/FaceHGM.h"
#include "framework/BioRecordImp.h"
#include "framework/TemplateBlockImp.h"
#include "framework/TemplateImp.h"
#include "framework/Verifier.h"
#include "core/CorvanaInformation.h"
#include "facetest/DetectedPhotos.h"
#include "platform/testsupport.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;
using wtcva::Adaptation;

const fs::path medsFolderC = platform::testsupport::sampleData("face/meds_ii");

// The two raw blocks of a record's frontal face, gallery bytes by algorithm.
std::map<wtidy::Algorithm, Bytes> rawBlocksOf(const wtidy::IdRecordImp& recordA) {
  const wtidy::BioRecordImp* face = recordA.getBioRecord(wtidy::face, wtidy::faceFrontal, true);
  std::map<wtidy::Algorithm, Bytes> blocks;
  for (const auto& [algorithm, block] : face->getTemplateByIndex(0, true)->templateBlockMap())
    blocks[algorithm] = Bytes(block->galleryDataPtr(), block->galleryDataPtr() + block->gallerySize());
  return blocks;
}

std::vector<float> floatsOf(const Bytes& bytesA) {
  std::vector<float> values(bytesA.size() / 4);
  std::memcpy(values.data(), bytesA.data(), values.size() * 4);
  return values;
}

// The lengths of consecutive groups of groupA values.
std::vector<double> lengthsOf(const std::vector<float>& valuesA, std::size_t groupA) {
  std::vector<double> lengths;
  for (std::size_t start = 0; start + groupA <= valuesA.size(); start += groupA) {
    double sum = 0.0;
    for (std::size_t i = start; i < start + groupA; ++i) sum += double(valuesA[i]) * valuesA[i];
    lengths.push_back(std::sqrt(sum));
  }
  return lengths;
}

bool allFinite(const unsigned char* bytesA, std::size_t countA) {
  for (std::size_t i = 0; i + 4 <= countA; i += 4) {
    float value = 0;
    std::memcpy(&value, bytesA + i, 4);
    if (!std::isfinite(value)) return false;
  }
  return true;
}

// The adaptation over every frontal photo (the run needs 100 records):
// each photo through addImage, then the run. About 15 s of CPU on a loaded
// machine, so one run per process serves every test here.
struct MedsAdaptationRun {
  std::vector<fs::path> photos;
  // Per photo, the raw blocks of the record addImage wrote; empty where it wrote none.
  std::vector<std::map<wtidy::Algorithm, Bytes>> written;
  std::size_t records = 0;
  std::string failure;  // what failed (init, addImage of a photo, the run); empty when none did
  std::set<std::string> outputs;
  fs::path out;  // the run's output folder
};

std::map<std::string, int> adaptationParameters() {
  return {{"doSfmHgm", 1},        {"doSfmFastHgm", 0},    {"doSfmDicar", 0},          {"doHgmS", 1},
          {"doHgmR", 1},          {"doFastHgmS", 0},      {"doFastHgmR", 0},          {"doDicarS", 0},
          {"doDicarR", 0},        {"doPsmHgm", 1},        {"doPsmFastHgm", 0},        {"doPsmDicar", 0},
          {"doPmnHgm", 0},        {"doPmnFastHgm", 0},    {"doPmnDicar", 0},          {"doHgmPyr", 1},
          {"nHgmPsmEigenVecs", 50}, {"nHgmPsmNodes", 61}, {"nFastHgmPsmEigenVecs", 50}, {"nFastHgmPsmNodes", 61},
          {"nDicarPsmEigenVecs", 50}, {"nDicarPsmNodes", 61}, {"nSfmBins", 30},       {"hgmS1", 4},
          {"hgmS2", 4},           {"hgmR1", 10},          {"hgmR2", 20},              {"fhgmS1", 1},
          {"fhgmS2", 0},          {"fhgmR1", 10},         {"fhgmR2", 20},             {"dicarS1", 4},
          {"dicarS2", 4},         {"dicarR1", 10},        {"dicarR2", 20},            {"eigenValueThreshold", -6},
          {"fc", 0},              {"fcExpansionLength", 25}, {"pmnDataTypeHgm", 3}, {"pmnDataTypeFastHgm", 3},
          {"pmnDataTypeDicar", 3}};
}

MedsAdaptationRun runMedsAdaptation() {
  MedsAdaptationRun run;
  run.photos = enroltest::medsFrontalPhotos();
  const enroltest::StationFaceConfiguration config("sta", "", adapt_test::adaptationBlock(adaptationParameters()));
  static const platform::testsupport::TempDir dir;
  run.out = dir.path("out");
  fs::create_directories(run.out);
  fs::create_directories(dir.path("tmp"));
  Adaptation adaptation;
  adaptation.setOutputDirectory(run.out.string());
  adaptation.setTempDirectory(dir.path("tmp"));
  run.failure = adapt_test::messageOf([&] { adaptation.init(true, nullptr, nullptr, 8810, true); });
  if (run.failure != "<no exception>") return run;
  for (const fs::path& photo : run.photos) {
    const std::unique_ptr<wtimg::Image> image(kqioi::IOImageFactory::createFromFile(photo.string()));
    const std::size_t before = adaptation.templateFileNames().size();
    run.failure = adapt_test::messageOf([&] { adaptation.addImage(*image); });
    if (run.failure != "<no exception>") {
      run.failure = photo.filename().string() + ": " + run.failure;
      return run;
    }
    run.written.emplace_back();
    if (adaptation.templateFileNames().size() > before) {
      wtidy::IdRecordImp record;
      record.read(adaptation.templateFileNames().back());
      run.written.back() = rawBlocksOf(record);
    }
  }
  run.records = adaptation.templateFileNames().size();
  run.failure = adapt_test::messageOf([&] { adapt_test::stdoutOf([&] { adaptation.adaptation(); }); });
  if (run.failure != "<no exception>") return run;
  run.failure.clear();
  for (const auto& entry : fs::directory_iterator(run.out)) run.outputs.insert(entry.path().filename().string());
  return run;
}

const MedsAdaptationRun& medsAdaptation() {
  static const MedsAdaptationRun runS = runMedsAdaptation();
  return runS;
}

const char* const hgmFilesC[] = {"pm_hgm.psm", "pm_hgms.pmt", "pm_hgmr.pmt", "pm_hgmsfm.pmt"};

TEST(MedsAdaptation, FrontalPhotosThroughAddImageGiveFilesTheFaceModuleLoads) {
  SKIP_WITHOUT_SAMPLE_DATA(medsFolderC / "images.csv");
  const MedsAdaptationRun& run = medsAdaptation();
  ASSERT_EQ(run.failure, "");
  const std::vector<fs::path>& photos = run.photos;
  ASSERT_EQ(photos.size(), 109u);
  const enroltest::StationFaceConfiguration config("sta", "", adapt_test::adaptationBlock(adaptationParameters()));
  wtcva::MultibiometricTemplateGenerator generator(0x8811);
  const wtidy::Algorithm algorithms[] = {wtidy::hgmRaw, wtidy::hgmPyrRaw};
  generator.init(wtidy::face, wtcva::TemplateCreationModeAccurateC, algorithms, 2, 1, 1.0f);

  // The generator repeats every ninth photo, or all of them with FACE_VERIFY_FULL=1.
  unsigned compared = 0, generated = 0, equal = 0;
  const std::map<wtidy::Algorithm, Bytes>* sample = nullptr;
  for (std::size_t p = 0; p < photos.size(); ++p) {
    const std::string where = photos[p].filename().string();
    const std::map<wtidy::Algorithm, Bytes>& ours = run.written[p];
    const bool added = !ours.empty();
    if (added) {
      ASSERT_EQ(ours.size(), 2u) << where;
      // hgmRaw: 169 nodes x 4 levels of 12 orientations, each level of length 1, or 0 where the
      // aligned face reaches past the photo and the padding has no structure at that frequency.
      const std::vector<float> graph = floatsOf(ours.at(wtidy::hgmRaw));
      ASSERT_EQ(graph.size(), 169u * 4 * 12) << where;
      unsigned flat = 0;
      for (double length : lengthsOf(graph, 12)) {
        flat += length == 0.0;
        EXPECT_TRUE(length == 0.0 || std::fabs(length - 1.0) < 1e-5) << where << " " << length;
      }
      EXPECT_LT(flat, 169u * 4 / 20) << where;
      // hgmPyrRaw: 56 blocks x 10 points, one frequency of a unit-length jet each.
      const std::vector<float> pyramid = floatsOf(ours.at(wtidy::hgmPyrRaw));
      ASSERT_EQ(pyramid.size(), 56u * 10 * 10) << where;
      double squares = 0.0;
      for (double length : lengthsOf(pyramid, 10)) {
        EXPECT_TRUE(length <= 1.0 + 1e-5) << where << " " << length;
        squares += length * length;
      }
      EXPECT_GT(squares, 560 * 0.01) << where;
      if (sample == nullptr) sample = &ours;
    }
    if (!enroltest::fullRun() && p % 9 != 0) continue;
    ++compared;
    const std::unique_ptr<wtimg::Image> image(kqioi::IOImageFactory::createFromFile(photos[p].string()));
    wtcva::MBTG_InputStruct input;
    input.modalityM = wtidy::face;
    input.instanceM = wtidy::faceFrontal;
    input.imagePtrM = image.get();
    input.templateCreationTypeM = wtcva::TemplateCreationTypeGalleryAndProbe;
    input.sampleIdM = KQuint128(0, 1);
    wtidy::IdRecordImp record;
    const std::string failure = generator.createTemplate(input, record);
    delete input.foundLandmarksPtrM;
    delete input.qualityResultPtrM;
    generated += failure.empty();
    EXPECT_EQ(added, failure.empty()) << where << ": " << failure;
    if (added && failure.empty()) equal += ours == rawBlocksOf(record);
  }
  std::printf("%zu frontal MEDS photos: %zu records through addImage; of %u photos compared, %u records from the "
              "generator, %u equal\n",
              photos.size(), run.records, compared, generated, equal);
  EXPECT_GE(run.records, 100u);
  EXPECT_EQ(equal, generated);
  EXPECT_GT(generated, 0u);
  EXPECT_EQ(run.outputs, (std::set<std::string>{"pm_hgm.psm", "pm_hgmsfm.pmt", "pm_hgmsfm.pmt_new.txt", "pm_hgms.pmt",
                                                "pm_hgmr.pmt", "pm_hgmPyr.pmt"}));

  // The hgm files make one selector set that transforms a real template.
  ASSERT_NE(sample, nullptr);
  const std::map<wtidy::Algorithm, Bytes>& blocks = *sample;  // a record addImage wrote
  const std::string out = run.out.string() + "/";
  kqegm::PromatSelector selector;
  selector.addPromat(out + "pm_hgm.psm", out + "pm_hgms.pmt", out + "pm_hgmr.pmt", out + "pm_hgmsfm.pmt", "");
  EXPECT_EQ(selector.nStdPromats(), 1u);
  unsigned char* transformed = nullptr;
  KQuint32 length = 0;
  selector.selectPromatAndCreateTransformedFeatures(blocks.at(wtidy::hgmRaw).data(),
                                                    KQuint32(blocks.at(wtidy::hgmRaw).size()), kqegm::dataTypeFloat,
                                                    transformed, length);
  const std::unique_ptr<unsigned char[]> ownedTransformed(transformed);
  EXPECT_GT(length, 0u);
  EXPECT_TRUE(allFinite(transformed, length));

  // The pyramid engine takes pm_hgmPyr as its one set and adapts a real pyramid vector with it.
  try {
    RD::FaceHGM pyramid("", "none", "none", "none", false, "float");
    pyramid.readWhiteningMatrix(out + "pm_hgmPyr.pmt");
    EXPECT_EQ(pyramid.adaptation.setCount(), 1);
    const Bytes& raw = blocks.at(wtidy::hgmPyrRaw);
    std::vector<float> values(raw.size() / 4);
    std::memcpy(values.data(), raw.data(), raw.size());
    unsigned char* adapted = nullptr;
    unsigned size = 0;
    pyramid.adapt(values.data(), int(values.size()), wtidy::hgmPyrFloat, adapted, size);
    const std::unique_ptr<unsigned char[]> ownedAdapted(adapted);
    EXPECT_GT(size, 0u);
    EXPECT_TRUE(allFinite(adapted, size));
  } catch (const char* text) {
    FAIL() << text;
  }
}

float quantile(std::vector<float> valuesA, double qA) {
  std::sort(valuesA.begin(), valuesA.end());
  return valuesA[std::size_t(qA * double(valuesA.size() - 1) + 0.5)];
}

// The 1:1 verifier on MEDS photo pairs (eyes located by the verifier) with
// the station's scripts and the hgm matrices the adaptation makes from the
// same photos (not held out). Without the files in the configuration's Face
// folder an hgm template fails naming the first missing one.
// Bounded for the suite (a verification costs about 0.17 s): the first 24
// photos, 20 genuine and 20 impostor pairs; FACE_VERIFY_FULL=1 for every
// photo, all genuine pairs and 2,000 seeded impostor pairs.
// The verifier over MEDS pairs with the hgm files of filesA installed;
// before they are installed an hgm template fails naming the first one.
void verifyMedsPairsWith(const fs::path& filesA) {
  std::vector<fs::path> photos = enroltest::medsFrontalPhotos();
  ASSERT_FALSE(photos.empty()) << "no frontal photos listed in " << medsFolderC / "images.csv";
  const platform::testsupport::TempDir dir;
  const enroltest::StationFaceConfiguration config("hgm,sta", enroltest::oneStageFacePipelines(dir, {"hgm"}));
  const fs::path faceFolder = kqutl::CorvanaInformation::corvanaConfigDir() + "Face";
  if (!enroltest::fullRun()) photos.resize(24);
  std::vector<std::unique_ptr<wtimg::Image>> images;
  std::vector<std::string> subjects;
  for (const fs::path& photo : photos) {
    images.emplace_back(kqioi::IOImageFactory::createFromFile(photo.string()));
    subjects.push_back(photo.filename().string().substr(0, 4));
  }

  {
    wtcva::Verifier untrained;
    ASSERT_EQ(adapt_test::messageOf([&] { untrained.init(nullptr, nullptr, 0, 0); }), "<no exception>");
    untrained.addMatchingPipeline("hgm");
    const std::string failure =
        adapt_test::messageOf([&] { untrained.verify(*images[0], nullptr, *images[0], nullptr, wtidy::face); });
    EXPECT_NE(failure.find("hgm projection matrices not available"), std::string::npos) << failure;
    EXPECT_NE(failure.find("cannot open file: " + (faceFolder / "pm_hgm.psm").string()), std::string::npos)
        << failure;
  }

  fs::create_directories(faceFolder);
  for (const char* name : hgmFilesC) fs::copy_file(filesA / name, faceFolder / name);
  wtcva::Verifier verifier;
  ASSERT_EQ(adapt_test::messageOf([&] { verifier.init(nullptr, nullptr, 0, 0); }), "<no exception>");
  verifier.addMatchingPipeline("hgm");
  unsigned noFace = 0;
  const auto score = [&](std::size_t iA, std::size_t jA, std::vector<float>& outA) {
    float value = 0.0f;
    const std::string failure = adapt_test::messageOf(
        [&] { value = verifier.verify(*images[iA], nullptr, *images[jA], nullptr, wtidy::face).getScore(); });
    if (failure.find("Could not find a face.") != std::string::npos) {
      ++noFace;
      return;
    }
    ASSERT_EQ(failure, "<no exception>") << photos[iA] << " " << photos[jA];
    EXPECT_TRUE(std::isfinite(value));
    outA.push_back(value);
  };
  std::vector<float> genuine, impostor, self;
  for (std::size_t i = 0; i < 2; ++i) score(i, i, self);
  const auto genuinePairs = facetest::genuinePairs(subjects);
  const std::size_t nGenuine = enroltest::fullRun() ? genuinePairs.size() : std::min<std::size_t>(20, genuinePairs.size());
  for (std::size_t k = 0; k < nGenuine; ++k) score(genuinePairs[k].first, genuinePairs[k].second, genuine);
  for (const auto& [i, j] : facetest::impostorPairs(subjects, enroltest::fullRun() ? 2000 : 20))
    score(i, j, impostor);
  ASSERT_FALSE(self.empty());
  for (float value : self) EXPECT_FLOAT_EQ(value, 1.0f) << "an hgm template against itself";
  ASSERT_FALSE(genuine.empty());
  ASSERT_FALSE(impostor.empty());
  const double area = facetest::rocArea(genuine, impostor);
  EXPECT_GT(area, 0.5);
  std::printf("hgm verifier: %zu MEDS photos; genuine %zu pairs, quartiles %.4f %.4f %.4f; impostor %zu pairs, "
              "quartiles %.4f %.4f %.4f; self %.4f; %u pairs without a face; ROC area %.4f\n",
              photos.size(), genuine.size(), quantile(genuine, 0.25), quantile(genuine, 0.5),
              quantile(genuine, 0.75), impostor.size(), quantile(impostor, 0.25), quantile(impostor, 0.5),
              quantile(impostor, 0.75), self.front(), noFace, area);
}

TEST(MedsAdaptation, VerifierScoresMedsPhotoPairsWithTheAdaptedHgmMatrices) {
  SKIP_WITHOUT_SAMPLE_DATA(medsFolderC / "images.csv");
  const MedsAdaptationRun& run = medsAdaptation();
  ASSERT_EQ(run.failure, "");
  verifyMedsPairsWith(run.out);
}

// The station's command over the MEDS photo folder with an installed
// client folder's configuration makes the files; installed, the verifier
// scores the pairs with them. Its refusals name what is wrong.
TEST(MedsAdaptation, TheCommandOverThePhotoFolderMakesFilesTheVerifierUses) {
  SKIP_WITHOUT_SAMPLE_DATA(medsFolderC / "images.csv");
  const platform::testsupport::TempDir dir;
  const fs::path client = dir.path("client"), out = dir.path("out");
  platform::testsupport::installShippedConfiguration(client);
  // The exit status and the last line of standard error (a sanitizer build's
  // runtime may write warnings of its own before it).
  const auto command = [&](const std::string& argumentsA) {
    const std::string line = std::string(FACE_ADAPTATION_PROGRAM) + " " + argumentsA + " 2>" + dir.path("err.txt");
    const int status = std::system(line.c_str());
    std::istringstream errors(platform::testsupport::readFile(dir.path("err.txt")));
    std::string last;
    for (std::string text; std::getline(errors, text);) last = text;
    return std::make_pair(WIFEXITED(status) ? WEXITSTATUS(status) : -1, last);
  };
  EXPECT_EQ(command(dir.path("nothing") + " " + medsFolderC.string() + " " + out.string()),
            std::make_pair(1, "face-adaptation: " + dir.path("nothing") + " holds no framework configuration: " +
                                  dir.path("nothing") + "/config/6_0/Corvana.dat does not exist"));
  EXPECT_EQ(command(client.string() + " " + dir.path("no-photos") + " " + out.string()),
            std::make_pair(1, "face-adaptation: the photo folder " + dir.path("no-photos") + " does not exist"));
  EXPECT_EQ(command(client.string()).first, 2);

  const auto [status, errors] = command(client.string() + " " + medsFolderC.string() + " " + out.string());
  ASSERT_EQ(status, 0) << errors;
  for (const char* name : {"pm_hgm.psm", "pm_hgms.pmt", "pm_hgmr.pmt", "pm_hgmsfm.pmt", "pm_hgmPyr.pmt"})
    EXPECT_TRUE(fs::is_regular_file(out / name)) << name;
  EXPECT_FALSE(fs::exists(out / "face-adaptation-templates"));
  verifyMedsPairsWith(out);
}

}  // namespace
