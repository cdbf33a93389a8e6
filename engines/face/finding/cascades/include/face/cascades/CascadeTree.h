#pragma once
// The fixed shape of the face finder's detector tree: 23 nodes (leaves 0..14
// are the pose classes, 15..22 inner nodes, 22 the root), each a chain of
// boosted stages; the mirror twins; the stage record; and the values of the
// trained tables that are fixed independently of any training run.
#include <array>
#include <cstdint>
#include <span>

namespace Calder {

class RivetFeature;

// One stage of a node's chain.
struct SCascadeStage {
  int32_t nodeId = 0;
  int32_t successorCount = 0;
  const SCascadeStage* const* successors = nullptr;
  int32_t featureCount = 0;
  const RivetFeature* const* features = nullptr;
  const int32_t* thresholds = nullptr;
  int32_t outputCount = 0;
};

inline constexpr int32_t kNodeCount = 23;
inline constexpr int32_t kLeafCount = 15;
inline constexpr int32_t kRootNode = 22;
inline constexpr int32_t kNoTwin = -1;
inline constexpr int32_t kStageCount = 183;
inline constexpr int32_t kTreeFeatureCount = 5912;

// Feature classes in the order V2, V3, H2, H3, 4A, then the mirrored H2 and 4A.
enum class FeatureClass : int32_t {
  kVertical2 = 0,
  kVertical3 = 1,
  kHorizontal2 = 2,
  kHorizontal3 = 3,
  kCheckerboard = 4,
  kHorizontal2Mirrored = 5,
  kCheckerboardMirrored = 6,
};
inline constexpr int32_t kFeatureClassCount = 7;

struct CascadeNodeShape {
  int32_t node;
  std::span<const int32_t> stageFeatures;  // features per stage, first stage first
  std::span<const int32_t> children;       // in output order; empty for a leaf
  int32_t twin;                            // kNoTwin when the node has none
  // Features of each unmirrored class V2, V3, H2, H3, 4A in the whole node;
  // a mirrored node counts its mirrored H2 and 4A in the H2 and 4A places.
  std::array<int32_t, 5> classCounts;
};

// Shape of node 0..22.
const CascadeNodeShape& NodeShape(int32_t node);
// Outputs of a node's last stage: its child count, or 1 for a leaf.
int32_t LastStageOutputs(int32_t node);
// True for the ten nodes built as mirror images of their twins.
bool IsMirroredNode(int32_t node);
// Features of the node in all its stages.
int32_t NodeFeatureCount(int32_t node);

// Position and sizes of one feature in the base window.
struct FeatureSpec {
  FeatureClass featureClass = FeatureClass::kVertical2;
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t size2 = 0;  // 0 for the checkerboards
  int32_t size3 = 0;  // 0 but for the three-rectangle classes
  int32_t outputCount = 1;

  bool operator==(const FeatureSpec&) const = default;
};

// Left-right mirror in the 24-pixel-wide window (corner column i -> 22 - i).
FeatureSpec MirrorFeature(const FeatureSpec& feature);

// Trained values fixed independently of the rest of the tables.
namespace given {
// Inner-node thresholds, stages in order, per-output values of the last stage
// last; twins share them.
std::span<const int32_t> InnerThresholds(int32_t node);
inline constexpr std::array<int32_t, 13> kLeaf7Thresholds = {-3082, -2688, -2903, -3046, -2831, -2186, -2437,
                                                             -2365, -2401, -2616, -2329, -2472, -2258};
inline constexpr FeatureSpec kLeaf6FirstFeature = {FeatureClass::kVertical3, 18, 10, 2, 2, 1, 4, 1};
// The root's first stage.
inline constexpr std::array<FeatureSpec, 4> kRootFirstFeatures = {{
    {FeatureClass::kVertical2, 18, 10, 16, 8, 8, 0, 1},
    {FeatureClass::kVertical2, 17, 15, 16, 4, 4, 0, 1},
    {FeatureClass::kVertical2, 18, 18, 16, 4, 4, 0, 1},
    {FeatureClass::kHorizontal2, 14, 22, 4, 16, 4, 0, 1},
}};
inline constexpr std::array<int16_t, 32> kLeaf6FirstRow = {
    0,     0,     -562,  -433,  261,   172,   -128,  -1195, -926, -942, -1231, -1106, -1186, -1086, -1000, -1232,
    -787,  -167,  181,   492,   849,   1143,  1594,  1781,  1887, 1911, 2121,  2253,  1875,  1587,  1925,  1042};
inline constexpr int32_t kLeafThresholdMin = -3189;
inline constexpr int32_t kLeafThresholdMax = -2078;
inline constexpr int32_t kVoteMin = -4839;
inline constexpr int32_t kVoteMax = 3120;
}  // namespace given

}  // namespace Calder
