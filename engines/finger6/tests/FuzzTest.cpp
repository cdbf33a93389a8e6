/*
 * Feeds mutated inputs to the engine's exported functions and accepts only a fixed set of return
 * codes. Each test opens a handle, then builds a well-formed input every round, mutates it and
 * passes it on in a heap block sized to match what the callee is told or may assume. All three
 * seed their generator from FINGER6_FUZZ_SEED, so a failing round number can be reached again with
 * the same seed and settings.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "Fylgor6T.h"
#include "FuzzMutation.h"
#include "TestBytes.h"
#include "finger7/Envelope.h"
#include "platform/testsupport.h"

namespace {

using finger6::test::PutU16;
using finger6::test::PutU32;

using finger6::test::Budget;
using finger6::test::Mutate;
using finger6::test::Setting;

// An 8-bit BMP of 1 to 40 pixels a side. Pixels start at 1078 = 14 (file header) + 40 (info
// header) + 256 x 4 (palette). Rows are padded to 4 bytes, so width 5 takes 8. Bytes not written
// below keep 0x80, palette and remaining header fields included.
std::string SmallBmp(std::mt19937& rng) {
  const std::int32_t width = 1 + std::int32_t(rng() % 40), height = 1 + std::int32_t(rng() % 40);
  const std::size_t stride = (std::size_t(width) + 3) / 4 * 4;
  std::string f(1078 + stride * std::size_t(height), '\x80');
  f[0] = 'B', f[1] = 'M';
  PutU32(f, 2, std::uint32_t(f.size()));
  PutU32(f, 10, 1078);
  PutU32(f, 14, 40);
  PutU32(f, 18, std::uint32_t(width));
  // A negative height marks rows stored top-down, so both row orders are covered.
  PutU32(f, 22, rng() % 2 ? std::uint32_t(height) : std::uint32_t(-height));
  PutU16(f, 26, 1);
  PutU16(f, 28, 8);
  return f;
}

TEST(Finger6Fuzz, MutatedBmpFilesThroughTheExport) {
  EngineHandle* h = nullptr;
  ASSERT_EQ(VU6Z_IREDinitSDK(&h), 0);
  platform::testsupport::TempDir dir;
  const std::string path = dir.path("f.bmp");
  std::mt19937 rng(unsigned(Setting("FINGER6_FUZZ_SEED", 1)));
  const std::vector<std::size_t> fields = {2, 10, 14, 18, 22, 26, 28, 30, 34, 38, 42, 46};
  const Budget budget(1000);  // a file write each, about 3 ms a round
  long round = 0;
  for (; budget.more(round); ++round) {
    std::string file = SmallBmp(rng);
    Mutate(file, rng, fields);
    platform::testsupport::writeFile(path, file);
    // About a third of the rounds offer 0 to 7999 bytes, which can be too few for the image. It is
    // set anew each round because the call gets a pointer to it.
    std::uint32_t capacity = std::uint32_t(rng() % 3 == 0 ? rng() % 8000 : 8000);
    // The block is as large as the stated capacity, so a write past that leaves the block;
    // capacity 0 still gets one byte.
    auto buffer = std::make_unique<std::uint8_t[]>(capacity ? capacity : 1);
    const std::int32_t code = VU6Z_IREDreadBmp(h, path.c_str(), &capacity, buffer.get());
    ASSERT_TRUE(code == 0 || code == -3) << "round " << round << " code " << code;
  }
  VU6Z_IREDcloseSDK(&h);
  std::printf("%ld BMP files\n", round);
}

TEST(Finger6Fuzz, MutatedEnvelopesInBuffersOfTheirFormatSize) {
  EngineHandle* h = nullptr;
  ASSERT_EQ(VU6Z_IREDinitSDK(&h), 0);
  std::mt19937 rng(unsigned(Setting("FINGER6_FUZZ_SEED", 1)));
  const std::vector<std::size_t> fields = {0, 2, 3, 4, 8, 12, 18, 26};
  // Called without a handle or buffer, this gives the byte size of format 0.
  const std::size_t size0 = std::size_t(VU6Z_IREDallocateTemplateFmt(nullptr, nullptr, 0));
  const Budget budget(100000);
  long round = 0;
  float score = 0;
  std::uint32_t scoreA = 0;
  std::int32_t scoreB = 0;
  for (; budget.more(round); ++round) {
    std::vector<std::uint8_t> t(100 + rng() % 400);
    for (auto& b : t) b = std::uint8_t(rng());
    // The first four bytes hold the template's own length, little-endian: 300 becomes 2C 01 00 00.
    // This has to precede the envelope, and the mutation comes last so that it can hit both.
    for (int i = 0; i < 4; ++i) t[std::size_t(i)] = std::uint8_t(t.size() >> (8 * i));
    finger7::PrependFG6Envelope(t, 6, int(rng() % 5));
    Mutate(t, rng, fields);
    // The caller's buffer is exactly the format's size; the template sits at its start.
    auto buffer = std::make_unique<std::uint8_t[]>(size0);
    // When the template is shorter than the format, the rest holds one random byte value instead
    // of zeros.
    std::fill(buffer.get(), buffer.get() + size0, std::uint8_t(rng()));
    // A template that has grown past the format's size is cut to fit the buffer.
    std::copy_n(t.begin(), std::min(t.size(), size0), buffer.get());
    const std::int32_t load = VU6Z_IREDloadTemplate(h, 0, buffer.get());
    // 12000: the minutia matcher refused the template, once it converts.
    ASSERT_TRUE(load == -4 || load == -3 || load == 12000) << "round " << round << " load " << load;
    const std::int32_t match = VU6Z_IREDmatch(h, buffer.get(), 0, buffer.get(), 0, &scoreA, &scoreB, &score);
    ASSERT_EQ(match, load) << "round " << round << ": the pair match answers as the loader";
    // These two calls must give the same fixed codes every round, whatever the load above
    // answered.
    ASSERT_EQ(VU6Z_IREDmatchEx(h, buffer.get(), 0, &scoreA, &scoreB, &score), -3) << "round " << round;
    ASSERT_EQ(VU6Z_IREDmatchTemplateIntegral(h, buffer.get()), -7);
  }
  std::printf("%ld envelopes\n", round);
  VU6Z_IREDcloseSDK(&h);
}

// Mutated DIB headers through the process export, each DIB in a heap block
// of exactly the bytes its (mutated) header describes when that is at most
// 3000 x 3000, else of the header and palette alone: nothing may be read
// past the block. FINGER6_DIB_FUZZ_ROUNDS widens it.
TEST(Finger6Fuzz, MutatedDibHeadersThroughProcess) {
  EngineHandle* h = nullptr;
  ASSERT_EQ(VU6Z_IREDinitSDK(&h), 0);
  std::mt19937 rng(unsigned(Setting("FINGER6_FUZZ_SEED", 1)));
  const std::vector<std::size_t> fields = {0, 4, 8, 12, 14, 16, 20, 24, 28, 32, 36};
  // Most DIBs run the whole extraction, about 25 ms each.
  const long rounds = Setting("FINGER6_DIB_FUZZ_ROUNDS", 150);
  std::vector<std::uint8_t> out(16408);
  long round = 0, extracted = 0;
  // Bounded by the round count alone; the time limit used by the other two tests doesn't apply
  // here.
  for (; round < rounds; ++round) {
    const std::int32_t w = 64 + std::int32_t(rng() % 200), ht = 64 + std::int32_t(rng() % 200);
    // 40 header bytes and 256 x 4 palette bytes; a DIB has no file header, so offsets are 14 lower
    // than in the BMP test.
    std::vector<std::uint8_t> head(1064, 0);
    const auto PutU32 = [](std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
      for (int i = 0; i < 4; ++i) b[at + i] = std::uint8_t(v >> (8 * i));
    };
    const auto PutU16 = [](std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
      b[at] = std::uint8_t(v);
      b[at + 1] = std::uint8_t(v >> 8);
    };
    PutU32(head, 0, 40);
    PutU32(head, 4, std::uint32_t(w));
    PutU32(head, 8, std::uint32_t(rng() % 2 ? ht : -ht));
    PutU16(head, 12, 1);
    PutU16(head, 14, 8);
    const std::uint32_t ppm = rng() % 4 == 0 ? std::uint32_t(rng() % 45000) : 13779;
    PutU32(head, 24, ppm);
    // In half the rounds the second resolution field repeats the first; otherwise it is 19685, so
    // the two axes may disagree.
    PutU32(head, 28, rng() % 2 ? ppm : 19685);
    for (int i = 0; i < 256; ++i) head[40 + 4 * i] = head[41 + 4 * i] = head[42 + 4 * i] = std::uint8_t(i);
    for (int m = 0, n = 1 + int(rng() % 3); m < n; ++m) {
      Mutate(head, rng, fields);
      // Undoes truncation and growth after each mutation, filling lost bytes with zeros, because
      // the code below reads fixed offsets and copies the whole header.
      head.resize(1064, 0);
    }
    // Reads the mutated size back, little-endian and signed. The top byte is widened to unsigned
    // before its shift into the sign bit, and the 64-bit result lets the height -2147483648 be
    // negated.
    const std::int64_t mw = std::int32_t(head[4] | head[5] << 8 | head[6] << 16 | std::uint32_t(head[7]) << 24);
    const std::int64_t mh = std::int32_t(head[8] | head[9] << 8 | head[10] << 16 | std::uint32_t(head[11]) << 24);
    const std::int64_t rows = mh < 0 ? -mh : mh, stride = (mw + 3) / 4 * 4;
    // The pixel area counts one byte per pixel, whatever bit depth the mutated header holds: width
    // 101 gives a stride of 104. Sizes outside 1 to 3000 get no pixel bytes at all.
    const bool whole = mw >= 1 && mw <= 3000 && rows >= 1 && rows <= 3000;
    const std::size_t size = 1064 + (whole ? std::size_t(stride * rows) : 0);
    auto dib = std::make_unique<std::uint8_t[]>(size);
    std::copy(head.begin(), head.end(), dib.get());
    // Stripes of 9 dark and 12 light bytes, running on through memory, so they shift from row to
    // row unless the stride is a multiple of 21.
    for (std::size_t i = 1064; i < size; ++i) dib[i] = std::uint8_t((i / 3) % 7 < 3 ? 40 : 210);
    std::uint32_t outSize = std::uint32_t(out.size());
    std::uint8_t quality = 0;
    const std::int32_t format = std::int32_t(rng() % 13);
    const std::int32_t code =
        FG6TprocessDIB(h, dib.get(), std::int32_t(mw), std::int32_t(mh), 500, 1, 0, format, out.data(), &outSize, &quality);
    ASSERT_TRUE(code == 0 || code == -3 || code == -8) << "round " << round << " code " << code;
    // Counts DIBs allocated with pixels, not calls that returned 0.
    extracted += whole ? 1 : 0;
  }
  VU6Z_IREDcloseSDK(&h);
  std::printf("%ld DIBs (%ld with their pixels)\n", round, extracted);
}

}  // namespace
