#include "statistics/Array.h"

#include <gtest/gtest.h>

#include <memory>
#include <numeric>
#include <random>
#include <vector>

namespace {

Array<double> Counting(unsigned d0, unsigned d1) {
  Array<double> a(d0, d1);
  std::iota(a.begin(), a.end(), 0.0);
  return a;
}

TEST(ArrayTest, EmptyArraysHoldNoElements) {
  Array<double> none;
  Array<double> zero(0u);
  EXPECT_EQ(none.size(), 0u);
  EXPECT_EQ(none.numDimensions(), 0u);
  EXPECT_EQ(none.begin(), none.end());
  EXPECT_EQ(zero.size(), 0u);
  EXPECT_EQ(zero.numDimensions(), 1u);
  EXPECT_EQ(zero.begin(), zero.end());
}

TEST(ArrayTest, ResizeKeepsOnlyWhatItShould) {
  Array<double> a(5u);
  std::iota(a.begin(), a.end(), 1.0);
  a.resize(3, 1, true);
  ASSERT_EQ(a.size(), 3u);
  EXPECT_EQ(a[0], 1.0);
  EXPECT_EQ(a[2], 3.0);
  const unsigned five = 5;
  a.resize(&five, 1, true);
  ASSERT_EQ(a.size(), 5u);
  EXPECT_EQ(a[2], 3.0);
  EXPECT_EQ(a.end() - a.begin(), 5);

  // Same element count: values stay in storage order even without keep.
  Array<double> m = Counting(2, 3);
  m.resize(3, 2, false);
  EXPECT_EQ(m.numRows(), 3u);
  EXPECT_EQ(m.numColumns(), 2u);
  EXPECT_EQ(m(2, 1), 5.0);

  m.setDimensions({2, 2, 2}, true);
  EXPECT_EQ(m.size(), 8u);
  EXPECT_EQ(m.numRows(), 0u);
  EXPECT_EQ(m.numColumns(), 0u);
  EXPECT_EQ(m.at({0, 1, 1}), 3.0);
  m.setDimensions({}, false);
  EXPECT_EQ(m.size(), 0u);
  EXPECT_EQ(m.begin(), m.end());
}

TEST(ArrayTest, OversizedShapesThrowBadAllocAndLeaveTheArray) {
  Array<double> a = Counting(2, 2);
  EXPECT_THROW(a.resize(65536, 65536, false), std::bad_alloc);  // element count beyond 32 bits
  EXPECT_THROW(a.resize(65536, 8192, false), std::bad_alloc);   // byte size beyond 32 bits
  EXPECT_THROW(Array<double>(70000, 70000), std::bad_alloc);
  EXPECT_EQ(a.size(), 4u);
  EXPECT_EQ(a(1, 1), 3.0);
}

TEST(ArrayTest, AssignmentCopiesOrEmpties) {
  Array<double> a = Counting(2, 3);
  Array<double> b;
  b = a;
  a[0] = 42;
  EXPECT_EQ(b.numRows(), 2u);
  EXPECT_EQ(b[0], 0.0);
  b = b;
  EXPECT_EQ(b[5], 5.0);
  b = Array<double>();
  EXPECT_EQ(b.size(), 0u);
  EXPECT_EQ(b.numDimensions(), 0u);
  EXPECT_EQ(b.begin(), b.end());
}

TEST(ArrayTest, TransferLeavesAnEmptyView) {
  Array<double> source = Counting(2, 2);
  const double* storage = source.begin();
  Array<double> taken(source, true);
  EXPECT_EQ(taken.begin(), storage);
  EXPECT_FALSE(taken.isReference());
  EXPECT_EQ(source.size(), 0u);
  EXPECT_EQ(source.numDimensions(), 0u);
  EXPECT_TRUE(source.isReference());
}

TEST(ArrayTest, SubArrayViewsOneRow) {
  Array<double> a = Counting(4, 3);
  ArrayReference<double> row = a.subArray(2);
  ASSERT_EQ(row.size(), 3u);
  EXPECT_EQ(row.numDimensions(), 1u);
  EXPECT_EQ(row[0], 6.0);
  row[1] = -1;
  EXPECT_EQ(a(2, 1), -1.0);

  // Routines write into a row by rebinding a view and resizing it to its shape.
  ArrayReference<double> out;
  out.rebind(a.subArray(3));
  out = Array<double>(Counting(1, 3).subArray(0));
  EXPECT_EQ(a(3, 2), 2.0);
  EXPECT_EQ(a.size(), 12u);
  EXPECT_THROW(out.resize(2, 2, false), int);

  Array<double> line = Counting(1, 3);
  line.resize(a.subArray(0), false);
  ArrayReference<double> element = line.subArray(1);
  EXPECT_EQ(element.size(), 1u);
  EXPECT_EQ(element.numDimensions(), 0u);
}

TEST(ArrayTest, ClonesOfViewsOwnTheirElements) {
  Array2D<double> matrix(2, 3);
  std::iota(matrix.begin(), matrix.end(), 0.0);
  Array2DReference<double> view(matrix);
  EXPECT_TRUE(view.isReference());
  EXPECT_EQ(view.row(1)[2], 5.0);

  std::unique_ptr<Array2D<double>> copy(view.clone());
  EXPECT_FALSE(copy->isReference());
  EXPECT_NE(copy->begin(), matrix.begin());
  EXPECT_EQ((*copy)(1, 0), 3.0);
  EXPECT_EQ(std::unique_ptr<ArrayBase>(view.create())->size(), 0u);

  ArrayReference<double> flat = matrix.subArray(1);
  std::unique_ptr<Array<double>> owned(flat.clone());
  EXPECT_FALSE(owned->isReference());
  EXPECT_EQ((*owned)[0], 3.0);
  ArrayReference<double> deep(flat);
  EXPECT_FALSE(deep.isReference());
  EXPECT_NE(deep.begin(), flat.begin());
}

TEST(ArrayTest, Array2DRowTableFollowsTheShape) {
  Array2D<double> m;
  EXPECT_EQ(m.rowCount(), 0u);
  m = Counting(3, 2);
  ASSERT_EQ(m.rowCount(), 3u);
  EXPECT_EQ(m.row(2)[1], 5.0);
  EXPECT_EQ(m(1, 0), 2.0);
  m.resize(2, 4, true);
  ASSERT_EQ(m.rowCount(), 2u);
  EXPECT_EQ(m(1, 0), 4.0);
  Array2D<double> copy(m);
  EXPECT_EQ(copy.row(1), copy.begin() + 4);
}

TEST(ArrayTest, ArithmeticIsElementWise) {
  Array<double> a = Counting(2, 2);
  Array<double> b = 2.0 * a;
  EXPECT_EQ(b.numRows(), 2u);
  EXPECT_EQ(b(1, 1), 6.0);
  b -= a;
  b += a * 3.0;
  b /= 2.0;
  EXPECT_EQ(b[3], 6.0);
  EXPECT_EQ(b[1], 2.0);
}

TEST(ArrayTest, ArraysOfArraysCopyTheirElements) {
  Array<Array<double>> table(3u);
  table[1] = Counting(1, 2);
  Array<Array<double>> copy(table);
  table[1][0] = 9;
  EXPECT_EQ(copy[1][0], 0.0);
  EXPECT_EQ(copy[0].size(), 0u);
  copy.resize(2, 2, true);
  EXPECT_EQ(copy[1][1], 1.0);
  EXPECT_EQ(copy[3].size(), 0u);
}

}  // namespace

namespace {

TEST(ArrayTest, ArraysBuiltFromTemporaryViewsOwnTheirElements) {
  Array<double> a = Counting(3, 2);
  Array<double> row(a.subArray(1));
  EXPECT_FALSE(row.isReference());
  row[0] = 99;
  EXPECT_EQ(a(1, 0), 2.0);
  Array<double> line(Counting(1, 3).subArray(0).subArray(2));  // one element, no dimensions
  EXPECT_EQ(line.size(), 1u);
  EXPECT_EQ(line[0], 2.0);
}

}  // namespace

namespace {

// Random reshapes, keeps, copies and views checked against a plain model.
TEST(ArrayTest, RandomShapesAgainstAModel) {
  std::mt19937 random(29);
  Array<double> a;
  std::vector<double> model;
  for (int step = 0; step < 2000; ++step) {
    std::vector<unsigned> extents(random() % 4);
    for (unsigned& e : extents) e = random() % 5;
    std::size_t count = extents.empty() ? 0 : 1;
    for (unsigned e : extents) count *= e;
    const bool keep = random() % 2;
    a.setDimensions(extents, keep);
    ASSERT_EQ(a.size(), count);
    ASSERT_EQ(std::size_t(a.end() - a.begin()), count);
    if (count == model.size() || keep) {
      for (std::size_t i = 0; i < std::min(count, model.size()); ++i) ASSERT_EQ(a[unsigned(i)], model[i]) << step;
    }
    model.assign(count, 0);
    for (std::size_t i = 0; i < count; ++i) a[unsigned(i)] = model[i] = double(random() % 1000);
    if (count && extents.size() >= 1 && extents[0]) {
      const unsigned row = unsigned(random() % extents[0]);
      ArrayReference<double> view = a.subArray(row);
      const std::size_t per = count / extents[0];
      ASSERT_EQ(view.size(), per);
      for (std::size_t i = 0; i < per; ++i) ASSERT_EQ(view[unsigned(i)], model[row * per + i]);
    }
    const Array<double> copy(a);
    Array<double> assigned;
    assigned = a;
    ASSERT_EQ(assigned.size(), extents.empty() ? 0u : count);
    for (std::size_t i = 0; i < count; ++i) ASSERT_EQ(copy[unsigned(i)], model[i]);
  }
}

}  // namespace
