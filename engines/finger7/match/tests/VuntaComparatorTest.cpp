/*
 * Checks a fingerprint template comparator from its lookup tables up to whole matches. Synthetic
 * templates are decoded by LoadSide into a ComparisonSide with slot masks; a ComparatorWork binds
 * two such sides, places one on the other, searches candidates and grows scored correspondences;
 * CCompar wraps this behind LoadGallery and Match. Tables and masks are compared with stated
 * values or slow definitions written out here. Tests of reuse compare a used object with a fresh
 * one, since buffers, matrices and the decoded probe outlive a single match. A gallery has to be
 * loaded before Score is called on its row.
 */
#include "finger7/VuntaComparator.h"

#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <thread>
#include <tuple>
#include <vector>

#include "../src/ComparatorWork.h"
#include "ComparatorTemplates.h"
#include "finger7/ByteFields.h"
#include "finger7/ComparatorTables.h"
#include "finger7/ComparisonSide.h"
#include "finger7/VuntaBody.h"

namespace {

using namespace finger7;
using namespace finger7_testing;

using Bytes = std::vector<std::uint8_t>;

// Puts one template in the given finger row and leaves the other rows as empty spans. Score must
// name the same row to meet this finger; row 0 is the default of both.
int Load(CCompar& c, const Bytes& gallery, int row = 0) {
  std::array<std::span<const std::uint8_t>, kGalleryFingers> fingers{};
  fingers[std::size_t(row)] = gallery;
  return c.LoadGallery(fingers);
}

// The score starts at -100, so a Match that returned 0 without writing a score would show up as a
// negative result. The check on the return code does not stop the test, and the score is still
// handed back.
int Score(CCompar& c, const Bytes& probe, int twoWay = kTwoWay, ComparatorResult* out = nullptr, int row = 0) {
  ComparatorResult result;
  int score = -100;
  EXPECT_EQ(c.Match(probe, 40, 40, twoWay, row, result, score), 0);
  if (out) *out = result;
  return score;
}

TEST(ComparatorTables, HoldTheStatedValues) {
  EXPECT_EQ(AtanTable(0), 0);
  EXPECT_EQ(AtanTable(4), 2);
  // 76 / 128 is a slope of 30.7 degrees and the table holds 30, so entries are not all rounded to
  // nearest. This is why the loop below allows a whole degree.
  EXPECT_EQ(AtanTable(76), 30);
  EXPECT_EQ(AtanTable(128), 45);
  EXPECT_EQ(AtanTable(129), 45);
  // The arc tangent table agrees with atan(i / 128) to a degree.
  for (int i = 0; i <= 128; ++i) EXPECT_NEAR(AtanTable(i), std::atan(i / 128.0) * 180 / std::acos(-1.0), 1.0) << i;
  EXPECT_EQ(TableSqrt(0), 0);
  EXPECT_EQ(TableSqrt(2), 1);   // 1.414 + 0.4
  EXPECT_EQ(TableSqrt(3), 2);   // 1.732 + 0.4
  // 99.35 + 0.4 = 99.75, cut to 99: the added 0.4 lifts a root to the next integer only from a
  // fraction of 0.6 on.
  EXPECT_EQ(TableSqrt(9871), 99);
  // The longer leg plus three eighths of the shorter: 400 + 900 / 8 = 512 in integers, where the
  // true distance is 500.
  EXPECT_EQ(EstimateDistance(300, 400), 400 + 3 * 300 / 8);
  // Cosines are fixed-point numbers with 20 fraction bits, so 1 is 1048576 and cos 60 is half of
  // that.
  EXPECT_EQ(CosQ(0), 1 << 20);
  EXPECT_EQ(CosQ(90), 0);
  EXPECT_EQ(CosQ(60), 524288);
  EXPECT_EQ(CosQ(45), 741455);  // trunc(0.70710678 x 2^20)
  EXPECT_EQ(CosTimes(1000, 180), -1000);
  EXPECT_EQ(SinTimes(1000, 90), 1000);
  EXPECT_EQ(SinTimes(1000, 270), -1000);
  // The tolerance is an eighth of the distance plus 14.5, cut to an integer. Distance 3 gives
  // 14.875 and stays at 14.
  EXPECT_EQ(PairTolerance(0), 14);
  EXPECT_EQ(PairTolerance(4), 15);  // 0.5 + 14.5
  EXPECT_EQ(PairTolerance(3), 14);
  EXPECT_EQ(PairTolerance(195), 38);  // 24.375 + 14.5
  EXPECT_EQ(PairTolerance(196), 39);
  // 25.5 + 14.5 reaches 40 exactly; the next line shows that far longer distances stay at this
  // cap.
  EXPECT_EQ(PairTolerance(204), 40);
  EXPECT_EQ(PairTolerance(1414), 40);
  // 0xB7 is 1011 0111, three set bits in each half.
  EXPECT_EQ(ByteBits(0xB7), 6);

  // Lists for each code the codes it may pair with. The relation is symmetric: 7 lists 11 and 11
  // lists 7. Codes 0, 4, 8 and 12 have no row, so they must be compatible with nothing, themselves
  // included.
  const std::map<int, std::vector<int>> compatible{{1, {1, 3, 9}},           {2, {2, 3, 10}},  {3, {1, 2, 3, 9, 10}},
                                                   {5, {5, 11, 13}},         {6, {6, 7, 14}},  {7, {6, 7, 11, 14, 15}},
                                                   {9, {1, 3, 9}},           {10, {2, 3, 10}}, {11, {5, 7, 11, 13, 15}},
                                                   {13, {5, 11, 13}},        {14, {6, 7, 14}}, {15, {7, 11, 15}}};
  int pairs = 0;
  for (int m = 0; m < 16; ++m)
    for (int r = 0; r < 16; ++r) {
      const auto row = compatible.find(m);
      const bool listed = row != compatible.end() && std::count(row->second.begin(), row->second.end(), r) == 1;
      EXPECT_EQ(CodeCompatible(m, r), listed) << m << " " << r;
      pairs += CodeCompatible(m, r);
    }
  // The rows above hold nine lists of 3 and three of 5, 27 + 15 = 42, so this total also guards
  // the list itself against an edit.
  EXPECT_EQ(pairs, 42);
  EXPECT_TRUE(CodeAlternative(1, 14));
  EXPECT_TRUE(CodeAlternative(15, 3));
  EXPECT_FALSE(CodeAlternative(1, 1));
  for (int code : {0, 4, 8, 12}) EXPECT_EQ(CodeRowFirst(code), 0);
  EXPECT_EQ(CodeRowFirst(3), 3);
  // The first code of a row need not be its smallest: row 6 holds 6, 7 and 14 and starts with 14.
  EXPECT_EQ(CodeRowFirst(6), 14);
  EXPECT_TRUE(CodeUpper(13));
  EXPECT_FALSE(CodeUpper(9));
  EXPECT_TRUE(CodeFlag(9));
  EXPECT_FALSE(CodeFlag(5));

  // An order maps a bit position to a slot, and -1 marks a position without one. Row 6 is the
  // identity, which the mask tests below use as the plain view.
  EXPECT_EQ(SlotOrder(0, 0), 2);
  EXPECT_EQ(SlotOrder(0, 31), -1);
  EXPECT_EQ(SlotOrder(5, 34), -1);
  for (int s = 0; s < kSlots; ++s) EXPECT_EQ(SlotOrder(6, s), s);
  EXPECT_EQ(SlotNext(0, 32), 23);
  EXPECT_EQ(SlotNext(7, 0), -1);
  EXPECT_EQ(SlotNext(7, 1), 2);
  EXPECT_EQ(SlotNext(8, 1), -1);

  // Class of row 2, slot 3: phase 0, base 0 + b01 = 2; code 1 adds 1, code 2 takes 1.
  EXPECT_EQ(RelationClass(2, 3, 1), 3);
  EXPECT_EQ(RelationClass(2, 3, 2), 1);
  // Code 3 has both bits set, so the added and the taken 1 cancel and the base 2 stays.
  EXPECT_EQ(RelationClass(2, 3, 3), 2);
  // Row 0 slot 0 is (3, 0): code 1 gives |0 - 1| = 1.
  EXPECT_EQ(RelationClass(0, 0, 1), 1);
  // Row 7 slot 8: j - t = 7, phase 3, base 1 + b23 1 = 2.
  EXPECT_EQ(RelationClass(7, 8, 0), 2);
}

// Bit b of a row's view is slot SlotOrder(row, b), slot by slot.
std::uint32_t SlotBitsByDefinition(int row, std::uint64_t slots) {
  // The slow reference for SlotOrderBits. In row 0, position 0 is slot 2, so a set holding just
  // slot 2 comes out as bit 0. Negative slots are skipped before the shift, since shifting by a
  // negative amount is undefined.
  std::uint32_t out = 0;
  for (int b = 0; b < 32; ++b) {
    const int s = SlotOrder(row, b);
    if (s >= 0 && (slots >> s & 1)) out |= 1u << b;
  }
  return out;
}

// The inline hypot is the library's bit for bit: differences of whole
// pixels and means, wide exponents, and the edge operands it hands over.
TEST(ComparatorTables, HypotIsTheLibrarysBitForBit) {
  std::mt19937_64 rng(29);
  std::uniform_real_distribution<double> plane(-3000, 3000), exponent(-520, 520);
  std::uniform_int_distribution<int> pixel(-1500, 1500), count(1, 250);
  // Comparing the bytes tells 0.0 from -0.0 and catches a difference in the last bit, which a
  // tolerance would hide. Two NaNs count as equal whatever their payload.
  auto same = [](double x, double y) {
    const double a = finger7::Hypot(x, y), b = std::hypot(x, y);
    return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b));
  };
  int differ = 0;
  for (int n = 0; n < 400000; ++n) {
    const int c = count(rng);
    // Builds a mean as a centroid would have it, a whole sum over 1 to 250 points, so the
    // differences below carry the long fractions of real input.
    const double meanX = double(pixel(rng) * c + pixel(rng)) / c, meanY = double(pixel(rng) * c + pixel(rng)) / c;
    differ += !same(pixel(rng) - meanX, pixel(rng) - meanY);
    differ += !same(plane(rng), plane(rng));
    differ += !same(pixel(rng), pixel(rng));
    // Exponents up to 520 either way make the plain squares leave the range of a double: 2^520
    // squared is 2^1040, past the limit of 2^1024.
    differ += !same(std::ldexp(plane(rng), int(exponent(rng))), std::ldexp(plane(rng), int(exponent(rng))));
  }
  // Zeros of both signs, a subnormal, tiny and huge values, infinities and NaN, each tried as
  // first and as second operand.
  for (double edge : {0.0, -0.0, 1e-310, 0x1p-27, 0x1p-26, 1.0, 0x1p500, 1e308, HUGE_VAL, -HUGE_VAL, double(NAN)})
    for (double other : {0.0, 1.0, -3.5, 0x1p-26, 1e-300, 1e300, HUGE_VAL, double(NAN)}) differ += !same(edge, other) + !same(other, edge);
  // Mismatches are counted and checked once, so a broken Hypot gives one failure instead of a
  // million lines.
  EXPECT_EQ(differ, 0);
}

TEST(ComparatorTables, SlotOrderBitsReadEachSetInTheRowsOrder) {
  std::mt19937_64 rng(5);
  // Rows 0 to 6 are the ones with an order to test; the rows on either side, -1 and 7, must give
  // an empty view, as checked after the loop.
  for (int row = 0; row <= 6; ++row) {
    // Single slots pin down where each slot goes; the random sets after them show that several
    // slots combine without disturbing each other.
    for (int s = 0; s < kSlots; ++s)
      EXPECT_EQ(SlotOrderBits(row, std::uint64_t(1) << s), SlotBitsByDefinition(row, std::uint64_t(1) << s))
          << row << " " << s;
    for (int n = 0; n < 200; ++n) {
      // Keeps the random bits to the slots that exist, so no bit beyond kSlots can reach either
      // side of the comparison.
      const std::uint64_t set = rng() & ((std::uint64_t(1) << kSlots) - 1);
      EXPECT_EQ(SlotOrderBits(row, set), SlotBitsByDefinition(row, set)) << row;
      // All 35 slots: the ones past the 32 bits of the masks too.
      std::uint64_t answering = 0;
      // Position f answers when the slot it maps to is in the set. Unlike the 32-bit view, this
      // runs over all kSlots positions.
      for (int f = 0; f < kSlots; ++f) {
        const int h = SlotOrder(row, f);
        if (h >= 0 && (set >> h & 1)) answering |= std::uint64_t(1) << f;
      }
      EXPECT_EQ(SlotsAnswering(set, row), answering) << row;
    }
  }
  EXPECT_EQ(SlotOrderBits(7, 1), 0u);
  EXPECT_EQ(SlotOrderBits(-1, 1), 0u);
  // Values outside 0 to 15 must read as not upper. The mask test below relies on this, since it
  // writes whole random bytes into the code field.
  for (int code = -1; code < 20; ++code)
    EXPECT_EQ(CodeUpper(code), code == 5 || code == 6 || code == 7 || code == 11 || code == 13 || code == 14 || code == 15)
        << code;
}

TEST(ComparisonSide, SlotMasksFollowTheSlotOrders) {
  std::mt19937 rng(17);
  ComparisonSide side;
  // A real template gives a side with consistent sizes and kinds; the loop then overwrites just
  // its slots and slot counts.
  ASSERT_EQ(LoadSide(ComparatorTemplate(RandomFinger(rng, 40)), side), 0);
  ASSERT_GT(side.count(), 0);
  // Random codes in every slot (now and then one past the 16 codes) and
  // random bytes in the slots' other fields, which the masks must not see;
  // then the masks again.
  for (SideMinutia& m : side.minutiae) {
    for (ComparatorSlot& slot : m.slots) {
      // A third of the slots become empty, about one in twelve gets any byte value, and the rest
      // get a code from 0 to 15.
      slot.code = std::uint8_t(rng() % 3 == 0 ? 0 : rng() % 8 == 0 ? rng() % 256 : rng() % 16);
      slot.flag = std::uint8_t(rng()), slot.index = std::uint16_t(rng()), slot.distance = std::uint16_t(rng());
    }
    // The count is drawn apart from the codes, so filled slots also lie beyond it. The masks and
    // nonEmptyCount have to cut them off.
    m.slotCount = std::uint8_t(rng() % (kSlots + 1));
  }
  // Derives the masks, counts and columns again from the edited slots. Without this call the
  // checks would compare the new slots with the masks LoadSide made.
  FinishSide(side, true);
  for (std::size_t q = 0; q < side.minutiae.size(); ++q) {
    const SideMinutia& m = side.minutiae[q];
    // The masks are 32 bits wide, so a count of 33 to 35 is limited to 32.
    const int limit = std::min<int>(m.slotCount, 32);
    std::uint64_t occupied = 0, upper = 0;
    for (int s = 0; s < kSlots; ++s) {
      occupied |= std::uint64_t(m.slots[std::size_t(s)].code != 0) << s;
      upper |= std::uint64_t(CodeUpper(m.slots[std::size_t(s)].code)) << s;
    }
    // The columns hold a minutia's words at a stride of three, the first being its occupied slots.
    // This word ignores slotCount, unlike the count checked next.
    EXPECT_EQ(side.columns.movingSlots[3 * q], occupied) << q;
    // With slotCount 5 the mask is binary 11111, so just filled slots 0 to 4 are counted.
    EXPECT_EQ(m.nonEmptyCount, std::popcount(occupied & ((std::uint64_t(1) << m.slotCount) - 1))) << q;
    // Shifting a 32-bit one by 32 is undefined, so the full mask is written out. The cut applies
    // to positions in the row's order, not to slot numbers.
    const std::uint32_t kept = limit >= 32 ? ~0u : (1u << limit) - 1;
    // Mask 0 is the row 6 view for both kinds. After it, kind 0 has the views of rows 2 to 5 and
    // the other kind those of rows 0 and 1.
    const int first = m.kind == 0 ? 2 : 0, rows = m.kind == 0 ? 4 : 2;
    EXPECT_EQ(m.masks.presence[0], SlotBitsByDefinition(6, occupied) & kept);
    EXPECT_EQ(m.masks.upper[0], SlotBitsByDefinition(6, upper) & kept);
    for (int w = 0; w < rows; ++w) {
      EXPECT_EQ(m.masks.presence[std::size_t(w + 1)], SlotBitsByDefinition(first + w, occupied) & kept) << w;
      EXPECT_EQ(m.masks.upper[std::size_t(w + 1)], SlotBitsByDefinition(first + w, upper) & kept) << w;
    }
  }
}

TEST(ComparisonSide, DecodesTheCases) {
  struct Case {
    const char* name;
    std::vector<SyntheticMinutia> minutiae;
    int width, height;
    int rc, centroidX, centroidY, qualityFigure;
  };
  // Pairs each limit with its neighbour: 3000 pixels load, 3001 are refused with -9. The empty
  // template shows that the centroid falls back to half the image size instead of dividing by zero
  // minutiae.
  const std::vector<Case> cases{
      {"no minutiae: image centre, figure 50", {}, 300, 200, 0, 150, 100, 50},
      {"two minutiae: mean position", {{100, 40, 10, 0, 40}, {200, 60, 20, 1, 60}}, 300, 200, 0, 150, 50, 100 * 2 / 100},
      {"wider than 3000 pixels is refused", {}, 3001, 100, -9, 0, 0, 0},
      {"taller than 3000 pixels is refused", {}, 100, 3008, -9, 0, 0, 0},
      {"3000 x 3000 loads", {}, 3000, 3000, 0, 1500, 1500, 50},
  };
  for (const Case& c : cases) {
    ComparisonSide side;
    EXPECT_EQ(LoadSide(ComparatorTemplate(c.minutiae, c.width, c.height), side), c.rc) << c.name;
    // A refused template has no defined centroid or quality to check, so the case ends with its
    // return code.
    if (c.rc) continue;
    EXPECT_EQ(side.centroidX, c.centroidX) << c.name;
    EXPECT_EQ(side.centroidY, c.centroidY) << c.name;
    EXPECT_EQ(side.qualityFigure, c.qualityFigure) << c.name;
    // The figure 50 gives 250 / 3 + 25 = 108.33, and the figure 2 gives 28.33.
    EXPECT_FLOAT_EQ(side.qualityScale, float(c.qualityFigure) * 5.0f / 3.0f + 25.0f) << c.name;
  }
}

TEST(ComparisonSide, ReadsMinutiaeSlotsAndDescriptor) {
  std::mt19937 rng(5);
  // With 40 minutiae each one has 39 others, enough to fill up to 35 slots. This is what lets the
  // test expect no empty slot.
  const auto finger = RandomFinger(rng, 40);
  const Bytes t = ComparatorTemplate(finger, 560, 560, 77, 17);
  ComparisonSide side;
  ASSERT_EQ(LoadSide(t, side), 0);
  ASSERT_EQ(side.count(), 40);
  EXPECT_EQ(side.descriptor[descriptor::kWidth], 560);
  EXPECT_EQ(side.descriptor[descriptor::kQuality], 77);
  EXPECT_EQ(side.descriptor[descriptor::kPeriod], 85);
  EXPECT_EQ(side.descriptor[descriptor::kFormat], 'I');
  EXPECT_EQ(side.descriptor[descriptor::kMinutiaCount], 40);
  for (int i = 0; i < side.count(); ++i) {
    const SideMinutia& m = side.minutiae[std::size_t(i)];
    // The synthetic position is a double and the template stores whole pixels, so the expected
    // value is cut the same way. Minutia i of the side is minutia i of the finger; the order
    // survives decoding.
    EXPECT_EQ(m.x, int(finger[std::size_t(i)].x));
    EXPECT_EQ(m.direction, finger[std::size_t(i)].direction);
    // An unflagged quality below 25 is raised to 25 on loading, as QualityByteRules spells out.
    EXPECT_EQ(m.quality, std::max(finger[std::size_t(i)].quality, 25));
    // Template size 17: 33 or 35 slots, all kept and all filled.
    EXPECT_EQ(m.slotCount, finger[std::size_t(i)].kind == 1 ? 33 : 35);
    EXPECT_EQ(m.nonEmptyCount, m.slotCount);
    EXPECT_NE(m.masks.presence[0], 0u);
  }
}

// Each side slot is its decoded slot with the code cut to four bits and a
// negative distance taken as 0, and empty past the side's slot count, for
// 9 to 35 slots: a few minutiae leave the last slots empty, and minutiae
// some 30,000 pixels off (within the 15 bits of a coordinate) give
// distances that wrap below zero.
TEST(ComparisonSide, SlotsAreTheDecodedOnes) {
  std::mt19937 rng(29);
  // Records that the two rare cases really occurred. Without the final checks on these flags, a
  // change to the synthetic fingers could leave the clamping and trimming untested while the test
  // still passed.
  bool sawNegative = false, sawTrailingEmpty = false;
  for (const std::uint8_t templateSize : {5, 11, 17}) {
    for (const int count : {6, 40}) {
      auto finger = RandomFinger(rng, count);
      finger.push_back({31000, 200, 90, 0, 50});
      finger.push_back({200, 30000, 180, 1, 50});
      const Bytes t = ComparatorTemplate(finger, 560, 560, 60, templateSize);
      DecodedTemplate decoded;
      // The body decoder starts after the template header, so the header is cut off here, while
      // LoadSide takes the template whole.
      ASSERT_EQ(DecodeVuntaBody(std::span(t).subspan(kTemplateHeaderSize), decoded), 0) << int(templateSize) << " " << count;
      ComparisonSide side;
      ASSERT_EQ(LoadSide(t, side), 0);
      ASSERT_EQ(side.minutiae.size(), decoded.minutiae.size());
      for (std::size_t i = 0; i < side.minutiae.size(); ++i) {
        const DecodedMinutia& d = decoded.minutiae[i];
        const SideMinutia& m = side.minutiae[i];
        int filled = 0;
        for (int l = 0; l < kSlots; ++l) {
          const NeighbourSlot& from = d.slots[std::size_t(l)];
          const ComparatorSlot& got = m.slots[std::size_t(l)];
          // Stays all zero for slots past the decoded count, which is how the side must hold them.
          ComparatorSlot want{};
          if (l < d.slotCount)
            want = {std::uint8_t(from.code & 15), from.flag, from.index, std::uint16_t(std::max<int>(from.distance, 0))};
          // Ends as one past the last filled slot, not as the number of filled ones: codes 3, 0,
          // 5, 0, 0 give 3.
          filled = want.code ? l + 1 : filled;
          sawNegative |= l < d.slotCount && from.code && from.distance < 0;
          EXPECT_EQ(std::tie(got.code, got.flag, got.index, got.distance),
                    std::tie(want.code, want.flag, want.index, want.distance))
              << int(templateSize) << " minutia " << i << " slot " << l;
        }
        // The side trims empty slots at the end but keeps gaps in the middle, so its count can be
        // lower than the decoded one.
        EXPECT_EQ(m.slotCount, filled) << int(templateSize) << " minutia " << i;
        sawTrailingEmpty |= filled < d.slotCount;
      }
    }
  }
  EXPECT_TRUE(sawNegative);
  EXPECT_TRUE(sawTrailingEmpty);
}

TEST(ComparisonSide, QualityByteRules) {
  // Bit 7 marks a doubtful minutia: 15 with bit 5, else bits 1..5; bit 6 the
  // uncertain direction; otherwise at least 25.
  struct Case {
    int byte, quality, uncertain;
  };
  // 0x1E without its lowest bit is 15, so the second case reaches 15 from its own bits while the
  // first gets it from bit 5. In the third, 8 halves to 4 and bit 6 sets the uncertain mark. Byte
  // 10 is raised to 25.
  for (const Case& c : std::vector<Case>{{0x80 | 0x20, 15, 0}, {0x80 | 0x1E, 15, 0}, {0x80 | 0x40 | 0x08, 4, 1},
                                         {10, 25, 0}, {0x40 | 50, 50, 1}, {63, 63, 0}}) {
    // The raw byte travels in the quality field of the synthetic minutia, so flag bits such as
    // 0x80 reach the template unchanged.
    std::vector<SyntheticMinutia> one{{50, 50, 0, 0, c.byte}};
    ComparisonSide side;
    ASSERT_EQ(LoadSide(ComparatorTemplate(one, 100, 100), side), 0);
    EXPECT_EQ(side.minutiae[0].quality, c.quality) << c.byte;
    EXPECT_EQ(side.minutiae[0].uncertain, c.uncertain) << c.byte;
  }
}

// Compares two sides field by field, down to slots and columns; k names the template in the
// failure message.
void ExpectSameSide(const ComparisonSide& a, const ComparisonSide& b, int k) {
  EXPECT_EQ(a.descriptor, b.descriptor) << k;
  EXPECT_EQ(a.map, b.map) << k;
  EXPECT_EQ(std::tie(a.width, a.height, a.mapColumns, a.mapRows, a.centroidX, a.centroidY, a.qualityFigure,
                     a.strongCount),
            std::tie(b.width, b.height, b.mapColumns, b.mapRows, b.centroidX, b.centroidY, b.qualityFigure,
                     b.strongCount))
      << k;
  // Has to stop here on a difference, because the loop below indexes b with the positions of a. It
  // leaves this helper only, and the calling test goes on.
  ASSERT_EQ(a.count(), b.count()) << k;
  for (std::size_t i = 0; i < a.minutiae.size(); ++i) {
    const SideMinutia &p = a.minutiae[i], &q = b.minutiae[i];
    EXPECT_EQ(std::tie(p.x, p.y, p.direction, p.quality, p.kind, p.uncertain, p.slotCount, p.nonEmpty, p.nonEmptyCount,
                       p.masks.presence, p.masks.upper),
              std::tie(q.x, q.y, q.direction, q.quality, q.kind, q.uncertain, q.slotCount, q.nonEmpty, q.nonEmptyCount,
                       q.masks.presence, q.masks.upper))
        << k << " minutia " << i;
    for (int l = 0; l < kSlots; ++l) {
      const ComparatorSlot &u = p.slots[std::size_t(l)], &v = q.slots[std::size_t(l)];
      EXPECT_EQ(std::tie(u.code, u.flag, u.index, u.distance), std::tie(v.code, v.flag, v.index, v.distance))
          << k << " minutia " << i << " slot " << l;
    }
  }
  EXPECT_EQ(a.columns.byX, b.columns.byX) << k;
  EXPECT_EQ(a.columns.movingSlots, b.columns.movingSlots) << k;
  EXPECT_EQ(a.columns.referenceSlots, b.columns.referenceSlots) << k;
}

// Sides decoded one after another into the same side and decode buffers,
// with a refused template between them, equal sides decoded afresh: nothing
// of a larger or refused template before stays behind.
TEST(ComparisonSide, LoadingIntoUsedBuffersGivesAFreshSide) {
  std::mt19937 rng(23);
  std::vector<Bytes> templates;
  // The counts shrink and grow in turn so that leftovers would show. The sizes differ too: count
  // 60 gives 400 x 140 and count 5 gives 600 x 525.
  for (int count : {60, 5, 0, 45, 1})
    templates.push_back(ComparatorTemplate(RandomFinger(rng, count), 300 + 60 * count % 500, 560 - 7 * count));
  Bytes refused = templates[0];
  // Half a template is cut off in the middle of its data and must be refused.
  refused.resize(refused.size() / 2);
  ComparisonSide side;
  DecodedTemplate scratch;
  for (std::size_t k = 0; k < templates.size(); ++k) {
    // Template 2 is the one without minutiae, so whatever the refused load left in the buffers has
    // nothing to hide behind.
    if (k == 2) {
      EXPECT_NE(LoadSide(refused, side, scratch), 0);
    }
    // The three-argument form decodes through a buffer the caller keeps; the fresh side below uses
    // the form without one.
    ASSERT_EQ(LoadSide(templates[k], side, scratch), 0) << k;
    ComparisonSide fresh;
    ASSERT_EQ(LoadSide(templates[k], fresh), 0) << k;
    ExpectSameSide(side, fresh, int(k));
  }
  // A comparator loading galleries in turn scores as a new one.
  CCompar used(true);
  // Each gallery meets the next template as its probe, the last one wrapping round to the first.
  // The scores themselves may be 0; they just have to agree.
  for (std::size_t k = 0; k < templates.size(); ++k) {
    ASSERT_EQ(Load(used, templates[k]), 0) << k;
    CCompar fresh(true);
    ASSERT_EQ(Load(fresh, templates[k]), 0) << k;
    EXPECT_EQ(Score(used, templates[(k + 1) % templates.size()]), Score(fresh, templates[(k + 1) % templates.size()]))
        << k;
  }
}

TEST(ComparisonSide, MoreThanTenIntegralsAreRefused) {
  // Ten is the largest number that loads, and eleven gives the dedicated error code.
  for (int count : {10, 11}) {
    TemplateContent c = EmptyContent(200, 200);
    for (int k = 0; k < count; ++k) {
      FeatureRecord r;
      r.x = 10 + k, r.y = 20;
      r.b = {2, 0, 5, 10, 0, 0};
      c.integrals.push_back(r);
    }
    ComparisonSide side;
    EXPECT_EQ(LoadSide(BuildTemplate(c), side), count > 10 ? kTooManyIntegrals : 0) << count;
  }
}

// The weight sort gives std::stable_sort's order: heaviest first, equal
// weights in their order, across the insertion runs and the merges, with the
// scratch buffer reused between calls.
TEST(ComparatorTables, WeightSortIsTheStableOne) {
  std::mt19937 random(7);
  std::vector<WeightedPair> scratch;
  // Covers empty and single lists, lengths one apart around 48 and 64, and lists long enough to
  // need several merges.
  for (const std::size_t n : {0, 1, 2, 48, 49, 63, 64, 65, 97, 200, 1000}) {
    // One distinct weight makes the whole list a tie, three give -1, 0 and 1 with many ties, and a
    // thousand give few.
    for (const int distinct : {1, 3, 1000}) {
      std::vector<WeightedPair> list(n);
      // The moving index is the starting position, which identifies an element among equal
      // weights. The third field runs backwards, so a sort that broke ties by it would be noticed.
      for (std::size_t q = 0; q < n; ++q) list[q] = {int(random() % distinct) - distinct / 2, int(q), int(n - q)};
      std::vector<WeightedPair> expected = list;
      std::stable_sort(expected.begin(), expected.end(),
                       [](const WeightedPair& a, const WeightedPair& b) { return a.weight > b.weight; });
      StableSortByWeight(list, scratch);
      ASSERT_EQ(list.size(), n);
      for (std::size_t q = 0; q < n; ++q) {
        ASSERT_EQ(list[q].weight, expected[q].weight) << "n " << n << " at " << q;
        ASSERT_EQ(list[q].moving, expected[q].moving) << "n " << n << " at " << q;
      }
    }
  }
}

TEST(ComparatorScore, FinalCompression) {
  // High scores are pressed together, 100 becoming 96, while 80 passes unchanged.
  EXPECT_FLOAT_EQ(ComparatorWork::CompressHigh(100), 96);
  EXPECT_FLOAT_EQ(ComparatorWork::CompressHigh(80), 80);
  // 65.8 is 0.9 x 12 + 55, the same term as in the next line. With 12 minutiae a second factor of
  // 0.854 applies, so 60 falls to about 20.6; with 18 it falls to about 26.0.
  EXPECT_FLOAT_EQ(ComparatorWork::ScaleByMinutiae(60, 12), 60.0f * 65.8f / 164.0f * 72.6f / 85.0f);
  EXPECT_FLOAT_EQ(ComparatorWork::ScaleByMinutiae(60, 18), 60.0f * (0.9f * 18 + 55) / 164.0f);
  // The same 12 minutiae leave a score of 50 alone, so the reduction depends on the score as well
  // as on the count.
  EXPECT_FLOAT_EQ(ComparatorWork::ScaleByMinutiae(50, 12), 50);
}

TEST(ComparatorPlacement, ScaleAtTheBoundsTakesTheFullPlacement) {
  std::mt19937 rng(11);
  ComparisonSide moving, reference;
  ASSERT_EQ(LoadSide(ComparatorTemplate(RandomFinger(rng, 12)), moving), 0);
  ASSERT_EQ(LoadSide(ComparatorTemplate(RandomFinger(rng, 12)), reference), 0);
  ComparatorWork work(16);
  // Place is given nothing but the hypothesis, so the sides have to be bound first.
  work.Bind(moving, reference, ComparatorSwitches{});
  AlignmentHypothesis h;
  // The hypothesis lays the moving point (240, 240) on the reference point (300, 280) and leaves
  // the rotation at its default.
  h.referenceX = 300, h.referenceY = 280, h.movingX = 240, h.movingY = 240;
  // Both bounds and a value below them must scale the positions. At 0.9 a minutia at x = 340
  // belongs at 300 + 90 = 390, give or take 5 pixels.
  for (float scale : {0.9f, 1.1f, 0.8f}) {
    h.scale = scale;
    work.Place(h);
    for (int i = 0; i < moving.count(); ++i) {
      const SideMinutia& m = moving.minutiae[std::size_t(i)];
      const double ex = 300 + scale * (m.x - 240), ey = 280 + scale * (m.y - 240);
      EXPECT_NEAR(work.placedX[std::size_t(i)], ex, 5.0) << scale;
      EXPECT_NEAR(work.placedY[std::size_t(i)], ey, 5.0) << scale;
    }
  }
  // Strictly inside the bounds the placement is a pure translation.
  h.scale = 1.05f;
  work.Place(h);
  // The shift is 300 - 240 = 60. A minutia at x = 340 goes to 400, where scaling by 1.05 would
  // have put it at 405.
  EXPECT_EQ(work.placedX[0], moving.minutiae[0].x + 60);
}

// The test framework builds a new fixture for each test, so each one starts from the same seed and
// its data does not depend on which tests ran before.
class ComparatorMatchTest : public ::testing::Test {
 protected:
  std::mt19937 rng{2024};
};

TEST_F(ComparatorMatchTest, EmptySlotAndTinyTemplatesScoreZero) {
  CCompar c(true);
  const auto finger = RandomFinger(rng, 30);
  // Row 3 is loaded and row 0 stays empty. Matching an empty row is no error: it returns 0 with a
  // score of 0 and a default descriptor.
  ASSERT_EQ(Load(c, ComparatorTemplate(finger), 3), 0);
  EXPECT_FALSE(c.hasFinger(0));
  EXPECT_EQ(c.descriptor(0), FingerDescriptor{});
  EXPECT_EQ(Score(c, ComparatorTemplate(finger), kTwoWay, nullptr, 0), 0);
  // The same probe scores on the loaded row, so the zero above comes from the empty row and not
  // from the template.
  EXPECT_GT(Score(c, ComparatorTemplate(finger), kTwoWay, nullptr, 3), 0);
  // Three minutiae can never have four with candidates.
  const std::vector<SyntheticMinutia> three(finger.begin(), finger.begin() + 3);
  ASSERT_EQ(Load(c, ComparatorTemplate(three)), 0);
  EXPECT_EQ(Score(c, ComparatorTemplate(three)), 0);
}

TEST_F(ComparatorMatchTest, GenuineImpressionsOutscoreImpostors) {
  CCompar c(true);
  int lowestGenuine = 1 << 30, highestImpostor = 0;
  std::vector<std::vector<SyntheticMinutia>> fingers;
  // Six fingers of 35, 40 and so on up to 60 minutiae.
  for (int f = 0; f < 6; ++f) fingers.push_back(RandomFinger(rng, 35 + 5 * f));
  for (std::size_t f = 0; f < fingers.size(); ++f) {
    ASSERT_EQ(Load(c, ComparatorTemplate(fingers[f])), 0);
    // The turn runs from -12 to 13 in steps of 5 over the six fingers. Impostor probes get the
    // same turn and shift, so the motion gives the genuine probe no advantage.
    const int turn = int(f) * 5 - 12;
    const int genuine = Score(c, ComparatorTemplate(Impression(fingers[f], rng, turn, 12, -9, 2)));
    lowestGenuine = std::min(lowestGenuine, genuine);
    for (std::size_t g = 0; g < fingers.size(); ++g)
      if (g != f) highestImpostor = std::max(highestImpostor, Score(c, ComparatorTemplate(Impression(fingers[g], rng, turn, 12, -9, 2))));
  }
  std::printf("lowest genuine %d, highest impostor %d\n", lowestGenuine, highestImpostor);
  // Stricter than a comparison within each gallery: the weakest genuine score of all six must beat
  // the strongest impostor score of all six, so one threshold separates them.
  EXPECT_GT(lowestGenuine, highestImpostor);
  EXPECT_GT(lowestGenuine, 0);
}

TEST_F(ComparatorMatchTest, PairsReadGalleryFirstWhicheverSideHoldsTheProbe) {
  const auto finger = RandomFinger(rng, 40);
  const Bytes gallery = ComparatorTemplate(finger);
  std::vector<int> keep;
  for (const int probeQuality : {10, 100}) {  // gallery quality 60: probe moving, then reference
    CCompar c(true);
    ASSERT_EQ(Load(c, gallery), 0);
    // Seeded again for each quality, so both rounds see the same impression and differ just in
    // which side is moving.
    std::mt19937 local(7);
    const auto impression = Impression(finger, local, 15, 5, 5, 4, &keep);
    ComparatorResult result;
    // Runs a single direction, so the pairs come from the role assignment under test and not from
    // whichever direction scored higher.
    const int score = Score(c, ComparatorTemplate(impression, 560, 560, std::uint8_t(probeQuality)), 0, &result);
    ASSERT_GT(score, 0) << probeQuality;
    EXPECT_EQ(result.score, score);
    ASSERT_FALSE(result.pairs.empty());
    int right = 0;
    for (const auto& p : result.pairs) {
      ASSERT_GE(p[0], 0);
      ASSERT_LT(p[0], int(finger.size()));
      ASSERT_GE(p[1], 0);
      ASSERT_LT(p[1], int(impression.size()));
      // keep gives, for each minutia of the impression, its index in the original finger. A pair
      // is right when its probe index leads back to its gallery index, which would fail if the two
      // were swapped.
      right += keep[std::size_t(p[1])] == p[0];
    }
    // At least nine tenths must be right, written with products to avoid rounding: 20 pairs need
    // 18.
    EXPECT_GE(right * 10, int(result.pairs.size()) * 9) << probeQuality;
  }
}

TEST_F(ComparatorMatchTest, TwoWayTakesTheLargerDirectionAndRegionRunsOne) {
  const auto finger = RandomFinger(rng, 45);
  const Bytes gallery = ComparatorTemplate(finger);
  const Bytes probe = ComparatorTemplate(Impression(finger, rng, -12, 8, 3, 6));
  CCompar c(true);
  ASSERT_EQ(Load(c, gallery), 0);
  const int oneWay = Score(c, probe, 0);
  const int twoWay = Score(c, probe, kTwoWay);
  // The two-way score is the larger of both directions, so it cannot fall below the one direction
  // run here.
  EXPECT_GE(twoWay, oneWay);
  // Reverse roles through quality: the other single direction.
  CCompar reverse(true);
  ASSERT_EQ(Load(reverse, gallery), 0);
  // With the region switch on, asking for both directions must give the same score as asking for
  // one.
  c.switches().roiOn = true;
  const int region = Score(c, probe, kTwoWay);
  EXPECT_EQ(region, Score(c, probe, 0));
}

TEST_F(ComparatorMatchTest, RepeatsAndAgreesAcrossThreads) {
  std::vector<Bytes> galleries, probes;
  for (int f = 0; f < 4; ++f) {
    const auto finger = RandomFinger(rng, 40);
    galleries.push_back(ComparatorTemplate(finger));
    probes.push_back(ComparatorTemplate(Impression(finger, rng, 10 * f - 15, 6, -4, 4)));
  }
  // Each run has its own comparator and goes through all 16 combinations in the same order, so the
  // score lists can be compared item by item.
  auto run = [&](std::vector<int>& scores, std::vector<std::vector<std::array<std::int16_t, 2>>>& pairs) {
    CCompar c(true);
    for (std::size_t g = 0; g < galleries.size(); ++g) {
      EXPECT_EQ(Load(c, galleries[g]), 0);
      for (const Bytes& p : probes) {
        ComparatorResult r;
        scores.push_back(Score(c, p, kTwoWay, &r));
        pairs.push_back(r.pairs);
      }
    }
  };
  std::vector<int> s1, s2, s3;
  std::vector<std::vector<std::array<std::int16_t, 2>>> p1, p2, p3;
  run(s1, p1);
  // Both threads share just the templates, which they read, and write to separate vectors.
  // Differing results would point to state shared between comparators.
  std::thread a([&] { run(s2, p2); }), b([&] { run(s3, p3); });
  a.join(), b.join();
  EXPECT_EQ(s1, s2);
  EXPECT_EQ(s1, s3);
  EXPECT_EQ(p1, p2);
  EXPECT_EQ(p1, p3);
}

// The work area keeps its matrices across matches and clears only what the
// last one marked: a large pair, then smaller and larger ones, must score and
// pair as in a comparator that never matched before (the engine's growth
// mode; the high-quality mode still carries other state between matches).
TEST_F(ComparatorMatchTest, ReusedWorkAreaMatchesAsAFreshOne) {
  std::vector<std::pair<Bytes, Bytes>> pairs;
  for (int count : {90, 30, 60, 20, 90}) {
    const auto finger = RandomFinger(rng, count);
    pairs.emplace_back(ComparatorTemplate(finger, 560, 560, 90),
                       ComparatorTemplate(Impression(finger, rng, 8, 5, -7, count / 10), 560, 560, 90));
  }
  // The normal growth and the high-quality one (all templates rate 90).
  for (const int matchKind : {0, 1}) {
    CCompar reused(true);
    // Set once, outside the loop: switches have to survive the gallery loads that follow.
    reused.switches().matchKind = matchKind;
    for (std::size_t n = 0; n < pairs.size(); ++n) {
      // Swapping the roles makes the work area change its two dimensions against each other, not
      // just grow and shrink.
      for (const bool swap : {false, true}) {
        const Bytes& gallery = swap ? pairs[n].second : pairs[n].first;
        const Bytes& probe = swap ? pairs[n].first : pairs[n].second;
        CCompar fresh(true);
        fresh.switches().matchKind = matchKind;
        ASSERT_EQ(Load(reused, gallery), 0);
        ASSERT_EQ(Load(fresh, gallery), 0);
        ComparatorResult a, b;
        const int first = Score(reused, probe, kTwoWay, &a), second = Score(fresh, probe, kTwoWay, &b);
        const std::string what = "kind " + std::to_string(matchKind) + " pair " + std::to_string(n) + (swap ? " reversed" : "");
        // Keeps the comparison from being met by two comparators that both return 0.
        EXPECT_GT(second, 0) << what;
        EXPECT_EQ(first, second) << what;
        EXPECT_EQ(a.pairs, b.pairs) << what;
      }
    }
  }
}

// One probe against several galleries keeps its decoded side; another
// finger's probe, another impression of the same size, a probe that fails to
// load and the first probe again must each score as in a comparator that
// decodes afresh.
TEST_F(ComparatorMatchTest, KeptProbeScoresAsAFreshDecode) {
  const auto finger = RandomFinger(rng, 50), other = RandomFinger(rng, 50);
  const Bytes probe = ComparatorTemplate(Impression(finger, rng, 6, 4, -5, 5), 560, 560, 90);
  const Bytes otherProbe = ComparatorTemplate(Impression(other, rng, 6, 4, 5, 5), 560, 560, 90);
  Bytes sameSize;
  // Looks for a different impression whose template has exactly the probe's length, so that
  // telling probes apart by length would fail. The generator moves on with each try, and 500 tries
  // bound the search.
  for (int attempt = 0; attempt < 500 && sameSize.empty(); ++attempt) {
    Bytes candidate = ComparatorTemplate(Impression(finger, rng, 9, 6, 8, 5), 560, 560, 90);
    if (candidate.size() == probe.size() && candidate != probe) sameSize = std::move(candidate);
  }
  ASSERT_FALSE(sameSize.empty());
  std::vector<Bytes> galleries;
  for (const auto& f : {finger, other, RandomFinger(rng, 70), finger})
    galleries.push_back(ComparatorTemplate(f, 560, 560, 90));
  // Thirty bytes cannot hold the template, so this probe fails to load.
  const Bytes broken(probe.begin(), probe.begin() + 30);
  CCompar kept(true);
  int positive = 0;
  // The order matters: a repeat lets the kept side be used, the same-size and the other finger's
  // probe must replace it, and the first probe comes back right after the broken one, when nothing
  // stale may remain.
  const std::array<const Bytes*, 7> probes{&probe, &probe, &sameSize, &otherProbe, &broken, &probe, &sameSize};
  for (const Bytes* p : probes)
    for (std::size_t g = 0; g < galleries.size(); ++g) {
      CCompar fresh(true);
      // A new gallery is loaded before each match, so the kept probe has to outlast gallery
      // changes too.
      ASSERT_EQ(Load(kept, galleries[g]), 0);
      ASSERT_EQ(Load(fresh, galleries[g]), 0);
      ComparatorResult a, b;
      int first = 0, second = 0;
      const int keptCode = kept.Match(*p, 40, 40, kTwoWay, 0, a, first);
      const int freshCode = fresh.Match(*p, 40, 40, kTwoWay, 0, b, second);
      // The broken probe has to give the same error code from both comparators; a kept side used
      // in its place would return success.
      ASSERT_EQ(keptCode, freshCode) << "gallery " << g;
      EXPECT_EQ(first, second) << "gallery " << g;
      EXPECT_EQ(a.pairs, b.pairs) << "gallery " << g;
      positive += second > 0;
    }
  // Of the 28 matches more than 4 must score above 0, or the equal scores would prove little.
  EXPECT_GT(positive, 4);
}

TEST_F(ComparatorMatchTest, SearchModeSwitchesRun) {
  const auto finger = RandomFinger(rng, 40);
  const Bytes probe = ComparatorTemplate(Impression(finger, rng, 5, 3, 3, 3));
  for (int latent : {1, 0})
    for (bool reverse : {false, true}) {
      CCompar c(true);
      ASSERT_EQ(Load(c, ComparatorTemplate(finger)), 0);
      // The latent and reverse switches are tried in all four combinations with this mode on.
      c.switches().modeOneSwitch = 1;
      c.switches().latentSwitch = latent;
      c.switches().reverseLatentSwitch = reverse;
      ComparatorResult r;
      EXPECT_GT(Score(c, probe, kTwoWay, &r), 0) << latent << reverse;
      for (const auto& p : r.pairs) {
        EXPECT_LT(p[0], int(finger.size()));
        // The impression dropped 3 of the 40 minutiae, so probe indices stay below 37.
        EXPECT_LT(p[1], int(finger.size()) - 3);
      }
    }
}

TEST_F(ComparatorMatchTest, MutatedTemplatesFailCleanlyAndQuickly) {
  // The variable lengthens the run for a longer search. Text that is not a number reads as 0,
  // which leaves the 20 rounds that the loop guarantees.
  const double seconds = std::getenv("FINGER7_COMPAR_FUZZ_SECONDS") ? std::atof(std::getenv("FINGER7_COMPAR_FUZZ_SECONDS")) : 1.5;
  const auto finger = RandomFinger(rng, 40);
  const Bytes base = ComparatorTemplate(finger);
  const Bytes other = ComparatorTemplate(Impression(finger, rng, 9, 4, 4, 3));
  // One comparator serves all rounds, so whatever a refused template leaves behind meets the next
  // one.
  CCompar c(true);
  std::uniform_int_distribution<int> byte(0, 255);
  const auto start = std::chrono::steady_clock::now();
  int rounds = 0;
  double slowest = 0;
  while (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < seconds || rounds < 20) {
    Bytes t = rng() % 2 ? base : other;
    const int edits = 1 + int(rng() % 6);
    for (int e = 0; e < edits; ++e) {
      // Edits start after the header, so the damage falls on the body and its sections.
      const std::size_t at = kTemplateHeaderSize + rng() % (t.size() - kTemplateHeaderSize);
      t[at] = std::uint8_t(byte(rng));
    }
    // One round in eight also cuts the template to a length between half and just under the whole.
    if (rng() % 8 == 0) t.resize(t.size() / 2 + rng() % (t.size() / 2));
    // Keep the finger part's check byte right so the sections get decoded.
    if (rng() % 2 && t.size() > kTemplateHeaderSize + 1)
      t.back() = FingerPartCheckByte(std::span<const std::uint8_t>(t).subspan(kTemplateHeaderSize, t.size() - kTemplateHeaderSize - 1));
    const auto t0 = std::chrono::steady_clock::now();
    std::array<std::span<const std::uint8_t>, kGalleryFingers> fingers{};
    fingers[0] = t;
    const int rc = c.LoadGallery(fingers);
    ComparatorResult r;
    int score = 0;
    // Runs even when the gallery was refused. The probe is the intact template or the damaged one,
    // so damage is met on either side.
    const int mrc = c.Match(rng() % 2 ? base : t, 40, 40, kTwoWay, 0, r, score);
    slowest = std::max(slowest, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    // Both calls return 0 or a negative code. Which one is not predicted, since some edits leave a
    // readable template.
    EXPECT_LE(rc, 0);
    EXPECT_LE(mrc, 0);
    EXPECT_GE(score, 0);
    ++rounds;
  }
  // Bounds the slowest single round, load and match together, so damaged counts cannot send the
  // comparator into very long loops.
  EXPECT_LT(slowest, 1.0);
  std::printf("mutated rounds %d, slowest load + match %.3f s\n", rounds, slowest);
}

}  // namespace

namespace {

using namespace finger7;
using namespace finger7_testing;

// A comparator work area on two sides after candidate search and votes.
struct PreparedWork {
  // Members are destroyed in reverse order, so the work area goes before the two sides bound to
  // it.
  ComparisonSide moving, reference;
  ComparatorWork work{64};
  ComparatorSwitches sw;
  // Follows the order the work area needs: decode both sides, set the switches, bind, place, then
  // set the allowance. The checks are the non-fatal kind because fatal ones cannot be used in a
  // constructor.
  PreparedWork(const Bytes& m, const Bytes& r, int matchKind = 0) {
    EXPECT_EQ(LoadSide(m, moving), 0);
    EXPECT_EQ(LoadSide(r, reference), 0);
    sw.matchKind = matchKind;
    work.Bind(moving, reference, sw);
    work.Place(ComparatorWork::PlainHypothesis(moving, reference, 40, 40, false));
    // Five eighths of the ridge period in integers: a period of 85 gives 425 / 8 = 53.
    work.allowance = reference.period() * 5 / 8;
  }
  // The neighbourhood comparison works on the candidates just found, so it is skipped when the
  // first step fails with a negative value.
  bool Search() { return work.FindPositionCandidates() >= 0 && work.CompareNeighbourhoods() >= 0; }
  // Rescales every candidate weight so the largest becomes top.
  void SetTopWeight(int top) {
    // Starting at 1 avoids a division by zero when there are no candidates or all weights are 0.
    int largest = 1;
    for (const Candidate& c : work.candidates()) largest = std::max<int>(largest, c.weight);
    // Computed in int and cut: with a largest weight of 1000 and top 799, a weight of 500 becomes
    // 399. The largest lands exactly on top.
    for (Candidate& c : work.candidates()) c.weight = std::int16_t(c.weight * top / largest);
  }
};

TEST(ComparatorGrowth, TopSeedThresholdOfKindZero) {
  std::mt19937 rng(31);
  const auto finger = RandomFinger(rng, 30);
  const Bytes t = ComparatorTemplate(finger);
  // The same template on both sides gives good seeds, so just the rescaled top weight decides: 799
  // starts no growth and 800 does.
  for (const int top : {799, 800}) {
    PreparedWork p(t, t);
    ASSERT_TRUE(p.Search());
    p.SetTopWeight(top);
    p.work.GrowNormal();
    EXPECT_EQ(p.work.scoredCount > 0, top == 800) << top;
    EXPECT_EQ(p.work.bestScore() > 0, top == 800) << top;
  }
}

TEST(ComparatorGrowth, ScoringEndsOnceTheSeedLimitIsPassed) {
  std::mt19937 rng(32);
  const auto finger = RandomFinger(rng, 60);
  const Bytes t = ComparatorTemplate(finger);
  for (const int limit : {0, 1, 6}) {
    PreparedWork p(t, ComparatorTemplate(Impression(finger, rng, 4, 2, 2, 6)));
    ASSERT_TRUE(p.Search());
    // The limit is set after the search and before growth. It is checked once a score has been
    // made, so limit 0 still scores one correspondence and limit 1 scores two.
    p.work.seedLimit = limit;
    p.work.GrowNormal();
    EXPECT_LE(p.work.scoredCount, limit + 1) << limit;
    // With a limit of 6 the seeds may run out first, so just the upper bound is certain.
    if (limit < 6) {
      EXPECT_EQ(p.work.scoredCount, limit + 1) << limit;
    }
  }
}

TEST(ComparatorGrowth, SmallCorrespondencesAreNotScored) {
  std::mt19937 rng(33);
  const Bytes t = ComparatorTemplate(RandomFinger(rng, 20));
  PreparedWork p(t, t);
  ASSERT_TRUE(p.Search());
  // Two pairs: never scored; scored directly they give -1.
  p.work.correspondence = {{100, 0, 0}, {100, 1, 1}};
  p.work.ScoreIfWorthIt(false);
  EXPECT_EQ(p.work.scoredCount, 0);
  EXPECT_EQ(p.work.ScoreCorrespondence(false), -1);
  // Three pairs of which one is far off: two after pruning, -1.
  int far = 3;
  // Finds the reference minutia farthest from number 2. Pairing moving minutia 2 with it breaks
  // the geometry of the other two pairs as strongly as this finger allows. The search starts at 3
  // because 0 and 1 are already paired.
  for (int k = 3; k < p.reference.count(); ++k)
    if (std::hypot(p.reference.minutiae[2].x - p.reference.minutiae[std::size_t(k)].x,
                   p.reference.minutiae[2].y - p.reference.minutiae[std::size_t(k)].y) >
        std::hypot(p.reference.minutiae[2].x - p.reference.minutiae[std::size_t(far)].x,
                   p.reference.minutiae[2].y - p.reference.minutiae[std::size_t(far)].y))
      far = k;
  p.work.correspondence = {{100, 0, 0}, {100, 1, 1}, {100, 2, far}};
  EXPECT_EQ(p.work.ScoreCorrespondence(false), -1);
  // Pairs that all fit are kept and scored.
  p.work.correspondence.clear();
  for (int i = 0; i < 12; ++i) p.work.correspondence.push_back({100, i, i});
  EXPECT_GT(p.work.ScoreCorrespondence(false), 0);
  // There is one record for each moving minutia, 20 here, although just 12 are paired.
  EXPECT_EQ(p.work.records.size(), std::size_t(p.moving.count()));
}

TEST(ComparatorGrowth, HighQualityNeedsAMaskAgreementAboveSeven) {
  std::mt19937 rng(34);
  for (const int count : {8, 24}) {  // 8 minutiae: at most 7 filled slots
    const Bytes t = ComparatorTemplate(RandomFinger(rng, count), 560, 560, 90);
    PreparedWork p(t, t, 1);
    // The best slot agreement over all pairs tells on which side of the limit of 7 this finger
    // lies, before growth is asked to act on it.
    int best = 0;
    for (int i = 0; i < p.moving.count(); ++i)
      for (int k = 0; k < p.reference.count(); ++k) best = std::max(best, p.work.SlotAgreement(i, k));
    // Growth is called directly here, so the test sets the translation limit itself.
    p.work.hypothesis.translationLimit = 40;
    p.work.GrowHighQuality();
    if (count == 8) {
      // Each minutia of eight has seven others, and matched with itself it agrees in all of them.
      // Seven is still not enough, so nothing is scored.
      EXPECT_EQ(best, 7);
      EXPECT_EQ(p.work.scoredCount, 0);
      EXPECT_EQ(p.work.bestScore(), 0);
    } else {
      EXPECT_GT(best, 7);
      EXPECT_GT(p.work.bestScore(), 49);
    }
  }
}

TEST(ComparatorGallery, FingerSlotWeight) {
  EXPECT_EQ(FingerSlotWeight(80, 40, 16), 16);
  EXPECT_EQ(FingerSlotWeight(80, 0, 16), 0);
  EXPECT_EQ(FingerSlotWeight(90, 40, 40), 90);
  // The product does not fit a byte and wraps: 1020 - 3 x 256 = 252.
  EXPECT_EQ(FingerSlotWeight(255, 10, 40), std::uint8_t(1020 & 0xFF));
}

}  // namespace

#include "SampleRecords.h"
#include "platform/testsupport.h"

namespace {

using namespace finger7;
using namespace finger7_testing;

// The sample record's minutiae (positions, directions, kinds, qualities) with
// neighbour slots by the synthetic rule.
std::vector<std::vector<SyntheticMinutia>> SampleMinutiae() {
  std::vector<std::vector<SyntheticMinutia>> out;
  for (const MinutiaSet& set : finger7::testing::SampleFingers(platform::testsupport::sampleData().string())) {
    std::vector<SyntheticMinutia> finger;
    for (const SetEntry& e : set.entries) {
      // Rounds to the nearest even degree: code 3 is 13.5 degrees and becomes 14, code 79 is 355.5
      // and becomes 356.
      const int degrees = int(std::lround(AbsoluteDirection(e, set.centreDirection) * 4.5 / 2)) * 2 % 360;
      // The ceiling of 63 keeps the quality clear of bits 6 and 7, which would mark the minutia as
      // uncertain or doubtful, and the floor of 25 matches the one applied on loading.
      finger.push_back({double(e.x), double(e.y), degrees, e.type == 1 ? 1 : 0, std::clamp<int>(e.quality, 25, 63)});
    }
    out.push_back(finger);
  }
  return out;
}

TEST(ComparatorSampleRecord, MovedCopiesOfEachFingerOutscoreTheOthers) {
  // A missing file skips the test. A file that is present but cannot be read gives an empty list,
  // which fails two lines further on instead of passing with no fingers checked.
  SKIP_WITHOUT_SAMPLE_DATA(finger7::testing::SampleRecordPath(platform::testsupport::sampleData().string()));
  const auto fingers = SampleMinutiae();
  ASSERT_FALSE(fingers.empty());
  std::mt19937 rng(41);
  CCompar c(true);
  for (std::size_t f = 0; f < fingers.size(); ++f) {
    ASSERT_EQ(Load(c, ComparatorTemplate(fingers[f], 600, 600)), 0);
    for (const auto& [turn, shift] : std::vector<std::pair<int, int>>{{12, 15}, {-10, -20}}) {
      // An eighth of the minutiae is left out: 40 lose 5. Impostor copies lose the same share of
      // their own.
      const int drop = int(fingers[f].size()) / 8;
      const int genuine = Score(c, ComparatorTemplate(Impression(fingers[f], rng, turn, shift, shift, drop, nullptr, 512), 600, 600));
      // Starts at 0, so the genuine copy must score above 0 even if all the other fingers score
      // nothing.
      int impostor = 0;
      for (std::size_t g = 0; g < fingers.size(); ++g)
        if (g != f)
          impostor = std::max(impostor, Score(c, ComparatorTemplate(Impression(fingers[g], rng, turn, shift, shift,
                                                                               int(fingers[g].size()) / 8, nullptr, 512),
                                                                    600, 600)));
      std::printf("finger %zu (%zu minutiae) turn %d: copy %d, others at most %d\n", f, fingers[f].size(), turn, genuine,
                  impostor);
      EXPECT_GT(genuine, impostor) << f;
    }
  }
}

}  // namespace
