/*
 * Runs the image commands on small images, regions and points held by a CommandFixture, and checks
 * both the resulting pixels and the exact error texts. A typical test stores inputs under ids,
 * creates a command from string attributes, reads the init report, executes the command and
 * fetches the outputs by id. Results are compared with values worked out by hand or with numpy,
 * scipy and Pillow scripts, which rely on the plane-by-plane byte order of bytesOf(). Failures
 * come in two styles, a thrown exception or a normal return with one message on the error channel,
 * and the tests fix which command uses which.
 */
#include "CommandFixture.h"

#include "Command/CmdUtilities.h"
#include "FaceCommands/ImageCommands.h"
#include "FaceCommands/RotationCommands.h"
#include "CvaImage/CepstrumSymmetryDerotation.h"
#include "CvaImage/IOImage.h"
#include "CvaImage/IppImage.h"
#include "Matrix/Matrix"
#include "core/Exception.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

namespace kqcmd::testing {
namespace {

using P = wtimg::Point2DT<int>;

// Reads through data(x, y, c), so padding and interleaving drop out. The byte of (x, y, c) lands
// at (c * height + y) * width + x, which is what the scripts' reshape(channels, height, width)
// expects.
std::string bytesOf(const wtimg::Image& imageA) {
  std::string bytes;
  for (unsigned c = 0; c < imageA.channelsPerPixel(); ++c)
    for (unsigned y = 0; y < imageA.height(); ++y)
      for (unsigned x = 0; x < imageA.width(); ++x) bytes += char(*imageA.data(x, y, c));
  return bytes;  // plane by plane, whatever the layout
}

// A hash of the coordinates and not a random generator, so pixels can be recomputed anywhere and
// runs are repeatable. The products wrap modulo 2^32 by the rules of unsigned arithmetic, and the
// final shift keeps the top 8 bits.
std::uint8_t randomByte(unsigned xA, unsigned yA, unsigned cA) {
  std::uint32_t v = xA * 2654435761u ^ (yA + 77) * 40503u ^ (cA + 3) * 9176u;
  v ^= v >> 13;
  return std::uint8_t(v * 2246822519u >> 24);
}

// GTEST_SKIP returns from the enclosing function, so this belongs directly in a test body; in a
// helper it would leave just the helper.
#define SKIP_WITHOUT_PYTHON(modules)                                            \
  if (!pythonHas(modules)) GTEST_SKIP() << "python3 with " << modules << " is not installed"

// ---- AddBorderToImage

TEST(AddBorderToImage, InitReports) {
  struct Case {
    std::initializer_list<std::pair<std::string, std::string>> attributes;
    const char* report;
  };
  // Complaints follow the order of the command's own checks and not of the attributes: the second
  // row gives the region first, but the points are reported first. In the third row the bad
  // percentage is named and borderWidth still counts as invalid.
  const Case cases[] = {
      {{{"imageId", "a"}, {"destImageId", "b"}, {"borderWidth", "0"}},
       "AddBorderToImage::init(...)\n\terror message    :\n\tborderWidth invalid or unspecified.\n"},
      {{{"imageId", "a"}, {"destImageId", "b"}, {"borderWidth", "-3"}, {"srcRoiId", "r"}, {"srcFacialFeaturePointsId", "p"}},
       "AddBorderToImage::init(...)\n\terror message    :\n\tborderWidth invalid or unspecified.\n"
       "\tdestFacialFeaturePointsId invalid or unspecified.\n\tdestRoiId invalid or unspecified.\n"},
      {{{"borderWidth", "5%x"}},
       "AddBorderToImage::init(...)\n\terror message    :\n\tinvalid relative value '5%x': '%' must be the last "
       "character\n\timageId unspecified.\n\tdestImageId unspecified.\n\tborderWidth invalid or unspecified.\n"},
  };
  for (const Case& c : cases) {
    CommandFixture fixture;
    fixture.command("addBorderToImage", c.attributes);
    EXPECT_EQ(fixture.report(), c.report);
  }
}

TEST(AddBorderToImage, TwoByTwoExampleAndBorderWidths) {
  // Border 1 turns the 2 x 2 image into 4 x 4 by repeating edge pixels: the rows are 10 10 20 20
  // twice, then 30 30 40 40 twice.
  CommandFixture fixture;
  const std::uint8_t pixels[] = {10, 20, 30, 40};
  fixture.image("src", 2, 2, 1, [&](unsigned x, unsigned y, unsigned) { return pixels[y * 2 + x]; });
  // The destination starts at 1 x 1, so its final size can come from nothing but the command.
  fixture.image("dst", 1, 1);
  Command* border = fixture.command("addBorderToImage", {{"imageId", "src"}, {"destImageId", "dst"}, {"borderWidth", "1"}});
  EXPECT_EQ(border->execute(), 1.0f);
  const wtimg::Image* result = fixture.data().getConstImageById("dst");
  EXPECT_EQ(bytesOf(*result), std::string("\x0a\x0a\x14\x14\x0a\x0a\x14\x14\x1e\x1e\x28\x28\x1e\x1e\x28\x28", 16));
  // 10% of the width 201 is 20.1 and becomes 20, giving 241 columns; 10% of the height 3 would
  // give 0. The plain 2.5 rounds up to 3, giving 207.
  for (auto [text, expected] : {std::pair{"10%", 20u}, {"2.5", 3u}}) {
    fixture.image("wide", 201, 3);
    border = fixture.command("addBorderToImage", {{"imageId", "wide"}, {"destImageId", "dst"}, {"borderWidth", text}});
    border->execute();
    EXPECT_EQ(fixture.data().getConstImageById("dst")->width(), 201 + 2 * expected) << text;
  }
}

TEST(AddBorderToImage, SizesAreBoundedBeforeAllocating) {
  wtimg::ByteImage source(40, 30, 0, 0, nullptr, wtimg::unitNone, 0, 0);
  // The largest int is included because 40 + 2 * border no longer fits an int there, so the limit
  // has to be tested without that sum overflowing.
  for (int border : {-1, 100000, 2147483647}) {
    // The function returns an image owned by the caller; the delete frees it should a border be
    // accepted after all.
    const std::string text = thrownText([&] { delete AddBorderToImage::addBorderToImage(source, border); });
    EXPECT_NE(text.find("is negative or too large"), std::string::npos) << border << ": " << text;
  }
  CommandFixture fixture;
  fixture.image("src", 40, 30);
  fixture.image("dst", 1, 1);
  // This text is beyond the range of a 32-bit int, and it must end in the same refusal instead of
  // wrapping to some small border.
  Command* border =
      fixture.command("addBorderToImage", {{"imageId", "src"}, {"destImageId", "dst"}, {"borderWidth", "99999999999"}});
  EXPECT_NE(thrownText([&] { border->execute(); }).find("is negative or too large"), std::string::npos);
  // The failed command left the destination as it was.
  EXPECT_EQ(fixture.data().getConstImageById("dst")->width(), 1u);
}

TEST(AddBorderToImage, MovesRegionAndValidPointsOnly) {
  CommandFixture fixture;
  fixture.image("src", 30, 20);
  fixture.image("dst", 1, 1);
  fixture.roi("r", 3, 4, 5, 6);
  fixture.roi("r2", 0, 0, 1, 1);
  fixture.eyes("p", {1, 2}, {7, 2});
  // The destination points exist but are empty, so whatever is valid in them later was copied by
  // the command.
  fixture.data().addFacialFeaturePoints("p2", new wtimg::FacialFeaturePoints);
  Command* border = fixture.command("addBorderToImage", {{"imageId", "src"},
                                                         {"destImageId", "dst"},
                                                         {"borderWidth", "4"},
                                                         {"srcRoiId", "r"},
                                                         {"destRoiId", "r2"},
                                                         {"srcFacialFeaturePointsId", "p"},
                                                         {"destFacialFeaturePointsId", "p2"}});
  border->execute();
  // A border of 4 shifts the corner from (3, 4) to (7, 8) and leaves the size at 5 x 6. The eyes
  // move by the same 4 pixels, from (1, 2) to (5, 6) and from (7, 2) to (11, 6).
  EXPECT_EQ(*fixture.data().getRoiById("r2"), wtimg::Roi(7, 8, 5, 6));
  const wtimg::FacialFeaturePoints* moved = fixture.data().getFacialFeaturePointsById("p2");
  EXPECT_EQ(moved->point(1), P(5, 6));
  EXPECT_EQ(moved->point(5), P(11, 6));
  // Point 9 was never set in the source; it must not become valid merely by having the border
  // added to it.
  EXPECT_FALSE(moved->isValid(9));
  // The source region is read and not moved, as source and destination have different ids.
  EXPECT_EQ(*fixture.data().getRoiById("r"), wtimg::Roi(3, 4, 5, 6));
}

TEST(AddBorderToImage, EqualsNumpyPadEdgeForEveryLayout) {
  SKIP_WITHOUT_PYTHON("numpy");
  const unsigned width = 13, height = 7;
  const int b = 5;
  for (unsigned channels : {1u, 3u}) {
    for (wtimg::DataOrder order : {wtimg::dataOrderPixel, wtimg::dataOrderPlanar}) {
      for (unsigned rowPadding : {0u, 3u}) {
        // The 1 x 1 start image carries the id 42, which the bordered copy has to take over.
        wtimg::ByteImage source(1, 1, 0, 42, nullptr, wtimg::unitNone, 0, 0);
        // Padded cases use both row and column padding, so code that walks memory with width *
        // channels as its stride would fail here.
        source.reallocate(width, height, channels, channels == 1 ? wtimg::channelSequenceGray : wtimg::channelSequenceRgb,
                          order, rowPadding, rowPadding != 0 ? 2 : 0);
        for (unsigned c = 0; c < channels; ++c)
          for (unsigned y = 0; y < height; ++y)
            for (unsigned x = 0; x < width; ++x) *source.data(x, y, c) = randomByte(x, y, c);
        std::unique_ptr<wtimg::ByteImage> bordered(AddBorderToImage::addBorderToImage(source, b));
        const std::string label = std::to_string(channels) + " channels, order " + std::to_string(int(order)) +
                                  ", padding " + std::to_string(rowPadding);
        ASSERT_EQ(bordered->width(), width + 2 * b) << label;
        EXPECT_EQ(bordered->dataOrder(), order) << label;
        EXPECT_EQ(bordered->id(), 42u);
        // The result is stored without padding even when the source had some.
        EXPECT_FALSE(bordered->padded());
        // The channel axis gets (0, 0), so numpy repeats edges inside a plane and never across
        // channels. For 13 x 7 and b = 5 each plane grows to 23 x 17.
        const std::string reference = runPython(
            "import sys, numpy as np\n"
            "a = np.frombuffer(sys.stdin.buffer.read(), np.uint8).reshape(" + std::to_string(channels) + ", " +
                std::to_string(height) + ", " + std::to_string(width) + ")\n"
            "sys.stdout.buffer.write(np.pad(a, ((0, 0), (" + std::to_string(b) + ", " + std::to_string(b) + "), (" +
                std::to_string(b) + ", " + std::to_string(b) + ")), mode='edge').tobytes())\n",
            bytesOf(source));
        EXPECT_EQ(bytesOf(*bordered), reference) << label;
      }
    }
  }
}

// ---- FilterImage

wtmtx::Matrix* kernelOf(unsigned widthA, unsigned heightA, std::initializer_list<float> valuesA) {
  // Fills row by row with the width first. A short list leaves the rest at zero, and a list longer
  // than widthA * heightA would write past the matrix. The matrix is handed over to the command
  // data by the callers.
  auto* kernel = new wtmtx::Matrix(widthA, heightA, 0.0f);
  std::copy(valuesA.begin(), valuesA.end(), kernel->dataPtr());
  return kernel;
}

TEST(FilterImage, InitReportsAndRefusals) {
  CommandFixture fixture;
  fixture.command("filterImage", {{"srcImageId", "a"}, {"destImageId", "a"}});
  EXPECT_EQ(fixture.report(),
            "FilterImage::init(...)\n\terror message    :\n\t matrixId unspecified.\n\t destImageId equals srcImageId.\n");
  // With both ids empty the equality complaint does not appear, although the two strings are
  // equal.
  fixture.command("filterImage", {});
  EXPECT_EQ(fixture.report(), "FilterImage::init(...)\n\terror message    :\n\t destImageId unspecified.\n"
                              "\t srcImageId unspecified.\n\t matrixId unspecified.\n");
  // A row spoils one thing in a setup that otherwise works, so the expected text can be blamed on
  // that change.
  struct Case {
    const char* what;
    std::function<void(CommandFixture&)> prepare;
    const char* text;
  };
  const Case cases[] = {
      {"even rows", [](CommandFixture& f) { f.data().addMatrix("k", kernelOf(3, 2, {})); },
       "number of rows of the matrix must be uneven."},
      {"even columns", [](CommandFixture& f) { f.data().addMatrix("k", kernelOf(2, 3, {})); },
       "number of columns of the matrix must be uneven."},
      {"colour", [](CommandFixture& f) { f.image("src", 4, 4, 3, [](unsigned, unsigned, unsigned) { return 1; }); },
       "Image channelSequence is not supported in this command."},
      {"padded", [](CommandFixture& f) {
         f.data().getImageById("src")->reallocate(4, 4, 1, wtimg::channelSequenceGray, wtimg::dataOrderPixel, 4, 0);
       },
       "rowPadding: 4, colPadding: 0 not supported for input image."},
  };
  for (const Case& c : cases) {
    CommandFixture f;
    f.image("src", 4, 4);
    f.image("dst", 4, 4);
    // The valid 1 x 1 kernel comes before prepare(), which may replace it under the same id.
    f.data().addMatrix("k", kernelOf(1, 1, {1}));
    c.prepare(f);
    Command* filter = f.command("filterImage", {{"srcImageId", "src"}, {"destImageId", "dst"}, {"matrixId", "k"}});
    // Recording starts just before the run, so the count below covers messages of execute() and
    // not of the setup.
    ChannelRecorder errors(kqntc::error);
    const std::string text = thrownText([&] { filter->execute(); });
    // rfind with position 0 matches at the beginning or not at all: the text has to start with the
    // command header followed directly by the reason.
    EXPECT_EQ(text.rfind(std::string("FilterImage::execute() : \nkqxcp::Exception caught!\n\n") + c.text, 0), 0u)
        << c.what << ": " << text;
    // The failure is both thrown and written to the error channel, and there exactly once.
    EXPECT_EQ(errors.messages().size(), 1u) << c.what;
    EXPECT_THROW(f.data().getConstImageById("dst"), kqxcp::Exception) << c.what;  // cleared before the checks
  }
}

// The image holds 100 + 10 * y + x, so a wrong pixel value tells which source pixel it came from.
// The command writes a window that excludes the last column and row; those keep the source values
// even for a 1 x 1 kernel.
TEST(FilterImage, PartExamplesAndNanKernel) {
  CommandFixture fixture;
  fixture.image("src", 5, 4, 1, [](unsigned x, unsigned y, unsigned) { return 100 + 10 * y + x; });
  struct Case {
    unsigned kw, kh;
    std::initializer_list<float> values;
    const char *mul, *add;
    std::function<int(unsigned, unsigned)> expected;  // for x < 4, y < 3
  };
  // The 3 x 3 kernel with a single 1 in the middle copies pixels, but column 0 and row 0 become 0
  // because the source border doesn't enter the sum. With factor 0.5 halves round up: 101 gives
  // 50.5 and is stored as 51. A NaN sum is stored as 0.
  const Case cases[] = {
      {1, 1, {2}, "1.0", "0", [](unsigned x, unsigned y) { return std::min(255u, 2 * (100 + 10 * y + x)); }},
      {3, 3, {0, 0, 0, 0, 1, 0, 0, 0, 0}, "1", "0",
       [](unsigned x, unsigned y) { return x == 0 || y == 0 ? 0u : 100 + 10 * y + x; }},
      {1, 1, {1}, "0.5", "0", [](unsigned x, unsigned y) { return int(std::lround((100 + 10 * y + x) * 0.5f)); }},
      {1, 1, {1}, "1", "128", [](unsigned x, unsigned y) { return std::min(255u, 228 + 10 * y + x); }},
      {1, 1, {std::nanf("")}, "1", "0", [](unsigned, unsigned) { return 0; }},
  };
  for (const Case& c : cases) {
    // The kernel is replaced under the same id for each case, and the command is built anew with
    // that case's factors.
    fixture.data().addMatrix("k", kernelOf(c.kw, c.kh, c.values));
    Command* filter = fixture.command("filterImage", {{"srcImageId", "src"},
                                                      {"destImageId", "dst"},
                                                      {"matrixId", "k"},
                                                      {"mulValue", c.mul},
                                                      {"addValue", c.add}});
    EXPECT_EQ(filter->execute(), 1.0f);
    const wtimg::Image* result = fixture.data().getConstImageById("dst");
    // Visits the whole 5 x 4 image, so the untouched column 4 and row 3 are checked together with
    // the filtered window.
    for (unsigned y = 0; y < 4; ++y)
      for (unsigned x = 0; x < 5; ++x)
        EXPECT_EQ(int(*result->data(x, y, 0)), x == 4 || y == 3 ? int(100 + 10 * y + x) : c.expected(x, y))
            << "kernel " << c.kw << "x" << c.kh << " mul " << c.mul << " at " << x << "," << y;
  }
}

// Uses a kernel that is neither square nor symmetric, which exposes swapped sides and a missing
// flip of the kernel, both invisible with the simpler kernels above.
TEST(FilterImage, EqualsScipyConvolve2dOnThePartsWindow) {
  SKIP_WITHOUT_PYTHON("numpy, scipy.signal");
  CommandFixture fixture;
  const unsigned w = 23, h = 17;
  fixture.image("src", w, h, 1, randomByte);
  // Three columns and five rows, given row by row; the script's reshape(5, 3) puts rows first and
  // describes the same kernel.
  fixture.data().addMatrix("k", kernelOf(3, 5, {0.1f, -0.2f, 0.3f, 0.05f, 0.5f, -0.1f, 0.2f, 0.25f, 0.15f, -0.3f, 0.4f,
                                                0.1f, 0.2f, -0.05f, 0.3f}));
  Command* filter = fixture.command("filterImage", {{"srcImageId", "src"}, {"destImageId", "dst"}, {"matrixId", "k"},
                                                    {"mulValue", "0.8"}, {"addValue", "12"}});
  filter->execute();
  // The script drops the outermost rows and columns of the 23 x 17 input, convolves in full mode
  // and writes rows 0 to 15 and columns 0 to 21 into a copy of the source. What lies outside that
  // window therefore has to equal the input. Scaling and offset come before rounding and clipping
  // to 0..255.
  const std::string reference = runPython(
      "import sys, numpy as np\nfrom scipy.signal import convolve2d\n"
      "a = np.frombuffer(sys.stdin.buffer.read(), np.uint8).reshape(17, 23).astype(np.float32)\n"
      "k = np.array([0.1,-0.2,0.3,0.05,0.5,-0.1,0.2,0.25,0.15,-0.3,0.4,0.1,0.2,-0.05,0.3], np.float32).reshape(5, 3)\n"
      "half = 1\nw, h = 23, 17\n"
      "block = a[half:h-1, half:w-1]\n"
      "full = convolve2d(block, k, mode='full')\n"
      "out = a.copy()\n"
      "f = full[0:h-1, 0:w-1] * np.float32(0.8) + np.float32(12)\n"
      "out[0:h-1, 0:w-1] = np.clip(np.floor(f + 0.5), 0, 255)\n"
      "sys.stdout.buffer.write(out.astype(np.uint8).tobytes())\n",
      bytesOf(*fixture.data().getConstImageById("src")));
  const std::string ours = bytesOf(*fixture.data().getConstImageById("dst"));
  // Equal sizes are required first, since the loop indexes both strings with the same i.
  ASSERT_EQ(ours.size(), reference.size());
  int worst = 0;
  for (std::size_t i = 0; i < ours.size(); ++i)
    worst = std::max(worst, std::abs(int(std::uint8_t(ours[i])) - int(std::uint8_t(reference[i]))));
  EXPECT_LE(worst, 1);  // float sums in another order may round the other way at a half
}

// ---- PerformFmfFilter

TEST(PerformFmfFilter, InitMakesSidesOddAndReports) {
  CommandFixture fixture;
  // "4" is used as 5 and "6" as 7: the same result as the odd sides.
  fixture.image("in", 40, 40, 1, randomByte);
  std::string results[2];
  for (int i = 0; i < 2; ++i) {
    // marginX 6 cuts the width from 40 to 28 and marginY is left out, so the block already has the
    // output size and no rescaling blurs a difference between the two runs.
    Command* fmf = fixture.command("performFmfFilter", {{"inputImageId", "in"}, {"outputImageId", "out"},
                                                        {"smoothParam1", i == 0 ? "4" : "5"}, {"smoothParam2", "3"},
                                                        {"smoothParam3", i == 0 ? "6" : "7"}, {"marginX", "6"},
                                                        {"maxFilterSize", "17"}, {"outputImageWidth", "28"},
                                                        {"outputImageHeight", "40"}});
    ASSERT_EQ(fixture.report(), "");
    fmf->execute();
    results[i] = bytesOf(*fixture.data().getConstImageById("out"));
  }
  EXPECT_EQ(results[0], results[1]);
  // Zero counts as unspecified, so the missing numbers are reported as = 0. smoothParam1 is given
  // and stays out of the report.
  fixture.command("performFmfFilter", {{"maxFilterSize", "0"}, {"smoothParam1", "4"}});
  EXPECT_EQ(fixture.report(), "PerformFmfFilter::init(...)\n\terror message    :\n\tmaxFilterSizeM = 0.\n"
                              "\t smoothParam2M = 0.\n\t smoothParam3M = 0.\n\toutputImageId unspecified.\n"
                              "\tinputImageIdM unspecified.\n\toutputImageWidthM = 0.\n\toutputImageHeightM = 0.\n");
}

// An independent version of the filter: the difference of two box means has its local mean removed
// and is divided by its local root mean square, then the margins are cut, blocks averaged and the
// result mapped back around 128. The box skips a frame of 8 pixels, which holds windows of up to
// 17 inside the image since 17 // 2 = 8. The cut block must be a whole multiple of the output
// size, or the reshape fails.
std::string fmfReference(const std::string& pixelsA, int wA, int hA, int k1A, int k2A, int k3A, int mxA, int myA,
                         int owA, int ohA) {
  return runPython(
      "import sys, numpy as np\n"
      "W, H, k1, k2, k3, mx, my, ow, oh = " + std::to_string(wA) + "," + std::to_string(hA) + "," +
          std::to_string(k1A) + "," + std::to_string(k2A) + "," + std::to_string(k3A) + "," + std::to_string(mxA) +
          "," + std::to_string(myA) + "," + std::to_string(owA) + "," + std::to_string(ohA) + "\n"
      "img = np.frombuffer(sys.stdin.buffer.read(), np.uint8).reshape(H, W).astype(np.float64)\n"
      "def box(src, k):\n"
      "    out = np.zeros_like(src)\n"
      "    for y in range(8, H - 8):\n"
      "        for x in range(8, W - 8):\n"
      "            out[y, x] = src[y - k//2:y - k//2 + k, x - k//2:x - k//2 + k].mean()\n"
      "    return out\n"
      "f = (img - 128) / 30\n"
      "s1 = box(f, k1); s2 = box(s1, k2); b = s2 - s1\n"
      "c = b - box(b, k3); e = np.sqrt(box(c * c, k3))\n"
      "t = np.where(e > 0, c / np.where(e > 0, e, 1), 0)\n"
      "blk = t[my:H - my, mx:W - mx]\n"
      "bh, bw = blk.shape\n"
      "fy, fx = bh // oh, bw // ow\n"  // whole factors in the cases below
      "r = blk.reshape(oh, fy, ow, fx).mean(axis=(1, 3))\n"
      "v = np.clip(r * 30 + 128, 0, 255)\n"
      "sys.stdout.buffer.write(np.floor(v + 0.5).astype(np.uint8).tobytes())\n",
      pixelsA);
}

TEST(PerformFmfFilter, WithinOneGreyLevelOfNumpy) {
  SKIP_WITHOUT_PYTHON("numpy");
  struct Case {
    int w, h, k1, k2, k3, mx, my, ow, oh;
  };
  // 100 x 100 with margins of 10 cut to 40 x 40 (factors 0.5), and a whole-image case.
  const Case cases[] = {{100, 100, 3, 9, 5, 10, 10, 40, 40}, {48, 40, 5, 17, 7, 0, 0, 48, 40}};
  for (const Case& c : cases) {
    CommandFixture fixture;
    // Noise of half strength on a ramp that wraps at 256 gives both fine texture and hard edges. A
    // flat image would have no local energy to compare.
    fixture.image("in", unsigned(c.w), unsigned(c.h), 1,
                  [](unsigned x, unsigned y, unsigned) { return (randomByte(x, y, 0) / 2 + x * 3 + y) & 0xFF; });
    Command* fmf = fixture.command("performFmfFilter", {{"inputImageId", "in"},
                                                        {"outputImageId", "out"},
                                                        {"smoothParam1", std::to_string(c.k1)},
                                                        {"smoothParam2", std::to_string(c.k2)},
                                                        {"smoothParam3", std::to_string(c.k3)},
                                                        {"marginX", std::to_string(c.mx)},
                                                        {"marginY", std::to_string(c.my)},
                                                        {"maxFilterSize", "17"},
                                                        {"outputImageWidth", std::to_string(c.ow)},
                                                        {"outputImageHeight", std::to_string(c.oh)}});
    ASSERT_EQ(fixture.report(), "");
    ASSERT_EQ(fmf->execute(), 1.0f);
    const std::string ours = bytesOf(*fixture.data().getConstImageById("out"));
    // Uses the input as stored in the fixture, so both sides filter identical bytes.
    const std::string reference = fmfReference(bytesOf(*fixture.data().getConstImageById("in")), c.w, c.h, c.k1, c.k2,
                                               c.k3, c.mx, c.my, c.ow, c.oh);
    ASSERT_EQ(ours.size(), reference.size());
    int worst = 0;
    for (std::size_t i = 0; i < ours.size(); ++i)
      worst = std::max(worst, std::abs(int(std::uint8_t(ours[i])) - int(std::uint8_t(reference[i]))));
    // One grey level of slack, because the script calculates in double precision and a value near
    // a half may round the other way.
    EXPECT_LE(worst, 1) << c.w << "x" << c.h;
  }
}

TEST(PerformFmfFilter, RefusalsAndZeroEnergy) {
  struct Case {
    const char* what;
    unsigned w, h, channels;
    const char *k1, *mx, *ow;
    const char* text;  // empty: runs
  };
  // Side 18 is raised to 19 and then exceeds 17. Margins of 30 on both sides use up the 60
  // columns, while margins of 10 leave 40, one less than the output width 41. A width of 16 is
  // consumed by the two 8-pixel frames of the largest filter.
  const Case cases[] = {
      {"kernel 19", 60, 60, 1, "18", "0", "20", "filter size 19 outside 1..17"},
      {"margins leave no block", 60, 60, 1, "3", "30", "20", "leave no block"},
      {"output larger than block", 60, 60, 1, "3", "10", "41", "larger than the 40x60 block"},
      {"colour input", 60, 60, 3, "3", "0", "20", "unpadded 8-bit grey image"},
      {"no inner region", 16, 60, 1, "3", "0", "8", "has no inner region"},
      {"uniform image", 60, 60, 1, "3", "0", "20", ""},
  };
  for (const Case& c : cases) {
    CommandFixture fixture;
    fixture.image("in", c.w, c.h, c.channels, [](unsigned, unsigned, unsigned) { return 90; });
    Command* fmf = fixture.command("performFmfFilter", {{"inputImageId", "in"},
                                                        {"outputImageId", "out"},
                                                        {"smoothParam1", c.k1},
                                                        {"smoothParam2", "5"},
                                                        {"smoothParam3", "5"},
                                                        {"marginX", c.mx},
                                                        {"maxFilterSize", "17"},
                                                        {"outputImageWidth", c.ow},
                                                        {"outputImageHeight", "20"}});
    // thrownText() gives "(no exception)" when the call returns normally, so one call serves both
    // the refused rows and the one that runs.
    const std::string text = thrownText([&] { fmf->execute(); });
    if (std::string(c.text).empty()) {
      EXPECT_EQ(text, "(no exception)") << c.what;
      // No local energy inside the uniform area: 128 there, no NaN reaches the bytes.
      const wtimg::Image* out = fixture.data().getConstImageById("out");
      // Keeps to the middle of the 20 x 20 output. One output pixel covers 3 x 3 source pixels, so
      // these come from 21..38 and stay clear of effects at the unfiltered frame.
      for (unsigned y = 7; y < 13; ++y)
        for (unsigned x = 7; x < 13; ++x) EXPECT_EQ(*out->data(x, y, 0), 128) << x << "," << y;
    } else {
      // The header lists the ids and filter sides before the reason, so a failed run can be
      // matched with its command.
      EXPECT_EQ(text.rfind("PerformFmfFilter::execute() : \ninputImageIdM\t: in\noutputImageIdM\t: out\nsmoothParam1M\t: ", 0), 0u)
          << c.what << ": " << text;
      EXPECT_NE(text.find(c.text), std::string::npos) << c.what << ": " << text;
    }
  }
  // Equal ids: the input is deleted first and the fetch fails inside the report.
  CommandFixture fixture;
  fixture.image("in", 60, 60);
  Command* fmf = fixture.command("performFmfFilter", {{"inputImageId", "in"}, {"outputImageId", "in"},
                                                      {"smoothParam1", "3"}, {"smoothParam2", "3"}, {"smoothParam3", "3"},
                                                      {"maxFilterSize", "3"}, {"outputImageWidth", "20"},
                                                      {"outputImageHeight", "20"}});
  const std::string text = thrownText([&] { fmf->execute(); });
  EXPECT_NE(text.find("kqxcp::Exception caught!\n\nImage with id: in"), std::string::npos) << text;
}

// ---- CropImage

TEST(CropImage, WholeImageByWidthShowsBackgroundAboveAndBelow) {
  // By width, 200 source columns go to 100 output columns, a scale of 2. The 120 output rows then
  // need 240 source rows, 40 more than there are, so the region starts at -20 and extends past the
  // image at top and bottom.
  CommandFixture fixture;
  fixture.image("src", 200, 200, 1, [](unsigned, unsigned, unsigned) { return 200; });
  // The existing output image supplies the target size of 100 x 120.
  fixture.image("out", 100, 120);
  fixture.roi("margin", 0, 0, 0, 0);
  fixture.roi("inCrop", 0, 0, 0, 0);
  Command* crop = fixture.command("cropImage", {{"inputImageId", "src"},
                                                {"outputImageId", "out"},
                                                {"roiId", "wholeImage"},
                                                {"margin", "0"},
                                                {"scaleMode", "width"},
                                                {"backgroundColor", "7"},
                                                {"marginRoiId", "margin"},
                                                {"roiInCroppedImageId", "inCrop"}});
  ASSERT_EQ(fixture.report(), "");
  EXPECT_EQ(crop->execute(), 1.0f);
  EXPECT_EQ(*fixture.data().getRoiById("margin"), wtimg::Roi(0, -20, 200, 240));
  // In output pixels the 20 missing rows become 10, so the source fills rows 10 to 109.
  EXPECT_EQ(*fixture.data().getRoiById("inCrop"), wtimg::Roi(0, 10, 100, 100));
  const wtimg::Image* out = fixture.data().getConstImageById("out");
  ASSERT_EQ(out->width(), 100u);
  ASSERT_EQ(out->height(), 120u);
  // Rows 9 and 110 are the last background rows next to the picture. The seam rows 10 and 109
  // themselves are left unchecked.
  for (unsigned y : {0u, 9u, 110u, 119u}) EXPECT_EQ(*out->data(50, y, 0), 7) << y;
  for (unsigned y : {11u, 60u, 108u}) EXPECT_EQ(*out->data(50, y, 0), 200) << y;
}

TEST(CropImage, MarginsThatLeaveNoRoomAndMissingModes) {
  struct Case {
    const char *margin, *mode;
    const char* step;
    const char* text;
  };
  // The step in the message tells how far the command came. A margin is taken off both sides, so
  // 50 uses up the width 100 and 60 the height 120. A margin of -1 asks for one calculated from a
  // graph, and none is given here.
  const Case cases[] = {
      {"-1", "height", "calculate margin roi.", "margin = -1; to calculate margin crop image needs a graph."},
      {"0", "none", "addMarginToRoi.", "unknown imageRescalingMode."},
      {"50", "width", "addMarginToRoi.", "margin 50 leaves no room in the output width 100."},
      {"60", "height", "addMarginToRoi.", "margin 60 leaves no room in the output height 120."},
      {"0", "area", "addMarginToRoi.", "margin 0 leaves no room in the output area"},
  };
  for (const Case& c : cases) {
    CommandFixture fixture;
    fixture.image("src", 200, 200);
    fixture.image("out", 100, 120);
    Command* crop = fixture.command("cropImage", {{"inputImageId", "src"},
                                                  {"outputImageId", "out"},
                                                  {"roiId", "wholeImage"},
                                                  {"margin", c.margin},
                                                  {"scaleMode", c.mode}});
    const std::string text = thrownText([&] { crop->execute(); });
    // The text begins with a line feed before the step, so the comparison from position 0 includes
    // it.
    EXPECT_EQ(text.rfind(std::string("\nexecutionStep : ") + c.step + "\ninputImageId  : src\n", 0), 0u) << text;
    EXPECT_NE(text.find(std::string("\nkqxcp caught: ") + c.text), std::string::npos) << text;
  }
}

TEST(CropImage, MarginModesWidenAsWritten) {
  // In the height, width and max modes the margin 10 is a border in output pixels, so the height
  // mode divides by 120 - 2 * 10 = 100. In the area mode the number is the output area the region
  // shall fill: 4800 equals 60 * 80, so the scale is 1 and the region simply grows to 100 x 120.
  const wtimg::Roi region(40, 50, 60, 80);
  // height: s = 80 / 100 = 0.8; y = 50 - 8 = 42; h = 80 + 16 = 96; x = 40 + (60 - 80) / 2 = 30; w = 80.
  EXPECT_EQ(CropImage::addMarginToRoi(region, 10, 100, 120, CropImage::heightC), wtimg::Roi(30, 42, 80, 96));
  // width: s = 60 / 80 = 0.75; x = 32.5 -> 33; w = 75; y = 50 + (80 - 90) / 2 = 45; h = 90.
  EXPECT_EQ(CropImage::addMarginToRoi(region, 10, 100, 120, CropImage::widthC), wtimg::Roi(33, 45, 75, 90));
  // max: 80/120 = 0.667 > 60/100 = 0.6: by height with s = 80 / 100.
  EXPECT_EQ(CropImage::addMarginToRoi(region, 10, 100, 120, CropImage::maxC), wtimg::Roi(30, 42, 80, 96));
  // geoMiddle: d = 10 * sqrt(4800) / 80 = 8.66; x 31, w 77, square, y = 50 + 1.5 -> 52.
  EXPECT_EQ(CropImage::addMarginToRoi(region, 10, 100, 120, CropImage::geoMiddleC), wtimg::Roi(31, 52, 77, 77));
  // area 4800 output pixels: f = 1; dx = 20, dy = 20.
  EXPECT_EQ(CropImage::addMarginToRoi(region, 4800, 100, 120, CropImage::areaC), wtimg::Roi(20, 30, 100, 120));
}

// ---- Rotation

TEST(PerformDerotation, EyesUprightAboutTheirMidpoint) {
  // The eyes differ by (60, 20), so the tilt is atan(20 / 60) = 18.43 degrees and the midpoint is
  // (130, 130). Turning about that midpoint brings both eyes to y = 130.
  CommandFixture fixture;
  fixture.image("in", 260, 260, 1, randomByte);
  fixture.image("out", 1, 1);
  fixture.eyes("p", {100, 120}, {160, 140});
  // Receives the turned points; the originals under "p" stay as they are and are needed for the
  // way back.
  fixture.data().addFacialFeaturePoints("q", new wtimg::FacialFeaturePoints);
  Command* derotation = fixture.command("performDerotation", {{"inputImageId", "in"},
                                                              {"outputImageId", "out"},
                                                              {"byFacialFeaturePointsId", "p"},
                                                              {"derotatedFacialFeaturePointsId", "q"}});
  ASSERT_EQ(fixture.report(), "");
  EXPECT_EQ(derotation->execute(), 1.0f);
  const wtimg::FacialFeaturePoints* upright = fixture.data().getFacialFeaturePointsById("q");
  EXPECT_EQ(upright->point(1).y, 130);
  EXPECT_EQ(upright->point(5).y, 130);
  EXPECT_EQ(fixture.data().getConstImageById("out")->width(), 260u);
  // execute() does not return the angle and centre, so the calculation is repeated directly on the
  // same points and image.
  const PerformDerotation::Rotation rotation = PerformDerotation::derotateByEyes(
      *fixture.data().getFacialFeaturePointsById("p"), nullptr, *fixture.data().getConstImageById("in"), nullptr, 0, "p");
  EXPECT_NEAR(rotation.angle, 18.43f, 0.01f);
  EXPECT_EQ(rotation.centreX, 130);
  EXPECT_EQ(rotation.centreY, 130);
  // Turning the upright points back returns them to within one pixel.
  wtimg::FacialFeaturePoints back = *upright;
  // Works on a copy with the opposite angle. Points have whole coordinates and are rounded once in
  // each direction, hence the tolerance of one pixel.
  rotateFacialFeaturePoints(back, {rotation.centreX, rotation.centreY}, -rotation.angle);
  for (int index : {1, 5}) {
    EXPECT_LE(std::abs(back.point(index).x - fixture.data().getFacialFeaturePointsById("p")->point(index).x), 1);
    EXPECT_LE(std::abs(back.point(index).y - fixture.data().getFacialFeaturePointsById("p")->point(index).y), 1);
  }
}

TEST(PerformDerotation, ReportsAndFails) {
  CommandFixture fixture;
  fixture.image("in", 20, 20);
  // With just point 1 set the tilt can't be calculated: the other eye, point 5, is undefined, and
  // that shows up at execution.
  auto* points = new wtimg::FacialFeaturePoints;
  points->setPoint(1, {3, 3});
  fixture.data().addFacialFeaturePoints("p", points);
  // Two sources for the rotation are given at once, and the report counts them.
  fixture.command("performDerotation", {{"byFacialFeaturePointsId", "p"}, {"byMatchConstraintId", "c"}});
  EXPECT_NE(fixture.report().find("actual specified: 2.\n"), std::string::npos);
  ChannelRecorder errors(kqntc::error);
  Command* derotation = fixture.command("performDerotation", {{"inputImageId", "in"}, {"byFacialFeaturePointsId", "p"}});
  EXPECT_THROW(derotation->execute(), kqxcp::Exception);
  // The failure is thrown and also recorded once, with the id of the points in front of the
  // reason.
  ASSERT_EQ(errors.messages().size(), 1u);
  EXPECT_NE(errors.messages()[0].find("byFacialFeaturePointsId: p\nPoint rightEyeCenterC undefined.\n"),
            std::string::npos);
}

// A symmetric face-like pattern: a bright oval with two dark eyes and a mouth.
std::uint8_t symmetricFace(unsigned xA, unsigned yA) {
  // The oval is centred on (60, 60). The eyes at 42 and 78 lie 18 pixels to either side of column
  // 60 and the skin tone depends on y alone, so left and right mirror each other exactly.
  const double dx = (double(xA) - 60) / 40, dy = (double(yA) - 60) / 52;
  if (dx * dx + dy * dy > 1) return 30;
  for (double ex : {42.0, 78.0})
    if (std::hypot(double(xA) - ex, double(yA) - 48) < 7) return 40;
  if (std::abs(double(xA) - 60) < 14 && std::abs(double(yA) - 85) < 3) return 60;
  return std::uint8_t(190 - std::abs(double(yA) - 60));
}

TEST(PerformDerotation, MirrorSymmetryFindsTheTilt) {
  for (double tilt : {-12.0, 0.0, 7.5}) {
    CommandFixture fixture;
    wtimg::ByteImage* image = fixture.image("in", 120, 120, 1, [](unsigned x, unsigned y, unsigned) { return symmetricFace(x, y); });
    // Tilting by -tilt means the derotation has to find +tilt. The corners are filled with 30, the
    // grey outside the oval, so the turn adds no visible edge.
    kqipp::IppImage(*image).rotate({60, 60}, -tilt, 4, 30);
    fixture.image("out", 1, 1);
    // Columns 10 to 109 and rows 0 to 119 have their middle at (60, 60), the centre expected below
    // and the point the pattern was turned about.
    fixture.roi("face", 10, 0, 100, 120);
    auto* made = new kqipp::CepstrumSymmetryDerotation(7, 0.0, 0.0, 0, 0.0, 20.0, false);
    // Initialised before it is handed to the data; the plain pointer stays in use afterwards to
    // query the angle.
    made->init();
    fixture.data().addDerotation("sym", made);
    Command* derotation = fixture.command("performDerotation", {{"derotationId", "sym"}, {"roiId", "face"},
                                                                {"inputImageId", "in"}, {"outputImageId", "out"},
                                                                {"backgroundColor", "30"}});
    ASSERT_EQ(fixture.report(), "");
    ChannelRecorder errors(kqntc::error);
    EXPECT_EQ(derotation->execute(), 1.0f);
    // This command returns 1 here, so the empty error channel is what confirms that nothing was
    // reported on the way.
    EXPECT_TRUE(errors.messages().empty());
    float angle = 0;
    wtimg::Point2DT<int> centre;
    // Asks the derotation object itself, on the same image and region the command used, to get the
    // angle that execute() does not return.
    made->calculateDerotationAngle(*fixture.data().getConstImageById("in"), wtimg::Roi(10, 0, 100, 120), angle, centre);
    EXPECT_NEAR(angle, tilt, 1.0) << tilt;
    EXPECT_EQ(centre, P(60, 60));
    // The output is the upright pattern again, up to interpolation.
    const wtimg::Image* out = fixture.data().getConstImageById("out");
    double difference = 0;
    // Compares the inner 70 x 70 pixels, away from the corners where the turns fill in background.
    // The average may differ by less than 4 grey levels, which leaves room for two interpolations.
    for (unsigned y = 25; y < 95; ++y)
      for (unsigned x = 25; x < 95; ++x) difference += std::abs(int(*out->data(x, y, 0)) - int(symmetricFace(x, y)));
    EXPECT_LT(difference / (70.0 * 70.0), 4.0) << tilt;
  }
}

// With an odd side of 21 the centre (10, 10) is a pixel, so a quarter turn maps pixels onto pixels
// and can be compared directly. It also fixes the sign: a positive angle turns the picture
// counterclockwise, like rot90 with k = 1.
TEST(ImageRotation, QuarterTurnEqualsNumpyRot90Inside) {
  SKIP_WITHOUT_PYTHON("numpy");
  for (unsigned channels : {1u, 3u}) {
    for (wtimg::DataOrder order : {wtimg::dataOrderPixel, wtimg::dataOrderPlanar}) {
      wtimg::ByteImage image(1, 1, 0, 0, nullptr, wtimg::unitNone, 0, 0);
      const unsigned side = 21;
      image.reallocate(side, side, channels, channels == 1 ? wtimg::channelSequenceGray : wtimg::channelSequenceRgb, order);
      for (unsigned c = 0; c < channels; ++c)
        for (unsigned y = 0; y < side; ++y)
          for (unsigned x = 0; x < side; ++x) *image.data(x, y, c) = randomByte(x, y, c);
      const std::string before = bytesOf(image);
      kqipp::IppImage(image).rotate({10, 10}, 90.0, 4, 0);
      EXPECT_EQ(image.dataOrder(), order);
      const std::string reference = runPython(
          "import sys, numpy as np\n"
          "a = np.frombuffer(sys.stdin.buffer.read(), np.uint8).reshape(" + std::to_string(channels) + ", 21, 21)\n"
          "sys.stdout.buffer.write(np.ascontiguousarray(np.rot90(a, 1, axes=(1, 2))).tobytes())\n",
          before);
      const std::string after = bytesOf(image);
      int mismatches = 0;
      // Leaves out the outermost ring, where interpolation may reach outside the image.
      for (unsigned c = 0; c < channels; ++c)
        for (unsigned y = 1; y + 1 < side; ++y)
          for (unsigned x = 1; x + 1 < side; ++x) {
            // The same plane, row, column order in which bytesOf() wrote the strings.
            const std::size_t i = (std::size_t(c) * side + y) * side + x;
            mismatches += std::abs(int(std::uint8_t(after[i])) - int(std::uint8_t(reference[i]))) > 1;
          }
      EXPECT_EQ(mismatches, 0) << channels << " channels, order " << int(order);
    }
  }
}

// ---- Illumination correction and background suppression

TEST(IlluminationCorrection, WholeImageToTargetMeanAndDeviation) {
  CommandFixture fixture;
  // Grey values from 40 to 99 spread almost evenly, with a deviation of about 17.3. Stretching
  // that to 40 gives roughly 60 to 196, so nothing is clipped and the target mean and deviation
  // can really be reached.
  fixture.image("i", 64, 48, 1, [](unsigned x, unsigned y, unsigned) { return 40 + (x + 2 * y) % 60; });
  Command* correction =
      fixture.command("illuminationCorrection", {{"imageId", "i"}, {"muTg", "128"}, {"sigmaTg", "40"}, {"percentualCut", "0"}});
  ASSERT_EQ(fixture.report(), "");
  EXPECT_EQ(correction->execute(), 1.0f);
  const wtimg::Image* image = fixture.data().getConstImageById("i");
  double sum = 0, squares = 0;
  const double n = 64.0 * 48.0;
  for (unsigned y = 0; y < 48; ++y)
    for (unsigned x = 0; x < 64; ++x) sum += *image->data(x, y, 0);
  // A second pass, because the deviation needs the finished mean.
  for (unsigned y = 0; y < 48; ++y)
    for (unsigned x = 0; x < 64; ++x) squares += std::pow(*image->data(x, y, 0) - sum / n, 2);
  EXPECT_NEAR(sum / n, 128.0, 0.5);
  EXPECT_NEAR(std::sqrt(squares / n), 40.0, 0.5);
}

TEST(IlluminationCorrection, InitAndRunReports) {
  CommandFixture fixture;
  // The missing imageId is not part of the report; init complains about the unknown attribute
  // alone.
  fixture.command("illuminationCorrection", {{"gain", "2"}});
  EXPECT_EQ(fixture.report(), "IlluminationCorrection::init(...) \n\t error message    :\n\tunknown parameter: gain\n");
  ChannelRecorder errors(kqntc::error);
  Command* correction = fixture.command("illuminationCorrection", {{"imageId", "none"}, {"muTg", "-1"}});
  // A missing image does not throw here: the command returns 1 as on success, and the error
  // channel is the place where the failure shows.
  EXPECT_EQ(correction->execute(), 1.0f);
  ASSERT_EQ(errors.messages().size(), 1u);
  EXPECT_EQ(errors.messages()[0].rfind("IlluminationCorrection::execute() : \nimageId : none\ngraphId : \nkqxcp::Exception caught!\n\n", 0), 0u);
  // muTg -1 wraps to 4294967295: every pixel saturates.
  fixture.image("i", 8, 8, 1, randomByte);
  correction = fixture.command("illuminationCorrection", {{"imageId", "i"}, {"muTg", "-1"}, {"sigmaTg", "10"}});
  correction->execute();
  EXPECT_EQ(bytesOf(*fixture.data().getConstImageById("i")), std::string(64, char(255)));
}

TEST(BackgroundSuppression, MissingImageIsReportedOnce) {
  CommandFixture fixture;
  // Init accepts a command without attributes, so the missing image is noticed at execution, again
  // with a return value of 1 and a single message.
  Command* suppression = fixture.command("backgroundSuppression", {});
  ASSERT_EQ(fixture.report(), "");
  ChannelRecorder errors(kqntc::error);
  EXPECT_EQ(suppression->execute(), 1.0f);
  ASSERT_EQ(errors.messages().size(), 1u);
  EXPECT_EQ(errors.messages()[0].rfind("BackgroundSuppression::execute() : \nimageId : \ngraphId : \nkqxcp::Exception caught!", 0), 0u);
}

TEST(BackgroundSuppression, ImageCentreSeedKeepsTheFace) {
  CommandFixture fixture;
  // 101 x 80: the seed is (50, 40); a dark face on a bright background.
  fixture.image("i", 101, 80, 1, [](unsigned x, unsigned y, unsigned) {
    // A disc of radius 25 around the seed, clearly darker than its surroundings.
    return std::hypot(double(x) - 50, double(y) - 40) < 25 ? 70 : 230;
  });
  Command* suppression = fixture.command("backgroundSuppression", {{"imageId", "i"}, {"bgColor", "10"}, {"borderDilate", "3"}});
  ChannelRecorder errors(kqntc::error);
  EXPECT_EQ(suppression->execute(), 1.0f);
  EXPECT_TRUE(errors.messages().empty());
  const wtimg::Image* image = fixture.data().getConstImageById("i");
  EXPECT_EQ(*image->data(50, 40, 0), 70);
  // This pixel lies 20 from the centre, inside the disc but well outside a seed dilated by 3.
  EXPECT_EQ(*image->data(30, 40, 0), 70);  // face beyond the dilated seed stays
  // Two opposite corners have to take the value of bgColor.
  EXPECT_EQ(*image->data(0, 0, 0), 10);
  EXPECT_EQ(*image->data(100, 79, 0), 10);
  EXPECT_EQ(*image->data(50, 41 + 3 + 2, 0), 70);
}

// ---- Tracking indicator and eye finder

TEST(FaceTracking, IndicatorSequences) {
  struct Case {
    const char *start, *interval;
    const char* expected;
  };
  // The result is 0 up to run startIdx and then at every initInterval-th run after it. With 2 and
  // 3 these are runs 0 to 2, 5 and 8. Interval 0 never returns to 0 after the start, and interval
  // 1 gives 0 on each run.
  const Case cases[] = {{"2", "3", "0001101101"}, {"0", "0", "0111111111"}, {"1", "1", "0000000000"}};
  for (const Case& c : cases) {
    CommandFixture fixture;
    // The command counts its own runs, so the ten calls have to use one object, and a new one is
    // made for each case.
    Command* tracking = fixture.command("faceTracking", {{"trackingIndicatorId", "track"}, {"startIdx", c.start},
                                                         {"initInterval", c.interval}});
    std::string seen;
    for (int run = 0; run < 10; ++run) {
      const float indicator = tracking->execute();
      // The value is returned and also stored as the float "track", where other commands can read
      // it.
      EXPECT_EQ(fixture.data().getFloatById("track"), indicator);
      seen += indicator == 1.0f ? '1' : '0';
    }
    EXPECT_EQ(seen, c.expected) << c.start << "/" << c.interval;
  }
  CommandFixture fixture;
  fixture.command("faceTracking", {{"initInterval", "-1"}, {"startIdx", "-2"}});
  EXPECT_EQ(fixture.report(), "FaceTracking::init(...)\n\terror message    :\n\tparameter initInterval must be >= 0\n"
                              "\tparameter startIdx must be >= 0\n");
}

TEST(FindEyes, InitReportAndEmptyEyeFinderEntry) {
  CommandFixture fixture;
  // The unknown attribute "colour" does not appear in the expected report, unlike in
  // illuminationCorrection. The unspecified factors are printed as 0.00 and count as invalid.
  fixture.command("findEyes", {{"imageId", "i"}, {"eyeFinderId", "e"}, {"colour", "x"}});
  EXPECT_EQ(fixture.report(), "FindEyes::init(...)\n\terror message    :\n"
                              "\tneither 'faceRoiId' nor 'facialFeaturePointsId' found.\n"
                              "\tOne of these output parameters has to be specified.\n"
                              "\tfTop value:0.00 invalid\n\tfLeft value:0.00 invalid\n\tfHeight value:0.00 invalid\n"
                              "\tfaceFinderMinEyeDistFactor value:0.00 invalid\n"
                              "\tfaceFinderMaxEyeYFactor value:0.00 invalid\n");
  fixture.image("i", 10, 10);
  // The id exists but its entry is null, which is a different case from an unknown id.
  fixture.data().addEyeFinder("e", nullptr);
  Command* find = fixture.command("findEyes", {{"imageId", "i"}, {"eyeFinderId", "e"}, {"faceRoiId", "r"},
                                               {"fTop", "1"}, {"fLeft", "1"}, {"fHeight", "1"},
                                               {"faceFinderMinEyeDistFactor", "0.1"}, {"faceFinderMaxEyeYFactor", "0.5"}});
  ASSERT_EQ(fixture.report(), "");
  ChannelRecorder errors(kqntc::error);
  // The return values separate the two cases: an empty entry gives 0 with one message, while the
  // unknown id further down gives 1.
  EXPECT_EQ(find->execute(), 0.0f);
  ASSERT_EQ(errors.messages().size(), 1u);
  EXPECT_NE(errors.messages()[0].find("eye finder entry e holds no eye finder."), std::string::npos);
  Command* missing = fixture.command("findEyes", {{"imageId", "i"}, {"eyeFinderId", "nothing"}, {"faceRoiId", "r"},
                                                  {"fTop", "1"}, {"fLeft", "1"}, {"fHeight", "1"},
                                                  {"faceFinderMinEyeDistFactor", "0.1"}, {"faceFinderMaxEyeYFactor", "0.5"}});
  EXPECT_EQ(missing->execute(), 1.0f);
}

// ---- Outputs read back by outside tools

TEST(ImageCommandOutputs, PngPassesPngcheckAndReadsBackWithPillow) {
  SKIP_WITHOUT_PYTHON("PIL, numpy");
  // The exit status of the shell line is that of its last command, so it tests whether pngcheck is
  // on the path; the result of the first call is discarded.
  if (std::system("pngcheck -q /dev/null >/dev/null 2>&1; command -v pngcheck >/dev/null") != 0)
    GTEST_SKIP() << "pngcheck is not installed";
  TempDir dir;
  for (unsigned channels : {1u, 3u}) {
    CommandFixture fixture;
    fixture.image("src", 31, 17, channels, randomByte);
    fixture.image("dst", 1, 1);
    fixture.command("addBorderToImage", {{"imageId", "src"}, {"destImageId", "dst"}, {"borderWidth", "3"}})->execute();
    wtimg::Image* bordered = fixture.data().getImageById("dst");
    const std::string path = dir.file("bordered" + std::to_string(channels) + ".png");
    {
      // The inner block closes the stream, so the file is completely written before the outside
      // tools open it.
      std::ofstream out(path, std::ios::binary);
      kqioi::IOImage(*bordered).writePng(out, nullptr);
    }
    EXPECT_EQ(std::system(("pngcheck -q " + path + " >/dev/null").c_str()), 0) << path;
    // Pillow gives grey images two axes and colour images three. The reshape adds a channel axis
    // where it is missing, and the transpose moves it to the front to match bytesOf().
    const std::string readBack = runPython(
        "import sys, numpy as np\nfrom PIL import Image\n"
        "a = np.asarray(Image.open('" + path + "'))\n"
        "a = a.reshape(a.shape[0], a.shape[1], -1).transpose(2, 0, 1)\n"
        "sys.stdout.buffer.write(np.ascontiguousarray(a).tobytes())\n",
        "");
    EXPECT_EQ(readBack, bytesOf(*bordered)) << channels;
  }
}

}  // namespace
}  // namespace kqcmd::testing
