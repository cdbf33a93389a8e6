// Plugs what the face module links into the command engine when the module
// loads, before any script can be parsed: the quality result, the shared
// scratch buffer, the matcher, the fitting engines and the graph access.
// The tag table is entered by CommandTable.cpp.
#include "Command/EngineServices.h"

#include "EGM/Graph.h"
#include "Feature/SharedBuffer.h"
#include "EGM/VultanQcheckResult.h"
#include "EGM/EGMatch.h"
#include "ILM/ILMatch"
#include "ILM/ILMatch3d"

namespace kqcmd {
namespace {

float qualityOf(const kqegm::VultanQcheckResult& resultA) { return resultA.quality(); }

Owned<kqegm::SharedBuffer> makeSharedBuffer() { return Owned<kqegm::SharedBuffer>(new kqegm::SharedBuffer); }

kqegm::Graph* asGraph(kqegm::MinimalGraph* graphA) { return dynamic_cast<kqegm::Graph*>(graphA); }
unsigned nNodesOf(const kqegm::MinimalGraph& graphA) { return graphA.nNodes(); }
unsigned paramIdOf(const kqegm::MinimalGraph& graphA) { return graphA.paramId(); }
std::vector<wtimg::Point2DT<int>> nodePositionsOf(const kqegm::Graph& graphA) { return graphA.nodePosVec(); }
unsigned imageWidthOf(const kqegm::Graph& graphA) { return graphA.displayGraph().imageWidth(); }
unsigned imageHeightOf(const kqegm::Graph& graphA) { return graphA.displayGraph().imageHeight(); }
wtimg::Roi displayRoiOf(const kqegm::Graph& graphA) { return graphA.displayGraph().roi(); }
wtimg::Point2DT<int> imageCoordinatesOf(const kqegm::Graph& graphA, const wtimg::Point2DT<int>& pointA) {
  return graphA.displayGraph().imgCoor(pointA);
}

Owned<kqegm::EGMatch> makeMatcher() { return Owned<kqegm::EGMatch>(new kqegm::EGMatch); }
// The registry's objects go away on a reset: nothing may stay bound to them.
void clearMatcher(kqegm::EGMatch& matcherA) {
  matcherA.clearGraphs();
  matcherA.setFeatureImage(nullptr);
  matcherA.setRoi(nullptr);
}

Owned<wtilm::ILMatch> makeIlm() { return Owned<wtilm::ILMatch>(new wtilm::ILMatch); }
void loadIlmModel(wtilm::ILMatch& engineA, const std::string& fileNameA) { engineA.loadModel(fileNameA); }
Owned<wtilm::ILMatch3d> makeIlm3d() { return Owned<wtilm::ILMatch3d>(new wtilm::ILMatch3d); }
void loadIlm3dModel(wtilm::ILMatch3d& engineA, const std::string& fileNameA) { engineA.loadModel(fileNameA); }

const bool registeredC = [] {
  registerQualitySupport({&qualityOf});
  registerSharedBufferSupport({&makeSharedBuffer});
  registerMatcherSupport({&makeMatcher, &clearMatcher});
  registerFittingSupport({&makeIlm, &loadIlmModel});
  registerFittingSupport3d({&makeIlm3d, &loadIlm3dModel});
  registerGraphSupport({&asGraph, &nNodesOf, &paramIdOf, &nodePositionsOf, &imageWidthOf, &imageHeightOf,
                        &displayRoiOf, &imageCoordinatesOf});
  return true;
}();

}  // namespace
}  // namespace kqcmd
