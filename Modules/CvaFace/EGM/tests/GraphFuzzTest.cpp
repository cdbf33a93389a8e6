/*
 * Feeds damaged graph streams to the stream constructors and to the factory, and tolerates no
 * exception but kqxcp::Exception. The seeds are valid float, minimal float, byte and bit streams,
 * plus copies of the float stream with other version numbers. Each round mutates one seed and
 * hands the same bytes to every reader in turn.
 */
#include "EGM/BitGraph.h"
#include "EGM/ByteGraph.h"
#include "EGM/FloatGraph.h"
#include "EGM/GraphFactory.h"
#include "GraphTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

using namespace kqegm;

namespace {

// Anything other than kqxcp::Exception leaves this function and fails the test.
template <class G>
void readAs(const std::string& bytesA) {
  std::istringstream in(bytesA);
  try {
    G graph(in);
    graph.length();
  } catch (const kqxcp::Exception&) {
  }
}

}  // namespace

// Mutated streams of every class and version: every reader throws the
// framework's exception or reads; none crashes or allocates without bound.
// CVAFACE_FUZZ_CASES sets the rounds (sanitizer runs use 100000).
TEST(GraphFuzzTest, MutatedStreamsOfEveryClass) {
  std::vector<std::string> seeds;
  FloatGraph full = graphtest::sampleFloatGraph(3, absPhaseC);
  seeds.push_back(graphtest::streamOf(full));
  std::ostringstream minimal;
  // The qualified call bypasses any override, so only the minimal part of the full graph is
  // written.
  full.FloatMinimalGraph::write(minimal, "KM");
  seeds.push_back(minimal.str());
  std::unique_ptr<ByteGraph> bytes(GraphFactory::createByteGraph(&full));
  seeds.push_back(graphtest::streamOf(*bytes));
  std::vector<float> values(2 * 3 * 5, 0.5f);
  BitGraph bits(transformedC, 2, 3, 5, 1, 3, 0, 1, 2, values.data(), values.data(), 4, {{1, 2}, {3, 4}}, {{0, 1}},
                DisplayGraph());
  seeds.push_back(graphtest::streamOf(bits));
  for (KQuint32 version : {1000u, 1001u, 2000u, 2004u, 2006u}) {
    std::string old = seeds[0];
    // Bytes 2 to 5 take the version, low byte first: 2004 is 0x07D4 and gives D4 07 00 00.
    for (int i = 0; i < 4; ++i) old[2 + i] = static_cast<char>(version >> (8 * i));
    seeds.push_back(old);
  }
  // The fixed seed makes a failing round repeatable.
  std::mt19937 rng(2024);
  const int rounds = facetest::fuzzCases(3000);
  for (int round = 0; round < rounds; ++round) {
    std::string s = seeds[rng() % seeds.size()];
    graphtest::mutate(s, rng);
    readAs<FloatMinimalGraph>(s);
    readAs<ByteMinimalGraph>(s);
    readAs<BitMinimalGraph>(s);
    readAs<FloatGraph>(s);
    readAs<ByteGraph>(s);
    readAs<BitGraph>(s);
    std::istringstream in(s);
    try {
      std::unique_ptr<MinimalGraph> g(GraphFactory::createFromStream(graphTypeAutomatic, in));
      std::unique_ptr<MinimalGraph> copy(GraphFactory::createGraph(*g));
    } catch (const kqxcp::Exception&) {
    }
  }
}
