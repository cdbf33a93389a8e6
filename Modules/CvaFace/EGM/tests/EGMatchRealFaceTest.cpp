// The matcher on a real face: a 48-node graph takes its absPhase jets from
// one 256 x 256 crop of the shared sample photo and is matched on crops
// shifted and scaled by known amounts.
#include "EGM/EGMatch.h"

#include "EGM/MatchGraph2D.h"
#include "Feature/SharedBuffer.h"
#include "EGMatchFaceCrops.h"
#include "Feature/FeatureImage.h"
#include "Feature/GaborTransform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>

namespace {

using namespace kqegm;
using egmtest::FaceCrops;
using Point = wtimg::Point2DT<int>;

// Share of nodes within one position of where the content put them.
double shareWithinOne(const std::vector<Point>& foundA, const std::vector<Point>& expectedA) {
  // Counts nodes, not axes: x and y must both be within 1 for a node to score.
  int near = 0;
  for (std::size_t i = 0; i < foundA.size(); ++i)
    near += std::abs(foundA[i].x - expectedA[i].x) <= 1 && std::abs(foundA[i].y - expectedA[i].y) <= 1;
  // Needs at least one node, and expectedA as long as foundA. With the 48 face nodes a share of
  // 0.9 takes 44 of them, as 43 / 48 is 0.896.
  return double(near) / double(foundA.size());
}

// Moves points the way crop() moves content: a positive offset goes right and down in the crop.
std::vector<Point> shifted(const std::vector<Point>& pointsA, Point byA) {
  std::vector<Point> out;
  for (const Point& p : pointsA) out.push_back({p.x + byA.x, p.y + byA.y});
  return out;
}

class EGMatchRealFace : public ::testing::Test {
protected:
  void SetUp() override {
    // Must come before FaceCrops is built, whose constructor throws when the photo cannot be
    // loaded.
    SKIP_WITHOUT_SAMPLE_DATA(FaceCrops::photoPath());
    crops = std::make_unique<FaceCrops>();
    // Features of the unshifted crop, the one place the graph's jets come from.
    base = crops->features(crops->crop({0, 0}, 1.0));
  }
  // A new graph at each call, because the moves change node positions and pose in the graph
  // itself.
  std::unique_ptr<MatchGraph2D> faceGraph() const { return crops->graph(*base); }

  std::unique_ptr<FaceCrops> crops;
  std::unique_ptr<kqfea::FeatureImage> base;
};

TEST_F(EGMatchRealFace, GlobalThenLocalMovesFindShiftedFaces) {
  // Offsets of both signs, up to 20 positions, including no shift at all.
  for (const Point offset : {Point{0, 0}, Point{5, -3}, Point{-11, 7}, Point{16, -12}, Point{-20, -18}}) {
    auto features = crops->features(crops->crop(offset, 1.0));
    auto graph = faceGraph();
    EGMatch matcher;
    matcher.setFeatureImage(features.get());
    matcher.setGraph(graph.get(), nullptr);
    GlobalMoveParams global;
    matcher.globalMove(&global);
    EXPECT_LE(std::abs(graph->bestTranslation().x - offset.x), 1) << offset.x << "," << offset.y;
    EXPECT_LE(std::abs(graph->bestTranslation().y - offset.y), 1) << offset.x << "," << offset.y;
    LocalMoveParams local;
    // The global move may be one position off, so the nodes get a small range of 2 each way to
    // settle.
    local.distanceXM = local.distanceYM = 2;
    matcher.localMove(&local);
    const double share = shareWithinOne(graph->nodePosVec(), shifted(FaceCrops::nodes(), offset));
    EXPECT_GE(share, 0.9) << offset.x << "," << offset.y;
    std::printf("offset (%d, %d): global move (%.0f, %.0f), within 1 after the local move %.3f\n", offset.x, offset.y,
                graph->bestTranslation().x, graph->bestTranslation().y, share);
  }
}

TEST_F(EGMatchRealFace, DisparityLocalMoveClosesATwoPositionOffset) {
  for (const Point offset : {Point{2, 2}, Point{-2, 2}, Point{2, -1}}) {
    auto features = crops->features(crops->crop(offset, 1.0));
    // Both disparity similarities start from the same offset, each with its own focus and a new
    // graph.
    for (KQint32 dispSim : {KQint32(3), KQint32(2)}) {
      auto graph = faceGraph();
      EGMatch matcher;
      matcher.setFeatureImage(features.get());
      matcher.setGraph(graph.get(), nullptr);
      DispLocalMoveParams p;
      p.simFcnIdM = 0;
      p.dispSimFcnIdM = dispSim;
      p.focusM = dispSim == 3 ? 1 : 4;
      matcher.disparityLocalMove(&p);
      const double share = shareWithinOne(graph->nodePosVec(), shifted(FaceCrops::nodes(), offset));
      EXPECT_GE(share, 0.9) << "similarity " << dispSim << " offset " << offset.x << "," << offset.y;
      std::printf("offset (%d, %d), disparity similarity %d: within 1 %.3f\n", offset.x, offset.y, dispSim, share);
    }
  }
}

TEST_F(EGMatchRealFace, ScaleMovesFindAResampledFace) {
  auto features = crops->features(crops->crop({0, 0}, 1.1f));
  auto graph = faceGraph();
  EGMatch matcher;
  matcher.setFeatureImage(features.get());
  matcher.setGraph(graph.get(), nullptr);
  ScaleMoveParams scale;
  // Trial scales run 0.9, 0.95, ... 1.2, so the true 1.1 lies on the search grid. The check allows
  // one step either way.
  scale.minScaleXM = 0.9f;
  scale.maxScaleXM = 1.2f;
  scale.stepWidthXM = 0.05f;
  scale.distanceXM = scale.distanceYM = 6;
  matcher.scaleMove(&scale);
  EXPECT_NEAR(graph->xScale(), 1.1, 0.05 + 1e-6);
  // Kept for the messages below, since the next moves overwrite the graph's scale.
  const float afterSearch = graph->xScale();
  // Each round starts from the pose the one before left. The bound afterwards, 0.03, is tighter
  // than the search's step of 0.05, so the refinement has to hold or improve the result.
  for (int round = 0; round < 3; ++round) {
    DispScaleMoveParams p;
    p.simFcnIdM = 0;
    p.dispSimFcnIdM = 3;
    p.focusM = 1;
    matcher.disparityScaleMove(&p);
  }
  EXPECT_NEAR(graph->xScale(), 1.1, 0.03) << "after the scale search " << afterSearch;
  EXPECT_NEAR(graph->yScale(), 1.1, 0.03);
  std::printf("resampled 1.1: scale move %.4f, disparity scale moves %.4f x %.4f\n", afterSearch, graph->xScale(),
              graph->yScale());
}

}  // namespace
