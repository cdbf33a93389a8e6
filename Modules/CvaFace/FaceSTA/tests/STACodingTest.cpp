// Configurations, the coding steps and the block-error cores against their
// definitions and the cases of their formats.
#include "StaTestSupport.h"
#include "sta/STABlockMatcherCore.h"
#include "sta/STACoding.h"
#include "sta/STAConfig.h"
#include "sta/STAMatcher.h"

#include "../src/STADiffusion.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

using namespace RD;
using statest::thrownText;

// The expected numbers are literals, so a changed default grid, mask or threshold shows here
// first. Cells are addressed column first: at(12, 14) is the last of 13 columns and 15 rows.
TEST(STAConfigTest, DefaultListGridsAndMasks) {
  STAConfigList engine;
  ASSERT_EQ(engine.nConfigs(), 2);
  const STAConfig& a = engine.config(0);
  const STAConfig& b = engine.config(1);
  EXPECT_EQ(a.grid.cols(), 13);
  EXPECT_EQ(a.grid.rows(), 15);
  // 13 x 15 gives 195 cells, so 30 of them are masked out; the smaller grid below has 90 cells, of
  // which 24 are masked.
  EXPECT_EQ(a.usedCells(), 165);
  EXPECT_EQ(a.grid.at(12, 14).x, 438);
  EXPECT_EQ(a.grid.at(12, 14).y, 504);
  EXPECT_EQ(a.leftEyeX(), 134);
  EXPECT_EQ(b.grid.cols(), 9);
  EXPECT_EQ(b.grid.rows(), 10);
  EXPECT_EQ(b.usedCells(), 66);
  EXPECT_EQ(b.grid.at(8, 9).x, 238);
  EXPECT_EQ(b.grid.at(8, 9).y, 268);
  EXPECT_EQ(b.grid.at(0, 0).width, 32);
  EXPECT_EQ(b.grid.at(0, 0).height, 24);
  EXPECT_EQ(b.leftEyeX(), 98);
  EXPECT_EQ(b.width, 324);
  EXPECT_EQ(b.boxRadius, 8);
  EXPECT_EQ(b.dropCount, 8);
  EXPECT_FLOAT_EQ(b.maxUniformFraction, 0.70f);
  // Only the middle columns stay in use at the eye rows.
  EXPECT_EQ(a.grid.at(4, 6).use, 0);
  EXPECT_EQ(a.grid.at(5, 6).use, 1);
  EXPECT_EQ(a.grid.at(8, 5).use, 0);
  EXPECT_EQ(b.grid.at(4, 4).use, 1);
  EXPECT_EQ(b.grid.at(3, 4).use, 0);
  // The matchers got their cores with the list.
  ASSERT_NE(a.matcher->core(), nullptr);
  // A core steps through a reference by the width of the canonical image, since AlignData and
  // packOverlapped keep one byte per pixel position. Its rows are cell rows taken at every fourth
  // pixel: cells 24 high in the second configuration give 24 / 4 = 6.
  EXPECT_EQ(a.matcher->coreStride(), 524);
  EXPECT_EQ(a.matcher->coreRows(), 8);
  EXPECT_EQ(b.matcher->coreStride(), 324);
  EXPECT_EQ(b.matcher->coreRows(), 6);
}

// A new STAConfig already has the 13 x 15 grid, so column 13 is the first one out of range. The
// texts are compared to the last character, line break included, so rewording a message breaks
// this test.
TEST(STAConfigTest, UseFlagsAndCellIndices) {
  STAConfig a;
  EXPECT_EQ(thrownText([&] { a.SetUseBlock(13, 0, 0); }), "Wrong indices inSTAConfig::SetUseBlock()\n");
  EXPECT_EQ(thrownText([&] { a.SetUseBlock(0, -1, 0); }), "Wrong indices inSTAConfig::SetUseBlock()\n");
  // The corner cell is in use by default; clearing its flag takes the count from 165 to 164.
  a.SetUseBlock(12, 14, 0);
  EXPECT_EQ(a.usedCells(), 164);
  EXPECT_EQ(thrownText([&] { a.grid.at(13, 0); }), "Bad index i\n");
  EXPECT_EQ(thrownText([&] { a.grid.at(0, 15); }), "Bad index j\n");
  // Initialising again replaces the grid and its flags: the cell cleared above leaves no trace,
  // and the counts are those of the second default configuration.
  a.initSmallFace();
  EXPECT_EQ(a.grid.cols(), 9);
  EXPECT_EQ(a.usedCells(), 66);
  // In a grid of 0 x 0 even cell (0, 0) is out of range. The column index is the one reported,
  // though both are bad.
  STAConfig empty;
  empty.grid = STAArray2D<STAGridCell>(0, 0);
  EXPECT_EQ(thrownText([&] { empty.firstCell(); }), "Bad index i\n");
}

TEST(STACodingTest, WarpParametersAndIdentityCopy) {
  // The eyes are level and 256 pixels apart, at the place where the large configuration puts them,
  // so warping to eye distance 256 has to give the identity.
  const STAEyePair eyes{BPoint(134, 270), BPoint(390, 270)};
  // An eye distance of 3 is the smallest one accepted; 2 is refused.
  EXPECT_EQ(thrownText([&] { computeMorphingParams(0, 0, 2, eyes); }),
            "Eye dist to small in DVComputeMorphingParams()\n");
  EXPECT_EQ(thrownText([&] { computeMorphingParams(0, 0, 3, eyes); }), "(nothing thrown)");
  // A and B are the eye vector over the wanted distance, in 16-bit fixed point: A = 65536 * (390 -
  // 134) / 256 = 65536, and B = 0 because both eyes have y = 270.
  const STAWarp w = computeMorphingParams(134, 270, 256, eyes);
  EXPECT_EQ(w.A, 65536);
  EXPECT_EQ(w.B, 0);
  EXPECT_EQ(w.origin, BPoint(0, 0));
  const BImage<BColorPixel> source = statest::patternImage(524, 592, 3);
  DVImage<BColorPixel> out(524, 592);
  DVComputeMorphingParams(source, out, 134, 270, 256, eyes);
  int differing = 0;
  for (int y = 0; y < 592; ++y)
    for (int x = 0; x < 524; ++x) {
      // Column 523 and row 591 stay black even under the identity, because the interpolation needs
      // a right and a lower neighbour inside the source, also when their weights are zero.
      const BColorPixel expected = (x == 523 || y == 591) ? BColorPixel{{0, 0, 0}} : source.at(x, y);
      for (int c = 0; c < 3; ++c) differing += out.at(x, y).channel[c] != expected.channel[c];
    }
  EXPECT_EQ(differing, 0);
  // Half the eye distance: every destination step is half a source pixel.
  const STAWarp half = computeMorphingParams(134, 270, 512, eyes);
  EXPECT_EQ(half.A, 32768);
  // A turned eye line: B carries the rotation.
  const STAWarp turned = computeMorphingParams(0, 0, 100, {BPoint(0, 0), BPoint(100, 100)});
  EXPECT_EQ(turned.A, 65536);
  EXPECT_EQ(turned.B, 65536);
  // The eyes are 4,000,000,000 apart, more than a 32-bit int holds, so the call has to throw. Its
  // text is left open here.
  EXPECT_NE(thrownText([&] { computeMorphingParams(0, 0, 3, {BPoint(-2000000000, 0), BPoint(2000000000, 0)}); }),
            "(nothing thrown)");
}

TEST(STACodingTest, WarpEqualsTheFourTapFormula) {
  // Turned, shrinking and enlarging warps of a small source, whose bottom-right
  // pixels are read up to the last byte of the source.
  const BImage<BColorPixel> source = statest::patternImage(61, 47, 5);
  struct Case {
    int leftX, eyeY, d;
    STAEyePair eyes;
  };
  // The third case shrinks the source about twofold (25 / 12 source pixels per step). In the
  // fourth the left eye lies to the right of the other one, so A is negative and the picture is
  // turned by half a circle.
  const Case cases[] = {{10, 20, 30, {BPoint(12, 18), BPoint(47, 29)}},
                        {5, 5, 60, {BPoint(0, 0), BPoint(60, 46)}},
                        {20, 30, 12, {BPoint(30, 40), BPoint(55, 36)}},
                        {3, 3, 50, {BPoint(59, 45), BPoint(10, 45)}},
                        {10, 10, 20, {BPoint(10, 10), BPoint(30, 10)}}};  // identity: reads pixel (59, 45)
  for (const Case& c : cases) {
    // The destination is larger than the 61 x 47 source, so the identity case also has pixels
    // beyond the right and lower edge, which must come out black with luminance 0.
    DVImage<BColorPixel> out(70, 60);
    DVImage<uint16_t> lum(70, 60);
    DVComputeMorphingParams(source, out, c.leftX, c.eyeY, c.d, c.eyes, &lum);
    const STAWarp w = computeMorphingParams(c.leftX, c.eyeY, c.d, c.eyes);
    int wrong = 0, inside = 0;
    for (int y = 0; y < 60; ++y)
      for (int x = 0; x < 70; ++x) {
        // The shift rounds towards minus infinity, so a position of -0.5 gives pixel -1 and is
        // rejected instead of being taken for pixel 0. The products are formed in 64 bits to keep
        // the reference free of overflow.
        const int64_t u = int64_t{x} * w.A - int64_t{y} * w.B, v = int64_t{x} * w.B + int64_t{y} * w.A;
        const int64_t px = w.origin.x + (u >> 16), py = w.origin.y + (v >> 16);
        int expected[3] = {0, 0, 0};
        // 59 and 45 are width - 2 and height - 2: the last positions whose right and lower
        // neighbours still exist.
        if (px >= 0 && py >= 0 && px <= 59 && py <= 45) {
          ++inside;
          // Each fraction keeps its upper 8 bits. The four weights always sum to 256 * 256 =
          // 65536, which the shift by 16 divides out again, so a flat area keeps its value
          // exactly.
          const int fu = int(u >> 8) & 255, fv = int(v >> 8) & 255;
          for (int k = 0; k < 3; ++k)
            expected[k] = (source.at(int(px), int(py)).channel[k] * (256 - fu) * (256 - fv) +
                           source.at(int(px) + 1, int(py)).channel[k] * fu * (256 - fv) +
                           source.at(int(px), int(py) + 1).channel[k] * (256 - fu) * fv +
                           source.at(int(px) + 1, int(py) + 1).channel[k] * fu * fv) >> 16;
        }
        for (int k = 0; k < 3; ++k) wrong += out.at(x, y).channel[k] != expected[k];
        // The luminance is formed from the already truncated channels. Its weights sum to 200, so
        // white gives 200 * 255 = 51000, which still fits 16 bits.
        wrong += lum.at(x, y) != 60 * expected[0] + 117 * expected[1] + 23 * expected[2];
      }
    EXPECT_EQ(wrong, 0) << c.leftX;
    // A warp that misses the source would compare black with black and pass; this makes sure that
    // more than 100 pixels were really interpolated.
    EXPECT_GT(inside, 100) << c.leftX;
  }
}

// The mean is taken over the pixels that lie inside the image, not over the full window, and is
// truncated: with radius 3 the corner pixel averages 4 x 4 = 16 values, not 49.
TEST(STACodingTest, BoxFilterEqualsClippedWindowMeans) {
  std::mt19937 rng(5);
  // Among the sizes are windows wider or taller than the image (radius 8 in width 9), radius 0,
  // which must copy the image, and large radii: 141 x 141 values of up to 51000 sum to about
  // 1.01e9, close to half the range of a signed 32-bit int.
  for (auto [w, h, r] : {std::tuple{17, 11, 3}, {9, 30, 8}, {40, 40, 9}, {5, 5, 0}, {12, 3, 2}, {150, 149, 70}, {140, 130, 64}}) {
    std::vector<uint16_t> src(size_t(w * h)), dst(size_t(w * h));
    std::vector<int32_t> columns(static_cast<size_t>(w));
    // 51000 is the largest luminance the warp can deliver, 200 * 255.
    for (auto& v : src) v = uint16_t(rng() % 51001);
    DVBoxFilter_Y2(src.data(), dst.data(), columns.data(), w, h, r);
    int wrong = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        int64_t sum = 0, n = 0;
        for (int yy = std::max(0, y - r); yy <= std::min(h - 1, y + r); ++yy)
          for (int xx = std::max(0, x - r); xx <= std::min(w - 1, x + r); ++xx, ++n) sum += src[size_t(yy * w + xx)];
        wrong += dst[size_t(y * w + x)] != sum / n;
      }
    EXPECT_EQ(wrong, 0) << w << "x" << h << " r " << r;
  }
  // The buffers suit both orientations used below: 180 pixels, and 20 column sums for the wider
  // one. A radius must be smaller than each side: 9 is refused for a side of 9, while 8 passed
  // above.
  std::vector<uint16_t> img(9 * 20);
  std::vector<int32_t> columns(20);
  EXPECT_EQ(thrownText([&] { DVBoxFilter_Y2(img.data(), img.data(), columns.data(), 9, 20, 9); }),
            "Wrong radius in DVBoxFilter_Y2 w\n");
  EXPECT_EQ(thrownText([&] { DVBoxFilter_Y2(img.data(), img.data(), columns.data(), 20, 9, 9); }),
            "Wrong radius in DVBoxFilter_Y2 h\n");
}

TEST(STACodingTest, UniformFaceIsAllDarkAndItsBlocksAreAllExcluded) {
  // The source covers the whole canonical image, so no pixel is black.
  STAConfig a;
  STAWorkImages work;
  const STAEyePair eyes{BPoint(134, 270), BPoint(390, 270)};
  // With these eyes the warp is the identity. Every pixel then equals the mean around it, and such
  // a tie has to count as dark, that is as 1.
  const BImage<uchar> b = makeBilevelFace(statest::uniformImage(600, 700, 77), eyes, a, work);
  ASSERT_EQ(b.width(), 524);
  ASSERT_EQ(b.height(), 592);
  EXPECT_EQ(std::count(b.data(), b.data() + b.count(), 1), b.count());
  // The steps follow the order of the coding: bilevel image, window sums, diffusion. A window of 4
  // x 4 dark pixels sums to 16.
  DVIntegrate4x4(b, work.blockSums);
  EXPECT_EQ(work.blockSums.at(0, 0), 16);
  ditherTo15(work.blockSums.data(), work.blockSums.width(), work.blockSums.height());
  const uint8_t* g = work.blockSums.data();
  // 16 * 15 / 16 is exactly 15, so there is no rounding error to pass on. It also shows that no
  // window was cut short at a border: a sum of 12 would give about 11.
  EXPECT_EQ(std::count(g, g + work.blockSums.count(), 15), work.blockSums.count());
  // A destination of the wrong size is refused, not resized.
  DVImage<uint8_t> wrong(10, 10);
  EXPECT_EQ(thrownText([&] { DVIntegrate4x4(b, wrong); }), "Wrong arguments in DVIntegrate4x4\n");
}

// ditherTo15 works in place: it scales by 15 over the image maximum, rounds, and hands the
// rounding error to pixels still to come.
TEST(STACodingTest, DitherCases) {
  struct Case {
    int w, h;
    std::vector<uint8_t> in, out;
  };
  // In the 2 x 2 case the scale is 15 / 32, so each 16 becomes 7.5. The first one rounds up to 8
  // and leaves -0.5. The pixel below left gets a share of that, falls under 7.5 and becomes 7; the
  // positive error it leaves lifts its right neighbour back to 8.
  const Case cases[] = {
      {3, 1, {15, 0, 7}, {15, 0, 7}},                  // maximum 15: unchanged
      {2, 1, {16, 16}, {15, 15}},                      // scale 15/16 exactly
      {2, 1, {32, 16}, {15, 8}},                       // 7.5 rounds up, error -0.5
      {2, 2, {32, 16, 16, 16}, {15, 8, 7, 8}},         // the error reaches the next row
      {1, 3, {16, 8, 8}, {15, 8, 7}},                  // one column: only the share below
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> v = c.in;
    ditherTo15(v.data(), c.w, c.h);
    EXPECT_EQ(v, c.out) << c.w << "x" << c.h;
  }
  // Sums of full windows may reach 16 after diffusion, never more.
  std::mt19937 rng(9);
  std::vector<uint8_t> v(64 * 48);
  // 0 to 16 is the full range of a 4 x 4 window sum of bits.
  for (auto& x : v) x = uint8_t(rng() % 17);
  ditherTo15(v.data(), 64, 48);
  // A 16 does no harm later on: quantiseTernary puts it into class 2 together with 11 to 15, as
  // tested below.
  EXPECT_LE(*std::max_element(v.begin(), v.end()), 16);
}

// Random window sums of sizes that fill bands of rows and leave some over,
// against the Python reference's row-by-row diffusion.
TEST(STACodingTest, DitherEqualsTheReferenceOverWholeImages) {
  namespace fs = std::filesystem;
  // The process number keeps test runs at the same time from overwriting each other's files.
  const fs::path dir = fs::temp_directory_path() / ("sta_dither_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const int sizes[][2] = {{37, 21}, {528, 19}, {3, 9}, {20, 8}, {17, 16}, {2, 11}};
  std::mt19937 rng(5);
  for (const auto& size : sizes) {
    const int w = size[0], h = size[1];
    std::vector<uint8_t> v(size_t(w * h));
    for (auto& x : v) x = uint8_t(rng() % 17);
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // Python opens the file.
    std::ofstream(dir / "in.raw", std::ios::binary).write(reinterpret_cast<const char*>(v.data()), std::streamsize(v.size()));
    // CVAFACE_PYTHON selects the interpreter, which must have numpy; without it the system's
    // python3 is used.
    const char* python = std::getenv("CVAFACE_PYTHON");
    const std::string command = std::string(python ? python : "/usr/bin/python3") + " -c \"import sys, numpy as np; "
                                "sys.path.insert(0, '" STA_TESTS_DIR "/tools'); import sta_reference as r; "
                                "d = np.fromfile('" + (dir / "in.raw").string() + "', dtype=np.uint8).reshape(" +
                                std::to_string(h) + ", " + std::to_string(w) + "); r.dither(d).tofile('" +
                                (dir / "out.raw").string() + "')\"";
    // Stops at the first failed run, since out.raw could otherwise still hold the result of the
    // previous size.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream in(dir / "out.raw", std::ios::binary);
    // The empty second iterator stands for the end of the file. All bytes are read, so an output
    // of the wrong length fails the comparison too.
    const std::vector<uint8_t> expected{std::istreambuf_iterator<char>(in), {}};
    // Overwrites v, so this may only run after the input has been written for the reference.
    ditherTo15(v.data(), w, h);
    EXPECT_EQ(v, expected) << w << "x" << h;
  }
  fs::remove_all(dir);
}

// The interleaved and the wavefront diffusion against the row by row
// definition: widths and heights about the band sizes (8 and 12 rows, a
// wavefront 34 steps deep in blocks of 4) and the configurations' widths,
// with window sums and with whole bytes (a scale far from 1).
TEST(STACodingTest, DiffusionFormsEqualRowByRow) {
  // Asked at run time, because calling the wavefront on a processor without AVX2 would end the
  // program with an illegal instruction.
  const bool avx2 = __builtin_cpu_supports("avx2");
  std::mt19937 rng(21);
  int tried = 0;
  const int widths[] = {1, 2, 3, 4, 5, 7, 33, 34, 35, 36, 37, 38, 39, 46, 47, 53, 97, 324, 524};
  const int heights[] = {1, 2, 7, 8, 9, 11, 12, 13, 16, 17, 24, 25, 33};
  for (int w : widths)
    for (int h : heights) {
      for (int top : {16, 255}) {
        std::vector<uint8_t> want(size_t(w * h));
        for (auto& x : want) x = uint8_t(rng() % unsigned(top + 1));
        // Puts the maximum into the image for certain, so that 15 / top is the scale that belongs
        // to it; random values alone could miss it, above all in the 1 x 1 image.
        want[size_t(rng() % want.size())] = uint8_t(top);
        const double s = 15.0 / top;
        // The copies have to be taken before rowByRow turns want from the input into the expected
        // result.
        std::vector<uint8_t> interleaved = want, wavefront = want;
        stadiffusion::rowByRow(want.data(), w, h, s);
        stadiffusion::interleaved(interleaved.data(), w, h, s);
        EXPECT_EQ(interleaved, want) << "interleaved " << w << "x" << h << " up to " << top;
        if (avx2) {
          stadiffusion::wavefront(wavefront.data(), w, h, s);
          EXPECT_EQ(wavefront, want) << "wavefront " << w << "x" << h << " up to " << top;
        }
        ++tried;
      }
    }
  // The same for images of one value, whose errors repeat.
  for (int w : {3, 52, 524}) {
    // 40 rows are five full bands of 8, but three bands of 12 with 4 rows left over.
    std::vector<uint8_t> want(size_t(w * 40), 16), interleaved = want, wavefront = want;
    stadiffusion::rowByRow(want.data(), w, 40, 15.0 / 16);
    stadiffusion::interleaved(interleaved.data(), w, 40, 15.0 / 16);
    EXPECT_EQ(interleaved, want) << w;
    if (avx2) {
      stadiffusion::wavefront(wavefront.data(), w, 40, 15.0 / 16);
      EXPECT_EQ(wavefront, want) << w;
    }
  }
  // 19 widths, 13 heights and 2 maxima make 494 images.
  EXPECT_EQ(tried, int(std::size(widths) * std::size(heights)) * 2);
  // Skipping comes last, so the interleaved form has been compared in full even where the
  // wavefront cannot run.
  if (!avx2) GTEST_SKIP() << "no AVX2 here: the wavefront was not tried";
}

TEST(STACodingTest, WindowSumsAlignmentAndPacking) {
  std::mt19937 rng(11);
  const int w = 16, h = 12;
  std::vector<uint8_t> bits(size_t(w * h)), sums;
  for (auto& b : bits) b = uint8_t(rng() & 1);
  // windowSums4x4 overwrites its input, so the bits are kept apart for the recount.
  sums = bits;
  windowSums4x4(sums.data(), w, h);
  int wrong = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      int s = 0;
      // Pixel (x, y) is the upper left corner of its window, not the centre. Windows are cut at
      // the right and lower border, so the last pixel holds just its own bit.
      for (int yy = y; yy < std::min(h, y + 4); ++yy)
        for (int xx = x; xx < std::min(w, x + 4); ++xx) s += bits[size_t(yy * w + xx)];
      wrong += sums[size_t(y * w + x)] != s;
    }
  EXPECT_EQ(wrong, 0);

  std::vector<uint8_t> aligned(size_t(w * h));
  AlignData(sums.data(), aligned.data(), w, h);
  // Pixel (4k + px, 4l + py) at (py * H/4 + l) * W + px * W/4 + k.
  EXPECT_EQ(aligned[0], sums[0]);
  EXPECT_EQ(aligned[1], sums[4]);  // (4, 0): px 0, k 1
  EXPECT_EQ(aligned[4], sums[1]);  // (1, 0): px 1, k 0
  // 11 = 4 * 2 + 3 gives px 3, k 2, and 6 = 4 * 1 + 2 gives py 2, l 1. With H/4 = 3 and W/4 = 4
  // the pixel lands in row 2 * 3 + 1 = 7, column 3 * 4 + 2 = 14.
  EXPECT_EQ(aligned[size_t((2 * 3 + 1) * w + 3 * 4 + 2)], sums[size_t(6 * w + 11)]);  // (11, 6)
  // Every pixel at its place, for widths with 16 tile columns and more
  // (taken 64 bytes at a time) and with some left over.
  for (int width : {16, 64, 68, 128, 140, 524}) {
    const int height = 8;
    std::vector<uint8_t> image(size_t(width * height)), tiles(image.size());
    for (auto& v : image) v = uint8_t(rng());
    AlignData(image.data(), tiles.data(), width, height);
    int misplaced = 0;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        misplaced += tiles[size_t(((y % 4) * (height / 4) + y / 4) * width + (x % 4) * (width / 4) + x / 4)] !=
                     image[size_t(y * width + x)];
    EXPECT_EQ(misplaced, 0) << width;
  }
  EXPECT_EQ(thrownText([&] { AlignData(sums.data(), aligned.data(), 10, 12); }), "w not divisible by 4 in AlignData()\n");
  EXPECT_EQ(thrownText([&] { AlignData(sums.data(), aligned.data(), 12, 10); }), "h not divisible by 4 in AlignData()\n");

  // The values stand on both sides of each threshold: 0 to 4 become 0, 5 to 10 become 1, and 11 to
  // 16 become 2.
  std::vector<uint8_t> q = {0, 4, 5, 10, 11, 15, 16};
  quantiseTernary(q.data(), int(q.size()));
  EXPECT_EQ(q, (std::vector<uint8_t>{0, 0, 1, 1, 2, 2, 2}));

  // Each byte takes four codes of 2 bits, the first in the highest bits, and the next byte starts
  // one code later: 2 1 0 2 is 10 01 00 10 = 0x92, then 1 0 2 1 is 0x49. The last three positions
  // have no four codes left and keep their values.
  std::vector<uint8_t> row = {2, 1, 0, 2, 1};
  packOverlapped(row.data(), 5, 1);
  EXPECT_EQ(row, (std::vector<uint8_t>{0x92, 0x49, 0, 2, 1}));

  DVImage<uint8_t> codes(5, 2);
  const uint8_t values[10] = {2, 1, 0, 2, 1, 0, 0, 1, 2, 2};
  std::copy(values, values + 10, codes.data());
  // Here the groups do not overlap, so 5 codes need 2 bytes per row. The fifth code sits in the
  // highest bits and the rest is zero: 1 gives 0x40, 2 gives 0x80.
  const DVImage<uint8_t> packed = packCodes2(codes);
  ASSERT_EQ(packed.width(), 2);
  EXPECT_EQ(packed.at(0, 0), 0x92);
  EXPECT_EQ(packed.at(1, 0), 0x40);
  EXPECT_EQ(packed.at(0, 1), 0x06);
  EXPECT_EQ(packed.at(1, 1), 0x80);

  // Eight pixels go into a byte, the first in the highest bit, and any value but 0 counts as 1.
  // The first row starts with 1, six zeros and 7, which gives 0x81; its last three pixels 0 1 1
  // give 0x60.
  const uint8_t pixels[2 * 11] = {1, 0, 0, 0, 0, 0, 0, 7, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0};
  const BImage<uchar> b = packBits(pixels, 11, 2);
  ASSERT_EQ(b.width(), 2);
  EXPECT_EQ(b.at(0, 0), 0x81);
  EXPECT_EQ(b.at(1, 0), 0x60);
  EXPECT_EQ(b.at(1, 1), 0x80);
  EXPECT_EQ(b.at(0, 1), 0x00);
  uint8_t back[22];
  unpackBits(b, back, 11, 2);
  for (int i = 0; i < 22; ++i) EXPECT_EQ(back[i], pixels[i] ? 1 : 0) << i;
  // 17 pixels need 3 bytes per row and b has 2, so the call has to throw instead of reading past
  // the row.
  EXPECT_NE(thrownText([&] { unpackBits(b, back, 17, 2); }), "(nothing thrown)");
}

TEST(STABlockMatcherCoreTest, TableCases) {
  const auto& t = STABlockMatcherCore15bitLUT::table();
  // The index is the XOR of two packed bytes, and its four 2-bit fields add up. A field of 1
  // counts 1, 2 counts 2 (0 against 2), and 3 counts 1, since only 1 against 2 gives it. So 0x92 =
  // 10 01 00 10 counts 2 + 1 + 0 + 2 = 5.
  const std::pair<int, int> cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 1}, {0xFF, 4}, {0xAA, 8}, {0x55, 4}, {0x92, 5}};
  for (auto [x, v] : cases) EXPECT_EQ(t[size_t(x)], v) << x;
  // The XOR of two packed ternary bytes gives the sum of their code differences.
  int wrong = 0;
  // 81 = 3 to the power of 4 covers all bytes of four ternary codes. Code 3 has to stay out: 0
  // against 3 differs by 3, but its XOR would be counted as 1.
  for (int a = 0; a < 81; ++a)
    for (int b = 0; b < 81; ++b) {
      int pa = 0, pb = 0, d = 0;
      for (int k = 0, ca = a, cb = b; k < 4; ++k, ca /= 3, cb /= 3) {
        pa = pa << 2 | ca % 3;
        pb = pb << 2 | cb % 3;
        d += std::abs(ca % 3 - cb % 3);
      }
      wrong += t[size_t(pa ^ pb)] != d;
    }
  EXPECT_EQ(wrong, 0);
  // With all four codes allowed the XOR is no longer enough, so this table is indexed by both
  // bytes. 0xFF against 0x00 differs by 3 in four codes, which gives 12.
  const uint8_t* t2 = STABlockMatcherCore2bitLUT::table();
  EXPECT_EQ(t2[0xFF * 256 + 0x00], 12);
  EXPECT_EQ(t2[0x1B * 256 + 0xE4], 8);  // codes 0 1 2 3 against 3 2 1 0
  EXPECT_EQ(t2[0x93 * 256 + 0x93], 0);
}

TEST(STABlockMatcherCoreTest, CoresAgainstTheirDefinitions) {
  const int stride = 40;
  // A block has two packed bytes per row, stored without gaps, while the reference advances by the
  // stride. 0xAA against 0x00 costs 8, so 8 rows cost 16 * 8 = 128 and 6 rows cost 96.
  std::vector<uint8_t> block(16, 0xAA), ref(size_t(stride * 8), 0x00);
  const STABlockMatcherCore15bitLUT lut(stride, 8);
  EXPECT_EQ(lut.computeError(block.data(), ref.data()), 128);
  EXPECT_EQ(STABlockMatcherCore15bitLUT(stride, 6).computeError(block.data(), ref.data()), 96);
  // Bytes 0 and 4 of each reference row meet the block's two bytes.
  ref[4] = 0xAA;
  EXPECT_EQ(lut.computeError(block.data(), ref.data()), 120);
  // Byte 1 of the reference overlaps byte 0 by three codes, so the core passes over it and goes on
  // at byte 4. Changing it must not change the error.
  ref[1] = 0xFF;
  EXPECT_EQ(lut.computeError(block.data(), ref.data()), 120);

  std::mt19937 rng(13);
  std::vector<uint8_t> b16(16 * 8), r(size_t(stride * 8));
  for (auto& v : b16) v = uint8_t(rng());
  for (auto& v : r) v = uint8_t(rng());
  EXPECT_EQ(STABlockMatcherCoreMMX(stride, 8).computeError(b16.data(), r.data()),
            STAComputeError(b16.data(), r.data(), stride, 8, 8));
  EXPECT_EQ(STABlockMatcherCoreMMX16(stride, 8).computeError(b16.data(), r.data()),
            STAComputeError(b16.data(), r.data(), stride, 16, 8));
  int64_t brute = 0;
  // The block's rows follow each other directly, 5 bytes apart, whatever the stride of the
  // reference is.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x) brute += std::abs(int(b16[size_t(y * 5 + x)]) - int(r[size_t(y * stride + x)]));
  EXPECT_EQ(STABlockMatcherCoreSTD(stride, 5, 4).computeError(b16.data(), r.data()), brute);
  int64_t two = 0;
  for (int y = 0; y < 8; ++y)
    for (int k = 0; k < 2; ++k) {
      // Reference bytes 0 and 4 again, but random bytes also contain code 3, which this core has
      // to measure correctly.
      const int bb = b16[size_t(2 * y + k)], rr = r[size_t(y * stride + 4 * k)];
      for (int f = 0; f < 4; ++f) two += std::abs(((bb >> 2 * f) & 3) - ((rr >> 2 * f) & 3));
    }
  EXPECT_EQ(STABlockMatcherCore2bitLUT(stride, 8).computeError(b16.data(), r.data()), two);
}

// Width, height and stride come first, then two flags whose defaults select the core for ternary
// codes. With both flags off whole bytes are compared, and the width decides: 16 has a core of its
// own, and 6 gets the general one.
TEST(STABlockMatcherCoreTest, CoreChoice) {
  // The cores for packed codes read two bytes per row, which is 8 codes, so a width of 16 is
  // refused.
  EXPECT_EQ(thrownText([] { makeBlockMatcherCore(16, 8, 524); }), "Wrong Block width for 2 bit matching\n");
  EXPECT_NE(dynamic_cast<STABlockMatcherCore15bitLUT*>(makeBlockMatcherCore(8, 8, 524).get()), nullptr);
  EXPECT_NE(dynamic_cast<STABlockMatcherCore2bitLUT*>(makeBlockMatcherCore(8, 8, 524, true, false).get()), nullptr);
  EXPECT_NE(dynamic_cast<STABlockMatcherCoreMMX16*>(makeBlockMatcherCore(16, 8, 524, false, false).get()), nullptr);
  EXPECT_NE(dynamic_cast<STABlockMatcherCoreSTD*>(makeBlockMatcherCore(6, 8, 524, false, false).get()), nullptr);
  EXPECT_EQ(thrownText([] { makeBlockMatcherCore(6, 8, 0, false, false); }), "no width in STASingleGridProbeTemplate\n");
}
