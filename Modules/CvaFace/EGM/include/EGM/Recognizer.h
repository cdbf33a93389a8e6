// A gallery of face graphs with person and image indexes, compared with
// probe graphs through one graph similarity function: verification against
// one graph or a list, identification against the whole gallery, chosen
// images or chosen persons, and a fast identification of byte graphs.
// Errors are kqxcp::Exception; a failed add leaves the gallery unchanged and
// the graph with the caller. Not safe for concurrent use: every comparison
// rewrites the shared result list. Not copyable.
#pragma once

#include "EGM/GraphSim.h"
#include "core/KQtypes.h"

#include <map>
#include <memory>
#include <source_location>
#include <vector>

namespace kqutl {
class IniFile;
}

namespace kqegm {

class MinimalGraph;
class SubspaceTransform;

// Something a caller keeps with a gallery entry; the recognizer only owns it.
class GalleryCompanion {
public:
  virtual ~GalleryCompanion();
};

class Recognizer {
public:
  struct BestMatch {
    KQuint64 personId;
    KQuint64 imageId;
    float similarity;
  };

  // An empty transform and a dot product with its default mapping.
  Recognizer();
  // Owns transformA (may be null: no projection) and graphSimA (null: a dot
  // product with center 0.55 and magnitude 30).
  Recognizer(bool useScoreMappingA, SubspaceTransform* transformA, GraphSim* graphSimA);
  ~Recognizer();
  Recognizer(const Recognizer&) = delete;
  Recognizer& operator=(const Recognizer&) = delete;

  // Blocks SubspaceTrafo, RankingParameter, SimilarityFunction and
  // MappingParameter under the prefix the caller pushed.
  void init(const kqutl::IniFile& fileA);
  void setGraphSim(GraphSim::SimFcnId idA);
  const GraphSim& graphSim() const { return *graphSimM; }
  SubspaceTransform* subspaceTransform() const { return subspaceTransformM.get(); }
  bool useSubspaceProjection() const { return useSubspaceProjectionM; }
  bool useScoreMapping() const { return useScoreMappingM; }
  KQint32 numberOfBestMatches() const { return numberOfBestMatchesM; }
  void setNumberOfBestMatches(KQint32 nA) { numberOfBestMatchesM = nA; }

  void checkNewGalleryGraph(const MinimalGraph* graphA);
  // The add operations own graphA and companionA once they succeed; when
  // they throw, both stay the caller's.
  void addToGallery(MinimalGraph* graphA, GalleryCompanion* companionA = nullptr);
  void addOrReplaceGallery(MinimalGraph* graphA, GalleryCompanion* companionA = nullptr);
  void addToGalleryWithSubspaceTrafo(MinimalGraph* graphA, GalleryCompanion* companionA = nullptr);
  // Owns both when it returns true.
  [[nodiscard]] bool replaceInGallery(MinimalGraph* graphA, GalleryCompanion* companionA = nullptr);
  [[nodiscard]] bool removeFromGallery(KQuint64 imageIdA);
  KQuint32 removePersonFromGallery(KQuint64 personIdA);
  void clearGallery();
  bool containsImage(KQuint64 imageIdA) const { return imageIndexM.count(imageIdA) != 0; }
  void transformGalleryGraph(MinimalGraph* graphA);

  std::size_t gallerySize() const { return galleryM.size(); }
  const MinimalGraph* galleryGraph(std::size_t indexA) const { return galleryM.at(indexA).graph.get(); }
  const std::map<KQuint64, std::vector<KQuint32>>& personIndex() const { return personIndexM; }
  const std::map<KQuint64, KQuint32>& imageIndex() const { return imageIndexM; }

  double verify(const MinimalGraph& aA, const MinimalGraph& bA);
  double similarity(const MinimalGraph& aA, const MinimalGraph& bA) const;
  const std::vector<BestMatch>& verify(const MinimalGraph& probeA, const std::vector<MinimalGraph*>& candidatesA);
  const std::vector<BestMatch>& identify(const MinimalGraph& probeA, bool skipEntriesWithCompanionA);
  const std::vector<BestMatch>& identifyTemplates(const MinimalGraph& probeA, const std::vector<KQuint64>& imageIdsA);
  const std::vector<BestMatch>& identifyPersons(const MinimalGraph& probeA, const std::vector<KQuint64>& personIdsA);
  const std::vector<BestMatch>& identifyByteGraph(const MinimalGraph& probeA, bool skipEntriesWithCompanionA);

  // Higher similarity first, then higher person id.
  static bool ranksBefore(const BestMatch& aA, const BestMatch& bA) {
    return aA.similarity > bA.similarity || (aA.similarity == bA.similarity && aA.personId > bA.personId);
  }

private:
  struct GalleryEntry {
    std::unique_ptr<MinimalGraph> graph;
    std::unique_ptr<GalleryCompanion> companion;
  };
  // Keeps the best k of the records offered one by one.
  class BoundedSelection;

  void append(MinimalGraph* graphA, GalleryCompanion* companionA);
  // Every index above removedA, in both indexes, one lower.
  void renumberAfter(KQuint32 removedA);
  std::size_t wanted(std::size_t candidatesA) const;
  void finish();
  // Failures name the caller.
  void checkWeights(KQuint32 nodesA, const char* messageA,
                    std::source_location whereA = std::source_location::current()) const;
  // The probe's nodes, frequencies and orientations against the gallery's;
  // each text after prefixA. Failures name the caller.
  void checkProbeShape(const MinimalGraph& probeA, const char* prefixA,
                       std::source_location whereA = std::source_location::current()) const;

  double byteSimOffsetM = 0;
  double byteSimDivisorM = 1;
  std::vector<GalleryEntry> galleryM;
  std::map<KQuint64, std::vector<KQuint32>> personIndexM;
  std::map<KQuint64, KQuint32> imageIndexM;
  std::vector<BestMatch> bestMatchesM;
  KQuint32 nNodesM = 0;
  KQuint32 nFrequenciesM = 0;
  KQuint32 nOrientationsM = 0;
  int dataTypeM = 0;
  KQuint32 featureNormTypeM = 0;
  KQint32 numberOfBestMatchesM = -1;
  bool useSubspaceProjectionM = true;
  bool useScoreMappingM = true;
  std::unique_ptr<SubspaceTransform> subspaceTransformM;
  std::unique_ptr<GraphSim> graphSimM;
};

}  // namespace kqegm
