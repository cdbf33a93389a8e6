#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "ErrorReport.h"
#include "MatrixCells.h"
#include "NumpyRun.h"
#include "face/tracking/SubspaceUpdate.h"
#include "face/tracking/TrackerHelpers.h"

namespace Calder {
namespace {

using testing::Cells;
using testing::FailsWithReport;
using testing::Floats;
using testing::Ints;
using testing::Shape;

// Largest distance of a column of `a` from the span of the orthonormal `basis`.
double OutsideSpan(const MatFloat& a, const MatFloat& basis) {
  double worst = 0;
  for (int k = 0; k < a.cols_; ++k) {
    std::vector<double> r(a.rows_);
    for (int i = 0; i < a.rows_; ++i) r[i] = a[i][k];
    for (int b = 0; b < basis.cols_; ++b) {
      double dot = 0;
      for (int i = 0; i < a.rows_; ++i) dot += double{basis[i][b]} * a[i][k];
      for (int i = 0; i < a.rows_; ++i) r[i] -= dot * basis[i][b];
    }
    double norm = 0;
    for (double v : r) norm += v * v;
    worst = std::max(worst, std::sqrt(norm));
  }
  return worst;
}

TEST(SubspaceUpdateTest, FirstBatch) {
  // One patch: the mean takes the patch in its shape, read column after column.
  SubspaceModel model;
  model.mean = MatInt(2, 3, 0);
  model.singularValues = Ints(2, 1, {7, 3});
  updateSubspace(Ints(6, 1, {1, 2, 3, 4, 5, 6}), model, 0.95f);
  EXPECT_EQ(Cells(model.mean), (std::vector<int32_t>{1, 3, 5, 2, 4, 6}));
  EXPECT_EQ(Cells(model.basis), (std::vector<float>{1, 0, 0, 0, 0, 0}));
  EXPECT_EQ(Cells(model.singularValues), (std::vector<int32_t>{7, 3}));
  EXPECT_EQ(model.sampleCount, 1.0f);

  // Several patches: integer row means and the SVD of the centred batch, nothing dropped.
  SubspaceModel many;
  many.mean = MatInt(4, 1, 0);
  updateSubspace(Ints(4, 3, {0, 1, 3, 10, 10, 10, 5, 5, 6, -2, 0, 0}), many, 0.95f);
  EXPECT_EQ(Cells(many.mean), (std::vector<int32_t>{1, 10, 5, 0}));
  EXPECT_EQ(Shape(many.basis), (std::vector<int>{4, 3}));
  EXPECT_EQ(many.singularValues.rows_, 3);
  EXPECT_EQ(many.singularValues[2][0], 0);
  EXPECT_EQ(many.sampleCount, 3.0f);

  // A new face learning one patch at a time: the second batch finds no singular
  // value for the first basis column and takes it as 0.
  SubspaceModel single;
  single.mean = MatInt(4, 1, 0);
  updateSubspace(Ints(4, 1, {10, 20, 30, 40}), single, 0.95f);
  EXPECT_EQ(single.singularValues.rows_, 0);
  updateSubspace(Ints(4, 1, {14, 20, 30, 40}), single, 1.0f);
  EXPECT_EQ(Cells(single.mean), (std::vector<int32_t>{12, 20, 30, 40}));
  ASSERT_EQ(single.singularValues.rows_, 1);
  EXPECT_EQ(single.singularValues[0][0], 2);  // the weighted mean shift sqrt(1 / 2) x 4, truncated
  EXPECT_EQ(single.basis.cols_, 1);
}

TEST(SubspaceUpdateTest, MeanUpdateAndCutOff) {
  // f = 1 and n0 = m: the new mean is the average of the old mean and the batch mean.
  SubspaceModel model;
  model.basis = Floats(4, 1, {1, 0, 0, 0});
  model.singularValues = Ints(1, 1, {40});
  model.mean = Ints(2, 2, {10, 30, 20, 40});  // column after column: 10, 20, 30, 40
  model.sampleCount = 2;
  updateSubspace(Ints(4, 2, {20, 30, 40, 40, 50, 50, 0, 10}), model, 1.0f);
  // Column after column: (10 + 25) / 2, (20 + 40) / 2, (30 + 50) / 2, (40 + 5) / 2, truncated.
  EXPECT_EQ(Cells(model.mean), (std::vector<int32_t>{17, 40, 30, 22}));
  EXPECT_EQ(model.sampleCount, 4.0f);

  struct Case {
    const char* name;
    std::vector<int32_t> values;
    float forgetting;
    std::vector<int32_t> expected;
  };
  // A batch equal to the mean adds no direction: the values shrink by f and zeros go,
  // unless every value is zero.
  for (const Case& c : {Case{"shrinks", {100, 50}, 0.5f, {50, 25}}, Case{"drops zero", {100, 1}, 0.5f, {50}},
                        Case{"all zero stay", {0, 0}, 0.5f, {0, 0, 0, 0}}}) {
    SCOPED_TRACE(c.name);
    SubspaceModel same;
    same.basis = Floats(6, 2, {0.6f, 0, 0.8f, 0, 0, 1, 0, 0, 0, 0, 0, 0});
    same.singularValues = Ints(2, 1, c.values);
    same.mean = Ints(6, 1, {5, 6, 7, 8, 9, 10});
    same.sampleCount = 3;
    updateSubspace(Ints(6, 1, {5, 6, 7, 8, 9, 10}), same, c.forgetting);
    EXPECT_EQ(Cells(same.singularValues), c.expected);
    ASSERT_EQ(same.basis.cols_, static_cast<int>(c.expected.size()));
    if (c.expected[0] != 0) {
      EXPECT_LT(OutsideSpan(same.basis, Floats(6, 2, {0.6f, 0, 0.8f, 0, 0, 1, 0, 0, 0, 0, 0, 0})), 1e-5);
    }
    EXPECT_EQ(same.sampleCount, 1 + c.forgetting * 3);
  }
}

TEST(SubspaceUpdateTest, MismatchedBatchIsASizeError) {
  SubspaceModel model;
  model.basis = Floats(4, 1, {1, 0, 0, 0});
  model.singularValues = Ints(1, 1, {4});
  model.mean = MatInt(4, 1, 0);
  model.sampleCount = 1;
  EXPECT_TRUE(FailsWithReport([&] { updateSubspace(MatInt(5, 2, 1), model, 0.9f); }, "Matrix size mismatch!",
                              "SubspaceUpdate.cpp"));
}

TEST(SubspaceUpdateTest, AgreesWithNumpySequentialKarhunenLoeve) {
  std::string reason;
  if (!testing::NumpyRun::Available(reason)) GTEST_SKIP() << reason;
  const float forgetting = 0.9501953f;
  for (uint32_t seed : {3u, 17u, 101u}) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    const int n = 48;
    // Patches: a few smooth appearance modes plus noise, in 0..255.
    std::vector<std::vector<float>> modes(4, std::vector<float>(n));
    for (auto& mode : modes)
      for (float& v : mode) v = static_cast<float>(static_cast<int>(rng() % 61) - 30);
    std::vector<MatFloat> given{Floats(1, 1, {forgetting})};
    std::vector<MatInt> batches;
    for (int m : {5, 4, 6, 5}) {
      MatInt batch(n, m);
      for (int k = 0; k < m; ++k) {
        std::vector<float> w(4);
        for (float& v : w) v = static_cast<float>(rng() % 1000) / 500.0f - 1.0f;
        for (int i = 0; i < n; ++i) {
          float v = 128.0f + static_cast<float>(rng() % 11) - 5.0f;
          for (int t = 0; t < 4; ++t) v += w[t] * modes[t][i] * static_cast<float>(4 - t);
          batch[i][k] = std::clamp(static_cast<int>(v), 0, 255);
        }
      }
      MatFloat asFloat(n, m);
      toFloat(batch, asFloat);
      given.push_back(std::move(asFloat));
      batches.push_back(std::move(batch));
    }
    SubspaceModel model;
    model.mean = MatInt(n, 1, 0);
    for (const MatInt& batch : batches) updateSubspace(batch, model, forgetting);

    testing::NumpyRun numpy;
    ASSERT_TRUE(numpy.Run("skl", given));
    const std::vector<double> values = numpy.Read("values.f64"), basis = numpy.Read("basis.f64"),
                              mean = numpy.Read("mean.f64");
    ASSERT_EQ(model.singularValues.rows_, static_cast<int>(values.size()));
    for (size_t i = 0; i < values.size(); ++i)
      EXPECT_NEAR(model.singularValues[int(i)][0], values[i], std::max(1.0, 1e-3 * values[i])) << i;
    const int k = static_cast<int>(values.size());
    MatFloat theirs(n, k);
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < k; ++j) theirs[i][j] = static_cast<float>(basis[size_t(i) * k + j]);
    // Equal dimension and each spans the other: every principal angle is small.
    EXPECT_LT(OutsideSpan(theirs, model.basis), 1e-3);
    EXPECT_LT(OutsideSpan(model.basis, theirs), 1e-3);
    for (int i = 0; i < n; ++i) EXPECT_NEAR(model.mean[i][0], mean[i], 1.0) << i;
  }
}

}  // namespace
}  // namespace Calder
