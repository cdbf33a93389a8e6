// "createFastHgmTemplate": orientation groups merged into float32 means,
// checked against numpy; the scratch block grows past its initial size.
#include "FaceCommands/CreateFastHgmTemplate.h"

#include "../../EGM/tests/FaceTestSupport.h"
#include "CmdTestSupport.h"

#include "Command/CommandData.h"
#include "EGM/FloatGraph.h"
#include "Feature/SharedBuffer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <unistd.h>

namespace {

using cmdtest::Attributes;
using kqcmd::CreateFastHgmTemplate;

// Builds float graphs with known contents, lets the command merge neighbouring orientations and
// compares the result value by value with a Python calculation. A MergeRun owns the registry and
// the command for one run: it registers the source as src and calls init, the test calls execute,
// and result reads dst. Execute must therefore come before result. Refused graphs must fail with
// their own text and leave dst unregistered.
KQuint32 parameterWord(unsigned nodesA, unsigned frequenciesA, unsigned orientationsA, unsigned featureTypeA = 0,
                       bool transformedA = false) {
  // The fields are not masked, so a value too large for its place spills into the next: nodes have
  // 9 bits, frequencies 4 and orientations 5, which makes 31 the largest orientation count. For 40
  // nodes, 5 frequencies and 8 orientations the word is 80 + 5120 + 131072 = 136272.
  return KQuint32(transformedA) | nodesA << 1 | frequenciesA << 10 | orientationsA << 14 | featureTypeA << 19;
}

// The caller takes over the new graph. A fixed seed gives the same values on each run, and the ids
// 11 and 22 are there to be found again in the merged graph.
kqegm::FloatGraph* randomGraph(unsigned nodesA, unsigned frequenciesA, unsigned orientationsA, unsigned seedA) {
  std::mt19937 random(seedA);
  std::uniform_real_distribution<float> value(-3.0f, 7.0f);
  std::vector<float> features(std::size_t(nodesA) * frequenciesA * orientationsA);
  for (float& f : features) f = value(random);
  return new kqegm::FloatGraph(parameterWord(nodesA, frequenciesA, orientationsA), 11, 22, features);
}

// The numpy float32 means of consecutive groups of k along the last axis,
// summed in order.
std::vector<float> numpyMeans(const std::vector<float>& featuresA, unsigned orientationsA, unsigned kA) {
  // The process id keeps test processes running at the same time from sharing the file.
  const std::string file = (std::filesystem::temp_directory_path() / ("fasthgm-" + std::to_string(getpid()))).string();
  {
    std::ofstream out(file);
    // Nine significant digits are enough to bring any float back unchanged from its decimal text.
    out.precision(9);
    out << orientationsA << ' ' << kA << '\n';
    for (float f : featuresA) out << f << '\n';
  }
  // Takes the last value of cumsum because np.sum may add in another order and round differently.
  // A short last group is divided by its own length: 8 orientations with k = 3 give groups of 3, 3
  // and 2. The script must stay free of single quotes, since the shell command wraps it in them.
  const std::string script =
      "import sys, numpy as np\n"
      "v = open(sys.argv[1]).read().split()\n"
      "o, k = int(v[0]), int(v[1])\n"
      "x = np.array(v[2:], dtype=np.float64).astype(np.float32).reshape(-1, o)\n"
      "for row in x:\n"
      "  for g in range(0, o, k):\n"
      "    part = row[g:g + k]\n"
      "    print(repr(float(np.cumsum(part, dtype=np.float32)[-1] / np.float32(len(part)))))\n";
  const std::string output =
      facetest::commandOutput("/usr/bin/python3 -c '" + script + "' " + file);
  std::filesystem::remove(file);
  std::vector<float> means;
  std::istringstream in(output);
  for (double value; in >> value;) means.push_back(float(value));
  return means;
}

// The command is built with the address of data, so data has to be declared first; it is then also
// destroyed last.
struct MergeRun {
  kqcmd::CommandData data;
  std::unique_ptr<CreateFastHgmTemplate> command = std::make_unique<CreateFastHgmTemplate>(&data);
  // Takes over graphA and stops after init, so a test can look at the command before it runs.
  explicit MergeRun(const std::string& kA, kqegm::FloatGraph* graphA) {
    data.addGraph("src", kqcmd::Owned<kqegm::MinimalGraph>(graphA));
    Attributes attributes{{"srcGraphId", "src"}, {"destGraphId", "dst"}, {"nOrientationsToMerge", kA}};
    command->init(attributes.get());
  }
  const kqegm::FloatGraph& result() {
    // Casting to a reference throws if dst holds another kind of graph, so a wrong type cannot go
    // unnoticed.
    return dynamic_cast<const kqegm::FloatGraph&>(*data.getMinimalGraphById("dst"));
  }
};

TEST(CreateFastHgmTemplate, InitTexts) {
  EXPECT_EQ(cmdtest::initErrors<CreateFastHgmTemplate>({{"colour", "red"}}),
            "CreateFastHgmTemplate::init(...)\n\terror message    :\n\tunknown parameter: colour\n"
            "\tsrcGraphId unspecified.\n\tdestGraphId unspecified.\n");
}

TEST(CreateFastHgmTemplate, MeansEqualNumpy) {
  if (facetest::commandOutput("/usr/bin/python3 -c 'import numpy; print(1)'") != "1\n")
    GTEST_SKIP() << "/usr/bin/python3 with numpy not available";
  // The second number is 8 / k rounded up: 3 gives 3 groups, while 20 exceeds the 8 orientations
  // and gives one group of all. The value k is also the seed of the graph.
  for (const auto& [k, merged] : {std::pair{3u, 3u}, std::pair{8u, 1u}, std::pair{20u, 1u}, std::pair{1u, 8u}}) {
    MergeRun run(std::to_string(k), randomGraph(40, 5, 8, k));
    EXPECT_EQ(run.command->execute(), 1.0f);
    const kqegm::FloatGraph& source = dynamic_cast<const kqegm::FloatGraph&>(*run.data.getMinimalGraphById("src"));
    const kqegm::FloatGraph& result = run.result();
    EXPECT_EQ(result.nNodes(), 40u);
    EXPECT_EQ(result.nFrequencies(), 5u);
    EXPECT_EQ(result.nOrientations(), merged) << k;
    EXPECT_EQ(result.personId(), 11u);
    EXPECT_EQ(result.imageId(), 22u);
    EXPECT_FALSE(result.transformed());
    // Exact equality is possible only because both sides add float32 values in the same order.
    EXPECT_EQ(result.feature(), numpyMeans(source.feature(), 8, k)) << k;
  }
}

TEST(CreateFastHgmTemplate, BlockGrowsBeyondItsInitialSize) {
  // 100 nodes x 5 frequencies x 31 orientations: 15,500 floats, more than 12,288.
  MergeRun run("1", randomGraph(100, 5, 31, 7));
  EXPECT_EQ(run.command->blockBytes(), 49152u);
  EXPECT_EQ(run.command->execute(), 1.0f);
  // The block grows to exactly the 62,000 bytes needed, not to a multiple of its first size.
  EXPECT_EQ(run.command->blockBytes(), 15500u * 4);
  const auto& source = dynamic_cast<const kqegm::FloatGraph&>(*run.data.getMinimalGraphById("src"));
  // Groups of one have their only value as mean, so the features come back unchanged.
  EXPECT_EQ(run.result().feature(), source.feature());
  EXPECT_GE(run.data.getSharedBuffer()->allocated(), 15500u * 4);
}

TEST(CreateFastHgmTemplate, RefusedGraphsRegisterNothing) {
  // Each graph is handed to the MergeRun of its case, so an entry can be used only once.
  const struct {
    kqegm::FloatGraph* graph;
    std::string k;
    std::string text;
  } cases[] = {
      {new kqegm::FloatGraph(parameterWord(2, 2, 4, 0, true), 0, 0, std::vector<float>(16)), "2",
       "kqxcp::Exception caught: graph (src): transformed graphs not supported."},
      {new kqegm::FloatGraph(parameterWord(2, 2, 4, 1), 0, 0, std::vector<float>(32)), "2",
       "kqxcp::Exception caught: graph (src): feature type has to be absC."},
      {randomGraph(2, 2, 4, 1), "0", "kqxcp::Exception caught: nOrientationsToMerge 0 invalid"},
  };
  for (const auto& c : cases) {
    MergeRun run(c.k, c.graph);
    // The text after the stream operator is evaluated only when the check fails, so execute
    // normally runs once per case.
    EXPECT_TRUE(facetest::startsWith(facetest::thrownText([&] { run.command->execute(); }), c.text))
        << facetest::thrownText([&] { run.command->execute(); });
    EXPECT_THROW(run.data.getMinimalGraphById("dst"), kqxcp::Exception);
  }
  kqcmd::CommandData data;
  CreateFastHgmTemplate missing(&data);
  Attributes attributes{{"srcGraphId", "none"}, {"destGraphId", "dst"}, {"nOrientationsToMerge", "2"}};
  missing.init(attributes.get());
  EXPECT_TRUE(facetest::startsWith(facetest::thrownText([&] { missing.execute(); }),
                                   "kqxcp::Exception caught: CommandData::getMinimalGraphById(id) : graph with id "));
}

}  // namespace
