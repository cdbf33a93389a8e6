// Masks: construction, compares and tolerances, logic, masked set and copy,
// row selection, and the refusals of every region they touch.
#include <gtest/gtest.h>

#include "CvaImage/ByteImage.h"
#include "MatrixTestSupport.h"

namespace wtmtx {
namespace {

using platform::ipp::kCmpGreater;
using platform::ipp::kCmpLess;
using platform::ipp::kCmpLessEq;
using testing::elements;
using testing::matrixOf;
using testing::Thrown;
using testing::thrownBy;

// Flattens the mask image row by row, so an expected vector below lists row 0 first, then row 1.
// It goes through mask(), which throws for a mask whose image has been moved away.
std::vector<std::uint8_t> pixels(const Mask& mA) {
  const wtimg::ByteImage& image = mA.mask();
  return std::vector<std::uint8_t>(image.pixelPtr(), image.pixelPtr() + image.byteCount());
}

// The steps build on each other: given is copied, reset, moved from and finally assigned again, so
// a new check has to be placed with the state of given at that point in mind.
TEST(Mask, ConstructionCopiesAndDimensions) {
  Mask m(3, 2);
  EXPECT_EQ(m.numberOfCols(), 3u);
  EXPECT_EQ(m.numberOfRows(), 2u);
  EXPECT_EQ(pixels(m), std::vector<std::uint8_t>(6, 0));
  EXPECT_EQ(m.numberOfSelectedElements(), 0u);
  Mask empty;
  EXPECT_EQ(empty.numberOfCols(), 0u);
  EXPECT_NO_THROW(empty.clear());
  const std::uint8_t bytes[4] = {255, 0, 255, 255};
  wtimg::ByteImage image(2, 2, wtimg::channelSequenceGray, 0, bytes, wtimg::unitNone, 0, 0);
  // Seven is more than the four pixels of the image, so the check can only pass if the constructor
  // stores its argument instead of counting.
  Mask given(image, 7);  // the count is taken as given
  EXPECT_EQ(given.numberOfSelectedElements(), 7u);
  image.pixelPtr()[0] = 1;
  EXPECT_EQ(pixels(given)[0], 255);  // deep copy
  Mask copy(given);
  copy.mask().pixelPtr()[1] = 255;
  EXPECT_EQ(pixels(given)[1], 0);
  // Self-assignment has to leave the pixels alive. The assignment after it throws away the 255
  // written at index 1, which the recount below depends on.
  copy = copy;
  copy = given;
  EXPECT_EQ(pixels(copy), pixels(given));
  // A null region counts the whole image: 255, 0, 255, 255 gives 3. With firstRow only 255, 0 is
  // looked at, giving 1, and that replaces the earlier count.
  Matrix::calculateNumberOfSelectedElements(copy, nullptr);
  EXPECT_EQ(copy.numberOfSelectedElements(), 3u);
  const Roi firstRow(0, 0, 2, 1);
  Matrix::calculateNumberOfSelectedElements(copy, &firstRow);
  EXPECT_EQ(copy.numberOfSelectedElements(), 1u);
  copy.clear();
  EXPECT_EQ(pixels(copy), std::vector<std::uint8_t>(4, 0));
  EXPECT_EQ(copy.numberOfSelectedElements(), 0u);
  // 2x2 and 4x1 both need four bytes, so old 255 values would show up here if the reset only
  // changed the dimensions and did not zero the pixels.
  given.resetDimension(4, 1);
  EXPECT_EQ(given.numberOfCols(), 4u);
  EXPECT_EQ(given.numberOfRows(), 1u);
  EXPECT_EQ(pixels(given), std::vector<std::uint8_t>(4, 0));
  EXPECT_EQ(given.numberOfSelectedElements(), 0u);

  // The use of given after the move is deliberate: it now has no image, and direct access and use
  // as a compare target must both report that. Assigning from moved gives it an image again.
  Mask moved(std::move(given));
  Thrown t = thrownBy([&] { given.mask(); });
  EXPECT_EQ(t.message, "Mask not allocated.");
  EXPECT_EQ(t.function, "wtmtx::Mask::mask");
  EXPECT_EQ(t.source, "Matrix/Matrix");
  Matrix a(4, 1);
  EXPECT_EQ(thrownBy([&] { a.calculateCompareMask(1.0f, kCmpLess, given, nullptr, nullptr); }).message,
            "Mask not allocated.");
  given = moved;
  EXPECT_EQ(given.numberOfCols(), 4u);

  wtimg::ByteImage target(3, 2, wtimg::channelSequenceGray, 0, nullptr, wtimg::unitNone, 0, 0);
  // Columns 1 and 2 of both rows in an image three wide are the indices 1, 2, 4 and 5.
  const Roi right(1, 0, 2, 2);
  setValue(target, 9, &right);
  EXPECT_EQ(std::vector<std::uint8_t>(target.pixelPtr(), target.pixelPtr() + 6),
            (std::vector<std::uint8_t>{0, 9, 9, 0, 9, 9}));
  // Starting at column 2 with width 2 needs column 3, and the last column is 2.
  const Roi past(2, 0, 2, 2);
  t = thrownBy([&] { setValue(target, 1, &past); });
  EXPECT_EQ(t.message, "roi doesn't fit into image ");
  EXPECT_EQ(t.function, "wtmtx::setValue");
}

TEST(Mask, ComparesAndTolerances) {
  Matrix a = matrixOf({{1, 5, 3}});
  Mask m(3, 1);
  // Against 3, the values 1, 5, 3 differ between the two comparisons only in the last one: 3 < 3
  // is false and 3 <= 3 is true.
  a.calculateCompareMask(3.0f, kCmpLess, m, nullptr, nullptr);
  EXPECT_EQ(pixels(m), (std::vector<std::uint8_t>{255, 0, 0}));
  EXPECT_EQ(m.numberOfSelectedElements(), 1u);
  a.calculateCompareMask(3.0f, kCmpLessEq, m, nullptr, nullptr);
  EXPECT_EQ(pixels(m), (std::vector<std::uint8_t>{255, 0, 255}));
  EXPECT_EQ(m.numberOfSelectedElements(), 2u);
  // The tolerance includes its bound: 1.5 is exactly 0.5 away from 2 and is selected, while 2.6 is
  // 0.6 away and is not. The values at the bound are exact in binary, so rounding can't tip the
  // result.
  Matrix b = matrixOf({{1.5f, 2.6f, 2}});
  b.calculateEqualEpsMask(2.0f, 0.5f, m, nullptr, nullptr);
  EXPECT_EQ(pixels(m), (std::vector<std::uint8_t>{255, 0, 255}));
  // The differences are 0.5, 2.4 and 1, so only the first element is within the tolerance.
  a.calculateEqualEpsMask(b, 0.5f, m, nullptr, nullptr, nullptr);
  EXPECT_EQ(pixels(m), (std::vector<std::uint8_t>{255, 0, 0}));
  // The matrix the method is called on is the left operand: 1 > 1.5 fails, 5 > 2.6 and 3 > 2 hold.
  a.calculateCompareMask(b, kCmpGreater, m, nullptr, nullptr, nullptr);
  EXPECT_EQ(pixels(m), (std::vector<std::uint8_t>{0, 255, 255}));
  // Sub-regions: the count describes the region written.
  Mask wide(4, 2);
  const Roi two(1, 0, 2, 1), target(2, 1, 2, 1);
  // Region two reads 5 and 3, both above 2. The target starts at column 2 of row 1 in a mask four
  // wide, so the results land at indices 6 and 7.
  a.calculateCompareMask(2.0f, kCmpGreater, wide, &two, &target);
  EXPECT_EQ(pixels(wide), (std::vector<std::uint8_t>{0, 0, 0, 0, 0, 0, 255, 255}));
  EXPECT_EQ(wide.numberOfSelectedElements(), 2u);

  // A null message means that the case only has to throw something, because the text is not fixed
  // by the test.
  struct Case {
    const char* name;
    std::function<void(Mask&)> call;
    const char* message;
  };
  // Each region breaks one rule: past needs column 3 of a matrix three wide, maskPast needs column
  // 4 of a mask four wide, and one fits everywhere but has a different size from two.
  const Roi past(2, 0, 2, 1), one(1, 1), maskPast(3, 1, 2, 1);
  const Case cases[] = {
      {"region past matrix", [&](Mask& k) { a.calculateCompareMask(1.0f, kCmpLess, k, &past, &two); }, "roi doesn't fit into matrix "},
      {"sizes", [&](Mask& k) { a.calculateCompareMask(1.0f, kCmpLess, k, &one, &two); }, "roi sizes are not equal"},
      {"whole matrix vs whole mask", [&](Mask& k) { a.calculateCompareMask(1.0f, kCmpLess, k, nullptr, nullptr); }, "roi sizes are not equal"},
      {"mask region past image", [&](Mask& k) { a.calculateCompareMask(1.0f, kCmpLess, k, &two, &maskPast); }, "roi doesn't fit into image "},
      {"other past", [&](Mask& k) { a.calculateCompareMask(b, kCmpLess, k, &two, &past, &two); }, "roi doesn't fit into matrix "},
      {"eps sizes", [&](Mask& k) { a.calculateEqualEpsMask(b, 1.0f, k, &two, &one, &two); }, "roi sizes are not equal"},
      {"eps mask past", [&](Mask& k) { a.calculateEqualEpsMask(1.0f, 1.0f, k, &two, &maskPast); }, "roi doesn't fit into image "},
      {"unknown comparison", [&](Mask& k) { a.calculateCompareMask(1.0f, IppCmpOp(9), k, &two, &two); }, nullptr},
  };
  for (const Case& c : cases) {
    // A new mask for each case lets the zero check after the call prove that the refused call
    // wrote nothing, independent of the cases before it.
    Mask k(4, 2);
    Thrown t = thrownBy([&] { c.call(k); });
    if (c.message != nullptr) {
      EXPECT_EQ(t.message, c.message) << c.name;
    } else {
      EXPECT_NE(t.message, "no exception") << c.name;
    }
    EXPECT_EQ(pixels(k), std::vector<std::uint8_t>(8, 0)) << c.name;
  }
}

TEST(Mask, LogicCountsAndRefusals) {
  const std::uint8_t bytes[6] = {255, 0, 0, 0, 0, 0};
  Mask m(wtimg::ByteImage(3, 2, wtimg::channelSequenceGray, 0, bytes, wtimg::unitNone, 0, 0), 1);
  // Inverting in place turns the single selected pixel into five, so m is 0 followed by five 255
  // for the operations below.
  Matrix::mtxNot(m, nullptr);
  EXPECT_EQ(m.numberOfSelectedElements(), 5u);
  Mask other(3, 2);
  other.mask().pixelPtr()[1] = 255;
  // The second mask is both operand and result, so each operation gets its own copy of other to
  // start from.
  Mask both(other);
  Matrix::mtxAnd(m, both, nullptr, nullptr);
  EXPECT_EQ(pixels(both), (std::vector<std::uint8_t>{0, 255, 0, 0, 0, 0}));
  EXPECT_EQ(both.numberOfSelectedElements(), 1u);
  Mask either(other);
  Matrix::mtxOr(m, either, nullptr, nullptr);
  EXPECT_EQ(either.numberOfSelectedElements(), 5u);
  Mask differ(other);
  // Index 1 is selected in both operands and drops out; indices 2 to 5 come from m alone.
  Matrix::mtxXor(m, differ, nullptr, nullptr);
  EXPECT_EQ(pixels(differ), (std::vector<std::uint8_t>{0, 0, 255, 255, 255, 255}));
  // The form with a constant combines m with 255 and overwrites differ, so the result is the
  // inverse of m and owes nothing to the previous content.
  Matrix::mtxXor(m, 255, differ, nullptr, nullptr);
  EXPECT_EQ(pixels(differ), (std::vector<std::uint8_t>{255, 0, 0, 0, 0, 0}));
  EXPECT_EQ(differ.numberOfSelectedElements(), 1u);
  // One mask as both operands with overlapping regions.
  Mask shift(4, 1);
  shift.mask().pixelPtr()[0] = 255;
  const Roi left(0, 0, 3, 1), right(1, 0, 3, 1);
  // The old bytes are 255, 0, 0, 0, and byte 1 becomes old 0 or old 1, which is 255. Byte 2 has to
  // use the old byte 1; reading the new one would spread 255 to the end of the row.
  Matrix::mtxOr(shift, shift, &left, &right);
  EXPECT_EQ(pixels(shift), (std::vector<std::uint8_t>{255, 255, 0, 0}));
  EXPECT_EQ(shift.numberOfSelectedElements(), 1u);  // counted over the region written

  // past leaves the three columns of m, and small fits but is 1x1 against the 3x1 of left.
  const Roi past(2, 0, 2, 1), small(1, 1);
  Thrown t = thrownBy([&] { Matrix::mtxAnd(m, both, &past, &left); });
  EXPECT_EQ(t.message, "roi doesn't fit into image ");
  EXPECT_EQ(t.function, "wtmtx::Matrix::mtxAnd");
  t = thrownBy([&] { Matrix::mtxOr(m, both, &small, &left); });
  EXPECT_EQ(t.message, "roi sizes are not equal");
  EXPECT_EQ(t.function, "wtmtx::Matrix::mtxOr");
  EXPECT_EQ(thrownBy([&] { Matrix::mtxXor(m, 1, both, nullptr, &past); }).function, "wtmtx::Matrix::mtxXor");
  EXPECT_EQ(thrownBy([&] { Matrix::mtxNot(m, &right); }).message, "roi doesn't fit into image ");
  // both is the target of three of the refused calls, and it still holds the result of the earlier
  // mtxAnd.
  EXPECT_EQ(pixels(both), (std::vector<std::uint8_t>{0, 255, 0, 0, 0, 0}));
}

TEST(Mask, MaskedSetAndCopies) {
  // Column 1 of row 0 and column 0 of row 1 are selected. This diagonal makes a swap of rows and
  // columns in the operations below visible.
  Mask m(2, 2);
  m.mask().pixelPtr()[1] = 255;
  m.mask().pixelPtr()[2] = 255;
  Matrix a(3, 2, 1.0f);
  const Roi right(1, 0, 2, 2);
  // The whole 2x2 mask is laid over columns 1 and 2 of the matrix, so its selected pixels hit (2,
  // 0) and (1, 1), which are elements 2 and 4.
  a.setValue(m, 5.0f, nullptr, &right);
  EXPECT_EQ(elements(a), (std::vector<float>{1, 1, 5, 1, 5, 1}));
  Thrown t = thrownBy([&] { a.setValue(m, 5.0f, nullptr, nullptr); });
  EXPECT_EQ(t.message, "roi sizes are not equal");
  EXPECT_EQ(t.function, "wtmtx::Matrix::setValue");
  const Roi past(2, 0, 2, 2);
  EXPECT_EQ(thrownBy([&] { a.setValue(m, 5.0f, nullptr, &past); }).message, "roi doesn't fit into matrix ");

  Matrix src = matrixOf({{7, 8}, {9, 10}});
  Matrix dst(3, 2);
  // The regions are given in the order source, destination, mask. 8 and 9 are the selected source
  // values and move one column to the right; unselected destination elements keep their 0.
  dst.copyUsingMask(src, m, nullptr, &right, nullptr);
  EXPECT_EQ(elements(dst), (std::vector<float>{0, 0, 8, 0, 9, 0}));
  const Roi maskPast(1, 1, 2, 2);
  t = thrownBy([&] { dst.copyUsingMask(src, m, nullptr, &right, &maskPast); });
  EXPECT_EQ(t.message, "roi doesn't fit into image ");
  EXPECT_EQ(t.function, "wtmtx::Matrix::copyUsingMask");
  EXPECT_EQ(thrownBy([&] { dst.copyUsingMask(src, m, &right, &right, nullptr); }).message,
            "roi doesn't fit into matrix ");
  // Source and destination agree at 1x1 here, so it is the whole 2x2 mask that doesn't match.
  const Roi one(1, 1);
  EXPECT_EQ(thrownBy([&] { dst.copyUsingMask(src, m, &one, &one, nullptr); }).message, "roi sizes are not equal");
  // Source and destination one matrix, overlapping regions.
  Matrix row = matrixOf({{1, 2, 3}, {4, 5, 6}});
  const Roi left(0, 0, 2, 2);
  // Inverting a new mask, which starts at zero, selects all four pixels.
  Mask all(2, 2);
  Matrix::mtxNot(all, nullptr);
  // Each row shifts right by one. The source has to be read before it is overwritten: copying
  // element by element from the left would give 1, 1, 1 in the first row.
  row.copyUsingMask(row, all, &left, &right, nullptr);
  EXPECT_EQ(elements(row), (std::vector<float>{1, 1, 2, 4, 4, 5}));

  const std::uint8_t bytes[6] = {1, 2, 3, 4, 5, 6};
  wtimg::ByteImage from(3, 2, wtimg::channelSequenceGray, 0, bytes, wtimg::unitNone, 0, 0);
  wtimg::ByteImage to(3, 2, wtimg::channelSequenceGray, 0, nullptr, wtimg::unitNone, 0, 0);
  // Columns 1 and 2 go to columns 0 and 1, but only under the selected pixels: 3 lands at index 1
  // and 5 at index 3. The next call has no mask and replaces all six bytes.
  Matrix::copy(from, to, &m, &right, &left, nullptr);
  EXPECT_EQ(std::vector<std::uint8_t>(to.pixelPtr(), to.pixelPtr() + 6), (std::vector<std::uint8_t>{0, 3, 0, 5, 0, 0}));
  Matrix::copy(from, to, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(std::vector<std::uint8_t>(to.pixelPtr(), to.pixelPtr() + 6), (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6}));
  Matrix::copy(to, to, nullptr, &left, &right, nullptr);
  EXPECT_EQ(std::vector<std::uint8_t>(to.pixelPtr(), to.pixelPtr() + 6), (std::vector<std::uint8_t>{1, 1, 2, 4, 4, 5}));
  // m loses its image to gone. The refusals after the first one need a mask that still has its
  // image, so that only the region can be at fault.
  Mask gone(std::move(m));
  EXPECT_EQ(thrownBy([&] { Matrix::copy(from, to, &m, &right, &left, nullptr); }).message, "Mask not allocated.");
  t = thrownBy([&] { Matrix::copy(from, to, &gone, &past, &left, nullptr); });
  EXPECT_EQ(t.message, "roi doesn't fit into image ");
  EXPECT_EQ(t.function, "wtmtx::Matrix::copy");
  EXPECT_EQ(thrownBy([&] { Matrix::copy(from, to, &gone, &right, &one, nullptr); }).message, "roi sizes are not equal");
}

// Builds a mask one column wide with one byte per row. The count is passed as 0 whatever the flags
// are, and rows are still expected to be copied, so the selection has to go by the bytes.
Mask rowFlags(const std::vector<std::uint8_t>& flagsA) {
  return Mask(wtimg::ByteImage(1, unsigned(flagsA.size()), wtimg::channelSequenceGray, 0, flagsA.data(),
                               wtimg::unitNone, 0, 0),
              0);
}

TEST(Mask, CopySelectedRows) {
  Matrix src = matrixOf({{1, 2}, {3, 4}, {5, 6}});
  const Mask flags = rowFlags({255, 0, 255});
  Matrix gathered(2, 3, -1.0f);
  // With false, true the selected source rows 0 and 2 are packed into destination rows 0 and 1.
  gathered.copySelectedRows(src, flags, nullptr, nullptr, false, true);
  EXPECT_EQ(elements(gathered), (std::vector<float>{1, 2, 5, 6, -1, -1}));
  Matrix scattered(2, 3, -1.0f);
  // With true, false it is the other way round: source rows are taken one after another, 0 and 1,
  // and go to the flagged destination rows 0 and 2.
  scattered.copySelectedRows(src, flags, nullptr, nullptr, true, false);
  EXPECT_EQ(elements(scattered), (std::vector<float>{1, 2, -1, -1, 3, 4}));
  Matrix same(3, 3, -1.0f);
  const Roi column(1, 0, 1, 3), source(0, 0, 1, 1);
  // With both flags false a row keeps its index. The regions supply column and width: source has
  // height 1, yet row 2 is copied too.
  same.copySelectedRows(src, flags, &source, &column, false, false);
  EXPECT_EQ(elements(same), (std::vector<float>{-1, 1, -1, -1, -1, -1, -1, 5, -1}));

  // Rows are checked one at a time. Row 0 fits and is copied, then flagged row 2 has no place in a
  // matrix of one row.
  Matrix small(2, 1, -1.0f);
  Thrown t = thrownBy([&] { small.copySelectedRows(src, flags, nullptr, nullptr, false, false); });
  EXPECT_EQ(t.message, "roi doesn't fit into matrix ");
  EXPECT_EQ(t.function, "wtmtx::Matrix::copySelectedRows");
  EXPECT_EQ(elements(small), (std::vector<float>{1, 2}));  // rows before the refusal stay copied
  EXPECT_EQ(thrownBy([&] { same.copySelectedRows(src, flags, nullptr, nullptr, false, false); }).message,
            "width of copied rows must be the same for src matrix and dst matrix");
  // The width of 2 also differs from the three columns of the destination, but the region message
  // is expected, so the fit of the source region is checked before the widths are compared.
  const Roi wide(1, 0, 2, 1);
  EXPECT_EQ(thrownBy([&] { same.copySelectedRows(src, flags, &wide, nullptr, false, false); }).message,
            "roi doesn't fit into matrix ");
  // Here the source runs out: flagged row 2 doesn't exist in a matrix with one row, although the
  // destination has room.
  Matrix few = matrixOf({{1, 2}});
  EXPECT_EQ(thrownBy([&] { gathered.copySelectedRows(few, flags, nullptr, nullptr, false, true); }).message,
            "roi doesn't fit into matrix ");
}

}  // namespace
}  // namespace wtmtx
