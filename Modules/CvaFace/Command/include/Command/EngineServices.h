// The points where the face module's other areas plug into the command
// engine: graph access, the graph matcher, the shared scratch buffer, the
// quality result and the model-fitting engines. The engine knows these types
// by forward declaration only; an area that provides one registers its
// functions here (the face module does so for what it links when it loads,
// before any script is parsed). What is not registered is "not available":
// the operations that need it throw saying so.
//
// Registration and lookup are safe for concurrent use; registering is meant
// for start-up (and tests), not for while scripts run.
#pragma once

#include "Command/Owned.h"

#include <string>
#include <vector>

namespace wtimg {
template <class T>
struct Point2DT;
class Roi;
}
namespace kqegm {
class MinimalGraph;
class Graph;
class EGMatch;
class SharedBuffer;
class VultanQcheckResult;
}  // namespace kqegm
namespace wtilm {
class ILMatch;
class ILMatch3d;
}  // namespace wtilm

namespace kqcmd {

// What the registry needs of graphs.
struct GraphSupport {
  // The graph as a graph with node positions; null when it is not one.
  kqegm::Graph* (*asGraph)(kqegm::MinimalGraph* graphA) = nullptr;
  unsigned (*nNodes)(const kqegm::MinimalGraph& graphA) = nullptr;
  unsigned (*paramId)(const kqegm::MinimalGraph& graphA) = nullptr;
  std::vector<wtimg::Point2DT<int>> (*nodePositions)(const kqegm::Graph& graphA) = nullptr;
  // Width and height of the image of the graph's display graph.
  unsigned (*imageWidth)(const kqegm::Graph& graphA) = nullptr;
  unsigned (*imageHeight)(const kqegm::Graph& graphA) = nullptr;
  // The region of the display graph, and a working-image point in the
  // coordinates of the original image.
  wtimg::Roi (*displayRoi)(const kqegm::Graph& graphA) = nullptr;
  wtimg::Point2DT<int> (*imageCoordinates)(const kqegm::Graph& graphA, const wtimg::Point2DT<int>& pointA) = nullptr;
};

// The graph matcher each registry owns.
struct MatcherSupport {
  Owned<kqegm::EGMatch> (*make)() = nullptr;
  // Removes all graphs and results and sets feature image and region to none.
  void (*clear)(kqegm::EGMatch& matcherA) = nullptr;
};

struct SharedBufferSupport {
  Owned<kqegm::SharedBuffer> (*make)() = nullptr;
};

struct QualitySupport {
  float (*quality)(const kqegm::VultanQcheckResult& resultA) = nullptr;
};

// A model-fitting engine kind: made empty, then loaded from a model file.
template <class Engine>
struct FittingSupport {
  Owned<Engine> (*make)() = nullptr;
  void (*loadModel)(Engine& engineA, const std::string& fileNameA) = nullptr;
};

void registerGraphSupport(const GraphSupport& supportA);
void registerMatcherSupport(const MatcherSupport& supportA);
void registerSharedBufferSupport(const SharedBufferSupport& supportA);
void registerQualitySupport(const QualitySupport& supportA);
void registerFittingSupport(const FittingSupport<wtilm::ILMatch>& supportA);
void registerFittingSupport3d(const FittingSupport<wtilm::ILMatch3d>& supportA);

// Copies of what is registered (members null where nothing is).
GraphSupport graphSupport();
MatcherSupport matcherSupport();
SharedBufferSupport sharedBufferSupport();
QualitySupport qualitySupport();
FittingSupport<wtilm::ILMatch> fittingSupport();
FittingSupport<wtilm::ILMatch3d> fittingSupport3d();

}  // namespace kqcmd
