#include "FaceCommands/FeatureTransformCommands.h"

#include "Command/CommandData.h"
#include "Command/CommandError.h"

#include "CvaImage/Geometry.h"
#include "EGM/MinimalGraph.h"
#include "EGM/PromatSelector.h"
#include "core/Exception.h"

#include <cmath>
#include <memory>

namespace kqcmd {

std::span<const Attribute<SelectPromatAndTransformGraph>> SelectPromatAndTransformGraph::attributes() {
  static constexpr Attribute<SelectPromatAndTransformGraph> rowsC[] = {
      {"promatSelectorId", &SelectPromatAndTransformGraph::promatSelectorIdM},
      {"srcGraphId", &SelectPromatAndTransformGraph::srcGraphIdM},
      {"destGraphId", &SelectPromatAndTransformGraph::destGraphIdM},
      {"byFacialFeaturePointsId", &SelectPromatAndTransformGraph::facialFeaturePointsIdM},
      {"dataType", &SelectPromatAndTransformGraph::readDataType},
  };
  return rowsC;
}

void SelectPromatAndTransformGraph::readDataType(const char* valueA) {
  dataTypeTextM = dataM->checkEnvironment(valueA);
  dataTypeM = dataTypeTextM == "bit"     ? kqegm::dataTypeBit
              : dataTypeTextM == "byte"  ? kqegm::dataTypeByte
              : dataTypeTextM == "float" ? kqegm::dataTypeFloat
                                         : -1;
}

void SelectPromatAndTransformGraph::checkAttributes() {
  if (dataTypeM < 0) errorM += "\tdataType invalid (valid values: bit, byte, float)";
  if (promatSelectorIdM.empty()) errorM += "\tpromatSelectorId unspecified";
  if (srcGraphIdM.empty()) errorM += "\tsrcGraphId unspecified";
  if (destGraphIdM.empty()) errorM += "\tdestGraphId unspecified";
}

std::string SelectPromatAndTransformGraph::initHeader() const { return "SelectPromatAndTransformGraph::init(...)\n"; }

float SelectPromatAndTransformGraph::execute() {
  kqegm::PromatSelector* selector = dataM->getPromatSelectorById(promatSelectorIdM);
  const kqegm::MinimalGraph* source = dataM->getMinimalGraphById(srcGraphIdM);
  const auto type = kqegm::DataType(dataTypeM);
  std::unique_ptr<kqegm::MinimalGraph> result;
  if (!facialFeaturePointsIdM.empty()) {
    using wtimg::FacialFeaturePoints;
    const FacialFeaturePoints* points = dataM->getFacialFeaturePointsById(facialFeaturePointsIdM);
    if (!points->isValid(FacialFeaturePoints::leftEyeCenterC))
      throwError("byFacialFeaturePointsId: " + facialFeaturePointsIdM + "\nPoint leftEyeCenterC undefined.\n", nullptr);
    if (!points->isValid(FacialFeaturePoints::rightEyeCenterC))
      throwError("byFacialFeaturePointsId: " + facialFeaturePointsIdM + "\nPoint rightEyeCenterC undefined.\n",
                 nullptr);
    const wtimg::Point2DT<int> l = points->point(FacialFeaturePoints::leftEyeCenterC);
    const wtimg::Point2DT<int> r = points->point(FacialFeaturePoints::rightEyeCenterC);
    const float dx = std::fabs(float(l.x) - float(r.x)), dy = std::fabs(float(l.y) - float(r.y));
    result = selector->selectPromatAndCreateTransformedGraph(std::sqrt(dx * dx + dy * dy), *source, type);
  } else {
    result = selector->selectPromatAndCreateTransformedGraph(*source, type);
  }
  dataM->addMinimalGraph(destGraphIdM, Owned<kqegm::MinimalGraph>(result.release()));
  return 1.0f;
}

}  // namespace kqcmd
