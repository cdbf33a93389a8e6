#include "FaceCommands/GraphCommands.h"

#include "Command/CommandError.h"
#include "Command/CommandData.h"
#include "Command/ImageStruct.h"
#include "Command/SavingCommands.h"
#include "CvaImage/Image.h"
#include "EGM/ByteGraph.h"
#include "EGM/DisplayGraph.h"
#include "EGM/FloatGraph.h"
#include "EGM/FloatMinimalGraph.h"
#include "EGM/Graph.h"
#include "EGM/GraphFactory.h"

#include "core/Exception.h"
#include "core/FilePath.h"
#include "core/Notification.h"

#include <atomic>
#include <cstdint>
#include <fstream>
#include <memory>
#include <tuple>

namespace kqcmd {
namespace {

using kqegm::GraphType;

// The requested type "minimalGraph" (the code of the first bit minimal graph).
constexpr int minimalGraphC = 7;

std::string messageOf(const kqxcp::Exception& exceptionA) {
  return exceptionA.getMessage() == nullptr ? std::string() : std::string(exceptionA.getMessage());
}

void reportRefusal(const std::string& whatA) {
  kqntc::error << "SaveGraphCmd::execute() : can't save a " << whatA << kqntc::notify;
}

std::ofstream openForWriting(const std::string& fileNameA, const std::string& whoA) {
  std::ofstream out(fileNameA, std::ios::binary | std::ios::trunc);
  // Named as callers and logs know it.
  if (!out)
    throwIOError(whoA + "Cannot open file '" + fileNameA + "'!", nullptr, {.function = "kqcmd::SaveGraphCmd::execute"});
  return out;
}

void closeWritten(std::ofstream& outA, const std::string& fileNameA) {
  outA.close();
  // Named as callers and logs know it.
  if (!outA)
    throwIOError("Cannot write file '" + fileNameA + "'!", nullptr, {.function = "kqcmd::SaveGraphCmd::execute"});
}

bool isMatch(GraphType typeA) { return typeA == kqegm::graphTypeMatch2D || typeA == kqegm::graphTypeMatch3D; }

// The counter of generated names, shared by all saveGraph commands.
std::uint64_t nextGraphNumber() {
  static std::atomic<std::uint64_t> counterS{0};
  return counterS.fetch_add(1);
}

// The entry's name without directories and extension; else the image's own
// name as it is; else the image's id.
std::string graphBaseName(CommandData& dataA, const ImageStruct& entryA) {
  if (!entryA.imageName().empty()) return dataA.removeFileExtension(dataA.removePath(entryA.imageName()));
  const wtimg::Image* image = entryA.constImage();
  if (image != nullptr && !image->name().empty()) return image->name();
  return std::to_string(entryA.imageId());
}

}  // namespace

// SaveGraphCmd ----------------------------------------------------------------

void SaveGraphCmd::init(const char** attributesA) {
  std::string error;
  for (const char** a = attributesA; a != nullptr && a[0] != nullptr; a += 2) {
    if (a[1] == nullptr) continue;
    const std::string name = a[0];
    const std::string value = a[1];
    if (name == "graphId") {
      graphIdM = value;
    } else if (name == "byImageId" || name == "imageId") {
      byImageIdM = value;
    } else if (name == "path") {
      pathM = value;
    } else if (name == "fileExtension") {
      fileExtensionM = value;
    } else if (name == "prefix") {
      prefixM = value;
    } else if (name == "graphType") {
      if (value == "automatic") requestedTypeM = kqegm::graphTypeAutomatic;
      if (value == "floatGraph") requestedTypeM = kqegm::graphTypeFloat;
      if (value == "byteGraph") requestedTypeM = kqegm::graphTypeByte;
      if (value == "matchGraph2D") requestedTypeM = kqegm::graphTypeMatch2D;
      if (value == "minimalGraph") requestedTypeM = minimalGraphC;
      if (value == "matchGraph3D") requestedTypeM = kqegm::graphTypeMatch3D;
    } else {
      error += "\tunknown parameter: " + name + "\n";
    }
  }
  if (requestedTypeM == kqegm::graphTypeUnknown) {
    throwError("please spezifiy an graph type which you want to save", nullptr);
  }
  if (!error.empty()) dataM->addErrorString("SaveGraphCmd::init(...)\n\terror message    :\n" + error);
  if (fileExtensionM.empty()) fileExtensionM = "gra";
  for (const std::string& folder : {pathM, pathM + "/gallery", pathM + "/probe"}) {
    std::ignore = kqutl::FilePath::mkdir(dataM->savingFolder(folder));  // a missing folder fails execute
  }
}

std::string SaveGraphCmd::fileName(kqegm::MinimalGraph& graphA) {
  if (byImageIdM.empty()) {
    const std::uint64_t number = nextGraphNumber();
    graphA.setImageId(number);
    graphA.setPersonId(number);
    return dataM->savingFolder(pathM) + saving::generatedName(number) + "." + fileExtensionM;
  }
  const ImageStruct& entry = *dataM->getConstImageMapById(byImageIdM);
  const std::string prefix = prefixM.empty() ? std::string() : dataM->checkEnvironment(prefixM) + "_";
  const std::string name = dataM->savingFolder(pathM + "/" + entry.imageSet()) + prefix + graphBaseName(*dataM, entry) + "." + fileExtensionM;
  graphA.setImageId(entry.imageId());
  graphA.setPersonId(entry.personId());
  return name;
}

// Every refusal is decided before a file is opened, so a refused save leaves
// an existing file as it was.
void SaveGraphCmd::write(const kqegm::MinimalGraph& graphA, const std::string& fileNameA) const {
  const GraphType actual = graphA.graphType();
  const char* const name = fileNameA.c_str();
  switch (requestedTypeM) {
    case kqegm::graphTypeAutomatic: {
      std::ofstream out = openForWriting(fileNameA, "VultanTester::saveGraph(...): ");
      graphA.write(out);
      closeWritten(out, fileNameA);
      return;
    }
    case kqegm::graphTypeFloat:
      if (actual == kqegm::graphTypeFloat) {
        dynamic_cast<const kqegm::FloatGraph&>(graphA).write(name);
      } else if (actual == kqegm::graphTypeByte) {
        std::unique_ptr<kqegm::FloatGraph>(
            kqegm::GraphFactory::createFloatGraph(&dynamic_cast<const kqegm::ByteGraph&>(graphA)))
            ->write(name);
      } else if (isMatch(actual)) {
        reportRefusal("floatGraph as matchGraph");
      }
      return;
    case kqegm::graphTypeByte:
      if (actual == kqegm::graphTypeByte) {
        dynamic_cast<const kqegm::ByteGraph&>(graphA).write(name);
      } else if (actual == kqegm::graphTypeFloat) {
        std::unique_ptr<kqegm::ByteGraph>(
            kqegm::GraphFactory::createByteGraph(&dynamic_cast<const kqegm::FloatGraph&>(graphA)))
            ->write(name);
      } else if (isMatch(actual)) {
        reportRefusal("byteGraph as matchGraph");
      }
      return;
    case kqegm::graphTypeMatch2D:
    case kqegm::graphTypeMatch3D:
      if (isMatch(actual)) {
        dynamic_cast<const kqegm::Graph&>(graphA).write(name);
      } else if (actual == kqegm::graphTypeFloat) {
        reportRefusal("matchGraph as floatGraph");
      } else if (actual == kqegm::graphTypeByte) {
        reportRefusal("matchGraph as byteGraph");
      }
      return;
    default: break;
  }
  // minimalGraph
  if (actual == kqegm::graphTypeMatch2D || actual == kqegm::graphTypeMatch3D) {
    reportRefusal(actual == kqegm::graphTypeMatch2D ? "matchGraph2D as minimalGraph" : "matchGraph3D as minimalGraph");
    return;
  }
  if (actual == kqegm::graphTypeAutomatic || actual == kqegm::graphTypeUnknown || actual > kqegm::graphTypeMatch3D) {
    // Named as callers and logs know it.
    throwIOError("unknownGraph type: Cannot save graph as minimal graph'" + fileNameA, nullptr,
                 {.function = "kqcmd::SaveGraphCmd::execute"});
  }
  const std::unique_ptr<kqegm::MinimalGraph> minimal(kqegm::GraphFactory::createMinimalGraph(&graphA));
  std::ofstream out = openForWriting(fileNameA, "saveGraph(...): ");
  minimal->write(out);
  closeWritten(out, fileNameA);
}

float SaveGraphCmd::execute() {
  try {
    kqegm::MinimalGraph& graph = *dataM->getMinimalGraphById(graphIdM);
    write(graph, fileName(graph));
  } catch (const kqxcp::Exception& e) {
    kqntc::error << messageOf(e) << "\n\nkqxcp::Exception caught!\n\n" << kqntc::notify;
  }
  return 1.0f;
}

// SetGraph --------------------------------------------------------------------

void SetGraph::init(const char** attributesA) {
  std::string error;
  for (const char** a = attributesA; a != nullptr && a[0] != nullptr; a += 2) {
    if (a[1] == nullptr) continue;
    const std::string name = a[0];
    if (name == "graphId") {
      graphIdM = a[1];
    } else if (name == "byGraphId") {
      byGraphIdM = a[1];
    } else if (name == "graphType") {
      const std::string type = a[1];
      if (type == "floatGraph") {
        graphTypeM = kqegm::graphTypeFloat;
      } else if (type == "floatMinimalGraph") {
        graphTypeM = kqegm::graphTypeFloatMinimal;
      } else {
        error += "GraphType: graphTypeNameL not supported.\n";
      }
    } else if (name == "shiftX") {
      shiftXM = dataM->stringToInt(a[1], error);
    } else if (name == "shiftY") {
      shiftYM = dataM->stringToInt(a[1], error);
    } else {
      error += "\tunknown parameter: " + name + "\n";
    }
  }
  if (graphIdM.empty()) error += "\tgraphId unspecified.\n";
  if (byGraphIdM.empty()) error += "\tbyGraphId unspecified.\n";
  if (!error.empty()) dataM->addErrorString("SetGraph::init(...)\n\terror message    :\n" + error);
}

float SetGraph::execute() {
  const kqegm::MinimalGraph& source = *dataM->getMinimalGraphById(byGraphIdM);
  std::unique_ptr<kqegm::MinimalGraph> copy;
  if (graphTypeM == kqegm::graphTypeUnknown) {
    copy.reset(kqegm::GraphFactory::createGraph(source));
  } else if (graphTypeM == kqegm::graphTypeFloatMinimal) {
    const auto* minimal = dynamic_cast<const kqegm::FloatMinimalGraph*>(&source);
    if (minimal == nullptr) {
      // Named as callers and logs know it.
      throwError("graph: " + byGraphIdM + " cannot be converted to a FloatMinimalGraph (dynamic cast failed).", nullptr,
                 {.function = "kqcmd::SetGraph::execute"});
    }
    copy.reset(new kqegm::FloatMinimalGraph(*minimal));
  } else if (graphTypeM == kqegm::graphTypeFloat) {
    const auto* full = dynamic_cast<const kqegm::FloatGraph*>(&source);
    if (full == nullptr) {
      // Named as callers and logs know it.
      throwError("graph: " + byGraphIdM + " cannot be converted to a FloatGraph (dynamic cast failed).", nullptr,
                 {.function = "kqcmd::SetGraph::execute"});
    }
    auto* floatCopy = new kqegm::FloatGraph(*full);
    copy.reset(floatCopy);
    if (shiftXM != 0 || shiftYM != 0) {
      std::vector<kqegm::Graph::Point> moved = floatCopy->nodePosVec();
      for (kqegm::Graph::Point& node : moved) node = {node.x + shiftXM, node.y + shiftYM};
      floatCopy->setNodePosVec(moved);
    }
  } else {
    // Named as callers and logs know it.
    throwError("graphtype not supported.", nullptr, {.function = "kqcmd::SetGraph::execute"});
  }
  dataM->destroyGraph(graphIdM);  // the source may be this graph: it is not read any more
  dataM->addGraph(graphIdM, Owned<kqegm::MinimalGraph>(copy.release()));
  return 1.0f;
}

// SetNodePos ------------------------------------------------------------------

void SetNodePos::init(const char** attributesA) {
  std::string error;
  for (const char** a = attributesA; a != nullptr && a[0] != nullptr; a += 2) {
    if (a[1] == nullptr) continue;
    const std::string name = a[0];
    if (name == "nodeSrcGraphId") {
      nodeSrcGraphIdM = a[1];
    } else if (name == "destGraphId") {
      destGraphIdM = a[1];
    } else if (name == "inOriginalImage") {
      inOriginalImageM = dataM->stringToBool(a[1], error);
    } else {
      error += "\tunknown parameter: " + name + "\n";
    }
  }
  if (nodeSrcGraphIdM.empty()) error += "\tnodeSrcGraphId unspecified.\n";
  if (destGraphIdM.empty()) error += "\tdestGraphId unspecified.\n";
  if (!error.empty()) dataM->addErrorString("SetNodePos::init(...)\n\terror message    :\n" + error);
}

float SetNodePos::execute() {
  kqegm::Graph& dest = *dataM->getGraphById(destGraphIdM);
  const kqegm::Graph& src = *dataM->getGraphById(nodeSrcGraphIdM);
  std::vector<kqegm::Graph::Point> positions = src.nodePosVec();
  const std::vector<kqegm::Graph::Edge> edges = src.edgeVec();
  if (!inOriginalImageM) {
    dest.setEdgeVec(edges);
    dest.setNodePosVec(positions);
    return 1.0f;
  }
  // The positions are now in the original image, which the new display
  // graph covers: region (0, 0, W, H) of a W x H image.
  const kqegm::DisplayGraph& old = dest.displayGraph();
  for (kqegm::Graph::Point& position : positions) position = old.imgCoor(position);  // throws before any change
  kqegm::DisplayGraph whole;
  whole.setRotationAngle(0.0);
  whole.setRoi(wtimg::Roi(0, 0, old.imageWidth(), old.imageHeight()));
  whole.setImageWidth(old.imageWidth());
  whole.setImageHeight(old.imageHeight());
  dest.setEdgeVec(edges);
  dest.setNodePosVec(positions);
  dest.setDisplayGraph(whole);
  return 1.0f;
}

// SetParamId ------------------------------------------------------------------

void SetParamId::init(const char** attributesA) {
  std::string error;
  int paramId = -1;
  for (const char** a = attributesA; a != nullptr && a[0] != nullptr; a += 2) {
    if (a[1] == nullptr) continue;
    const std::string name = a[0];
    if (name == "graphId") {
      graphIdM = a[1];
    } else if (name == "paramId") {
      paramId = dataM->stringToInt(a[1], error);
    } else {
      error += "\tunknown parameter: " + name + "\n";
    }
  }
  if (graphIdM.empty()) error += "\tParameter 'graphIdM' not specified.\n";
  if (paramId < 0 || paramId > 255) error += "\tParameter Id is invalid.\n";
  paramIdM = paramId;
  if (!error.empty()) dataM->addErrorString("SetParamId::init(...)\n\terror message    :\n" + error);
}

float SetParamId::execute() {
  std::string text;
  try {
    dataM->getMinimalGraphById(graphIdM)->setParamId(static_cast<KQuint32>(paramIdM));
    return 1.0f;
  } catch (const kqxcp::Exception& e) {
    text = "SetParamId::execute() : \nkqxcp::Exception caught!\n\n" + messageOf(e);
  } catch (...) {
    text = "SetParamId::execute() : \nunknown exception caught!\n";
  }
  kqntc::error << text << kqntc::notify;
  throwError(text, nullptr);
}

}  // namespace kqcmd
