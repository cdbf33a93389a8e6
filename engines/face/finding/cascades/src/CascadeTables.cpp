#include "face/cascades/CascadeTables.h"

#include <dlfcn.h>

#include <cstdlib>

#include "face/cascades/TableFile.h"

namespace Calder {

std::unique_ptr<RivetFeature> MakeFeature(const FeatureSpec& f, const int16_t* table) {
  switch (f.featureClass) {
    case FeatureClass::kVertical2:
      return std::make_unique<RivetFeatureVertical2Adjacent>(f.x, f.y, f.width, f.height, f.size2, table, f.outputCount);
    case FeatureClass::kVertical3:
      return std::make_unique<RivetFeatureVertical3Adjacent>(f.x, f.y, f.width, f.height, f.size2, f.size3, table,
                                                             f.outputCount);
    case FeatureClass::kHorizontal2:
      return std::make_unique<RivetFeatureHorizontal2Adjacent>(f.x, f.y, f.width, f.height, f.size2, table,
                                                               f.outputCount);
    case FeatureClass::kHorizontal3:
      return std::make_unique<RivetFeatureHorizontal3Adjacent>(f.x, f.y, f.width, f.height, f.size2, f.size3, table,
                                                               f.outputCount);
    case FeatureClass::kCheckerboard:
      return std::make_unique<RivetFeature4Adjacent>(f.x, f.y, f.width, f.height, table, f.outputCount);
    case FeatureClass::kHorizontal2Mirrored:
      return std::make_unique<RivetFeatureHorizontal2AdjacentMrr>(f.x, f.y, f.width, f.height, f.size2, table,
                                                                  f.outputCount);
    case FeatureClass::kCheckerboardMirrored:
      return std::make_unique<RivetFeature4AdjacentMrr>(f.x, f.y, f.width, f.height, table, f.outputCount);
  }
  return nullptr;
}

// Where a stored stage's thresholds and each of its stored features' votes are.
struct CascadeTables::StoredStage {
  size_t threshold;
  size_t feature;  // index into data_.features
  std::vector<size_t> votes;
};

CascadeTables::StoredLayout CascadeTables::LocateStoredStages() const {
  StoredLayout stored;
  size_t threshold = 0, feature = 0, vote = 0;
  for (const int32_t node : kStoredTreeNodes) {
    const CascadeNodeShape& shape = NodeShape(node);
    for (size_t s = 0; s < shape.stageFeatures.size(); ++s) {
      StoredStage st{threshold, feature, {}};
      threshold += static_cast<size_t>(s + 1 == shape.stageFeatures.size() ? LastStageOutputs(node) : 1);
      for (int32_t i = 0; i < shape.stageFeatures[s]; ++i, ++feature) {
        st.votes.push_back(vote);
        vote += size_t{32} * static_cast<size_t>(data_.features[feature].outputCount);
      }
      stored[static_cast<size_t>(node)].push_back(std::move(st));
    }
  }
  return stored;
}

void CascadeTables::BuildStages(const StoredLayout& stored) {
  stages_.reserve(kStageCount);
  features_.reserve(kTreeFeatureCount);
  for (int32_t node = 0; node < kNodeCount; ++node) {
    const CascadeNodeShape& shape = NodeShape(node);
    const bool mirrored = IsMirroredNode(node);
    const auto& source = stored[static_cast<size_t>(mirrored ? shape.twin : node)];
    firstStage_[static_cast<size_t>(node)] = stages_.size();
    for (size_t s = 0; s < shape.stageFeatures.size(); ++s) {
      const StoredStage& st = source[s];
      stageFirstFeature_.push_back(features_.size());
      for (size_t i = 0; i < st.votes.size(); ++i) {
        const FeatureSpec& base = data_.features[st.feature + i];
        const FeatureSpec spec = mirrored ? MirrorFeature(base) : base;
        features_.push_back(MakeFeature(spec, data_.votes.data() + st.votes[i]));
        specs_.push_back(spec);
      }
      SCascadeStage stage;
      stage.nodeId = node;
      stage.featureCount = shape.stageFeatures[s];
      stage.thresholds = data_.thresholds.data() + st.threshold;
      stages_.push_back(stage);
    }
  }
}

void CascadeTables::LinkStages() {
  pointers_.reserve(features_.size());
  for (const auto& f : features_) pointers_.push_back(f.get());
  successors_.reserve(kStageCount);
  for (size_t k = 0; k < stages_.size(); ++k) {
    SCascadeStage& stage = stages_[k];
    stage.features = pointers_.data() + stageFirstFeature_[k];
    stage.outputCount = stage.features[0]->OutputCount();
    const CascadeNodeShape& shape = NodeShape(stage.nodeId);
    const bool last = k + 1 == stages_.size() || stages_[k + 1].nodeId != stage.nodeId;
    if (!last) {
      stage.successors = successors_.data() + successors_.size();
      stage.successorCount = 1;
      successors_.push_back(&stages_[k + 1]);
    } else if (!shape.children.empty()) {
      stage.successors = successors_.data() + successors_.size();
      stage.successorCount = static_cast<int32_t>(shape.children.size());
      for (int32_t child : shape.children) successors_.push_back(&stages_[firstStage_[static_cast<size_t>(child)]]);
    }
  }
}

CascadeTables::CascadeTables(TreeTableData data, LinearCheckData checks)
    : data_(std::move(data)), checks_(std::move(checks)), leafChecks_(LeafLinearChecks(checks_)) {
  BuildStages(LocateStoredStages());
  // Pointer arrays once every feature and stage exists.
  LinkStages();
}

std::span<const SCascadeStage> CascadeTables::NodeStages(int32_t node) const {
  return std::span<const SCascadeStage>(stages_).subspan(firstStage_[static_cast<size_t>(node)],
                                                         NodeShape(node).stageFeatures.size());
}

const FeatureSpec& CascadeTables::Spec(int32_t node, size_t stage, size_t feature) const {
  return specs_[stageFirstFeature_[firstStage_[static_cast<size_t>(node)] + stage] + feature];
}

std::unique_ptr<const CascadeTables> LoadCascadeTables(const std::string& directory, std::string* error) {
  TreeTableData tree;
  LinearCheckData checks;
  const bool loaded =
      LoadInstalledTable(
          directory, kTreeTableFile, "face detector tree table", false,
          [&](const std::string& path, std::span<const uint8_t> bytes) { tree = ReadTreeTable(path, bytes); }, error) &&
      LoadInstalledTable(
          directory, kLinearCheckFile, "face detector leaf check table", false,
          [&](const std::string& path, std::span<const uint8_t> bytes) { checks = ReadLinearChecks(path, bytes); },
          error);
  if (!loaded) return nullptr;
  try {
    return std::make_unique<const CascadeTables>(std::move(tree), std::move(checks));
  } catch (const std::bad_alloc&) {
    if (error) *error = "face detector tree in " + directory + ": out of memory";
  }
  return nullptr;
}

std::string CascadeTableDirectory() {
  if (const char* env = std::getenv("CLDVOLTRA_TABLES"); env && *env) return env;
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&CascadeTableDirectory), &info) != 0 && info.dli_fname) {
    std::string file = info.dli_fname;
    const size_t slash = file.rfind('/');
    return (slash == std::string::npos ? std::string(".") : file.substr(0, slash)) + "/cascades";
  }
  return "cascades";
}

}  // namespace Calder
