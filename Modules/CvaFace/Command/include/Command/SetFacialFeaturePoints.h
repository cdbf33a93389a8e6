// "setFacialFeaturePoints": changes registered feature points: a copy of
// another set, the positions of chosen graph nodes (eye centres, mouth
// centre; in the original image through the graph's display graph, or as
// they are in the working image with relativeToWorkingImage), or named
// points with coordinates in pixels or percent of an image's size. A node index beyond the graph is refused before any point
// changes.
#pragma once

#include "Command/Command.h"

#include <string>
#include <vector>

namespace wtimg {
class FacialFeaturePoints;
}

namespace kqcmd {

class SetFacialFeaturePoints : public Command {
public:
  explicit SetFacialFeaturePoints(CommandData* dataA) : Command(dataA) {}
  void init(const char** attributesA) override;
  float execute() override;
  CommandType type() const override { return commandTypeContainer; }

private:
  void run();
  void setFromGraph(wtimg::FacialFeaturePoints& targetA);
  void setFromValues(wtimg::FacialFeaturePoints& targetA);

  std::string facialFeaturePointsIdM;
  std::string byFacialFeaturePointsIdM;
  std::string byGraphIdM;
  std::string byImageIdM;
  int nodeIdxLeftEyeCenterM = -1;
  int nodeIdxRightEyeCenterM = -1;
  int nodeIdxMouthCenterM = -1;
  bool debugM = false;
  bool relativeToWorkingImageM = false;
  std::vector<std::string> valuesM;
};

}  // namespace kqcmd
