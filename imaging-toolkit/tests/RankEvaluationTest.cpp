#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "ToolkitTestSupport.h"
#include "imaging-toolkit/RankEvaluation.h"
#include "platform/testsupport.h"

using namespace Nuvx;

namespace {

std::string readFile(const std::filesystem::path& pathA) {
  std::ifstream in(pathA, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Scores of one probe for one matcher: {score, mated}.
void probe(nuvxPerformance& kitA, int matcherA, std::initializer_list<std::pair<float, int>> entriesA) {
  for (const auto& [score, mated] : entriesA) ASSERT_EQ(kitA.addScore(matcherA, score, mated), 0);
}

// The files written by a writer built from the formats alone.
const char* writerC = R"(
import sys
def write(path, title, heading, population, nonmated, values):
    with open(path, 'w', newline='\n') as f:
        f.write(title)
        f.write('Population = %f\n' % population)
        f.write('NonMated No= %d\n' % nonmated)
        f.write('No. of Bins= %d\n' % len(values))
        f.write(heading)
        f.write('#-------------------\n')
        for b, v in enumerate(values):
            f.write('%9d %9f\n' % (b + 1, v))
        f.write('\n')
for line in sys.stdin:
    words = line.split()
    if not words:
        continue
    prefix, matcher, nonmated = words[0], int(words[1]), int(words[2])
    counts = [float(v) for v in words[3:]]
    cumulative, running = [], 0.0
    for c in counts:
        running += c
        cumulative.append(running)
    name = 'matcher%02d.txt' % matcher
    write(prefix + '.rank.' + name, '#Rank Histogram\n', '#     Rank     Count\n', sum(counts), nonmated, counts)
    write(prefix + '.cmc.' + name, '#CMC Curve\n', '#  TopRank   Percent\n', sum(counts), nonmated, cumulative)
print(0)
)";

}  // namespace

TEST(RankEvaluation, RanksOfProbes) {
  RankerT<float, float> ranker;
  const std::pair<float, int> entries[] = {{0.9f, 1}, {0.95f, 0}, {0.9f, 0}, {0.5f, 0}};
  for (const auto& [score, mated] : entries) ranker.add(score, mated);
  EXPECT_EQ(ranker.rank(), 2);  // two non-mated scores at least 0.9
  ranker.dropEntries();
  ranker.add(0.3f, 0);
  ranker.add(0.2f, -4);
  EXPECT_EQ(ranker.rank(), -1);
  EXPECT_EQ(ranker.nonMatedCount, 1);
  EXPECT_EQ(ranker.rankHistogram.total(), 1.0f);
  EXPECT_EQ(ranker.rankHistogram.binCount(), 4);
}

TEST(RankEvaluation, FilesMatchAWriterFromTheFormats) {
  SKIP_WITHOUT_NUMPY();
  const auto dir = std::filesystem::temp_directory_path() / ("imgtk_rank_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string ours = (dir / "ours").string(), theirs = (dir / "ref").string();

  nuvxPerformance kit;
  ASSERT_EQ(kit.init(13), 0);
  // Matcher 3: three probes ranked 0, 0 and 1 against four entries, one without a mate.
  probe(kit, 3, {{0.8f, 1}, {0.1f, 0}, {0.2f, 0}, {0.3f, 0}});
  kit.rankProbe();
  probe(kit, 3, {{0.2f, 0}, {0.9f, 1}, {0.4f, 0}, {0.1f, 0}});
  kit.rankProbe();
  probe(kit, 3, {{0.5f, 0}, {0.7f, 0}, {0.6f, 1}, {0.1f, 0}});
  kit.rankProbe();
  probe(kit, 3, {{0.5f, 0}, {0.7f, 0}});
  kit.rankProbe();
  // Matcher 12: four entries, then six: bins 4 and 5 added, earlier counts kept.
  probe(kit, 12, {{0.1f, 0}, {0.2f, 0}, {0.3f, 1}, {0.4f, 0}});
  kit.rankProbe();
  probe(kit, 12, {{0.9f, 0}, {0.8f, 0}, {0.7f, 0}, {0.6f, 0}, {0.5f, 0}, {0.4f, 1}});
  kit.rankProbe();
  EXPECT_EQ(kit.addScore(13, 1.0f, 1), 1);  // outside the rankers
  EXPECT_EQ(kit.addScore(-1, 1.0f, 1), 1);
  ASSERT_EQ(kit.writeResults(ours), 0);

  std::ostringstream input;
  // Every probe ranks every matcher: one without entries counts as non-mated.
  input << theirs << " 3 3 2 1 0 0\n" << theirs << " 12 4 0 1 0 0 0 1\n";
  ASSERT_EQ(toolkit_testing::runPython(writerC, input.str()), std::vector<double>{0});
  for (const char* kind : {".rank.", ".cmc."})
    for (const char* name : {"matcher03.txt", "matcher12.txt"}) {
      const std::string a = readFile(ours + kind + name), b = readFile(theirs + kind + name);
      EXPECT_FALSE(a.empty());
      EXPECT_EQ(a, b) << kind << name;
    }
  const std::string rank = readFile(ours + ".rank.matcher03.txt");
  EXPECT_NE(rank.find("Population = 3.000000\nNonMated No= 3\nNo. of Bins= 4\n"), std::string::npos);
  EXPECT_NE(rank.find("        1  2.000000\n"), std::string::npos);
  EXPECT_NE(readFile(ours + ".cmc.matcher03.txt").find("        4  3.000000\n\n"), std::string::npos);
  // Matchers without probes: files with no bins.
  EXPECT_EQ(readFile(ours + ".rank.matcher00.txt"),
            "#Rank Histogram\nPopulation = 0.000000\nNonMated No= 6\nNo. of Bins= 0\n#     Rank     Count\n"
            "#-------------------\n\n");
  std::filesystem::remove_all(dir);
}

TEST(RankEvaluation, UninitialisedAndUnopenableFiles) {
  nuvxPerformance kit;
  const platform::testsupport::TempDir folder;
  const std::string missing = folder.path("missing");
  EXPECT_EQ(kit.addScore(0, 1.0f, 1), 1);
  EXPECT_EQ(kit.writeResults((missing + "/x").c_str()), 1);
  EXPECT_EQ(kit.rankProbe(), 0);
  ASSERT_EQ(kit.init(1), 0);
  const auto captured = toolkit_testing::capture([&] { EXPECT_EQ(kit.writeResults((missing + "/p").c_str()), 0); });
  EXPECT_EQ(captured.err, "canot open file " + missing + "/p.rank.matcher00.txt\ncanot open file " + missing +
                              "/p.cmc.matcher00.txt\n");
  // A second init discards the results.
  kit.addScore(0, 1.0f, 1);
  kit.rankProbe();
  ASSERT_EQ(kit.init(2), 0);
  EXPECT_EQ(kit.performance->rankers[0].rankHistogram.binCount(), 0);
}

TEST(RankEvaluation, Stopwatch) {
  Stopwatch watch;
  watch.reset();
  EXPECT_EQ(watch.seconds(), 0.0);
  watch.start();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  watch.stop();
  EXPECT_GE(watch.seconds(), 0.029);
  EXPECT_LT(watch.seconds(), 5.0);
  EXPECT_GE(watch.first.seconds, 1700000000);
}
