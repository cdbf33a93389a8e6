// 3D registration in scripts: places a general 3D face model on a face's
// depth image at the graph's nodes and stores the found rigid transform in a
// registry matrix. The model file is read at init, so a bad file is a script
// error. Failures of execute are thrown, nothing goes to the error channel.
#pragma once

#include "FaceCommands/ProcessingCommand.h"

#include <memory>
#include <string>

namespace kqegm {
class DICARPE;
}

namespace kqcmd {

class PerformDICARPE : public ProcessingCommand {
public:
  explicit PerformDICARPE(CommandData* dataA);
  ~PerformDICARPE() override;

  // Reads the attributes, then builds the registration and reads its model;
  // a framework exception on the way ends the walk and joins the report.
  void init(const char** attributesA) override;
  float execute() override;

protected:
  bool readAttribute(const std::string& nameA, const char* valueA) override;
  void checkAttributes() override;
  std::string initHeader() const override;

private:
  std::string generalModelFilenameM, depthImageIdM, graphIdM, matrixIdM, debugGraphIdM;
  int nBestNodesToCalcDistM = 0, nMaxIterationsM = 0;
  float maxDistanceForClPointsM = 0.0f, minImprovementPerIterationM = 0.0f, useNodesFactorToMeanDistM = 0.0f;
  std::unique_ptr<kqegm::DICARPE> registrationM;
};

}  // namespace kqcmd
