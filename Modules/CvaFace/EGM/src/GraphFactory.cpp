#include "EGM/GraphFactory.h"

#include "EGM/FloatGraph.h"
#include "core/Exception.h"

#include <istream>
#include <memory>

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";

[[noreturn]] void fail(const char* messageA, const char* functionA) {
  throw kqxcp::Exception(messageA, __FILE__, __LINE__, functionA, revisionC, 0xFFFFFFFFu);
}
}  // namespace

namespace kqegm {

MinimalGraph* GraphFactory::createGraph(const MinimalGraph& graphA) {
  constexpr const char* functionC = "kqegm::GraphFactory::createGraph";
  switch (graphA.graphType()) {
    case graphTypeFloat: return new FloatGraph(dynamic_cast<const FloatGraph&>(graphA));
    case graphTypeAutomatic: fail("graph type automatic cannot be handled", functionC);
    default: fail("graph type unknown cannot be handled", functionC);
  }
}

MinimalGraph* GraphFactory::createFromStream(GraphType typeA, std::istream& inA) {
  constexpr const char* functionC = "kqegm::GraphFactory::createFromStream";
  if (typeA != graphTypeAutomatic && typeA != graphTypeFloat) fail("graph type unknown cannot be handled", functionC);
  char magic[2] = {0, 0};
  inA.read(magic, 2);
  if (inA.gcount() != 2 || magic[0] != 'K' || magic[1] != 'M') fail("graph stream of an unsupported kind", functionC);
  // The data type sits in the parameter word, after the version.
  std::istream::pos_type start = inA.tellg();
  unsigned char header[8];
  inA.read(reinterpret_cast<char*>(header), 8);
  if (inA.gcount() != 8) fail("unexpected end of the graph stream", functionC);
  unsigned dataType = (header[6] >> 4) & 3;
  if (dataType != dataTypeFloat) fail("graph type unknown cannot be handled", functionC);
  inA.seekg(start);
  if (!inA) fail("graph stream cannot be repositioned", functionC);
  return FloatGraph::readAfterMagic(inA);
}

}  // namespace kqegm
