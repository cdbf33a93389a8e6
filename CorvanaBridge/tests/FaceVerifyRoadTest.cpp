// Face photos verified 1:1 by a plain C99 program through the flat C
// interface (template creator into records, verifier under the one-stage
// pipelines "sta" and "lfa") score as the framework's own road: records of
// the same photos from the multibiometric generator, compared by the
// multipass matcher's verification.
#include "MedsRecords.h"
#include "StationScripts.h"

#include "framework/ResultTree.h"
#include "framework/TemplateMatcherMultipass.h"
#include "platform/testsupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <tuple>

namespace faceverifyroad {
namespace {

namespace fs = std::filesystem;
using Key = std::tuple<int, int, std::string>;

// The program's lines: (i, j, pipeline) → score text ("-" for a failure).
std::map<Key, std::string> programScores(const std::vector<std::string>& photosA, int& recordsA) {
  std::string command = FACE_VERIFY_PROGRAM;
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
      int j = 0;
      std::string pipeline, score;
      in >> j >> pipeline >> score;
      scores[{std::stoi(first), j, pipeline}] = score;
    }
    ::pclose(pipe);
  }
  return scores;
}

std::string scoreText(float scoreA) {
  char text[64];
  std::snprintf(text, sizeof text, "%.9g", double(scoreA));
  return text;
}

TEST(FaceVerifyRoad, PlainCProgramScoresAsTheMatcher) {
  const fs::path folder = fs::path(STATION_SHARED_DATA_DIR) / "face" / "meds_ii";
  if (!fs::exists(folder)) GTEST_SKIP() << "no MEDS photos at " << folder;
  const platform::testsupport::TempDir dir;
  const enroltest::StationFaceConfiguration config("sta", enroltest::oneStageFacePipelines(dir));
  wtcva::MultibiometricTemplateGenerator generator(0x8502);
  const wtidy::Algorithm algorithms[] = {wtidy::sta, wtidy::lfa};
  generator.init(wtidy::face, wtcva::TemplateCreationModeAccurateC, algorithms, 2, 1, 1.0f);
  const enroltest::MedsRecords meds = enroltest::medsRecords(generator, enroltest::fullRun() ? 0 : 8);
  ASSERT_GE(meds.records.size(), 2u);
  int records = 0;
  const std::map<Key, std::string> scores = programScores(meds.paths, records);
  ASSERT_EQ(records, int(meds.records.size()));
  const std::size_t n = meds.records.size();
  for (const char* pipeline : {"sta", "lfa"}) {
    wtcva::TemplateMatcherMultipass matcher(nullptr);
    matcher.init(nullptr, nullptr, 0, false);
    matcher.addMatchingPipeline(pipeline);
    std::size_t mismatches = 0;
    for (std::size_t i = 0; i < n; ++i) {
      for (std::size_t j = 0; j < n; ++j) {
        const float expected = matcher.verify(meds.records[i].get(), meds.records[j].get(), nullptr).getScore();
        const auto found = scores.find({int(i), int(j), pipeline});
        const std::string got = found != scores.end() ? found->second : "<none>";
        if (got != scoreText(expected)) {
          ++mismatches;
          ADD_FAILURE() << pipeline << " " << i << " " << j << ": program " << got << ", matcher "
                        << scoreText(expected);
        }
      }
    }
    EXPECT_EQ(mismatches, 0u) << pipeline;
    std::printf("%s: %zu ordered pairs of %zu MEDS records, C program == matcher\n", pipeline, n * n, n);
  }
}

}  // namespace
}  // namespace faceverifyroad
