#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "DrawnHead.h"
#include "FinderFixtures.h"
#include "PlantedPattern.h"
#include "SyntheticTables.h"
#include "face/finding/KernelLevel.h"

namespace Calder {
namespace {

struct PlantedFace {
  int32_t cx, cy, size, roll;
};

// Three planted patterns of sides 160, 80 (rolled 30 degrees) and 40, each
// inside a drawn head outline, in a 640 x 480 noise image.
const std::vector<PlantedFace> kFaces = {{170, 220, 160, 0}, {440, 150, 80, 30}, {520, 380, 40, 0}};

std::vector<uint8_t> Scene() {
  auto image = fixtures::NoiseImage(640, 480, 21, 60, 100);
  uint32_t seed = 1;
  for (const PlantedFace& f : kFaces) DrawHead(image, 640, 480, f.cx, f.cy, f.size * 0.72, seed++);
  for (const PlantedFace& f : kFaces) fixtures::DrawPattern(image, 640, 480, f.cx, f.cy, f.size, f.roll);
  return image;
}

// The planted set of the detector tests, its quick check planted.
fixtures::OwnedTables PlantedTables() {
  fixtures::OwnedTables t;
  t.tree = fixtures::Build(fixtures::PlantedTree(), fixtures::ZeroChecks(1));
  t.nets = std::make_unique<WindowNetworks>(fixtures::PlantedNets());
  t.yaw = std::make_unique<YawSet>(fixtures::PlantedYawSet(0));
  t.nested = std::make_unique<NestedSet>();
  CDetectDornInt probe(*t.tree, *t.nets, *t.yaw);
  fixtures::PlantQuickCheck(*t.yaw, probe);
  return t;
}

// The pose-tolerant whole-image search: GeneralFace with every yaw allowed,
// so that the pose filter's scan (which knows all three rolls) supplies the
// candidates; three faces wanted, from the pose filter as well.
void PoseTolerantGeneralFace(CDornFinderInt& f) {
  f.SetMode(3);
  f.yawDisabled = 0;
  f.minYaw90 = 180;
  f.maxYaw90 = 0;
  f.confidenceThreshold = 922;
  f.stepX = f.stepY = 2;
  f.maxFacesToFind = 3;
  f.PoseFilter().facesWanted = 3;
  // Without trained landmark networks the eye finder places the eyes of
  // these drawings off their marks and the aligned box moves with them; the
  // detector's rectangles are kept.
  f.landmarksFindingMode = 0;
}

using Snapshot = std::vector<std::array<int32_t, 7>>;
Snapshot Candidates(const CDornFinderInt& f, int32_t n) {
  Snapshot s;
  for (int32_t i = 0; i < n; ++i) {
    const PositionDorn& c = f.candidates[static_cast<size_t>(i)];
    s.push_back({c.rect.left, c.rect.top, c.rect.right, c.rect.bottom, c.pose.roll, c.scoreSum, c.checkFaceScore});
  }
  return s;
}

TEST(PlantedFinderTest, ThreePlantedFacesFoundAtTheirPlacesInOrderByEitherConstructionForm) {
  const auto tables = PlantedTables();
  const auto image = Scene();
  AdjustSimdLevel();
  CDornFinderInt exported(tables.Set());
  CDornFinderInt plain(tables.Set(), PlainKernels{});
  Snapshot results[2];
  int32_t form = 0;
  for (CDornFinderInt* f : {&exported, &plain}) {
    PoseTolerantGeneralFace(*f);
    const int32_t n = f->FindFacePositions(nullptr, image.data(), 640, 480);
    ASSERT_EQ(n, 3) << "form " << form;
    std::vector<bool> seen(kFaces.size(), false);
    for (int32_t i = 0; i < n; ++i) {
      const PositionDorn& c = f->candidates[static_cast<size_t>(i)];
      const int32_t cx = (c.rect.left + c.rect.right) / 2, cy = (c.rect.top + c.rect.bottom) / 2;
      size_t face = kFaces.size();
      for (size_t k = 0; k < kFaces.size(); ++k)
        if (std::abs(cx - kFaces[k].cx) <= kFaces[k].size / 8 && std::abs(cy - kFaces[k].cy) <= kFaces[k].size / 8)
          face = k;
      ASSERT_LT(face, kFaces.size()) << "candidate at " << cx << "," << cy;
      EXPECT_FALSE(seen[face]) << "duplicate of face " << face;
      seen[face] = true;
      if (i > 0)
        EXPECT_NE(CompareFaceCandidates(ScoresOf(c), ScoresOf(f->candidates[static_cast<size_t>(i - 1)])), 1)
            << "candidate " << i << " beats the one before it";
    }
    results[form++] = Candidates(*f, n);
  }
  EXPECT_EQ(results[0], results[1]) << "both construction forms";
}

TEST(PlantedFinderTest, RejectAllTablesFindNothing) {
  fixtures::OwnedTables t;
  t.tree = fixtures::Build(synthetic::SyntheticTree(3, true), fixtures::ZeroChecks(1));
  t.nets = std::make_unique<WindowNetworks>(fixtures::ConstantNets([](int32_t) { return int16_t{8000}; }));
  t.yaw = std::make_unique<YawSet>(fixtures::ConstantYawSet(-3000));
  t.nested = std::make_unique<NestedSet>();
  for (auto& table : t.nested->haar[0]) table = -3000;  // stage 1 rejects every window
  const auto image = Scene();
  for (int32_t mode : {0, 1, 3, 4, 5}) {
    CDornFinderInt f(t.Set(), PlainKernels{});
    if (mode == 5) {
      f.SetMode(3);
      f.progressiveLevels = 8;
    } else {
      f.SetMode(mode);
    }
    f.maxFacesToFind = 3;
    EXPECT_EQ(f.FindFacePositions(nullptr, image.data(), 640, 480), 0) << "mode " << mode;
  }
  CDornFinderInt f(t.Set(), PlainKernels{});
  PoseTolerantGeneralFace(f);
  EXPECT_EQ(f.FindFacePositions(nullptr, image.data(), 640, 480), 0) << "pose tolerant";
}

}  // namespace
}  // namespace Calder
