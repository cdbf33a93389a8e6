// Makes face graphs of the right kind: copies of a graph, and graphs read
// from a graph stream. Keeps no state; safe for concurrent use.
#pragma once

#include "EGM/MinimalGraph.h"

namespace kqegm {

class GraphFactory {
public:
  // A new graph of the same kind (the caller owns it); throws
  // kqxcp::Exception for a graph of automatic or unknown type.
  static MinimalGraph* createGraph(const MinimalGraph& graphA);
  // With graphTypeAutomatic, the kind the stream names. Throws
  // kqxcp::Exception for a damaged stream or a kind not supported here.
  static MinimalGraph* createFromStream(GraphType typeA, std::istream& inA);
};

}  // namespace kqegm
