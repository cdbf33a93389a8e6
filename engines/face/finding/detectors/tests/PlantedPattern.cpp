#include "PlantedPattern.h"

#include <cmath>
#include <cstdlib>

#include "DetectorFixtures.h"
#include "face/cascades/CascadeTables.h"
#include "face/detectors/PoseTree.h"
#include "face/detectors/RivetFacePoseFilter.h"

namespace Calder::fixtures {
namespace {

double Blob(double u, double v, double cu, double cv, double su, double sv) {
  return std::exp(-((u - cu) * (u - cu) / (2 * su * su) + (v - cv) * (v - cv) / (2 * sv * sv)));
}

// Grey level of the upright pattern at base-window point (u, v).
double Upright(double u, double v) {
  return 140 - 110 * Blob(u, v, 7.5, 9, 3, 3) - 110 * Blob(u, v, 15.5, 9, 3, 3) -
         80 * Blob(u, v, 11.5, 17.5, 4, 2) + 70 * Blob(u, v, 11.5, 2.5, 7, 2.5);
}

double Rolled(double u, double v, int32_t roll) {
  const double a = -roll * M_PI / 180, c = 11.5;
  const double du = u - c, dv = v - c;
  return Upright(c + du * std::cos(a) - dv * std::sin(a), c + du * std::sin(a) + dv * std::cos(a));
}

constexpr int32_t kRolls[3] = {30, 0, -30};  // roll classes 0, 1, 2
constexpr int32_t kNear = 4;  // bins either side that still vote for the pattern
constexpr int32_t kLeafNear = 3;  // the leaves tell the rolls apart
constexpr int16_t kFor = 2000, kAgainst = -2000;
constexpr int32_t kPassShare = 400;      // a stage passes above 400 x voters (60 % near)
constexpr int32_t kLeafPassShare = 400;

}  // namespace

void DrawPattern(std::vector<uint8_t>& image, int32_t width, int32_t height, int32_t cx, int32_t cy, int32_t size,
                 int32_t roll) {
  const int32_t x0 = cx - size / 2, y0 = cy - size / 2;
  for (int32_t y = std::max(0, y0); y < std::min(height, y0 + size); ++y)
    for (int32_t x = std::max(0, x0); x < std::min(width, x0 + size); ++x) {
      const double u = (x - x0 + 0.5) * 24.0 / size - 0.5, v = (y - y0 + 0.5) * 24.0 / size - 0.5;
      image[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
          static_cast<uint8_t>(std::clamp(std::lround(Rolled(u, v, roll)), 0L, 255L));
    }
}

TreeTableData PlantedTree() {
  TreeTableData data = ConstantVoteTree([](int32_t) { return kAgainst; });
  // Bins of every feature on the three rolled patterns in the base window.
  const auto tables = Build(data, ZeroChecks(1));
  std::vector<uint8_t> pattern[3];
  std::vector<uint32_t> sums[3];
  std::vector<uint64_t> squares[3];
  FeatureWindow windows[3];
  for (int r = 0; r < 3; ++r) {
    pattern[r].assign(576, 0);
    DrawPattern(pattern[r], 24, 24, 12, 12, 24, kRolls[r]);
    sums[r].resize(576);
    squares[r].resize(576);
    BuildIntegralImages(pattern[r].data(), 24, 24, sums[r].data(), squares[r].data());
    windows[r] = {sums[r].data(), 24, 1024, 1024, 0, 0, PatchNorm(sums[r].back(), squares[r].back())};
  }
  size_t feature = 0, row = 0, threshold = 0;
  for (const int32_t node : kStoredTreeNodes) {
    const auto stages = tables->NodeStages(node);
    const bool planted = node == kRootNode || node == 20 || node == 7 || node == 6;
    for (size_t s = 0; s < stages.size(); ++s) {
      const SCascadeStage& stage = stages[s];
      const bool branch = s + 1 == stages.size() && node >= kLeafCount;
      std::vector<int32_t> voters(static_cast<size_t>(stage.outputCount), 0);
      for (int32_t f = 0; f < stage.featureCount; ++f, ++feature) {
        int32_t bins[3];
        for (int r = 0; r < 3; ++r) bins[r] = stage.features[f]->ComputeBin(windows[r]);
        for (int32_t o = 0; o < stage.outputCount; ++o) {
          // Which rolls this row votes for.
          bool rolls[3] = {false, false, false};
          if (node == 7) rolls[1] = true;
          else if (node == 6) rolls[0] = true;
          else if (node == 20 && branch) rolls[o] = true;
          else if ((node == kRootNode && (!branch || o == 1)) || node == 20) rolls[0] = rolls[1] = rolls[2] = true;
          // A feature whose pattern bins all lie near the middle (a flat
          // response, as most of noise gives too) does not vote.
          bool informative = false;
          for (int r = 0; r < 3; ++r) informative = informative || (rolls[r] && std::abs(bins[r] - 16) > kNear);
          if (informative) ++voters[static_cast<size_t>(o)];
          for (int32_t b = 0; b < 32; ++b) {
            bool near = false;
            const int32_t reach = node < kLeafCount ? kLeafNear : kNear;
            for (int r = 0; r < 3; ++r) near = near || (rolls[r] && std::abs(b - bins[r]) <= reach);
            data.votes[row + 32 * static_cast<size_t>(o) + static_cast<size_t>(b)] =
                !informative ? int16_t{0} : near ? kFor : kAgainst;
          }
        }
        row += 32 * static_cast<size_t>(stage.outputCount);
      }
      for (int32_t o = 0; o < stage.outputCount; ++o, ++threshold)
        data.thresholds[threshold] =
            planted ? (node < kLeafCount ? kLeafPassShare : kPassShare) * voters[static_cast<size_t>(o)] - 1 : INT32_MAX;
    }
  }
  return data;
}

}  // namespace Calder::fixtures
