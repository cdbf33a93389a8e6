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

PerformDICARPE::PerformDICARPE(CommandData* dataA) : TableCommand(dataA, "PerformDICARPE") {}
PerformDICARPE::~PerformDICARPE() = default;

std::string PerformDICARPE::initHeader() const { return "PerformDICARPE::init(...)\n\terror message    :\n"; }

std::span<const Attribute<PerformDICARPE>> PerformDICARPE::attributes() {
  static constexpr Attribute<PerformDICARPE> rowsC[] = {
      {"matrixId", &PerformDICARPE::matrixIdM, requiredAs("\t outputWarpStructIdM unspecified.\n")},
      {"graphId", &PerformDICARPE::graphIdM, requiredAs("\t graphId unspecified.\n")},
      {"depthImageId", &PerformDICARPE::depthImageIdM, requiredAs("\t depthImageId unspecified.\n")},
      {"generalModelFilename", &PerformDICARPE::readGeneralModelFilename},
      {"debugGraphId", &PerformDICARPE::debugGraphIdM},
      {"maxDistanceForClPoints", &PerformDICARPE::readMaxDistanceForClPoints},
      {"minImprovementPerIteration", &PerformDICARPE::readMinImprovementPerIteration},
      {"nBestNodesToCalcDist", &PerformDICARPE::readNBestNodesToCalcDist},
      {"useNodesFactorToMeanDist", &PerformDICARPE::readUseNodesFactorToMeanDist},
      {"nMaxIterations", &PerformDICARPE::readNMaxIterations},
  };
  return rowsC;
}

void PerformDICARPE::readGeneralModelFilename(const char* valueA) {
  generalModelFilenameM = dataM->stringToPath(valueA, errorM);
}

void PerformDICARPE::readMaxDistanceForClPoints(const char* valueA) {
  maxDistanceForClPointsM = dataM->stringToFloat(valueA, errorM);
}

void PerformDICARPE::readMinImprovementPerIteration(const char* valueA) {
  minImprovementPerIterationM = dataM->stringToFloat(valueA, errorM);
}

void PerformDICARPE::readNBestNodesToCalcDist(const char* valueA) {
  nBestNodesToCalcDistM = dataM->stringToInt(valueA, errorM);
}

void PerformDICARPE::readUseNodesFactorToMeanDist(const char* valueA) {
  useNodesFactorToMeanDistM = dataM->stringToFloat(valueA, errorM);
}

void PerformDICARPE::readNMaxIterations(const char* valueA) {
  nMaxIterationsM = dataM->stringToInt(valueA, errorM);
}

void PerformDICARPE::checkAttributes() {
  TableCommand::checkAttributes();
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
      if (!readAttribute(name, a[1])) errorM += unknownLine(name);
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
