// Bounded seeded fuzz, no display: the VRML mesh built from mutated tables
// (nothing rendered) and setPoints on random depth images. Each case must
// succeed with a consistent result or fail with the core exception.
#include "VtkTestSupport.h"

#include "EGM/DepthImage.h"
#include "Matrix/Matrix"
#include "VrmlMesh.h"
#include "VtkUtil/Points.h"
#include "core/Exception.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkIdList.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <cmath>
#include <limits>
#include <random>

namespace {

// The generators below start from constant seeds, so a failing round comes back when the same
// build runs again.
constexpr int roundsC = 300;

float oddValue(std::mt19937& randomA) {
  // These values are awkward as indices: negative, fractional, far too large, or one past the
  // largest 32-bit unsigned number. Converting a NaN, an infinity or an out-of-range float to an
  // integer is undefined in C++, so the code under test has to check before it casts.
  static const float odd[] = {-1.0f, -0.5f, 0.0f, 1e9f, -1e9f, std::numeric_limits<float>::quiet_NaN(),
                              std::numeric_limits<float>::infinity(), 4294967296.0f, 2.9999f};
  return odd[randomA() % (sizeof odd / sizeof odd[0])];
}

// A limit of 0 selects coordinates from 0.0 to 99.9 in tenths. Any other limit selects whole
// indices below it, so 5 gives 0 to 4 and the table is valid until it is mutated.
wtmtx::Matrix table(std::mt19937& randomA, unsigned columnsA, unsigned rowsA, unsigned indexLimitA) {
  wtmtx::Matrix m(columnsA, rowsA);
  for (unsigned y = 0; y < rowsA; ++y)
    for (unsigned x = 0; x < columnsA; ++x)
      m.setValue(x, y, indexLimitA ? float(randomA() % indexLimitA) : float(randomA() % 1000) / 10.0f);
  return m;
}

TEST(VtkFuzzTest, VrmlMeshFromMutatedTables) {
  std::mt19937 random(67);
  int built = 0, refused = 0;
  for (int round = 0; round < roundsC; ++round) {
    // Both counts are at least 1, since a limit of 0 would make the index tables hold coordinates.
    // The face count may be 0, which is why the mutation loop tests it before taking a remainder
    // by it.
    const unsigned vertices = 1 + random() % 40, texCount = 1 + random() % 40, faces = random() % 60;
    wtmtx::Matrix points = table(random, 3, vertices, 0), texCoords = table(random, 2, texCount, 0);
    wtmtx::Matrix coordIndex = table(random, 3, faces, vertices), texCoordIndex = table(random, 3, faces, texCount);
    // Mutations: odd index values, narrow tables, short index tables.
    const int mutations = int(random() % 4);
    for (int k = 0; k < mutations && faces > 0; ++k) {
      wtmtx::Matrix& target = random() % 2 ? coordIndex : texCoordIndex;
      // The sum of both counts is past the end of either table: with 5 vertices and 8 texture
      // coordinates it is 13.
      target.setValue(random() % 3, random() % faces, random() % 3 ? oddValue(random) : float(vertices + texCount));
    }
    // The replacement is a fresh table, so it also drops any odd values set in the old one.
    if (random() % 10 == 0) texCoordIndex = table(random, 3, faces / 2, texCount);
    if (random() % 15 == 0) points = table(random, 2, vertices, 0);
    try {
      kqvut::VrmlMesh mesh(points, coordIndex, texCoords, texCoordIndex);
      ++built;
      vtkPolyData* poly = mesh.polyData();
      // The mesh has one point per texture coordinate, not per vertex, so the cell ids below are
      // bounded by texCount.
      ASSERT_EQ(poly->GetNumberOfPoints(), vtkIdType(texCount));
      ASSERT_EQ(poly->GetNumberOfPolys(), vtkIdType(faces));
      vtkCellArray* cells = poly->GetPolys();
      vtkNew<vtkIdList> ids;
      for (cells->InitTraversal(); cells->GetNextCell(ids);)
        for (vtkIdType i = 0; i < ids->GetNumberOfIds(); ++i) ASSERT_LT(ids->GetId(i), vtkIdType(texCount));
    } catch (const kqxcp::Exception& e) {
      ++refused;
      // The prefix shows that the mesh's own checks refused the tables. An exception of another
      // type is not caught here and fails the test.
      ASSERT_NE(std::string(e.getMessage()).find("VrmlImporter::createRenderImage: "), std::string::npos)
          << e.getMessage();
    }
  }
  // Without these lower bounds a mesh class that refused everything, or accepted everything, would
  // pass.
  EXPECT_GT(built, 30);
  EXPECT_GT(refused, 30);
}

TEST(VtkFuzzTest, SetPointsOnRandomDepthImages) {
  std::mt19937 random(6702);
  int filled = 0, kept = 0;
  for (int round = 0; round < roundsC; ++round) {
    // Width or height may be 0, which makes n 0 and the arrays empty, so images without a pixel
    // are covered too.
    const unsigned width = random() % 30, height = random() % 30, n = width * height;
    auto* valid = new unsigned char[n];
    auto* x = new float[n];
    auto* y = new float[n];
    auto* z = new float[n];
    const bool wild = random() % 4 == 0;
    for (unsigned i = 0; i < n; ++i) {
      // Validity takes the values 0, 1 and 2, so flags other than 0 and 1 occur as well.
      valid[i] = std::uint8_t(random() % 3);
      x[i] = wild && random() % 10 == 0 ? oddValue(random) : float(int(random() % 2000) - 1000) / 7.0f;
      y[i] = wild && random() % 10 == 0 ? oddValue(random) : float(int(random() % 2000) - 1000) / 7.0f;
      z[i] = wild && random() % 10 == 0 ? oddValue(random) : float(int(random() % 2000) - 1000) / 7.0f;
    }
    const kqegm::DepthImage image(width, height, valid, x, y, z);
    // The total has to exceed 13 times the edge count or the Points constructor throws. With an
    // edge count of 5 the totals run from 66 to 465.
    const unsigned edge = 1 + random() % 6, total = 13 * edge + 1 + random() % 400;
    kqvut::Points points(total, edge);
    // Depth 7 marks each point as not yet written. It differs from the background depth -0.5, and
    // both are exact in float, so they can be compared with ==.
    points.fillRectangle(0, 0, 1, 1, 7.0f, false, 0, total);
    try {
      points.setPoints(image, true, -0.5f);
    } catch (const kqxcp::Exception& e) {
      FAIL() << "round " << round << ": " << e.getMessage();
    }
    // Left as it was, or filled up to the last background point.
    double xyz[3];
    unsigned untouched = 0;
    for (unsigned i = 0; i < total; ++i) points.point(i, xyz), untouched += xyz[2] == 7.0;
    points.point(total - 1, xyz);
    // Background points come after the model points, so the last one is at -0.5 only if the
    // filling ran to the end. A run that stopped halfway would leave it at 7 with some earlier
    // points changed.
    ASSERT_TRUE(untouched == total || xyz[2] == -0.5) << "round " << round << ": " << untouched << " of " << total;
    ++(untouched == total ? kept : filled);
  }
  EXPECT_GT(filled, 30);
  EXPECT_GT(kept, 10);
}

}  // namespace
