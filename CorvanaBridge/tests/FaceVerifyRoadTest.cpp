// Face photos verified 1:1 by a plain C99 program through the flat C
// interface and by the Java binding (template creator into records, verifier
// under the one-stage pipelines "sta" and "lfa", or "hgm") score as the
// framework's own road: records of the same photos from the multibiometric
// generator compared by the multipass matcher's verification, or the face
// verifier on the photos.
#include "MedsRecords.h"
#include "StationFaceConfiguration.h"
#include "SyntheticHgmMatrices.h"

#include "CvaImage/IOImage.h"
#include "core/CorvanaInformation.h"
#include "core/Exception.h"
#include "framework/ResultTree.h"
#include "framework/TemplateMatcherMultipass.h"
#include "framework/Verifier.h"
#include "platform/testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace faceverifyroad {
namespace {

namespace fs = std::filesystem;
using Key = std::tuple<int, int, std::string>;

// The program's lines: (i, j, pipeline) → score text ("-" for a failure),
// the score as a decimal or as its bits in hex ("0x…").
std::map<Key, std::string> programScores(const std::string& programA, const std::vector<std::string>& photosA,
                                         int& recordsA) {
  std::string command = programA;
  for (const std::string& photo : photosA) command += " '" + photo + "'";
  std::map<Key, std::string> scores;
  recordsA = -1;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char line[512];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
      std::istringstream in(line);
      std::string first;
      in >> first;
      if (first == "records") {
        in >> recordsA;
        continue;
      }
      // Other lines (a JVM's warnings go to standard output) are not scores.
      if (first.empty() || first.find_first_not_of("0123456789") != std::string::npos) continue;
      int j = 0;
      std::string pipeline, score;
      in >> j >> pipeline >> score;
      scores[{std::stoi(first), j, pipeline}] = score;
    }
    // A program that ends early (a call changed its floating-point state)
    // fails here, whatever it printed.
    EXPECT_EQ(::pclose(pipe), 0) << command;
  }
  return scores;
}

// The score's bits, or "-" for a line that has none.
std::string scoreBits(const std::string& textA) {
  if (textA.empty() || textA == "-") return "-";
  std::uint32_t bits = 0;
  if (textA.rfind("0x", 0) == 0) {
    bits = std::uint32_t(std::stoul(textA, nullptr, 16));
  } else {
    const float value = std::strtof(textA.c_str(), nullptr);
    std::memcpy(&bits, &value, sizeof bits);
  }
  char text[16];
  std::snprintf(text, sizeof text, "%08x", unsigned(bits));
  return text;
}

std::string scoreBits(float scoreA) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", double(scoreA));
  return scoreBits(std::string(text));
}

std::vector<std::pair<std::string, std::string>> programs() {
  std::vector<std::pair<std::string, std::string>> list{{"C program", FACE_VERIFY_PROGRAM}};
#ifdef FACE_VERIFY_JAVA
  list.emplace_back("Java", FACE_VERIFY_JAVA);
#endif
  return list;
}

// Runs every program on the photos (optionA before them) and compares its
// score bits with the expected ones ("i j pipeline" → bits, "-" for a
// failure).
void expectProgramsScore(const std::map<std::string, std::string>& expectedA, const std::vector<std::string>& photosA,
                         const std::string& optionA) {
  for (const auto& [name, command] : programs()) {
    SCOPED_TRACE(name);
    int records = 0;
    const std::map<Key, std::string> scores =
        programScores(optionA.empty() ? command : command + " " + optionA, photosA, records);
    ASSERT_EQ(records, int(photosA.size()));
    std::size_t mismatches = 0;
    for (const auto& [pair, bits] : expectedA) {
      std::istringstream in(pair);
      int i = 0, j = 0;
      std::string pipeline;
      in >> i >> j >> pipeline;
      const auto found = scores.find({i, j, pipeline});
      const std::string got = scoreBits(found != scores.end() ? found->second : "-");
      if (got != bits) {
        ++mismatches;
        ADD_FAILURE() << pair << ": " << name << " bits " << got << ", expected " << bits;
      }
    }
    EXPECT_EQ(mismatches, 0u);
    std::printf("%s: %zu ordered pairs of %zu MEDS photos %s, scores equal\n", name.c_str(), expectedA.size(),
                photosA.size(), optionA.empty() ? "under sta and lfa" : optionA.c_str());
  }
}

TEST(FaceVerifyRoad, PlainCProgramAndJavaScoreAsTheMatcher) {
  const fs::path folder = platform::testsupport::sampleData("face/meds_ii");
  SKIP_WITHOUT_SAMPLE_DATA(folder);
  const platform::testsupport::TempDir dir;
  const enroltest::StationFaceConfiguration config("sta", enroltest::oneStageFacePipelines(dir));
  wtcva::MultibiometricTemplateGenerator generator(0x8502);
  const wtidy::Algorithm algorithms[] = {wtidy::sta, wtidy::lfa};
  generator.init(wtidy::face, wtcva::TemplateCreationModeAccurateC, algorithms, 2, 1, 1.0f);
  const enroltest::MedsRecords meds = enroltest::medsRecords(generator, enroltest::fullRun() ? 0 : 8);
  ASSERT_GE(meds.records.size(), 2u);
  const std::size_t n = meds.records.size();
  std::map<std::string, std::string> expected;  // "i j pipeline" → the matcher's score bits
  for (const char* pipeline : {"sta", "lfa"}) {
    wtcva::TemplateMatcherMultipass matcher(nullptr);
    matcher.init(nullptr, nullptr, 0, false);
    matcher.addMatchingPipeline(pipeline);
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t j = 0; j < n; ++j)
        expected[std::to_string(i) + " " + std::to_string(j) + " " + pipeline] =
            scoreBits(matcher.verify(meds.records[i].get(), meds.records[j].get(), nullptr).getScore());
  }
  expectProgramsScore(expected, meds.paths, "");
}

// hgm needs the projection matrices the template scripts load from the
// configuration's Face folder: synthetic ones here (trained data is not
// shipped). The programs' records (template creator, fast creation, hgm
// only) under the "hgm" pipeline score as the face verifier on the photos.
// Bounded for the suite: the first 5 photos; FACE_VERIFY_FULL=1 for 16.
TEST(FaceVerifyRoad, PlainCProgramAndJavaScoreHgmAsTheFaceVerifier) {
  const fs::path folder = platform::testsupport::sampleData("face/meds_ii");
  SKIP_WITHOUT_SAMPLE_DATA(folder);
  const platform::testsupport::TempDir dir;
  const enroltest::StationFaceConfiguration config("hgm,sta", enroltest::oneStageFacePipelines(dir, {"hgm"}));
  adapt_test::writeSyntheticHgmMatrices(kqutl::CorvanaInformation::corvanaConfigDir() + "Face");
  std::vector<std::string> photos;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().extension() == ".jpg") photos.push_back(entry.path().string());
  std::sort(photos.begin(), photos.end());
  photos.resize(std::min<std::size_t>(photos.size(), enroltest::fullRun() ? 16 : 5));
  ASSERT_GE(photos.size(), 2u);
  std::vector<std::unique_ptr<wtimg::Image>> images;
  for (const std::string& photo : photos) images.emplace_back(kqioi::IOImageFactory::createFromFile(photo));
  wtcva::Verifier verifier;
  verifier.init(nullptr, nullptr, 0, 0);
  verifier.addMatchingPipeline("hgm");
  std::map<std::string, std::string> expected;  // "i j hgm" → the verifier's score bits
  std::size_t noFace = 0;
  for (std::size_t i = 0; i < photos.size(); ++i) {
    for (std::size_t j = 0; j < photos.size(); ++j) {
      std::string bits = "-";
      try {
        bits = scoreBits(verifier.verify(*images[i], nullptr, *images[j], nullptr, wtidy::face).getScore());
      } catch (const kqxcp::Exception& e) {
        const std::string text = e.getMessage() != nullptr ? e.getMessage() : "";
        ASSERT_NE(text.find("Could not find a face."), std::string::npos) << text;
        ++noFace;
      }
      if (i == j && bits != "-") {
        EXPECT_EQ(bits, scoreBits(1.0f)) << "self-match of " << photos[i];
      }
      expected[std::to_string(i) + " " + std::to_string(j) + " hgm"] = bits;
    }
  }
  EXPECT_LT(noFace, expected.size());
  expectProgramsScore(expected, photos, "--hgm");
}

// The C program's visualisation mode on two photos of subject S001: records
// with sta from the template creator, one result record and one picture of
// the canvas size (120 × 160 at 30 pixels per eye distance) with lit pixels.
TEST(FaceVerifyRoad, PlainCProgramVisualisesTwoPhotosOfOneSubject) {
  const fs::path folder = platform::testsupport::sampleData("face/meds_ii");
  const fs::path first = folder / "S001-01-t10_01.jpg", second = folder / "S001-02-t10_01.jpg";
  for (const fs::path& photo : {first, second}) SKIP_WITHOUT_SAMPLE_DATA(photo);
  const platform::testsupport::TempDir dir;
  const enroltest::StationFaceConfiguration config("sta", enroltest::oneStageFacePipelines(dir));
  const std::string command = std::string(FACE_VERIFY_PROGRAM) + " --visualise '" + first.string() + "' '" +
                              second.string() + "'";
  std::map<std::string, std::vector<int>> lines;  // first word → the numbers after it
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr) << command;
  char line[256];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    std::istringstream in(line);
    std::string word;
    in >> word;
    for (int value = 0; in >> value;) lines[word].push_back(value);
  }
  ASSERT_EQ(::pclose(pipe), 0) << command;
  EXPECT_EQ(lines["records"], std::vector<int>{2});
  EXPECT_EQ(lines["results"], std::vector<int>{1});
  EXPECT_EQ(lines["images"], std::vector<int>{1});
  const std::vector<int> image = lines["image"];  // index, width, height, lit, brightest
  ASSERT_EQ(image.size(), 5u);
  EXPECT_EQ(image[1], 120);
  EXPECT_EQ(image[2], 160);
  EXPECT_GT(image[3], 0);
  EXPECT_GT(image[4], 0);
  std::printf("sta picture of S001-01 and S001-02: %d x %d, %d pixels lit, brightest %d\n", image[1], image[2],
              image[3], image[4]);
}

}  // namespace
}  // namespace faceverifyroad
