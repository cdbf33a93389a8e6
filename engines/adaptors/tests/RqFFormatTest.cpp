// Sizes, flavours, packed pairs and checksums of RqF templates.
#include <gtest/gtest.h>

#include "VuntaFixture.h"
#include "rqf/RqFFormat.h"

namespace {

using namespace rqf;

// A count of 0 or less asks for the flavour's limit, so flavour 0 gives 3808 for 0 just as flavour
// 9 does for 250. Flavours with 45 samples need 45 times the one-sample probe: 45 * 3808 = 171360.
// Flavours without a size give 0.
TEST(RqFFormat, SizesByFlavourAndCount) {
  struct Case {
    int flavor, n, probe, gallery;
  } cases[] = {
      {0, 0, 3808, 3072},     {1, -3, 3808, 3072},    {9, 250, 3808, 3072},   {2, 0, 171360, 3072},
      {6, 250, 171360, 3072}, {12, 0, 171360, 3072},  {7, 0, 1413360, 31408}, {7, 2550, 1413360, 31408},
      {0, 1, 816, 80},        {2, 10, 45 * 928, 192}, {8, 10, 0, 0},          {13, 10, 0, 0},
      {-1, 10, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "flavour " << c.flavor << " n " << c.n);
    EXPECT_EQ(GetProbeTemplateSize(c.flavor, c.n), c.probe);
    EXPECT_EQ(GetGalleryTemplateSize(c.flavor, c.n), c.gallery);
  }
}

TEST(RqFFormat, FlavourTolerancesAndSamples) {
  struct Case {
    int flavor, result, narrow, wide, samples;
  } cases[] = {{0, 0, 16, 16, 1},   {1, 0, 16, 16, 1},  {9, 0, 16, 16, 1},  {2, 0, 16, 16, 45},
               {10, 0, 16, 16, 45}, {3, 0, 18, 32, 45}, {6, 0, 18, 32, 45}, {12, 0, 18, 32, 45},
               {7, 0, 12, 36, 45},  {8, -1, 16, 16, 1}, {13, -1, 16, 16, 1}};
  for (const Case& c : cases) {
    // Starting from 0 shows that the values are written even when the call returns -1: flavours 8
    // and 13 still give 16, 16 and 1.
    int narrow = 0, wide = 0, samples = 0;
    EXPECT_EQ(AngThresholdsAndPreRotSamplesFromFlavor(c.flavor, narrow, wide, samples), c.result) << c.flavor;
    EXPECT_EQ(narrow, c.narrow) << c.flavor;
    EXPECT_EQ(wide, c.wide) << c.flavor;
    EXPECT_EQ(samples, c.samples) << c.flavor;
  }
  EXPECT_EQ(GetMinutiaLimitForFlavor(7), 2550);
  EXPECT_EQ(GetMinutiaLimitForFlavor(0), 250);
  // Flavour 8 has a limit although both of its sizes are 0.
  EXPECT_EQ(GetMinutiaLimitForFlavor(8), 250);
}

// The first two bytes hold the upper eight bits of each value; the third holds the low four bits
// of the second value above those of the first, so 0x123 and 0xABC end in 0xC3.
TEST(RqFFormat, PackedPairKeepsTwelveBitsEach) {
  std::uint8_t p[3];
  PackPair(p, 0x123, 0xABC);
  EXPECT_EQ(p[0], 0x12);
  EXPECT_EQ(p[1], 0xAB);
  EXPECT_EQ(p[2], 0xC3);
  int a = 0, b = 0;
  UnpackPair(p, a, b);
  EXPECT_EQ(a, 0x123);
  EXPECT_EQ(b, 0xABC);
  // Values outside 0..4095 keep their low twelve bits: 4101 comes back as 5 and -1 as 4095.
  PackPair(p, 4096 + 5, -1);
  UnpackPair(p, a, b);
  EXPECT_EQ(a, 5);
  EXPECT_EQ(b, 4095);
}

// 13 x each unaligned little-endian word from byte 2, mod 255; the version
// and checksum bytes and the last two bytes stay outside.
TEST(RqFFormat, ChecksumCoversTheWordsTheHeaderStates) {
  std::vector<std::uint8_t> t(64, 0);
  // The sum wraps at 32 bits before the remainder is taken; a wider sum could give another
  // checksum.
  const auto sum = [&](const std::vector<std::uint8_t>& b, int words) {
    std::uint32_t s = 0;
    for (int i = 0; i < words; ++i)
      s += 13u * (std::uint32_t(b[2 + 4 * i]) | std::uint32_t(b[3 + 4 * i]) << 8 | std::uint32_t(b[4 + 4 * i]) << 16 |
                  std::uint32_t(b[5 + 4 * i]) << 24);
    return std::uint8_t(s % 255);
  };
  for (int i = 4; i < 64; ++i) t[std::size_t(i)] = std::uint8_t(i * 37);
  t[2] = 1, t[3] = 0, t[31] = 8;  // one minutia, pad 8: 64 bytes
  // 62 / 4 gives 15 whole words, bytes 2 to 61 of the 64.
  EXPECT_EQ(CalculateGalleryChecksum(t.data()), sum(t, (8 + 12 + 42) / 4));
  std::vector<std::uint8_t> changed = t;
  changed[0] ^= 0xFF, changed[1] ^= 0xFF, changed[62] ^= 0xFF, changed[63] ^= 0xFF;
  EXPECT_EQ(CalculateGalleryChecksum(changed.data()), CalculateGalleryChecksum(t.data()));
  // Byte 61 is the last one covered, so a single changed bit there must show.
  changed[61] ^= 0x40;
  EXPECT_NE(CalculateGalleryChecksum(changed.data()), CalculateGalleryChecksum(t.data()));

  std::vector<std::uint8_t> s(800, 0);
  for (std::size_t i = 2; i < s.size(); ++i) s[i] = std::uint8_t(i * 131 + 7);
  s[2] = 1, s[3] = 0, s[31] = 8;
  // 798 / 4 gives 199 words, which end at byte 797 of 800.
  EXPECT_EQ(CalculateProbeChecksum(s.data()), sum(s, (8 + 12 + 778) / 4));
}

}  // namespace

namespace {

// Pad, neighbour offset and used size of a gallery and of a one-sample probe.
TEST(RqFFormat, LayoutOfSmallAndFullTemplates) {
  // The pad brings the neighbour offset to a multiple of 16: a gallery of 3 reaches 48 without
  // one, a gallery of 250 goes from 1036 to 1040.
  struct Case {
    int n, galleryPad, galleryNeighbours, gallerySize, probePad, probeNeighbours, probeSize;
  } cases[] = {{0, 12, 48, 56, 12, 784, 792},
               {1, 8, 48, 64, 8, 784, 800},
               {3, 0, 48, 80, 0, 784, 816},
               {250, 4, 1040, 3048, 4, 1776, 3784}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    EXPECT_EQ(rqf::NeighbourPad(rqf::kGalleryHeaderSize + 4 * c.n), c.galleryPad);
    EXPECT_EQ(rqf::kGalleryHeaderSize + 4 * c.n + c.galleryPad, c.galleryNeighbours);
    EXPECT_EQ(44 + 12 * c.n + c.galleryPad, c.gallerySize);
    EXPECT_EQ(rqf::NeighbourPad(rqf::kProbeHeaderSize + 4 * c.n), c.probePad);
    EXPECT_EQ(rqf::kProbeHeaderSize + 4 * c.n + c.probePad, c.probeNeighbours);
    EXPECT_EQ(780 + 12 * c.n + c.probePad, c.probeSize);
    // Count 0 is left out because the size functions take it as the full limit.
    if (c.n >= 1) {
      EXPECT_LE(c.gallerySize, rqf::GetGalleryTemplateSize(0, c.n));
      EXPECT_LE(c.probeSize, rqf::GetProbeTemplateSize(0, c.n));
    }
  }
  EXPECT_EQ(rqf::GetGalleryTemplateSize(0, 250), rqf::GetGalleryTemplateSize(0, 0));
  EXPECT_EQ(rqf::GetProbeTemplateSize(0, 250), rqf::GetProbeTemplateSize(0, 0));
}

}  // namespace
