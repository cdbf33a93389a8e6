// The finger segmenter's entry: the word decoder, the call frame (slots,
// resolutions, copy codes) and the resolution wrapper.
#include "imaging-toolkit/FingerSegmentation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "FingerTestSupport.h"
#include "imaging-toolkit/ImageResampling.h"
#include "imaging-toolkit/ImageT.h"
#include "imaging-toolkit/ResolutionResampling.h"

namespace {

using finger_testing::fingerGrating;
using finger_testing::Grey;
using finger_testing::segment;

TEST(FingerScaleWord, DecodesTheDigits) {
  // Reading the rows by digits: in 38460 the ten-thousands give extra 3, the thousands mode 8, the
  // last two digits fraction 0.60. The hundreds vary more: 1 gives step 6, while 3, 4 and 5 keep
  // step 12 and give quality 0.7, 0.6 and 0.5. With 2 the last digits matter too: 200 gives step
  // 4, 250 gives step 12 and quality 0.5. The target follows the mode: 8 for 0 and 1, 0 for 3 and
  // 5, 6 for 7, 9 for 8 and 9.
  struct Case {
    int word, extra, mode;
    float quality;
    int step;
    float fraction, targetPeriod;
  } const cases[] = {
      {3065, 0, 3, -1.0f, 12, 0.65f, 0.0f},  {1000, 0, 1, -1.0f, 12, 0.0f, 8.0f},
      {200, 0, 0, -1.0f, 4, 0.0f, 8.0f},     {250, 0, 0, 0.5f, 12, 0.5f, 8.0f},
      {13065, 1, 3, -1.0f, 12, 0.65f, 0.0f}, {100, 0, 0, -1.0f, 6, 0.0f, 8.0f},
      {150, 0, 0, -1.0f, 6, 0.5f, 8.0f},     {45, 0, 0, -1.0f, 12, 0.45f, 8.0f},
      {1045, 0, 1, -1.0f, 12, 0.45f, 8.0f},  {7340, 0, 7, 0.7f, 12, 0.4f, 6.0f},
      {38460, 3, 8, 0.6f, 12, 0.6f, 9.0f},   {29199, 2, 9, -1.0f, 6, 0.99f, 9.0f},
      {5550, 0, 5, 0.5f, 12, 0.5f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    const imgtk::FingerScaleSettings s = imgtk::decodeFingerScaleWord(c.word);
    EXPECT_EQ(c.extra, s.extra);
    EXPECT_EQ(c.mode, s.mode);
    EXPECT_FLOAT_EQ(c.quality, s.quality);
    EXPECT_EQ(c.step, s.step);
    EXPECT_FLOAT_EQ(c.fraction, s.fraction);
    EXPECT_FLOAT_EQ(c.targetPeriod, s.targetPeriod);
  }
}

// The sizes are compared first, and && stops there when they differ, so memcmp reads the same
// number of bytes from both arrays and never runs past the shorter one.
bool sameBytes(const finger_testing::Result& aA, const finger_testing::Result& bA) {
  return aA.width == bA.width && aA.height == bA.height &&
         std::memcmp(aA.pixels.get(), bA.pixels.get(), std::size_t(aA.width) * std::size_t(aA.height)) == 0;
}

TEST(FingerSegmenterFrame, ResolutionsOfMethod97) {
  const Grey image = fingerGrating(160, 136, 8.0, 80, 68, 55, 60);
  const auto at500 = segment(image, 500.0f, 97, 3065);
  ASSERT_EQ(160, at500.width);
  ASSERT_EQ(136, at500.height);
  // 500.4 is 500: the same bytes.
  EXPECT_TRUE(sameBytes(at500, segment(image, 500.4f, 97, 3065)));
  // 499.7 is used in place, then scaled back by 499 / 500.
  const auto at499 = segment(image, 499.7f, 97, 3065);
  // The expected image is built by hand: the 500 result goes through the resampler once more with
  // 499 / 500 = 0.998. A byte-for-byte match shows that the segmenter adds nothing else at 499.7.
  Nuvx::ImageT<Nuvx::uchar> result, expected;
  result.create(at500.width, at500.height);
  std::memcpy(result.data(), at500.pixels.get(), std::size_t(result.count()));
  Nuvx::Coord3D<float> factor(0.998f, 0.998f, 0.998f);
  // The height comes before the images and the width after them. Both are the input's, so the
  // content shrinks but the frame stays 160 x 136.
  ASSERT_TRUE(Nuvx::resampleImage(136, result, expected, 160, factor));
  ASSERT_EQ(160, at499.width);
  ASSERT_EQ(136, at499.height);
  EXPECT_EQ(0, std::memcmp(expected.data(), at499.pixels.get(), std::size_t(expected.count())));
  // Without this the comparison above could also pass if the final scaling changed nothing in
  // either path.
  EXPECT_FALSE(sameBytes(at500, at499));
  // 1000 pixels per inch: worked at 500, handed back at the input's size.
  const Grey large = fingerGrating(323, 275, 16.0, 160, 137, 110, 120);
  // The odd sides matter: half of 323 x 275 is 161.5 x 137.5, so doubling a whole-pixel working
  // image cannot give the input's size back. The grating's period of 16 becomes 8 at 500.
  const auto at1000 = segment(large, 1000.0f, 97, 3065);
  EXPECT_EQ(323, at1000.width);
  EXPECT_EQ(275, at1000.height);
}

TEST(FingerSegmenterFrame, ResolutionWrapperRoundsToMultiplesOf8) {
  std::vector<std::uint8_t> pixels(803 * 1001, 77);
  std::uint8_t* out = nullptr;
  int width = 0, height = 0;
  EXPECT_EQ(0, Nuvx::resampleToResolution(pixels.data(), 803, 1001, 1000, 500, true, &out, &width, &height));
  // 803 x 500 / 1000 = 401.5 goes down to 400, and 1001 gives 500.5, which goes down to 496. The
  // multiple nearest to 500.5 would be 504, so the height tells rounding down from rounding to the
  // nearest.
  EXPECT_EQ(400, width);
  EXPECT_EQ(496, height);
  ASSERT_NE(nullptr, out);
  // A flat image has to stay flat under resampling, so the last pixel of the last row shows that
  // the far corner is filled from the image and not from a border value.
  EXPECT_EQ(77, out[400 * 496 - 1]);
  // Equal resolutions copy; refused resolutions leave the slots.
  EXPECT_EQ(0, Nuvx::resampleToResolution(pixels.data(), 803, 1001, 500, 500, true, &out, &width, &height));
  EXPECT_EQ(803, width);
  EXPECT_EQ(1001, height);
  std::uint8_t* kept = out;
  // The two codes tell the arguments apart: -1 for the input resolution, here 0, and -2 for the
  // output resolution, here -3.
  EXPECT_EQ(-1, Nuvx::resampleToResolution(pixels.data(), 803, 1001, 0, 500, true, &out, &width, &height));
  EXPECT_EQ(-2, Nuvx::resampleToResolution(pixels.data(), 803, 1001, 500, -3, true, &out, &width, &height));
  EXPECT_EQ(kept, out);
  // A side above 16,384 or below 8 before rounding makes no image.
  EXPECT_EQ(0, Nuvx::resampleToResolution(pixels.data(), 803, 1001, 10, 500, true, &out, &width, &height));
  // 803 x 500 / 10 = 40,150 is above the limit. The return value is still 0, as for a success, so
  // a caller has to look at the pointer or the size to know whether there is an image.
  EXPECT_EQ(nullptr, out);
  EXPECT_EQ(0, width);
  // The other end: 803 x 500 / 1,000,000 is about 0.4 pixels, below 8.
  EXPECT_EQ(0, Nuvx::resampleToResolution(pixels.data(), 803, 1001, 1000000, 500, true, &out, &width, &height));
  EXPECT_EQ(nullptr, out);
}

TEST(FingerSegmenterFrame, CopyCodesNothingCodesAndCallerArrays) {
  const Grey image = fingerGrating(64, 48, 9.0, 32, 24, 20, 20);
  const std::size_t n = image.pixels.size();
  // The word 3065 is passed along although these codes make no use of it: the bytes must come back
  // unchanged.
  for (const int code : {0, -1, 17, 1000, 50, 834}) {
    SCOPED_TRACE(code);
    const auto copy = segment(image, 500.0f, code, 3065);
    ASSERT_EQ(64, copy.width);
    ASSERT_EQ(48, copy.height);
    EXPECT_EQ(0, std::memcmp(copy.pixels.get(), image.pixels.data(), n));
  }
  for (const int code : {80, 99}) {
    const auto nothing = segment(image, 500.0f, code, 0);
    EXPECT_EQ(nullptr, nothing.pixels);
    EXPECT_EQ(0, nothing.width);
    EXPECT_EQ(0, nothing.height);
    // A large enough array comes back with the input's size.
    auto* big = new std::uint8_t[70 * 50];
    // 70 x 50 = 3,500 bytes hold the 64 x 48 = 3,072 needed. The result then owns the array, so it
    // must not be deleted here. Only the pointer and the size are checked, as these codes write no
    // image.
    const auto kept = segment(image, 500.0f, code, 0, big, 70, 50);
    EXPECT_EQ(big, kept.pixels.get());
    EXPECT_EQ(64, kept.width);
    EXPECT_EQ(48, kept.height);
    // A smaller one is released (the sanitizer build sees a leak otherwise).
    const auto released = segment(image, 500.0f, code, 0, new std::uint8_t[10], 10, 1);
    EXPECT_EQ(nullptr, released.pixels);
  }
  for (const int code : {97, 0}) {
    SCOPED_TRACE(code);
    // Exactly the 3,072 bytes needed: the smallest array that is still kept.
    auto* big = new std::uint8_t[64 * 48];
    const auto kept = segment(image, 500.0f, code, 3065, big, 64, 48);
    EXPECT_EQ(big, kept.pixels.get());
    EXPECT_EQ(64, kept.width);
    // One column short, 3,024 bytes, so the call has to supply another array. The test does not
    // compare the new address with the old one, because an allocator may hand a released address
    // out again.
    auto* small = new std::uint8_t[63 * 48];
    const auto replaced = segment(image, 500.0f, code, 3065, small, 63, 48);
    EXPECT_NE(nullptr, replaced.pixels);
    EXPECT_EQ(64, replaced.width);
    EXPECT_EQ(48, replaced.height);
  }
}

TEST(FingerSegmenterFrame, UnusableInputsGiveAnEmptyOutput) {
  const Grey image = fingerGrating(64, 48, 9.0, 32, 24, 20, 20);
  // 65536 x 65536 is 2^32, which becomes 0 in 32 bits, so the pixel count has to be formed in a
  // wider type. The last two rows have valid pixels but extreme resolutions: brought to 500, a
  // side of 64 would be 32,000,000 pixels at 0.001 and 0.032 at 1e6.
  struct Case {
    const std::uint8_t* pixels;
    int width, height;
    float resolution;
  } const cases[] = {
      {nullptr, 64, 48, 500.0f},
      {image.pixels.data(), 0, 48, 500.0f},
      {image.pixels.data(), 64, -1, 500.0f},
      {image.pixels.data(), 65536, 65536, 500.0f},
      {image.pixels.data(), 64, 48, 0.0f},
      {image.pixels.data(), 64, 48, -1.0f},
      {image.pixels.data(), 64, 48, std::numeric_limits<float>::quiet_NaN()},
      {image.pixels.data(), 64, 48, std::numeric_limits<float>::infinity()},
      {image.pixels.data(), 64, 48, 0.001f},
      {image.pixels.data(), 64, 48, 1e6f},
  };
  for (const Case& c : cases)
    for (const int code : {97, 0, 16}) {
      SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " at " +
                   std::to_string(c.resolution) + ", code " + std::to_string(code));
      // The slots start with a real 2 x 2 array, so an unusable input must actively clear them;
      // leaving them alone would fail the checks below. The array passes to the call and is not
      // deleted here afterwards.
      std::uint8_t* out = new std::uint8_t[4];
      int width = 2, height = 2;
      // The return value is 1 for unusable input as well, so it says nothing about whether an
      // image was made.
      EXPECT_EQ(1, imgtk::segmentFingerImage(c.pixels, c.width, c.height, c.resolution, &out, &width, &height, code,
                                             3065, 0, nullptr));
      // Copies, and the low-pass to a word at or above the whole resolution (0), copy.
      const bool usable = c.pixels != nullptr && c.width == 64 && c.height == 48 && std::isfinite(c.resolution) &&
                          c.resolution > 0.0f;
      // Code 0 needs no scaling, so it copies even at 0.001 and 1e6. Code 16 copies only at 0.001,
      // whose whole part is 0; at 1e6 the word 3065 is below the resolution and the scaled side
      // would be about 0.2 pixels.
      const bool copies = usable && (code == 0 || (code == 16 && c.resolution < 1.0f));
      if (copies) {
        EXPECT_EQ(64, width);
        delete[] out;
        continue;
      }
      EXPECT_EQ(nullptr, out);
      EXPECT_EQ(0, width);
      EXPECT_EQ(0, height);
    }
  // Null slots: nothing happens.
  int width = 0, height = 0;
  EXPECT_EQ(1, imgtk::segmentFingerImage(image.pixels.data(), 64, 48, 500.0f, nullptr, &width, &height, 97, 3065, 0,
                                         nullptr));
}

}  // namespace

namespace {

// Random calls: sizes up to 2000 a side (the pixel count bounded in the
// normal suite; IMGTK_SEGMENTER_ROUNDS raises the rounds, IMGTK_SEGMENTER_PIXELS
// the bound), awkward resolutions, codes -1 .. 105 and 833, random words
// and caller arrays. Run under the sanitizers for invalid accesses.
TEST(FingerSegmenterFuzz, RandomCallsStayInBounds) {
  // atoi gives 0 for text that is not a number, so a mistyped round count runs no rounds and the
  // test passes without a single call.
  auto setting = [](const char* nameA, int defaultA) {
    const char* v = std::getenv(nameA);
    return v != nullptr ? std::atoi(v) : defaultA;
  };
  const int rounds = setting("IMGTK_SEGMENTER_ROUNDS", 60);
  const std::int64_t maxPixels = setting("IMGTK_SEGMENTER_PIXELS", 40000);
  // The seed is fixed, so a failing round can be repeated with the same build. All draws share
  // this generator: adding or removing one changes every case after it.
  std::mt19937 rng(5050);
  const float resolutions[] = {-1.0f, 0.0f, 0.001f, 1.0f, 499.7f, 500.0f, 1000.0f, 1e6f,
                               std::numeric_limits<float>::quiet_NaN(), 250.0f, 700.0f};
  auto uniform = [&](int loA, int hiA) { return std::uniform_int_distribution<int>(loA, hiA)(rng); };
  for (int round = 0; round < rounds; ++round) {
    int width = uniform(0, 2000), height = uniform(0, 2000);
    while (std::int64_t(width) * height > maxPixels) (uniform(0, 1) != 0 ? width : height) /= 2;
    std::vector<std::uint8_t> pixels(std::size_t(width) * std::size_t(height));
    // Kind 0 is noise; kinds 1 and 2 both give the cosine pattern, whose values lie in 28 .. 228
    // and so fit a byte.
    const int kind = uniform(0, 2);
    for (std::size_t i = 0; i < pixels.size(); ++i)
      pixels[i] = kind == 0 ? std::uint8_t(uniform(0, 255))
                            : std::uint8_t(128 + 100 * std::cos(2 * M_PI * double(i % std::size_t(std::max(width, 1)) +
                                                                                  i / std::size_t(std::max(width, 1))) /
                                                                uniform(6, 12)));
    const float resolution = resolutions[uniform(0, int(std::size(resolutions)) - 1)];
    int code = uniform(-1, 106);
    // 106 is only a slot in the draw that stands for 833, so this code comes up as often as each
    // of the others.
    if (code == 106) code = 833;
    // All four candidates are drawn in each round and one is then picked, which mixes ordinary
    // words, the usual 3065, small values and values with many digits, negative ones included.
    const int words[] = {uniform(-100, 20000), 3065, uniform(0, 1200), uniform(0, 100000)};
    const int word = words[uniform(0, 3)];
    std::uint8_t* out = nullptr;
    int slotWidth = 0, slotHeight = 0;
    // About half the rounds bring a caller's array. Its sides run from 1 to 3 more than the
    // input's, so both arrays that are large enough and arrays that are too small occur.
    if (uniform(0, 1) != 0) {
      slotWidth = uniform(1, std::max(1, width + 3));
      slotHeight = uniform(1, std::max(1, height + 3));
      out = new std::uint8_t[std::size_t(slotWidth) * std::size_t(slotHeight)];
    }
    int value = -12345;
    SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height) + " at " + std::to_string(resolution) +
                 ", code " + std::to_string(code) + ", word " + std::to_string(word));
    // An empty image is passed as null, because data() of an empty vector need not be null.
    ASSERT_EQ(1, imgtk::segmentFingerImage(width > 0 && height > 0 ? pixels.data() : nullptr, width, height, resolution,
                                           &out, &slotWidth, &slotHeight, code, word, 0,
                                           uniform(0, 1) != 0 ? &value : nullptr));
    // Pointer and size have to agree: null exactly when the width is 0, whatever the input was.
    ASSERT_EQ(out == nullptr, slotWidth == 0);
    ASSERT_GE(slotWidth, 0);
    ASSERT_LE(slotWidth, 16384);
    ASSERT_LE(slotHeight, 16384);
    if (out != nullptr) {
      // Every returned pixel is readable.
      unsigned sum = 0;
      // Reading up to the reported size lets the address sanitizer catch a size larger than the
      // allocation; the cast below keeps the sum from counting as unused.
      for (std::int64_t i = 0; i < std::int64_t(slotWidth) * slotHeight; ++i) sum += out[i];
      static_cast<void>(sum);
    }
    delete[] out;
    // The same call through a working resolution.
    out = nullptr;
    // The slots must be cleared first: the array has just been deleted, and the next call would
    // otherwise take the old pointer for a caller's array.
    slotWidth = slotHeight = 0;
    // The output resolution is drawn from the same list, so it too can be negative, zero, NaN or
    // huge.
    ASSERT_EQ(1, imgtk::segmentAtResolution(width > 0 && height > 0 ? pixels.data() : nullptr, width, height,
                                            resolution, &out, &slotWidth, &slotHeight,
                                            resolutions[uniform(0, int(std::size(resolutions)) - 1)], code, word,
                                            uniform(0, 1), 0, nullptr));
    ASSERT_EQ(out == nullptr, slotWidth == 0);
    ASSERT_LE(slotWidth, 16384);
    delete[] out;
  }
}

}  // namespace

namespace {

TEST(FingerSegmenterMethods, EqualisationLowPassAndEnhancement) {
  const Grey image = fingerGrating(144, 120, 8.0, 72, 60, 55, 50);
  // 15: global equalisation spreads the levels to 255; tiles and windows keep the size.
  for (const int word : {0, 130, 209}) {
    const auto eq = segment(image, 500.0f, 15, word);
    ASSERT_EQ(144, eq.width);
    EXPECT_EQ(255, *std::max_element(eq.pixels.get(), eq.pixels.get() + 144 * 120)) << word;
  }
  // 16: a word at or above the resolution copies; 250 halves and restores the size.
  const auto copy = segment(image, 500.0f, 16, 500);
  EXPECT_EQ(0, std::memcmp(copy.pixels.get(), image.pixels.data(), image.pixels.size()));
  const auto low = segment(image, 500.0f, 16, 250);
  EXPECT_EQ(144, low.width);
  EXPECT_EQ(120, low.height);
  EXPECT_NE(0, std::memcmp(low.pixels.get(), image.pixels.data(), image.pixels.size()));
  // 41, 42: enhanced images of the input's size; 81: the input, 0 outside the mask.
  for (const int code : {41, 42, 81}) {
    SCOPED_TRACE(code);
    const auto out = segment(image, 500.0f, code, 24);
    ASSERT_EQ(144, out.width);
    ASSERT_EQ(120, out.height);
    if (code != 81) continue;
    int kept = 0, zeroed = 0;
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
      // The order decides the count: a pixel that is 0 in both images counts as kept, not as
      // zeroed. A pixel with any other value enters neither count, and the sum below then falls
      // short of 17,280.
      if (out.pixels[i] == image.pixels[i]) ++kept;
      else if (out.pixels[i] == 0) ++zeroed;
    }
    EXPECT_EQ(int(image.pixels.size()), kept + zeroed);
    EXPECT_GT(zeroed, 1000);  // the flat surround
    // The two lower bounds rule out a mask that clears everything or keeps everything, which the
    // sum alone would accept.
    EXPECT_GT(kept, 5000);
  }
  // 42 writes the quality's whole part.
  std::uint8_t* out = nullptr;
  // -7 is a marker: if it is gone after the call, the value was written. The quality itself is not
  // pinned.
  int width = 0, height = 0, value = -7;
  imgtk::segmentFingerImage(image.pixels.data(), 144, 120, 500.0f, &out, &width, &height, 42, 24, 0, &value);
  delete[] out;
  EXPECT_NE(-7, value);
  // At 1000 pixels per inch the enhancement works at 500 and comes back at the input's size.
  const auto at1000 = segment(image, 1000.0f, 41, 24);
  EXPECT_EQ(144, at1000.width);
  EXPECT_EQ(120, at1000.height);
}

}  // namespace

#include "imaging-toolkit/FingerEnhSTFT.h"
#include "imaging-toolkit/StageFunctions.h"

namespace {

TEST(FingerStageWrappers, KeptAnalysisRebuildsTheEnhancedImage) {
  const Grey image = fingerGrating(144, 120, 8.0, 72, 60, 55, 50);
  // Starts null; the stage call fills it with the analysis object, which the test then has to
  // release through deleteOwnedObject.
  Nuvx::TFingerEnhSTFT<Nuvx::uchar>* analysis = nullptr;
  std::uint8_t* foreground = nullptr;
  int fw = 0, fh = 0;
  float quality = -1.0f;
  EXPECT_EQ(1, Nuvx::foregroundStageKept(image.pixels.data(), 144, 120, {&foreground, &fw, &fh}, 0.24f, &quality,
                                         &analysis));
  const std::unique_ptr<std::uint8_t[]> ownedForeground(foreground);
  ASSERT_NE(nullptr, analysis);
  EXPECT_EQ(144, fw);
  EXPECT_EQ(255, foreground[60 * 144 + 72]);
  EXPECT_EQ(0, foreground[0]);
  std::uint8_t* rebuilt = nullptr;
  int rw = 0, rh = 0;
  // The height slot comes first and the width slot last, so the two are easily swapped; 144 x 120
  // is not square, so a swap shows up below.
  EXPECT_EQ(1, Nuvx::applyStoredReconstruction(&rh, &analysis, &rebuilt, &rw));
  const std::unique_ptr<std::uint8_t[]> ownedRebuilt(rebuilt);
  // The same as the enhancer's own enhance with the same settings.
  Nuvx::TFingerEnhSTFT<Nuvx::uchar> reference;
  // Only 0.24 is handed to the wrapper above. The 7 and the 0.8 have to match what the wrapper
  // sets on its own, so a change to either there breaks the byte comparison.
  reference.radiusMax = 7.0f;
  reference.maskEnergyThreshold = 0.24f;
  reference.dualThresholdFactor = 0.8f;
  Nuvx::ImagePadT<Nuvx::uchar> input;
  input.borrow(const_cast<std::uint8_t*>(image.pixels.data()), 144, 120, 0.0f);
  Nuvx::ImageT<Nuvx::uchar> enhanced;
  reference.enhance(input, enhanced);
  ASSERT_EQ(144, rw);
  ASSERT_EQ(120, rh);
  EXPECT_EQ(0, std::memcmp(enhanced.data(), rebuilt, 144 * 120));
  // The first delete returns 1 and nulls the pointer, which makes a second one harmless: it
  // returns 0. The reconstruction also returns 0 for a null analysis.
  EXPECT_EQ(1, Nuvx::deleteOwnedObject(&analysis));
  EXPECT_EQ(nullptr, analysis);
  EXPECT_EQ(0, Nuvx::deleteOwnedObject(&analysis));
  EXPECT_EQ(0, Nuvx::applyStoredReconstruction(&rh, &analysis, &rebuilt, &rw));
  // Without rounding the size follows the scale.
  std::vector<std::uint8_t> pixels(803 * 1001, 9);
  std::uint8_t* out = nullptr;
  int width = 0, height = 0;
  EXPECT_EQ(0, Nuvx::resampleToResolutionByWarp(pixels.data(), 803, 1001, 1000, 500, &out, &width, &height));
  // 401.5 and 500.5 are cut to whole pixels, not to multiples of 8, which would give 400 x 496.
  EXPECT_EQ(401, width);
  EXPECT_EQ(500, height);
  delete[] out;
}

}  // namespace

namespace {

TEST(FingerSegmentAtResolution, WorkingResolutionsAndTiles) {
  const Grey image = fingerGrating(200, 160, 9.0, 100, 80, 60, 60);
  auto run = [&](const Grey& imageA, float resolutionA, float outResolutionA, int methodA, int keepA,
                 int wordA = 0) {
    // The call needs the address of a raw pointer, so the image goes through out and is handed to
    // the result afterwards, which then frees it.
    finger_testing::Result r;
    std::uint8_t* out = nullptr;
    EXPECT_EQ(1, imgtk::segmentAtResolution(imageA.pixels.data(), imageA.width, imageA.height, resolutionA, &out,
                                            &r.width, &r.height, outResolutionA, methodA, wordA, keepA, 0, nullptr));
    r.pixels.reset(out);
    return r;
  };
  // 1000 ppi to 500: half the size. The low-pass to 700 ppi copies at a
  // working 500 (lowered) but filters at a kept 1000.
  const auto halved = run(image, 1000.0f, 500.0f, 0, 0);
  EXPECT_EQ(100, halved.width);
  EXPECT_TRUE(sameBytes(halved, run(image, 1000.0f, 500.0f, 16, 0, 700)));
  const auto kept = run(image, 1000.0f, 500.0f, 16, 1, 700);
  EXPECT_EQ(100, kept.width);
  EXPECT_FALSE(sameBytes(halved, kept));
  // Output resolution 0 means the input's: the same size and bytes.
  const auto same = run(image, 500.0f, 0.0f, 0, 0);
  EXPECT_EQ(0, std::memcmp(same.pixels.get(), image.pixels.data(), image.pixels.size()));
  // Codes 41 to 95 work at 500: from 250 ppi the image doubles and comes back.
  EXPECT_EQ(200, run(image, 250.0f, 0.0f, 50, 0).width);
  // Above 3,062,500 working pixels the copy code 50 runs on one 1800 x 1760
  // tile: the tile's inside comes back, its 32-pixel overlap stays 127.
  Grey large{1800, 1760, std::vector<std::uint8_t>(1800u * 1760u)};
  // Neighbouring pixels differ, and a row is shifted by 1800 mod 251 = 43 against the next, so a
  // tile put back one row or column off would show.
  for (std::size_t i = 0; i < large.pixels.size(); ++i) large.pixels[i] = std::uint8_t(i % 251);
  const auto tiled = run(large, 500.0f, 0.0f, 50, 0);
  ASSERT_EQ(1800, tiled.width);
  ASSERT_EQ(1760, tiled.height);
  EXPECT_EQ(127, tiled.pixels[0]);
  // The input is 226 here, so the match cannot come from the fill value 127.
  EXPECT_EQ(large.pixels[1000u * 1800u + 900u], tiled.pixels[1000u * 1800u + 900u]);
  // Column 1790 lies in the last 32, which start at 1768. The input there is 112, so 127 shows
  // that the margin was not copied.
  EXPECT_EQ(127, tiled.pixels[1000u * 1800u + 1790u]);
}

}  // namespace

namespace {

TEST(FingerAutoEnhance, StrengthFromTheContrastRatio) {
  // Three grey levels 100..102: entropy under 6 bits, d = 0.66 / 101.
  std::vector<std::uint8_t> flat(300);
  // 300 is a multiple of 3, so each level occurs 100 times: the mean is exactly 101 and the mean
  // distance from it 2/3.
  for (std::size_t i = 0; i < flat.size(); ++i) flat[i] = std::uint8_t(100 + i % 3);
  // The call works in place, so the input is kept for the comparison with method 90.
  const std::vector<std::uint8_t> before = flat;
  int strength = 0;
  EXPECT_EQ(1, imgtk::autoEnhanceLowContrast(flat.data(), 30, 10, 500.0f, 1, &strength));
  // (0.2 - 0.0066) x 150 + 70 = 99.01, cut to 99.
  EXPECT_EQ(int((0.2 - (2.0 / 3.0) / 101.0) * 150.0 + 70.0), strength);
  // Method 90 (word 9000) replaced the pixels.
  std::uint8_t* enhanced = nullptr;
  int ew = 0, eh = 0;
  imgtk::segmentFingerImage(before.data(), 30, 10, 500.0f, &enhanced, &ew, &eh, 90, 9000, 0, nullptr);
  // Must stop the test on null, since the next line reads 300 bytes from the pointer.
  ASSERT_NE(enhanced, nullptr);
  EXPECT_EQ(std::vector<std::uint8_t>(enhanced, enhanced + 300), flat);
  EXPECT_NE(before, flat);
  delete[] enhanced;
  // Every level once: 8 bits of entropy, d = 0.4, strength 0.6 x 66.67.
  std::vector<std::uint8_t> ramp(256);
  for (int i = 0; i < 256; ++i) ramp[std::size_t(i)] = std::uint8_t(i);
  EXPECT_EQ(0, imgtk::autoEnhanceLowContrast(ramp.data(), 16, 16, 500.0f, 1, &strength));
  EXPECT_EQ(40, strength);
  // Two levels 0 and 200 (1 bit): mean 100, d = 1: strength 0.
  std::vector<std::uint8_t> two(100);
  for (std::size_t i = 0; i < two.size(); ++i) two[i] = i % 2 ? 200 : 0;
  EXPECT_EQ(0, imgtk::autoEnhanceLowContrast(two.data(), 10, 10, 500.0f, 1, &strength));
  EXPECT_EQ(0, strength);
  // Nothing to read: d = 0 (mean 0), strength 100, nothing run.
  EXPECT_EQ(1, imgtk::autoEnhanceLowContrast(nullptr, 0, 0, 500.0f, 1, &strength));
  // The top of the same formula: 0.2 x 150 + 70. The return value is 1 although no pixels were
  // changed, so it reports the decision and not that an image was enhanced.
  EXPECT_EQ(100, strength);
}

}  // namespace
