#include <gtest/gtest.h>

#include <vector>

#include "finger7/VuntaBody.h"
#include "wizard77/ImageAnalysis.h"
#include "wizard77/TemplateWriter.h"

namespace {

using namespace wizard77;
using finger7::FeatureRecord;

std::uint32_t U32(const std::uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24; }

// A codex analysed on a 64 x 64 image (8 x 8 quality cells) with eleven
// integrals, two minutiae and the sections the later stages would fill.
void Fill(Codex& codex, std::vector<std::uint8_t>& pixels) {
  pixels.assign(64 * 64, 0);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 7 % 251);
  ExtractionSettings settings;
  settings.width = settings.height = 64;
  settings.pixels = pixels.data();
  settings.walkSum = ImageWalkSum(pixels.data(), 64 * 64);
  settings.templateSize = 5;
  ASSERT_EQ(AnalyseImage(settings, codex), 0);
  for (int i = 0; i < 11; ++i) {
    FeatureRecord r;
    r.x = 3 * i + 1;
    r.y = 40 - i;
    r.b = {static_cast<std::uint8_t>(i % 2 ? 2 : 8), 0, 9, static_cast<std::uint8_t>(10 * i), 0, 0};
    codex.integrals.push_back(r);
  }
  FeatureRecord ending, bifurcation;
  ending.x = 10, ending.y = 12, ending.b = {1, 0, 60, 45, 0, 0};
  bifurcation.x = 50, bifurcation.y = 33, bifurcation.b = {0, 0, 40, 170, 0, 0};
  codex.minutiae = {ending, bifurcation};
  std::vector<std::uint8_t> classes(64);
  for (std::size_t i = 0; i < classes.size(); ++i) classes[i] = (i + 1) % 2;  // foreground first, a run per cell: the longest section
  codex.sections[4] = finger7::WriteQualityMapSection(8, 8, classes);
  const std::vector<std::vector<finger7::NeighbourEntry>> tables = {std::vector<finger7::NeighbourEntry>(9),
                                                                     std::vector<finger7::NeighbourEntry>(11)};
  codex.sections[5] = finger7::WriteNeighbourSection(2, tables);
  codex.sections[2] = {0x12, 0x34, 0x56};
}

TEST(Finger7TemplateWriter, PacksWritesAndDecodes) {
  Codex codex;
  std::vector<std::uint8_t> pixels;
  Fill(codex, pixels);
  EXPECT_EQ(codex.sections[4].size(), 64u + 5u);  // cells + 5 bytes in a buffer of that size
  std::int32_t size = 0;
  ASSERT_EQ(PackVuntaSections(codex, size), 0);
  EXPECT_EQ(codex.integralCount, 10);  // eleven integrals: ten are packed
  std::int32_t lengths = 0;
  for (std::int32_t length : codex.sectionLengths) lengths += length;
  EXPECT_EQ(size, 68 + lengths);
  EXPECT_EQ(codex.sectionLengths[3], 0);  // no stage fills section 181

  std::vector<std::uint8_t> part(static_cast<std::size_t>(size) + 10, 0xEE);
  EXPECT_EQ(WriteVuntaTemplate(codex, std::span(part).first(static_cast<std::size_t>(size) - 1)), kNoOutputBuffer);
  ASSERT_EQ(WriteVuntaTemplate(codex, part), size);
  EXPECT_EQ(part[static_cast<std::size_t>(size)], 0xEE);  // nothing written past the size
  part.resize(static_cast<std::size_t>(size));
  EXPECT_EQ(U32(part.data()), static_cast<std::uint32_t>(size));
  EXPECT_EQ(U32(part.data() + 63), static_cast<std::uint32_t>(size));
  EXPECT_EQ(U32(part.data() + 35), 67u);
  EXPECT_EQ(U32(part.data() + 51), U32(part.data() + 47));  // empty 181 shares 182's offset
  EXPECT_EQ(part[13], 'F');
  EXPECT_EQ(part[15], 20);
  EXPECT_EQ(part[17], 5);
  EXPECT_EQ(part[31] | part[32] << 8, 64);
  EXPECT_TRUE(codex.CheckChecksum(part));

  finger7::DecodedTemplate decoded;
  ASSERT_EQ(finger7::DecodeVuntaBody(part, decoded), 0);
  ASSERT_EQ(decoded.integrals.size(), 10u);
  for (std::size_t i = 0; i < 10; ++i) {
    EXPECT_EQ(decoded.integrals[i].x, codex.integrals[i].x) << i;
    EXPECT_EQ(decoded.integrals[i].y, codex.integrals[i].y) << i;
    EXPECT_EQ(decoded.integrals[i].b[0], codex.integrals[i].b[0]) << i;
    EXPECT_EQ(decoded.integrals[i].b[3], codex.integrals[i].b[3]) << i;
  }
  ASSERT_EQ(decoded.minutiae.size(), 2u);
  EXPECT_EQ(decoded.minutiae[1].record.x, 50);
  EXPECT_EQ(decoded.minutiae[1].record.b[3], 170);
  EXPECT_EQ(decoded.minutiae[0].slotCount, 9);
  ASSERT_EQ(decoded.qualityMap.size(), 64u);
}

TEST(Finger7TemplateWriter, EmptyListsAndSuppliedIntegrals) {
  Codex codex;
  std::int32_t size = 0;
  ASSERT_EQ(PackVuntaSections(codex, size), 0);
  EXPECT_EQ(codex.sectionLengths[0], 4);  // the width word alone
  EXPECT_EQ(codex.sectionLengths[1], 4);
  EXPECT_EQ(size, 68 + 8);

  FeatureRecord supplied;
  supplied.x = 7, supplied.y = 9, supplied.b = {2, 5, 6, 44, 1, 1};
  codex.integrals.resize(3);
  codex.markupIntegrals = {supplied};
  ASSERT_EQ(PackVuntaSections(codex, size), 0);
  ASSERT_EQ(codex.integrals.size(), 1u);
  EXPECT_EQ(codex.integrals[0].b, (std::array<std::uint8_t, 6>{2, 0, 0, 44, 0, 0}));  // x, y, b8, b11 only
}

}  // namespace
