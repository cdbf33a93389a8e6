// Stage 21 on the drawn prints: the path order, the neighbourhood section
// read back by the template decoder, the neighbours it names and the
// scaling to 500 ppi.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "DrawnPrints.h"
#include "finger6/extract/BlockMaskSection.h"
#include "finger6/extract/MinutiaStage.h"
#include "finger6/extract/NeighbourStage.h"
#include "finger6/extract/TemplateDecoder.h"

namespace finger6 {
namespace {

std::vector<std::uint8_t> Records(const std::vector<std::array<int, 2>>& points) {
  std::vector<std::uint8_t> r(points.size() * 14, 0);
  for (std::size_t i = 0; i < points.size(); ++i) {
    r[14 * i] = std::uint8_t(points[i][0]), r[14 * i + 1] = std::uint8_t(points[i][0] >> 8);
    r[14 * i + 4] = std::uint8_t(points[i][1]);
    r[14 * i + 12] = std::uint8_t(i);  // the original index rides along
  }
  return r;
}

TEST(Finger6NeighbourStage, PathOrderAndNearest) {
  // Points along a line, shuffled: the order walks the line from point 0.
  std::vector<std::uint8_t> r = Records({{100, 10}, {300, 10}, {120, 10}, {200, 10}, {140, 10}, {110, 10}});
  OrderMinutiae(r.data(), 6);
  std::vector<int> order;
  for (int i = 0; i < 6; ++i) order.push_back(r[14 * i + 12]);
  EXPECT_EQ(order, (std::vector<int>{0, 5, 2, 4, 3, 1}));
  EXPECT_EQ(NearestMinutia(r.data(), 6, 205, 12, -1), 4);  // (200, 10) is 5th now
  EXPECT_EQ(NearestMinutia(r.data(), 6, 205, 12, 1), 1);
  EXPECT_EQ(NearestMinutia(r.data(), 6, 205, 12, 7), -1);
  // Past 128 records an id names every 128th: the nearest of them.
  std::vector<std::array<int, 2>> row;
  for (int i = 0; i < 300; ++i) row.push_back({3 * i, 10});
  const std::vector<std::uint8_t> many = Records(row);
  EXPECT_EQ(NearestMinutia(many.data(), 300, 3 * 262, 10, 5), 261);
  EXPECT_EQ(NearestMinutia(many.data(), 300, 0, 10, 5), 5);
  EXPECT_EQ(NearestMinutia(many.data(), 300, 3 * 262, 10, -1), 262);
  EXPECT_EQ(NearestMinutia(many.data(), 300, 3 * 262, 10, 200), -1);
  EXPECT_EQ(RadiusFromDirection(0, 10), 10);
  EXPECT_EQ(RadiusFromDirection(45, 10), 7);
  EXPECT_EQ(RadiusFromDirection(135, 12), 8);
}

TEST(Finger6NeighbourStage, SectionOfTheDrawnPrint) {
  const test::Picture pic;
  Codex codex;
  std::vector<std::uint8_t> flat;
  test::PrepareDrawn(codex, flat, pic, 0);
  RunMinutiaStage(codex);
  const int n = codex.minutiaCount;
  ASSERT_GT(n, 10);
  const std::uint8_t* r = codex.FindWorkBuffer(1, WorkKey::MinutiaRecords);
  std::vector<std::array<int, 2>> before;
  for (int i = 0; i < n; ++i) before.push_back({r[14 * i] | r[14 * i + 1] << 8, r[14 * i + 4] | r[14 * i + 5] << 8});
  const std::array<int, 2> first = before[0];
  RunNeighbourStage(codex);
  EXPECT_EQ(codex.FindWorkBuffer(0, WorkKey::ScratchA), nullptr);
  ASSERT_NE(codex.FindWorkBuffer(1, WorkKey::NeighbourSection), nullptr);
  const std::vector<std::uint8_t>& section = codex.neighbourSection;
  ASSERT_EQ(section.size() % 4, 0u);
  // Minutia 0 stays first; all coordinates at 500 ppi.
  EXPECT_EQ(r[0] | r[1] << 8, ScaleToOutput(first[0]));
  std::multiset<std::array<int, 2>> scaled, got;
  for (const auto& p : before) scaled.insert({ScaleToOutput(p[0]), ScaleToOutput(p[1])});
  for (int i = 0; i < n; ++i) got.insert({r[14 * i] | r[14 * i + 1] << 8, r[14 * i + 4] | r[14 * i + 5] << 8});
  EXPECT_EQ(got, scaled);

  // Read back as the matcher reads it.
  DecodedTemplate d(kMatcherMinutiae);
  d.templateSize = codex.templateSize;
  d.ridgeDistance = 40;
  d.minutiaCount = std::size_t(n);
  for (int i = 0; i < n; ++i) {
    d.minutiae[std::size_t(i)].x = r[14 * i] | r[14 * i + 1] << 8;
    d.minutiae[std::size_t(i)].y = r[14 * i + 4] | r[14 * i + 5] << 8;
    d.minutiae[std::size_t(i)].type = r[14 * i + 8];
  }
  ASSERT_TRUE(DecodeNeighbourSection(d, section, kDecodeNeighbourEntries));
  // The endings at the break of ridge 4 see the fork of ridge 5 (at x 142)
  // where the next ridge, traced from where it is crossed, ends.
  int endingsSeeingFork = 0, filledSlots = 0;
  for (int i = 0; i < n; ++i) {
    const DecodedMinutia& m = d.minutiae[std::size_t(i)];
    for (int j = 0; j < m.slotCount; ++j) {
      const DecodedSlot& s = m.slots[std::size_t(j)];
      if (s.code == 0) continue;
      ++filledSlots;
      const DecodedMinutia& other = d.minutiae[std::size_t(s.neighbour)];
      const bool breakOfRidge4 = m.type == 1 && std::abs(m.y - ScaleToOutput(4 * 16 + 4)) <= 3;
      const bool forkOfRidge5 = other.type == 0 && std::abs(other.x - ScaleToOutput(142)) <= 5;
      if (breakOfRidge4 && forkOfRidge5 && j >= 1) ++endingsSeeingFork;
    }
  }
  std::printf("%d minutiae, section %zu bytes, %d slots filled\n", n, section.size(), filledSlots);
  EXPECT_GE(endingsSeeingFork, 1);
}

}  // namespace
}  // namespace finger6
