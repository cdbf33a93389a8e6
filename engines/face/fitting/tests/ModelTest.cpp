// Model on the synthetic model set, installed for this process before the
// first load; the fitting table set on the same tables.
#include <gtest/gtest.h>

#include <cstdlib>

#include "Calder/Model.h"
#include "SyntheticModels.h"
#include "SyntheticTables.h"
#include "face/fitting/FaceModel.h"
#include "face/fitting/FittingModels.h"
#include "face/fitting/FittingTableSet.h"
#include "platform/testsupport.h"

namespace Calder {
namespace {

class SyntheticSetEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    synthetic::WriteModelSet(dir_.path().string());
    // A finder table set beside them, for the fitter's face check.
    synthetic::WriteSet(dir_.path().string(), synthetic::CompleteSet(95));
    setenv("CLDVOLTRA_TABLES", dir_.path().c_str(), 1);
  }

 private:
  platform::testsupport::TempDir dir_;
};
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new SyntheticSetEnvironment);

TEST(ModelTest, NewModelIsTypeZeroWithItsSizes) {
  ASSERT_TRUE(SharedFittingModels().Complete()) << SharedFittingModels().error;
  Model model;
  EXPECT_EQ(model.GetStatus(), 0);
  EXPECT_EQ(model.GetModel(), 0);
  EXPECT_EQ(model.NumVertices(), 115);
  EXPECT_EQ(model.NumTriangles(), 188);
  EXPECT_EQ(model.GetStandardRenderHeight(), 126);
  EXPECT_EQ(model.GetStandardRenderWidth(), 80);
  EXPECT_EQ(model.GetStandardHalfRenderWidth(), 40);
  EXPECT_EQ(model.GetStandardProfileRenderWidth(), 40);
  EXPECT_EQ(model.GetLandmarkVertex(CldVoltraLandmark::LeftEye), (Vertex{-314, -161, -31}));
  EXPECT_EQ(model.GetTriangle(0), (Triangle{{45, 46, 47}}));
  EXPECT_EQ(model.ShapeWeightNegative(3), -8);
  EXPECT_EQ(model.ExpWeightPositive(0), 0);

  model.SetModel(1);
  EXPECT_EQ(model.GetStatus(), 0);
  EXPECT_EQ(model.NumVertices(), 354);
  EXPECT_EQ(model.NumTriangles(), 670);
  EXPECT_EQ(model.GetStandardRenderHeight(), 116);
  EXPECT_EQ(model.GetStandardProfileRenderWidth(), 80);
  EXPECT_EQ(model.ShapeWeightNegative(0), -24);
  EXPECT_EQ(model.ShapeWeightPositive(16), 32);
  model.SetModel(-3);  // any type but 0 behaves as 1
  EXPECT_EQ(model.NumVertices(), 354);
}

TEST(ModelTest, OutOfRangeIndicesGiveZerosOrFalse) {
  Model model;
  const Vertex zero{};
  for (int i : {-1, 115, 1 << 30}) {
    EXPECT_EQ(model.GetVertex(i), zero) << i;
    EXPECT_EQ(model.GetTriangle(i + (i == 115 ? 73 : 0)), Triangle{}) << i;
    EXPECT_EQ(model.ShapeWeightNegative(i), 0) << i;
    EXPECT_FALSE(model.IsVertexChangedInDeformation(i, 0, 0)) << i;
    EXPECT_FALSE(model.IsVertexChangedInDeformation(0, i, 0)) << i;
    EXPECT_FALSE(model.IsVertexChangedInDeformation(0, 0, i)) << i;
  }
  EXPECT_EQ(model.GetLandmarkVertex(static_cast<CldVoltraLandmark::Enum>(8)), zero);
  EXPECT_EQ(model.GetLandmarkVertex(static_cast<CldVoltraLandmark::Enum>(-1)), zero);
}

TEST(ModelTest, DeformationMovesOnlyParametersWithRecords) {
  Model model;
  const Vertex neutral0 = model.GetVertex(0);
  Deformation d;
  d.SetShapeParameter(20, 16);  // type 0 has no records for 15..24
  model.ApplyDeformation(d);
  for (int i = 0; i < model.NumVertices(); ++i) {
    Model fresh;
    ASSERT_EQ(model.GetVertex(i), fresh.GetVertex(i)) << i;
  }
  d.SetShapeParameter(20, 0);
  d.SetShapeParameter(0, 16);
  model.ApplyDeformation(d);
  // Vertex 0's record (0, 0, -204, 0): (-204 * 16) >> 4 = -204; vertex 0 has
  // no other record of parameter 0 in the synthetic set.
  EXPECT_EQ(model.GetVertex(0), (Vertex{neutral0.x, neutral0.y - 204, neutral0.z}));
  EXPECT_TRUE(model.IsVertexChangedInDeformation(0, 0, 0) || model.GetTriangle(0).v[0] != 0);
  d.SetShapeParameter(0, -3);  // arithmetic shift: (-204 * -3) >> 4 = 38
  model.ApplyDeformation(d);
  EXPECT_EQ(model.GetVertex(0).y, neutral0.y + 38);
  model.ResetVertices();
  EXPECT_EQ(model.GetVertex(0), neutral0);
}

TEST(ModelTest, IsVertexChangedFollowsTheParameterRecords) {
  Model model;
  const FaceModelTables& t = *SharedFittingModels().Model(0);
  int changed = 0;
  for (int tri = 0; tri < 188; ++tri)
    for (int c = 0; c < 3; ++c)
      for (int p = 0; p < 25; ++p) {
        const int32_t v = t.triangles[size_t(tri)].v[size_t(c)];
        bool expected = false;
        for (int32_t r = t.shapeRanges[size_t(p)].first; r < t.shapeRanges[size_t(p)].end; ++r)
          expected |= t.shapeRecords[size_t(r)].vertex == v;
        ASSERT_EQ(model.IsVertexChangedInDeformation(tri, c, p), expected) << tri << " " << c << " " << p;
        changed += expected;
        if (p >= 15) {
          ASSERT_FALSE(expected);
        }
      }
  EXPECT_GT(changed, 0);
}

TEST(ModelTest, RotationCases) {
  Model model;
  model.Rotate(0, 0, 0);
  Model fresh;
  for (int i = 0; i < 115; ++i) ASSERT_EQ(model.GetVertex(i), fresh.GetVertex(i));
  model.Rotate(0, 90, 0);  // (x, y, z) -> (z, y, -x) up to fixed-point rounding
  for (int i = 0; i < 115; ++i) {
    const Vertex a = fresh.GetVertex(i), b = model.GetVertex(i);
    EXPECT_NEAR(b.x, a.z, 1) << i;
    EXPECT_NEAR(b.y, a.y, 1) << i;
    EXPECT_NEAR(b.z, -a.x, 1) << i;
  }
  // Rotations accumulate until a reset.
  model.Rotate(0, -90, 0);
  EXPECT_NEAR(model.GetVertex(112).x, -314, 2);
  model.ResetVertices();
  EXPECT_EQ(model.GetVertex(112), fresh.GetVertex(112));
}

TEST(ModelTest, CopiesTakeTypeAndCurrentVertices) {
  Model one;
  one.SetModel(1);
  one.Rotate(5, 10, 15);
  Model copy(one);
  EXPECT_EQ(copy.GetModel(), 1);
  EXPECT_EQ(copy.NumVertices(), 354);
  for (int i = 0; i < 354; ++i) ASSERT_EQ(copy.GetVertex(i), one.GetVertex(i));
  Model assigned;
  assigned = one;
  EXPECT_EQ(assigned.GetModel(), 1);
  EXPECT_EQ(assigned.GetVertex(100), one.GetVertex(100));
  assigned = assigned;
  EXPECT_EQ(assigned.GetVertex(100), one.GetVertex(100));
}

TEST(ModelTest, SelectingTypeZeroKeepsTheProfileTables) {
  FaceModel model;
  model.SelectModelType(1);
  const SamplingTables after1 = CurrentSamplingTables();
  ASSERT_NE(after1.profiles[0], nullptr);
  model.SelectModelType(0);
  const SamplingTables& after0 = CurrentSamplingTables();
  EXPECT_EQ(after0.frontal, &SharedFittingModels().Model(0)->frontal);
  EXPECT_EQ(after0.profiles[0], after1.profiles[0]);
  EXPECT_EQ(after0.profiles[1], after1.profiles[1]);
  EXPECT_EQ(after0.sides, &SharedFittingModels().Model(0)->sides);
}

TEST(FittingTableSetTest, SelectionFollowsTheLastType) {
  FittingTableSet set;
  selectFittingTables(&set, -1);  // negative: the 32-mode set, like 1
  EXPECT_EQ(set.modeCount, 32);
  EXPECT_EQ(set.regionModeCount, 32);
  EXPECT_EQ(set.faceLength, 9280);
  EXPECT_EQ(set.regionLength, 4640);
  const AppearanceTables& one = *SharedFittingModels().Appearance(1);
  EXPECT_EQ(set.faceMean, one.face.mean.data());
  EXPECT_EQ(set.mouthRegionModes, one.mouth.modes.data());

  selectFittingTables(&set, 1);
  selectFittingTables(&set, 0);
  const AppearanceTables& zero = *SharedFittingModels().Appearance(0);
  const FittingTableSet expected{16, 10080, 16, 5040,
                                 zero.face.mask.data(), zero.face.mean.data(), zero.face.modes.data(),
                                 zero.eye.mask.data(), zero.eye.mean.data(), zero.eye.modes.data(),
                                 zero.mouth.mask.data(), zero.mouth.mean.data(), zero.mouth.modes.data(),
                                 zero.nose.mask.data(), zero.nose.mean.data(), zero.nose.modes.data()};
  EXPECT_EQ(std::memcmp(&set, &expected, sizeof set), 0);
}

}  // namespace
}  // namespace Calder
