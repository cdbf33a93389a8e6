/*
 * Runs AnalyseImage on synthetic images and checks the work image, the level planes, the returned
 * codes and what is written back into the settings. SettingsFor fills in a request, AnalyseImage
 * crops, scales or rotates the pixels into level 0 of the Codex, and WorkImage copies that level
 * out for comparison. The settings are both input and output, so several tests read them after the
 * call. Failures come back as return codes, and tests that reuse a Codex show that neither a
 * failure nor an earlier result leaks into the next run.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "wizard77/ImageAnalysis.h"

namespace {

using namespace wizard77;

struct Image {
  int width, height;
  std::vector<std::uint8_t> pixels;
};

Image Gradient(int width, int height) {
  Image image{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height)};
  // Values run from 30 to 229. Staying below 238 keeps image pixels apart from the noise that the
  // rotation test expects outside the source.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) image.pixels[y * width + x] = static_cast<std::uint8_t>((x * 7 + y * 3) % 200 + 30);
  return image;
}

// The settings point into the image's own pixels, so the image must outlive them. The walk sum is
// taken here, which means a pixel changed afterwards no longer matches it.
ExtractionSettings SettingsFor(const Image& image, char kind) {
  ExtractionSettings settings;
  settings.kind = kind;
  settings.width = static_cast<std::uint16_t>(image.width);
  settings.height = static_cast<std::uint16_t>(image.height);
  settings.pixels = image.pixels.data();
  settings.walkSum = ImageWalkSum(image.pixels.data(), static_cast<std::int64_t>(image.pixels.size()));
  return settings;
}

std::vector<std::uint8_t> WorkImage(Codex& codex) {
  // The key is already in use after an analysis, so this finds the existing buffer. The copy
  // returned stays valid when the codex is analysed again.
  const std::uint8_t* work = codex.AcquireWorkBuffer(0, kKeyWorkImage);
  return {work, work + codex.LevelPixels(0)};
}

TEST(Finger7Analysis, TemplateSizeIsClampedAndMadeOdd) {
  const Image image = Gradient(200, 200);
  // Sizes from 5 to 17 are accepted and even ones go up by one, 6 to 7. Anything outside becomes
  // 17, not the nearest limit, so 4 gives 17 and not 5.
  const std::pair<int, int> sizes[] = {{4, 17}, {5, 5}, {6, 7}, {16, 17}, {17, 17}, {18, 17}, {200, 17}};
  for (auto [given, expected] : sizes) {
    Codex codex;
    ExtractionSettings settings = SettingsFor(image, 'F');
    settings.templateSize = static_cast<std::uint8_t>(given);
    ASSERT_EQ(AnalyseImage(settings, codex), 0);
    EXPECT_EQ(settings.templateSize, expected) << given;
    EXPECT_EQ(codex.templateSize, expected) << given;
  }
}

TEST(Finger7Analysis, KindsSizesAndCodes) {
  struct Case {
    const char* name;
    char kind;
    int width, height;
    std::int16_t angle;
    int result, workWidth, workHeight;
  };
  // Work sides are scaled by target over source resolution and then cut to a multiple of 4. Kind T
  // gives 400 * 140 / 500 = 112. The limits apply after the cut, so 803 passes as 800 while 804
  // stays 804 and is refused. For T at 10 x 10 the side scales to 2 and is cut to 0.
  const Case cases[] = {
      {"T at 140 ppi", 'T', 400, 500, 0, 0, 112, 140},
      {"F 803 wide is cut to 800", 'F', 803, 600, 0, 0, 800, 600},
      {"F 804 wide is too large", 'F', 804, 600, 0, kImageTooLarge, 0, 0},
      {"F 60 wide is too small", 'F', 60, 600, 0, kImageTooSmall, 0, 0},
      {"L angle is forced to 0", 'L', 300, 200, 30, 0, 300, 200},
      {"P up to 3000", 'P', 2999, 70, 0, 0, 2996, 68},
      {"S below 64", 'S', 70, 63, 0, kImageTooSmall, 0, 0},
      {"A at 90 degrees swaps sides", 'A', 402, 302, 90, 0, 300, 400},
      {"A with no check", 'A', 20, 20, 0, 0, 20, 20},
      {"T too small to hold a pixel", 'T', 10, 10, 0, kImageTooSmall, 0, 0},
  };
  for (const Case& c : cases) {
    const Image image = Gradient(c.width, c.height);
    Codex codex;
    ExtractionSettings settings = SettingsFor(image, c.kind);
    settings.angle = c.angle;
    EXPECT_EQ(AnalyseImage(settings, codex), c.result) << c.name;
    EXPECT_EQ(codex.LevelWidth(0), c.workWidth) << c.name;
    EXPECT_EQ(codex.LevelHeight(0), c.workHeight) << c.name;
    // Angle and resolution are written back even when the size is refused; kind A alone keeps the
    // caller's angle.
    EXPECT_EQ(settings.angle, c.kind == 'A' ? c.angle : 0) << c.name;
    EXPECT_EQ(settings.targetResolution, c.kind == 'T' ? 140 : 500) << c.name;
    if (c.result != 0) {
      EXPECT_EQ(codex.Slot(0, 0).buffer, nullptr) << c.name;  // work buffers freed
      EXPECT_EQ(codex.LastError(), c.result) << c.name;
    }
  }
}

TEST(Finger7Analysis, UnknownKindWritesNothingBack) {
  const Image image = Gradient(100, 100);
  Codex codex;
  // The three values set below would all be altered for kind F: the angle to 0, the resolution to
  // 500, the template size to 17. Finding them unchanged shows that the kind is checked before
  // anything is normalised.
  ExtractionSettings settings = SettingsFor(image, 'X');
  settings.angle = 33;
  settings.targetResolution = 321;
  settings.templateSize = 3;
  EXPECT_EQ(AnalyseImage(settings, codex), kUnknownKind);
  EXPECT_EQ(settings.angle, 33);
  EXPECT_EQ(settings.targetResolution, 321);
  EXPECT_EQ(settings.templateSize, 3);
  settings.kind = 0;
  EXPECT_EQ(AnalyseImage(settings, codex), kUnknownKind);
}

TEST(Finger7Analysis, UnsizableWorkImagesAreRefused) {
  const Image image = Gradient(100, 100);
  Codex codex;
  // Kind A takes the caller's resolution and has no size limits, so these extreme values get as
  // far as the sizing step.
  ExtractionSettings settings = SettingsFor(image, 'A');
  settings.sourceResolution = 0;  // would divide by zero
  EXPECT_EQ(AnalyseImage(settings, codex), kImageTooSmall);
  settings.sourceResolution = 500;
  settings.targetResolution = 0;  // an empty work image
  EXPECT_EQ(AnalyseImage(settings, codex), kImageTooSmall);
  settings.targetResolution = 60000;  // 12000 x 12000: more work buffers than the analysis takes on
  EXPECT_EQ(AnalyseImage(settings, codex), kNoMemory);
  EXPECT_EQ(codex.Slot(0, 0).buffer, nullptr);
}

TEST(Finger7Analysis, WalkSumGuardsThePixels) {
  Image image = Gradient(120, 90);
  Codex codex;
  ExtractionSettings settings = SettingsFor(image, 'F');
  // The first hop of the walk is as long as pixel 0's value. This pins it to 30 so that the pixel
  // changed next is certain to be a sampled one; a change between samples would go unnoticed.
  ASSERT_EQ(image.pixels[0], 30);
  ++image.pixels[30];  // the walk's first sample: the sum grows by one
  EXPECT_EQ(ImageWalkSum(image.pixels.data(), static_cast<std::int64_t>(image.pixels.size())), settings.walkSum + 1);
  EXPECT_EQ(AnalyseImage(settings, codex), kWalkSumMismatch);
  settings.kind = 'T';  // kinds T and A do not check it
  EXPECT_EQ(AnalyseImage(settings, codex), 0);
  EXPECT_EQ(ImageWalkSum(nullptr, 100), 0);
  const std::uint8_t ones[300] = {1, 1, 1};
  EXPECT_EQ(ImageWalkSum(ones, 300), 1);  // hops to 1 (adds 1), then to 3 (adds 0), then steps over zeros
}

TEST(Finger7Analysis, ContrastStretchAndIdentity) {
  // Two grey levels 100 and 150: the stretch maps low..high onto 0..255.
  Image image{200, 200, std::vector<std::uint8_t>(200 * 200, 100)};
  // The width is even, so each row starts with 150 and pixels 0 and 1 show the two grey levels.
  for (std::size_t i = 0; i < image.pixels.size(); i += 2) image.pixels[i] = 150;
  Codex codex;
  ExtractionSettings settings = SettingsFor(image, 'F');
  ASSERT_EQ(AnalyseImage(settings, codex), 0);
  const HistogramTables& h = codex.histogram;
  EXPECT_LT(h.low, 100);
  EXPECT_GT(h.high, 150);
  EXPECT_GT(h.high - h.low, 16);
  EXPECT_FLOAT_EQ(codex.gain, 0.95f);
  const std::vector<std::uint8_t> work = WorkImage(codex);
  // Integer division rounds down. With a low of 90 and a high of 160, for example, 150 would
  // become 60 * 255 / 70 = 218 and 100 would become 36.
  EXPECT_EQ(work[0], (150 - h.low) * 255 / (h.high - h.low));
  EXPECT_EQ(work[1], (100 - h.low) * 255 / (h.high - h.low));

  const Image flat{100, 100, std::vector<std::uint8_t>(100 * 100, 90)};  // d <= 16
  // The settings are rebuilt because pointer, size and walk sum all belong to the previous image.
  // The codex is kept, so the checks below also show that the old low, high and gain are replaced.
  settings = SettingsFor(flat, 'F');
  ASSERT_EQ(AnalyseImage(settings, codex), 0);
  EXPECT_EQ(WorkImage(codex), flat.pixels);
  EXPECT_EQ(codex.histogram.low, 0);
  EXPECT_EQ(codex.histogram.high, 255);
  EXPECT_FLOAT_EQ(codex.gain, 1.0f);

  codex.keepUnfiltered = codex.raiseClip = 1;  // the mark-up request skips the stretch
  settings = SettingsFor(image, 'F');
  ASSERT_EQ(AnalyseImage(settings, codex), 0);
  EXPECT_EQ(WorkImage(codex), image.pixels);
}

TEST(Finger7Analysis, CopyCropsAndPlanesAreLaidOut) {
  const Image image = Gradient(502, 130);
  Codex codex;
  ExtractionSettings settings = SettingsFor(image, 'T');
  settings.kind = 'A';  // identity mapping, plain copy
  ASSERT_EQ(AnalyseImage(settings, codex), 0);
  ASSERT_EQ(codex.LevelWidth(0), 500);
  ASSERT_EQ(codex.LevelHeight(0), 128);
  const std::vector<std::uint8_t> work = WorkImage(codex);
  // Rows are compared one at a time because the strides differ, 502 in the source and 500 in the
  // work image. The last two columns and the last two rows are dropped.
  for (int y = 0; y < 128; ++y)
    ASSERT_EQ(0, std::memcmp(work.data() + y * 500, image.pixels.data() + y * 502, 500)) << "row " << y;
  for (int level = 1; level <= 3; ++level) {
    const std::uint8_t* full = codex.AcquireWorkBuffer(level, kKeyFull);
    const std::uint8_t* zero = codex.AcquireWorkBuffer(level, kKeyZero);
    const std::uint8_t* flags = codex.AcquireWorkBuffer(level, kKeyFlags);
    for (int i = 0; i < codex.LevelPixels(level); ++i) ASSERT_TRUE(full[i] == 255 && zero[i] == 0 && flags[i] == 0);
  }
}

TEST(Finger7Analysis, PoolTooSmallForTheAnalysisIsCodeMinusOne) {
  const Image image = Gradient(100, 100);
  Codex codex;
  ExtractionSettings settings = SettingsFor(image, 'F');
  // The three level-1 planes are the full, zero and flags planes that the layout test reads.
  const PoolSizes tight{1, 2, 3, 3, 0};  // level 1 needs three planes
  EXPECT_EQ(AnalyseImage(settings, codex, &tight), kNoMemory);
  // A failed analysis leaves no level sizes behind. The next call passes no pool sizes and is not
  // held to the tight ones.
  EXPECT_EQ(codex.LevelWidth(0), 0);
  EXPECT_EQ(AnalyseImage(settings, codex), 0);  // the extractor is usable again
}

TEST(Finger7Analysis, RotatedSamplesDependOnlyOnTheImage) {
  const Image image = Gradient(150, 110);
  ExtractionSettings settings = SettingsFor(image, 'A');
  settings.angle = 45;
  settings.targetResolution = 400;
  // One codex is used twice and the other once, so state carried over between runs and state tied
  // to one object would both show up as differing pixels.
  Codex first, second;
  ASSERT_EQ(AnalyseImage(settings, first), 0);
  const std::vector<std::uint8_t> once = WorkImage(first);
  ASSERT_EQ(AnalyseImage(settings, first), 0);
  EXPECT_EQ(WorkImage(first), once);  // the noise restarts with each analysis
  ASSERT_EQ(AnalyseImage(settings, second), 0);
  EXPECT_EQ(WorkImage(second), once);
  // The corners lie outside the rotated source: noise between 238 and 253.
  EXPECT_GE(once[0], 238);
  EXPECT_LE(once[0], 253);
  // The rotated width is 150 * cos 45 + 110 * sin 45, rounded to 106 + 78 = 184. Scaled by 400 /
  // 500 that is 147, and cut to a multiple of 4 it is 144.
  EXPECT_EQ(first.LevelWidth(0), 400 * (106 + 78) / 500 / 4 * 4);
}

}  // namespace
