// Stage 22 and the whole skeleton chain on a drawn print: thinning,
// minutiae, neighbourhoods, the move to 500 ppi and the block mask, packed
// into a template body and read back by the decoder.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "DrawnPrints.h"
#include "finger6/extract/OutputStage.h"
#include "finger6/extract/TemplateDecoder.h"

namespace finger6 {
namespace {

TEST(Finger6OutputStage, DrawnPrintToTemplateBody) {
  const test::Picture pic;
  for (int angle : {0, 30}) {
    Codex codex;
    std::vector<std::uint8_t> flat;
    test::PrepareDrawn(codex, flat, pic, angle);
    codex.width500 = 456, codex.height500 = 456;  // 320 at 350 ppi
    // A ridge distance the body can hold (9 px: 3..12 px is its range).
    std::fill_n(codex.FindWorkBuffer(1, WorkKey::RidgeDistance), codex.level(1).pixels, (9 - 3) * 8);
    RunOutputStage(codex);
    ASSERT_EQ(codex.level(0).width, 456);
    ASSERT_GT(codex.minutiaCount, 10);
    const std::vector<std::uint8_t>& mask = codex.blockMaskSection;
    ASSERT_GE(mask.size(), 4u);
    EXPECT_EQ(mask[0] | mask[1] << 8, 57);
    EXPECT_EQ(mask[2] | mask[3] << 8, 57);

    TemplateSections t = CollectTemplateSections(codex, 320, 320);
    const std::uint32_t total = PackTemplateSections(t);
    std::vector<std::uint8_t> body(16408 - 40);
    WriteTemplate(t, body);
    DecodedTemplate d(kMatcherMinutiae);
    std::vector<std::uint8_t> cells(10000);
    ASSERT_EQ(DecodeTemplateBodyAll(d, cells, std::span(body).first(total), kDecodeDistances | kDecodeNeighbourEntries), 0);
    ASSERT_EQ(d.minutiaCount, std::size_t(codex.minutiaCount));
    ASSERT_EQ(d.maskWidth, 57);
    // Minutiae inside the block mask (the finger area is 24..295 at 350 ppi).
    int inside = 0, insideArea = 0;
    for (std::size_t i = 0; i < d.minutiaCount; ++i) {
      const DecodedMinutia& m = d.minutiae[i];
      inside += cells[std::size_t(m.y / 8) * 57 + std::size_t(m.x / 8)] == kCellInside;
      insideArea += m.x >= 34 && m.x < 423 && m.y >= 34 && m.y < 423;
    }
    EXPECT_EQ(insideArea, int(d.minutiaCount));
    EXPECT_GE(inside * 100, int(d.minutiaCount) * 95) << inside << " of " << d.minutiaCount;
    // Blocks well inside the area are inside, blocks at the image edge outside.
    EXPECT_EQ(cells[28 * 57 + 28], kCellInside);
    EXPECT_EQ(cells[0], kCellOutside);
    EXPECT_EQ(cells[56 * 57 + 56], kCellOutside);
  }
}

// The chain from thinning to the packed body, one Codex per thread.
std::vector<std::uint8_t> DrawnBody(int angle) {
  const test::Picture pic;
  Codex codex;
  std::vector<std::uint8_t> flat;
  test::PrepareDrawn(codex, flat, pic, angle);
  codex.width500 = 456, codex.height500 = 456;
  std::fill_n(codex.FindWorkBuffer(1, WorkKey::RidgeDistance), codex.level(1).pixels, (9 - 3) * 8);
  RunOutputStage(codex);
  TemplateSections t = CollectTemplateSections(codex, 320, 320);
  std::vector<std::uint8_t> body(PackTemplateSections(t));
  WriteTemplate(t, body);
  return body;
}

TEST(Finger6OutputStage, SameBytesOnEightHandlesAtOnce) {
  const std::vector<std::uint8_t> one = DrawnBody(30);
  std::vector<std::vector<std::uint8_t>> bodies(8);
  std::vector<std::thread> threads;
  for (std::size_t k = 0; k < bodies.size(); ++k) threads.emplace_back([&bodies, k] { bodies[k] = DrawnBody(30); });
  for (std::thread& t : threads) t.join();
  for (const auto& b : bodies) EXPECT_EQ(b, one);
}

TEST(Finger6OutputStage, WithoutFullExtractionTheWorkPyramidStays) {
  const test::Picture pic;
  Codex codex;
  std::vector<std::uint8_t> flat;
  test::PrepareDrawn(codex, flat, pic, 0);
  codex.fullExtraction = 0;
  RunOutputStage(codex);
  EXPECT_EQ(codex.level(0).width, 320);
  EXPECT_TRUE(codex.neighbourSection.empty());
  EXPECT_EQ(codex.blockMaskSection[0], 40);  // level 3 of 320
}

}  // namespace
}  // namespace finger6
