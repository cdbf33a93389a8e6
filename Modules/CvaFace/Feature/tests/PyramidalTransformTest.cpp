/*
 * Checks the windowed Gabor transform from the outside: its argument checks, the layout of its
 * kernel tiles, the values it returns at points, and its cleanup in the shared buffer. Tests build
 * a bank of sigmas, wave numbers and shifts, construct a transform over a SharedBuffer, then read
 * its tiles and patches or pass it an image and a point list. Results come back as one row of
 * floats per point, with the frequency as the outer and the orientation as the inner index.
 * Expected values are worked out by hand, taken from the full-size kernels, or computed by a
 * Python reference that reads arrays saved beforehand. The buffer is declared before the transform
 * in each test, so it outlives the pointers into it.
 */
#include "Feature/PyramidalTransform.h"

#include "ChannelCapture.h"
#include "CvaImage/ByteImage.h"
#include "Feature/SharedBuffer.h"
#include "Feature/GaborTransform.h"
#include "FeatureReference.h"
#include "FeatureTestSupport.h"
#include "platform/common/FloatingPointScope.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <functional>
#include <random>
#include "platform/testsupport.h"

namespace kqfea {
namespace {

constexpr float pyramidTwoPiF = 6.28318530717959f;

// pixelA receives the running index in row order, so pixel (x, y) is asked for as y * widthA + x.
// The cast to size_t comes before the product, which keeps large sizes from wrapping in 32 bits.
wtimg::ByteImage pyramidGreyImage(unsigned widthA, unsigned heightA, const std::function<std::uint8_t(unsigned)>& pixelA) {
  std::vector<std::uint8_t> bytes(std::size_t(widthA) * heightA);
  for (std::size_t p = 0; p < bytes.size(); ++p) bytes[p] = pixelA(unsigned(p));
  return wtimg::ByteImage(widthA, heightA, int(wtimg::channelSequenceGray), 0, bytes.data(), wtimg::unitNone, 0, 0);
}

// The index is ignored: pixels take the generator's successive values, cut to their low 8 bits. A
// fixed seed therefore gives the same image on each run.
wtimg::ByteImage pyramidRandomGrey(unsigned sizeA, unsigned seedA) {
  std::mt19937 random(seedA);
  return pyramidGreyImage(sizeA, sizeA, [&](unsigned) { return std::uint8_t(random()); });
}

// Returns an empty string when actionA does not throw, so a search for the expected text then
// fails as it should. Other exception types, such as std::bad_alloc, pass through and need
// EXPECT_THROW.
std::string pyramidExceptionMessage(const std::function<void()>& actionA) {
  try {
    actionA();
  } catch (const kqxcp::Exception& e) {
    return e.getMessage();
  }
  return "";
}

// The expected text includes lineA and the revision string, and callers mostly compare it whole. A
// change to either in what the class reports must be repeated here, even if the wording stays the
// same.
std::string pyramidalError(const std::string& messageA, unsigned lineA, const std::string& functionA) {
  return feature_testing::exceptionText(messageA, functionA, "$Revision: 1.41 $", "Feature/src/PyramidalTransform",
                                        lineA);
}

// Wave number whose centre lies cellsA spectrum cells from the origin.
float waveAt(float cellsA, unsigned sizeA) { return cellsA * pyramidTwoPiF / float(sizeA); }

// One level per entry of ks, which sets the frequency count in make(). shifts needs the same
// length; sigmas may have that length or twice it.
struct PyramidBank {
  std::vector<float> sigmas;
  std::vector<float> ks;
  std::vector<int> shifts;
};

// Builds a transform for a square image. The transform keeps pointers into bufferA, so the buffer
// must live longer than the returned object.
std::unique_ptr<PyramidalTransform> make(unsigned sizeA, unsigned nOA, const PyramidBank& bankA,
                                         kqegm::SharedBuffer& bufferA) {
  return std::make_unique<PyramidalTransform>(sizeA, sizeA, unsigned(bankA.ks.size()), nOA, 0.0, 0.0, 0.0,
                                              &bankA.sigmas, &bankA.ks, &bankA.shifts, &bufferA);
}

// The frequency is not compared, so with several levels the first match wins; the callers use
// banks of one level. The result points into the transform's own list and is null when that tile
// was not stored.
const PyramidalTransform::Tile* findTile(const PyramidalTransform& transformA, unsigned oA, unsigned numberA) {
  for (const auto& tile : transformA.tiles())
    if (tile.orientation == oA && tile.number == numberA) return &tile;
  return nullptr;
}

// Each refused construction must report its own message, and none may leave an entry in the
// buffer.
TEST(PyramidalTransformTest, ConstructionRefusesSizesAndLists) {
  kqegm::SharedBuffer buffer;
  const std::string ctor = "kqfea::PyramidalTransform::PyramidalTransform";
  // With one frequency, two sigmas are a valid length (2 * 1). The row that uses them thus gets
  // past the sigma check and fails on the missing wave numbers; three sigmas fit neither allowed
  // length.
  const std::vector<float> one{6.28f}, two{6.28f, 3.0f}, three{1, 2, 3}, k1{0.5f}, none;
  const std::vector<int> s1{1}, s2{1, 1}, negative{-1}, tooFar{6}, noShift;
  struct Case {
    unsigned width, height;
    const std::vector<float>* sigmas;
    const std::vector<float>* ks;
    const std::vector<int>* shifts;
    std::string expected;
  };
  // Each row spoils one argument and keeps the others acceptable, so the message shows which check
  // fired. 64 x 32 passes the power-of-2 check and is stopped only by the test for a square.
  const Case cases[] = {
      {48, 48, &one, &k1, &s1, pyramidalError("image width or image height is not of power of 2", 183, ctor)},
      {0, 0, &one, &k1, &s1, pyramidalError("image width or image height is not of power of 2", 183, ctor)},
      {64, 32, &one, &k1, &s1, pyramidalError("image is not quadratic", 193, ctor)},
      {32, 32, &one, &k1, &s2, pyramidalError("kernelShiftVecA.size != frequenciesM", 238, ctor)},
      {32, 32, &one, &k1, nullptr, pyramidalError("kernelShiftVecA.size != frequenciesM", 238, ctor)},
      {32, 32, &three, &k1, &s1,
       pyramidalError("sigmaVecA.size != frequenciesM && sigmaVecA.size != 2*frequenciesM", 248, ctor)},
      {32, 32, &none, &k1, &s1,
       pyramidalError("sigmaVecA.size != frequenciesM && sigmaVecA.size != 2*frequenciesM", 248, ctor)},
      {32, 32, &one, &none, &s1, pyramidalError("kVecA.size != frequenciesM", 256, ctor)},
      {32, 32, &two, nullptr, &s1, pyramidalError("kVecA.size != frequenciesM", 256, ctor)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pyramidExceptionMessage([&] {
                PyramidalTransform(c.width, c.height, 1, 4, 0, 0, 0, c.sigmas, c.ks, c.shifts, &buffer);
              }),
              c.expected)
        << c.width << " x " << c.height;
  }
  // Shifts that leave no 2 x 2 patch (32 >> 5 = 1) or are negative.
  for (const std::vector<int>& shifts : {negative, tooFar, std::vector<int>{5}, std::vector<int>{37}}) {
    // Shift 6 gives 32 >> 6 = 0, and 37 counts as 37 - 32 = 5, which leaves a patch of 1. The
    // message must quote the shift as it was passed, 37 and not 5.
    const std::string message = pyramidExceptionMessage(
        [&] { PyramidalTransform(32, 32, 1, 4, 0, 0, 0, &one, &k1, &shifts, &buffer); });
    EXPECT_NE(message.find("kernelShiftVecA[0] = " + std::to_string(shifts[0]) +
                           " leaves no patch of at least 2 x 2 of an image of 32 x 32"),
              std::string::npos)
        << message;
  }
  // Shift 32 is shift 0 (the shift counts modulo 32).
  // Sizes beyond the buffer's byte count or the FFT's orders.
  EXPECT_THROW(PyramidalTransform(65536, 65536, 1, 1, 0, 0, 0, &one, &k1, &s1, &buffer), std::bad_alloc);
  // Both sizes are powers of 2 and square, so they pass the first checks. 65536 squared is 2^32
  // cells, too many for a 32-bit count; 2^31 squared is 2^62 cells, or 2^64 bytes as floats, which
  // wraps to 0 in 64 bits.
  EXPECT_THROW(PyramidalTransform(1u << 31, 1u << 31, 1, 1, 0, 0, 0, &one, &k1, &s1, &buffer), std::bad_alloc);
  const std::vector<int> s32{32};
  EXPECT_EQ(PyramidalTransform(32, 32, 1, 1, 0, 0, 0, &one, &k1, &s32, &buffer).patchSize(0), 32u);
  // All the transforms above are gone by now, whether they threw or were destroyed as temporaries,
  // so the buffer must no longer list this owner.
  EXPECT_EQ(buffer.infoText().find("Feature/src/PyramidalTransform"), std::string::npos);
}

// Pins down where each tile is read in the spectrum and written in the patch, then checks the
// resulting patch cell by cell.
TEST(PyramidalTransformTest, WindowGeometry) {
  kqegm::SharedBuffer buffer;
  // N = 128, shift 2: 32 x 32 patches, block 4.
  {
    const PyramidBank bank{{6.28f}, {waveAt(10, 128)}, {2}};
    const auto transform = make(128, 4, bank, buffer);
    EXPECT_EQ(transform->patchSize(0), 32u);
  }
  // Centre cx = 3 at orientation 0 with h = 8 (N = 128, shift 3).
  const PyramidBank bank{{6.28f}, {waveAt(3, 128)}, {3}};
  const auto transform = make(128, 2, bank, buffer);
  ASSERT_EQ(transform->patchSize(0), 16u);
  // Offsets are counted in floats from the start of the spectrum or the patch. Example for tile 3:
  // dx = -7 is kx = 3 - 7 = -4, so spectrum column 128 - 4 = 124 and patch column 16 - 7 = 9.
  struct Expected {
    unsigned number;
    int width, height;
    std::ptrdiff_t sourceOffset;  // row * N + column in the spectrum
    std::ptrdiff_t targetOffset;  // row * P + column in the patch
  };
  // Rows ky 0 .. -7 (tiles 1-3) and 7 .. 1 (tiles 4-6); columns dx -3..-1,
  // 0..7, and -7..-4 wrapped to the top of the spectrum.
  const Expected expected[] = {
      {1, 3, 8, 0 * 128 + 0, 0 * 16 + 13},   {2, 8, 8, 0 * 128 + 3, 0 * 16 + 0},
      {3, 4, 8, 0 * 128 + 124, 0 * 16 + 9},  {4, 3, 7, 121 * 128 + 0, 9 * 16 + 13},
      {5, 8, 7, 121 * 128 + 3, 9 * 16 + 0},  {6, 4, 7, 121 * 128 + 124, 9 * 16 + 9},
  };
  // Start of the patch for frequency 0, orientation 0; subtracting it from a tile's kernel pointer
  // gives the target offset in floats.
  const float* kernel = transform->kernelPatch(0, 0);
  for (const Expected& e : expected) {
    const PyramidalTransform::Tile* tile = findTile(*transform, 0, e.number);
    ASSERT_NE(tile, nullptr) << e.number;
    EXPECT_EQ(tile->width, e.width) << e.number;
    EXPECT_EQ(tile->height, e.height) << e.number;
    EXPECT_EQ(tile->kernel - kernel, e.targetOffset) << e.number;
    // Steps are in bytes, 4 per float, and span a whole row of the spectrum or patch, not just the
    // tile's width.
    EXPECT_EQ(tile->sourceStep, 4 * 128);
    EXPECT_EQ(tile->kernelStep, 4 * 16);
  }
  // The six tiles already cover dx and dy from -7 to 7: widths 3 + 8 + 4 = 15 and heights 8 + 7 =
  // 15. Nothing is left for a third band of rows.
  for (unsigned number : {7u, 8u, 9u}) EXPECT_EQ(findTile(*transform, 0, number), nullptr) << number;
  // The patch as grey bytes, stretched, no quadrant swap: the peak at (0, 0).
  wtimg::ByteImage patchImage(1, 1, int(wtimg::channelSequenceGray), 0, nullptr, wtimg::unitNone, 0u, 0u);
  // The image starts as 1 x 1 and must come back in the patch's size. Cell (8, 8) lies on the
  // empty Nyquist row and column, so stretching maps it to 0 and the peak to 255.
  transform->kernelPatchImage(0, 0, patchImage);
  ASSERT_EQ(patchImage.width(), 16u);
  ASSERT_EQ(patchImage.height(), 16u);
  EXPECT_EQ(patchImage.bytePixelPtr()[0], 255);
  EXPECT_EQ(patchImage.bytePixelPtr()[8 * 16 + 8], 0);
  // The patch equals the full kernel at its window cells; Nyquist row and column stay 0.
  const std::vector<float> sigma{6.28f}, k{bank.ks[0]};
  const GaborKernelBank full = [&] {  // in the denormal modes the transform builds its kernels in
    const platform::fp::FloatingPointScope flushing(platform::fp::flushingStateC);
    return computeFrequKernels(128, 128, 1, 2, 1, 0, 0, 0, &sigma, &k);
  }();
  for (int dy = -8; dy < 8; ++dy)
    for (int dx = -8; dx < 8; ++dx) {
      // Rows run against dy: dy = 1 is row 15 and dy = -1 is row 1. Negative dx wraps to the right
      // end, so dx = -1 is column 15.
      const float value = kernel[((-dy + 16) % 16) * 16 + (dx + 16) % 16];
      // Offset -8 falls on index 8, half the patch size, where +8 would fall too. It has no
      // partner on the other side, so the window leaves it out.
      if (dx == -8 || dy == -8) {
        EXPECT_EQ(value, 0.0f) << dx << ", " << dy;
        continue;
      }
      // The same cell in the full spectrum, shifted by the centre (3, 0). For dx = -4 the column
      // is (3 - 4 + 128) % 128 = 127, which is kx = -1. The comparison is exact, so both kernels
      // must be computed under the same floating-point mode.
      const int row = (-dy + 128) % 128, column = (3 + dx + 128) % 128;
      EXPECT_EQ(value, full.kernels[0][row * 128 + column].re) << dx << ", " << dy;
    }
}

// A window that reaches past the highest frequency must lose those columns, not wrap them round to
// negative frequencies.
TEST(PyramidalTransformTest, WindowsAreCutAtTheBand) {
  kqegm::SharedBuffer buffer;
  // N = 64, P = 32 (h = 16), centre cx = 25: dx runs only up to 31 - 25 = 6.
  const PyramidBank bank{{6.28f}, {waveAt(25, 64)}, {1}};
  const auto transform = make(64, 1, bank, buffer);
  const PyramidalTransform::Tile* right = findTile(*transform, 0, 2);
  const PyramidalTransform::Tile* far = findTile(*transform, 0, 3);
  ASSERT_NE(right, nullptr);
  // dx = 0 .. 6 stands for kx = 25 .. 31, the last column below the Nyquist frequency 32.
  EXPECT_EQ(right->width, 7);
  // The far side of kx = 0 reaches dx = -15 (kx = 10 - 25 ... ): no cut there.
  ASSERT_EQ(far, nullptr) << "dx >= -15 stays on the centre's side";
  const float* kernel = transform->kernelPatch(0, 0);
  // Columns 7 to 15 would be kx = 32 to 40, beyond the band, and column 16 is the patch's own
  // Nyquist column. All must hold zeros, since the inverse transform takes in the whole patch.
  for (int dx = 7; dx <= 16; ++dx)
    for (int row = 0; row < 32; ++row) EXPECT_EQ(kernel[row * 32 + dx], 0.0f) << dx;
  // Rows: ky = cy + dy <= 31 with cy = 0; all of dy 1 .. 15 are inside.
  EXPECT_EQ(findTile(*transform, 0, 5)->height, 15);
}

// Some tiles are stored even when they have no cells, and copying such a tile makes the
// constructor throw. The centre's position decides whether that happens.
TEST(PyramidalTransformTest, EmptyAlwaysStoredTilesFailConstruction) {
  const std::string copyError = pyramidalError(
      "Error in ippiCopy_32f_C1R copying the Gabor kernel into the kernel patch ", 2394,
      "kqfea::PyramidalTransform::computeFrequKernels");
  // In the first row cy = 15 is already the band edge, so tile 4 has no rows above the centre. In
  // the second the centre rounds to cx = 0, and tile 1, which is cx columns wide, has width 0. The
  // spacing in the two texts differs and is compared exactly.
  struct Case {
    const char* what;
    float k;
    unsigned nOrientations;
    std::string line;
  };
  // N = 32: band edge 15. Orientation 1 of 2 points up (cx = 0, cy = k N / 2 pi).
  const Case cases[] = {
      {"centre on the upper band edge", waveAt(15, 32), 2,
       "Frequence : 0  Orientation : 1  Patch : 4  Roi.Width or Roi.Height <= 0\n"},
      {"centre rounding to the origin", waveAt(0.4f, 32), 1,
       "Frequence : 0  Orientation : 0  Patch : 1   Roi.Width or Roi.Height <= 0\n"},
  };
  for (const Case& c : cases) {
    // Buffer and capture are new for each case, so neither an old message nor an old owner can
    // affect the result. The capture must exist before the constructor runs.
    kqegm::SharedBuffer buffer;
    fixtures::ChannelCapture capture;
    const std::vector<float> sigma{6.28f}, k{c.k};
    const std::vector<int> shift{1};
    EXPECT_EQ(pyramidExceptionMessage([&] { PyramidalTransform(32, 32, 1, c.nOrientations, 0, 0, 0, &sigma, &k, &shift, &buffer); }),
              copyError)
        << c.what;
    bool seen = false;
    // The channel may carry other messages as well, so one matching entry anywhere is enough.
    for (const auto& line : capture.lines) seen = seen || line.second == c.line;
    EXPECT_TRUE(seen) << c.what;
    // C++ runs no destructor for an object whose constructor throws, so the constructor's failure
    // path itself has to give up the registration.
    EXPECT_EQ(buffer.infoText().find("Feature/src/PyramidalTransform"), std::string::npos) << c.what;
  }
  // Wave numbers outside (0, 2 pi) would put centres below the kx axis
  // (rows the window geometry does not wrap) or beyond an int.
  kqegm::SharedBuffer buffer;
  const std::vector<float> sigma{6.28f};
  const std::vector<int> shift{1};
  // 7.0 lies just above 2 pi = 6.283. NaN is listed because every ordered comparison with it is
  // false, so a check that only looks for values too small or too large would let it through.
  for (float wave : {-waveAt(15, 32), 0.0f, 7.0f, std::nanf("")}) {
    const std::vector<float> k{wave};
    EXPECT_NE(pyramidExceptionMessage([&] { PyramidalTransform(32, 32, 1, 1, 0, 0, 0, &sigma, &k, &shift, &buffer); })
                  .find(" is not a wave number in (0, 2 pi)"),
              std::string::npos)
        << wave;
  }
}

// A flat image has energy only at the zero frequency, so the answer depends on whether a window
// contains that cell.
TEST(PyramidalTransformTest, ConstantImagesAndPoints) {
  kqegm::SharedBuffer buffer;
  // Level 0 far from the origin (window without the zero frequency), level 1
  // around it.
  const PyramidBank bank{{6.28f, 2.0f}, {waveAt(20, 64), waveAt(2, 64)}, {2, 1}};
  const auto transform = make(64, 4, bank, buffer);
  const wtimg::ByteImage flat = pyramidGreyImage(64, 64, [](unsigned) { return std::uint8_t(100); });
  const std::vector<wtimg::Point2DT<int>> points{{0, 0}, {17, 33}, {63, 63}, {-1, 5}, {64, 0}, {3, 64}};
  // Eight values per point, 2 levels times 4 orientations. The fill of -1 exposes slots left
  // unwritten for outside points, which must read exactly 0.
  std::vector<float> out(points.size() * 8, -1.0f);
  transform->transform(flat, points, out.data());
  for (std::size_t j = 0; j < points.size(); ++j) {
    // Runs over the outside points too; their zeros also meet this bound.
    for (unsigned o = 0; o < 4; ++o) EXPECT_LT(out[j * 8 + o], 1e-4f) << j << ", " << o;
    // The first three points lie in the image. The others miss it on the left, on the right (x =
    // 64) and at the bottom (y = 64).
    const bool inside = j < 3;
    // The level-1 window at orientation 0 holds the zero frequency.
    if (inside) EXPECT_GT(out[j * 8 + 4], 1.0f) << j;
    else
      for (unsigned i = 0; i < 8; ++i) EXPECT_EQ(out[j * 8 + i], 0.0f) << "point outside " << j;
  }
  // Another size would be read past the spectrum: refused.
  const wtimg::ByteImage small = pyramidGreyImage(32, 32, [](unsigned) { return std::uint8_t(1); });
  EXPECT_NE(pyramidExceptionMessage([&] { transform->transform(small, points, out.data()); })
                .find("image of 32 x 32 given to a transform for 64 x 64"),
            std::string::npos);
  // An RGB image of the right size must be accepted; only the absence of an exception is checked,
  // not the values.
  const wtimg::ByteImage colour(64, 64, int(wtimg::channelSequenceRgb), 0, nullptr, wtimg::unitNone, 0, 0);
  EXPECT_NO_THROW(transform->transform(colour, points, out.data()));
}

// A point (x, y) reads patch cell (y / B, x / B): the value at a block corner
// is read by every point of the block.
TEST(PyramidalTransformTest, PointsReadTheirBlock) {
  kqegm::SharedBuffer buffer;
  const PyramidBank bank{{6.28f}, {waveAt(12, 128)}, {2}};
  const auto transform = make(128, 3, bank, buffer);
  const wtimg::ByteImage image = pyramidRandomGrey(128, 5);
  std::vector<wtimg::Point2DT<int>> points;
  // Covers 8 x 8 points, which is 2 x 2 blocks of 4, starting on a block corner at (16, 40). The x
  // loop is the inner one, and the index formula below relies on that.
  for (int y = 40; y < 48; ++y)
    for (int x = 16; x < 24; ++x) points.push_back({x, y});
  std::vector<float> out(points.size() * 3);
  transform->transform(image, points, out.data());
  for (std::size_t j = 0; j < points.size(); ++j) {
    const int x = points[j].x, y = points[j].y;
    // Index of the block's top left point in the list. For (22, 45) the corner is (20, 44), giving
    // (44 - 40) * 8 + (20 - 16) = 36.
    const std::size_t corner = std::size_t((y / 4 * 4 - 40) * 8 + (x / 4 * 4 - 16));
    for (unsigned o = 0; o < 3; ++o) EXPECT_EQ(out[j * 3 + o], out[corner * 3 + o]) << x << ", " << y;
  }
  // Entry 4 is point (20, 40), the first of the next block. Without this check a constant output
  // would pass.
  EXPECT_NE(out[0], out[4 * 3]);
}

// The tiles' pointers are help pointers of the shared buffer: another owner
// growing the buffer moves them along.
TEST(PyramidalTransformTest, TilesFollowTheBufferWhenItMoves) {
  kqegm::SharedBuffer buffer;
  const PyramidBank bank{{6.28f, 6.28f}, {waveAt(10, 64), waveAt(5, 64)}, {1, 2}};
  const auto transform = make(64, 4, bank, buffer);
  const wtimg::ByteImage image = pyramidRandomGrey(64, 9);
  const std::vector<wtimg::Point2DT<int>> points{{0, 0}, {31, 12}, {50, 60}};
  std::vector<float> before(points.size() * 8), after(points.size() * 8);
  transform->transform(image, points, before.data());
  // Kept for its address alone; once the buffer has moved, it must not be read through.
  const float* oldSource = transform->tiles().front().sourceReal;
  {
    const auto id = buffer.registerOwner("other");
    // Asks for more than four times the present size, so the old memory cannot hold it and the
    // buffer has to allocate anew.
    buffer.resetAndReserve(buffer.allocated() * 4 + 4096);
    float* other = nullptr;
    buffer.reserve(id, 16u, &other);
    buffer.unregisterOwner(id);
  }
  // Guards the premise: if the address had stayed the same, equal results would prove nothing.
  EXPECT_NE(transform->tiles().front().sourceReal, oldSource) << "the buffer did not move; the test shows nothing";
  transform->transform(image, points, after.data());
  // Exact equality is intended, as a move may change addresses but not a single bit of the
  // results.
  EXPECT_EQ(before, after);
}

// Lays the points out as x, y, x, y in 32-bit integers, the form saved for the reference script.
std::vector<std::int32_t> flatPoints(const std::vector<wtimg::Point2DT<int>>& pointsA) {
  std::vector<std::int32_t> flat;
  for (const auto& p : pointsA) flat.insert(flat.end(), {p.x, p.y});
  return flat;
}

// Leaves a comma after the last value too: {1, 1, 2} becomes "1,1,2,".
std::string intList(const std::vector<int>& valuesA) {
  std::string text;
  for (int v : valuesA) text += std::to_string(v) + ",";
  return text;
}

// numpy windows the full spectrum by offsets (not by tiles), inverts each
// patch with ifft2 x P^2 and divides by N^2.
TEST(PyramidalTransformTest, MatchesTheNumpyWindowing) {
  if (const std::string why = feature_testing::missingPython(); !why.empty()) GTEST_SKIP() << why;
  struct Case {
    unsigned size, nOrientations;
    PyramidBank bank;
  };
  const float kMax = feature_testing::kMaxC, f = feature_testing::factorC;
  // The sizes, shifts and orientation counts vary between rows. The second gives four sigmas for
  // two frequencies and so covers the form with twice as many sigmas.
  const Case cases[] = {
      {64, 8, {{6.28f, 6.28f, 6.28f}, {kMax, kMax * f, kMax * f * f}, {1, 1, 2}}},
      {128, 6, {{6.28f, 3.0f, 4.0f, 6.0f}, {kMax * 0.7f, 0.3f}, {2, 3}}},
      {32, 3, {{5.0f}, {1.2f}, {1}}},
  };
  for (const Case& c : cases) {
    kqegm::SharedBuffer buffer;
    const auto transform = make(c.size, c.nOrientations, c.bank, buffer);
    const wtimg::ByteImage image = pyramidRandomGrey(c.size, c.size + 3);
    std::mt19937 random(c.size);
    // Two corners of the image and two points outside it come first, so the reference also has to
    // agree on those; twenty seeded random points follow.
    std::vector<wtimg::Point2DT<int>> points{{0, 0}, {int(c.size) - 1, int(c.size) - 1}, {-2, 3}, {5, int(c.size)}};
    for (int j = 0; j < 20; ++j) points.push_back({int(random() % c.size), int(random() % c.size)});
    const std::size_t k = c.bank.ks.size() * c.nOrientations;
    std::vector<float> out(points.size() * k);
    transform->transform(image, points, out.data());
    feature_testing::Reference reference;
    // Inputs and our own output must be saved before run(), because the script reads them and
    // returns the error it finds.
    reference.save("image.u8", std::vector<std::uint8_t>(image.bytePixelPtr(), image.bytePixelPtr() + c.size * c.size));
    reference.save("points.i32", flatPoints(points));
    reference.save("ours.f32", out);
    const auto result = reference.run("pyramidal", {std::to_string(c.size), std::to_string(c.nOrientations),
                                                    feature_testing::commaList(c.bank.sigmas),
                                                    feature_testing::commaList(c.bank.ks), intList(c.bank.shifts),
                                                    std::to_string(points.size())});
    std::cout << "pyramidal " << c.size << ": largest error " << result.at("error") << " of the largest magnitude\n";
    EXPECT_LT(result.at("error"), 1e-5) << c.size;
  }
  // resize against numpy's block blend.
  std::mt19937 random(3);
  std::vector<float> source(7 * 7);
  for (float& v : source) v = float(random() % 1000) / 7.0f;
  std::vector<float> target(28 * 28);
  // A factor of 28 / 7 = 4, so there are several blend steps between source cells, unlike the
  // factor 2 in the hand-worked test.
  PyramidalTransform::resize(source.data(), 7, target.data(), 28);
  feature_testing::Reference reference;
  reference.save("source.f32", source);
  reference.save("ours.f32", target);
  EXPECT_LT(reference.run("resize", {"7", "28"}).at("error"), 1e-4);
}

// On a face crop the pyramidal magnitudes are the frequency-domain
// transform's (same kernels) at the block corners, for kernels whose window
// holds nearly all of their energy.
TEST(PyramidalTransformTest, AgreesWithTheFullTransformOnAFace) {
  if (const std::string why = feature_testing::missingPython(); !why.empty()) GTEST_SKIP() << why;
  const std::string face = platform::testsupport::sampleData("face/meds_ii/S001-01-t10_01.jpg").string();
  SKIP_WITHOUT_SAMPLE_DATA(face);
  constexpr unsigned sizeC = 128;
  feature_testing::Reference reference;
  // Eye centres (169.5, 295.4) and (273.7, 294.9): a square of 2.4 eye distances.
  reference.run("face", {face, std::to_string(sizeC), "221.6", "330", "250"});
  std::vector<std::uint8_t> bytes(sizeC * sizeC);
  std::ifstream(reference.path("face.u8"), std::ios::binary).read(reinterpret_cast<char*>(bytes.data()), bytes.size());
  const wtimg::ByteImage image(sizeC, sizeC, int(wtimg::channelSequenceGray), 0, bytes.data(), wtimg::unitNone, 0, 0);
  std::vector<float> sigmas(5, feature_testing::sigmaC), ks;
  for (int f = 0; f < 5; ++f) ks.push_back(feature_testing::kMaxC * std::pow(feature_testing::factorC, float(f)));
  // Block sizes are 2, 2, 4, 4 and 8 pixels. The higher levels have lower wave numbers and so can
  // use smaller patches.
  const std::vector<int> shifts{1, 1, 2, 2, 3};
  kqegm::SharedBuffer buffer;
  PyramidalTransform pyramidal(sizeC, sizeC, 5, 8, 0, 0, 0, &sigmas, &ks, &shifts, &buffer);
  // Shares the buffer with the transform made just before, so each has to keep its own data intact
  // while the other registers and reserves.
  GaborTransform full(sizeC, sizeC, 5, 8, 0, 0, 0, &sigmas, &ks, &buffer);
  std::vector<wtimg::Point2DT<int>> points;
  // Steps of 8 match the largest block, so each point is a block corner at every level and both
  // transforms describe the same position.
  for (int y = 16; y < 112; y += 8)
    for (int x = 16; x < 112; x += 8) points.push_back({x, y});
  std::vector<float> ours(points.size() * 40), theirs(points.size() * 40);
  pyramidal.transform(image, points, ours.data());
  full.transform(image, points, theirs.data());
  // Both are normalised inverse transforms (1 / N^2).
  const float scale = 1.0f;
  unsigned compared = 0;
  float worst = 0.0f;
  for (unsigned f = 0; f < 5; ++f)
    for (unsigned o = 0; o < 8; ++o) {
      const unsigned i = f * 8 + o, p = pyramidal.patchSize(f);
      const float* patch = pyramidal.kernelPatch(f, o);
      double inside = 0.0, total = 0.0;
      // Energy is the sum of squared kernel values, summed in double. The window's share of the
      // full kernel's sum tells how much the cut removed.
      for (unsigned c = 0; c < p * p; ++c) inside += double(patch[c]) * patch[c];
      for (const auto& value : full.kernels()[i]) total += double(value.re) * value.re;
      // A kernel that loses over 1 % of its energy to the cut may differ from the full result for
      // good reason, so it is left out.
      if (inside < 0.99 * total) continue;
      ++compared;
      float largest = 0.0f, error = 0.0f;
      // The error limit is relative to the kernel's largest response over all points, so weak
      // responses at single points do not inflate it.
      for (std::size_t j = 0; j < points.size(); ++j) largest = std::max(largest, theirs[j * 40 + i] * scale);
      for (std::size_t j = 0; j < points.size(); ++j)
        error = std::max(error, std::abs(ours[j * 40 + i] - theirs[j * 40 + i] * scale));
      worst = std::max(worst, error / largest);
      EXPECT_LT(error, 0.05f * largest) << "kernel " << i;
    }
  std::cout << "face crop: " << compared << " of 40 kernels with 99 % of their energy in the window, worst "
            << worst << " of the largest magnitude\n";
  // Keeps the test from passing because nearly every kernel was skipped.
  EXPECT_GE(compared, 30u);
}

TEST(PyramidalTransformTest, ResizeBlendsBlocks) {
  const std::vector<float> source{1, 2, 3, 4, 5, 6, 7, 8, 9};
  std::vector<float> target(36, -1.0f);
  PyramidalTransform::resize(source.data(), 3, target.data(), 6);
  // F = 2: interior blocks bilinear, last column vertical, last row horizontal and repeated.
  const std::vector<float> expected{1, 1.5, 2, 2.5, 3, 3,  2.5, 3, 3.5, 4, 4.5, 4.5, 4, 4.5, 5, 5.5, 6, 6,
                                    5.5, 6, 6.5, 7, 7.5, 7.5, 7, 7.5, 8, 8.5, 9, 9, 7, 7.5, 8, 8.5, 9, 9};
  // The expected values are whole or half numbers, which floats hold exactly, so no tolerance is
  // needed. Row 1, column 1 is the mean of 1, 2, 4 and 5, which is 3; row 1, column 5 blends only
  // downwards, (3 + 6) / 2 = 4.5.
  EXPECT_EQ(target, expected);
  const std::string message = pyramidalError("src image must be a integer factor of dst image", 517,
                                             "kqfea::PyramidalTransform::resize");
  EXPECT_EQ(pyramidExceptionMessage([&] { PyramidalTransform::resize(source.data(), 3, target.data(), 5); }), message);
  // A source size of 0 must get the same message, so it has to be caught before any division by
  // it.
  EXPECT_EQ(pyramidExceptionMessage([&] { PyramidalTransform::resize(source.data(), 0, target.data(), 5); }), message);
}

TEST(PyramidalTransformTest, ControlRegistersGoToTheErrorChannel) {
  fixtures::ChannelCapture capture;
  PyramidalTransform::printControlRegisters();
  // Stops the test here if nothing was written, as the next checks index the first entry. Both
  // registers arrive in one message, split by a line break.
  ASSERT_EQ(capture.lines.size(), 1u);
  // rfind with position 0 tests for a prefix. The register values are not compared, since they
  // depend on the state of the running thread.
  EXPECT_EQ(capture.lines[0].second.rfind("FPU control word:                      ", 0), 0u);
  EXPECT_NE(capture.lines[0].second.find("\nSSE2 Control/Status Register (MXCSR): "), std::string::npos);
}

}  // namespace
}  // namespace kqfea
