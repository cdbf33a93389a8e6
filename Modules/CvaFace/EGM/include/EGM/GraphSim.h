// Similarity of a probe and a gallery graph of the same layout, and the
// sigmoid that maps a raw similarity onto 0..1. The base keeps the node and
// section weights read from the INI file. calculateSim and mapScore only
// read: one object may score from several threads; init and the setters
// must not run meanwhile.
#pragma once

#include "core/KQtypes.h"

#include <source_location>
#include <string>
#include <vector>

namespace kqutl {
class IniFile;
}

namespace kqegm {

class MinimalGraph;

class GraphSim {
public:
  enum SimFcnId { dotProductC = 0, absDiffSumC = 1, xorSumC = 2 };

  // "dotproduct" 0, "absdiffsum" 1, "xorsum" 2 in any case; any other name
  // warns and gives 0.
  static SimFcnId getSimFcnId(std::string nameA);

  virtual ~GraphSim();
  virtual SimFcnId type() const = 0;
  // Block SimilarityFunction: use_node_weights, use_score_mapping and, with
  // node weights, the sections and weights; kqxcp::Exception for a missing
  // or inconsistent key.
  virtual void init(const kqutl::IniFile& iniA);
  virtual double calculateSim(const MinimalGraph& probeA, const MinimalGraph& galleryA) const = 0;
  virtual double mapScore(double xA) const = 0;

  bool useNodeWeights() const { return useNodeWeightsM; }
  void setUseNodeWeights(bool onA) { useNodeWeightsM = onA; }
  KQuint32 nNodeWeights() const { return static_cast<KQuint32>(nodeWeightsM.size()); }
  std::vector<float> nodeWeightsVec() const { return nodeWeightsM; }
  // Replaces the node weights only; the section sums stay.
  void setNodeWeightsVec(const std::vector<float>& weightsA) { nodeWeightsM = weightsA; }
  bool useScoreMapping() const { return useScoreMappingM; }

protected:
  GraphSim() = default;
  GraphSim(const GraphSim&) = default;
  GraphSim& operator=(const GraphSim&) = default;

  // Values covered by the sections; kqxcp::Exception naming the caller when
  // they or the node weights reach beyond valueCountA values.
  std::size_t checkSections(std::size_t valueCountA,
                            std::source_location whereA = std::source_location::current()) const;

  bool useNodeWeightsM = false;
  KQuint32 nFeatureSectionsM = 0;
  std::vector<KQuint32> nSectionBlocksM;
  std::vector<KQuint32> sectionBlockSizesM;
  std::vector<float> sectionWeightsM;
  float sectionWeightSumM = 0;
  bool useScoreMappingM = false;
  std::vector<float> nodeWeightsM;
  std::vector<float> nodeWeightSumsM;
};

// The sigmoid of a similarity function: (atan((x - center) * magnitude) / pi
// + 0.5 - lower) / range, so that 0 maps to 0 and 1 to 1.
class SimilarityMapping {
public:
  SimilarityMapping();
  SimilarityMapping(double centerA, double magnitudeA);
  // Block MappingParameter: center and magnitude, defaults when missing.
  void init(const kqutl::IniFile& iniA);
  double map(double xA) const;
  double center() const { return centerM; }
  double magnitude() const { return magnitudeM; }

private:
  void computeEnds();

  double centerM;
  double magnitudeM;
  double lowerM = 0;
  double upperM = 0;
  double rangeM = 0;
};

// Normalisation of a score by the projection-matrix statistics both graphs
// carry, to the configured standard deviation and mean.
class ProMatNormalisation {
public:
  // Block MappingParameter: useProMatNorm and, when on, proMatNormStdDev and
  // proMatNormMu (required; kqxcp::Exception naming the caller).
  void init(const kqutl::IniFile& iniA, std::source_location whereA = std::source_location::current());
  bool on() const { return onM; }
  // kqxcp::Exception "data type of graph not handled" for a graph without
  // statistics, an index outside the other graph's arrays or a spread that
  // is not positive and finite, naming the caller and carrying revisionA.
  float apply(float scoreA, const MinimalGraph& probeA, const MinimalGraph& galleryA, const char* revisionA,
              std::source_location whereA = std::source_location::current()) const;

private:
  bool onM = false;
  float stdDevM = -1;
  float meanM = -666;
};

}  // namespace kqegm
