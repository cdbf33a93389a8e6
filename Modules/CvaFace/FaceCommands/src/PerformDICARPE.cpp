#include "FaceCommands/PerformDICARPE.h"

#include "Command/CommandData.h"
#include "Command/CommandError.h"

#include "EGM/DICARPE.h"
#include "EGM/DepthImage.h"
#include "EGM/FloatGraph.h"
#include "EGM/Graph.h"
#include "Matrix/Matrix"
#include "core/Exception.h"

namespace kqcmd {

PerformDICARPE::PerformDICARPE(CommandData* dataA) : ProcessingCommand(dataA, "PerformDICARPE") {}
PerformDICARPE::~PerformDICARPE() = default;

std::string PerformDICARPE::initHeader() const { return "PerformDICARPE::init(...)\n\terror message    :\n"; }

bool PerformDICARPE::readAttribute(const std::string& nameA, const char* valueA) {
  if (nameA == "generalModelFilename")
    generalModelFilenameM = dataM->stringToPath(valueA, errorM);
  else if (nameA == "depthImageId")
    depthImageIdM = valueA;
  else if (nameA == "graphId")
    graphIdM = valueA;
  else if (nameA == "matrixId")
    matrixIdM = valueA;
  else if (nameA == "debugGraphId")
    debugGraphIdM = valueA;
  else if (nameA == "maxDistanceForClPoints")
    maxDistanceForClPointsM = dataM->stringToFloat(valueA, errorM);
  else if (nameA == "minImprovementPerIteration")
    minImprovementPerIterationM = dataM->stringToFloat(valueA, errorM);
  else if (nameA == "nBestNodesToCalcDist")
    nBestNodesToCalcDistM = dataM->stringToInt(valueA, errorM);
  else if (nameA == "useNodesFactorToMeanDist")
    useNodesFactorToMeanDistM = dataM->stringToFloat(valueA, errorM);
  else if (nameA == "nMaxIterations")
    nMaxIterationsM = dataM->stringToInt(valueA, errorM);
  else
    return false;
  return true;
}

void PerformDICARPE::checkAttributes() {
  if (matrixIdM.empty()) errorM += "\t outputWarpStructIdM unspecified.\n";
  if (graphIdM.empty()) errorM += "\t graphId unspecified.\n";
  if (depthImageIdM.empty()) errorM += "\t depthImageId unspecified.\n";
  if (generalModelFilenameM.empty()) errorM += "\t generalModelFilename unspecified.\n";
  if (maxDistanceForClPointsM == 0.0f) errorM += "maxDistanceForClPoints unspecified\n";
  if (minImprovementPerIterationM == 0.0f) errorM += "minImprovementPerIteration unspecified\n";
  if (nBestNodesToCalcDistM == 0) errorM += "nBestNodesToCalcDist unspecified\n";
  if (useNodesFactorToMeanDistM == 0.0f) errorM += "useNodesFactorToMeanDist unspecified\n";
  if (nMaxIterationsM == 0) errorM += "nMaxIterations unspecified\n";
}

void PerformDICARPE::init(const char** attributesA) {
  errorM.clear();
  try {
    for (const char** a = attributesA; a != nullptr && a[0] != nullptr; a += 2) {
      if (a[1] == nullptr) continue;
      const std::string name = a[0];
      if (!readAttribute(name, a[1])) errorM += "\tunknown parameter: " + name + "\n";
    }
    checkAttributes();
    // Built even after missing attributes, so a bad model file is reported too.
    registrationM = std::make_unique<kqegm::DICARPE>(maxDistanceForClPointsM, minImprovementPerIterationM,
                                                     unsigned(nBestNodesToCalcDistM), useNodesFactorToMeanDistM,
                                                     unsigned(nMaxIterationsM));
    registrationM->readGeneralModel(generalModelFilenameM);
  } catch (const kqxcp::Exception& e) {
    errorM += e.getMessage();
  }
  if (!errorM.empty()) {
    dataM->addErrorString(initHeader() + errorM);
    errorM.clear();
  }
}

float PerformDICARPE::execute() {
  try {
    const kqegm::Graph* graph = dataM->getGraphById(graphIdM);
    kqegm::FloatGraph* debugGraph = nullptr;
    if (!debugGraphIdM.empty()) {
      debugGraph = dynamic_cast<kqegm::FloatGraph*>(dataM->getGraphById(debugGraphIdM));
      if (debugGraph == nullptr)
        throwError("PerformDICARPE::execute() : debug graph " + debugGraphIdM + " is not a float graph", nullptr);
    }
    const kqegm::DepthImage* depth = dataM->getDepthImageById(depthImageIdM);
    wtmtx::Matrix* matrix = dataM->getMatrixById(matrixIdM);
    if (registrationM == nullptr) throwError("PerformDICARPE::execute() : no registration (init failed)", nullptr);
    registrationM->performDicarPe(graph, depth, matrix, debugGraph);
  } catch (const kqxcp::Exception& e) {
    throwError("PerformDICARPE::execute() : \n\nkqxcp::Exception caught!\n\n" + detail::fullText(e), nullptr);
  } catch (...) {
    throwError("PerformDICARPE::execute() : \n\nstd::unknown caught!\n\n", nullptr);
  }
  return 1.0f;
}

}  // namespace kqcmd
