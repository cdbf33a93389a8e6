#include "face/cascades/CascadeTree.h"

#include <numeric>

namespace Calder {
namespace {

constexpr int32_t kRootStages[] = {4, 8, 12};
constexpr int32_t kSideStages[] = {12, 16, 16};
constexpr int32_t kFrontStages[] = {12, 16, 16, 20, 20};
constexpr int32_t kBranchStages[] = {16, 16};
constexpr int32_t kOuterLeafStages[] = {16, 20, 20, 24, 28, 32, 36, 40, 44, 52};
constexpr int32_t kMiddleLeafStages[] = {16, 20, 24, 28, 32, 36, 40, 44, 48, 52};
constexpr int32_t kLongLeafStages[] = {16, 20, 24, 28, 32, 36, 40, 44, 48, 52, 56, 60};
constexpr int32_t kNearFrontStages[] = {20, 20, 24, 28, 32, 36, 40, 44, 48, 52, 56, 60};
constexpr int32_t kFrontLeafStages[] = {20, 20, 24, 28, 32, 36, 40, 44, 48, 52, 56, 60, 64};

constexpr int32_t kChildren22[] = {19, 20, 21};
constexpr int32_t kChildren19[] = {16, 15};
constexpr int32_t kChildren20[] = {6, 7, 8};
constexpr int32_t kChildren21[] = {17, 18};
constexpr int32_t kChildren15[] = {0, 1, 2};
constexpr int32_t kChildren16[] = {3, 4, 5};
constexpr int32_t kChildren17[] = {11, 10, 9};
constexpr int32_t kChildren18[] = {14, 13, 12};

using Counts = std::array<int32_t, 5>;
constexpr Counts kLeafCounts[kLeafCount] = {
    {81, 83, 83, 52, 13}, {82, 92, 82, 51, 5},  {97, 75, 88, 43, 9},    {72, 92, 73, 75, 28},
    {90, 151, 110, 94, 11}, {85, 110, 76, 53, 16}, {89, 163, 71, 112, 25}, {105, 184, 100, 118, 17},
};

const CascadeNodeShape kShapes[kNodeCount] = {
    {0, kOuterLeafStages, {}, 14, kLeafCounts[0]},
    {1, kOuterLeafStages, {}, 13, kLeafCounts[1]},
    {2, kOuterLeafStages, {}, 12, kLeafCounts[2]},
    {3, kMiddleLeafStages, {}, 11, kLeafCounts[3]},
    {4, kLongLeafStages, {}, 10, kLeafCounts[4]},
    {5, kMiddleLeafStages, {}, 9, kLeafCounts[5]},
    {6, kNearFrontStages, {}, 8, kLeafCounts[6]},
    {7, kFrontLeafStages, {}, kNoTwin, kLeafCounts[7]},
    {8, kNearFrontStages, {}, 6, kLeafCounts[6]},
    {9, kMiddleLeafStages, {}, 5, kLeafCounts[5]},
    {10, kLongLeafStages, {}, 4, kLeafCounts[4]},
    {11, kMiddleLeafStages, {}, 3, kLeafCounts[3]},
    {12, kOuterLeafStages, {}, 2, kLeafCounts[2]},
    {13, kOuterLeafStages, {}, 1, kLeafCounts[1]},
    {14, kOuterLeafStages, {}, 0, kLeafCounts[0]},
    {15, kBranchStages, kChildren15, 18, {6, 10, 10, 5, 1}},
    {16, kBranchStages, kChildren16, 17, {6, 8, 8, 7, 3}},
    {17, kBranchStages, kChildren17, 16, {6, 8, 8, 7, 3}},
    {18, kBranchStages, kChildren18, 15, {6, 10, 10, 5, 1}},
    {19, kSideStages, kChildren19, 21, {10, 13, 12, 8, 1}},
    {20, kFrontStages, kChildren20, kNoTwin, {13, 21, 24, 24, 2}},
    {21, kSideStages, kChildren21, 19, {10, 13, 12, 8, 1}},
    {22, kRootStages, kChildren22, kNoTwin, {8, 4, 5, 5, 2}},
};

constexpr int32_t kThresholds22[] = {-1756, -2114, -2114, -2329, -1863};
constexpr int32_t kThresholds19[] = {-2042, -2114, -2329, -2114};
constexpr int32_t kThresholds20[] = {-2186, -2401, -2329, -2258, -3118, -2652, -3082};
constexpr int32_t kThresholds15[] = {-2508, -2759, -2795, -2903};
constexpr int32_t kThresholds16[] = {-2616, -2723, -3046, -2616};

}  // namespace

const CascadeNodeShape& NodeShape(int32_t node) { return kShapes[node]; }

int32_t LastStageOutputs(int32_t node) {
  const auto& children = kShapes[node].children;
  return children.empty() ? 1 : static_cast<int32_t>(children.size());
}

bool IsMirroredNode(int32_t node) { return (node >= 8 && node <= 14) || node == 17 || node == 18 || node == 21; }

int32_t NodeFeatureCount(int32_t node) {
  const auto& s = kShapes[node].stageFeatures;
  return std::accumulate(s.begin(), s.end(), 0);
}

FeatureSpec MirrorFeature(const FeatureSpec& f) {
  FeatureSpec m = f;
  switch (f.featureClass) {
    case FeatureClass::kVertical2:
    case FeatureClass::kVertical3:
      m.x = 22 - f.x + f.width;
      break;
    case FeatureClass::kHorizontal2:
    case FeatureClass::kHorizontal2Mirrored:
      m.featureClass = f.featureClass == FeatureClass::kHorizontal2 ? FeatureClass::kHorizontal2Mirrored
                                                                     : FeatureClass::kHorizontal2;
      m.x = 22 - f.x;
      m.width = f.size2;
      m.size2 = f.width;
      break;
    case FeatureClass::kHorizontal3:
      m.x = 22 - f.x - f.size2;
      m.width = f.size3;
      m.size3 = f.width;
      break;
    case FeatureClass::kCheckerboard:
    case FeatureClass::kCheckerboardMirrored:
      m.featureClass = f.featureClass == FeatureClass::kCheckerboard ? FeatureClass::kCheckerboardMirrored
                                                                      : FeatureClass::kCheckerboard;
      m.x = 22 - f.x;
      break;
  }
  return m;
}

namespace given {
std::span<const int32_t> InnerThresholds(int32_t node) {
  switch (node) {
    case 22: return kThresholds22;
    case 19: case 21: return kThresholds19;
    case 20: return kThresholds20;
    case 15: case 18: return kThresholds15;
    case 16: case 17: return kThresholds16;
    default: return {};
  }
}
}  // namespace given

}  // namespace Calder
