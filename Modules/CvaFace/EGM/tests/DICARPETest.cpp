// 3D registration: the rigid fit against numpy's SVD closed form, a face-like
// surface turned by known angles and found again, the model file's refusals
// and a bounded fuzz of it.
#include "EGM/DICARPE.h"

#include "ChannelCapture.h"
#include "EGM/DepthImage.h"
#include "EGM/FloatGraph.h"
#include "GraphTestSupport.h"
#include "Matrix/Matrix"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace {

using namespace kqegm;
using graphtest::errorText;
namespace fs = std::filesystem;
using Rotation = std::array<double, 9>;

// Builds a row-major 3x3 matrix from angles in degrees. The product is Rz * Ry * Rx, so a point is
// turned about X first, then Y, then Z.
Rotation rotationOf(double xA, double yA, double zA) {
  auto axis = [](double degreesA, int aA) {
    const double a = degreesA * M_PI / 180, c = std::cos(a), s = std::sin(a);
    Rotation m{1, 0, 0, 0, 1, 0, 0, 0, 1};
    // Taking the two other axes in cyclic order gives each axis the same right-handed sign: for Z,
    // p is X and q is Y, so 90 degrees turns X into Y.
    const int p = (aA + 1) % 3, q = (aA + 2) % 3;
    m[3 * p + p] = c, m[3 * p + q] = -s, m[3 * q + p] = s, m[3 * q + q] = c;
    return m;
  };
  auto product = [](const Rotation& a, const Rotation& b) {
    // The zero start matters because the loops add into r.
    Rotation r{};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        for (int k = 0; k < 3; ++k) r[3 * i + j] += a[3 * i + k] * b[3 * k + j];
    return r;
  };
  return product(axis(zA, 2), product(axis(yA, 1), axis(xA, 0)));
}

std::array<double, 3> apply(const Rotation& rA, const std::array<double, 3>& pA) {
  return {rA[0] * pA[0] + rA[1] * pA[1] + rA[2] * pA[2], rA[3] * pA[0] + rA[4] * pA[1] + rA[5] * pA[2],
          rA[6] * pA[0] + rA[7] * pA[1] + rA[8] * pA[2]};
}


// The noise of up to 0.3 per coordinate means that the best fit is no longer exactly the turn and
// shift used to make the points. The reference therefore comes from numpy, run on the same pairs,
// and not from r and the translation.
TEST(DICARPETest, RigidFitMatchesTheSvdClosedForm) {
  const fs::path folder = graphtest::scratchFolder("dicarpe_fit");
  std::mt19937 random(131);
  std::uniform_real_distribution<double> coordinate(-40, 40), noise(-0.3, 0.3);
  struct Case {
    double ax, ay, az, tx, ty, tz;
  };
  for (const Case& c : {Case{10, -15, 5, 3, -2, 40}, Case{0, 25, 0, -12, 0, 7}, Case{-30, 4, 60, 0.5, 0.25, -100}}) {
    const Rotation r = rotationOf(c.ax, c.ay, c.az);
    const KQuint32 n = 40;
    PatchData model(n), partners(n);
    std::ofstream pairs(folder / "pairs.txt");
    for (KQuint32 k = 0; k < n; ++k) {
      // Z covers a quarter of the range of X and Y, so the cloud is flat but not degenerate. The
      // braces fix the order of the three random draws, which keeps the data repeatable.
      const std::array<double, 3> m{coordinate(random), coordinate(random), coordinate(random) / 4};
      const std::array<double, 3> t = apply(r, m);
      for (int i = 0; i < 3; ++i) {
        model.data()[3 * k + i] = float(m[std::size_t(i)]);
        partners.data()[3 * k + i] = float(t[std::size_t(i)] + (&c.tx)[i] + noise(random));
      }
      // The pairs are written from the stored floats, so the script sees the values that
      // calculateRT gets, apart from the six significant digits of the text.
      pairs << model.data()[3 * k] << " " << model.data()[3 * k + 1] << " " << model.data()[3 * k + 2] << " "
            << partners.data()[3 * k] << " " << partners.data()[3 * k + 1] << " " << partners.data()[3 * k + 2] << "\n";
    }
    // Closing flushes the file; the script would otherwise find it incomplete.
    pairs.close();
    const std::array<float, 16> rt = DICARPE::calculateRT(model, partners);
    // The 4x4 result is row-major: the rotation fills the left 3x3 block, the translation sits at
    // 3, 7 and 11, and the last row starts at 12.
    EXPECT_EQ(rt[12], 0.0f);
    EXPECT_EQ(rt[15], 1.0f);
    const std::string out = facetest::commandOutput("/usr/bin/python3 " + std::string(EGM_TESTS_DIR) +
                                                    "/tools/rigid_fit.py " + (folder / "pairs.txt").string());
    if (out.empty()) GTEST_SKIP() << "/usr/bin/python3 with numpy not available: reference not computed";
    std::istringstream in(out);
    double reference[12];
    // The script prints the nine rotation values row by row, followed by the three translation
    // values.
    for (double& v : reference) in >> v;
    double tNorm = 0;
    for (int i = 0; i < 3; ++i) tNorm += reference[9 + i] * reference[9 + i];
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) EXPECT_NEAR(rt[4 * i + j], reference[3 * i + j], 1e-5) << i << j;
      // The tolerance grows with the length of the translation: for a shift of about 100 units it
      // is about 0.01.
      EXPECT_NEAR(rt[4 * i + 3], reference[9 + i], 1e-4 * std::sqrt(tNorm)) << i;
    }
  }
  fs::remove_all(folder);
}

// A face-like surface of 48 model points, 20 apart: a bump on an uneven
// saddle, so that turns about every axis change its shape in the image.
double surface(double xA, double yA) {
  // Halving the inputs and doubling the result enlarges the shape twofold without changing its
  // slopes. The height at the centre is 60.
  const double x = xA / 2, y = yA / 2;
  return 2 * (30 * std::exp(-(x * x + y * y) / 900) + 0.012 * x * x - 0.02 * y * y + 0.008 * x * y);
}

std::vector<std::array<double, 3>> modelPoints() {
  std::vector<std::array<double, 3>> points;
  for (int j = 0; j < 6; ++j)
    for (int i = 0; i < 8; ++i) {
      // X runs from -70 to 70 in 8 steps and Y from -50 to 50 in 6. The position in the list is
      // the point's id, which modelFile and nodesOf both rely on.
      const double x = -70 + 20 * i, y = -50 + 20 * j;
      points.push_back({x, y, surface(x, y)});
    }
  return points;
}

// The format is a title line, the number of points, and one "id; x; y; z" line per point. The id
// names the graph node that belongs to the point.
std::string modelFile(const std::vector<std::array<double, 3>>& pointsA) {
  std::ostringstream text;
  text << "general face model\n" << pointsA.size() << "\n";
  for (std::size_t i = 0; i < pointsA.size(); ++i)
    text << i << "; " << pointsA[i][0] << "; " << pointsA[i][1] << "; " << pointsA[i][2] << "\n";
  return text.str();
}

// 600 pixels at 3 per unit show 100 units to each side of the centre, which leaves a margin around
// the model points.
constexpr int sizeC = 600;
constexpr double pixelsPerUnitC = 3;
constexpr double depthC = 500;

// The surface turned by rA and pushed to depth 500, seen along Z at 3 pixels
// per unit: per pixel the front point (X, Y as the point's, Z its depth).
// Point-to-point pairing is only as fine as the pixels: at 1 pixel per unit
// the turns come out within about 2 degrees, at 3 within 1.
DepthImage turnedSurface(const Rotation& rA) {
  const std::size_t n = std::size_t(sizeC) * sizeC;
  // The trailing () zeroes the arrays, so a pixel that no sample hits stays invalid.
  auto* valid = new unsigned char[n]();
  auto *x = new float[n](), *y = new float[n](), *z = new float[n]();
  // A step of 0.15 units is 0.45 pixels, so neighbouring samples of the unturned surface land less
  // than a pixel apart in X and Y. The range of 120 reaches past the image edge, so that a turned
  // surface still covers most of the image.
  for (double v = -120; v <= 120; v += 0.15)
    for (double u = -120; u <= 120; u += 0.15) {
      const std::array<double, 3> p = apply(rA, {u, v, surface(u, v)});
      const long c = std::lround(p[0] * pixelsPerUnitC + sizeC / 2), r = std::lround(p[1] * pixelsPerUnitC + sizeC / 2);
      if (c < 0 || r < 0 || c >= sizeC || r >= sizeC) continue;
      const std::size_t i = std::size_t(r) * sizeC + std::size_t(c);
      // Smaller Z is nearer: a sample replaces the stored one only when it lies in front, so folds
      // hidden by the turn do not show through.
      if (valid[i] && z[i] >= p[2] + depthC) continue;
      valid[i] = 1, x[i] = float(p[0]), y[i] = float(p[1]), z[i] = float(p[2] + depthC);
    }
  return DepthImage(sizeC, sizeC, valid, x, y, z);
}

// Nodes where the turned model points show in the image (imgCoor adds 1).
FloatGraph nodesOf(const Rotation& rA) {
  // The nodes follow the order of modelPoints, so node k belongs to model id k. A point is
  // projected even where the turned surface would hide it.
  std::vector<wtimg::Point2DT<int>> nodes;
  for (const auto& m : modelPoints()) {
    const std::array<double, 3> p = apply(rA, m);
    nodes.push_back({int(std::lround(p[0] * pixelsPerUnitC + sizeC / 2)) - 1,
                     int(std::lround(p[1] * pixelsPerUnitC + sizeC / 2)) - 1});
  }
  DisplayGraph display({0, 0, sizeC, sizeC}, {0, 0}, 1, 1, sizeC, sizeC, {1, 1}, 0, {1, 1}, {1, 1}, {1, 1});
  return FloatGraph(notTransformedC, KQuint32(nodes.size()), 0, 0, absC, 0, 0, 0, 0, static_cast<const float*>(nullptr),
                    0, nodes, {}, display);
}

// The depth image and the nodes come from the same known turn, so the matrix found can be judged
// by how far it is from undoing that turn.
TEST(DICARPETest, FindsTheAnglesOfATurnedSurface) {
  const fs::path folder = graphtest::scratchFolder("dicarpe_turned");
  { std::ofstream(folder / "model.txt") << modelFile(modelPoints()); }
  struct Case {
    double ax, ay, az;
  };
  for (const Case& c : {Case{10, -15, 5}, Case{0, 20, 0}, Case{-8, 0, 12}}) {
    const Rotation r = rotationOf(c.ax, c.ay, c.az);
    DepthImage depth = turnedSurface(r);
    FloatGraph graph = nodesOf(r);
    DICARPE registration(40, 0.001f, 10, 1.5f, 100);
    registration.readGeneralModel((folder / "model.txt").string());
    // The matrix starts as 1x1 and is read as 4x4 afterwards, so the caller need not size it.
    wtmtx::Matrix out(1, 1);
    FloatGraph debug;
    registration.performDicarPe(&graph, &depth, &out, &debug);
    // out is the inverse of the found rotation: out * R is the identity.
    double trace = 0;
    // With value(k, i) taken as row i and column k, this sums the diagonal of out * R without
    // forming the product.
    for (unsigned i = 0; i < 3; ++i)
      for (unsigned k = 0; k < 3; ++k) trace += out.value(k, i) * r[3 * k + i];
    // The trace of a rotation is 1 + 2 cos(angle), so 3 means no turn left and 1 degree gives
    // about 2.9997. The clamp matters because rounding can push the cosine just past 1, where acos
    // returns NaN.
    const double angle = std::acos(std::clamp((trace - 1) / 2, -1.0, 1.0)) * 180 / M_PI;
    EXPECT_LT(angle, 1.0) << c.ax << " " << c.ay << " " << c.az;
    std::printf("turned (%g, %g, %g): residual rotation %.3f degrees, %u debug nodes\n", c.ax, c.ay, c.az, angle,
                debug.nNodes());
    // The result carries the rotation only: the fourth row and column are those of the identity,
    // although the surface was pushed to depth 500.
    for (unsigned i = 0; i < 3; ++i) {
      EXPECT_EQ(out.value(3, i), 0.0f);
      EXPECT_EQ(out.value(i, 3), 0.0f);
    }
    EXPECT_EQ(out.value(3, 3), 1.0f);
  }
  fs::remove_all(folder);
}

// When too few pairs can be made, the run has to end normally with an identity matrix and an empty
// debug graph. Bad input, by contrast, has to throw.
TEST(DICARPETest, RunsThatCannotPairEndWithTheIdentity) {
  const fs::path folder = graphtest::scratchFolder("dicarpe_few");
  { std::ofstream(folder / "model.txt") << modelFile(modelPoints()); }
  const Rotation identity = rotationOf(0, 0, 0);
  FloatGraph graph = nodesOf(identity);
  // No valid pixel at all: no pairs, no move, the identity.
  DepthImage empty = DepthImage(sizeC, sizeC, new unsigned char[sizeC * sizeC](), new float[sizeC * sizeC](),
                                new float[sizeC * sizeC](), new float[sizeC * sizeC]());
  DICARPE registration(15, 0.001f, 60, 1.5f, 10);  // more pairs asked than model points
  registration.readGeneralModel((folder / "model.txt").string());
  wtmtx::Matrix out(1, 1);
  FloatGraph debug;
  fixtures::ChannelCapture capture;
  registration.performDicarPe(&graph, &empty, &out, &debug);
  for (unsigned i = 0; i < 4; ++i)
    for (unsigned k = 0; k < 4; ++k) EXPECT_EQ(out.value(k, i), i == k ? 1.0f : 0.0f);
  EXPECT_EQ(debug.nNodes(), 0u);  // no pairs of this run
  // With no minimum number of pairs, zero pairs still end the loop.
  DICARPE noMinimum(15, 0.001f, 0, 1.5f, 10);
  noMinimum.readGeneralModel((folder / "model.txt").string());
  noMinimum.performDicarPe(&graph, &empty, &out, &debug);
  EXPECT_EQ(out.value(1, 1), 1.0f);
  EXPECT_EQ(out.value(0, 1), 0.0f);
  // Now the depth is valid, but 60 pairs are asked for and the model has 48 points, so the result
  // is still the identity.
  DepthImage surface = turnedSurface(identity);
  registration.performDicarPe(&graph, &surface, &out, &debug);
  EXPECT_EQ(out.value(0, 0), 1.0f);

  EXPECT_EQ(errorText([&] { registration.performDicarPe(&graph, &surface, nullptr, nullptr); }),
            "OutputMatrix pointer is null");
  // A failing step is logged, then thrown: no half-made matrix is returned.
  {
    // There are enough nodes for the 48 model ids, so the zero image width and height of the
    // display are what makes this run fail.
    std::vector<wtimg::Point2DT<int>> nodes(48, {5, 5});
    DisplayGraph noImage({0, 0, 10, 10}, {0, 0}, 1, 1, 0, 0, {1, 1}, 0, {1, 1}, {1, 1}, {1, 1});
    FloatGraph broken(notTransformedC, 48, 0, 0, absC, 0, 0, 0, 0, static_cast<const float*>(nullptr), 0, nodes, {},
                      noImage);
    fixtures::ChannelCapture failures;
    const std::string text = errorText([&] { registration.performDicarPe(&broken, &surface, &out, &debug); });
    EXPECT_NE(text.find("image width and height must not be 0"), std::string::npos) << text;
    // The failure is logged exactly once, with the call it happened in. The debug graph must be
    // empty as well, so nothing from a failed run is left in it.
    ASSERT_EQ(failures.lines.size(), 1u);
    EXPECT_NE(failures.lines[0].second.find("currentCall      : begin\nOMtx             : "), std::string::npos);
    EXPECT_EQ(debug.nNodes(), 0u);
  }
  // The model ids run from 0 to 47 but the graph has nodes 0 to 9, so 10 is the first id without a
  // node.
  std::vector<wtimg::Point2DT<int>> few(10, {1, 1});
  FloatGraph small(notTransformedC, 10, 0, 0, absC, 0, 0, 0, 0, static_cast<const float*>(nullptr), 0, few, {},
                   DisplayGraph());
  EXPECT_NE(errorText([&] { registration.performDicarPe(&small, &surface, &out, nullptr); })
                .find("node id 10 of the general model beyond the graph's 10 nodes"),
            std::string::npos);
  fs::remove_all(folder);
}

// Each row writes one small file and expects either a point count or an exact error text. The line
// number in the text counts from 0: the broken fourth line of "three fields" is reported as 3.
TEST(DICARPETest, ModelFileRefusals) {
  const fs::path folder = graphtest::scratchFolder("dicarpe_files");
  struct Case {
    const char* name;
    std::string text;
    std::string error;  // "" when the file is read
    KQuint32 points;
  };
  // The second row shows what is tolerated: blank lines, CRLF, spaces around fields, a trailing
  // semicolon, and ids that do not start at 0. The count is compared with the points actually
  // read, so a negative or huge one is refused with (0/-1) or (0/4000000000).
  const std::vector<Case> cases = {
      {"plain", "model\n2\n0;1;2;3\n1;4;5;6\n", "", 2},
      {"crlf, spaces, trailing ;", "\n\n  model\r\n2\r\n\r\n7; 1.5 ; 2;3\r\n 8;1;2;3;\r\n", "", 2},
      {"four lines for three", "m\n3\n0;1;2;3\n1;1;2;3\n2;1;2;3\n3;1;2;3\n", "Unexpected number of points : (4/3)", 0},
      {"three fields", "m\n3\n0;1;2;3\n7;1;2\n", "IO ERROR in line : 3", 0},
      {"bad id", "m\n1\nx;1;2;3\n", "IO ERROR in line : 2", 0},
      {"negative count", "m\n-1\n", "Unexpected number of points : (0/-1)", 0},
      {"huge count, no lines", "m\n4000000000\n", "Unexpected number of points : (0/4000000000)", 0},
      {"no count", "m\n", "IO ERROR in line : 1", 0},
  };
  for (const Case& c : cases) {
    { std::ofstream(folder / "model.txt", std::ios::binary) << c.text; }
    DICARPE registration(1, 1, 1, 1, 1);
    const std::string text = errorText([&] { registration.readGeneralModel((folder / "model.txt").string()); });
    if (c.error.empty()) {
      EXPECT_EQ(text, "(nothing thrown)") << c.name;
      EXPECT_EQ(registration.generalModel().nPoints(), c.points) << c.name;
      // Reading centres the model: the X values 1 and 4 of the first row average 2.5, yet the
      // centroid is reported as 0.
      EXPECT_FLOAT_EQ(registration.generalModel().centroid()[0], 0.0f) << c.name;
    } else {
      EXPECT_EQ(text, c.error) << c.name;
    }
  }
  DICARPE registration(1, 1, 1, 1, 1);
  EXPECT_EQ(errorText([&] { registration.readGeneralModel((folder / "none.txt").string()); }),
            "Cannot open genral model file : " + (folder / "none.txt").string());

  // Mutated model files: each read throws kqxcp::Exception or gives a model.
  std::mt19937 random(1431);
  const std::string seed = modelFile(modelPoints());
  const int rounds = facetest::fuzzCases(300);
  int read = 0;
  for (int round = 0; round < rounds; ++round) {
    std::string bytes = seed;
    graphtest::mutate(bytes, random);
    { std::ofstream(folder / "m.txt", std::ios::binary) << bytes; }
    // A new object per round keeps an earlier successful read from influencing the next.
    DICARPE fuzzed(15, 0.001f, 10, 1.5f, 5);
    try {
      fuzzed.readGeneralModel((folder / "m.txt").string());
      ++read;
    } catch (const kqxcp::Exception&) {
    }
  }
  // At least one mutated file must still be accepted; otherwise the loop would have exercised
  // refusals alone.
  EXPECT_GT(read, 0);
  fs::remove_all(folder);
}

}  // namespace
