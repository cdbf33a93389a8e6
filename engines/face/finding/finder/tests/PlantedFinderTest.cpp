#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "DrawnHead.h"
#include "FinderFixtures.h"
#include "PlantedPattern.h"
#include "PlantedScene.h"
#include "SyntheticTables.h"
#include "face/finding/KernelLevel.h"
#include "face/progressive/NestedCascadeScorer.h"

namespace Calder {
namespace {

using planted::kFaces;
using planted::PlantedFace;
using planted::PlantedTables;
using planted::Scene;

// Nested responses planted on the scene's faces, probed at sides of
// 85..115 % and offsets up to an eighth of the side on every region and
// reduction the search prepares (the levels' regions, the fine search's and
// the fine verification's sizes). Each feature of stages 1 to 4 passes (0)
// over the bins (one either side) that the faces give and rejects elsewhere;
// later Haar stages add 0. The census stage tells the faces from the noise
// (whose Haar bins the faces share): a code that no face gives adds the
// most, so a window with two such codes is rejected and one with none
// scores 1024 - 47.
NestedSet PlantedNested(const std::vector<uint8_t>& image) {
  NestedSet codes{};  // census feature k under probe: its table gives 32 x code
  NestedCascadeScorer probe(codes);
  std::array<int32_t, 8> lo, hi;
  lo.fill(64), hi.fill(-1);
  std::array<std::array<bool, kNestedCensusCodes>, kNestedCensusFeatures> seen{};
  struct Preparation {
    FinderRect region;
    int32_t size;
  };
  for (const PlantedFace& face : kFaces) {
    const int32_t s0 = face.size;
    std::vector<Preparation> preparations = {
        {{0, 0, 640, 480}, 40}, {{80, 60, 560, 420}, 24}, {{160, 120, 480, 360}, 11}};
    for (int32_t pct = 85; pct <= 115; pct += 10) {
      const int32_t side = s0 * pct / 100;
      preparations.push_back({{0, 0, 640, 480}, (side * 717) >> 10});
      preparations.push_back({{0, 0, 640, 480}, 2 * (22 * ((side * 717) >> 11) / 20)});
    }
    for (const Preparation& p : preparations) {
      probe.Prepare(p.region, image.data(), 640, 480, p.size);
      for (int32_t pct = 85; pct <= 115; pct += 5) {
        const int32_t side = s0 * pct / 100;
        probe.SetFactors(FactorsOfSide(side, probe.Reduction(), kNestedBase));
        for (int32_t dy = -s0 / 8; dy <= s0 / 8; dy += std::max(1, s0 / 32))
          for (int32_t dx = -s0 / 8; dx <= s0 / 8; dx += std::max(1, s0 / 32)) {
            const int32_t row = face.cy - side / 2 + dy - p.region.top;
            const int32_t column = face.cx - side / 2 + dx - p.region.left;
            if (probe.Score(row, column, 4) != 1) continue;
            for (size_t f = 0; f < lo.size(); ++f) {
              lo[f] = std::min(lo[f], probe.HaarBin(f));
              hi[f] = std::max(hi[f], probe.HaarBin(f));
            }
            for (size_t k = 0; k < kNestedCensusFeatures; ++k) {
              for (size_t c = 0; c < kNestedCensusCodes; ++c) codes.census[k][c] = static_cast<int16_t>(32 * c);
              seen[k][static_cast<size_t>(probe.StageSum(10))] = true;
              codes.census[k].fill(0);
            }
          }
      }
    }
  }
  NestedSet set{};
  // Enough to fail the stage's test on its own: s1 < -1600, t < -819, then
  // the linear tests of stages 3 and 4.
  const int16_t reject[8] = {-2000, -2000, -2100, -2100, -1800, -1800, -1800, -1800};
  for (size_t f = 0; f < lo.size(); ++f)
    for (int32_t b = 0; b < 64; ++b)
      set.haar[f][static_cast<size_t>(b)] = (b >= lo[f] - 1 && b <= hi[f] + 1) ? int16_t{0} : reject[f];
  // One unseen code: stage sum 1023, D = 529 x 1023 passes with a low score;
  // two: D above 674,536, rejected.
  for (size_t k = 0; k < kNestedCensusFeatures; ++k)
    for (size_t c = 0; c < kNestedCensusCodes; ++c) set.census[k][c] = seen[k][c] ? int16_t{0} : int16_t{32767};
  return set;
}

// The planted nested set accepts each face at the window sides around its
// own on the whole-image preparation, and rejects nearly all of the noise
// (the noise shares the faces' Haar bins; the census stage tells them apart).
TEST(PlantedFinderTest, PlantedNestedSetAcceptsTheFacesAndRejectsTheNoise) {
  const auto image = Scene();
  const NestedSet set = PlantedNested(image);
  NestedCascadeScorer scorer(set);
  scorer.Prepare({0, 0, 640, 480}, image.data(), 640, 480, 40);
  for (const PlantedFace& face : kFaces)
    for (int32_t pct = 90; pct <= 110; pct += 5) {
      const int32_t side = face.size * pct / 100;
      scorer.SetFactors(FactorsOfSide(side, scorer.Reduction(), kNestedBase));
      EXPECT_GT(scorer.Score(face.cy - side / 2, face.cx - side / 2, 11), 0)
          << "face " << face.size << " side " << side;
    }
  int32_t windows = 0, passed = 0;
  for (int32_t side = 44; side <= 200; side += 12) {
    scorer.SetFactors(FactorsOfSide(side, scorer.Reduction(), kNestedBase));
    for (int32_t y = 1; y + side < 480; y += 7)
      for (int32_t x = 1; x + side < 640; x += 7) {
        bool nearFace = false;
        for (const PlantedFace& face : kFaces)
          nearFace |= x < face.cx + face.size && x + side > face.cx - face.size && y < face.cy + face.size &&
                      y + side > face.cy - face.size;
        if (nearFace) continue;
        ++windows;
        passed += scorer.Score(y, x, 11) > 0;
      }
  }
  EXPECT_GT(windows, 5000);
  EXPECT_LT(passed * 100, windows) << passed << " of " << windows << " noise windows pass";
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

// Which planted face each candidate is at (centre within an eighth of the
// side); fails for a candidate elsewhere or a second one at the same face.
std::vector<size_t> FacesOf(const CDornFinderInt& f, int32_t n) {
  std::vector<size_t> faces;
  for (int32_t i = 0; i < n; ++i) {
    const FinderRect& r = f.candidates[static_cast<size_t>(i)].rect;
    const int32_t cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    size_t face = kFaces.size();
    for (size_t k = 0; k < kFaces.size(); ++k)
      if (std::abs(cx - kFaces[k].cx) <= kFaces[k].size / 8 && std::abs(cy - kFaces[k].cy) <= kFaces[k].size / 8)
        face = k;
    EXPECT_LT(face, kFaces.size()) << "candidate at " << cx << "," << cy;
    EXPECT_EQ(std::count(faces.begin(), faces.end(), face), 0) << "duplicate of face " << face;
    faces.push_back(face);
  }
  return faces;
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
    std::vector<size_t> faces = FacesOf(*f, n);
    std::sort(faces.begin(), faces.end());
    EXPECT_EQ(faces, (std::vector<size_t>{0, 1, 2})) << "form " << form;
    for (int32_t i = 1; i < n; ++i)
      EXPECT_NE(CompareFaceCandidates(ScoresOf(f->candidates[static_cast<size_t>(i)]),
                                      ScoresOf(f->candidates[static_cast<size_t>(i - 1)])),
                1)
          << "candidate " << i << " beats the one before it";
    results[form++] = Candidates(*f, n);
  }
  EXPECT_EQ(results[0], results[1]) << "both construction forms";
}

// The progressive search over the three scorers finds the three faces (the
// rolled one through the pose tree alone) at their places and nothing else:
// the 40-pixel face from level 3 on, whose smallest windows are 44 pixels.
TEST(PlantedFinderTest, ProgressiveSearchFindsThePlantedFacesInPlace) {
  auto tables = PlantedTables();
  const auto image = Scene();
  tables.nested = std::make_unique<NestedSet>(PlantedNested(image));
  CDornFinderInt f(tables.Set(), PlainKernels{});
  f.SetMode(3);
  f.progressiveLevels = 8;  // as the exported Progressive mode sets it
  f.confidenceThreshold = 512;
  f.landmarksFindingMode = 0;
  f.maxFacesToFind = 3;
  const int32_t n = f.FindFacePositions(nullptr, image.data(), 640, 480);
  std::vector<size_t> faces = FacesOf(f, n);
  const auto rolled = std::find(faces.begin(), faces.end(), size_t{1});
  ASSERT_NE(rolled, faces.end());
  EXPECT_NEAR(f.candidates[static_cast<size_t>(rolled - faces.begin())].pose.roll, 30, 5)
      << "the rolled face's roll from the leaf scores";
  std::sort(faces.begin(), faces.end());
  EXPECT_EQ(faces, (std::vector<size_t>{0, 1, 2}));
  for (int32_t i = 1; i < n; ++i)
    EXPECT_NE(CompareFaceCandidates(ScoresOf(f.candidates[static_cast<size_t>(i)]),
                                    ScoresOf(f.candidates[static_cast<size_t>(i - 1)])),
              1)
        << "candidate " << i << " beats the one before it";
}

// The head-box modes search the window networks around the drawn heads. Each
// mode's eye-spacing range holds only some of the sizes (MugShot from 47-pixel
// spacings: not the 40-pixel face; SmallFace up to 76: not the 160-pixel one)
// and the planted networks see upright drawings only (not the rolled face):
// what each finds is at a planted place, and its upright face in range is
// found.
TEST(PlantedFinderTest, HeadBoxModesFindTheirUprightFacesInRangeInPlace) {
  const auto tables = PlantedTables();
  const auto image = Scene();
  struct Case {
    const char* name;
    int32_t mode;
    size_t face;
  };
  for (const Case& c : {Case{"MugShot", 1, 0}, Case{"SmallFace", 4, 2}}) {
    CDornFinderInt f(tables.Set(), PlainKernels{});
    f.SetMode(c.mode);
    f.landmarksFindingMode = 0;
    f.maxFacesToFind = 3;
    const int32_t n = f.FindFacePositions(nullptr, image.data(), 640, 480);
    EXPECT_GE(f.heads.headCount, 2) << c.name;
    const std::vector<size_t> faces = FacesOf(f, n);
    EXPECT_EQ(std::count(faces.begin(), faces.end(), c.face), 1) << c.name;
  }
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
