// The windowed structure tensor (told cases, numpy.linalg.eigh on random
// windows) and CORDIC vectoring against atan2.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "ToolkitTestSupport.h"
#include "imaging-toolkit/GaussianFilters.h"
#include "imaging-toolkit/OrientationTensor.h"

namespace {

using namespace Nuvx;

// Gradient images of w x h holding the listed (gx, gy) pairs row by row.
void setGradients(OrientationTensor& tensorA, int wA, int hA, const std::vector<std::pair<float, float>>& gA) {
  tensorA.gx.create(wA, hA);
  tensorA.gy.create(wA, hA);
  // A list shorter than the image repeats, so one pair fills it all; the list must not be empty.
  for (int i = 0; i < wA * hA; ++i) {
    tensorA.gx.data()[i] = gA[std::size_t(i) % gA.size()].first;
    tensorA.gy.data()[i] = gA[std::size_t(i) % gA.size()].second;
  }
}

TEST(OrientationTensor, ToldWindows) {
  // One window, a single row of w pixels, with the expected eigenvalue ratio, coherence and two
  // unit axes. The minor axis runs along the ridge, the major one along the gradient.
  struct Row {
    const char* name;
    int w;
    std::vector<std::pair<float, float>> g;
    float ratio, coherence, minorX, minorY, majorX, majorY;
  };
  const float r = std::sqrt(0.5f);
  const std::vector<Row> rows = {
    {"diagonal gradients", 3, {{2, 2}}, 0, 1, -r, r, r, r},
    {"isotropic: (1, 0), (0, 0), (0, 1)", 3, {{1, 0}, {0, 0}, {0, 1}}, 1, 0, 1, 0, 0, 1},
    {"gradients along x: ridges along y", 3, {{3, 0}}, 0, 1, 0, 1, 1, 0},
    {"gradients along y: ridges along x", 3, {{0, 3}}, 0, 1, -1, 0, 0, 1},
    {"no gradient energy", 3, {{0, 0}}, 0, 0, 1, 0, 0, 1},
  };
  for (const Row& row : rows) {
    OrientationTensor tensor;
    setGradients(tensor, row.w, 1, row.g);
    tensor.sigma = 1.0f;
    // Both corners are inclusive, hence w - 1.
    tensor.analyseWindow(0, 0, row.w - 1, 0);
    SCOPED_TRACE(row.name);
    EXPECT_NEAR(tensor.eigenRatio, row.ratio, 1e-6f);
    EXPECT_NEAR(tensor.coherence, row.coherence, 1e-6f);
    // Signs are compared here as well, so these rows also fix which of the two opposite unit
    // vectors is returned. Without gradient energy the axes fall back to (1, 0) and (0, 1).
    EXPECT_NEAR(tensor.minorX, row.minorX, 1e-6f);
    EXPECT_NEAR(tensor.minorY, row.minorY, 1e-6f);
    EXPECT_NEAR(tensor.majorX, row.majorX, 1e-6f);
    EXPECT_NEAR(tensor.majorY, row.majorY, 1e-6f);
  }
  OrientationTensor diagonal;
  setGradients(diagonal, 1, 1, {{2, 2}});
  diagonal.analyseWindow(0, 0, 0, 0);
  // A single pixel has weight 1 after normalising, so (2, 2) gives the tensor [[4, 4], [4, 4]]
  // with eigenvalues 8 and 0.
  EXPECT_FLOAT_EQ(diagonal.lambdaMax, 8.0f);
  EXPECT_FLOAT_EQ(diagonal.lambdaMin, 0.0f);

  diagonal.mode = 2;
  // Zero gradients would bring lambdaMax to 0 if the window were analysed, so an unchanged 8
  // proves the skip.
  setGradients(diagonal, 1, 1, {{0, 0}});
  diagonal.analyseIfEnabled(0, 0, 0, 0);
  EXPECT_FLOAT_EQ(diagonal.lambdaMax, 8.0f) << "mode 2 skips the window";
  diagonal.reset();
  EXPECT_EQ(diagonal.sigma, 2.0f);
  EXPECT_EQ(diagonal.lambdaMax, 0.0f);
  // reset restores the settings and results but keeps the gradient images.
  EXPECT_EQ(diagonal.gx.count(), 1);
}

TEST(OrientationTensor, AttachScalesTheGradientsAndBorrowsTheSource) {
  ImageT<uchar> source(12, 9);
  for (int i = 0; i < source.count(); ++i) source.data()[i] = uchar((i * 37) % 251);
  // A region smaller than the image makes the border handling visible: gradients outside their
  // region must come out as 0 in the tensor.
  source.setRoi(2, 2, 9, 6);
  ImageT<float> gx, gy;
  gaussianGradientPair(source, 1.5f, gx, gy);
  {
    // The inner block ends the tensor's life before the source is read again, so a tensor that
    // freed the borrowed pixels would show up.
    OrientationTensor tensor;
    tensor.mode = 1;
    tensor.attach(source, 1.5f);
    EXPECT_EQ(tensor.mode, 0);
    EXPECT_EQ(tensor.view.data(), source.data());
    // For sigma 1.5, s is 2.25 and the factor 1 / (5.0625 * 3.1415925 * 255), about 0.000247.
    const float s = 1.5f * 1.5f, factor = 1.0f / (s * s * 3.1415925f * 255.0f);
    for (int y = 0; y < 9; ++y)
      for (int x = 0; x < 12; ++x) {
        const bool inside = gx.isInsideRoi(x, y);
        // The product is formed in double and narrowed once.
        EXPECT_FLOAT_EQ(*tensor.gx.pixelAddress(x, y), inside ? float(double(*gx.pixelAddress(x, y)) * factor) : 0.0f);
        EXPECT_FLOAT_EQ(*tensor.gy.pixelAddress(x, y), gy.isInsideRoi(x, y) ? float(double(*gy.pixelAddress(x, y)) * factor) : 0.0f);
      }
    // The tensor's own gradient images span the full 12 columns, so the last one is 11, although
    // the source's region ends at 9.
    EXPECT_TRUE(tensor.gx.roiIsWhole());
    EXPECT_EQ(tensor.gy.roiX1(), 11);
    ImageT<uchar> other(4, 4, uchar(9));
    // A second attach must let go of the first source without freeing its pixels.
    tensor.attach(other, 1.0f);
  }
  EXPECT_EQ(source.data()[5], uchar((5 * 37) % 251)) << "the source's pixels stay the caller's";
  EXPECT_EQ(source.roiX0(), 2);
}

TEST(OrientationTensor, AgreesWithNumpyEigh) {
  SKIP_WITHOUT_NUMPY();
  std::mt19937 random(125);
  auto pick = [&](int loA, int hiA) { return std::uniform_int_distribution<int>(loA, hiA)(random); };
  std::ostringstream input;
  // Nine significant digits are enough to restore a float exactly from text.
  input.precision(9);
  std::vector<std::array<float, 7>> ours;
  for (int c = 0; c < 300; ++c) {
    ImageT<uchar> source(pick(6, 24), pick(6, 24));
    // Random texture, or stripes of a random direction (high coherence).
    const float angle = float(pick(0, 359)) * 0.0174533f;
    const bool stripes = c % 2 == 0;
    for (int y = 0; y < source.height(); ++y)
      for (int x = 0; x < source.width(); ++x)
        *source.pixelAddress(x, y) = stripes ? uchar(127 + 120 * std::sin(0.9f * (x * std::cos(angle) + y * std::sin(angle))))
                                             : uchar(pick(0, 255));
    OrientationTensor tensor;
    tensor.attach(source, float(pick(5, 30)) / 10.0f);
    const int x0 = pick(0, source.width() - 1), y0 = pick(0, source.height() - 1);
    // Starting the range at x0 and y0 keeps the window from being empty; it may be a single pixel.
    const int x1 = pick(x0, source.width() - 1), y1 = pick(y0, source.height() - 1);
    tensor.analyseWindow(x0, y0, x1, y1);
    ours.push_back({tensor.lambdaMax, tensor.lambdaMin, tensor.coherence, tensor.minorX, tensor.minorY, tensor.majorX,
                    tensor.majorY});
    // One line per case: sigma, width and height, then gx and gy, each part closed by a bar. The
    // script's split therefore yields a fourth, unused piece.
    input << tensor.sigma << " " << x1 - x0 + 1 << " " << y1 - y0 + 1 << " |";
    // The tensor's own gradients are sent, so the comparison covers the weighting and the
    // eigenvalues, not the gradient filter.
    for (const ImageT<float>* g : {&tensor.gx, &tensor.gy}) {
      for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) input << " " << *g->pixelAddress(x, y);
      input << " |";
    }
    input << "\n";
  }
  const std::vector<double> ref = toolkit_testing::runPython(R"(
import sys
import numpy as np
for line in sys.stdin:
    head, gx, gy, _ = line.split("|")
    sigma, w, h = float(head.split()[0]), int(head.split()[1]), int(head.split()[2])
    gx = np.array(gx.split(), dtype=np.float64).reshape(h, w)
    gy = np.array(gy.split(), dtype=np.float64).reshape(h, w)
    r = np.arange(h)[:, None] - (h >> 1)
    s = np.arange(w)[None, :] - (w >> 1)
    v = np.exp((-r * r - s * s) / (2.0 * sigma * sigma)).astype(np.float32).astype(np.float64)
    v = (v / v.sum()).astype(np.float32).astype(np.float64)
    t = np.array([[np.sum(v * gx * gx), np.sum(v * gx * gy)], [np.sum(v * gx * gy), np.sum(v * gy * gy)]])
    vals, vecs = np.linalg.eigh(t)
    tr = vals.sum()
    coh = ((vals[1] - vals[0]) / tr) ** 2 if tr > 1e-10 else 0.0
    print(vals[1], vals[0], coh, vecs[0, 0], vecs[1, 0], vecs[0, 1], vecs[1, 1])
)",
                                                            input.str());
  ASSERT_EQ(ref.size(), ours.size() * 7);
  int vectorsCompared = 0;
  for (std::size_t c = 0; c < ours.size(); ++c) {
    const double* r = &ref[7 * c];
    const auto& o = ours[c];
    // Eigenvalue errors are judged relative to the larger one; the floor keeps the tolerance above
    // zero for a flat window.
    const double scale = std::max(std::abs(r[0]), 1e-30);
    EXPECT_NEAR(o[0], r[0], 1e-5 * scale) << "case " << c;
    EXPECT_NEAR(o[1], r[1], 1e-5 * scale) << "case " << c;
    EXPECT_NEAR(o[2], r[2], 1e-5) << "case " << c;
    // When the eigenvalues nearly coincide, tiny rounding differences can turn the axes freely, so
    // directions are compared only if they are clearly apart.
    if ((r[0] - r[1]) > 1e-3 * scale) {
      // Eigenvectors up to their sign.
      for (int v = 0; v < 2; ++v) {
        // Slots 3 and 4 hold the minor axis, 5 and 6 the major one. Unit vectors on the same line
        // have a dot product of 1 or -1.
        const double dot = o[3 + 2 * v] * r[3 + 2 * v] + o[4 + 2 * v] * r[4 + 2 * v];
        EXPECT_NEAR(std::abs(dot), 1.0, 1e-5) << "case " << c << " vector " << v;
      }
      ++vectorsCompared;
    }
  }
  // Guards against the test passing with hardly any axes compared: more than half of the 300 cases
  // must qualify.
  EXPECT_GT(vectorsCompared, 150);
}

TEST(CordicTable, TableAndVectoring) {
  CordicTable table;
  EXPECT_EQ(table.iterations, -1);
  ASSERT_TRUE(table.reset());
  ASSERT_TRUE(table.init()) << "a second init frees the first table (LeakSanitizer)";
  EXPECT_EQ(table.iterations, 8);
  // Row i holds 2^-i and its arctangent, from 1 and pi/4 down to 1/256 in row 8, so 8 iterations
  // go with nine rows.
  EXPECT_EQ(table.entries[0][0], 1.0);
  EXPECT_DOUBLE_EQ(table.entries[0][1], std::numbers::pi / 4);
  EXPECT_EQ(table.entries[8][0], 1.0 / 256);
  EXPECT_DOUBLE_EQ(table.entries[8][1], std::atan(1.0 / 256));
  double magnitude = 0.0, angle = 0.0;
  table.vector(0.0, 2.0, magnitude, angle);
  // The tolerance is just above the last table angle, atan(1/256), about 0.0039.
  EXPECT_NEAR(angle, std::numbers::pi / 2, 0.004);
  EXPECT_NEAR(magnitude, 2.0, 0.01);
  // A negative x lies beyond the quarter turn either way, so these two vectors check that the
  // angle lands in the correct quadrant.
  table.vector(-1.0, 1.0, magnitude, angle);
  EXPECT_NEAR(angle, 3 * std::numbers::pi / 4, 0.004);
  table.vector(-1.0, -1.0, magnitude, angle);
  EXPECT_NEAR(angle, -3 * std::numbers::pi / 4, 0.004);

  // Random vectors: the angle within 0.004 rad of atan2 (compared on the
  // circle: (-1, 0) gives -pi where atan2 gives pi).
  std::mt19937 random(4);
  std::uniform_real_distribution<double> coordinate(-1000.0, 1000.0);
  double worstAngle = 0.0, worstLength = 0.0;
  for (int i = 0; i < 20000; ++i) {
    // The first four vectors are the axis directions (1, 0), (-1, 0), (0, 1) and (0, -1), which
    // random coordinates would practically never hit.
    const double x = i < 4 ? (i % 2 ? -1.0 : 1.0) * (i < 2) : coordinate(random);
    const double y = i < 4 ? (i % 2 ? -1.0 : 1.0) * (i >= 2) : coordinate(random);
    table.vector(x, y, magnitude, angle);
    // remainder folds the difference into -pi..pi, so -pi against pi counts as 0 rather than a
    // full turn.
    const double difference = std::remainder(angle - std::atan2(y, x), 2 * std::numbers::pi);
    worstAngle = std::max(worstAngle, std::abs(difference));
    worstLength = std::max(worstLength, std::abs(magnitude - std::hypot(x, y)) / std::hypot(x, y));
  }
  EXPECT_LT(worstAngle, 0.004);
  EXPECT_LT(worstLength, 0.001);
  RecordProperty("worstAngle", std::to_string(worstAngle));
  RecordProperty("worstLengthRelative", std::to_string(worstLength));
  std::printf("CORDIC worst angle %.6f rad, worst relative length %.6f\n", worstAngle, worstLength);
  table.release();
  EXPECT_EQ(table.entries, nullptr);
}

}  // namespace
