#include "FaceCommands/CreateGraphFromFile.h"

#include "Command/CommandError.h"
#include "Command/CommandData.h"
#include "Command/EngineServices.h"
#include "Command/ImageStruct.h"
#include "EGM/GraphFactory.h"

#include "core/Exception.h"
#include "core/FilePath.h"
#include "core/StringUtils.h"

#include <fstream>
#include <memory>

namespace kqcmd {
namespace {

// The function name callers and logs know, also where a helper throws.
constexpr const char* graphFileFunctionC = "kqcmd::CreateGraphFromFile::execute";

// The graph the file holds; IOException when the file does not open.
std::unique_ptr<kqegm::MinimalGraph> readGraphFile(const std::string& fileNameA) {
  std::ifstream in(fileNameA, std::ios::binary);
  if (!in) {
    const std::string text = "cannot open file " + fileNameA;
    throwIOError(text, nullptr, {.function = graphFileFunctionC});
  }
  return std::unique_ptr<kqegm::MinimalGraph>(kqegm::GraphFactory::createFromStream(kqegm::graphTypeAutomatic, in));
}

}  // namespace

void CreateGraphFromFile::init(const char** attributesA) {
  for (const char** a = attributesA; a != nullptr && a[0] != nullptr; a += 2) {
    const std::string name = a[0];
    if (a[1] == nullptr) continue;
    if (name == "graphId") {
      graphIdM = a[1];
    } else if (name == "filename") {
      filenameM = a[1];
    } else if (name == "byImageId") {
      byImageIdM = a[1];
    } else if (name == "path") {
      pathM = a[1];
      kqutl::FilePath::trimPath(pathM, true);
    } else if (name == "prefix") {
      prefixM = a[1];
    }
  }
}

float CreateGraphFromFile::execute() {
  try {
    load();
  } catch (const kqxcp::Exception& e) {
    throwError(std::string("\nCreateGraphFromFile::execute() : ") + (e.getMessage() != nullptr ? e.getMessage() : ""),
               nullptr, {.function = graphFileFunctionC});
  } catch (...) {
    throwError("\nCreateGraphFromFile::execute() : \n\nunknown exception caught!\n", nullptr,
               {.function = graphFileFunctionC});
  }
  return 1.0f;
}

void CreateGraphFromFile::load() {
  std::string first, second;
  if (!byImageIdM.empty()) {
    const ImageStruct* holder = dataM->getImageMapById(byImageIdM);
    std::string name = holder->imageName();
    if (name.empty()) {
      char digits[24];
      name = kqutl::ui64toa(holder->imageId(), digits);
    }
    const std::string base = dataM->removeFileExtension(dataM->removePath(name)) + ".gra";
    first = pathM + prefixM + base;
    second = pathM + holder->imageSet() + "/" + prefixM + base;
  }
  if (!filenameM.empty()) first = pathM + filenameM;
  std::string loaded = first;
  std::unique_ptr<kqegm::MinimalGraph> graph;
  try {
    graph = readGraphFile(first);
  } catch (const kqxcp::IOException&) {
    loaded = second;
    graph = readGraphFile(second);
  }
  const GraphSupport support = graphSupport();
  if (support.asGraph == nullptr || support.asGraph(graph.get()) == nullptr) {
    // A graph without node positions has no use here; it is deleted.
    throwError("the graph in " + loaded + " has no node positions", nullptr, {.function = graphFileFunctionC});
  }
  dataM->addGraph(graphIdM, Owned<kqegm::MinimalGraph>(std::move(graph)));
}

}  // namespace kqcmd
