// "createPromatSelector": sets of projection matrices (selector matrix,
// standard and rearranged projections, sfm and pmn files) loaded into a
// selector registered under an id. "createPromatNormalization": a
// normalisation of graph similarities against reference sets, registered
// under an id.
#pragma once

#include "Command/CreateObject.h"

#include <string>
#include <vector>

namespace kqcmd {

class CreatePromatSelector : public CreateObject {
public:
  explicit CreatePromatSelector(CommandData* dataA) : CreateObject(dataA) {}
  void init(const char** attributesA) override;
  float execute() override;

private:
  std::vector<std::string> pathList(const char* textA, std::string& errorA) const;
  std::vector<float> floatList(const char* textA, std::string& errorA) const;
  std::string checkCounts() const;

  std::string promatSelectorIdM;
  std::vector<std::string> selectorMatricesM;
  std::vector<float> selectorValuesM;
  std::vector<std::string> stdPromatsM;
  std::vector<std::string> rearrPromatsM;
  std::vector<std::string> sfmsM;
  std::vector<std::string> pmnsM;
  std::vector<float> stdNodeWeightsM;
  std::vector<float> rearrNodeWeightsM;
  bool debugM = false;
};

class CreatePromatNormalization : public CreateObject {
public:
  // The algorithm id that names none.
  static constexpr int noAlgorithmC = 255;

  explicit CreatePromatNormalization(CommandData* dataA) : CreateObject(dataA) {}
  void init(const char** attributesA) override;
  float execute() override;

private:
  std::string idM;
  std::vector<std::string> referenceSetsM;
  int algorithmM = noAlgorithmC;
};

}  // namespace kqcmd
