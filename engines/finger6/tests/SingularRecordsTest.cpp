// Merging of near singular-point records and the 16-record output.
#include <gtest/gtest.h>

#include <vector>

#include "finger6/extract/PatternClass.h"
#include "finger6/extract/SingularRecords.h"

namespace finger6 {
namespace {

SingularRecord Rec(int x, int y, int type, int score, int direction = 0) {
  SingularRecord r;
  r.x = x;
  r.y = y;
  r.type = std::uint8_t(type);
  r.score = std::uint8_t(score);
  r.direction = std::uint8_t(direction);
  return r;
}

TEST(Finger6SingularRecords, ScaledSineAndPlainCosine) {
  struct Case {
    int angle, m, sine, cosine;
  } cases[] = {{0, 1000, 0, 1000}, {30, 1000, 500, 866}, {90, 1000, 1000, 0}, {150, 1000, 500, -866},
               {210, 1000, -500, -866}, {-30, 1000, -500, 866}, {390, 1000, 500, 866}, {45, -1000, -707, -707}};
  for (const Case& c : cases) {
    EXPECT_EQ(ScaledSine(c.angle, c.m), c.sine) << c.angle;
    EXPECT_EQ(ScaledPlainCosine(c.angle, c.m), c.cosine) << c.angle;
  }
}

TEST(Finger6SingularRecords, MergeCases) {
  struct Case {
    const char* name;
    std::vector<SingularRecord> in;
    bool flag;
    std::vector<SingularRecord> out;  // x, y, type, score compared
  };
  // Cores at (100, 100) pointing right (0) and (120, 100) pointing left (180 / 2).
  const Case cases[] = {
      {"deltas 20 apart: the weaker goes", {Rec(100, 100, 8, 90), Rec(120, 100, 8, 120)}, false, {Rec(120, 100, 8, 120)}},
      {"deltas 30 apart stay", {Rec(100, 100, 8, 90), Rec(130, 100, 8, 120)}, false,
       {Rec(130, 100, 8, 120), Rec(100, 100, 8, 90)}},
      {"cores facing 20 apart: one type 1", {Rec(100, 100, 2, 80, 0), Rec(120, 100, 2, 100, 90)}, false,
       {Rec(110, 100, 1, 100)}},
      {"cores turned away stay", {Rec(100, 100, 2, 80, 90), Rec(120, 100, 2, 100, 0)}, false,
       {Rec(120, 100, 2, 100), Rec(100, 100, 2, 80)}},
      {"core 6 from a delta: both go", {Rec(100, 100, 2, 80), Rec(106, 100, 8, 100)}, false, {}},
      {"core 9 from a delta stays without the flag", {Rec(100, 100, 2, 80), Rec(109, 100, 8, 100)}, false,
       {Rec(109, 100, 8, 100), Rec(100, 100, 2, 80)}},
      {"core 9 from a delta goes with the flag", {Rec(100, 100, 2, 80), Rec(109, 100, 8, 100)}, true, {}},
      {"type 1 takes a core within 25", {Rec(100, 100, 1, 50), Rec(120, 100, 2, 100)}, false, {Rec(100, 100, 1, 50)}},
      {"two type 1 within 34 join", {Rec(100, 100, 1, 50), Rec(130, 100, 1, 70)}, false, {Rec(115, 100, 1, 70)}},
      {"no record", {}, false, {}},
  };
  for (const Case& c : cases) {
    std::vector<SingularRecord> r = c.in;
    MergeSingularRecords(r, c.flag);
    ASSERT_EQ(r.size(), c.out.size()) << c.name;
    for (std::size_t i = 0; i < r.size(); ++i) {
      EXPECT_EQ(r[i].x, c.out[i].x) << c.name;
      EXPECT_EQ(r[i].y, c.out[i].y) << c.name;
      EXPECT_EQ(r[i].type, c.out[i].type) << c.name;
      EXPECT_EQ(r[i].score, c.out[i].score) << c.name;
    }
  }
}

TEST(Finger6SingularRecords, SixteenBestAccepted) {
  std::vector<SingularRecord> r;
  for (int k = 0; k < 20; ++k) r.push_back(Rec(100 * k, 0, 8, 250 - k));
  r[2].type |= 0x80;  // rejected
  const std::vector<SingularRecord> out = OutputRecords(r);
  ASSERT_EQ(out.size(), 16U);
  EXPECT_EQ(out[0].score, 250 * 63 / 255);
  EXPECT_EQ(out[2].x, 300);  // the rejected one skipped
  EXPECT_EQ(out[15].x, 1600);
}

}  // namespace
}  // namespace finger6

namespace finger6 {
namespace {

// Records with the reference point chosen (start 0), then the class bits.
std::uint16_t ClassOf(std::vector<SingularRecord> r, std::uint8_t kind = 'F') {
  ChooseReferencePoint(r, 0);
  return ClassifyPattern(r, kind);
}

TEST(Finger6PatternClass, ClassBitsCases) {
  struct Case {
    const char* name;
    std::vector<SingularRecord> records;
    std::uint16_t bits;
  };
  const Case cases[] = {
      {"no points", {}, 1},
      {"one delta", {Rec(100, 100, 8, 40)}, 64},
      {"two deltas", {Rec(100, 100, 8, 40), Rec(200, 100, 8, 40)}, 64},
      {"three deltas", {Rec(100, 100, 8, 40), Rec(200, 100, 8, 40), Rec(300, 100, 8, 40)}, 2048},
      {"core and type 1", {Rec(100, 100, 2, 40), Rec(200, 100, 1, 40)}, 2048},
      {"two type 1", {Rec(100, 100, 1, 40), Rec(200, 100, 1, 40)}, 2048},
      // A core alone: its side from the reference direction (90 degrees).
      {"core pointing right", {Rec(100, 100, 2, 40, 0)}, 4},
      {"core pointing left", {Rec(100, 100, 2, 40, 90)}, 16},
      // Core pointing down (90 degrees) at a delta below it: tented arch.
      {"delta straight ahead", {Rec(100, 100, 2, 40, 45), Rec(100, 150, 8, 40, 0)}, 2},
      {"delta 20 degrees off", {Rec(100, 100, 2, 40, 45), Rec(82, 150, 8, 40, 0)}, 2 + 4},
      {"delta 45 degrees off, turned 0", {Rec(100, 100, 2, 40, 45), Rec(150, 150, 8, 40, 0)}, 4},
      {"delta 45 degrees off, turned 180", {Rec(100, 100, 2, 40, 45), Rec(150, 150, 8, 40, 90)}, 16},
      // Whorl: the nearest delta decides the flag and the side.
      {"type 1, delta 20 away", {Rec(100, 100, 1, 40), Rec(120, 100, 8, 40)}, 128},
      {"type 1, delta 30 away", {Rec(100, 100, 1, 40), Rec(130, 100, 8, 40)}, 64 + 128},
      {"type 1, delta 50 away", {Rec(100, 100, 1, 40), Rec(150, 100, 8, 40)}, 64},
      {"type 1, second delta gives the side",
       {Rec(100, 100, 1, 40), Rec(130, 100, 8, 40), Rec(100, 190, 8, 40, 45)}, 64 + 256},
      // Two cores: facing, close and turned, far apart.
      {"cores facing", {Rec(100, 100, 2, 40, 0), Rec(160, 100, 2, 40, 90)}, 64},
      {"cores turned away, 60 apart", {Rec(100, 100, 2, 40, 45), Rec(160, 100, 2, 40, 135)}, 1536},
      {"cores s 40, 40 apart", {Rec(100, 100, 2, 40, 10), Rec(140, 100, 2, 40, 100)}, 1600},
  };
  for (const Case& c : cases) EXPECT_EQ(ClassOf(c.records), c.bits) << c.name;
  EXPECT_EQ(ClassOf({Rec(100, 100, 1, 40), Rec(130, 100, 8, 40)}, 'P'), 0);
  EXPECT_EQ(ClassOf({}, 'S'), 0);
}

TEST(Finger6PatternClass, ReferencePoint) {
  std::vector<SingularRecord> none;
  ChooseReferencePoint(none, 20);
  ASSERT_EQ(none.size(), 1U);
  EXPECT_EQ(none[0].type, kReferenceType);
  EXPECT_EQ(none[0].x, 0);
  EXPECT_EQ(none[0].y, 0);
  EXPECT_EQ(none[0].reserved12, 45);
  EXPECT_EQ(none[0].score, 20);  // polarity: start, balance 0

  // Type 1 before type 2 before type 8; among cores the direction nearest
  // the reference's 90 degrees (byte 45) wins, the first of equal ones.
  std::vector<SingularRecord> r{Rec(10, 10, 8, 30), Rec(20, 20, 2, 40, 10), Rec(30, 30, 2, 50, 40),
                                Rec(40, 40, 2, 60, 50)};
  ChooseReferencePoint(r, 63);
  ASSERT_EQ(r.size(), 5U);
  EXPECT_EQ(r[4].x, 30);
  EXPECT_EQ(r[4].score, 30 + 128);  // smallest score, balance 2
  r.push_back(Rec(50, 50, 1, 10));
  ChooseReferencePoint(r, 63);
  ASSERT_EQ(r.size(), 6U);  // refreshed, not appended
  EXPECT_EQ(r[4].x, 50);
  EXPECT_EQ(r[4].score, 10 + 128);

  // A seventeenth record is never appended.
  std::vector<SingularRecord> full(16, Rec(5, 5, 8, 30));
  ChooseReferencePoint(full, 0);
  EXPECT_EQ(full.size(), 16U);
  EXPECT_EQ(CountIntegrals(full, kReferenceType), 0);
}

TEST(Finger6PatternClass, SearchesAndBytes) {
  const std::vector<SingularRecord> r{Rec(0, 0, 2, 1), Rec(0, 0, 8, 1), Rec(0, 0, 2, 1)};
  EXPECT_EQ(FindIntegral(r, 2, 1), 2);
  EXPECT_EQ(FindIntegral(r, 2, 2), -1);
  EXPECT_EQ(CountIntegrals(r, 2), 2);
  // Direction from b to a minus b's direction, into -179..180.
  EXPECT_EQ(IntegralDirectionDifference(Rec(100, 0, 8, 0), Rec(0, 0, 2, 0, 90)), 180);
  EXPECT_EQ(IntegralDirectionDifference(Rec(0, 100, 8, 0), Rec(0, 0, 2, 0, 0)), 90);
  EXPECT_EQ(IntegralDirectionDifference(Rec(0, -100, 8, 0), Rec(0, 0, 2, 0, 0)), -90);
  EXPECT_EQ(IntegralPolarity(40, {Rec(0, 0, 2, 50), Rec(0, 0, 8, 45)}), 40);
  EXPECT_EQ(IntegralPolarity(40, {Rec(0, 0, 1, 30), Rec(0, 0, 8, 45), Rec(0, 0, 16, 5)}), 30 + 128);
  struct Bits {
    std::uint16_t in, byte, mapped;
  } cases[] = {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {6, 6, 6}, {32, 32, 48}, {8, 8, 12},
               {64, 64, 64}, {128, 128, 128}, {192, 192, 192}, {1536, 128, 1536}, {2048, 128, 2048}};
  for (const Bits& b : cases) {
    EXPECT_EQ(ClassByte(b.in), b.byte) << b.in;
    EXPECT_EQ(MapPatternClassBits(b.in), b.mapped) << b.in;
  }
}

TEST(Finger6SingularRecords, RejectAndRestore) {
  // Score order 90 (core), 60, 50 (deltas) at q = 100: the core passes 56,
  // the first delta 64 % of 90 (57), the second 56 with the balance back at 0.
  std::vector<SingularRecord> r{Rec(0, 0, 2, 90), Rec(50, 0, 8, 60), Rec(90, 0, 8, 50)};
  RejectWeakRecords(r, 100, false);
  EXPECT_EQ(r[0].type, 2);
  EXPECT_EQ(r[1].type, 8);
  EXPECT_EQ(r[2].type, 8 | 0x80);
  r = {Rec(0, 0, 2, 90), Rec(50, 0, 8, 60), Rec(90, 0, 8, 50)};
  RejectWeakRecords(r, 100, true);  // 48 with the flag
  EXPECT_EQ(r[2].type, 8);
  r = {Rec(0, 0, 2, 59)};  // the best below 60 % of q: all go
  RejectWeakRecords(r, 100, false);
  EXPECT_EQ(r[0].type, 2 | 0x80);

  // One core pointing down: the rejected delta 75 degrees off its direction
  // is restored, not the one straight ahead nor a weak one.
  std::vector<SingularRecord> loop{Rec(100, 100, 2, 80, 45), Rec(100, 160, 8 | 0x80, 70),
                                   Rec(42, 116, 8 | 0x80, 60), Rec(158, 116, 8 | 0x80, 10)};
  RestorePartners(loop);
  EXPECT_EQ(loop[1].type, 8 | 0x80);
  EXPECT_EQ(loop[2].type, 8);
  EXPECT_EQ(loop[3].type, 8 | 0x80);
  // Value at most M / 4: nothing restored.
  std::vector<SingularRecord> weak{Rec(100, 100, 2, 200, 45), Rec(42, 116, 8 | 0x80, 50)};
  RestorePartners(weak);
  EXPECT_EQ(weak[1].type, 8 | 0x80);
  // Two deltas: the rejected type 1 between them, where the angle is near 100.
  std::vector<SingularRecord> arch{Rec(0, 100, 8, 80), Rec(200, 100, 8, 80), Rec(100, 60, 1 | 0x80, 50),
                                   Rec(100, 98, 1 | 0x80, 60)};
  RestorePartners(arch);
  EXPECT_EQ(arch[2].type, 1);
  EXPECT_EQ(arch[3].type, 1 | 0x80);
  std::vector<SingularRecord> empty;
  RestorePartners(empty);
  EXPECT_TRUE(empty.empty());
}

}  // namespace
}  // namespace finger6
