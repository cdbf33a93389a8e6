#include "FaceCommands/RendererCommands.h"

#include "Command/CommandData.h"
#include "FaceCommands/DepthCreators.h"

#include "VtkUtil/Renderer.h"
#include "core/StringUtils.h"

#include <memory>
#include <string>

namespace kqcmd {
namespace {

// Keeps a mistyped count from smoothing for hours at every render.
constexpr int maxSmoothIterationsC = 1000;

void appendIfOutside(int valueA, int maxA, const char* nameA, std::string& errorA) {
  if (valueA < 0) errorA += std::string("\t") + nameA + " must not be negative.\n";
  if (maxA > 0 && valueA > maxA) errorA += std::string("\t") + nameA + " must be at most " + std::to_string(maxA) + ".\n";
}

}  // namespace

std::span<const Attribute<CreateRenderer>> CreateRenderer::attributes() {
  static constexpr Attribute<CreateRenderer> rowsC[] = {
      {"rendererId", &CreateRenderer::rendererIdM, requiredC},
      {"numberOfDepthModelPoints", &CreateRenderer::numberOfDepthModelPointsM, optionalC, "0"},
      {"maxNumberOfRenderedImagesBeforeReallocation", &CreateRenderer::maxNumberOfRenderedImagesBeforeReallocationM,
       optionalC, "0"},
      {"numberOfSmoothIterations", &CreateRenderer::numberOfSmoothIterationsM, optionalC, "0"},
      {"usePhongShading", &CreateRenderer::usePhongShadingM, optionalC, "false"},
  };
  return rowsC;
}

void CreateRenderer::checkAttributes() {
  TableCommand::checkAttributes();
  if (numberOfSmoothIterationsM == 0) errorM += "\nnumberOfSmoothIterations unspecified.\n";
  if (numberOfDepthModelPointsM == 0) errorM += "\tnumberOfDepthModelPoints unspecified.\n";
  // The renderer takes these as unsigned counts.
  appendIfOutside(numberOfDepthModelPointsM, maxDepthModelPointsC, "numberOfDepthModelPoints", errorM);
  appendIfOutside(maxNumberOfRenderedImagesBeforeReallocationM, 0, "maxNumberOfRenderedImagesBeforeReallocation",
                  errorM);
  appendIfOutside(numberOfSmoothIterationsM, maxSmoothIterationsC, "numberOfSmoothIterations", errorM);
}

float CreateRenderer::execute() {
  if (rendererIdM.empty() || numberOfDepthModelPointsM <= 0) return 0.0f;
  kqvut::RendererParameters parameters;
  parameters.numberOfDepthModelPoints = unsigned(numberOfDepthModelPointsM);
  parameters.numberOfSmoothIterations = unsigned(numberOfSmoothIterationsM);
  parameters.usePhongShading = usePhongShadingM;
  auto renderer = std::make_unique<kqvut::Renderer>(unsigned(maxNumberOfRenderedImagesBeforeReallocationM),
                                                    parameters);
  dataM->addRenderer(rendererIdM, Owned<kqvut::Renderer>(std::move(renderer)));
  return 1.0f;
}

std::span<const Attribute<SetRenderLights>> SetRenderLights::attributes() {
  static constexpr Attribute<SetRenderLights> rowsC[] = {
      {"rendererId", &SetRenderLights::rendererIdM, requiredC},
      {"lightTypes", &SetRenderLights::readLightTypes},
      {"directionAngles", &SetRenderLights::readDirectionAngles},
      {"intensities", &SetRenderLights::readIntensities},
      {"coneAngles", &SetRenderLights::readConeAngles},
      {"ambientLightingCoefficient", &SetRenderLights::ambientLightingCoefficientM, optionalC, "0"},
      {"removePreviousLights", &SetRenderLights::removePreviousLightsM, optionalC, "true"},
  };
  return rowsC;
}

void SetRenderLights::readLightTypes(const char* valueA) {
  lightTypeNamesM = kqutl::separateString(valueA, ",");
}

void SetRenderLights::readDirectionAngles(const char* valueA) {
  directionAnglesM.readFromString(valueA, ",", ";");
}

void SetRenderLights::readIntensities(const char* valueA) {
  intensitiesM.readFromString(valueA, ",", ";");
}

void SetRenderLights::readConeAngles(const char* valueA) {
  coneAnglesM.readFromString(valueA, ",", ";");
}

void SetRenderLights::checkAttributes() {
  TableCommand::checkAttributes();
  lightTypeCodesM.clear();
  const std::pair<const char*, int> table[] = {{"headLight", 0}, {"sceneLight", 1}, {"cameraLight", 2}};
  for (const std::string& name : lightTypeNamesM) {
    bool known = false;
    for (const auto& [typeName, code] : table) {
      if (name == typeName) {
        lightTypeCodesM.push_back(code);
        known = true;
      }
    }
    if (!known) errorM += "\tinvalid light type.\n";
  }
  const unsigned n = unsigned(lightTypeNamesM.size());
  if (directionAnglesM.numberOfRows() != n)
    errorM += "\tnumber of direction angle pairs doesn't match number of light types.\n";
  // Each light reads an elevation and an azimuth from its row.
  else if (n > 0 && directionAnglesM.numberOfCols() != 2)
    errorM += "\teach light needs one pair of direction angles.\n";
  if (intensitiesM.numberOfCols() != n) errorM += "\tnumber of intensities doesn't match number of light types.\n";
  if (coneAnglesM.numberOfCols() != n) errorM += "\tnumber of cone angles doesn't match number of light types.\n";
}

float SetRenderLights::execute() {
  kqvut::Renderer& renderer = *dataM->getRendererById(rendererIdM);
  kqvut::RenderLights lights;
  lights.lightTypes = lightTypeCodesM;
  lights.intensities = intensitiesM;
  lights.directionAngles = directionAnglesM;
  lights.coneAngles = coneAnglesM;
  lights.ambientLightingCoefficient = ambientLightingCoefficientM;
  lights.removePreviousLights = removePreviousLightsM;
  renderer.setLights(std::move(lights));
  return 1.0f;
}

}  // namespace kqcmd
