#include "FaceCommands/CreateMatchGraphFromFile.h"

#include "Command/CommandData.h"
#include "Command/CommandError.h"

#include "EGM/MatchGraph2D.h"

#include "core/FilePath.h"

#include <memory>

namespace kqcmd {
namespace {

constexpr const char* matchGraphRevisionC = nullptr;

// A file name normalised like a folder, without the "/" that adds at its end.
// An empty value stays empty.
std::string matchGraphFileName(const char* valueA) {
  std::string name = valueA;
  if (name.empty()) return name;
  kqutl::FilePath::trimPath(name, true);
  if (!name.empty()) name.pop_back();
  return name;
}

}  // namespace

void CreateMatchGraphFromFile::init(const char** attributesA) {
  for (const char** a = attributesA; a != nullptr && a[0] != nullptr; a += 2) {
    const std::string name = a[0];
    if (a[1] == nullptr) continue;
    if (name == "filename") {
      filenameM = matchGraphFileName(a[1]);
      if (!filenameM.empty()) dataM->addToRequiredFiles(filenameM);
    } else if (name == "graphId") {
      graphIdM = a[1];
    } else if (name == "implicitModelFileName") {
      implicitModelFileNameM = matchGraphFileName(a[1]);
    } else if (name == "shiftOrientationCorrection") {
      std::string ignored;
      shiftOrientationCorrectionM = dataM->stringToBool(a[1], ignored);
    }
  }
  std::string error;
  if (graphIdM.empty()) error += "\tSpecify a valid graphId !!\n";
  if (filenameM.empty()) error += "\tSpecify a valid filename !!\n";
  if (!error.empty()) {
    dataM->addErrorString("CreateMatchGraphFromFile() : init(...) \n\tgraphId     : " + graphIdM +
                          "\n\tfileName         : " + filenameM + "\n\timplicitModelFileName\t: " +
                          implicitModelFileNameM + "\n\terror message    :\n" + error);
  }
}

float CreateMatchGraphFromFile::execute() {
  try {
    auto graph = std::make_unique<kqegm::MatchGraph2D>();
    graph->read(filenameM.c_str());
    if (!implicitModelFileNameM.empty()) graph->readImplicitModel(implicitModelFileNameM.c_str());
    graph->setShiftOrientationCorrection(shiftOrientationCorrectionM);
    dataM->addGraph(graphIdM, Owned<kqegm::MinimalGraph>(std::move(graph)));
  } catch (const kqxcp::Exception&) {
    throwError("CreateMatchGraphFromFile::execute() : cannot open file\ngraphIdM : " + graphIdM +
                   "\nfileName : " + filenameM + "\nimplicitModelFileName\t: " + implicitModelFileNameM +
                   "\n\nkqxcp::Exception caught!\n\n",
               matchGraphRevisionC);
  } catch (...) {
    throwError("CreateMatchGraphFromFile::execute() :\ngraphIdM\t\t: " + graphIdM +
                   "\nfileNameM\t\t    : " + filenameM + "\nimplicitModelFileName\t: " + implicitModelFileNameM +
                   "\n\nunknown exception caught!\n",
               matchGraphRevisionC);
  }
  return 1.0f;
}

}  // namespace kqcmd
