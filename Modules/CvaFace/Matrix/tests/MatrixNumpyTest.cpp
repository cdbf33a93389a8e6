// The matrix library against numpy and scipy on seeded random matrices with
// regions inside larger ones; also numpy as an outside reader and writer of
// the binary matrix file.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <numbers>

#include "CvaImage/ByteImage.h"
#include "MatrixTestSupport.h"
#include "pycheck.h"

namespace wtmtx {
namespace {

using platform::ipp::testing::PyCheck;
using platform::ipp::testing::RandomBytes;
using platform::ipp::testing::RandomFloats;
using testing::elements;

// Sizes go columns first, as in the Matrix constructor. Each call site passes its own fixed seed,
// so a failure can be repeated.
Matrix randomMatrix(std::uint32_t seedA, unsigned colsA, unsigned rowsA, float loA = -1, float hiA = 1) {
  std::vector<float> v = RandomFloats(seedA, std::size_t(colsA) * rowsA, loA, hiA);
  return Matrix(colsA, rowsA, v.data());
}

// The shape is given rows first, the order numpy uses for row-major data and the reverse of the
// Matrix constructor. The whole buffer is written whatever region is set, so a script needs the
// region as well to find the operands.
void save(PyCheck& checkA, const std::string& nameA, const Matrix& mA) {
  checkA.Save(nameA, mA.dataPtr(), {int(mA.numberOfRows()), int(mA.numberOfCols())});
}

void saveRoi(PyCheck& checkA, const std::string& nameA, const Roi& rA) {
  checkA.SaveScalars(nameA, {double(rA.x), double(rA.y), double(rA.width), double(rA.height)});
}

// Passes the script's output on as the failure text. EXPECT_TRUE is not fatal, so the caller
// carries on after a failed script.
void run(PyCheck& checkA, const char* scriptA) {
  bool ok = false;
  std::string output = checkA.Run(scriptA, ok);
  EXPECT_TRUE(ok) << output;
}

class MatrixNumpy : public ::testing::Test {
protected:
  // Skipping in SetUp keeps the test body from running, so no test here reaches Save or Run when
  // PyCheck is not available.
  void SetUp() override {
    std::string reason;
    if (!PyCheck::Available(reason)) GTEST_SKIP() << reason;
  }
  PyCheck check;
};

TEST_F(MatrixNumpy, ElementOperationsNormsAndFilter) {
  // Both regions are 7 x 5 but start at different corners of differently sized matrices, so mixing
  // up the two offsets or row strides changes the result. b holds values from 0.5 to 2, which
  // keeps the division away from zero.
  const Roi ra(2, 1, 7, 5), rb(0, 3, 7, 5);
  Matrix a = randomMatrix(1, 11, 8), b = randomMatrix(2, 9, 9, 0.5f, 2);
  save(check, "a", a);
  save(check, "b", b);
  saveRoi(check, "ra", ra);
  saveRoi(check, "rb", rb);
  a.setRoi(ra);
  b.setRoi(rb);
  // Each operation works in place on a fresh copy of a, so no result builds on the one before. The
  // name given here is the one the script looks the result up by.
  auto op = [&](const std::string& name, auto f) {
    Matrix r(a);
    f(r);
    save(check, name, r);
  };
  op("add", [&](Matrix& r) { r += b; });
  op("sub", [&](Matrix& r) { r -= b; });
  op("mul", [&](Matrix& r) { r *= b; });
  op("div", [&](Matrix& r) { r /= b; });
  op("addk", [&](Matrix& r) { r += 0.3f; });
  op("subk", [&](Matrix& r) { r -= 0.3f; });
  op("mulk", [&](Matrix& r) { r *= -1.7f; });
  op("divk", [&](Matrix& r) { r /= 3.1f; });
  op("abs", [&](Matrix& r) { r.abs(); });
  op("sqr", [&](Matrix& r) { r.sqr(); });
  // a holds negative values, whose square root would be NaN, so abs comes first.
  op("sqrt", [&](Matrix& r) { r.abs(); r.sqrt(); });
  Matrix r;
  r.addAndAssign(a, b);
  save(check, "addAssign", r);
  r.subAndAssign(a, b);
  save(check, "subAssign", r);
  r.mulAndAssign(a, 0.7f);
  save(check, "mulAssignK", r);
  Matrix k;
  k.subAndAssign(0.25f, a);
  save(check, "subAssignK", k);
  const Roi oneRow(1, 2, 5, 1);
  // The scalars carry no names of their own; their order here is a contract with the script: L2
  // norm, sum over ra, sum of b, norm of one row.
  check.SaveScalars("norms", {a.L2_norm(), a.sum(&ra, platform::ipp::kAlgHintAccurate),
                              b.sum(nullptr, platform::ipp::kAlgHintFast), a.rowL2Norm(&oneRow)});
  Matrix rowNorms;
  a.rowL2Norm(rowNorms, &ra);
  save(check, "rowNorms", rowNorms);
  Matrix normalized(a);
  normalized.rowNormalize(&ra);
  save(check, "rowNormalized", normalized);

  Matrix f = randomMatrix(3, 12, 7);
  save(check, "filterIn", f);
  // The filter overwrites f, so its input has to be saved beforehand.
  f.recursiveFilter(0.6, 21, 4);
  save(check, "filtered", f);
  run(check, "check_elements.py");
}

TEST_F(MatrixNumpy, Products) {
  Matrix a = randomMatrix(11, 9, 8), b = randomMatrix(12, 10, 9), c = randomMatrix(13, 9, 10);
  // The regions are chosen to fit the products. For a times b the width of ra, 6, equals the
  // height of rb, giving 7 columns by 5 rows. For a times c transposed the widths of ra and rc are
  // both 6, giving 4 columns by 5 rows.
  const Roi ra(1, 2, 6, 5), rb(3, 1, 7, 6), rc(2, 3, 6, 4);
  save(check, "a", a);
  save(check, "b", b);
  save(check, "c", c);
  saveRoi(check, "ra", ra);
  saveRoi(check, "rb", rb);
  saveRoi(check, "rc", rc);
  a.setRoi(ra);
  b.setRoi(rb);
  c.setRoi(rc);
  Matrix r;
  r.mulAndAssign(a, b);
  save(check, "ab", r);
  r.mulAndAssign2T(a, c);
  save(check, "act", r);
  r.mulIncomplete(a, b);
  save(check, "incomplete", r);
  // A single column of six rows, matching the six columns of a's region.
  Matrix vector = randomMatrix(14, 1, 6);
  r.mulAndAssign(a, vector);
  save(check, "avec", r);
  save(check, "vec", vector);
  r.transpose(b);
  save(check, "bt", r);
  Matrix d = randomMatrix(15, 12, 11);
  save(check, "d", d);
  // The regions passed here replace those set on the operands: rows 5 to 7 of b run past its own
  // region, which ends at row 6. Here 3 x 4 (width by height) times 5 x 3 gives the 5 x 4 target
  // at column 4, row 6 of d.
  d.mulAndAssign(a, b, Roi(0, 0, 3, 4), Roi(2, 5, 5, 3), Roi(4, 6, 5, 4));
  save(check, "regionProduct", d);
  // d still holds the first product. The new 6 x 2 target covers rows 0 and 1 and doesn't touch
  // rows 6 to 9, so the saved matrix shows both products over the random background.
  d.mulAndAssign2T(a, c, Roi(1, 1, 5, 2), Roi(0, 2, 5, 6), Roi(5, 0, 6, 2));
  save(check, "regionProduct2T", d);
  run(check, "check_products.py");
}

TEST_F(MatrixNumpy, Inversions) {
  // Diagonally weighted random matrices: condition numbers the script checks are <= 100.
  for (unsigned n : {2u, 3u, 5u, 8u}) {
    // The region starts at column 1, row 1, so a border is left above and on both sides of it,
    // where a stray write would show in the saved result.
    Matrix m = randomMatrix(20 + n, n + 2, n + 1);
    const Roi r(1, 1, n, n);
    m.setRoi(r);
    // After setRoi the indices count from the region's corner, so this is the region's own
    // diagonal. Even positions gain n / 2 + 2 and odd ones n / 2 - 2: for n = 2 that is +3 and -1.
    // It has to happen before the input is saved, as invert works in place.
    for (unsigned i = 0; i < n; ++i) m.setValue(i, i, m.value(i, i) + (i % 2 == 0 ? 2.0f : -2.0f) + 0.5f * n);
    save(check, "inv_in" + std::to_string(n), m);
    m.invert();
    save(check, "inv_out" + std::to_string(n), m);
  }
  // A rank-3 6 x 6 matrix with tiny noise: the limit drops the three noise directions.
  Matrix x = randomMatrix(30, 3, 6), y = randomMatrix(31, 3, 6), noise = randomMatrix(32, 6, 6, -1e-4f, 1e-4f);
  Matrix lowRank;
  // Two factors of three columns and six rows give a 6 x 6 product of rank three at most. The
  // noise of up to 1e-4 lifts the other singular values just above zero, far below the limit of
  // 1e-2 used further down.
  lowRank.mulAndAssign2T(x, y);
  lowRank += noise;
  Matrix full = randomMatrix(33, 5, 5);
  for (unsigned i = 0; i < 5; ++i) full.setValue(i, i, full.value(i, i) + 2.0f);
  save(check, "svd_low", lowRank);
  save(check, "svd_full", full);
  lowRank.svdInvert(1e-2f, 60);
  // With a limit of 0 nothing is meant to be dropped, so the result can be held against an
  // ordinary inverse.
  full.svdInvert(0.0f, 60);
  save(check, "svd_low_inv", lowRank);
  save(check, "svd_full_inv", full);
  run(check, "check_inversions.py");
}

TEST_F(MatrixNumpy, TransformSetters) {
  const float angle = 0.7f, h = 1e-3f;
  using Setter = void (HomTransform3d::*)(float);
  // Pairs each rotation setter with the setter of its derivative by the angle, so one loop covers
  // all three axes.
  const std::pair<const char*, std::pair<Setter, Setter>> setters[] = {
      {"x", {&HomTransform3d::setRotX, &HomTransform3d::setDRotX_dXAngle}},
      {"y", {&HomTransform3d::setRotY, &HomTransform3d::setDRotY_dYAngle}},
      {"z", {&HomTransform3d::setRotZ, &HomTransform3d::setDRotZ_dZAngle}},
  };
  for (const auto& [axis, pair] : setters) {
    // One transform takes all four settings in turn, so each setter must overwrite everything the
    // previous one left. The rotations at angle + h and angle - h allow a central difference,
    // (plus - minus) / 0.002, as a numeric check on the derivative matrix.
    HomTransform3d t;
    (t.*pair.first)(angle);
    save(check, std::string("rot") + axis, t.transformArr());
    (t.*pair.first)(angle + h);
    save(check, std::string("rot") + axis + "_plus", t.transformArr());
    (t.*pair.first)(angle - h);
    save(check, std::string("rot") + axis + "_minus", t.transformArr());
    (t.*pair.second)(angle);
    save(check, std::string("drot") + axis, t.transformArr());
  }
  HomTransform3d s, ds, sh, pose;
  s.setScaleTransform(1.3f);
  save(check, "scale", s.transformArr());
  sh.setShift(0.5f, -2, 3);
  save(check, "shift", sh.transformArr());
  HomTransform3d rx, ry, rz;
  rx.setRotX(angle);
  ry.setRotY(-0.4f);
  rz.setRotZ(1.1f);
  // The order of the arguments matters, since rotations about different axes do not commute and
  // the shift is not affected by turns on its other side.
  pose.append(&s, &ry, &rx, &rz, &sh);
  save(check, "pose", pose.transformArr());
  HomCoordinates3d points(5);
  // The points run from (0, -3, 1.5) to (4, 13, -2.5) and do not lie on one line, so mixed-up axes
  // show in the result.
  for (unsigned i = 0; i < 5; ++i) points.setValues(i, float(i), float(i * i) - 3, 1.5f - float(i));
  save(check, "points", points.coordinates());
  HomCoordinates3d moved;
  pose.transform(points, moved);
  save(check, "moved", moved.coordinates());
  check.SaveScalars("angle", {angle, h});
  run(check, "check_transforms.py");
}

Mask randomMask(std::uint32_t seedA, unsigned colsA, unsigned rowsA) {
  std::vector<std::uint8_t> bytes = RandomBytes(seedA, std::size_t(colsA) * rowsA);
  // Splits the random bytes at 128 so that the mask holds just 0 and 255, about half of each.
  for (auto& b : bytes) b = b < 128 ? 0 : 255;
  Mask m(wtimg::ByteImage(colsA, rowsA, wtimg::channelSequenceGray, 0, bytes.data(), wtimg::unitNone, 0, 0), 0);
  // The mask was built straight from bytes, so its count of selected elements has to be worked out
  // before saveMask reads it.
  Matrix::calculateNumberOfSelectedElements(m, nullptr);
  return m;
}

void saveMask(PyCheck& checkA, const std::string& nameA, const Mask& mA) {
  checkA.Save(nameA, mA.mask().pixelPtr(), {int(mA.numberOfRows()), int(mA.numberOfCols())});
  // The stored count is saved beside the bytes, so the script can tell a count that does not match
  // its mask.
  checkA.SaveScalars(nameA + "_count", {double(mA.numberOfSelectedElements())});
}

TEST_F(MatrixNumpy, MasksAndRowSelection) {
  Matrix a = randomMatrix(40, 10, 7), b = randomMatrix(41, 8, 9);
  // Ties for the equality compares.
  for (unsigned i = 0; i < 10; ++i) a.setValue(i, 3, 0.25f);
  const Roi ra(1, 1, 6, 5), rb(2, 3, 6, 5), rm(3, 2, 6, 5);
  save(check, "a", a);
  save(check, "b", b);
  saveRoi(check, "ra", ra);
  saveRoi(check, "rb", rb);
  saveRoi(check, "rm", rm);
  // Runs through the five IppCmpOp values in order: less, less or equal, equal, greater or equal,
  // greater.
  for (int op = 0; op <= 4; ++op) {
    Mask m(9, 8);
    a.calculateCompareMask(0.25f, IppCmpOp(op), m, &ra, &rm);
    saveMask(check, "cmpk" + std::to_string(op), m);
    a.calculateCompareMask(b, IppCmpOp(op), m, &ra, &rb, &rm);
    saveMask(check, "cmp" + std::to_string(op), m);
  }
  Mask e(9, 8);
  a.calculateEqualEpsMask(0.2f, 0.3f, e, &ra, &rm);
  saveMask(check, "epsk", e);
  a.calculateEqualEpsMask(b, 0.5f, e, &ra, &rb, &rm);
  saveMask(check, "eps", e);

  Mask p = randomMask(42, 9, 8), q = randomMask(43, 7, 6);
  saveMask(check, "p", p);
  saveMask(check, "q", q);
  const Roi rp(2, 1, 5, 5), rq(1, 0, 5, 5);
  saveRoi(check, "rp", rp);
  saveRoi(check, "rq", rq);
  // The logic functions use r as an operand and as the target, so each starts from its own copy of
  // q.
  auto logic = [&](const std::string& name, auto f) {
    Mask r(q);
    f(r);
    saveMask(check, name, r);
  };
  logic("and", [&](Mask& r) { Matrix::mtxAnd(p, r, &rp, &rq); });
  logic("or", [&](Mask& r) { Matrix::mtxOr(p, r, &rp, &rq); });
  logic("xor", [&](Mask& r) { Matrix::mtxXor(p, r, &rp, &rq); });
  logic("xork", [&](Mask& r) { Matrix::mtxXor(p, 255, r, &rp, &rq); });
  logic("not", [&](Mask& r) { Matrix::mtxNot(r, &rq); });

  Matrix set(a);
  const Roi corner(0, 0, 5, 5), from(1, 2, 5, 5), to(4, 1, 5, 5);
  // -9 lies outside the range of a, -1 to 1, so every element written through the mask stands out.
  set.setValue(p, -9.0f, &rp, &corner);
  save(check, "setMasked", set);
  Matrix copied(a);
  copied.copyUsingMask(b, p, &from, &to, &rp);
  save(check, "copyMasked", copied);

  Mask flags = randomMask(44, 1, 9);
  saveMask(check, "flags", flags);
  Matrix src = randomMatrix(45, 6, 9);
  save(check, "src", src);
  // Columns 1 to 4 of the source go to columns 2 to 5 of the destination. The fill of -5 cannot
  // occur in the source, so it marks whatever was left alone.
  const Roi srcCols(1, 0, 4, 1), dstCols(2, 0, 4, 1);
  for (int mode = 0; mode < 3; ++mode) {
    // Mode 0 compacts the destination, mode 1 the source and mode 2 neither.
    const bool compactSource = mode == 1, compactDestination = mode == 0;
    Matrix dst(7, 9, -5.0f);
    dst.copySelectedRows(src, flags, &srcCols, &dstCols, compactSource, compactDestination);
    save(check, "rows" + std::to_string(mode), dst);
  }
  run(check, "check_masks.py");
}

// numpy reads our binary files at offset 10 and writes files we read back equal.
TEST_F(MatrixNumpy, BinaryFilesWithNumpy) {
  Matrix a = randomMatrix(50, 7, 5, -1e6f, 1e6f);
  // Negative zero and the smallest denormal are easily lost: the first compares equal to 0, the
  // second vanishes wherever denormals are flushed. Keeping them takes a bit-exact path through
  // the file.
  a.setValue(0, 0, -0.0f);
  a.setValue(1, 0, std::numeric_limits<float>::denorm_min());
  save(check, "a", a);
  // Has to come before the script, which reads this file and leaves theirs.vm and theirs.f32 for
  // the second half of the test.
  a.write(check.PathOf("ours.vm"));
  run(check, "check_files.py");
  std::ifstream raw(check.PathOf("theirs.f32"), std::ios::binary);
  std::vector<float> values(6 * 4);
  raw.read(reinterpret_cast<char*>(values.data()), std::streamsize(values.size() * 4));
  // A short or missing file sets the stream's fail state, so the test stops here and does not
  // compare half-filled values.
  ASSERT_TRUE(raw);
  Matrix theirs(check.PathOf("theirs.vm"));
  EXPECT_EQ(theirs.numberOfCols(), 6u);
  EXPECT_EQ(theirs.numberOfRows(), 4u);
  const std::vector<float> got = elements(theirs);
  // Compares bits, not numbers: 0 and -0 would differ here although == calls them equal.
  EXPECT_EQ(std::memcmp(got.data(), values.data(), values.size() * 4), 0);
}

}  // namespace
}  // namespace wtmtx
