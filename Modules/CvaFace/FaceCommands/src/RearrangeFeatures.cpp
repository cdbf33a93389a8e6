#include "FaceCommands/GraphRestructuring.h"

#include "Command/CommandData.h"
#include "Command/CommandError.h"
#include "GraphResults.h"
#include "Command/NumberText.h"

#include "core/Exception.h"
#include "core/Notification.h"
#include "core/StringUtils.h"

#include <cstdlib>
#include <memory>

namespace kqcmd {

namespace {
// The function name callers and logs know, also where a helper throws.
constexpr const char* rearrangeFunctionC = "kqcmd::RearrangeFeatures::execute";
}  // namespace

std::span<const Attribute<RearrangeFeatures>> RearrangeFeatures::attributes() {
  static constexpr Attribute<RearrangeFeatures> rowsC[] = {
      {"srcGraphId", &RearrangeFeatures::srcGraphIdM, requiredC},
      {"destGraphId", &RearrangeFeatures::destGraphIdM, requiredC},
      {"nFrequenciesDst", &RearrangeFeatures::nFrequenciesDstM, optionalC, "0"},
      {"rearrangeMethod", &RearrangeFeatures::rearrangeMethodM, optionalC, "0"},
      {"nodeIndexSectionDefinitions", &RearrangeFeatures::readNodeIndexSectionDefinitions},
  };
  return rowsC;
}

void RearrangeFeatures::readNodeIndexSectionDefinitions(const char* valueA) {
  sectionsGivenM = true;
  sectionsM.clear();
  const std::vector<std::string> sections = kqutl::separateString(valueA, ":");
  nSectionsM = unsigned(sections.size());
  for (unsigned s = 0; s < nSectionsM; ++s) {
    std::vector<unsigned>& nodes = sectionsM[s];
    for (const std::string& index : kqutl::separateString(sections[s], ",")) {
      const int node = std::atoi(index.c_str());
      if (node < 0) errorM += "\tnode index " + index + " invalid.\n";
      nodes.push_back(unsigned(node));
    }
    if (s == 0)
      nodesPerSectionM = unsigned(nodes.size());
    else if (nodes.size() != nodesPerSectionM)
      errorM += "\tNumber of nodes per region are not equal.\n";
  }
}

void RearrangeFeatures::checkAttributes() {
  TableCommand::checkAttributes();
  if (!sectionsGivenM) errorM += "\tnodeIndexSectionDefinitions unspecified.\n";
  if (rearrangeMethodM == 0) errorM += "\trearrangeMethod unspecified.\n";
}

float RearrangeFeatures::execute() {
  std::string caught;
  try {
    return run();
  } catch (const kqxcp::Exception& e) {
    caught = "kqxcp::Exception caught: " + detail::fullText(e);
  } catch (...) {
    caught = "Unknown exception caught.";
  }
  // Nothing stays under a result id of its own; a source under the same id is kept.
  if (destGraphIdM != srcGraphIdM) dataM->destroyGraph(destGraphIdM);
  kqntc::error << "RearrangeFeatures::execute(): " << caught << kqntc::notify;
  throwError(caught, nullptr);
}

float RearrangeFeatures::run() {
  kqegm::Graph* graph = dataM->getGraphById(srcGraphIdM);
  const auto* source = dynamic_cast<const kqegm::FloatGraph*>(graph);
  if (graph->graphType() != kqegm::graphTypeFloat || source == nullptr) {
    kqntc::error << "RearrangeFeatures::execute(): " << "Only float graphs supported." << kqntc::notify;
    throwError("Only float graphs supported.", nullptr, {.function = rearrangeFunctionC});
  }
  const std::size_t nodes = source->nNodes(), f = source->nFrequencies(), o = source->nOrientations();
  const std::size_t stride = source->featureSize();
  const std::size_t s = nSectionsM, k = nodesPerSectionM;
  const std::vector<float>& values = source->feature();
  if (values.size() < nodes * stride)
    throwError("feature array shorter than the graph header", nullptr, {.function = rearrangeFunctionC});
  // Every listed node must be one of the source's.
  for (const auto& [section, list] : sectionsM)
    for (unsigned node : list)
      if (node >= nodes)
        throwError("section " + std::to_string(section) + " names node " + std::to_string(node) + " of a graph of " +
                       std::to_string(nodes) + " nodes",
                   nullptr, {.function = rearrangeFunctionC});
  const auto value = [&](std::size_t nA, std::size_t fA, std::size_t oA) { return values[nA * stride + fA * o + oA]; };
  std::unique_ptr<kqegm::FloatGraph> result;
  if (rearrangeMethodM == 1) {
    const std::size_t d = std::size_t(nFrequenciesDstM);
    if (nFrequenciesDstM <= 0 || (s * o * f) % d != 0)
      throwError("nFrequenciesDst " + std::to_string(nFrequenciesDstM) + " does not divide " +
                     std::to_string(s * o * f) + " (sections x orientations x frequencies)",
                 nullptr, {.function = rearrangeFunctionC});
    if (const std::string tooMany = detail::headerLimits(s * o * f / d, d, k); !tooMany.empty())
      throwError("the rearranged graph would hold " + tooMany, nullptr, {.function = rearrangeFunctionC});
    std::vector<float> out;
    out.reserve(s * o * f * k);
    for (std::size_t fi = 0; fi < f; ++fi)
      for (std::size_t oi = 0; oi < o; ++oi)
        for (const auto& [section, list] : sectionsM)
          for (unsigned node : list) out.push_back(value(node, fi, oi));
    // Magnitudes only: the phases of a two-value source are not regrouped.
    result.reset(detail::floatGraphLike(*source, unsigned(s * o * f / d), unsigned(d), unsigned(k), out,
                                        source->nodePosVec(), true, kqegm::absC));
  } else if (rearrangeMethodM == 2) {
    if (s * k > nodes)
      throwError(std::to_string(s * k) + " listed nodes for a graph of " + std::to_string(nodes) + " nodes", nullptr,
                 {.function = rearrangeFunctionC});
    // The sections' nodes first; the nodes not listed stay 0.
    std::vector<float> out(nodes * stride, 0.0f);
    std::size_t next = 0;
    for (const auto& [section, list] : sectionsM)
      for (unsigned node : list) {
        std::copy(values.begin() + std::ptrdiff_t(node * stride), values.begin() + std::ptrdiff_t((node + 1) * stride),
                  out.begin() + std::ptrdiff_t(next * stride));
        ++next;
      }
    result.reset(detail::floatGraphLike(*source, unsigned(nodes), unsigned(f), unsigned(o), out, source->nodePosVec()));
  }
  detail::replaceGraph(*dataM, destGraphIdM, result.release());
  return 1.0f;
}

}  // namespace kqcmd
