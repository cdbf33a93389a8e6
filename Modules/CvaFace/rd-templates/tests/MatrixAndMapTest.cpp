#include "rd/BCanonicalFace.h"
#include "rd/BLengthRestrictedMap.h"
#include "rd/BMatrix.h"
#include "rd/BStreams.h"

#include "TextCatch.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using namespace RD;

namespace {

// R x C matrix from its values column after column.
BMatrix<float> matrix(int r, int c, const std::vector<float>& columns) {
  BMatrix<float> m(r, c);
  std::copy(columns.begin(), columns.end(), m.data());
  return m;
}

std::vector<float> values(const BVector<float>& v) { return std::vector<float>(v.data(), v.data() + v.length()); }
std::vector<float> values(const BMatrix<float>& m) { return std::vector<float>(m.data(), m.data() + m.size()); }

}  // namespace

TEST(MatrixTest, ColumnsAndProducts) {
  // 2 x 3: columns (1, 2), (3, 4), (5, 6).
  BMatrix<float> m = matrix(2, 3, {1, 2, 3, 4, 5, 6});
  EXPECT_EQ(values(m.getColumn(1)), (std::vector<float>{3, 4}));
  EXPECT_EQ(values(m.getColumns(1, 3)), (std::vector<float>{3, 4, 5, 6}));
  m.setColumn(0, BVector<float>(std::vector<float>{7, 8}.data(), 2));
  EXPECT_EQ(m(1, 0), 8.0f);

  const float v3[] = {1, 0, -1}, v2[] = {1, 1};
  EXPECT_EQ(values(m * BVector<float>(v3, 3)), (std::vector<float>{7 - 5, 8 - 6}));
  EXPECT_EQ(values(BVector<float>(v2, 2) * m), (std::vector<float>{15, 7, 11}));
  const BMatrix<float> t = m.transposed();
  EXPECT_EQ(t.rows(), 3);
  EXPECT_EQ(t(2, 1), 6.0f);
  const BMatrix<float> p = m * t;  // 2 x 2
  EXPECT_EQ(values(p), (std::vector<float>{49 + 9 + 25, 56 + 12 + 30, 56 + 12 + 30, 64 + 16 + 36}));
  BMatrix<float> scaled = m;
  scaled *= 2.0f;
  scaled -= m;
  EXPECT_EQ(values(scaled), values(m));
  EXPECT_EQ(m.convert<double>().convert<float>().at(1, 2), 6.0f);

  struct Case {
    std::function<void()> call;
    std::string text;
  };
  const BVector<float> four(4);
  const Case cases[] = {
      {[&] { m.getColumn(3); }, "Try to get column 3 in a 2x3 matrix\n"},
      {[&] { m.getColumns(2, 2); }, "Try to get columns 2 to 2 in a 2x3 matrix\n"},
      {[&] { m.setColumn(0, four); }, "Try to set a column in a 2x3 matrix with a 4 size vector\n"},
      {[&] { m.setColumn(-1, BVector<float>(2)); }, "Try to set column -1 in a 2x3 matrix"},
      {[&] { m * four; }, "Try to multiply matrix 2x3 with vector 4\n"},
      {[&] { four * m; }, "Try to multiply vector 4 with matrix 2x3\n"},
      {[&] { m * m; }, "Try to multiply matrix 2x3 and matrix 2x3\n"},
      {[&] { BMatrix<float>(2, 3).makeSymmetric(); }, "Can't make symmtric if width!=height\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(thrownText(c.call), c.text);
}

TEST(MatrixTest, BinaryFormRoundTripsAndRefusesShortData) {
  const BMatrix<float> m = matrix(2, 3, {1, 2, 3, 4, 5, 6});
  std::stringstream stream;
  m.write(stream);
  EXPECT_EQ(stream.str().size(), 8u + 24u);
  EXPECT_EQ(stream.str().substr(0, 8), std::string("\x02\0\0\0\x03\0\0\0", 8));
  BMatrix<float> back;
  back.read(stream);
  EXPECT_EQ(values(back), values(m));

  BMatrix<float> untouched = matrix(1, 1, {9});
  for (const std::string& bad : {std::string("\x02\0\0\0\x03\0\0\0\0\0\0\0", 12), std::string("\x02\0\0", 3),
                                 std::string("\xff\xff\xff\xff\x01\0\0\0", 8),
                                 std::string("\xff\xff\xff\x7f\xff\xff\xff\x7f", 8)}) {
    std::istringstream in(bad);
    EXPECT_NE(thrownText([&] { untouched.read(in); }), "");
    EXPECT_EQ(untouched.at(0, 0), 9.0f);
  }
}

TEST(MatrixTest, CovarianceOfAddedVectors) {
  BCovarianceMatrix cov;
  EXPECT_EQ(thrownText([&] { cov.computeCov(); }), "Counter is 0 in BCovarianceMatrix::computeCov()\n");
  const float a[] = {1, 2}, b[] = {3, 6}, c[] = {2, 1};
  for (const float* v : {a, b, c}) cov.add(BVector<float>(v, 2));
  EXPECT_NE(thrownText([&] { cov.add(BVector<float>(a, 1)); }), "");
  EXPECT_EQ(cov.count(), 3);
  cov.computeCov();
  // numpy.cov([[1, 3, 2], [2, 6, 1]], bias=True)
  EXPECT_NEAR(cov.mean()[0], 2.0f, 1e-6);
  EXPECT_NEAR(cov.matrix().at(0, 0), 2.0f / 3, 1e-6);
  EXPECT_NEAR(cov.matrix().at(1, 0), 4.0f / 3, 1e-6);
  EXPECT_NEAR(cov.matrix().at(0, 1), 4.0f / 3, 1e-6);
  EXPECT_NEAR(cov.matrix().at(1, 1), 42.0f / 9, 1e-5);
  // After clear the next vector starts the sums again.
  cov.clear();
  cov.add(BVector<float>(a, 2));
  EXPECT_EQ(cov.matrix().at(1, 1), 4.0f);
}

TEST(LengthRestrictedMapTest, KeepsTheLargestKeys) {
  BLengthRestrictedMap<int> map(3);
  for (auto [key, value] : std::vector<std::pair<float, int>>{{5, 1}, {1, 2}, {7, 3}, {0.5f, 4}, {3, 5}, {1, 6}})
    map.insert(key, value);
  ASSERT_EQ(map.count(), 3);
  map.sort();
  EXPECT_EQ(map.getKey(0), 7.0f);
  EXPECT_EQ(map.getValue(1), 1);
  EXPECT_EQ(map.getValue(2), 5);
  EXPECT_EQ(thrownText([&] { map.getValue(3); }), "Wrong index in BLengthRestrictedMap<T>::getValue()\n");
  EXPECT_EQ(thrownText([&] { map.getValue(-1); }), "Wrong index in BLengthRestrictedMap<T>::getValue()\n");
}

TEST(StreamsTest, FileStreamsNameTheFileTheyCannotOpen) {
  const std::string missing = testing::TempDir() + "rd_no_such_dir/file.bin";
  EXPECT_EQ(thrownText([&] { BIfStream in(missing); }), "Can't open file for reading: " + missing + "\n");
  EXPECT_EQ(thrownText([&] { BOfStream out(missing); }), "Can't open file for writing: " + missing + "\n");
  const std::string path = testing::TempDir() + "rd_stream.bin";
  {
    BOfStream out(path);
    writeInt32(out, 0x01020304);
  }
  BIfStream in(path);
  EXPECT_EQ(readInt32(in), 0x01020304);
  std::remove(path.c_str());
}

TEST(CanonicalFaceTest, FloatAndByteSourcesWarpAlike) {
  std::vector<unsigned char> bytes(60 * 50);
  std::vector<float> floats(bytes.size());
  for (size_t i = 0; i < bytes.size(); ++i) floats[i] = bytes[i] = static_cast<unsigned char>((i * 37) % 251);
  const BFaceLocation face{{20, 20}, {38, 24}};
  const int eye[] = {8, 10};
  std::vector<float> fromBytes(32 * 32), fromFloats(32 * 32), edges(32 * 32);
  makeCanonicalImageT(bytes.data(), 60, 50, fromBytes.data(), 32, 32, eye, 16, face, 0.0f);
  makeCanonicalImageT(floats.data(), 60, 50, fromFloats.data(), 32, 32, eye, 16, face, 0.0f);
  EXPECT_EQ(fromBytes, fromFloats);
  // A negative fill takes the nearest edge pixel instead of 0.
  // (The target left eye far right and down puts pixel 0 above-left of the source.)
  const int farEye[] = {1000, 1000};
  makeCanonicalImageT(floats.data(), 60, 50, edges.data(), 32, 32, farEye, 100, face, -1.0f);
  EXPECT_EQ(edges[0], floats[0]);
  makeCanonicalImageT(floats.data(), 60, 50, edges.data(), 32, 32, farEye, 100, face, 0.0f);
  EXPECT_EQ(edges[0], 0.0f);
  EXPECT_EQ(thrownText([&] {
              makeCanonicalImageT(floats.data(), 60, 50, edges.data(), 32, 32, eye, 16, BFaceLocation{{0, 0}, {2, 2}},
                                  0.0f);
            }),
            "Eye dist to small in makeCanonicalImageT()\n");
  BImage<float> source(floats.data(), 60, 50), target(32, 32);
  makeCanonicalImage(source, target, eye, 16, face, 0.0f);
  EXPECT_EQ(std::vector<float>(target.data(), target.data() + 1024), fromFloats);
}

TEST(VectorAndImageTest, AppendDivideNormaliseSumAndWrite) {
  const float a[] = {3, 4}, b[] = {1, 2, 4};
  const BVector<float> u(a, 2), v(b, 3);
  EXPECT_EQ(values(u.append(v)), (std::vector<float>{3, 4, 1, 2, 4}));
  EXPECT_EQ(values(v.elemDiv(v)), (std::vector<float>{1, 1, 1}));
  EXPECT_EQ(thrownText([&] { u.elemDiv(v); }),
            "Try combine vectors of dimensions 3 and 2 in BVector<T>::elemDiv( const BVector<t>& v)\n");
  EXPECT_EQ(values(v / 4.0f), (std::vector<float>{0.25f, 0.5f, 1}));
  BVector<float> shifted(b, 3);
  shifted += 1.0f;
  EXPECT_EQ(values(shifted), (std::vector<float>{2, 3, 5}));
  BVector<float> unit(a, 2);
  unit.normalize();
  EXPECT_FLOAT_EQ(unit[0], 0.6f);
  EXPECT_FLOAT_EQ(unit[1], 0.8f);
  // Four lanes, then the tail: 1 .. 7.
  const float seven[] = {1, 2, 3, 4, 5, 6, 7};
  EXPECT_EQ(BVector<float>(seven, 7).sum(), 28.0f);
  EXPECT_EQ(BVector<float>().sum(), 0.0f);

  std::stringstream stream;
  v.write(stream);
  BVector<float> back;
  back.read(stream);
  EXPECT_EQ(values(back), values(v));
}

TEST(VectorAndImageTest, HalveMirrorAndByteToFloat) {
  const float pixels[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};  // 5 x 3
  BImage<float> image(pixels, 5, 3);
  BImage<float> averaged = image, picked = image;
  averaged.halve(true);
  picked.halve(false);
  ASSERT_EQ(averaged.width(), 2);
  ASSERT_EQ(averaged.height(), 1);
  EXPECT_EQ(averaged.at(0, 0), (1 + 2 + 6 + 7) / 4.0f);
  EXPECT_EQ(averaged.at(1, 0), (3 + 4 + 8 + 9) / 4.0f);
  EXPECT_EQ(picked.at(1, 0), 3.0f);
  image.mirror();
  EXPECT_EQ(image.at(0, 0), 5.0f);
  EXPECT_EQ(image.at(4, 2), 11.0f);
  EXPECT_EQ(image.at(2, 1), 8.0f);
  const unsigned char bytes[] = {0, 128, 255, 7};
  const BImage<float> fromBytes = BImage<float>::fromUchar(BImage<uchar>(bytes, 2, 2));
  EXPECT_EQ(std::vector<float>(fromBytes.data(), fromBytes.data() + 4), (std::vector<float>{0, 128, 255, 7}));
}

TEST(VectorAndImageTest, ShortImageBinaryForm) {
  const short pixels[] = {1, -2, 300, -32768, 32767, 0};  // 3 x 2
  const std::string golden("\x03\x00\x00\x00\x02\x00\x00\x00\x01\x00\xFE\xFF\x2C\x01\x00\x80\xFF\x7F\x00\x00", 20);
  std::stringstream written;
  BImage<short>(pixels, 3, 2).write(written);
  EXPECT_EQ(written.str(), golden);
  BImage<short> image;
  std::istringstream in(golden);
  image.read(in);
  ASSERT_EQ(image.width(), 3);
  ASSERT_EQ(image.height(), 2);
  EXPECT_EQ(std::vector<short>(image.data(), image.data() + 6), std::vector<short>(pixels, pixels + 6));

  std::istringstream emptyIn(std::string("\x00\x00\x00\x00\x05\x00\x00\x00", 8));
  BImage<short> empty(pixels, 3, 2);
  empty.read(emptyIn);
  EXPECT_EQ(empty.width(), 0);
  EXPECT_EQ(empty.height(), 0);

  struct Case {
    std::string bytes, text;
  };
  const Case refused[] = {
      {std::string("\xFF\xFF\xFF\xFF\x01\x00\x00\x00", 8), "Negative size -1x1 in BImage::read\n"},
      {std::string("\x01\x00\x00\x00\xFE\xFF\xFF\xFF", 8), "Negative size 1x-2 in BImage::read\n"},
      {std::string("\x01\x00\x00\x00\x01\x00", 6), "Short read in BImage::read size: 6 of 8 bytes\n"},
      {golden.substr(0, 19), "Short read in BImage::read pixels: 11 of 12 bytes\n"},
      {std::string("\xFF\xFF\xFF\x7F\x01\x00\x00\x00\x01\x00", 10),
       "Short read in BImage::read pixels: 2 of 131072 bytes\n"},
      {std::string("\x00\x00\x01\x00\x00\x00\x01\x00", 8), "Could not alloc memory in BCountedMemCore()\n"},
  };
  for (const Case& c : refused) {
    std::istringstream badIn(c.bytes);
    EXPECT_EQ(thrownText([&] { image.read(badIn); }), c.text);
    EXPECT_EQ(image.width(), 3);
    EXPECT_EQ(image.at(1, 1), 32767);
  }
}

TEST(VectorAndImageTest, IntFloatConversionsAndElementAccess) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float in[] = {2.5f, 3.5f, -2.5f, 0.5f, 2.7f, -2.7f, nan};
  const BVector<int> ints = toIntVector(BVector<float>(in, 7));
  // One group of four rounds to even; the tail truncates; NaN is 0x80000000.
  EXPECT_EQ(std::vector<int>(ints.data(), ints.data() + 7), (std::vector<int>{2, 4, -2, 0, 2, -2, INT32_MIN}));
  const int big[] = {-3, 16777217, 0};
  EXPECT_EQ(values(toFloatVector(BVector<int>(big, 3))), (std::vector<float>{-3, 16777216, 0}));

  BVector<float> v(std::vector<float>{1, 2, 3});
  const BVector<float> shared = v;
  v.set(1, 9.0f);
  EXPECT_EQ(values(v), (std::vector<float>{1, 9, 3}));
  EXPECT_EQ(values(shared), (std::vector<float>{1, 2, 3}));
  EXPECT_EQ(v.size(), 3);
  BVector<int> filled(4);
  filled.fill(-7);
  EXPECT_EQ(std::vector<int>(filled.data(), filled.data() + 4), std::vector<int>(4, -7));
}

TEST(VectorAndImageTest, ImageAsVectorColourImagesAndNormalize) {
  const float pixels[] = {1, 2, 3, 5, 7, 11};  // 3 x 2
  const BImage<float> image(pixels, 3, 2);
  BVector<float> flat = image.toVector();
  EXPECT_EQ(image.size(), 6);
  EXPECT_EQ(values(flat), std::vector<float>(pixels, pixels + 6));
  EXPECT_EQ(std::as_const(flat).data(), image.data());  // shared until one of them writes
  flat.set(0, -1.0f);
  EXPECT_EQ(image.at(0, 0), 1.0f);

  BImage<float> stretched(pixels, 2, 2);
  stretched.normalize(255.0f);
  EXPECT_EQ(std::vector<float>(stretched.data(), stretched.data() + 4), (std::vector<float>{0, 63.75f, 127.5f, 255}));

  const unsigned char rgb[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};  // 2 x 2
  const BColorImage colour = BColorImage::fromColorBytes(rgb, 2, 2);
  ASSERT_EQ(colour.size(), 4);
  EXPECT_EQ(std::memcmp(colour.data(), rgb, 12), 0);
  const unsigned char grey[] = {0, 128, 255};
  const BColorImage fromGrey = BColorImage::fromGray(BImage<uchar>(grey, 3, 1));
  ASSERT_EQ(fromGrey.width(), 3);
  const unsigned char expected[] = {0, 0, 0, 128, 128, 128, 255, 255, 255};
  EXPECT_EQ(std::memcmp(fromGrey.data(), expected, 9), 0);
  EXPECT_EQ(BColorImage(0, 4).size(), 0);
}
