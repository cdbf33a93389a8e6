// The fake registry kinds' support: live counts and the graph services
// over the fake graphs. Kept apart from the other helpers so that tests
// linking the real face module can share those without the fakes.
#include "CommandTestSupport.h"

#include "Command/EngineServices.h"

#include "FakeKinds.h"

#include <map>
#include <mutex>

namespace kqcmd::testing {

int& LiveCount::of(const char* kindA) {
  static std::map<std::string, int> countsS;
  return countsS[kindA];
}

void registerFakeGraphSupport() {
  GraphSupport support;
  support.asGraph = [](kqegm::MinimalGraph* graphA) { return dynamic_cast<kqegm::Graph*>(graphA); };
  support.nNodes = [](const kqegm::MinimalGraph& graphA) { return graphA.nNodes(); };
  support.paramId = [](const kqegm::MinimalGraph& graphA) { return graphA.paramId(); };
  support.nodePositions = [](const kqegm::Graph& graphA) { return graphA.nodesM; };
  support.imageWidth = [](const kqegm::Graph& graphA) { return graphA.widthM; };
  support.imageHeight = [](const kqegm::Graph& graphA) { return graphA.heightM; };
  registerGraphSupport(support);
}

}  // namespace kqcmd::testing

