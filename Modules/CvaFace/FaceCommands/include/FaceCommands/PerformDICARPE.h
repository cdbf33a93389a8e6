// 3D registration in scripts: places a general 3D face model on a face's
// depth image at the graph's nodes and stores the found rigid transform in a
// registry matrix. The model file is read at init, so a bad file is a script
// error. Failures of execute are thrown, nothing goes to the error channel.
#pragma once

#include "FaceCommands/AttributeTable.h"
#include "FaceCommands/ProcessingCommand.h"

#include <memory>
#include <string>

namespace kqegm {
class DICARPE;
}

namespace kqcmd {

class PerformDICARPE : public TableCommand<PerformDICARPE> {
public:
  static std::span<const Attribute<PerformDICARPE>> attributes();
  explicit PerformDICARPE(CommandData* dataA);
  ~PerformDICARPE() override;

  // Reads the attributes, then builds the registration and reads its model;
  // a framework exception on the way ends the walk and joins the report.
  void init(const char** attributesA) override;
  float execute() override;

protected:
  void checkAttributes() override;
  std::string initHeader() const override;

private:
  void readGeneralModelFilename(const char* valueA);
  void readMaxDistanceForClPoints(const char* valueA);
  void readMinImprovementPerIteration(const char* valueA);
  void readNBestNodesToCalcDist(const char* valueA);
  void readUseNodesFactorToMeanDist(const char* valueA);
  void readNMaxIterations(const char* valueA);
  std::string generalModelFilenameM, depthImageIdM, graphIdM, matrixIdM, debugGraphIdM;
  int nBestNodesToCalcDistM = 0, nMaxIterationsM = 0;
  float maxDistanceForClPointsM = 0.0f, minImprovementPerIterationM = 0.0f, useNodesFactorToMeanDistM = 0.0f;
  std::unique_ptr<kqegm::DICARPE> registrationM;
};

}  // namespace kqcmd
