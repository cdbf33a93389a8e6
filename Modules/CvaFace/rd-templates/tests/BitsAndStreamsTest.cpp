#include "rd/BBits.h"
#include "rd/BImage.h"
#include "rd/BStreams.h"
#include "rd/BVector.h"

#include "TextCatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <sstream>
#include <vector>

using namespace RD;

TEST(BitsTest, RemoveBitsLevels) {
  struct Case {
    int bits;
    bool spread;
    std::vector<unsigned char> in, out;
  };
  const Case cases[] = {
      {0, false, {84, 85, 170, 171, 0, 255}, {0, 1, 1, 2, 0, 2}},
      {0, true, {84, 85, 170, 171, 0, 255}, {0, 127, 127, 255, 0, 255}},
      {3, false, {0xFF, 0x1F, 0x20}, {7, 0, 1}},
      {3, true, {0xFF, 0x1F, 0x20}, {0xE0, 0, 0x20}},
      {8, false, {1, 2, 3}, {1, 2, 3}},
  };
  for (const Case& c : cases) {
    std::vector<unsigned char> data = c.in;
    removeBits(data.data(), static_cast<int>(data.size()), c.bits, c.spread);
    EXPECT_EQ(data, c.out) << c.bits << " " << c.spread;
  }
  for (int bits : {-1, 9}) {
    unsigned char data[] = {200};
    EXPECT_EQ(thrownText([&] { removeBits(data, 1, bits, false); }), "Wrong argument in removeBits");
    EXPECT_EQ(data[0], 200);
  }
}

TEST(BitsTest, GoldenPackedRows) {
  const unsigned char twoBit[] = {1, 2, 3, 0, 3, 3, 0, 1, 2, 1};
  unsigned char packed[3] = {};
  packBits(twoBit, packed, 10, 1, 2);
  EXPECT_EQ(std::vector<unsigned char>(packed, packed + 3), (std::vector<unsigned char>{0x6C, 0xF1, 0x90}));
  unsigned char back[10] = {};
  unpackBits(packed, back, 10, 1, 2);
  EXPECT_EQ(std::vector<unsigned char>(back, back + 10), std::vector<unsigned char>(twoBit, twoBit + 10));

  const unsigned char fourBit[] = {0xA, 0x5, 0xC};
  unsigned char nibbles[2] = {};
  packBits(fourBit, nibbles, 3, 1, 4);
  EXPECT_EQ(nibbles[0], 0xA5);
  EXPECT_EQ(nibbles[1], 0xC0);
}

TEST(BitsTest, ImagePackRoundTripsAllWidths) {
  std::mt19937 random(7);
  for (int bits : {1, 2, 4, 8})
    for (int width = 1; width <= 33; ++width) {
      const int rows = 3;
      std::vector<unsigned char> pixels(width * rows);
      for (auto& p : pixels) p = static_cast<unsigned char>(random() & ((1u << bits) - 1));
      const BImage<uchar> image(pixels.data(), width, rows);
      const BImage<uchar> packed = BImage<uchar>::packBits(image, bits);
      EXPECT_EQ(packed.width(), (bits * width + 7) / 8) << bits << " " << width;
      const BImage<uchar> unpacked = BImage<uchar>::unpackBits(packed, width, bits);
      ASSERT_EQ(unpacked.width(), width);
      EXPECT_EQ(std::vector<unsigned char>(unpacked.data(), unpacked.data() + width * rows), pixels)
          << bits << " " << width;
    }
}

TEST(BitsTest, BadBitCounts) {
  unsigned char src[4] = {1, 1, 1, 1}, dst[4] = {9, 9, 9, 9};
  testing::internal::CaptureStderr();
  packBits(src, dst, 4, 1, 3);
  unpackBits(src, dst, 4, 1, 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "\nError in the Encoding Feature\nError in the Decoding Feature");
  EXPECT_EQ(dst[0], 9);
  const BImage<uchar> image(src, 4, 1);
  EXPECT_EQ(thrownText([&] { BImage<uchar>::packBits(image, 0); }),
            "Unsupported bit count 0 in BImage<uchar>::packBits\n");
  EXPECT_EQ(thrownText([&] { BImage<uchar>::unpackBits(image, 4, 3); }),
            "Unsupported bit count 3 in BImage<uchar>::unpackBits\n");
  EXPECT_EQ(thrownText([&] { BImage<uchar>::unpackBits(image, 40, 4); }),
            "Packed width 4 too small for 40 pixels of 4 bits in BImage<uchar>::unpackBits\n");
}

TEST(BitsTest, TransformRowsPacksRunsOfFour) {
  const unsigned char row[] = {1, 2, 3, 0, 3, 3, 1, 2, 3};
  BImage<uchar> image(row, 9, 1);
  const BImage<uchar> original = image;
  image.transformRows();
  for (int x = 0; x < 6; ++x) EXPECT_EQ(image.at(x, 0), pack4x2bit(row + x)) << x;
  for (int x = 6; x < 9; ++x) EXPECT_EQ(image.at(x, 0), row[x]);
  EXPECT_EQ(original.at(0, 0), 1);
  EXPECT_EQ(pack4x2bit(row), 0x6C);
}

TEST(StreamsTest, Int32RoundTripAndFailure) {
  std::stringstream stream;
  writeInt32(stream, -2);
  writeInt32(stream, 0x01020304);
  EXPECT_EQ(stream.str(), std::string("\xFE\xFF\xFF\xFF\x04\x03\x02\x01", 8));
  EXPECT_EQ(readInt32(stream), -2);
  EXPECT_EQ(readInt32(stream), 0x01020304);
  EXPECT_EQ(readInt32(stream), 0);
  EXPECT_TRUE(stream.fail());
  std::istringstream shortIn(std::string("\x05\x00", 2));
  EXPECT_EQ(readInt32(shortIn), 0);

  unsigned char buffer[8];
  unsigned char* out = buffer;
  writeIntAdvance(&out, 7);
  writeIntAdvance(&out, -9);
  EXPECT_EQ(out, buffer + 8);
  const unsigned char* in = buffer;
  EXPECT_EQ(readIntAdvance(&in), 7);
  EXPECT_EQ(readIntAdvance(&in), -9);
}

TEST(StreamsTest, StringStreamBuffer) {
  std::stringstream stream;
  writeBytes(stream, "abc", 3);
  writeBytes(stream, "zz", 0);
  EXPECT_EQ(stringStreamLength(stream), 3);
  unsigned char* buffer = reinterpret_cast<unsigned char*>(1);
  int length = -1;
  stringStreamToBuffer(stream, &buffer, &length);
  ASSERT_EQ(length, 3);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 3), "abc");
  delete[] buffer;
  std::stringstream empty;
  stringStreamToBuffer(empty, &buffer, nullptr);
  EXPECT_EQ(buffer, nullptr);
}

TEST(TextTest, LinesTokensAndFormats) {
  std::istringstream in(std::string(60000, 'x') + "\nnext,,a\n");
  EXPECT_EQ(readLine(in).size(), 60000u);
  EXPECT_EQ(readSplitLine(in, ',', true), (std::vector<std::string>{"next", "a"}));
  EXPECT_EQ(splitString(",a,,b,", ',', false), (std::vector<std::string>{"", "a", "", "b"}));
  EXPECT_EQ(splitString(",a,,b,", ',', true), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(stringToInt("42abc"), 42);
  EXPECT_EQ(stringToInt("abc"), 0);
  EXPECT_EQ(stringToFloat("0.1"), 0.1f);
  EXPECT_EQ(intToString(7, 3), "007");
  EXPECT_EQ(intToString(-7, 3), "-007");
  EXPECT_EQ(intToString(7, 0), "7");
  EXPECT_EQ(floatToString(1.5f, 6, 2), "  1.50");
  EXPECT_EQ(floatToString(1.5f, -1, 2), "1.500000");
}

// Bounded fuzz: random streams either read fully or throw a text, never
// read past their bytes, and leave the target unchanged when they throw.
TEST(StreamsTest, VectorAndImageReadFuzz) {
  std::mt19937 random(11);
  const short sentinel[] = {5, 6};
  for (int round = 0; round < 4000; ++round) {
    std::string bytes(random() % 32, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    // Small non-negative counts half of the time, so that reads also succeed.
    if (bytes.size() >= 8 && round % 2 == 0) bytes[1] = bytes[2] = bytes[3] = bytes[5] = bytes[6] = bytes[7] = 0;
    if (bytes.size() >= 8 && round % 4 == 0) bytes[0] &= 7, bytes[4] &= 3;
    int32_t header[2] = {0, 0};
    std::memcpy(header, bytes.data(), std::min<size_t>(bytes.size(), 8));

    std::istringstream vectorIn(bytes);
    BVector<float> v;
    if (thrownText([&] { v.read(vectorIn); }).empty()) {
      EXPECT_EQ(v.length(), header[0]);
      EXPECT_LE(4 + 4 * size_t(header[0]), bytes.size());
    } else {
      EXPECT_EQ(v.length(), 0);
    }

    std::istringstream imageIn(bytes);
    BImage<short> image(sentinel, 2, 1);
    if (thrownText([&] { image.read(imageIn); }).empty()) {
      const int64_t n = int64_t{header[0]} * header[1];
      EXPECT_EQ(image.count(), n);
      EXPECT_LE(8 + 2 * n, static_cast<int64_t>(bytes.size()));
    } else {
      ASSERT_EQ(image.count(), 2);
      EXPECT_EQ(image.at(1, 0), 6);
    }
  }
}
