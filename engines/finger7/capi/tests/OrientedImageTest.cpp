/*
 * Checks the turning and scaling of grey images at two levels. RotateScaleByteImage is called
 * directly, first against sizes and pixel counts worked out by hand, then against the output of a
 * Python script run on the same pixels. The exported RqMgetMarkupOrientedImage is then compared
 * with RotateScaleByteImage itself, so that test covers the reading of the markup, the buffer
 * sizes and the return codes, and relies on the other two for the turn. Noise supplies the source
 * picture in all three.
 */
#include "finger7/OrientedImage.h"

#include "RqM.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

namespace finger7::orientedtest {
namespace {

namespace fs = std::filesystem;

// The fixed seed gives the same picture for the same size on each run. Values stop at 249, so a
// 255 in a turned image can only be fill or border, never a copied pixel; the white count below
// depends on that.
GreyImage Noise(int width, int height) {
  std::mt19937 rng(79);
  GreyImage image{width, height, std::vector<std::uint8_t>(std::size_t(width) * height)};
  for (auto& p : image.pixels) p = std::uint8_t(rng() % 250);
  return image;
}

TEST(Finger7OrientedImage, TinyAnglesOnlyScaleAndBordersAreWhite) {
  const GreyImage source = Noise(31, 23);
  // Starts with a wrong size and content, so the call has to replace both.
  GreyImage out{1, 1, {7}};
  RotateScaleByteImage(source, 0.00005f, 1.0f, out);
  EXPECT_EQ(out.width, 31);
  EXPECT_EQ(out.height, 23);
  EXPECT_EQ(out.pixels, source.pixels);

  // A 90-degree turn: the source's two-pixel border (and its last three
  // columns and rows) lands on 255, the rest on the source's pixels.
  RotateScaleByteImage(source, 90.0f, 1.0f, out);
  // 3.1415925 falls short of pi: the turned corners spill one pixel over.
  EXPECT_EQ(out.width, 24);
  EXPECT_EQ(out.height, 32);
  int white = 0;
  for (auto p : out.pixels) white += p == 255;
  // The output has 24 * 32 = 768 pixels. At most 26 * 18 = 468 may come from the source, so at
  // least 300 are white; the next check wants fewer than 768 - 25 * 17 = 343, so more than 425
  // source pixels must survive.
  EXPECT_GE(white, 24 * 32 - (31 - 5) * (23 - 5));
  EXPECT_LT(white, 24 * 32 - (31 - 6) * (23 - 6));
}

// 30 and 90 degree turns (and a scaled one) against the numpy float32 reference.
TEST(Finger7OrientedImage, TurnsEqualTheNumpyReference) {
  if (std::system("/usr/bin/python3 -c 'import numpy' >/dev/null 2>&1") != 0) GTEST_SKIP() << "/usr/bin/python3 with numpy not found";
  const GreyImage source = Noise(41, 29);
  // The process id keeps test runs going on at the same time from sharing files.
  const fs::path in = fs::temp_directory_path() / ("f7-turn-in-" + std::to_string(::getpid()));
  const fs::path outFile = fs::temp_directory_path() / ("f7-turn-out-" + std::to_string(::getpid()));
  for (auto [angle, scale] : {std::pair(30.0f, 1.0f), std::pair(90.0f, 1.0f), std::pair(-47.5f, 1.0f), std::pair(12.0f, 1.5f)}) {
    SCOPED_TRACE(std::to_string(angle) + " degrees, scale " + std::to_string(scale));
    {
      // The inner block closes the stream, which flushes it, before the script opens the file. The
      // format is one text line (width, height, angle, scale) followed by the raw pixels.
      std::ofstream file(in, std::ios::binary);
      file << source.width << ' ' << source.height << ' ' << angle << ' ' << scale << '\n';
      file.write(reinterpret_cast<const char*>(source.pixels.data()), std::streamsize(source.pixels.size()));
    }
    ASSERT_EQ(std::system(("/usr/bin/python3 " STATION_SOURCE_DIR "/engines/finger7/capi/tests/oriented_reference.py " +
                           in.string() + " " + outFile.string())
                              .c_str()),
              0);
    std::ifstream result(outFile, std::ios::binary);
    int width = 0, height = 0;
    result >> width >> height;
    // Extraction stops at the single separator after the height. It must be dropped here, or each
    // pixel would be compared with its neighbour.
    result.get();
    std::vector<std::uint8_t> expected(std::size_t(width) * height);
    result.read(reinterpret_cast<char*>(expected.data()), std::streamsize(expected.size()));
    GreyImage out;
    RotateScaleByteImage(source, angle, scale, out);
    ASSERT_EQ(out.width, width);
    ASSERT_EQ(out.height, height);
    int differ = 0, worst = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
      const int d = std::abs(int(out.pixels[i]) - int(expected[i]));
      differ += d != 0, worst = std::max(worst, d);
    }
    // Single-precision evaluation order may move a value across a whole number.
    EXPECT_LE(worst, 1);
    // Up to one pixel in a hundred may differ, so a general shift by one grey level still fails
    // although each single difference is allowed.
    EXPECT_LE(differ, int(expected.size()) / 100);
  }
  fs::remove(in);
  fs::remove(outFile);
}

std::string MarkupWithOffsets(const std::string& offsets) {
  // The literal is split because a hex escape takes as many hex digits as follow: joined, the 9 of
  // the field number would become part of the escape.
  const std::string body = "\x1d" "9.019:" + offsets + "\x1c";
  return "9.001:" + std::to_string(10 + body.size()) + body;
}

TEST(Finger7OrientedImage, MarkupOrientedImageExport) {
  const GreyImage source = Noise(41, 29);
  const std::string us = "\x1f";
  const std::string turned30 = MarkupWithOffsets("00000000" + us + "00000000" + us + "00030.00" + us + "00000000" + us + "00000000");
  const std::string flat = MarkupWithOffsets("00000000" + us + "00000000" + us + "00000.00" + us + "00000000" + us + "00000000");
  // Differs from turned30 in a non-zero first field and in ending after the third, the angle.
  const std::string shifted = MarkupWithOffsets("00050000" + us + "00000000" + us + "00030.00");
  // Twice the diagonal, cut to a whole number: the root of 2522 is about 50.22, so side is 100.
  const int side = int(2 * std::sqrt(41.0 * 41 + 29 * 29));
  std::vector<std::uint8_t> out(std::size_t(side) * side);
  // Both go in as the buffer's size and come back as the image's, so they are set again before
  // each call that depends on them.
  int w = side, h = side;
  ASSERT_EQ(RqMgetMarkupOrientedImage(source.pixels.data(), 41, 29, turned30.c_str(), out.data(), &w, &h), 0);
  GreyImage expected;
  RotateScaleByteImage(source, 30.0f, 1.0f, expected);
  EXPECT_EQ(w, expected.width);
  EXPECT_EQ(h, expected.height);
  // Compares from the start of the buffer without a stride: rows are packed at the returned width,
  // not at side.
  EXPECT_TRUE(std::equal(expected.pixels.begin(), expected.pixels.end(), out.begin()));

  w = h = side;
  ASSERT_EQ(RqMgetMarkupOrientedImage(source.pixels.data(), 41, 29, flat.c_str(), out.data(), &w, &h), 0);
  EXPECT_EQ(w, 41);
  EXPECT_TRUE(std::equal(source.pixels.begin(), source.pixels.end(), out.begin()));

  w = h = side;
  EXPECT_EQ(RqMgetMarkupOrientedImage(source.pixels.data(), 41, 29, shifted.c_str(), out.data(), &w, &h), -9);
  // One column short of side is refused, although the turned picture is only about 50 wide: a turn
  // needs room for the bound, not for the result.
  w = side - 1, h = side;
  EXPECT_EQ(RqMgetMarkupOrientedImage(source.pixels.data(), 41, 29, turned30.c_str(), out.data(), &w, &h), -2);
  // With a zero angle the bound is the source's own size, so 40 columns for a 41-wide picture is
  // one too few.
  w = 40, h = 29;
  EXPECT_EQ(RqMgetMarkupOrientedImage(source.pixels.data(), 41, 29, flat.c_str(), out.data(), &w, &h), -2);
  w = 0;
  EXPECT_EQ(RqMgetMarkupOrientedImage(source.pixels.data(), 41, 29, flat.c_str(), out.data(), &w, &h), -4);
  EXPECT_EQ(RqMgetMarkupOrientedImage(nullptr, 41, 29, flat.c_str(), out.data(), &h, &h), -4);
}

}  // namespace
}  // namespace finger7::orientedtest
