// Without installed model data: Model reports 5 and reads as zeros; the
// fitting table set keeps its sizes with null tables.
#include <gtest/gtest.h>

#include <cstdlib>

#include "Calder/Face3D.h"
#include "Calder/FaceFitter.h"
#include "Calder/FaceRenderer.h"
#include "Calder/Model.h"
#include "face/fitting/FittingModels.h"
#include "face/fitting/FittingTableSet.h"
#include "platform/testsupport.h"

namespace Calder {
namespace {

// Checks how the model, fitter, renderer and table set behave when the table folder holds nothing.
// The suite setup puts an empty directory in the environment before the first test, and each test
// then creates its own objects against it. Status 5 stands for the refusal throughout, while sizes
// that depend only on the model type stay readable.
class ModelAbsentTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Static, so the directory object outlives this function; the tests use its path long after
    // setup returns.
    static platform::testsupport::TempDir empty;
    // The final 1 replaces a value already set in the shell, which could otherwise point to real
    // tables.
    setenv("CLDVOLTRA_TABLES", empty.path().c_str(), 1);
  }
};

TEST_F(ModelAbsentTest, ModelReportsNotAvailableAndReadsZeros) {
  Model model;
  EXPECT_EQ(model.GetStatus(), 5);
  EXPECT_EQ(model.GetModel(), 0);
  EXPECT_EQ(model.NumVertices(), 115);
  EXPECT_EQ(model.NumTriangles(), 188);
  EXPECT_EQ(model.GetStandardRenderHeight(), 126);
  EXPECT_EQ(model.GetVertex(0), Vertex{});
  EXPECT_EQ(model.GetLandmarkVertex(CldVoltraLandmark::LeftEye), Vertex{});
  EXPECT_EQ(model.GetTriangle(0), Triangle{});
  EXPECT_FALSE(model.IsVertexChangedInDeformation(0, 0, 0));
  // Switching type changes the counts from 115 to 354 vertices although no table was loaded.
  model.SetModel(1);
  EXPECT_EQ(model.GetStatus(), 5);
  EXPECT_EQ(model.NumVertices(), 354);
  Deformation d;
  d.SetShapeParameter(0, 16);
  model.ApplyDeformation(d);
  model.Rotate(10, 20, 30);
  EXPECT_EQ(model.GetVertex(0), Vertex{});
}

TEST_F(ModelAbsentTest, LoaderNamesTheFirstMissingFile) {
  const FittingModels& m = SharedFittingModels();
  EXPECT_FALSE(m.Complete());
  EXPECT_NE(m.error.find("not available: the 3D face model 0 "), std::string::npos) << m.error;
  EXPECT_NE(m.error.find("face_model_0.cvtb is not installed"), std::string::npos) << m.error;
}

TEST_F(ModelAbsentTest, FitterAndRendererAreRefusedWithCodeFive) {
  // Starts at -1, so the 5 below can only have been written by New.
  CldVoltraCode code = -1;
  EXPECT_EQ(FaceSoftwareRenderer::New(code), nullptr);
  EXPECT_EQ(code, 5);
  code = -1;
  EXPECT_EQ(FaceFitter::New(code), nullptr);
  EXPECT_EQ(code, 5);
  Face3D face;
  CldVoltraPoint out[3];
  EXPECT_EQ(face.GetOverlaidTriangle3Vertices(0, out), 5);
}

TEST_F(ModelAbsentTest, FittingTableSetKeepsSizesWithoutTables) {
  FittingTableSet set;
  selectFittingTables(&set, 0);
  // 80 columns by 126 rows give 10080.
  EXPECT_EQ(set.faceLength, 10080);
  EXPECT_EQ(set.faceMask, nullptr);
  EXPECT_EQ(set.noseRegionModes, nullptr);
}

}  // namespace
}  // namespace Calder
