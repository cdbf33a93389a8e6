// New graphs of the registry made from existing ones: a match graph from a
// float graph, frequency levels of two graphs merged, feature values
// regrouped by node sections, and a graph reduced to chosen nodes. Each
// builds its result before it replaces anything under the result id, so a
// result id may name the source.
#pragma once

#include "FaceCommands/ProcessingCommand.h"

#include <map>
#include <string>
#include <vector>

namespace kqcmd {

class ConvertToMatchGraph : public ProcessingCommand {
public:
  explicit ConvertToMatchGraph(CommandData* dataA) : ProcessingCommand(dataA, "ConvertToMatchGraph") {}
  float execute() override;

protected:
  // Takes every name: unknown ones are skipped.
  bool readAttribute(const std::string& nameA, const char* valueA) override;

private:
  std::string graphIdM, destGraphIdM;
};

// Appends the frequency levels of a second graph to each node of the first.
class MergeGraph : public ProcessingCommand {
public:
  enum Method : int { noneC = 0, addNodesC = 1, addFrequenciesC = 2, addOrientationsC = 3 };

  explicit MergeGraph(CommandData* dataA) : ProcessingCommand(dataA, "MergeGraph") {}
  float execute() override;

protected:
  bool readAttribute(const std::string& nameA, const char* valueA) override;
  void checkAttributes() override;

private:
  std::string graphIdM, byGraphIdM;
  int methodM = noneC;
};

// Regroups a float graph's feature values by node sections: level, orientation
// and section major (method 1), or the sections' nodes first (method 2).
class RearrangeFeatures : public ProcessingCommand {
public:
  explicit RearrangeFeatures(CommandData* dataA) : ProcessingCommand(dataA, "RearrangeFeatures") {}
  float execute() override;

protected:
  bool readAttribute(const std::string& nameA, const char* valueA) override;
  void checkAttributes() override;

private:
  float run();

  std::string srcGraphIdM, destGraphIdM;
  int nFrequenciesDstM = 0, rearrangeMethodM = 0;
  bool sectionsGivenM = false;
  std::map<unsigned, std::vector<unsigned>> sectionsM;
  unsigned nSectionsM = 0, nodesPerSectionM = 0;
};

// A float or match graph reduced to a list of its nodes, in list order.
class ReduceTemplate : public ProcessingCommand {
public:
  explicit ReduceTemplate(CommandData* dataA) : ProcessingCommand(dataA, "ReduceTemplate") {}
  float execute() override;

protected:
  // Takes every name: unknown ones are skipped.
  bool readAttribute(const std::string& nameA, const char* valueA) override;
  void checkAttributes() override;

private:
  float run();

  std::string inputTemplateIdM, outputTemplateIdM;
  std::vector<int> nodeIndicesM;
};

}  // namespace kqcmd
