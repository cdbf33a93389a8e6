// Mutated record and graph files into runs: each run either succeeds or
// fails with one framework exception; nothing else escapes, nothing crashes.
#include "framework/Adaptation.h"
#include "framework/SubSpaceTrafoPromatCalculator.h"

#include "AdaptFixtures.h"
#include "ConfigFixture.h"
#include "EGM/FloatMinimalGraph.h"
#include "EGM/GraphFactory.h"
#include "EGM/SubspaceTransform.h"
#include "platform/testsupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

namespace {

namespace fs = std::filesystem;
using adapt_test::stdoutOf;
using platform::testsupport::readFile;
using platform::testsupport::TempDir;
using platform::testsupport::writeFile;

// Truncates, flips bytes in or appends to a file's bytes.
std::string mutate(std::string bytesA, std::mt19937& rngA) {
  switch (rngA() % 4) {
    // The + 1 allows the full length as a result and keeps the divisor above zero for an empty
    // string: 10 bytes shrink to 0 up to 10.
    case 0: bytesA.resize(rngA() % (bytesA.size() + 1)); break;
    case 1:
      // Up to eight single bytes anywhere; a position may be hit twice.
      for (int i = 0; i < 8 && !bytesA.empty(); ++i) bytesA[rngA() % bytesA.size()] = char(rngA());
      break;
    case 2:
      // Only the leading bytes, at most 64, are overwritten, so damage is concentrated at the
      // start of the file.
      for (std::size_t i = 0; i < std::min<std::size_t>(64, bytesA.size()); ++i) bytesA[i] = char(rngA());
      break;
    default: bytesA += std::string(rngA() % 100, char(rngA())); break;
  }
  return bytesA;
}

// Only a framework exception may leave; true when the call succeeded.
bool succeedsOrFailsCleanly(const std::function<void()>& callA) {
  // Other exception types are not caught here, so they reach the test framework and fail the test.
  try {
    stdoutOf(callA);
    return true;
  } catch (const kqxcp::Exception&) {
    return false;
  }
}

TEST(AdaptationFuzz, MutatedRecordFilesIntoRuns) {
  gallerytest::ScopedConfiguration config("");
  TempDir dir;
  adapt_test::Population population(17);
  std::vector<std::string> files;
  // 100 files are exactly the minimum a run accepts, so there is no spare record to make up for a
  // damaged one.
  for (unsigned t = 0; t < 100; ++t) {
    files.push_back(dir.path("r" + std::to_string(t) + ".tpl"));
    adapt_test::faceRecord({{wtidy::hgmRaw, adapt_test::bytesOf(population.next())}}).write(files.back());
  }
  wtcva::Adaptation adaptation;
  adaptation.setOutputDirectory(dir.path().string());
  adaptation.setAdaptationParameter(wtcva::Adaptation::doHgmR, 0);
  for (const std::string& file : files) adaptation.addTemplate(file);
  // An intact run has to succeed first; otherwise the failures counted below would say nothing
  // about the mutations.
  ASSERT_TRUE(succeedsOrFailsCleanly([&] { adaptation.adaptation(); }));
  std::mt19937 rng(8801);
  unsigned failures = 0;
  const unsigned rounds = 40;
  for (unsigned round = 0; round < rounds; ++round) {
    // Round 0 always damages the first file, whose blocks decide which template counts a run
    // checks; later rounds pick a file at random.
    const unsigned victim = round == 0 ? 0 : rng() % 100;
    const std::string original = readFile(files[victim]);
    writeFile(files[victim], mutate(original, rng));
    failures += !succeedsOrFailsCleanly([&] { adaptation.adaptation(); });
    // Restoring the file keeps each run at one damaged record, so mutations do not pile up.
    writeFile(files[victim], original);
  }
  // The number of failures is only printed, because either outcome is accepted for a mutated file.
  std::printf("%u of %u runs on mutated records failed cleanly, the others succeeded\n", failures, rounds);
}

TEST(AdaptationFuzz, MutatedGraphFilesIntoTheFolderRoute) {
  TempDir dir;
  std::mt19937 rng(8802);
  std::normal_distribution<float> normal(1.0f, 0.3f);
  std::vector<std::string> files;
  for (unsigned t = 0; t < 100; ++t) {
    std::vector<float> features(12 * 2 * 3);
    // The absolute value keeps the features positive, as magnitudes of type absC are.
    for (float& value : features) value = std::fabs(normal(rng));
    std::unique_ptr<kqegm::MinimalGraph> graph(kqegm::GraphFactory::createFloatMinimalGraph(
        kqegm::notTransformedC, 12, 2, 3, kqegm::absC, 1, 0, t, t, features.data()));
    files.push_back(dir.path("g" + std::to_string(t) + ".gra"));
    // The stream closes at the end of each pass, so the graph is completely written before a
    // calculator reads the folder.
    std::ofstream out(files.back(), std::ios::binary);
    graph->write(out);
  }
  // Intact graphs give both kinds of promats, which the face module reads.
  for (unsigned mode = 0; mode <= 1; ++mode) {
    wtidy::SubSpaceTrafoPromatCalculator calculator;
    const std::string name = dir.path("folder" + std::to_string(mode) + ".pmt");
    calculator.calculatePromats(dir.path().string(), name, mode, 1, 1, 0, 1e-6f);
    kqegm::SubspaceTransform transform;
    transform.readProjMat(name);
    EXPECT_EQ(transform.version(), mode == 0 ? 3003u : 3004u);
    EXPECT_EQ(transform.nTemplatesAtCalcTime(), 100u);
    // The result was written among the input graphs; removing it leaves only graphs for the next
    // run.
    fs::remove(name);
  }
  unsigned failures = 0;
  const unsigned rounds = 40;
  for (unsigned round = 0; round < rounds; ++round) {
    const unsigned victim = rng() % 100;
    const std::string original = readFile(files[victim]);
    writeFile(files[victim], mutate(original, rng));
    // A new calculator per round keeps sums of a failed run out of the next one.
    wtidy::SubSpaceTrafoPromatCalculator calculator;
    failures += !succeedsOrFailsCleanly(
        [&] { calculator.calculatePromats(dir.path().string(), "", round % 2, 0, 0, 0, 1e-6f); });
    writeFile(files[victim], original);
  }
  std::printf("%u of %u folder runs on mutated graphs failed cleanly, the others succeeded\n", failures, rounds);
}

}  // namespace
