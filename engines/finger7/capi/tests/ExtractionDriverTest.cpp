/*
 * Runs DIBs held in memory through ExtractionDriver and checks the result codes, the template
 * bytes and the state left behind. FormattedDib wraps synthetic pixels, BottomUp reverses their
 * rows, and RunDib calls the finger or palm entry and returns the buffer cut to the template's own
 * length, so comparing two buffers compares whole templates. The retry test replaces the analysis
 * step through the driver's constructor. The random test writes its DIBs by hand, so that header,
 * palette and buffer length can disagree.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <chrono>
#include <cstdlib>
#include <map>
#include <numbers>
#include <random>

#include "DriverTestSupport.h"
#include "finger7/ByteFields.h"
#include "finger7/DibPreparation.h"
#include "finger7/VuntaBody.h"
#include "wizard77/FeatureCompletion.h"

namespace {

using namespace finger7;
using Bytes = std::vector<std::uint8_t>;

using drivertest::SyntheticPrint;

// The size is a 40-byte header, a palette of 256 four-byte entries and rows padded to a multiple
// of 4 bytes: 320 x 360 gives 1,064 + 115,200 = 116,264 bytes.
Bytes FormattedDib(const Bytes& pixels, int width, int height, int dpi) {
  int size = 40 + 1024 + (width + 3) / 4 * 4 * height;
  Bytes dib(static_cast<std::size_t>(size));
  EXPECT_EQ(RqMformatDIB(pixels.data(), width, height, dpi, &size, dib.data()), 0);
  return dib;
}

// The same DIB with its rows stored bottom-up.
Bytes BottomUp(const Bytes& topDown) {
  Bytes out = topDown;
  // The top-down DIB stores its height as a negative number, so -360 becomes 360 rows, and the
  // positive value written back marks the rows as bottom-up. The width doubles as the stride,
  // which holds for multiples of 4 such as the 320 used here.
  const auto height = static_cast<std::int32_t>(ReadU32(topDown.data() + 8));
  const std::int32_t rows = -height, stride = static_cast<std::int32_t>(ReadU32(topDown.data() + 4));
  WriteU32(out.data() + 8, static_cast<std::uint32_t>(rows));
  FlipRows(rows, stride, topDown.data() + 1064, out.data() + 1064);
  return out;
}

// The buffer is empty after a failed run, so two equal buffers prove something only when one of
// them is known to hold a template.
struct DriverRun {
  std::int32_t result;
  Bytes buffer;
  std::int32_t pipeline;
};

DriverRun RunDib(ExtractionDriver& driver, const Bytes& dib, std::uint8_t pipeline = 1) {
  DriverRun run{0, Bytes(drivertest::kVuntaBufferBytes), -1};
  DriverInput input{pipeline, dib};
  // The pipeline starts at -1, so a 0 or 1 read afterwards was written by the driver.
  DriverOutput output{-1, run.buffer};
  run.result = pipeline == 1 ? driver.RunFinger(&input, &output) : driver.RunPalm(&input, &output);
  run.pipeline = output.pipeline;
  // The first four bytes of a template hold its total length; cutting there drops the unused tail
  // of the buffer.
  run.buffer.resize(run.result == 0 ? ReadU32(run.buffer.data()) : 0);
  return run;
}

TEST(Finger7ExtractionDriver, SyntheticPrintBecomesATemplateWithItsHeader) {
  const int width = 320, height = 360;
  const Bytes pixels = SyntheticPrint(width, height);
  ExtractionDriver driver;
  const DriverRun run = RunDib(driver, FormattedDib(pixels, width, height, 500));
  ASSERT_EQ(run.result, 0);
  // The header takes 21 bytes and the body follows. This check must stay ahead of the indexed
  // reads below, which reach byte 31, that is byte 10 of the body.
  ASSERT_GT(run.buffer.size(), 21u);
  EXPECT_EQ(run.pipeline, 1);
  EXPECT_EQ(run.buffer[4], 1);
  for (const int zero : {5, 6, 7, 8, 9, 10, 15, 16, 17, 18, 19, 20}) EXPECT_EQ(run.buffer[zero], 0) << "byte " << zero;
  EXPECT_EQ(run.buffer[14], run.buffer[31]);
  DecodedTemplate decoded;
  ASSERT_EQ(DecodeVuntaBody(std::span<const std::uint8_t>(run.buffer).subspan(21), decoded), 0);
  const auto count = static_cast<std::size_t>(ReadU16(run.buffer.data() + 11));
  EXPECT_EQ(decoded.minutiae.size(), count);
  EXPECT_GT(count, 0u);
  std::size_t sure = 0;
  // A minutia counts here when the top bit of b[2] is clear; header byte 13 has to hold the same
  // sum.
  for (const auto& m : decoded.minutiae) sure += (m.record.b[2] & 0x80) == 0;
  EXPECT_EQ(run.buffer[13], sure);

  // Row order, a second run on the same driver and a fresh driver agree.
  EXPECT_EQ(RunDib(driver, BottomUp(FormattedDib(pixels, width, height, 500))).buffer, run.buffer);
  ExtractionDriver second;
  EXPECT_EQ(RunDib(second, FormattedDib(pixels, width, height, 500)).buffer, run.buffer);
  // The palm pipeline reports its own pipeline value.
  const DriverRun palm = RunDib(driver, FormattedDib(pixels, width, height, 500), 0);
  EXPECT_EQ(palm.result, 0);
  EXPECT_EQ(palm.pipeline, 0);
}

TEST(Finger7ExtractionDriver, RefusalsOfInputAndPreparation) {
  ExtractionDriver driver;
  const Bytes pixels = SyntheticPrint(200, 200);
  Bytes buffer(drivertest::kVuntaBufferBytes);
  const Bytes dib = FormattedDib(pixels, 200, 200, 500);
  DriverInput input{1, dib};
  DriverOutput output{0, buffer};
  EXPECT_EQ(driver.RunFinger(nullptr, &output), kMissingEntry);
  EXPECT_EQ(driver.RunFinger(&input, nullptr), kMissingEntry);
  // An empty span is answered like a missing pointer, not like a buffer that is too small.
  DriverOutput noBuffer{0, {}};
  EXPECT_EQ(driver.RunFinger(&input, &noBuffer), kMissingEntry);
  // The template does not fit a 30-byte buffer.
  DriverOutput tiny{0, std::span<std::uint8_t>(buffer.data(), 30)};
  EXPECT_EQ(driver.RunFinger(&input, &tiny), kTemplateTooLarge);

  struct Case {
    const char* name;
    int width, height, dpi;
    std::int32_t result;
  };
  const Case cases[] = {
      {"99 dpi", 200, 200, 99, kResolutionOutOfRange},
      {"1,000 x 600 finger", 1000, 600, 500, kImageOutsideFrame},
      {"below the analysis minimum", 40, 40, 500, kAnalysisFailed},
  };
  for (const Case& c : cases) {
    const Bytes dib = FormattedDib(Bytes(static_cast<std::size_t>(c.width) * c.height, 128), c.width, c.height, c.dpi);
    EXPECT_EQ(RunDib(driver, dib).result, c.result) << c.name;
  }
  // A palm image of 1,000 x 600 fits its frame.
  const Bytes palm = FormattedDib(SyntheticPrint(1000, 600), 1000, 600, 500);
  EXPECT_EQ(RunDib(driver, palm, 0).result, 0);
}

TEST(Finger7ExtractionDriver, SaturatedBackgroundIsJitteredOnceAndRetried) {
  // The analysis never answers -4 itself; a stand-in does, to drive the retry.
  const int width = 240, height = 240;
  const Bytes pixels = SyntheticPrint(width, height, 0.3);
  const Bytes dib = FormattedDib(pixels, width, height, 500);
  struct Seen {
    int calls = 0;
    Bytes second;
    std::int16_t secondSum = 0;
  };
  // Builds an analysis that answers `first` on its first call and `second` afterwards. When
  // `second` is 0 the real analysis runs, because the driver needs a filled codex to write a
  // template. The function holds a reference to seen, so each Seen is declared before its driver
  // and outlives it.
  auto analysis = [](Seen& seen, std::int32_t first, std::int32_t second) {
    return [&seen, first, second](wizard77::ExtractionSettings& s, wizard77::Codex& codex) -> std::int32_t {
      if (++seen.calls == 1) return first;
      seen.second.assign(s.pixels, s.pixels + s.width * s.height);
      seen.secondSum = s.walkSum;
      return second == 0 ? wizard77::AnalyseImage(s, codex) : second;
    };
  };
  Seen retried;
  ExtractionDriver driver(false, analysis(retried, kSaturatedBackground, 0));
  ASSERT_EQ(RunDib(driver, dib).result, 0);
  EXPECT_EQ(retried.calls, 2);
  // The background (225) covers more than half: jittered from seed 1101.
  Bytes expected = pixels;
  // The expected image comes from the same function, so the test shows that the second call
  // receives the jittered pixels and a sum taken from them, not what the jitter should look like.
  EXPECT_TRUE(BreakUpBackground(expected));
  EXPECT_EQ(retried.second, expected);
  EXPECT_EQ(retried.secondSum, wizard77::ImageWalkSum(expected.data(), static_cast<std::int64_t>(expected.size())));

  Seen twice;
  // A second saturated answer ends the run after two calls; the retry is not repeated.
  ExtractionDriver failing(false, analysis(twice, kSaturatedBackground, kSaturatedBackground));
  EXPECT_EQ(RunDib(failing, dib).result, kNoFingerprint);
  EXPECT_EQ(twice.calls, 2);
  Seen other;
  ExtractionDriver otherFailure(false, analysis(other, -3, 0));
  EXPECT_EQ(RunDib(otherFailure, dib).result, kAnalysisFailed);
  EXPECT_EQ(other.calls, 1);
}

TEST(Finger7ExtractionDriver, StateIsReleasedUnlessKept) {
  const Bytes dib = FormattedDib(SyntheticPrint(240, 240), 240, 240, 500);
  ExtractionDriver driver;
  ASSERT_EQ(RunDib(driver, dib).result, 0);
  EXPECT_TRUE(driver.extractor().sections[wizard77::kForegroundSection].empty());
  // The flag takes effect on the next run, even on a driver that has already released its sections
  // once.
  driver.keepState = true;
  ASSERT_EQ(RunDib(driver, dib).result, 0);
  EXPECT_FALSE(driver.extractor().sections[wizard77::kForegroundSection].empty());
}

// Random DIBs (sizes 1..1,200, header fields, palettes, 90..1,100 dpi,
// noise, stripes, flat, short buffers) until the round count or the time
// runs out: only the driver's own codes, never -208. FINGER7_DRIVER_FUZZ_ROUNDS
// and FINGER7_DRIVER_FUZZ_SECONDS widen it.
TEST(Finger7ExtractionDriver, RandomDibsEndWithDriverCodes) {
  // Unset, non-numeric, zero and negative values all fall back to the default, since atoi gives 0
  // for text that is not a number.
  auto setting = [](const char* name, int otherwise) {
    const char* v = std::getenv(name);
    return v != nullptr && std::atoi(v) > 0 ? std::atoi(v) : otherwise;
  };
  const int rounds = setting("FINGER7_DRIVER_FUZZ_ROUNDS", 40);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(setting("FINGER7_DRIVER_FUZZ_SECONDS", 4));
  std::mt19937 rng(1101);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  // One driver serves all rounds, so whatever a refused DIB leaves behind meets the next one.
  ExtractionDriver driver(pick(0, 1) == 1);
  std::map<std::int32_t, int> seen;
  int round = 0;
  for (; round < rounds && std::chrono::steady_clock::now() < until; ++round) {
    const int width = pick(0, 9) == 0 ? pick(-3, 3) : pick(1, 1200);
    const int height = pick(0, 9) == 0 ? pick(-3, 3) : pick(1, 1200) * (pick(0, 1) ? 1 : -1);
    const int stride = (std::max(width, 0) + 3) / 4 * 4;
    const std::size_t rows = static_cast<std::size_t>(std::abs(height));
    std::size_t bytes = 1064 + static_cast<std::size_t>(stride) * rows;
    // About one buffer in ten is cut to at most 4,000 bytes while its header still describes the
    // full image.
    if (pick(0, 9) == 0) bytes = static_cast<std::size_t>(pick(0, static_cast<int>(std::min<std::size_t>(bytes, 4000))));
    Bytes dib(bytes);
    const int dpi = pick(90, 1100);
    // Pixels per metre: 500 dpi / 0.0254 gives 19,685. About one round in six takes an unrelated
    // value instead.
    const auto ppm = static_cast<std::uint32_t>(std::lround(pick(0, 5) == 0 ? pick(0, 100000) : dpi / 0.0254));
    if (bytes >= 40) {
      WriteU32(dib.data(), 40);
      WriteU32(dib.data() + 4, static_cast<std::uint32_t>(width));
      WriteU32(dib.data() + 8, static_cast<std::uint32_t>(height));
      WriteU16(dib.data() + 12, pick(0, 15) == 0 ? pick(0, 3) : 1);
      WriteU16(dib.data() + 14, pick(0, 15) == 0 ? pick(0, 32) : 8);
      WriteU32(dib.data() + 16, pick(0, 15) == 0 ? pick(0, 3) : 0);
      WriteU32(dib.data() + 24, ppm);
      WriteU32(dib.data() + 28, pick(0, 7) == 0 ? ppm + pick(0, 4000) : ppm);
      WriteU32(dib.data() + 32, pick(0, 7) == 0 ? pick(0, 300) : 256 * pick(0, 1));
    }
    const int paletteKind = pick(0, 2), content = pick(0, 3), period = pick(3, 20);
    // The four bytes of a palette entry share its index, so kind 0 is a plain grey ramp, kind 1 an
    // inverted one and kind 2 noise.
    for (std::size_t i = 40; i < std::min<std::size_t>(bytes, 1064); ++i) {
      const auto entry = static_cast<std::uint8_t>((i - 40) / 4);
      dib[i] = paletteKind == 0 ? entry : paletteKind == 1 ? static_cast<std::uint8_t>(255 - entry) : static_cast<std::uint8_t>(rng());
    }
    for (std::size_t i = 1064; i < bytes; ++i) {
      const std::size_t x = (i - 1064) % static_cast<std::size_t>(std::max(stride, 1));
      dib[i] = content == 0   ? static_cast<std::uint8_t>(rng())
               : content == 1 ? static_cast<std::uint8_t>(x / static_cast<std::size_t>(period) % 2 ? 40 : 210)
               : content == 2 ? std::uint8_t{230}
                              : static_cast<std::uint8_t>(128 + 90 * std::sin((i - 1064) * 0.7 / period));
    }
    Bytes buffer(drivertest::kVuntaBufferBytes);
    DriverInput input{static_cast<std::uint8_t>(pick(0, 1)), dib};
    DriverOutput output{0, buffer};
    const std::int32_t result = input.pipeline == 1 ? driver.RunFinger(&input, &output) : driver.RunPalm(&input, &output);
    ++seen[result];
    const bool known = result == 0 || result == kUnsupportedDib || result == kImageOutsideFrame ||
                       result == kResolutionOutOfRange || result == kNoFingerprint || result == kAnalysisFailed ||
                       result == kMissingEntry || result == kTemplateTooLarge;
    EXPECT_TRUE(known) << "round " << round << ": " << width << " x " << height << ", " << bytes << " bytes -> "
                       << result;
  }
  std::string summary;
  for (const auto& [code, n] : seen) summary += " " + std::to_string(code) + ":" + std::to_string(n);
  std::cout << round << " random DIBs, results" << summary << "\n";
  // Without this, a deadline that passed before the first round would let the test succeed with
  // nothing run.
  EXPECT_GE(round, 1);
}

}  // namespace
