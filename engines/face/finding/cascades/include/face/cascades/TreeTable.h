#pragma once
// The detector tree's table file: the trained data of the thirteen nodes that
// are not mirror images (3,272 features, 3,416 vote rows, 111 thresholds).
// The mirrored nodes are built from their twins at load.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "face/cascades/CascadeTree.h"

namespace Calder {

// Stored nodes, in file order.
inline constexpr std::array<int32_t, 13> kStoredTreeNodes = {0, 1, 2, 3, 4, 5, 6, 7, 15, 16, 19, 20, 22};
inline constexpr int32_t kStoredTreeFeatures = 3272;
inline constexpr int32_t kStoredTreeVoteRows = 3416;
inline constexpr int32_t kStoredTreeThresholds = 111;

// Payload, node by node in kStoredTreeNodes order: i32 node, i32 stages; per
// stage: i32 features, i32 outputs, outputs x i32 thresholds; per feature:
// i32 class, x, y, width, height, size2, size3, then outputs x 32 i16 votes.
struct TreeTableData {
  std::vector<FeatureSpec> features;  // stored order; outputCount = the stage's
  std::vector<int16_t> votes;         // 32 per row, rows in feature order
  std::vector<int32_t> thresholds;    // stage by stage, per output
};

// Checks counts, classes, corners, sizes, outputs, ranges and the given
// values; throws TableError naming the file, the entry and the value.
TreeTableData ReadTreeTable(const std::string& name, std::span<const uint8_t> file);
std::vector<uint8_t> WriteTreeTable(const TreeTableData& data);

// Checks one feature's class and geometry; empty when sound, else the reason.
std::string CheckFeatureGeometry(const FeatureSpec& feature);

}  // namespace Calder
