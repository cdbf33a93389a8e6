/*
 * Checks how a feature cut from an image is laid out in memory and in its stream, and which
 * settings and streams are refused. Settings build a patch, the patch cuts a gallery or probe
 * feature out of a synthetic face, streamOf writes it, and the stream constructor reads it back.
 * Reading needs the same patch and the same probe flag as writing, because the block sizes follow
 * from them. Refusals arrive as thrown texts, which thrownText returns as a string, with "(nothing
 * thrown)" when the call went through. The texture measure is tested apart, on small images whose
 * results can be worked out by hand.
 */
#include "RecognitionTestSupport.h"
#include "recognition/Feature.h"
#include "recognition/PatchDescription.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace RD;
using rctest::patchSettings;
using rctest::randomImage;
using rctest::thrownText;
using rctest::TwoOutputs;

namespace {

std::string streamOf(const CFeature& f) {
  std::ostringstream out;
  f.write(out);
  return out.str();
}

// Reads a feature from exactly these bytes and expects the reader to count left down to 0, so a
// reader that stops early fails even if its blocks look right.
CFeature readBack(const std::string& bytes, const CPatchDescription& patch, bool probe) {
  std::istringstream in(bytes);
  int64_t left = static_cast<int64_t>(bytes.size());
  CFeature f(in, left, &patch, probe);
  EXPECT_EQ(left, 0);
  return f;
}

// Compares sizes before pixels, so std::equal never runs past the end of a smaller block.
bool sameBlocks(const CFeature& a, const CFeature& b) {
  if (a.blocks.size() != b.blocks.size()) return false;
  for (size_t k = 0; k < a.blocks.size(); ++k) {
    const CBlockImage &x = a.blocks[k], &y = b.blocks[k];
    if (x.width() != y.width() || x.height() != y.height() || !std::equal(x.data(), x.data() + x.count(), y.data()))
      return false;
  }
  return true;
}

}  // namespace

TEST(PatchFeatureTest, BlockLayoutsAndStreamSizes) {
  const BImage<float> face = randomImage(96, 120, 21);
  TwoOutputs two(nullptr);
  struct Case {
    int width, margin, bits;
    bool twoBit;
    float textureWeight;
    bool transform;
    std::vector<std::pair<int, int>> gallery, probe;  // block sizes in memory
    size_t galleryStream, probeStream;
  };
  // Stream sizes are 4 bytes of block count plus the payload. A 16 pixel patch with margin 4 at
  // two bits stores 16 * 2 / 8 = 4 bytes in each of 16 gallery rows, 64 in all. Its probe covers
  // 16 + 2 * 4 = 24 pixels and stays one byte per pixel in memory, but is packed to 6 bytes per
  // row in the stream. A probe's texture map has one value per shift: margin 2 gives 5 x 5.
  const Case cases[] = {
      {24, 4, 8, false, 0, false, {{24, 24}}, {{32, 32}}, 4 + 576, 4 + 1024},
      {16, 4, 8, true, 0, false, {{4, 16}}, {{24, 24}}, 4 + 64, 4 + 6 * 24},
      {16, 4, 4, false, 0, false, {{8, 16}}, {{24, 24}}, 4 + 128, 4 + 12 * 24},
      {16, 4, 1, false, 0, false, {{2, 16}}, {{24, 24}}, 4 + 32, 4 + 3 * 24},
      {16, 2, 8, false, 40, true, {{16, 16}, {16, 16}, {1, 1}, {1, 1}}, {{20, 20}, {20, 20}, {5, 5}, {5, 5}},
       4 + 2 * 256 + 2, 4 + 2 * 400 + 2 * 25},
      // One output with texture maps: the map follows the feature block as it is.
      {8, 4, 8, false, 40, false, {{8, 8}, {1, 1}}, {{16, 16}, {9, 9}}, 4 + 64 + 1, 4 + 256 + 81},
      {16, 4, 8, true, 40, false, {{4, 16}, {1, 1}}, {{24, 24}, {9, 9}}, 4 + 64 + 1, 4 + 144 + 81},
  };
  for (const Case& c : cases) {
    CPatchSettings s = patchSettings(c.width, c.width, c.margin, c.margin, 1);
    s.bits = c.bits;
    s.twoBit = c.twoBit;
    // The cut starts at the image centre plus the offset minus the margin, so half the width to
    // the left centres the patch horizontally.
    s.offsetX = -c.width / 2;
    CPatchDescription patch(s);
    patch.textureWeight = c.textureWeight;
    if (c.transform) patch.setTransformator(&two);
    for (bool probe : {false, true}) {
      const CFeature f(face, &patch, probe, 1, 0);
      const auto& sizes = probe ? c.probe : c.gallery;
      ASSERT_EQ(f.blocks.size(), sizes.size()) << c.width << " " << c.bits << " probe " << probe;
      for (size_t k = 0; k < sizes.size(); ++k) {
        EXPECT_EQ(f.blocks[k].width(), sizes[k].first) << c.width << " " << c.bits << " block " << k;
        EXPECT_EQ(f.blocks[k].height(), sizes[k].second);
      }
      const std::string bytes = streamOf(f);
      EXPECT_EQ(bytes.size(), probe ? c.probeStream : c.galleryStream) << c.width << " " << c.bits;
      // Probes at fewer than 8 bits are packed when written, so this also checks that reading
      // rebuilds the unpacked form held in memory.
      EXPECT_TRUE(sameBlocks(readBack(bytes, patch, probe), f)) << c.width << " " << c.bits << " probe " << probe;
    }
  }
}

TEST(PatchFeatureTest, TwoBitProbeStreamHoldsPackedRows) {
  // Row of 24 pixels: 24 sliding bytes in memory, 6 packed bytes in the stream.
  BImage<float> face(40, 40);
  // The wanted two-bit value sits in the top two bits, and the added 5 lies below them and must be
  // dropped: value 2 becomes 2 * 64 + 5 = 133, and 133 / 64 gives 2 again.
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) face.set(x, y, static_cast<float>(((x * 7 + y * 3) % 4) * 64 + 5));
  CPatchSettings s = patchSettings(16, 8, 4, 2, 1);
  s.twoBit = true;
  CPatchDescription patch(s);
  const CFeature probe(face, &patch, true, 1, 0);
  const std::string bytes = streamOf(probe);
  // Cut starts at (40/2 - 4, 40/2 - 2) = (16, 18).
  auto value = [&](int x, int y) { return ((x + 16) * 7 + (y + 18) * 3) % 4; };
  // Byte 4 is the first after the block count. The first four pixels have the values 2, 1, 0, 3,
  // which pack to 128 + 16 + 0 + 3 = 147, leftmost pixel in the highest bits.
  EXPECT_EQ(static_cast<uint8_t>(bytes[4]), value(0, 0) << 6 | value(1, 0) << 4 | value(2, 0) << 2 | value(3, 0));
  // In memory the byte at x packs the pixels x to x + 3, so neighbouring bytes overlap by three
  // pixels. At x = 1 the values 1, 0, 3, 2 give 64 + 0 + 12 + 2 = 78.
  EXPECT_EQ(probe.blocks[0].at(1, 0), value(1, 0) << 6 | value(2, 0) << 4 | value(3, 0) << 2 | value(4, 0));
  EXPECT_EQ(probe.blocks[0].at(23, 0), value(23, 0));  // the last three bytes keep single values
}

TEST(PatchFeatureTest, ExtractionFailures) {
  const BImage<float> face = randomImage(40, 40, 2);
  // A width of 20 packs evenly into 5 bytes, yet it is not among the widths the two-bit form
  // accepts.
  CPatchSettings s = patchSettings(20, 8, 2, 2, 1);
  s.twoBit = true;
  CPatchDescription twoBit(s);
  EXPECT_EQ(thrownText([&] { CFeature(face, &twoBit, false, 1, 0); }), "Works only with widths (8,12,16,24)\n");
  CPatchSettings outside = patchSettings(8, 8, 2, 2, 1);
  // The cut would start at 20 + 15 - 2 = 33 and span 8 + 2 * 2 = 12 pixels, ending at 45 in an
  // image 40 wide.
  outside.offsetX = 15;
  CPatchDescription far(outside);
  EXPECT_EQ(thrownText([&] { CFeature(face, &far, true, 1, 0); }), "Wrong dimension in featurecutter\n");
  CPatchSettings odd = patchSettings(8, 8, 2, 2, 1);
  odd.bits = 3;
  CPatchDescription three(odd);
  EXPECT_NE(thrownText([&] { CFeature(face, &three, true, 1, 0); }), "(nothing thrown)");
}

TEST(PatchFeatureTest, TextureOfWindows) {
  BImage<float> flat(10, 10);
  flat.fill(77.0f);
  EXPECT_EQ(windowTexture(flat, 0, 0, 10, 10), 0);
  // A checkerboard 0/255: every interior pixel differs from 4 neighbours by 255.
  BImage<float> board(4, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) board.set(x, y, (x + y) % 2 ? 255.0f : 0.0f);
  // s = 4 pixels * 4 * 255 = 4080; 4080 / 16 * 0.5 = 127.5 -> 127.
  EXPECT_EQ(windowTexture(board, 0, 0, 4, 4), 127);
  // A 3 x 3 window of extreme contrast: 8 * 255 / 9 * 0.5 = 113; at 2 x 3 no interior pixel: 0.
  BImage<float> spike(3, 3);
  spike.fill(0.0f);
  spike.set(1, 1, 255.0f);
  EXPECT_EQ(windowTexture(spike, 0, 0, 3, 3), 113);
  EXPECT_EQ(windowTexture(spike, 0, 0, 2, 3), 0);
  // Values above 255 wrap.
  spike.set(1, 1, 1000.0f);
  // 8000 / 9 * 0.5 is 444.4, cut to 444, and 444 - 256 leaves 188 in a byte.
  EXPECT_EQ(windowTexture(spike, 0, 0, 3, 3), static_cast<uint8_t>(static_cast<int>(8000.0f / 9.0f * 0.5f)));
}

TEST(PatchFeatureTest, DamagedStreamsAreRefused) {
  const BImage<float> face = randomImage(64, 64, 8);
  TwoOutputs two(nullptr);
  CPatchSettings s = patchSettings(16, 16, 4, 4, 1);
  s.twoBit = true;
  CPatchDescription patch(s);
  patch.textureWeight = 40;
  patch.setTransformator(&two);
  for (bool probe : {false, true}) {
    const std::string bytes = streamOf(CFeature(face, &patch, probe, 1, 0));
    // The stream still holds all the bytes and only the announced length is short, so the refusal
    // has to come from checking left, not from reaching the end of the stream. A refused read must
    // also leave left as it was.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
      std::istringstream in(bytes);
      int64_t left = static_cast<int64_t>(cut);
      EXPECT_NE(thrownText([&] { CFeature(in, left, &patch, probe); }), "(nothing thrown)") << cut;
      EXPECT_EQ(left, static_cast<int64_t>(cut));
    }
    // The patch has two outputs with a texture map each, so the right count is 4. A negative
    // count, one block too many and the largest 32-bit value must all be refused.
    for (int32_t count : {-1, 5, 0x7FFFFFFF}) {
      std::string bad = bytes;
      std::memcpy(bad.data(), &count, 4);
      std::istringstream in(bad);
      int64_t left = static_cast<int64_t>(bad.size());
      EXPECT_NE(thrownText([&] { CFeature(in, left, &patch, probe); }), "(nothing thrown)") << count;
    }
  }
}
