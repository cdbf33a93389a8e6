#include "FaceCommands/DepthCreators.h"

#include "Command/CommandData.h"

#include "EGM/DepthImage.h"
#include "VtkUtil/Points.h"

#include <memory>
#include <string>

namespace kqcmd {

bool CreateDepthImageFromFile::readAttribute(const std::string& nameA, const char* valueA) {
  if (nameA == "depthImageId")
    depthImageIdM = valueA;
  else if (nameA == "filename")
    filenameM = valueA;
  else if (nameA == "byImageId")
    byImageIdM = valueA;
  else if (nameA == "debug")
    debugM = toBool(valueA);
  else
    return false;
  return true;
}

void CreateDepthImageFromFile::checkAttributes() {
  if (depthImageIdM.empty()) errorM += "\tdepthImageId unspecified.\n";
  if (!byImageIdM.empty() && !filenameM.empty()) errorM += "\t byImageId and filename specified.\n";
  if (byImageIdM.empty() && filenameM.empty())
    errorM += "\t byImageId and filename unspecified. One of them must be specified.\n";
}

float CreateDepthImageFromFile::execute() {
  const std::string file = byImageIdM.empty() ? filenameM : dataM->getImageNameById(byImageIdM);
  auto image = std::make_unique<kqegm::DepthImage>();
  image->readDepthImageFromFile(file.c_str());
  dataM->addDepthImage(depthImageIdM, Owned<kqegm::DepthImage>(image.get()));
  image.release();
  return 1.0f;
}

bool CreateDepthModel::readAttribute(const std::string& nameA, const char* valueA) {
  if (nameA == "depthModelId") {
    depthModelIdM = valueA;
  } else if (nameA == "numberOfPoints") {
    const int value = toInt(valueA);
    if (value <= 0)
      errorM += "\tnumberOfPoints must be > 0.\n";
    else if (value > maxDepthModelPointsC)
      errorM += "\tnumberOfPoints must be at most " + std::to_string(maxDepthModelPointsC) + ".\n";
    else
      numberOfPointsM = unsigned(value);
  } else if (nameA == "pointsPerEdge") {
    const int value = toInt(valueA);
    if (value < 0)
      errorM += "\tpointsPerEdge must be >= 0.\n";
    else
      pointsPerEdgeM = unsigned(value);
  } else {
    return false;
  }
  return true;
}

void CreateDepthModel::checkAttributes() {
  if (depthModelIdM.empty()) errorM += "\tdepthModelId unspecified.\n";
  if (std::uint64_t(numberOfPointsM) <= 4ull * pointsPerEdgeM)
    errorM += "\tnumberOfPoints must be greater than 4 * pointsPerEdge.\n";
}

float CreateDepthModel::execute() {
  if (depthModelIdM.empty() || numberOfPointsM == 0) return 0.0f;
  auto model = std::make_unique<kqvut::Points>(numberOfPointsM, pointsPerEdgeM);
  dataM->addDepthModel(depthModelIdM, Owned<kqvut::Points>(model.get()));
  model.release();
  return 1.0f;
}

bool SetDepthModel::readAttribute(const std::string& nameA, const char* valueA) {
  if (nameA == "depthModelId")
    depthModelIdM = valueA;
  else if (nameA == "depthImageId")
    depthImageIdM = valueA;
  else if (nameA == "addBackground")
    addBackgroundM = toBool(valueA);
  else if (nameA == "backgroundDepth")
    backgroundDepthM = toFloat(valueA);
  else
    return false;
  return true;
}

void SetDepthModel::checkAttributes() {
  if (depthImageIdM.empty()) errorM += "\tdepth image unspecified.\n";
  if (depthModelIdM.empty()) errorM += "\tdepth model unspecified.\n";
}

float SetDepthModel::execute() {
  if (depthModelIdM.empty() && depthImageIdM.empty()) return 0.0f;
  return guarded([this] {
    const kqvut::Points& old = *dataM->getDepthModelById(depthModelIdM);
    const kqegm::DepthImage& image = *dataM->getDepthImageById(depthImageIdM);
    auto model = std::make_unique<kqvut::Points>(old.numberOfPoints(), old.pointsPerEdge());
    model->setPoints(image, addBackgroundM, backgroundDepthM);
    dataM->addDepthModel(depthModelIdM, Owned<kqvut::Points>(model.get()));
    model.release();
    return 1.0f;
  });
}

}  // namespace kqcmd
