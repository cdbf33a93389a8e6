#include "FaceCommands/FeatureTransformCommands.h"

#include "Command/CommandData.h"
#include "Command/CommandError.h"

#include "EGM/FloatMinimalGraph.h"
#include "EGM/MatchGraph2D.h"
#include "EGM/NormalizeGraph.h"
#include "Feature/FeatureImage.h"
#include "core/Exception.h"
#include "core/Notification.h"

#include <cmath>

namespace kqcmd {

void Normalize::normalizePerLevel(float* vectorA, unsigned levelsA, unsigned valuesA) {
  for (unsigned level = 0; level < levelsA; ++level) {
    float* values = vectorA + std::size_t(level) * valuesA;
    double squares = 0.0;
    for (unsigned i = 0; i < valuesA; ++i) squares += double(values[i]) * values[i];
    const float norm = float(std::sqrt(squares));
    if (norm > 0.001f)
      for (unsigned i = 0; i < valuesA; ++i) values[i] /= norm;
    else
      for (unsigned i = 0; i < valuesA; ++i) values[i] = 0.0f;
  }
}

std::span<const Attribute<Normalize>> Normalize::attributes() {
  static constexpr Attribute<Normalize> rowsC[] = {
      {"featureImageId", &Normalize::featureImageIdM},
      {"graphId", &Normalize::graphIdM},
  };
  return rowsC;
}

float Normalize::execute() {
  try {
    run();
  } catch (const kqxcp::Exception& e) {
    kqntc::error << "Normalize::execute() : " << "\n\nkqxcp::Exception caught!\n\n" << detail::fullText(e)
                 << kqntc::notify;
  } catch (...) {
    kqntc::error << "Normalize::execute() :" << "\n\nunknown exception caught!\n" << kqntc::notify;
  }
  return 1.0f;
}

void Normalize::run() {
  // The function name callers and logs know, also where a helper throws.
  constexpr const char* functionC = "kqcmd::Normalize::execute";
  if (!graphIdM.empty()) {
    kqegm::MinimalGraph* graph = dataM->getMinimalGraphById(graphIdM);
    const unsigned f = graph->nFrequencies(), o = graph->nOrientations();
    const int type = graph->graphType();
    if (type == kqegm::graphTypeFloatMinimal || type == kqegm::graphTypeFloat) {
      auto* floatGraph = dynamic_cast<kqegm::FloatMinimalGraph*>(graph);
      if (floatGraph == nullptr)
        throwError("graph: " + graphIdM + " cannot be converted to a FloatMinimalGraph (dynamic cast failed).", nullptr,
                   {.function = functionC});
      // The per-level normalisation of the graph library; the graph keeps its norm type.
      const kqegm::FeatureNormType normType = graph->featureNormType();
      kqegm::NormalizeGraph().normalizeGraphFeaturesPerLevel(graph);
      graph->setFeatureNormType(normType);
    } else if (type == kqegm::graphTypeMatch2D) {
      auto* match = dynamic_cast<kqegm::MatchGraph2D*>(graph);
      if (match == nullptr)
        throwError("graph: " + graphIdM + " is not a match graph.", nullptr, {.function = functionC});
      for (KQuint32 set = 0; set < match->nGraphs(); ++set)
        for (KQuint32 node = 0; node < match->nNodes(); ++node)
          normalizePerLevel(const_cast<float*>(match->getFeature(set, node)), f, o);
    } else {
      throwError(std::string("cannot handle graphtype, only implemented for \n") + "matchgraphs and floatGraph",
                 "$Revision: 1.6 $", {.function = functionC});
    }
  }
  if (!featureImageIdM.empty()) {
    kqfea::FeatureImage* image = dataM->getFeatureImageById(featureImageIdM);
    const unsigned levels = image->nFrequencies(), values = unsigned(image->nOrientations());
    for (std::uint64_t p = 0; p < image->nPositions(); ++p)
      normalizePerLevel(image->data() + p * image->featureLength(), levels, values);
  }
}

}  // namespace kqcmd
