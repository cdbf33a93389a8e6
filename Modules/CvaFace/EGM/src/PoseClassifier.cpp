#include "EGM/PoseClassifier.h"

#include "EGM/FloatMinimalGraph.h"
#include "EGM/GraphFactory.h"
#include "EGM/NormalizeGraph.h"
#include "EGM/Recognizer.h"
#include "ErrorFrame.h"
#include "core/IniFile.h"
#include "core/StringUtils.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>

namespace kqegm {

namespace {
// A float graph without phases, normalised per level; failures name the
// caller.
std::unique_ptr<MinimalGraph> prepared(std::unique_ptr<MinimalGraph> graphA, const NormalizeGraph& normalizerA,
                                       std::source_location whereA = std::source_location::current()) {
  auto* graph = dynamic_cast<FloatMinimalGraph*>(graphA.get());
  if (graph == nullptr || (graphA->graphType() != graphTypeFloatMinimal && graphA->graphType() != graphTypeFloat))
    kqegm::throwError(
        "PoseClassifier: graph of type " + std::to_string(int(graphA->graphType())) + " is not a float graph", nullptr,
        {}, whereA);
  graph->removePhaseInformation();
  normalizerA.normalizeGraphFeaturesPerLevel(graph);
  return graphA;
}
}  // namespace

PoseClassifier::PoseClassifier(const std::string& iniFileA, const std::string& fileListA,
                               const std::string& graphDirectoryA)
    : recognizerM(std::make_unique<Recognizer>()) {
  kqutl::IniFile ini(iniFileA.c_str());
  ini.pushPrefix("Recognizer");
  try {
    recognizerM->init(ini);
  } catch (...) {
    ini.popPrefix();
    throw;
  }
  ini.popPrefix();
  std::vector<std::string> names;
  loadFileList(fileListA, names, poseValuesM);
  normalizerM = std::make_unique<NormalizeGraph>();
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string path = graphDirectoryA + "/" + names[i];
    std::unique_ptr<MinimalGraph> graph(GraphFactory::createFromFile(graphTypeAutomatic, path.c_str()));
    if (!graph) kqegm::throwError("PoseClassifier: no graph read from " + path, nullptr);
    graph = prepared(std::move(graph), *normalizerM);
    graph->setImageId(i);
    graph->setPersonId(i);
    recognizerM->addToGallery(graph.get());
    std::ignore = graph.release();  // the gallery owns it now
  }
}

PoseClassifier::~PoseClassifier() = default;

void PoseClassifier::loadFileList(const std::string& fileListA, std::vector<std::string>& namesA,
                                  std::vector<float>& valuesA) {
  namesA.clear();
  valuesA.clear();
  std::ifstream in(fileListA);
  if (!in)
    kqegm::throwError("PoseClassifier::loadFileList( ... ): Cannot open file '" + fileListA + "'!", "$Revision: 1.7 $");
  std::string line;
  while (in >> std::ws && std::getline(in, line)) {
    if (line.empty()) continue;
    std::vector<std::string> fields = kqutl::separateString(line, ",");
    if (fields.size() != 2) continue;
    namesA.push_back(fields[0]);
    valuesA.push_back(static_cast<float>(std::strtod(fields[1].c_str(), nullptr)));
  }
}

float PoseClassifier::classify(const MinimalGraph& graphA) const {
  if (recognizerM->gallerySize() == 0)
    kqegm::throwError("PoseClassifier::classify(): no example graphs loaded", nullptr);
  std::unique_ptr<MinimalGraph> probe(GraphFactory::createGraph(graphA));
  if (!probe) kqegm::throwError("PoseClassifier: graph type not handled", nullptr);
  probe = prepared(std::move(probe), *normalizerM);
  const std::vector<Recognizer::BestMatch> matches = recognizerM->identify(*probe, false);
  probe.reset();
  const std::size_t count = std::min<std::size_t>(matches.size(), 20);
  float sum = 0, total = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const float weight = static_cast<float>(count - i);
    sum += poseValuesM.at(matches[i].imageId) * weight;
    total += weight;
  }
  return sum / total;
}

}  // namespace kqegm
