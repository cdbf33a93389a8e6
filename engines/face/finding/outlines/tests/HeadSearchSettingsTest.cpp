/*
 * Checks access to the head search settings by number: names, defaults, accepted ranges and the
 * effect on a search. Setting and reading return 0 on success and 3 on refusal. The second test
 * follows the values through FindHeads into the shape finder.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "face/outlines/HeadSearchSettings.h"

namespace Calder {
namespace {

TEST(HeadSearchSettingsTest, NamesDefaultsAndRanges) {
  // One object serves all four ids, so a default read later also shows that setting the earlier
  // ids did not disturb it.
  CHead2KInt head;
  struct Case {
    int32_t id;
    std::string name;
    int32_t defaultValue;
    std::vector<int32_t> accepted, rejected;
  } cases[] = {
      {26, "voltraAutoHeadSizeLevels", 1, {0, 1}, {-1, 2}},
      {27, "voltraHeadSizeLevels", 4, {1, 9}, {0, -3}},
      {28, "voltraAutoHeadSizeStep", 1, {0, 1}, {-1, 2}},
      {29, "voltraHeadSizeStep", 7, {1, 12}, {0, -3}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HeadSearchSettingName(c.id), c.name);
    int32_t v = -99;
    EXPECT_EQ(GetHeadSearchSetting(head, c.id, v), 0);
    EXPECT_EQ(v, c.defaultValue) << c.id;
    for (const int32_t a : c.accepted) {
      EXPECT_EQ(SetHeadSearchSetting(head, c.id, a), 0) << c.id;
      GetHeadSearchSetting(head, c.id, v);
      EXPECT_EQ(v, a) << c.id;
    }
    // The last accepted value; a refused one must leave it in place.
    const int32_t kept = v;
    for (const int32_t r : c.rejected) {
      EXPECT_EQ(SetHeadSearchSetting(head, c.id, r), 3) << c.id << " " << r;
      GetHeadSearchSetting(head, c.id, v);
      EXPECT_EQ(v, kept) << c.id;
    }
  }
  int32_t v = 0;
  // 25 and 30 are the direct neighbours of the valid range 26 to 29.
  for (const int32_t id : {25, 30, -1}) {
    EXPECT_EQ(HeadSearchSettingName(id), nullptr);
    EXPECT_EQ(SetHeadSearchSetting(head, id, 1), 3);
    EXPECT_EQ(GetHeadSearchSetting(head, id, v), 3);
  }
}

TEST(HeadSearchSettingsTest, SettingsSteerTheSearch) {
  // 26 switches the size-derived reduction, 27 is the reduction; 28 switches
  // the size-derived level count, 29 is the level count.
  std::vector<uint8_t> image(120 * 100, 90);
  struct Case {
    int32_t s26, s27, s28, s29;
    int32_t reduction, levels;
  } cases[] = {
      {0, 6, 0, 3, 6, 3},
      {1, 6, 0, 3, 3, 3},              // (40 + 60) / 2 * 16 / 400 + 1
      {0, 2, 1, 3, 2, (20 * 2867 / 2) >> 13},
      {1, 9, 1, 9, 3, (20 * 2867 / 3) >> 13},
  };
  for (const Case& c : cases) {
    // A new object per case keeps settings from carrying over.
    CHead2KInt head;
    ASSERT_EQ(SetHeadSearchSetting(head, 26, c.s26), 0);
    ASSERT_EQ(SetHeadSearchSetting(head, 27, c.s27), 0);
    ASSERT_EQ(SetHeadSearchSetting(head, 28, c.s28), 0);
    ASSERT_EQ(SetHeadSearchSetting(head, 29, c.s29), 0);
    head.FindHeads(image.data(), 120, 100, 40, 60);
    EXPECT_EQ(head.shapeFinder.reductionFactor, c.reduction) << c.s26 << c.s28;
    // At least one level is searched. In the last case the level count uses the derived reduction
    // 3, not the 9 that was set: 57340 / 3 = 19113, and 19113 >> 13 = 2.
    EXPECT_EQ(head.shapeFinder.levelCount, std::max(c.levels, 1)) << c.s26 << c.s28;
  }
}

}  // namespace
}  // namespace Calder
