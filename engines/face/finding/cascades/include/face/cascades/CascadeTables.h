#pragma once
// The detector tree in memory: feature objects, stage records and links,
// built once from a tree table (the mirrored nodes from their twins) and
// read-only afterwards, shared by every finder of the process.
#include <array>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "face/cascades/CascadeTree.h"
#include "face/cascades/LinearChecks.h"
#include "face/cascades/RivetFeature.h"
#include "face/cascades/TreeTable.h"

namespace Calder {

// Feature object of the spec's class reading `table` (outputCount rows).
std::unique_ptr<RivetFeature> MakeFeature(const FeatureSpec& spec, const int16_t* table);

class CascadeTables {
 public:
  // `data` and `checks` as ReadTreeTable and ReadLinearChecks return them.
  CascadeTables(TreeTableData data, LinearCheckData checks);
  CascadeTables(const CascadeTables&) = delete;
  CascadeTables& operator=(const CascadeTables&) = delete;

  const SCascadeStage* Root() const { return &stages_[firstStage_[kRootNode]]; }
  // The stages of one node's chain, first stage first.
  std::span<const SCascadeStage> NodeStages(int32_t node) const;
  std::span<const SCascadeStage> AllStages() const { return stages_; }
  size_t FeatureCount() const { return features_.size(); }
  // Spec the feature at this position of a node was built from.
  const FeatureSpec& Spec(int32_t node, size_t stage, size_t feature) const;
  // The check applied after leaf k's chain, k = 0..14.
  const std::array<LinearCheck, kLeafCount>& LeafChecks() const { return leafChecks_; }

 private:
  struct StoredStage;
  using StoredLayout = std::array<std::vector<StoredStage>, kNodeCount>;
  StoredLayout LocateStoredStages() const;
  // Builds every node's stages and features, a mirrored node's from its
  // twin's stored ones.
  void BuildStages(const StoredLayout& stored);
  // Points each stage at its features and its successors.
  void LinkStages();

  TreeTableData data_;
  LinearCheckData checks_;
  std::array<LinearCheck, kLeafCount> leafChecks_;
  std::vector<std::unique_ptr<RivetFeature>> features_;
  std::vector<FeatureSpec> specs_;              // parallel to features_
  std::vector<const RivetFeature*> pointers_;   // stage by stage
  std::vector<SCascadeStage> stages_;
  std::vector<const SCascadeStage*> successors_;
  std::array<size_t, kNodeCount> firstStage_{};
  std::vector<size_t> stageFirstFeature_;       // per stage, index into features_
};

inline constexpr const char* kTreeTableFile = "tree.cvtb";
inline constexpr const char* kLinearCheckFile = "checks.cvtb";

// Reads and builds the tree and its leaf checks from `directory`/tree.cvtb
// and checks.cvtb. On failure returns null and sets `error`: "not available:
// ..." when a file is missing, the reader's reason otherwise.
std::unique_ptr<const CascadeTables> LoadCascadeTables(const std::string& directory, std::string* error);

// The folder searched for tables: CLDVOLTRA_TABLES when set, else
// "cascades" beside the library holding this code.
std::string CascadeTableDirectory();


}  // namespace Calder
