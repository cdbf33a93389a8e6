// New graphs of the registry made from existing ones: a match graph from a
// float graph, frequency levels of two graphs merged, feature values
// regrouped by node sections, and a graph reduced to chosen nodes. Each
// builds its result before it replaces anything under the result id, so a
// result id may name the source.
#pragma once

#include "FaceCommands/AttributeTable.h"
#include "FaceCommands/ProcessingCommand.h"

#include <map>
#include <string>
#include <vector>

namespace kqcmd {

class ConvertToMatchGraph : public TableCommand<ConvertToMatchGraph> {
public:
  static std::span<const Attribute<ConvertToMatchGraph>> attributes();
  static constexpr bool unknownNamesIgnoredC = true;
  explicit ConvertToMatchGraph(CommandData* dataA) : TableCommand(dataA, "ConvertToMatchGraph") {}
  float execute() override;

protected:
  // Takes every name: unknown ones are skipped.

private:
  std::string graphIdM, destGraphIdM;
};

// Appends the frequency levels of a second graph to each node of the first.
class MergeGraph : public TableCommand<MergeGraph> {
public:
  static std::span<const Attribute<MergeGraph>> attributes();
  enum Method : int { noneC = 0, addNodesC = 1, addFrequenciesC = 2, addOrientationsC = 3 };

  explicit MergeGraph(CommandData* dataA) : TableCommand(dataA, "MergeGraph") {}
  float execute() override;

private:
  void readMethod(const char* valueA);
  std::string graphIdM, byGraphIdM;
  int methodM = noneC;
};

// Regroups a float graph's feature values by node sections: level, orientation
// and section major (method 1), or the sections' nodes first (method 2).
class RearrangeFeatures : public TableCommand<RearrangeFeatures> {
public:
  static std::span<const Attribute<RearrangeFeatures>> attributes();
  explicit RearrangeFeatures(CommandData* dataA) : TableCommand(dataA, "RearrangeFeatures") {}
  float execute() override;

protected:
  void checkAttributes() override;

private:
  void readNodeIndexSectionDefinitions(const char* valueA);
  float run();

  std::string srcGraphIdM, destGraphIdM;
  int nFrequenciesDstM = 0, rearrangeMethodM = 0;
  bool sectionsGivenM = false;
  std::map<unsigned, std::vector<unsigned>> sectionsM;
  unsigned nSectionsM = 0, nodesPerSectionM = 0;
};

// A float or match graph reduced to a list of its nodes, in list order.
class ReduceTemplate : public TableCommand<ReduceTemplate> {
public:
  static std::span<const Attribute<ReduceTemplate>> attributes();
  static constexpr bool unknownNamesIgnoredC = true;
  explicit ReduceTemplate(CommandData* dataA) : TableCommand(dataA, "ReduceTemplate") {}
  float execute() override;

protected:
  // Takes every name: unknown ones are skipped.
  void checkAttributes() override;

private:
  void readNodeIndex(const char* valueA);
  float run();

  std::string inputTemplateIdM, outputTemplateIdM;
  std::vector<int> nodeIndicesM;
};

}  // namespace kqcmd
