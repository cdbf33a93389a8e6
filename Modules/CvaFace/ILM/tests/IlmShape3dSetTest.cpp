// Shape-set records of the 3D model versions: what each version and the
// details flag read, the refused 3D parts, truncation and mutation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

#include "ILM/Shape3d"
#include "IlmTestSupport.h"
#include "core/Exception.h"

namespace {

using ilmtest::thrownText;
using wtmtx::Matrix;

// Writes the four raw bytes of the value in the host's byte order, with no conversion. The frame
// size, the counts and the vertex numbers of a record go through here, while matrices write
// themselves.
void putInt(std::ostream& outA, std::int32_t vA) { outA.write(reinterpret_cast<const char*>(&vA), 4); }
void putFloat(std::ostream& outA, float vA) { outA.write(reinterpret_cast<const char*>(&vA), 4); }

// The tests fill this by position, as in {1210, true, 2, 3, 2}, so the order of the fields is part
// of its use: moving one would silently change what the cases mean. Fields left out keep the
// defaults, which give a record that version 1210 reads.
struct RecordOptions {
  std::uint32_t version = 1210;
  bool details = true;
  unsigned landmarkCols = 3;
  unsigned landmarkRows = 3;
  unsigned centreCols = 2;
  // When not empty it is indexed as 3 * row + column, so it needs nine values in row order and
  // goes with the default 3 x 3 size.
  std::vector<float> landmarks = {};  // 3 x 3 values in place of (i, 2i, 3i)
};

// One triangle over three vertices in a 10 x 10 frame; fa 0.25, ft 0.5,
// centre (4, 5), landmarks (i, 2i, 3i), scale3d 1.5.
std::string smRecord(const RecordOptions& oA) {
  // The details flag and the version must both allow a block: version 1200 without details gets
  // neither the factors nor the 3D part, version 1100 with details gets the factors alone.
  const bool factors = oA.details && oA.version >= 1100;
  const bool data3d = oA.details && oA.version >= 1200;
  std::ostringstream out;
  out.write("SM", 2);
  putInt(out, 10);
  putInt(out, 10);
  // Shapes are rows of alternating x and y, so these are the vertices (0, 0), (4, 0) and (0, 3).
  const float mean[6] = {0, 0, 4, 0, 0, 3};
  // Matrix sizes are given as columns, then rows. This is one row of six values; the two matrices
  // after it hold four global and two local modes, one mode per row.
  Matrix(6, 1, mean).write(out);
  Matrix(6, 4, 0.5f).write(out);
  Matrix(6, 2, 0.25f).write(out);
  if (factors) {
    putFloat(out, 0.25f);
    putFloat(out, 0.5f);
    const float c[2] = {4, 5};
    // A centre of one column writes just the 4, which gives the malformed centre of the refusal
    // test. The array holds two values, so centreCols must not exceed 2.
    Matrix(oA.centreCols, 1, c).write(out);
  }
  Matrix vt(2, 3, 0.0f);
  // Column 0 is set and column 1 stays zero, so each of the three vertex rows reads (1, 0).
  for (unsigned v = 0; v < 3; ++v) vt.setValue(0, v, 1.0f);
  vt.write(out);
  putInt(out, 1);
  out.write("VTD", 3);
  for (int v : {0, 1, 2}) putInt(out, v);
  for (float r : mean) putFloat(out, r);
  putInt(out, 1);
  for (int v : {1, 1, 11}) putInt(out, v);
  // These two matrices depend on the details flag alone, so the flag changes the layout even for
  // version 1000, which has neither factors nor 3D data.
  if (oA.details) {
    Matrix(2, 2, 1.0f).write(out);
    Matrix(2, 2, 2.0f).write(out);
  }
  if (data3d) {
    Matrix l(oA.landmarkCols, oA.landmarkRows, 0.0f);
    // Without given values row r becomes (r, 2r, 3r), so row 2 is (2, 4, 6). Distinct multiples
    // per column let a reader that swaps rows and columns be noticed.
    for (unsigned r = 0; r < oA.landmarkRows; ++r)
      for (unsigned c = 0; c < oA.landmarkCols; ++c)
        l.setValue(c, r, oA.landmarks.empty() ? float((c + 1) * r) : oA.landmarks[3 * r + c]);
    l.write(out);
    putFloat(out, 1.5f);
  }
  return out.str();
}

// Writes a record for each pair of version and details flag, reads it with the same pair and
// checks both the stored values and the defaults that stand in for absent blocks.
TEST(IlmShape3dSet, EachVersionReadsItsLayout) {
  struct Case {
    std::uint32_t version;
    bool details;
    bool factors, data3d;
  } cases[] = {
      {1000, true, false, false}, {1100, true, true, false},  {1200, true, true, true},
      {1210, true, true, true},   {1200, false, false, false}, {1100, false, false, false},
  };
  for (const Case& c : cases) {
    std::istringstream in(smRecord({c.version, c.details}));
    wtilm::Shape3dSet set;
    set.read(in, 5, c.details, c.version);
    // The end of the stream must be reached exactly. A block the reader skipped would leave bytes
    // here, and in a model file the next record would then start at the wrong place.
    EXPECT_EQ(in.peek(), EOF) << c.version << " " << c.details << ": record not read to its end";
    EXPECT_EQ(set.shapes().numberOfVertices(), 3u);
    EXPECT_EQ(set.shapes().triangles().size(), 1u);
    // The record holds two local modes, but the set was read with a count of 5: less the four
    // global modes, that leaves one in use.
    EXPECT_EQ(set.shapes().localModes().height(), 1u);
    // Exact comparison is sound because 0.25 and 0.5 have exact float forms. Without the block
    // both factors are 0, which makes the similarity the identity.
    EXPECT_EQ(set.rotationScaleFactor(), c.factors ? 0.25f : 0.0f) << c.version;
    EXPECT_EQ(set.translationFactor(), c.factors ? 0.5f : 0.0f) << c.version;
    ASSERT_EQ(set.center().numberOfCols(), 2u);
    EXPECT_EQ(set.center().value(0, 0), c.factors ? 4.0f : 0.0f);
    EXPECT_EQ(set.center().value(1, 0), c.factors ? 5.0f : 0.0f);
    EXPECT_EQ(set.has3dData(), c.data3d) << c.version;
    EXPECT_EQ(set.scale3d(), c.data3d ? 1.5f : 1.0f);
    if (c.data3d) {
      const Matrix& l = set.landmarks3d().coordinates();
      ASSERT_EQ(l.numberOfRows(), 3u);
      for (unsigned r = 0; r < 3; ++r) {
        for (unsigned k = 0; k < 3; ++k) EXPECT_EQ(l.value(k, r), float((k + 1) * r));
        // The record stores three values per landmark; the set adds the fourth, homogeneous
        // coordinate as 1.
        EXPECT_EQ(l.value(3, r), 1.0f);
      }
    }
  }
}

// One set is filled from a good record and then used for each refused read, so the checks at the
// end show that a failed read does not disturb what was stored before.
TEST(IlmShape3dSet, RefusedRecordsLeaveTheSet) {
  wtilm::Shape3dSet set;
  {
    std::istringstream in(smRecord({}));
    set.read(in, 5, true, 1210);
  }
  struct Case {
    // Sizes in the messages are columns x rows. The landmark rows must match the three vertices,
    // so both 4 and 2 rows are refused, while 2 columns fail for lack of a depth value.
    RecordOptions options;
    const char* text;
  } cases[] = {
      {{1210, true, 2, 3, 2}, "3D landmarks of 2 x 3 values are not 3 x 3"},
      {{1200, true, 3, 4, 2}, "3D landmarks of 3 x 4 values are not 3 x 3"},
      {{1200, true, 3, 2, 2}, "3D landmarks of 3 x 2 values are not 3 x 3"},
      {{1100, true, 3, 3, 1}, "shape centre of 1 x 1 values is not 2 x 1"},
  };
  for (const Case& c : cases) {
    std::istringstream in(smRecord(c.options));
    const std::string text = thrownText([&] { set.read(in, 5, true, c.options.version); });
    // Searching backwards from position 0 can match at the start alone, so this is a test for the
    // beginning of the text; whatever the exception appends after it is ignored.
    EXPECT_EQ(text.rfind(c.text, 0), 0u) << text;
  }
  // Every cut of a whole record is refused.
  const std::string whole = smRecord({});
  // Runs from the empty stream up to one byte short of the whole record; the full length is left
  // out because it would be read.
  for (std::size_t cut = 0; cut < whole.size(); ++cut) {
    std::istringstream in(whole.substr(0, cut));
    // An empty text means that nothing was thrown, so a cut that is read without complaint fails
    // here.
    EXPECT_FALSE(thrownText([&] { set.read(in, 5, true, 1210); }).empty()) << "cut at " << cut;
  }
  EXPECT_TRUE(set.has3dData());
  EXPECT_EQ(set.rotationScaleFactor(), 0.25f);
  EXPECT_EQ(set.center().value(1, 0), 5.0f);
  // Row 2, column 2 of the first record: (2 + 1) * 2 = 6.
  EXPECT_EQ(set.landmarks3d().coordinates().value(2, 2), 6.0f);
}

// Mutated records of every version are read or refused with the library's
// exception, never anything else.
TEST(IlmShape3dSet, MutatedRecordsAreReadOrRefused) {
  // A fixed seed makes the same mutations come up in each run, so a failure can be repeated. The
  // generator is shared by the versions, so changing the number of rounds or draws also changes
  // the later mutations.
  std::mt19937 random(66);
  for (std::uint32_t version : {1000u, 1100u, 1200u, 1210u}) {
    const std::string whole = smRecord({version, true});
    for (int round = 0; round < 400; ++round) {
      std::string bytes = whole;
      const int flips = 1 + int(random() % 4);
      // A position may be drawn twice or receive the byte it already had, so up to four bytes
      // change and a round can even leave the record as it was.
      for (int f = 0; f < flips; ++f) bytes[random() % bytes.size()] = char(random() & 0xFF);
      std::istringstream in(bytes);
      // A new set per round keeps one mutated record from influencing the next.
      wtilm::Shape3dSet set;
      // Success needs no assertion. An exception of another type, such as a failed allocation from
      // a mutated size, is not caught here and so fails the test.
      try {
        set.read(in, 5, true, version);
      } catch (const kqxcp::Exception&) {
      }
    }
  }
}

// The generator's 3D model files: the fitting set carries fa = 1/|mean|,
// ft = 1/sqrt(54), centre 0 and, from 1200 on, the mean shape with depth as
// its 3D landmarks; the other sets and the rest of the file read as 2D.
TEST(IlmShape3dSet, GeneratedModelVersions) {
  for (std::uint32_t version : {1100u, 1200u, 1210u}) {
    // The version is handed to the generator as an option and compared below with the one found in
    // the file.
    const ilmtest::GeneratedModel gen("--version " + std::to_string(version), true);
    ILM_REQUIRE_MODEL(gen);
    const std::vector<char> bytes = gen.modelBytes();
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    char magic[3];
    in.read(magic, 3);
    std::uint32_t stored = 0;
    in.read(reinterpret_cast<char*>(&stored), 4);
    ASSERT_EQ(stored, version);
    Matrix skip;
    // Walks the file in its stored order: three matrices, four bytes, one matrix, the three shape
    // sets and a last matrix. Each read starts where the previous one stopped, so no step can be
    // dropped or moved.
    for (int i = 0; i < 3; ++i) skip.read(in);
    in.ignore(4);
    skip.read(in);
    wtilm::Shape3dSet fit, landmarks, output;
    // The fitting set comes first and is the one read with details. Passing true for the other two
    // would make the reader expect blocks they do not have.
    fit.read(in, 7, true, version);
    landmarks.read(in, 7, false, version);
    output.read(in, 7, false, version);
    skip.read(in);
    EXPECT_EQ(in.peek(), EOF) << version;
    const Matrix& mean = fit.shapes().meanShape();
    // 108 columns are 54 vertices with x and y each, the 54 that returns in the translation factor
    // and in the number of landmarks.
    ASSERT_EQ(mean.numberOfCols(), 108u);
    double norm = 0;
    // Summed in double so that rounding over 108 squares stays well below the 1e-6 tolerance of
    // the comparison.
    for (unsigned c = 0; c < 108; ++c) norm += double(mean.value(c, 0)) * mean.value(c, 0);
    EXPECT_NEAR(fit.rotationScaleFactor(), 1 / std::sqrt(norm), 1e-6);
    EXPECT_NEAR(fit.translationFactor(), 1 / std::sqrt(54.0), 1e-6);
    EXPECT_EQ(fit.center().value(0, 0), 0.0f);
    EXPECT_EQ(fit.has3dData(), version >= 1200);
    EXPECT_FALSE(landmarks.has3dData());
    EXPECT_EQ(landmarks.shapes().numberOfVertices(), 61u);
    if (version >= 1200) {
      const Matrix& l = fit.landmarks3d().coordinates();
      ASSERT_EQ(l.numberOfRows(), 54u);
      for (unsigned v = 0; v < 54; ++v) {
        // Vertex v has its x in column 2v and its y in column 2v + 1 of the mean; for the last
        // vertex, 53, these are columns 106 and 107. The mean has no depth, so the third
        // coordinate is checked for its sign alone.
        EXPECT_EQ(l.value(0, v), mean.value(2 * v, 0));
        EXPECT_EQ(l.value(1, v), mean.value(2 * v + 1, 0));
        EXPECT_GE(l.value(2, v), 0.0f);
      }
      EXPECT_EQ(fit.scale3d(), 1.0f);
      // Multi-view files: 61 x 3 vertices, triangulations over 61 and 65 nodes.
      const std::string prefix = "ilm256_3D_test_app03_m054x060_y015p015_ed056_091110_test_none_3dData_";
      Matrix vertices, tri61, tri65;
      vertices.read(gen.path(prefix + "61nodeVtx3d_norm54.mtx"));
      tri61.read(gen.path(prefix + "61nodeTri.mtx"));
      tri65.read(gen.path(prefix + "65nodeTri.mtx"));
      EXPECT_EQ(vertices.numberOfCols(), 3u);
      EXPECT_EQ(vertices.numberOfRows(), 61u);
      // The first pair names its type so that the list's element type can be deduced; the braces
      // after it are converted to that type.
      for (auto [tri, nodes] : {std::pair{&tri61, 61u}, {&tri65, 65u}}) {
        ASSERT_EQ(tri->numberOfCols(), 3u);
        EXPECT_GT(tri->numberOfRows(), nodes);
        std::vector<bool> used(nodes, false);
        for (unsigned r = 0; r < tri->numberOfRows(); ++r)
          for (unsigned c = 0; c < 3; ++c) {
            const float v = tri->value(c, r);
            // Vertex numbers are stored as floats, so range and wholeness are tested before the
            // cast. A NaN fails the first comparison. The assertion leaves the test, which keeps a
            // bad number from indexing the vector below.
            ASSERT_TRUE(v >= 0 && v < float(nodes) && v == std::floor(v)) << v;
            used[unsigned(v)] = true;
          }
        // No entry may still be false: each node has to belong to at least one triangle.
        EXPECT_EQ(std::count(used.begin(), used.end(), false), 0) << nodes << " nodes";
      }
    }
    // The 2D engine reads version 1000 only.
    wtilm::ILMatch engine;
    EXPECT_NE(thrownText([&] { engine.loadModel(gen.modelFile()); }).find("version not supported: " +
                                                                         std::to_string(version)),
              std::string::npos);
  }
}

// Mutated multi-view matrix files are read or refused with the library's
// exception.
TEST(IlmShape3dSet, MutatedMultiViewFilesAreReadOrRefused) {
  const ilmtest::GeneratedModel gen("--version 1210", true);
  ILM_REQUIRE_MODEL(gen);
  std::mt19937 random(1210);
  for (const char* name : {"61nodeVtx3d_norm54.mtx", "61nodeTri.mtx", "65nodeTri.mtx"}) {
    std::ifstream file(gen.path(std::string("ilm256_3D_test_app03_m054x060_y015p015_ed056_091110_test_none_3dData_") +
                                name),
                       std::ios::binary);
    // The extra parentheses around the first argument keep this from being parsed as a function
    // declaration.
    const std::string whole((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // A file that did not open gives an empty string, and the draws below would then take a
    // remainder by zero.
    ASSERT_GT(whole.size(), 10u) << name;
    for (int round = 0; round < 300; ++round) {
      std::string bytes = whole;
      // Mostly the header, where sizes live.
      const std::size_t span = round % 2 == 0 ? std::min<std::size_t>(10, bytes.size()) : bytes.size();
      // The condition draws again before each pass, so one to three bytes change and the checks
      // consume random numbers too. In even rounds the positions lie within the first ten bytes.
      for (int f = 0; f < 1 + int(random() % 3); ++f) bytes[random() % span] = char(random() & 0xFF);
      // Every fifth round also cuts the file to a length from 0 to one less than its size, so an
      // empty stream can occur.
      if (round % 5 == 0) bytes.resize(random() % bytes.size());
      std::istringstream in(bytes);
      Matrix m;
      try {
        m.read(in);
      } catch (const kqxcp::Exception&) {
      }
    }
  }
}

// Reads the default record with both local modes in use, 4 global + 2 local = 6, and then replaces
// those modes in memory.
wtilm::Shape3dSet fittingSet() {
  std::istringstream in(smRecord({}));
  wtilm::Shape3dSet set;
  set.read(in, 6, true, 1210);
  // Distinct local modes make the shape columns independent.
  Matrix& l = set.shapes().localModes();
  // The record's modes are both constant 0.25, which would make their Jacobian columns equal and
  // hide a mix-up of the two. Here row 0 is sin(1) to sin(6) and row 1 is sin(4) to sin(9).
  for (unsigned r = 0; r < 2; ++r)
    for (unsigned c = 0; c < 6; ++c) l.setValue(c, r, std::sin(float(3 * r + c + 1)));
  return set;
}

// Takes one draw per column in order, so the values depend on the seed and on the calls made
// before.
Matrix randomRow(std::mt19937& randomA, unsigned nA, float scaleA) {
  std::uniform_real_distribution<float> u(-scaleA, scaleA);
  Matrix m(nA, 1);
  for (unsigned i = 0; i < nA; ++i) m.setValue(i, 0, u(randomA));
  return m;
}

// Columns of the Jacobian against central differences of the shape (the
// "matrix" update composed with the parameters) and of the posed landmarks;
// the B column against the stored matrix, as its sign is kept.
TEST(IlmConstraint3d, JacobianGradientAndHessian) {
  const wtilm::Shape3dSet set = fittingSet();
  const Matrix& mean = set.shapes().meanShape();
  // Recomputes the full shape from its parameters, independently of the Jacobian code, so that it
  // can be differenced.
  auto shapeAt = [&](const Matrix& gA, const Matrix& lA) {
    Matrix out;
    wtilm::calculateShape(mean, set.shapes().globalModes(), gA, set.shapes().localModes(), lA,
                          set.shapes().vertexTriangles(), set.shapes().triangleTable(),
                          wtilm::matrixShapeCalculationC, set.rotationScaleFactor(), set.translationFactor(),
                          set.center(), out);
    return out;
  };
  auto posedAt = [&](const Matrix& poseA) {
    wtmtx::HomCoordinates3d q;
    // The 3 is the number of landmarks, by whose square root the pose shifts are divided. The
    // conversion below drops the depth, leaving x and y pairs that line up with the shape row.
    wtilm::poseTransform(poseA, 3, 1e-5f, set.landmarks3d(), q, false);
    Matrix out;
    wtilm::Shape3dSet::convertToRowShape(q, out);
    return out;
  };
  std::mt19937 random(7);
  for (int trial = 0; trial < 5; ++trial) {
    const Matrix g = randomRow(random, 4, 2.0f);
    const Matrix local = randomRow(random, 2, 1.0f);
    Matrix pose = randomRow(random, 6, 0.5f);
    // Moves the scale into the range 0.5 to 1.5, away from zero, where the angles would have no
    // effect.
    pose.setValue(0, 0, 1.0f + pose.value(0, 0));
    Matrix j, r;
    wtilm::constraint3dJacobian(set, wtilm::matrixShapeCalculationC, {}, g, local, pose, j, r);
    // The columns are four global, two local and six pose parameters; the rows are x and y of the
    // three vertices.
    ASSERT_EQ(j.numberOfCols(), 12u);
    ASSERT_EQ(j.numberOfRows(), 6u);
    const Matrix shape = shapeAt(g, local), posed = posedAt(pose);
    for (unsigned i = 0; i < 6; ++i) EXPECT_NEAR(r.value(i, 0), shape.value(i, 0) - posed.value(i, 0), 1e-5);

    const double h = 1e-3;
    for (unsigned col = 0; col < 12; ++col) {
      // The rotation parameter is compared with its stored matrix after this loop, not with
      // differences.
      if (col == 1) continue;
      Matrix plus, minus;
      for (int sign : {1, -1}) {
        Matrix out;
        if (col < 6) {
          Matrix gg = g, ll = local;
          Matrix delta(6, 1, 0.0f);
          // The composed update subtracts its delta, so a step of +h is passed as -h.
          delta.setValue(col, 0, -float(sign * h));
          wtilm::composeMatrixShapeUpdate(delta, set.rotationScaleFactor(), 2, gg, ll);
          out = shapeAt(gg, ll);
        } else {
          Matrix pp = pose;
          pp.setValue(col - 6, 0, pose.value(col - 6, 0) + float(sign * h));
          out = posedAt(pp);
        }
        (sign > 0 ? plus : minus) = out;
      }
      for (unsigned row = 0; row < 6; ++row) {
        // The residual is shape minus posed landmarks, so pose columns are the negated change of
        // the landmarks. Shape columns carry the same minus because the delta is subtracted. One
        // formula therefore covers both kinds.
        const double numeric = -(double(plus.value(row, 0)) - double(minus.value(row, 0))) / (2 * h);
        EXPECT_NEAR(j.value(col, row), numeric, 2e-3 * std::max(1.0, std::fabs(numeric)))
            << "trial " << trial << " column " << col << " row " << row;
      }
    }
    // B column: -(shape about the centre) times the stored matrix.
    const float q = set.rotationScaleFactor(), u = 1 + q * g.value(0, 0), g1 = g.value(1, 0);
    Matrix localShape;
    localShape = mean;
    // Mean plus both local modes, before the similarity is applied; the centre (4, 5) is taken off
    // below because the similarity turns and scales about it.
    for (unsigned c = 0; c < 6; ++c)
      localShape.setValue(c, 0, mean.value(c, 0) + local.value(0, 0) * set.shapes().localModes().value(c, 0) +
                                    local.value(1, 0) * set.shapes().localModes().value(c, 1));
    for (unsigned v = 0; v < 3; ++v) {
      const float x = localShape.value(2 * v, 0) - 4, y = localShape.value(2 * v + 1, 0) - 5;
      // Points are row vectors, so x and y multiply the first and second row of the matrix. With q
      // = 0.25, g0 = 0 and g1 = 1 its rows are (-0.0625, 0.25) and (-0.25, 0.0625).
      EXPECT_NEAR(j.value(1, 2 * v), -(x * -q * q * g1 + y * -q * u), 1e-4);
      EXPECT_NEAR(j.value(1, 2 * v + 1), -(x * q * u + y * q * q * g1), 1e-4);
    }

    Matrix gradient, hessian;
    float error = 0;
    // Must agree with the Jacobian and residual above: the error is the sum of squared residuals,
    // the gradient J^T r without a factor 2, and the Hessian the product J^T J without second
    // derivatives.
    wtilm::calculateConstraint3dDescent(set, wtilm::matrixShapeCalculationC, {}, g, local, pose, gradient, hessian,
                                        error);
    double e = 0;
    for (unsigned row = 0; row < 6; ++row) e += double(r.value(row, 0)) * r.value(row, 0);
    EXPECT_NEAR(error, e, 1e-4 * std::max(1.0, e));
    for (unsigned a = 0; a < 12; ++a) {
      double ga = 0;
      for (unsigned row = 0; row < 6; ++row) ga += double(r.value(row, 0)) * j.value(a, row);
      EXPECT_NEAR(gradient.value(a, 0), ga, 1e-4 * std::max(1.0, std::fabs(ga)));
      for (unsigned b = 0; b < 12; ++b) {
        double hab = 0;
        for (unsigned row = 0; row < 6; ++row) hab += double(j.value(a, row)) * j.value(b, row);
        EXPECT_NEAR(hessian.value(b, a), hab, 1e-4 * std::max(1.0, std::fabs(hab)));
      }
    }
  }
}

// The start pose of a shape places 3D landmarks that are the centred mean
// (scaled down by scale3d) exactly on that shape.
TEST(IlmConstraint3d, StartPoseFromTheGlobalParameters) {
  RecordOptions options;
  // The mean minus the centre (4, 5) gives (-4, -5), (0, -5) and (-4, -2); dividing by 1.5 undoes
  // scale3d, which the pose scale multiplies back in.
  options.landmarks = {-4 / 1.5f, -5 / 1.5f, 0, 0, -5 / 1.5f, 0, -4 / 1.5f, -2 / 1.5f, 0};
  std::istringstream in(smRecord(options));
  wtilm::Shape3dSet set;
  set.read(in, 4, true, 1210);
  // With fa = 0.25 the similarity has 1 + 0.25 * 4 = 2 and 0.25 * 4 = 1, hence scale sqrt(5) and
  // angle atan(1/2). With ft = 0.5 the shift is (1, -1), which added to the centre gives (5, 4),
  // stored times sqrt(3) for three landmarks.
  const float gValues[4] = {4, 4, 2, -2};
  const Matrix g(4, 1, gValues);
  Matrix pose;
  wtilm::initPoseFromShape(set, {}, g, pose);
  const float root3 = std::sqrt(3.0f);
  const float expected[6] = {1.5f * std::sqrt(5.0f), 0, 0, std::atan(0.5f), 5 * root3, 4 * root3};
  for (unsigned i = 0; i < 6; ++i) EXPECT_NEAR(pose.value(i, 0), expected[i], 1e-5) << i;
  Matrix local(2, 1, 0.0f), j, r;
  // The set was read with 4 parameters, so it has no local modes; the row is narrowed to zero
  // columns to match.
  local.setRoi(0, 0, 0, 1);
  wtilm::constraint3dJacobian(set, wtilm::matrixShapeCalculationC, {}, g, local, pose, j, r);
  for (unsigned i = 0; i < 6; ++i) EXPECT_NEAR(r.value(i, 0), 0.0f, 1e-4) << i;
  // A held y angle is taken as it is; a negative rotation parameter turns the
  // other way.
  wtilm::PoseConstraint held;
  held.fixedM[2] = true;
  held.valuesM.setValue(2, 0, 0.3f);
  // The similarity entries are 1 and -1, an angle of -45 degrees. It is reported as a positive
  // angle, 2 pi - pi / 4, so a comparison with -pi / 4 would fail.
  const float turnedValues[4] = {0, -4, 0, 0};
  wtilm::initPoseFromShape(set, held, Matrix(4, 1, turnedValues), pose);
  EXPECT_FLOAT_EQ(pose.value(2, 0), 0.3f);
  EXPECT_NEAR(pose.value(3, 0), 2 * M_PI - M_PI / 4, 1e-5);
}

// Align-only steps (no shape terms, weight 1) move the pose onto the shape
// and leave a held y angle bit for bit; the shape parameters get no step.
TEST(IlmConstraint3d, AlignOnlyStepsReachTheShapeAndKeepAHeldAngle) {
  RecordOptions options;
  // Unlike in the previous test, two landmarks have depth, so tilting the head moves their
  // projection to first order.
  options.landmarks = {-4 / 1.5f, -5 / 1.5f, 0, 0, -5 / 1.5f, 0.5f, -4 / 1.5f, -2 / 1.5f, -0.5f};
  std::istringstream in(smRecord(options));
  wtilm::Shape3dSet set;
  set.read(in, 4, true, 1210);
  const float gValues[4] = {2, 1, 3, -1};
  const Matrix g(4, 1, gValues);
  Matrix local(2, 1, 0.0f);
  local.setRoi(0, 0, 0, 1);
  wtilm::PoseConstraint c;
  c.alignOnlyM = true;
  c.fixedM[2] = true;
  c.valuesM.setValue(2, 0, 0.1f);
  Matrix pose;
  wtilm::initPoseFromShape(set, c, g, pose);
  const float heldY = pose.value(2, 0);
  // Pushes scale, in-plane angle and x shift off the start pose, so that the steps have something
  // to recover. The y angle is left alone because it must come back unchanged.
  pose.setValue(0, 0, pose.value(0, 0) * 0.8f);
  pose.setValue(3, 0, pose.value(3, 0) + 0.2f);
  pose.setValue(4, 0, pose.value(4, 0) + 1.0f);
  float first = 0, error = 0;
  for (int step = 0; step < 10; ++step) {
    Matrix g3, h3, u;
    wtilm::calculateConstraint3dDescent(set, wtilm::matrixShapeCalculationC, c, g, local, pose, g3, h3, error);
    if (step == 0) first = error;
    // The 2D gradient and Hessian are zero and align-only clears the shape columns, so the shape
    // part of the system is entirely zero. The step must still come out as exact zeros there, not
    // as a division by zero.
    wtilm::jointStep(Matrix(4, 1, 0.0f), Matrix(4, 4, 0.0f), 1.0f, g3, h3, 1e-5f, 1.0f, u);
    for (unsigned i = 0; i < 4; ++i) EXPECT_EQ(u.value(i, 0), 0.0f) << "shape entry " << i;
    // Pose entries follow the four shape entries, so the y angle, pose entry 2, is entry 6. The
    // same offset of 4 is given to the pose update.
    EXPECT_EQ(u.value(6, 0), 0.0f) << "held y angle";
    wtilm::updatePose(u, 4, pose);
  }
  EXPECT_GT(first, 1.0f);
  // The error is computed before each update, so this value reflects nine steps. Comparing with
  // the first error makes the check independent of the scale, and the line above ensures that the
  // start was really off.
  EXPECT_LT(error, 1e-3f * first);
  EXPECT_EQ(pose.value(2, 0), heldY);
}

TEST(IlmConstraint3d, FixedAlignOnlyAndRefusedCases) {
  const wtilm::Shape3dSet set = fittingSet();
  const Matrix g(4, 1, 0.3f);
  Matrix local(2, 1, 0.2f);
  const float poseValues[6] = {1.2f, 0.1f, 0.2f, 0.3f, 1.0f, 2.0f};
  const Matrix pose(6, 1, poseValues);
  Matrix j, r;
  wtilm::PoseConstraint fixedY;
  fixedY.fixedM[2] = true;
  wtilm::constraint3dJacobian(set, wtilm::matrixShapeCalculationC, fixedY, g, local, pose, j, r);
  for (unsigned row = 0; row < 6; ++row) {
    // Six shape columns precede the pose, so its entry 2 is column 8.
    EXPECT_EQ(j.value(8, row), 0.0f) << "fixed y angle";
  }
  wtilm::PoseConstraint alignOnly;
  alignOnly.alignOnlyM = true;
  // Align-only is accepted with either method because the shape columns are zeroed and no shape
  // derivative is needed. Without it, the warp method is refused in the check that follows.
  for (int method : {wtilm::warpShapeCalculationC, wtilm::matrixShapeCalculationC}) {
    wtilm::constraint3dJacobian(set, method, alignOnly, g, local, pose, j, r);
    for (unsigned row = 0; row < 6; ++row)
      for (unsigned col = 0; col < 6; ++col) EXPECT_EQ(j.value(col, row), 0.0f) << method;
  }
  EXPECT_EQ(thrownText([&] {
              wtilm::constraint3dJacobian(set, wtilm::warpShapeCalculationC, {}, g, local, pose, j, r);
            }).rfind("Using 3d constraint not possible with shape calculation method 'warpShapeCalculationC'", 0),
            0u);
  // A set without 3D data.
  std::istringstream in(smRecord({1100, true}));
  // Version 1100 supplies the factors and the centre but no landmarks, so the refusal here is due
  // to the missing 3D data and not to the method.
  wtilm::Shape3dSet flat;
  flat.read(in, 6, true, 1100);
  EXPECT_NE(thrownText([&] {
              wtilm::constraint3dJacobian(flat, wtilm::matrixShapeCalculationC, {}, g, local, pose, j, r);
            }).find("no 3D landmarks"),
            std::string::npos);
}

}  // namespace
