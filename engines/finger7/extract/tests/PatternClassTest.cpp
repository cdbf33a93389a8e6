/*
 * Checks how a list of integral records becomes a pattern class. AddReferenceIntegral first puts a
 * reference record into the list, and ClassifyPattern then turns the list and a kind letter into a
 * word of class flags. ClassByte packs that word into one byte, and MergeClassByte folds such a
 * byte back into a word. The tests compare whole words, bytes and lists, so an extra flag fails as
 * surely as a missing one.
 */
#include <gtest/gtest.h>

#include <string>

#include "StageTestSupport.h"
#include "wizard77/PatternClass.h"

namespace {

using namespace wizard77;
using finger7::FeatureRecord;

// kind, x, y, direction (2-degree units), quality.
FeatureRecord Integral(std::uint8_t kind, std::int32_t x, std::int32_t y, std::uint8_t direction, std::uint8_t quality = 60) {
  return stagetest::Record(kind, x, y, direction, quality);
}

// The name is printed when a row fails; expected is the complete flag word, so a row that sets two
// flags must list both.
struct ClassCase {
  std::string name;
  IntegralList list;
  std::uint16_t expected;
};

TEST(Finger7PatternClass, ClassesByConfiguration) {
  // Directions in 2-degree units: 45 points down. Each list gets its reference record first
  // (perpendicular 90 degrees), as detection does.
  const auto core = [](std::uint8_t d) { return Integral(kIntegralCore, 100, 100, d); };
  // Both records share y = 100, so dx alone sets their distance and its sign the side. At 20 only
  // the side flag is set, at 30 and 45 kClassOpen joins it, and from 46 on kClassOpen stands
  // alone.
  const auto whorlWithDelta = [](std::int32_t dx) {
    return IntegralList{Integral(kIntegralWhorl, 100, 100, 0), Integral(kIntegralDelta, 100 + dx, 100, 0)};
  };
  // Offsets give the angles: a delta at (136, 200) lies 36 across and 100 down from the core at
  // (100, 100), and atan(36 / 100) is about 20 degrees. Direction 110 means 220 degrees, 40 away
  // from the 180 that would face a core of direction 0.
  const std::vector<ClassCase> cases{
      {"nothing", {}, kClassPlain},
      {"one core along the reference", {core(45)}, kClassSideB},
      {"one core across the reference", {core(0)}, kClassSideA},
      {"two cores and a whorl", {core(0), core(90), Integral(kIntegralWhorl, 50, 50, 0)}, kClassUnclassifiable},
      {"three deltas", {Integral(kIntegralDelta, 1, 1, 0), Integral(kIntegralDelta, 9, 9, 0), Integral(kIntegralDelta, 50, 9, 0)},
       kClassUnclassifiable},
      {"two deltas", {Integral(kIntegralDelta, 1, 1, 0), Integral(kIntegralDelta, 9, 9, 0)}, kClassOpen},
      {"one delta", {Integral(kIntegralDelta, 1, 1, 0)}, kClassOpen},
      {"whorl and delta 20 apart", whorlWithDelta(20), kClassWhorlSideA},
      {"whorl and delta 20 apart, other side", whorlWithDelta(-20), kClassWhorlSideB},
      {"whorl and delta 45 apart", whorlWithDelta(45), kClassOpen | kClassWhorlSideA},
      {"whorl and delta 46 apart", whorlWithDelta(46), kClassOpen},
      {"whorl and delta 30 apart", whorlWithDelta(30), kClassOpen | kClassWhorlSideA},
      {"whorl and delta 50 apart", whorlWithDelta(50), kClassOpen},
      {"core and delta straight below it", {core(45), Integral(kIntegralDelta, 100, 150, 0)}, kClassAligned},
      {"core and delta at 45 degrees, delta pointing right", {core(45), Integral(kIntegralDelta, 150, 150, 0)}, kClassSideA},
      {"core and delta at 45 degrees, delta pointing left", {core(45), Integral(kIntegralDelta, 150, 150, 90)}, kClassSideB},
      {"core and delta about 20 degrees off", {core(45), Integral(kIntegralDelta, 136, 200, 90)}, kClassSideB | kClassAligned},
      {"two cores facing", {Integral(kIntegralCore, 100, 100, 0), Integral(kIntegralCore, 120, 100, 90)}, kClassOpen},
      {"two cores 40 degrees off, close", {Integral(kIntegralCore, 100, 100, 0), Integral(kIntegralCore, 120, 100, 110)},
       kClassCoresClose},
      {"two cores opposed, far apart", {Integral(kIntegralCore, 100, 100, 45), Integral(kIntegralCore, 160, 100, 135)},
       kClassCoresApart},
      {"two cores opposed, close, no delta", {Integral(kIntegralCore, 100, 100, 45), Integral(kIntegralCore, 120, 100, 135)},
       kClassOpen},
  };
  for (const auto& c : cases) {
    // AddReferenceIntegral changes its argument and the table is const, so each row works on a
    // copy.
    IntegralList list = c.list;
    AddReferenceIntegral(list, 63);
    EXPECT_EQ(ClassifyPattern(list, 'L'), c.expected) << c.name;
    EXPECT_EQ(ClassifyPattern(list, 'P'), kClassNone) << c.name;
    EXPECT_EQ(ClassifyPattern(list, 'S'), kClassNone) << c.name;
  }
}

// Packing loses detail: several different words give 0x80. Merging 0x80 into an empty word yields
// kClassOpen, while a word that already holds kClassWhorlSideB stays as it is.
TEST(Finger7PatternClass, ClassByteAndMerge) {
  EXPECT_EQ(ClassByte(kClassCoresApart), 0x80);
  EXPECT_EQ(ClassByte(kClassCoresClose), 0xC0);
  EXPECT_EQ(ClassByte(kClassUnclassifiable), 0x80);
  EXPECT_EQ(ClassByte(kClassWhorlSideB), 0x80);
  EXPECT_EQ(ClassByte(kClassWhorlSideA | kClassOpen), 0xC0);
  EXPECT_EQ(ClassByte(kClassSideA), 4);
  EXPECT_EQ(MergeClassByte(0, 0x80), kClassOpen);
  EXPECT_EQ(MergeClassByte(kClassWhorlSideB, 0x80), kClassWhorlSideB);
  EXPECT_EQ(MergeClassByte(kClassPlain, 0x33), kClassPlain | kClassAligned | kClassSideB);
  EXPECT_EQ(MergeClassByte(0, 0x0C), kClassSideA);

  // The Codex overload takes its letter and list from the codex and stores both the word and its
  // packed byte there.
  Codex codex;
  codex.kindLetter = 'L';
  codex.integrals = {Integral(kIntegralWhorl, 0, 0, 0), Integral(kIntegralCore, 9, 9, 0), Integral(kIntegralCore, 20, 9, 0)};
  ClassifyPattern(codex);
  EXPECT_EQ(codex.classWord, kClassUnclassifiable);
  EXPECT_EQ(codex.patternClass, 0x80);
}

TEST(Finger7PatternClass, ReferenceRecordTakesTheNearestDirectionAndTheLowestQuality) {
  IntegralList list{Integral(kIntegralCore, 10, 20, 0, 50), Integral(kIntegralCore, 30, 40, 40, 70),
                    Integral(kIntegralDelta, 5, 5, 0, 30)};
  // The argument competes with the records' own qualities: the lowest of 40, 50, 70 and 30 is 30.
  // Two cores against one delta leave a balance of 1, which sets the 0x80 bit; the one-to-one list
  // below leaves it clear.
  AddReferenceIntegral(list, 40);
  ASSERT_EQ(list.size(), 4u);
  const FeatureRecord& ref = list[3];
  EXPECT_EQ(ref.b[kKindByte], kIntegralReference);
  EXPECT_EQ(ref.b[kPerpendicularByte], 45);
  EXPECT_EQ(ref.x, 30);  // 80 degrees is nearer to 90 than 0
  EXPECT_EQ(ref.y, 40);
  EXPECT_EQ(ref.b[kQualityByte], 30 | 0x80);  // balance 1

  IntegralList balanced{Integral(kIntegralCore, 10, 20, 0, 50), Integral(kIntegralDelta, 5, 5, 0, 60)};
  AddReferenceIntegral(balanced, 63);
  EXPECT_EQ(balanced.back().b[kQualityByte], 50);
  EXPECT_EQ(balanced.back().x, 10);
  AddReferenceIntegral(balanced, 63);  // the record is reused
  EXPECT_EQ(balanced.size(), 3u);

  // With no record to copy from, the position is zero and the quality is the argument itself.
  IntegralList empty;
  AddReferenceIntegral(empty, 20);
  ASSERT_EQ(empty.size(), 1u);
  EXPECT_EQ(empty[0].x, 0);
  EXPECT_EQ(empty[0].b[kQualityByte], 20);

  // A list already at kMaxIntegralRecords must come back unchanged, with no record added or
  // overwritten.
  IntegralList full(kMaxIntegralRecords, Integral(kIntegralCore, 1, 2, 3));
  const IntegralList before = full;
  AddReferenceIntegral(full, 10);
  EXPECT_EQ(full, before);
}

}  // namespace
