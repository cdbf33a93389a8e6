/*
 * Scores a probe graph against another graph, a list of candidates or the gallery, and ranks the
 * results. The ranked searches clear bestMatchesM, check the graphs, collect scores and end in
 * finish, which sorts and, if enabled, maps them. identify collects a full list first, while the
 * others keep only the best through BoundedSelection. They return a reference to bestMatchesM, so
 * the next search overwrites the result, and parallel searches on one recognizer would disturb
 * each other.
 */
#include "EGM/ByteMinimalGraph.h"
#include "EGM/MinimalGraph.h"
#include "EGM/Recognizer.h"
#include "RecognizerRevision.h"
#include "ErrorFrame.h"

#include <algorithm>

namespace kqegm {

// This file continues the recognizer's source.
constexpr kqxcp::ErrorOrigin recognizerSourceC{.source = "EGM/src/Recognizer"};

// The first k records are kept as they come; from the k-th on they form a
// heap whose top is the worst kept record, replaced only by a strictly
// higher similarity.
class Recognizer::BoundedSelection {
public:
  // Records go straight into outA, which must be empty at the start and outlive the selection; the
  // searches clear bestMatchesM beforehand.
  BoundedSelection(std::vector<BestMatch>& outA, std::size_t kA) : outM(outA), kM(kA) { outM.reserve(kA); }

  void offer(const MinimalGraph& graphA, double similarityA) {
    // The similarity is narrowed to float before it is compared, so two doubles that round to the
    // same float count as equal.
    const BestMatch match{graphA.personId(), graphA.imageId(), static_cast<float>(similarityA)};
    if (outM.size() < kM) {
      outM.push_back(match);
      // With k = 3 and similarities 0.5, 0.9 and 0.7, the third offer builds the heap with 0.5 on
      // top. A following 0.6 replaces the 0.5, and a second 0.6 is refused because it is not
      // higher than the new top.
      if (outM.size() == kM) std::make_heap(outM.begin(), outM.end(), ranksBefore);
      return;
    }
    // The test of kM comes first because front() must not be called on an empty vector. Written as
    // a negated comparison, the second test also refuses NaN.
    if (kM == 0 || !(match.similarity > outM.front().similarity)) return;
    // pop_heap moves the worst record to the back, where it is overwritten before push_heap
    // restores the heap.
    std::pop_heap(outM.begin(), outM.end(), ranksBefore);
    outM.back() = match;
    std::push_heap(outM.begin(), outM.end(), ranksBefore);
  }

private:
  std::vector<BestMatch>& outM;
  std::size_t kM;
};

// A limit of zero or less means all candidates. With a limit of 10, 500 candidates give 10 and 7
// candidates give 7.
std::size_t Recognizer::wanted(std::size_t candidatesA) const {
  return numberOfBestMatchesM > 0 && std::size_t(numberOfBestMatchesM) < candidatesA ? std::size_t(numberOfBestMatchesM)
                                                                                      : candidatesA;
}

// A selection leaves its records as a heap, or in order of arrival if fewer than k came, so they
// still need sorting. Mapping comes after the sort, so the order rests on the raw similarities.
void Recognizer::finish() {
  std::sort(bestMatchesM.begin(), bestMatchesM.end(), ranksBefore);
  if (useScoreMappingM)
    for (BestMatch& m : bestMatchesM) m.similarity = static_cast<float>(graphSimM->mapScore(m.similarity));
}

// The count matters only if the similarity function uses node weights; otherwise any number of
// nodes passes.
void Recognizer::checkWeights(KQuint32 nodesA, const char* messageA, std::source_location whereA) const {
  if (graphSimM->useNodeWeights() && graphSimM->nNodeWeights() != nodesA)
    kqegm::throwError(messageA, recognizer::recognizerRevisionC, recognizerSourceC, whereA);
}

// Compares with the reference counts set by init or by the first gallery graph. prefixA lets a
// search put its own name before the shared message.
void Recognizer::checkProbeShape(const MinimalGraph& probeA, const char* prefixA, std::source_location whereA) const {
  const auto refuse = [&](const char* whatA) {
    kqegm::throwError(std::string(prefixA) + "number of " + whatA + " in probe graph differs from gallery!",
                      recognizer::recognizerRevisionC, recognizerSourceC, whereA);
  };
  if (probeA.nNodes() != nNodesM) refuse("nodes");
  if (probeA.nFrequencies() != nFrequenciesM) refuse("frequencies");
  if (probeA.nOrientations() != nOrientationsM) refuse("orientations");
}

// Gives the raw score without the shape check, weight check and score mapping that verify adds.
double Recognizer::similarity(const MinimalGraph& aA, const MinimalGraph& bA) const {
  return graphSimM->calculateSim(aA, bA);
}

double Recognizer::verify(const MinimalGraph& aA, const MinimalGraph& bA) {
  if (aA.nNodes() != bA.nNodes() || aA.nFrequencies() != bA.nFrequencies() || aA.nOrientations() != bA.nOrientations())
    kqegm::throwError("Recognizer::verify( graph, graph ): graph parameters differ!", recognizer::recognizerRevisionC,
                      recognizerSourceC);
  // Both graphs have the same number of nodes at this point, so checking one of them is enough.
  checkWeights(bA.nNodes(), "Recognizer::verify( graph, graph ): Number of weights differs from number of nodes");
  const double sim = graphSimM->calculateSim(aA, bA);
  return useScoreMappingM ? graphSimM->mapScore(sim) : sim;
}

// Works on the caller's candidates alone; the gallery and its reference values play no part. If a
// candidate is refused midway, bestMatchesM keeps the unsorted records collected so far.
const std::vector<Recognizer::BestMatch>& Recognizer::verify(const MinimalGraph& probeA,
                                                             const std::vector<MinimalGraph*>& candidatesA) {
  bestMatchesM.clear();
  if (candidatesA.empty()) return bestMatchesM;
  checkWeights(probeA.nNodes(),
               "Recognizer::verify( graph, vector<graph> ): Number of weights differs from number of nodes");
  BoundedSelection selection(bestMatchesM, wanted(candidatesA.size()));
  for (const MinimalGraph* candidate : candidatesA) {
    // The null test has to stay first, since the calls after it dereference the candidate.
    if (candidate == nullptr || candidate->nNodes() != probeA.nNodes() ||
        candidate->nFrequencies() != probeA.nFrequencies() || candidate->nOrientations() != probeA.nOrientations())
      kqegm::throwError("Recognizer::verify( graph, vector<graph> ): graph parameters differ!",
                        recognizer::recognizerRevisionC, recognizerSourceC);
    selection.offer(*candidate, graphSimM->calculateSim(probeA, *candidate));
  }
  finish();
  return bestMatchesM;
}

const std::vector<Recognizer::BestMatch>& Recognizer::identify(const MinimalGraph& probeA,
                                                               bool skipEntriesWithCompanionA) {
  bestMatchesM.clear();
  // An empty gallery returns before the probe is checked, so a probe of any shape gives an empty
  // result here.
  if (galleryM.empty()) return bestMatchesM;
  checkProbeShape(probeA, "");
  if (probeA.dataType() != dataTypeM)
    kqegm::throwError("data type of probe graph differs gallery!", recognizer::recognizerRevisionC, recognizerSourceC);
  if (probeA.featureNormType() != featureNormTypeM)
    kqegm::throwError("feature normalization type in probe graph differs from gallery!",
                      recognizer::recognizerRevisionC, recognizerSourceC);
  std::vector<BestMatch> all;
  all.reserve(galleryM.size());
  for (const GalleryEntry& entry : galleryM) {
    if (!entry.graph || (skipEntriesWithCompanionA && entry.companion)) continue;
    all.push_back({entry.graph->personId(), entry.graph->imageId(),
                   static_cast<float>(graphSimM->calculateSim(probeA, *entry.graph))});
  }
  // Skipped entries make the list shorter than the gallery, and partial_sort must not be given a
  // middle beyond its end. With 100 entries, 95 of them skipped and a limit of 10, k is 5.
  const std::size_t k = std::min(wanted(galleryM.size()), all.size());
  std::partial_sort(all.begin(), all.begin() + k, all.end(), ranksBefore);
  all.resize(k);
  bestMatchesM = std::move(all);
  finish();
  return bestMatchesM;
}

// Unknown image ids are passed over without an error. An id listed twice is scored twice and can
// fill two places in the result.
const std::vector<Recognizer::BestMatch>& Recognizer::identifyTemplates(const MinimalGraph& probeA,
                                                                        const std::vector<KQuint64>& imageIdsA) {
  bestMatchesM.clear();
  if (galleryM.empty()) return bestMatchesM;
  checkProbeShape(probeA, "Recognizer::identifyTemplates( .. ): ");
  if (probeA.dataType() != dataTypeM)
    kqegm::throwError("Recognizer::identifyTemplates( .. ): data type of probe graph differs from gallery!",
                      recognizer::recognizerRevisionC, recognizerSourceC);
  if (probeA.featureNormType() != featureNormTypeM)
    kqegm::throwError("feature normalization type in probe graph differs from gallery!",
                      recognizer::recognizerRevisionC, recognizerSourceC);
  // After checkProbeShape the probe has nNodesM nodes too, so this covers both sides of the
  // comparison.
  checkWeights(nNodesM, "Recognizer::identifyTemplates( .. ): Number of weights differs from number of nodes");
  // The capacity follows the gallery size and not the length of imageIdsA, so without a limit a
  // list with repeated ids still yields at most one record per gallery entry in number.
  BoundedSelection selection(bestMatchesM, wanted(galleryM.size()));
  for (KQuint64 id : imageIdsA) {
    auto at = imageIndexM.find(id);
    if (at == imageIndexM.end() || !galleryM[at->second].graph) continue;
    const MinimalGraph& graph = *galleryM[at->second].graph;
    selection.offer(graph, graphSimM->calculateSim(probeA, graph));
  }
  finish();
  return bestMatchesM;
}

// Each stored image of a listed person is scored on its own, so one person can appear several
// times in the result. Unknown person ids are passed over.
const std::vector<Recognizer::BestMatch>& Recognizer::identifyPersons(const MinimalGraph& probeA,
                                                                      const std::vector<KQuint64>& personIdsA) {
  bestMatchesM.clear();
  if (galleryM.empty()) return bestMatchesM;
  checkProbeShape(probeA, "Recognizer::identifyPersons( .. ): ");
  if (probeA.dataType() != dataTypeM)
    kqegm::throwError("Recognizer::identifyPersons( .. ): data type of probe graph differs gallery!",
                      recognizer::recognizerRevisionC, recognizerSourceC);
  if (probeA.featureNormType() != featureNormTypeM)
    kqegm::throwError("feature normalization type in probe graph differs from gallery!",
                      recognizer::recognizerRevisionC, recognizerSourceC);
  checkWeights(nNodesM, "Recognizer::identifyPersons( .. ): Number of weights differs from number of nodes");
  BoundedSelection selection(bestMatchesM, wanted(galleryM.size()));
  for (KQuint64 id : personIdsA) {
    auto at = personIndexM.find(id);
    if (at == personIndexM.end()) continue;
    // The stored positions are valid without a range check because removals renumber them.
    for (KQuint32 index : at->second) {
      if (!galleryM[index].graph) continue;
      const MinimalGraph& graph = *galleryM[index].graph;
      selection.offer(graph, graphSimM->calculateSim(probeA, graph));
    }
  }
  finish();
  return bestMatchesM;
}

// Compares byte features directly with an integer dot product instead of calling calculateSim. The
// checks of the counts and of the probe's type come before the empty-gallery return, so they can
// throw even when there is nothing to search.
const std::vector<Recognizer::BestMatch>& Recognizer::identifyByteGraph(const MinimalGraph& probeA,
                                                                        bool skipEntriesWithCompanionA) {
  if (nFrequenciesM != 4 || nOrientationsM != 8)
    kqegm::throwError("Recognizer::identifyByteGraph:function implemented for 4 frequencies and 8 orientations!",
                      recognizer::recognizerRevisionC, recognizerSourceC);
  if (probeA.dataType() != dataTypeByte)
    kqegm::throwError("data type byte required for probe!", recognizer::recognizerRevisionC, recognizerSourceC);
  bestMatchesM.clear();
  if (galleryM.empty()) return bestMatchesM;
  if (dataTypeM != dataTypeByte)
    kqegm::throwError("data type byte required for gallery!", recognizer::recognizerRevisionC, recognizerSourceC);
  checkProbeShape(probeA, "");
  if (graphSimM->type() != GraphSim::dotProductC)
    kqegm::throwError("currently only similarty function dot product is supported!", recognizer::recognizerRevisionC,
                      recognizerSourceC);
  if (graphSimM->useNodeWeights())
    kqegm::throwError("node weights not yet supported", recognizer::recognizerRevisionC, recognizerSourceC);
  // 32 is 4 frequencies times 8 orientations, as enforced above; 10 nodes give 320 bytes.
  const std::size_t n = std::size_t(nNodesM) * 32;
  // The loop below reads n bytes from each graph without further checks, so the class and the
  // feature count are verified here. The bytes are read as unsigned, with values from 0 to 255.
  auto bytesOf = [&](const MinimalGraph& graphA) {
    const auto* graph = dynamic_cast<const ByteMinimalGraph*>(&graphA);
    if (graph == nullptr || graph->featureCount() < n)
      kqegm::throwError("byte graph holds fewer than " + std::to_string(n) + " feature bytes",
                        recognizer::recognizerRevisionC, recognizerSourceC);
    return reinterpret_cast<const unsigned char*>(graph->feature());
  };
  const unsigned char* probe = bytesOf(probeA);
  BoundedSelection selection(bestMatchesM, wanted(galleryM.size()));
  for (const GalleryEntry& entry : galleryM) {
    if (!entry.graph || (skipEntriesWithCompanionA && entry.companion)) continue;
    const unsigned char* gallery = bytesOf(*entry.graph);
    // One product is at most 255 * 255 = 65025, so a node adds up to 32 * 65025 = 2080800 to d. A
    // signed 32-bit sum therefore holds 1032 nodes in the worst case.
    KQint32 d = 0, s = 0;
    for (std::size_t i = 0; i < n; ++i) {
      d += KQint32(probe[i]) * gallery[i];
      s += KQint32(probe[i]) + gallery[i];
    }
    const double shift = 0.0;
    selection.offer(*entry.graph, (d - shift * s + byteSimOffsetM) / byteSimDivisorM + 0.5);
  }
  finish();
  return bestMatchesM;
}

}  // namespace kqegm
