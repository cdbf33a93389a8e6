#include "FaceCommands/FeatureTransformCommands.h"

#include "Command/CommandData.h"
#include "Command/CommandError.h"

#include "CvaImage/Image.h"
#include "EGM/FloatGraph.h"
#include "Feature/FeatureImage.h"
#include "Feature/Transform.h"
#include "core/Exception.h"
#include "core/Notification.h"

#include <memory>
#include <vector>

namespace kqcmd {

std::span<const Attribute<PerformTransformation>> PerformTransformation::attributes() {
  static constexpr Attribute<PerformTransformation> rowsC[] = {
      {"imageId", &PerformTransformation::imageIdM},
      {"featureImageId", &PerformTransformation::featureImageIdM},
      {"transformId", &PerformTransformation::transformIdM},
      {"graphId", &PerformTransformation::graphIdM},
      {"normalizePerLevel", &PerformTransformation::readNormalizePerLevel},
  };
  return rowsC;
}

void PerformTransformation::readNormalizePerLevel(const char* valueA) {
  normalizePerLevelM = std::string(valueA) == "true";
}

float PerformTransformation::execute() {
  const std::string ids = "\ntransformId    : " + transformIdM + "\nimageId        : " + imageIdM +
                          "\nfeatureImageId : " + featureImageIdM;
  try {
    run();
  } catch (const kqxcp::Exception& e) {
    kqntc::error << "PerformTransformation::execute() : " << ids << "\n\nkqxcp::Exception caught!\n\n"
                 << detail::fullText(e) << kqntc::notify;
  } catch (...) {
    kqntc::error << "PerformTransformation::execute() :\n" << ids << "\n\nunknown exception caught!\n" << kqntc::notify;
  }
  return 1.0f;
}

void PerformTransformation::run() {
  if (graphIdM.empty() && featureImageIdM.empty()) return;
  kqfea::Transform* transform = dataM->getTransformById(transformIdM);
  if (!graphIdM.empty()) {
    kqegm::Graph* graph = dataM->getGraphById(graphIdM);
    const wtimg::Image* image = dataM->getImageById(imageIdM);
    const std::vector<kqegm::Graph::Point> positions = graph->nodePosVec();
    const std::size_t n = positions.size(), f = transform->nFrequencies(), o = transform->nOrientations();
    std::vector<float> values(n * f * o);
    if (n != 0) transform->transform(*image, positions, values.data());
    auto made = std::make_unique<kqegm::FloatGraph>(
        kqegm::notTransformedC, unsigned(n), unsigned(f), unsigned(o), kqegm::absC, 0, 0, image->id(), image->id(),
        values.data(), 0, positions, graph->edgeVec(), graph->displayGraph());
    dataM->destroyGraph(graphIdM);
    dataM->addGraph(graphIdM, Owned<kqegm::MinimalGraph>(static_cast<kqegm::MinimalGraph*>(made.release())));
  }
  if (!featureImageIdM.empty()) {
    kqfea::FeatureImage* features = dataM->getFeatureImageById(featureImageIdM);
    transform->transform(*dataM->getImageById(imageIdM), *features);
    if (normalizePerLevelM) features->normalize();
  }
}

}  // namespace kqcmd
