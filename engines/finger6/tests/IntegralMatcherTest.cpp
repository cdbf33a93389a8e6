// The integral matcher on synthetic singular-point records: its table, the
// sparse-print and scale rules, the rewrites, the pairing tests and the
// hypothesis checks, and prints of every class against turned and moved
// copies of themselves.
#include <gtest/gtest.h>

#include <cstdio>
#include <array>
#include <cstring>
#include <memory>

#include "IntegralPrints.h"
#include "finger6/match/IntegralMatcher.h"

namespace finger6 {
namespace {

using test::Motion;
using test::Singular;
using test::SyntheticPrint;

SingularPointRecord RecordOf(const SyntheticPrint& p, const Motion& m = {}) {
  SingularPointRecord r;
  EXPECT_EQ(buildSingularRecord(p.payload(m), r), 0) << p.name;
  return r;
}

bool SameBytes(const SingularPointRecord& a, const SingularPointRecord& b) {
  return std::memcmp(a.words.data(), b.words.data(), sizeof a.words) == 0;
}

// Compares `a` (loaded) with `b` (probe) in the matcher's slots and checks
// that both slots come back byte for byte.
int Compare(IntegralMatcher& m, const SingularPointRecord& a, const SingularPointRecord& b) {
  m.slotA() = a;
  m.slotB() = b;
  const int n = m.findIntegralHypotheses();
  EXPECT_TRUE(SameBytes(m.slotA(), a));
  EXPECT_TRUE(SameBytes(m.slotB(), b));
  return n;
}

// A hypothesis that turns by the motion's angle within its direction
// tolerance and whose A point the motion carries onto its B point within
// its distance tolerance; -1 when none.
int AgreeingHypothesis(const IntegralMatcher& m, const Motion& motion) {
  const int turn = int(std::lround(motion.degrees));
  for (int k = 0; k < m.hypothesisCount(); ++k) {
    const AlignmentHypothesis& h = m.hypothesis(k);
    const PlanePoint moved = motion.apply(PlanePoint{h.centreAX, h.centreAY});
    if (foldedDifference(h.rotation, turn) <= h.directionTolerance &&
        std::hypot(moved.x - h.centreBX, moved.y - h.centreBY) <= h.distanceTolerance)
      return k;
  }
  return -1;
}

SyntheticPrint Print(int classes, std::vector<Singular> points) { return {"", classes, std::move(points)}; }

TEST(Finger6IntegralMatcher, TableFillsToNinetyNineAndProbesInLoadOrder) {
  auto m = std::make_unique<IntegralMatcher>();
  const SyntheticPrint loop = test::SixClasses()[3], whorl = test::SixClasses()[5];
  EXPECT_EQ(m->matchIntegral(loop.payload()), 0) << "nothing loaded";

  std::vector<std::uint8_t> badKind = loop.payload();
  badKind[25] = 'X';
  EXPECT_EQ(m->addIntegralTemplate(badKind), kBadTemplateKind);
  EXPECT_EQ(m->addIntegralTemplate(std::vector<std::uint8_t>(30, 0)), kBadHeader);
  EXPECT_EQ(m->loadedCount(), 0);

  EXPECT_EQ(m->addIntegralTemplate(whorl.payload()), 0);
  EXPECT_EQ(m->loaded(0)[ir::kLoadedMark], 1);
  EXPECT_EQ(m->matchIntegral(loop.payload()), 0) << "a loop against a whorl";
  EXPECT_EQ(m->matchIntegral(badKind), kBadTemplateKind);
  EXPECT_EQ(m->matchIntegral(whorl.payload(Motion{30, 40, -20})), 1);

  for (int k = 1; k < 98; ++k) ASSERT_EQ(m->addIntegralTemplate(whorl.payload()), 0) << k;
  EXPECT_EQ(m->addIntegralTemplate(loop.payload()), 0) << "the 99th";
  EXPECT_EQ(m->loadedCount(), 99);
  EXPECT_EQ(m->matchIntegral(loop.payload(Motion{10, 5, 5})), 1) << "found in the last place";
  EXPECT_EQ(m->addIntegralTemplate(loop.payload()), IntegralMatcher::kTableFull);
  EXPECT_EQ(m->addIntegralTemplate(loop.payload()), IntegralMatcher::kTableFull);
  EXPECT_EQ(m->loadedCount(), 99);
}

// The prints of each class against their own copy turned by 0..90 degrees
// and moved by up to 100 px: compatible, with a hypothesis that agrees with
// the motion. A whorl's two deltas are checked about the whorl centres
// without a turn, so a whorl turned by 40 degrees or more is not.
TEST(Finger6IntegralMatcher, EveryClassAgainstItsTurnedAndMovedCopy) {
  auto m = std::make_unique<IntegralMatcher>();
  const std::pair<int, int> shifts[] = {{0, 0}, {60, -40}, {-100, 0}, {0, 100}, {70, 70}};
  for (const SyntheticPrint& p : test::SixClasses()) {
    const SingularPointRecord a = RecordOf(p);
    const int turnLimit = p.name == "whorl" ? 35 : 90;
    for (int turn = 0; turn <= 90; turn += 5)
      for (const auto& [dx, dy] : shifts) {
        const Motion motion{double(turn), double(dx), double(dy)};
        const int n = Compare(*m, a, RecordOf(p, motion));
        if (turn > turnLimit) {
          EXPECT_EQ(n, -1) << p.name << " turned " << turn;
          continue;
        }
        EXPECT_GE(n, 1) << p.name << " turned " << turn << " moved " << dx << ", " << dy;
        EXPECT_LE(n, IntegralMatcher::kMaxHypotheses);
        EXPECT_GE(AgreeingHypothesis(*m, motion), 0) << p.name << " turned " << turn << " moved " << dx << ", " << dy;
      }
  }
}

// Two prints without singular points and with references near the origin:
// holding at most the arch field they are compared about their image
// centres with wide tolerances; holding a loop field they keep their
// references and get the widest tolerances.
TEST(Finger6IntegralMatcher, SparsePrints) {
  auto m = std::make_unique<IntegralMatcher>();
  SyntheticPrint a = Print(kArchField, {{10, 12, 16}}), b = Print(kArchField & 1, {});
  b.width = 400, b.height = 300;
  ASSERT_EQ(Compare(*m, RecordOf(a), RecordOf(b)), 1);
  EXPECT_GE(m->maxDisplacement(), 260);
  EXPECT_GE(m->maxRotation(), 40);
  const AlignmentHypothesis& h = m->hypothesis(0);
  EXPECT_EQ((std::array{h.centreAX, h.centreAY, h.centreBX, h.centreBY}), (std::array{400, 450, 200, 150}));
  EXPECT_GE(h.distanceTolerance, 260);
  EXPECT_GE(h.directionTolerance, 60);

  a.classes = b.classes = kLoopAwayField;
  ASSERT_EQ(Compare(*m, RecordOf(a), RecordOf(b)), 1);
  EXPECT_EQ((std::array{m->hypothesis(0).centreAX, m->hypothesis(0).centreBX}), (std::array{10, 0}));
  EXPECT_EQ(m->maxDisplacement(), 300);
  EXPECT_EQ(m->maxRotation(), 180);
}

// Equal ridge periods give the scale 1.0, and every hypothesis scale s ends
// as (s x scale + scale) / 2; different periods give their ratio.
TEST(Finger6IntegralMatcher, ScaleAveraging) {
  auto m = std::make_unique<IntegralMatcher>();
  const SyntheticPrint a = Print(kLoopAwayField, {{100, 400, 8}, {300, 400, 8}});
  const SyntheticPrint b = Print(kLoopAwayField, {{100, 400, 8}, {320, 400, 8}});
  ASSERT_EQ(Compare(*m, RecordOf(a), RecordOf(b)), 1);
  EXPECT_EQ(m->scale(), 1.0f);
  EXPECT_FLOAT_EQ(m->hypothesis(0).scale, (220.0f / 200.0f + 1.0f) / 2);

  SyntheticPrint wide = Print(kArchField, {{250, 260, 16}});
  const SyntheticPrint narrow = wide;
  wide.ridgeByte = 68;  // period 100 against 80
  ASSERT_EQ(Compare(*m, RecordOf(narrow), RecordOf(wide)), 1);
  EXPECT_NEAR(m->scale(), 100.0 / 80.0, 0.02);
  EXPECT_EQ(m->hypothesis(0).scale, m->scale()) << "the default hypothesis has scale 1.0";
}

// Class sets without a common field are incompatible; both 0 even for
// identical records. A fold of two cores into a whorl adds the whorl field.
TEST(Finger6IntegralMatcher, ClassSets) {
  auto m = std::make_unique<IntegralMatcher>();
  const std::vector<Singular> loop = {{230, 260, 2, 300}, {370, 390, 8, 30}};
  const int disjoint[][2] = {{kArchField, kLoopAwayField}, {1, kLoopBackField}, {kLoopAwayField, 0x20},
                             {0x08, kWhorlField},         {0x40, 0x03},         {0, 0}};
  for (const auto& [classesA, classesB] : disjoint) {
    EXPECT_EQ(Compare(*m, RecordOf(Print(classesA, loop)), RecordOf(Print(classesB, loop))), -1)
        << classesA << " " << classesB;
    EXPECT_EQ(m->hypothesisCount(), 0);
  }
  EXPECT_EQ(Compare(*m, RecordOf(Print(2, loop)), RecordOf(Print(1, loop))), 1) << "A's fields widen";
  for (const SyntheticPrint& p : test::SixClasses()) {
    SyntheticPrint unclassed = p;
    unclassed.classes = 0;
    EXPECT_EQ(Compare(*m, RecordOf(unclassed), RecordOf(unclassed)), -1) << p.name;
  }

  const SyntheticPrint whorl = Print(kWhorlField, {{250, 280, 1}});
  EXPECT_EQ(Compare(*m, RecordOf(whorl), RecordOf(Print(kLoopAwayField, {{245, 280, 2, 0}, {255, 280, 2, 180}}))), 1);
}

// Coinciding cores are no whorl pair; cores closer than 3/4 of the probe's
// period are when their directions differ by at least 120 degrees.
TEST(Finger6IntegralMatcher, CoreFolds) {
  auto m = std::make_unique<IntegralMatcher>();
  const SingularPointRecord whorl = RecordOf(Print(kWhorlField, {{250, 280, 1}}));
  struct Row {
    const char* name;
    std::vector<Singular> cores;
    int expected;
  } rows[] = {
      {"coinciding", {{250, 280, 2, 0}, {250, 280, 2, 180}}, -1},
      {"10 px, opposite", {{245, 280, 2, 0}, {255, 280, 2, 180}}, 1},
      {"10 px, 100 degrees apart", {{245, 280, 2, 0}, {255, 280, 2, 100}}, -1},
      {"60 px, opposite (limit 60)", {{220, 280, 2, 0}, {280, 280, 2, 180}}, -1},
      {"three, one coinciding pair", {{250, 280, 2, 0}, {250, 280, 2, 180}, {300, 280, 2, 90}}, -1},
  };
  for (const Row& row : rows) {
    const SingularPointRecord b = RecordOf(Print(kWhorlField | kLoopAwayField, row.cores));
    EXPECT_EQ(Compare(*m, whorl, b), row.expected) << row.name;
  }
}

// A core pair whose nearer core lies within 20 px of its reference point
// passes the polar-angle part of both core tests.
TEST(Finger6IntegralMatcher, NearCoresPassThePolarAngleTests) {
  auto m = std::make_unique<IntegralMatcher>();
  struct Row {
    int distance;
    bool passes;
  } rows[] = {{15, true}, {19, true}, {40, false}};
  for (const Row& row : rows) {
    // Cores on opposite sides of their references, same direction.
    const SyntheticPrint a = Print(kLoopAwayField, {{250, 300, 16}, {250.0 + row.distance, 300, 2, 90}});
    const SyntheticPrint b = Print(kLoopAwayField, {{250, 300, 16}, {250.0 - row.distance, 300, 2, 90}});
    Compare(*m, RecordOf(a), RecordOf(b));
    EXPECT_EQ(m->strictCoreTest(0, 0), row.passes) << row.distance;
    EXPECT_EQ(m->looseCoreTest(0, 0), row.passes) << row.distance;
  }
}

// Without deltas the checks answer 0: the default hypothesis on the
// reference points when no pairing added one of its own.
TEST(Finger6IntegralMatcher, NoDeltas) {
  auto m = std::make_unique<IntegralMatcher>();
  const SyntheticPrint whorl = Print(kWhorlField, {{250, 280, 1}});
  const Motion motion{20, 30, 10};
  ASSERT_EQ(Compare(*m, RecordOf(whorl), RecordOf(whorl, motion)), 1);
  const AlignmentHypothesis& h = m->hypothesis(0);
  const PlanePoint moved = motion.apply(PlanePoint{250, 280});
  EXPECT_EQ((std::array{h.centreAX, h.centreAY, h.centreBX, h.centreBY, h.rotation}),
            (std::array{250, 280, moved.x, moved.y, 20}));
  EXPECT_EQ(h.distanceTolerance, std::max(m->maxDisplacement(), 60));
  EXPECT_EQ(h.directionTolerance, std::max(m->maxRotation(), 60));

  // A paired core adds its own hypothesis with the pairing tolerances.
  const SyntheticPrint core = Print(kLoopAwayField, {{230, 260, 2, 300}});
  ASSERT_EQ(Compare(*m, RecordOf(core), RecordOf(core, motion)), 1);
  EXPECT_EQ(m->hypothesis(0).rotation, 20);
  EXPECT_EQ(m->hypothesis(0).distanceTolerance, m->radialSlack());
  EXPECT_EQ(m->hypothesis(0).directionTolerance, 38);
}

// A whorl with one delta closer than 7/8 of the probe's period becomes a
// loop core pointing at it, its class by the core's direction.
TEST(Finger6IntegralMatcher, WhorlNextToItsDeltaBecomesALoopCore) {
  auto m = std::make_unique<IntegralMatcher>();
  const SingularPointRecord loop = RecordOf(Print(kLoopAwayField, {{400, 430, 2, 0}, {440, 430, 8, 90}}));
  struct Row {
    const char* name;
    Singular delta;
    int expected;
  } rows[] = {
      {"delta 40 px ahead: loop core pointing away", {440, 430, 8, 90}, 1},
      {"delta 40 px behind: loop core pointing back", {360, 430, 8, 90}, -1},
      {"delta 70 px ahead: too far, stays a whorl", {470, 430, 8, 90}, -1},
  };
  for (const Row& row : rows) {
    const SingularPointRecord whorl = RecordOf(Print(kWhorlField, {{400, 430, 1}, row.delta}));
    EXPECT_EQ(Compare(*m, whorl, loop), row.expected) << row.name;
  }
}

// A single core of a print whose class set has the whorl field, against a
// whorl, becomes a whorl centre 15 px along its direction (offsets truncated).
TEST(Finger6IntegralMatcher, CoreOfAWhorlClassBecomesAWhorlCentre) {
  auto m = std::make_unique<IntegralMatcher>();
  const SingularPointRecord whorl = RecordOf(Print(kWhorlField, {{400, 430, 1}}));
  struct Row {
    int direction;
    PlanePoint centre;
  } rows[] = {{0, {415, 430}}, {90, {400, 445}}, {44, {410, 440}}, {180, {385, 430}}, {270, {400, 415}}};
  for (const Row& row : rows) {
    const SingularPointRecord core = RecordOf(Print(kWhorlField, {{400, 430, 2, row.direction}}));
    ASSERT_EQ(Compare(*m, whorl, core), 1) << row.direction;
    EXPECT_EQ((std::array{m->hypothesis(0).centreBX, m->hypothesis(0).centreBY}),
              (std::array{row.centre.x, row.centre.y}))
        << row.direction;
  }
  EXPECT_EQ(Compare(*m, whorl, RecordOf(Print(kWhorlField | kLoopAwayField, {{400, 430, 2, 0}, {420, 430, 2, 0}}))),
            -1)
      << "two cores that are no whorl pair";
}

// Delta-anchored prints (no cores): a delta pair on different sides of
// their prints gives no hypothesis. With one delta in A and two in B that
// leaves nothing; with one in B the check answers 0 and the default
// hypothesis on the reference points follows.
TEST(Finger6IntegralMatcher, DeltaSides) {
  auto m = std::make_unique<IntegralMatcher>();
  auto print = [](int side, std::vector<Singular> deltas) {
    SyntheticPrint p = Print(kLoopAwayField, {{400, 400, 16}});
    p.points.insert(p.points.end(), deltas.begin(), deltas.end());
    p.deltaSide = side;
    return RecordOf(p);
  };
  const Singular left{300, 500, 8, 0}, right{520, 510, 8, 0};
  struct Row {
    const char* name;
    SingularPointRecord a, b;
    int expected;
    PlanePoint centreA;
  } rows[] = {
      {"one each, sides by class", print(0, {left}), print(0, {left}), 1, {300, 500}},
      {"one each, sides agree", print(1, {left}), print(1, {left}), 1, {300, 500}},
      {"one each, sides differ", print(1, {left}), print(2, {left}), 1, {400, 400}},
      {"one in A, two in B, sides differ", print(1, {left}), print(2, {left, right}), -1, {}},
      {"two in A, one in B, sides differ", print(1, {left, right}), print(2, {left}), 1, {400, 400}},
  };
  for (const Row& row : rows) {
    ASSERT_EQ(Compare(*m, row.a, row.b), row.expected) << row.name;
    if (row.expected > 0) {
      EXPECT_EQ((std::array{m->hypothesis(0).centreAX, m->hypothesis(0).centreAY}),
                (std::array{row.centreA.x, row.centreA.y}))
          << row.name;
    }
  }
}

// Configurations that reach the three-core enumerations and the joint and
// two-delta checks of two and three deltas, against copies turned by up to
// 30 degrees and moved; the probe may hold one delta more.
TEST(Finger6IntegralMatcher, MoreCoresAndDeltasAgainstTurnedCopies) {
  auto m = std::make_unique<IntegralMatcher>();
  const Singular core0{380, 400, 2, 60}, core1{450, 470, 2, 230}, core2{330, 520, 2, 300};
  const Singular delta0{250, 580, 8, 150}, delta1{560, 560, 8, 20}, delta2{420, 700, 8, 100};
  const Singular reference{400, 450, 16};  // a print without cores is placed by its reference point
  struct Row {
    const char* name;
    int classes;
    std::vector<Singular> a, extra;
  } rows[] = {
      {"three cores, one delta", kWhorlField, {core0, core1, core2, delta0}, {}},
      {"three cores, three deltas", kWhorlField, {core0, core1, core2, delta0, delta1, delta2}, {}},
      {"one core, three deltas", kLoopAwayField, {core0, delta0, delta1, delta2}, {}},
      {"one core, two deltas against three", kLoopAwayField, {core0, delta0, delta1}, {delta2}},
      {"two cores, two deltas against three", kWhorlField, {core0, core1, delta0, delta1}, {delta2}},
      {"no core, three deltas", kArchField, {reference, delta0, delta1, delta2}, {}},
      {"no core, two deltas against three", kArchField, {reference, delta0, delta1}, {delta2}},
  };
  const Motion motions[] = {{0, 0, 0}, {10, 40, -30}, {20, -80, 50}, {30, 60, 90}};
  for (const Row& row : rows) {
    SyntheticPrint a = Print(row.classes, row.a), b = a;
    b.points.insert(b.points.end(), row.extra.begin(), row.extra.end());
    for (const Motion& motion : motions) {
      const int n = Compare(*m, RecordOf(a), RecordOf(b, motion));
      EXPECT_GE(n, 1) << row.name << " turned " << motion.degrees;
      EXPECT_GE(AgreeingHypothesis(*m, motion), 0) << row.name << " turned " << motion.degrees;
    }
  }
}

}  // namespace
}  // namespace finger6
