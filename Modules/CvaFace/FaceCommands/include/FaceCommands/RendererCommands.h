// "createRenderer" registers an off-screen renderer of depth models (it
// needs an X display); "setRenderLights" gives a registered renderer its
// lights from parallel lists: one type name per light ("headLight",
// "sceneLight", "cameraLight"), one row of two direction angles (elevation,
// azimuth in degrees), one intensity and one cone angle per light, and the
// ambient coefficient. Failures of execute throw kqxcp::Exception.
#pragma once

#include "FaceCommands/AttributeTable.h"
#include "FaceCommands/ProcessingCommand.h"
#include "Matrix/Matrix"

#include <string>
#include <vector>

namespace kqcmd {

class CreateRenderer : public TableCommand<CreateRenderer> {
public:
  static std::span<const Attribute<CreateRenderer>> attributes();
  explicit CreateRenderer(CommandData* dataA) : TableCommand(dataA, "CreateRenderer") {}
  // 0.0 without an id or a point count: nothing is made.
  float execute() override;

protected:
  void checkAttributes() override;

private:
  std::string rendererIdM;
  int numberOfDepthModelPointsM = 0;
  int maxNumberOfRenderedImagesBeforeReallocationM = 0;
  int numberOfSmoothIterationsM = 0;
  bool usePhongShadingM = false;
};

class SetRenderLights : public TableCommand<SetRenderLights> {
public:
  static std::span<const Attribute<SetRenderLights>> attributes();
  explicit SetRenderLights(CommandData* dataA) : TableCommand(dataA, "SetRenderLights") {}
  float execute() override;

protected:
  void checkAttributes() override;

private:
  void readLightTypes(const char* valueA);
  void readDirectionAngles(const char* valueA);
  void readIntensities(const char* valueA);
  void readConeAngles(const char* valueA);
  std::string rendererIdM;
  std::vector<std::string> lightTypeNamesM;
  std::vector<int> lightTypeCodesM;
  wtmtx::Matrix intensitiesM;
  wtmtx::Matrix directionAnglesM;
  wtmtx::Matrix coneAnglesM;
  float ambientLightingCoefficientM = 0.0f;
  bool removePreviousLightsM = true;
};

}  // namespace kqcmd
