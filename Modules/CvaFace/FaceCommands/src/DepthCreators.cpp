#include "FaceCommands/DepthCreators.h"

#include "Command/CommandData.h"

#include "EGM/DepthImage.h"
#include "VtkUtil/Points.h"

#include <memory>
#include <string>

namespace kqcmd {

std::span<const Attribute<CreateDepthImageFromFile>> CreateDepthImageFromFile::attributes() {
  static constexpr Attribute<CreateDepthImageFromFile> rowsC[] = {
      {"depthImageId", &CreateDepthImageFromFile::depthImageIdM, requiredC},
      {"filename", &CreateDepthImageFromFile::filenameM},
      {"byImageId", &CreateDepthImageFromFile::byImageIdM},
      {"debug", &CreateDepthImageFromFile::debugM, optionalC, "false"},
  };
  return rowsC;
}

void CreateDepthImageFromFile::checkAttributes() {
  TableCommand::checkAttributes();
  if (!byImageIdM.empty() && !filenameM.empty()) errorM += "\t byImageId and filename specified.\n";
  if (byImageIdM.empty() && filenameM.empty())
    errorM += "\t byImageId and filename unspecified. One of them must be specified.\n";
}

float CreateDepthImageFromFile::execute() {
  const std::string file = byImageIdM.empty() ? filenameM : dataM->getImageNameById(byImageIdM);
  auto image = std::make_unique<kqegm::DepthImage>();
  image->readDepthImageFromFile(file.c_str());
  dataM->addDepthImage(depthImageIdM, Owned<kqegm::DepthImage>(std::move(image)));
  return 1.0f;
}

std::span<const Attribute<CreateDepthModel>> CreateDepthModel::attributes() {
  static constexpr Attribute<CreateDepthModel> rowsC[] = {
      {"depthModelId", &CreateDepthModel::depthModelIdM, requiredC},
      {"numberOfPoints", &CreateDepthModel::readNumberOfPoints},
      {"pointsPerEdge", &CreateDepthModel::readPointsPerEdge},
  };
  return rowsC;
}

void CreateDepthModel::readNumberOfPoints(const char* valueA) {
  const int value = toInt(valueA);
  if (value <= 0)
    errorM += "\tnumberOfPoints must be > 0.\n";
  else if (value > maxDepthModelPointsC)
    errorM += "\tnumberOfPoints must be at most " + std::to_string(maxDepthModelPointsC) + ".\n";
  else
    numberOfPointsM = unsigned(value);
}

void CreateDepthModel::readPointsPerEdge(const char* valueA) {
  const int value = toInt(valueA);
  if (value < 0)
    errorM += "\tpointsPerEdge must be >= 0.\n";
  else
    pointsPerEdgeM = unsigned(value);
}

void CreateDepthModel::checkAttributes() {
  TableCommand::checkAttributes();
  if (std::uint64_t(numberOfPointsM) <= 4ull * pointsPerEdgeM)
    errorM += "\tnumberOfPoints must be greater than 4 * pointsPerEdge.\n";
}

float CreateDepthModel::execute() {
  if (depthModelIdM.empty() || numberOfPointsM == 0) return 0.0f;
  auto model = std::make_unique<kqvut::Points>(numberOfPointsM, pointsPerEdgeM);
  dataM->addDepthModel(depthModelIdM, Owned<kqvut::Points>(std::move(model)));
  return 1.0f;
}

std::span<const Attribute<SetDepthModel>> SetDepthModel::attributes() {
  static constexpr Attribute<SetDepthModel> rowsC[] = {
      {"depthImageId", &SetDepthModel::depthImageIdM, requiredAs("\tdepth image unspecified.\n")},
      {"depthModelId", &SetDepthModel::depthModelIdM, requiredAs("\tdepth model unspecified.\n")},
      {"addBackground", &SetDepthModel::addBackgroundM, optionalC, "true"},
      {"backgroundDepth", &SetDepthModel::backgroundDepthM, optionalC, "0.1"},
  };
  return rowsC;
}

float SetDepthModel::execute() {
  if (depthModelIdM.empty() && depthImageIdM.empty()) return 0.0f;
  return guarded([this] {
    const kqvut::Points& old = *dataM->getDepthModelById(depthModelIdM);
    const kqegm::DepthImage& image = *dataM->getDepthImageById(depthImageIdM);
    auto model = std::make_unique<kqvut::Points>(old.numberOfPoints(), old.pointsPerEdge());
    model->setPoints(image, addBackgroundM, backgroundDepthM);
    dataM->addDepthModel(depthModelIdM, Owned<kqvut::Points>(std::move(model)));
    return 1.0f;
  });
}

}  // namespace kqcmd
