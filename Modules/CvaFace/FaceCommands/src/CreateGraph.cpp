/*
 * Registers a graph under an id in the command data, either an empty one of the chosen type or a
 * float graph whose node positions come from a text file. Attribute parsing fills the members
 * first, and execution then picks one of the two routes. On the file route the first line settles
 * the layout for the whole file, and each line adds at most one point to a shared member list.
 * That list is cleared before every read and again once the graph is registered.
 */
#include "FaceCommands/CreateGraph.h"

#include "Command/CommandData.h"
#include "Command/CommandError.h"
#include "Command/NumberText.h"

#include "EGM/BitGraph.h"
#include "EGM/ByteGraph.h"
#include "EGM/DisplayGraph.h"
#include "EGM/FloatGraph.h"
#include "EGM/MatchGraph2D.h"

#include "core/Notification.h"
#include "core/StringUtils.h"

#include <cctype>
#include <fstream>
#include <memory>

namespace kqcmd {
namespace {

constexpr const char* createGraphRevisionC = nullptr;
// The function name callers and logs know, also where a helper throws.
constexpr const char* createGraphFunctionC = "kqcmd::CreateGraph::execute";
constexpr unsigned positionGraphFrequenciesC = 4;
constexpr unsigned positionGraphOrientationsC = 12;
// The graph header holds the node count in 9 bits.
constexpr std::size_t maxPositionNodesC = 511;

struct GraphKind {
  const char* text;
  std::int32_t code;
};
// The codes must agree with the cases of newGraph: "bitGraph" gives 9, which creates a BitGraph
// there. A new kind needs an entry in both places.
constexpr GraphKind graphKindsC[] = {
    {"floatGraph", 3}, {"byteGraph", 4}, {"matchGraph2D", 5}, {"bitGraph", 9}, {"matchGraph3D", 11}};

// The caller owns the result, which is null for a code without a case.
kqegm::MinimalGraph* newGraph(std::int32_t codeA) {
  switch (codeA) {
    case 3: return new kqegm::FloatGraph;
    case 4: return new kqegm::ByteGraph;
    case 5: return new kqegm::MatchGraph2D;
    case 9: return new kqegm::BitGraph;
    case 11: return new kqegm::MatchGraph3D;
    default: return nullptr;
  }
}

// Blanks inside the text go as well, so "3 4" becomes "34".
std::string withoutBlanks(const std::string& textA) {
  std::string out;
  for (char c : textA) {
    if (c != ' ' && c != '\t') out += c;
  }
  return out;
}

}  // namespace

// Takes name and value pairs up to a null name. A null value leaves the member as it was, and a
// repeated name overwrites the earlier value.
void CreateGraph::init(const char** attributesA) {
  for (const char** a = attributesA; a != nullptr && a[0] != nullptr; a += 2) {
    const std::string name = a[0];
    if (a[1] == nullptr) continue;
    const std::string value = a[1];
    if (name == "graphId") {
      graphIdM = value;
    } else if (name == "pos2dFile") {
      pos2dFileM = value;
    } else if (name == "byImageId") {
      byImageIdM = value;
    } else if (name == "path") {
      pathM = value;
    } else if (name == "fileExtension") {
      fileExtensionM = value;
    } else if (name == "featureImageId") {
      featureImageIdM = value;
    } else if (name == "graphType") {
      // Text that matches no entry leaves graphTypeM unchanged.
      for (const GraphKind& kind : graphKindsC) {
        if (value == kind.text) graphTypeM = kind.code;
      }
    } else if (name == "imageId") {
      kqntc::warning << "CreateGraph::init(...) : the attribute imageId is now called byImageId; value ignored.\n"
                     << kqntc::notify;
    }
  }
  if (graphTypeM == 6) {
    throwError("CreateGraph::init(...) : GraphId : " + graphIdM + "\ncannot handle graphtype.", createGraphRevisionC);
  }
}

float CreateGraph::execute() {
  try {
    // One of these three attributes is enough to take the file route, where graphTypeM is not
    // consulted and the result is a FloatGraph.
    if (!pos2dFileM.empty() || !byImageIdM.empty() || !fileExtensionM.empty()) {
      registerFromFile();
    } else {
      dataM->addGraph(graphIdM, Owned<kqegm::MinimalGraph>(newGraph(graphTypeM)));
    }
  } catch (const kqxcp::Exception& e) {
    throwError("\nCreateGraph::execute() : " + detail::fullText(e), createGraphRevisionC);
  }
  return 1.0f;
}

void CreateGraph::registerFromFile() {
  kqntc::log << "read position file : " << kqntc::notify;
  std::string error;
  pos2dFileM = dataM->stringToPath(pos2dFileM.c_str(), error);
  std::ifstream in(pos2dFileM);
  if (!in) {
    const std::string text = "cannot open file " + pos2dFileM;
    throwIOError(text, createGraphRevisionC, {.function = createGraphFunctionC});
  }
  // A copy of positionsM, so clearing the member below does not touch it.
  const std::vector<wtimg::Point2DT<int>> positions = readPositions(in);
  const std::size_t nNodes = positions.size();
  // One zero per node, frequency and orientation: 10 nodes give 10 * 4 * 12 = 480 values.
  const std::vector<float> features(nNodes * positionGraphFrequenciesC * positionGraphOrientationsC, 0.0f);
  auto graph = std::make_unique<kqegm::FloatGraph>(kqegm::notTransformedC, KQuint32(nNodes), positionGraphFrequenciesC,
                                                   positionGraphOrientationsC, kqegm::absC, 0, 0, 0, 0, features.data(), 0,
                                                   positions, std::vector<kqegm::Graph::Edge>(), kqegm::DisplayGraph());
  dataM->addGraph(graphIdM, Owned<kqegm::MinimalGraph>(std::move(graph)));
  positionsM.clear();
  kqntc::log << "...ok" << kqntc::notify;
}

std::vector<wtimg::Point2DT<int>> CreateGraph::readPositions(std::istream& inA) {
  // Every read starts afresh: points of an earlier failed read are not kept.
  positionsM.clear();
  std::string first;
  std::getline(inA, first);
  // The very first character decides: "12,34" selects csv, while " 12,34" or an empty line selects
  // the model graph layout. The cast keeps isdigit defined for negative char values.
  if (!first.empty() && std::isdigit(static_cast<unsigned char>(first[0])) != 0) {
    if (first.find(',') == std::string::npos) {
      throwError("\nCreateGraph::execute() : unknown format", createGraphRevisionC, {.function = createGraphFunctionC});
    }
    layoutM = csvC;
    kqntc::debug << "CreateGraph::modeM : csv" << kqntc::notify;
  } else {
    layoutM = modelGraphC;
    kqntc::debug << "CreateGraph::modeM : modelGraph" << kqntc::notify;
  }
  // Reading the first line of an empty file sets the fail state, and seekg would then do nothing,
  // so the state is reset before rewinding.
  inA.clear();
  inA.seekg(0);
  while (inA.good()) {
    std::string line;  // stays empty when nothing is left after the white space
    inA >> std::ws;
    std::getline(inA, line);
    readLine(line);
  }
  return positionsM;
}

// Both layouts end in the same x and y: "12,34" as csv and "point [12, 34]" as model graph each
// give 12 and 34. Lines without a usable point are skipped silently.
void CreateGraph::readLine(const std::string& lineA) {
  int x = 0, y = 0;
  if (layoutM == csvC) {
    const std::vector<std::string> pieces = kqutl::separateString(lineA, ",");
    if (pieces.size() < 2) return;  // no point on this line (e.g. the empty text after the last line)
    x = detail::leadingInt(pieces[0]);
    y = detail::leadingInt(pieces[1]);
  } else {
    if (lineA.find("point") == std::string::npos) return;
    const std::size_t open = lineA.find('[');
    const std::size_t close = lineA.find(']');
    // With the brackets reversed, the unsigned length passed to substr would wrap around.
    if (open == std::string::npos || close == std::string::npos || close < open) return;
    const std::string text = lineA.substr(open + 1, close - open - 1);
    kqntc::debug << "CreateGraph::seperateString : " << text << kqntc::notify;
    const std::size_t comma = text.find(',');
    if (comma != std::string::npos) {
      x = detail::leadingInt(text.substr(0, comma));
      y = detail::leadingInt(withoutBlanks(text.substr(comma + 1)));
    } else {
      x = detail::leadingInt(text);
    }
  }
  // A zero coordinate counts as no point, which also drops bracket text without a comma, since y
  // then stays 0.
  if (x == 0 || y == 0) return;
  // Tested before appending, so 511 points are accepted and the next one throws. Skipped lines do
  // not count.
  if (positionsM.size() == maxPositionNodesC) {
    throwError("position file " + pos2dFileM + " holds more than " + std::to_string(maxPositionNodesC) +
                   " points, more than a graph holds",
               createGraphRevisionC, {.function = createGraphFunctionC});
  }
  positionsM.emplace_back(x, y);
  kqntc::log << "readNode" << x << ", " << y << "\n" << kqntc::notify;
}

}  // namespace kqcmd
