// Merging of near singular-point records and the 16-record output.
#include <gtest/gtest.h>

#include <vector>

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
