/*
 * Checks the geometry behind minutia sets, the neighbour tables built from it, and the readers and
 * writers that move a set between its forms. The geometry tests pin direction codes with 80 steps
 * to a turn, and the neighbour tests build on those codes to sort entries into sectors or octants
 * and pack distance, ridge count, turn and position into a word. The later tests start from an
 * extractor list, FG5 bytes, a type-13 record or a template and compare the resulting sets. Random
 * inputs use fixed seeds, so a failure repeats.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "TemplateFactory.h"
#include "finger7/ByteFields.h"
#include "finger7/Envelope.h"
#include "finger7/MinutiaSet.h"
#include "finger7/RoundedRoots.h"
#include "finger7/TemplateConversion.h"

namespace {

using namespace finger7;

TEST(Finger7Geometry, DirectionCodes) {
  struct Case {
    int x, y, code;
  };
  // Parts of a step are dropped: (10, 4) lies 4.84 steps round and gives 4. (30, -1) is 0.42 steps
  // short of the full turn and gives 80, not 0, so callers must accept both ends. 81 marks two
  // equal points, which have no direction.
  const Case cases[] = {{10, 0, 0},  {0, 10, 20}, {-10, 0, 40}, {0, -10, 60}, {30, -1, 80},
                        {10, 10, 10}, {10, 4, 4},  {0, 0, 81},   {-10, 10, 30}, {-10, -10, 50}, {10, -10, 70}};
  for (const Case& c : cases) {
    EXPECT_EQ(DirectionCode(0, 0, std::int16_t(c.x), std::int16_t(c.y)), c.code) << c.x << "," << c.y;
    // The radial form takes the point first and the origin second, the reverse of DirectionCode.
    // The shift by (5, -3) shows that the difference alone counts.
    EXPECT_EQ(RadialDirectionCode(std::int16_t(c.x + 5), std::int16_t(c.y - 3), 5, -3), c.code);
  }
  // x goes into the low half and y into the high half. The cast through 16 bits keeps a negative x
  // from spreading its sign over y: (-7, 4) packs to 0x0004FFF9.
  auto pack = [](int x, int y) { return std::uint32_t(std::uint16_t(x)) | std::uint32_t(std::uint16_t(y)) << 16; };
  // The signed form runs from -39 to 40, so a half turn is 40 and never -40, as (-30, -1) shows.
  const Case signedCases[] = {{10, 0, 0},   {0, 10, 20},   {-10, 0, 40}, {0, -10, -20}, {10, -10, -10},
                              {-10, 10, 30}, {-10, -10, -30}, {-30, -1, 40}, {-10, -1, -39}, {0, 0, 81}};
  for (const Case& c : signedCases) EXPECT_EQ(SignedDirectionCode(pack(3, 4), pack(3 + c.x, 4 + c.y)), c.code) << c.x << "," << c.y;
  // Differences wrap into -39 to 40: 41 becomes 41 - 80 = -39 and -40 becomes 40. Just beyond a
  // full turn, 81 and -81 give 0 rather than 1 and -1.
  const std::pair<int, int> differences[] = {{-80, 0}, {0, 0}, {80, 0}, {40, 40}, {41, -39}, {-39, -39}, {-40, 40}, {81, 0}, {-81, 0}};
  for (auto [d, want] : differences) EXPECT_EQ(DirectionDifference(d), want) << d;
}

SetEntry At(int x, int y) {
  SetEntry e;
  e.x = std::int16_t(x), e.y = std::int16_t(y);
  return e;
}

TEST(Finger7Geometry, CentreEstimates) {
  // An empty set has no extremes to work from and gets a fixed centre.
  EXPECT_EQ(EstimateCentre({}), std::make_pair(std::int16_t(255), std::int16_t(254)));
  const std::vector<SetEntry> one = {At(37, 81)};
  EXPECT_EQ(EstimateCentre(one), std::make_pair(std::int16_t(37), std::int16_t(81)));
  // hx = (200 + 10) / 20 = 10: entries within 10 of the x extremes are left out.
  const std::vector<SetEntry> spread = {At(0, 50), At(200, 50), At(100, 0), At(100, 100), At(101, 51), At(103, 52)};
  // In y the margin is (100 + 10) / 20 = 5, which also drops the entries at 0 and 100. That leaves
  // (101, 51) and (103, 52), whose mean is 102 and 51.5, rounded up to 52.
  EXPECT_EQ(EstimateCentre(spread), std::make_pair(std::int16_t(102), std::int16_t(52)));
}

TEST(Finger7Geometry, PlacementRelativeToTheCentre) {
  SetEntry e = At(110, 100);
  // The point lies 10 to the right of the centre, direction code 0, so the relative direction is
  // the full 5 and half the distance is 5.
  PlaceRelativeToCentre(e, 100, 100, 0, 5);
  EXPECT_EQ(e.radial, 0);
  EXPECT_EQ(e.relative, 5);
  EXPECT_EQ(e.halfDistance, 5);
  PlaceRelativeToCentre(e, 100, 100, 10, 75);  // 75 - 0 wraps to -5
  // The radial code is the centre direction less the code of the point, 10 - 0. AbsoluteDirection
  // undoes this: 10 - 10 - 5 = -5, which is 75 on the circle of 80.
  EXPECT_EQ(e.radial, 10);
  EXPECT_EQ(e.relative, -5);
  EXPECT_EQ(AbsoluteDirection(e, 10), 75);
  PlaceRelativeToCentre2(e, 100, 100, 0, 9);  // h = round(18 / 4.5) = 4, direction 76
  // This form takes its angle in units of 2 degrees and counts the other way round, so 4 steps
  // become 80 - 4.
  EXPECT_EQ(AbsoluteDirection(e, 0), 76);
}

MinutiaSet SetOf(std::vector<SetEntry> entries) {
  MinutiaSet s;
  s.entries = std::move(entries);
  return s;
}

TEST(Finger7Neighbours, SectorTieKeepsTheEarlierEntry) {
  // Entry 0 looks along +x; entries 1 and 2 lie in sector 0 at distance 10.
  MinutiaSet set = SetOf({At(0, 0), At(10, 1), At(10, -1), At(0, 30)});
  BuildSectorNeighbours(set);
  // Both candidates round to distance 10 (the root of 101 is 10.05). Their codes are 1 and 79,
  // which give t = 1 and t = 3, so both fall in sector 0 and the lower index has to win.
  const SetEntry& e = set.entries[0];
  EXPECT_EQ(e.indices[0], 1);
  EXPECT_EQ(e.words[0] & 0xFF, 10u);
  EXPECT_EQ(e.words[0] >> 8 & 0xFF, 15u);
  EXPECT_EQ(e.indices[12], 3);  // code 20: c = -20, t = 62, sector 12, position 2
  EXPECT_EQ(e.words[12] >> 24, 2u);
  // Entry 2 lost the tie, so sectors 0 and 12 alone are filled and the others keep -1.
  int filled = 0;
  for (auto index : e.indices) filled += index >= 0;
  EXPECT_EQ(filled, 2);
  // The box form leaves entries outside the box without neighbours.
  BuildSectorNeighboursInBox(set, Box{0, 5, -5, 5});
  // The box limits whose neighbours are built, not who can be a neighbour: entry 1 at x = 10 is
  // outside but is still found from entry 0.
  EXPECT_EQ(set.entries[0].indices[0], 1);
  EXPECT_EQ(set.entries[1].indices, (std::array<std::int16_t, 16>{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}));
}

// The four-wide roots against the scalar form at every rounding boundary
// (r^2 - r, r^2 + r and their neighbours, up to the top of the 31-bit
// range), at exact squares and at seeded values.
TEST(Finger7Neighbours, FourWideRootsRoundAsTheScalarForm) {
  std::vector<std::int64_t> squares{0, 1, 2, 3, INT32_MAX, INT32_MAX - 1};
  // (r - 0.5) squared is r^2 - r + 0.25, so r^2 - r must round down and the next integer up: for r
  // = 3, 6 gives 2 and 7 gives 3. The loop ends at 46341 because the root of INT32_MAX rounds to
  // it; squares beyond the range are left out.
  for (std::int64_t r = 1; r <= 46341; ++r)
    for (std::int64_t s : {r * r - r, r * r - r + 1, r * r - 1, r * r, r * r + 1, r * r + r, r * r + r + 1})
      if (s <= INT32_MAX) squares.push_back(s);
  std::mt19937 random(5);
  for (int k = 0; k < 200000; ++k) squares.push_back(std::int64_t(random() % (std::uint32_t(INT32_MAX) + 1u)));
  while (squares.size() % 4) squares.push_back(0);
  // The list has been padded to a multiple of four, so the last group does not read past its end.
  for (std::size_t k = 0; k < squares.size(); k += 4) {
    const __m128i in = _mm_setr_epi32(std::int32_t(squares[k]), std::int32_t(squares[k + 1]),
                                      std::int32_t(squares[k + 2]), std::int32_t(squares[k + 3]));
    // The aligned store needs a 16-byte boundary. As the values were loaded with the first one in
    // the lowest lane, out[l] belongs to squares[k + l].
    alignas(16) std::int32_t out[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(out), RoundedRoots(in));
    for (std::size_t l = 0; l < 4; ++l) ASSERT_EQ(out[l], RoundedRoot(squares[k + l])) << squares[k + l];
  }
}

// Seeded sets (clustered, repeated points, shared x values, some cut by a
// box, some spread over the whole 16-bit plane with coordinates at its
// limits, where differences wrap and squares pass 32 bits) against the
// sector rule written out pair by pair: in each sector the least rounded
// distance, the earlier entry on a tie.
TEST(Finger7Neighbours, SectorsHoldTheNearestEntryOfEachSector) {
  std::mt19937 random(11);
  // The kind cycles through four values and the box through two, so kinds 1 and 3 run with a box
  // and kinds 0 and 2 without.
  for (int round = 0; round < 80; ++round) {
    const int n = int(random() % 150);
    const int kind = round % 4;  // 0 clustered, 1 and 2 a print's size, 3 the whole plane
    const int spread = kind == 0 ? 40 : kind == 3 ? 65536 : 600, offset = kind == 3 ? -32768 : 0;
    static constexpr int kLimits[] = {-32768, -16384, 0, 16383, 16384, 32767};
    auto coordinate = [&] {
      if (kind == 3 && random() % 4 == 0) return kLimits[random() % 6];
      return int(random() % std::uint32_t(spread)) + offset;
    };
    MinutiaSet set;
    set.centreDirection = std::int16_t(random() % 80);
    for (int k = 0; k < n; ++k) {
      // About one entry in eight repeats an earlier position, which brings up equal points and
      // ties. The test k > 0 comes first so that the remainder is never taken by zero.
      SetEntry e = k > 0 && random() % 8 == 0 ? set.entries[random() % std::size_t(k)] : At(coordinate(), coordinate());
      e.radial = std::uint8_t(random() % 80);
      e.relative = std::int8_t(int(random() % 80) - 39);
      set.entries.push_back(e);
    }
    // The limits are x from and to, then y from and to. For the whole plane the upper x limit is
    // 32768, one past what a coordinate can hold.
    const Box box{offset + spread / 4, offset + spread, offset, offset + spread / 2};
    const bool boxed = round % 2 == 1;
    if (boxed) BuildSectorNeighboursInBox(set, box);
    else BuildSectorNeighbours(set);
    for (int i = 0; i < n; ++i) {
      const SetEntry& a = set.entries[std::size_t(i)];
      const bool inside = !boxed || (a.x >= box.xMin && a.x <= box.xMax && a.y >= box.yMin && a.y <= box.yMax);
      const int ni = AbsoluteDirection(a, set.centreDirection);
      // Distance and position are left unset, because they are read for a sector only once nearest
      // holds an index there.
      std::array<int, 16> nearest, distance, position;
      nearest.fill(-1);
      for (int j = 0; inside && j < n; ++j) {
        if (j == i) continue;
        const SetEntry& b = set.entries[std::size_t(j)];
        // Adding 2 centres sector 0 on the entry's own direction. The remainder is taken twice
        // because it can be negative in C++: own direction 10 and code 15 give -5 + 2 = -3, so t =
        // 77, sector 15, position 2.
        const int t = ((DirectionDifference(ni - DirectionCode(a.x, a.y, b.x, b.y)) + 2) % 80 + 80) % 80;
        // Computed in double, since a difference can reach 65535 and its square does not fit in 32
        // bits.
        const double dx = b.x - a.x, dy = b.y - a.y;
        const int d = int(std::sqrt(dx * dx + dy * dy) + 0.5);
        const std::size_t s = std::size_t(t / 5);
        // The strict comparison lets the earlier entry keep its sector on equal rounded distances.
        if (nearest[s] < 0 || d < distance[s]) nearest[s] = j, distance[s] = d, position[s] = t % 5;
      }
      for (std::size_t s = 0; s < 16; ++s) {
        ASSERT_EQ(a.indices[s], nearest[s]) << "round " << round << " entry " << i << " sector " << s;
        if (nearest[s] < 0) {
          EXPECT_EQ(a.words[s], 0u);
          continue;
        }
        const SetEntry& b = set.entries[std::size_t(nearest[s])];
        const std::uint32_t turn = std::uint32_t(((AbsoluteDirection(b, set.centreDirection) - ni) % 80 + 80) % 80);
        // Packs the distance capped at 255, then ridge count 15, turn and position, a byte each
        // from the lowest up: distance 300, turn 7, position 2 gives 0x02070FFF. The nearest entry
        // is chosen by the uncapped distance.
        EXPECT_EQ(a.words[s], std::uint32_t(std::min(distance[s], 255)) | 15u << 8 | turn << 16 |
                                  std::uint32_t(position[s]) << 24);
      }
    }
  }
}

TEST(Finger7Neighbours, OctantsAndRidgeCounts) {
  MinutiaSet set = SetOf({At(0, 0), At(10, 1), At(20, 0), At(0, 15), At(-12, 0)});
  // Octants are ten codes wide and offset by 5, so entries 1 and 2 share slot 0 and the nearer one
  // stays. The point at code 20 gives -20 + 5, which is 65 and slot 6.
  BuildOctantNeighbours(set);
  EXPECT_EQ(set.entries[0].indices[0], 1);  // nearest forward
  EXPECT_EQ(set.entries[0].indices[6], 3);  // o = 65
  EXPECT_EQ(set.entries[0].indices[4], 4);  // o = 45
  // An empty octant holds 255, where an empty sector holds -1.
  EXPECT_EQ(set.entries[0].indices[2], 255);
  EXPECT_EQ(set.entries[0].indices[1], 255);
  EXPECT_EQ(set.entries[0].indices[8], 0);  // untouched beyond the eight slots

  const std::vector<std::uint8_t> triples = {1, 2, 4, 1, 4, 0, 0, 0, 0, 1, 9, 1};  // one with an index past the set
  MinutiaSet iso = SetOf({At(0, 0), At(10, 0), At(0, 20), At(0, 0)});
  // Indices in the triples count from 1, so {1, 2, 4} links entry 0 to entry 1. Slots fill in the
  // order the triples come, and neither the zero triple nor the index past the set makes the call
  // fail.
  ASSERT_EQ(ApplyISORidgeCounts(triples, iso), 0);
  EXPECT_EQ(iso.entries[0].words[0] >> 8 & 0xFF, 5u);  // ridge count 4 stored plus one
  EXPECT_EQ(iso.entries[0].indices[0], 1);
  EXPECT_EQ(iso.entries[0].words[0] & 0xFF, 10u);
  EXPECT_EQ(iso.entries[0].indices[1], 3);
  EXPECT_EQ(iso.entries[0].words[1], 0u);  // same point

  std::vector<std::uint8_t> ansi = {0, 1, 0, 8, 2, 1, 2, 4};
  MinutiaSet a = SetOf({At(0, 0), At(10, 0)});
  ASSERT_EQ(ApplyANSIRidgeCounts(ansi, a), 0);
  // The ANSI count is taken as stored, without the one added for ISO. The block is a 4-byte head
  // with length 8, a method byte and one triple.
  EXPECT_EQ(a.entries[0].words[0] >> 8 & 0xFF, 4u);
  ansi[4] = 1;
  EXPECT_EQ(ApplyANSIRidgeCounts(ansi, a), -1);
  // The method byte is still the one just refused; with a block of another type it no longer
  // matters.
  ansi[1] = 2;  // another block type: sector neighbours
  ASSERT_EQ(ApplyANSIRidgeCounts(ansi, a), 0);
  EXPECT_EQ(a.entries[0].words[0] >> 8 & 0xFF, 15u);
}

TEST(Finger7Set, ExtractorListAndTemplate) {
  std::vector<std::uint8_t> list(3 * 14, 0);
  // Each row is x, y and an angle in units of 2 degrees, so 45 is 90 degrees and 179 is 358.
  const int points[3][3] = {{100, 120, 45}, {140, 120, 0}, {120, 160, 179}};
  for (int k = 0; k < 3; ++k) {
    WriteU32(list.data() + 14 * k, std::uint32_t(points[k][0]));
    WriteU32(list.data() + 14 * k + 4, std::uint32_t(points[k][1]));
    list[14 * k + 8] = k == 1;
    list[14 * k + 10] = std::uint8_t(40 + k);
    list[14 * k + 11] = std::uint8_t(points[k][2]);
  }
  const MinutiaSet set = MinutiaListToSet(list, 3);
  ASSERT_EQ(set.entries.size(), 3u);
  EXPECT_EQ(set.entries[1].type, kRidgeEndingType);
  EXPECT_EQ(set.entries[0].type, kBifurcationType);
  EXPECT_EQ(set.entries[2].quality, 42);
  EXPECT_EQ(AbsoluteDirection(set.entries[0], 0), 20);  // 90 degrees
  EXPECT_EQ(AbsoluteDirection(set.entries[2], 0), 0);   // 358 degrees rounds to 80
  EXPECT_EQ(WriteMinutiaSet(set).size(), 20u + 3 * 108);
  MinutiaSet back;
  ASSERT_EQ(ReadMinutiaSet(WriteMinutiaSet(set), back), 0);
  EXPECT_EQ(back, set);

  // The same minutiae through a template's minutia section.
  finger7_testing::TemplateContent c = finger7_testing::EmptyContent(200, 200);
  // Relations and neighbours run parallel to the minutiae, so each record needs one element in
  // both, with the number of slots SlotCount gives for it.
  for (int k = 0; k < 3; ++k) {
    FeatureRecord r = ReadFeatureRecord(list.data() + 14 * k);
    r.b[2] = std::uint8_t(40 + k);
    c.minutiae.push_back(r);
    c.relations.push_back({});
    c.neighbours.push_back(std::vector<NeighbourEntry>(std::size_t(finger7_testing::SlotCount(c, r))));
  }
  const std::vector<std::uint8_t> env = finger7_testing::BuildEnvelope(c);
  MinutiaSet fromTemplate;
  ASSERT_EQ(TemplateToMinutiaSetInBox(env, Box{-10000, 10000, -10000, 10000}, fromTemplate), 0);
  // Comparing the written bytes covers centre, entries and neighbours at once. The wide box keeps
  // all three minutiae inside, as the list path applies no box.
  EXPECT_EQ(WriteMinutiaSet(fromTemplate), WriteMinutiaSet(set));
  std::vector<std::uint8_t> bad = env;
  // The flipped bit lies in the template header behind the envelope's checksum, and the refusal
  // comes back as -5.
  bad[9] ^= 1;
  EXPECT_EQ(TemplateToMinutiaSetInBox(bad, Box{0, 0, 0, 0}, fromTemplate), -5);
}

TEST(Finger7Set, FG5KeepsEightWordsAndFourIndices) {
  MinutiaSet set;
  set.centreX = 300, set.centreY = -2, set.centreDirection = 7;
  set.carried6 = {1, 2, 3};
  set.deltas = {4, 5, 6, 7};
  set.carried14 = {8, 9, 10, 11};
  SetEntry e = At(1000, 700);
  e.radial = 33, e.relative = -12, e.type = kRidgeEndingType, e.halfDistance = 321, e.quality = 55;
  // Each slot gets its own word and index, so a lost or shifted slot shows. The two equal entries
  // let the checks on entry 1 cover the step from one entry to the next.
  for (int s = 0; s < 16; ++s) e.words[std::size_t(s)] = 0x01020300u + std::uint32_t(s), e.indices[std::size_t(s)] = std::int16_t(s);
  set.entries = {e, e};
  std::vector<std::uint8_t> fg5;
  ASSERT_EQ(MinutiaSetToFG5(set, fg5), 0);
  // An entry takes 50 bytes: 10 of fields, eight words of 4 and four indices of 2.
  ASSERT_EQ(fg5.size(), 20u + 2 * 50);
  EXPECT_EQ(ReadU16BE(fg5.data()), 300);
  EXPECT_EQ(ReadU32BE(fg5.data() + 20 + 10), 0x01020300u);
  MinutiaSet back;
  ASSERT_EQ(FG5ToMinutiaSet(fg5, back), 0);
  for (int s = 0; s < 16; ++s) {
    // What FG5 does not carry comes back empty: words as 0 and indices as -1.
    EXPECT_EQ(back.entries[1].words[std::size_t(s)], s < 8 ? e.words[std::size_t(s)] : 0u) << s;
    EXPECT_EQ(back.entries[1].indices[std::size_t(s)], s < 4 ? s : -1) << s;
  }
  EXPECT_EQ(back.centreDirection, 7);
  EXPECT_EQ(back.deltas, set.deltas);
  EXPECT_EQ(back.entries[0].relative, -12);
  EXPECT_EQ(back.entries[0].halfDistance, 321);
  // Behind a version-5 envelope, and refused counts.
  std::vector<std::uint8_t> enveloped = fg5;
  PrependFG54Envelope(enveloped);
  ASSERT_EQ(FG5ToMinutiaSet(SkipFG54Envelope(enveloped), back), 0);
  EXPECT_EQ(back.entries.size(), 2u);
  std::vector<std::uint8_t> tooMany = fg5;
  WriteU16BE(tooMany.data() + 18, 2551);
  EXPECT_EQ(FG5ToMinutiaSet(tooMany, back), -1);
  WriteU16BE(tooMany.data() + 18, 3);
  EXPECT_EQ(FG5ToMinutiaSet(tooMany, back), -1);  // the input holds two
}

TEST(Finger7Set, Type13RecordIsScaledAndGetsOctantNeighbours) {
  std::vector<std::uint8_t> rec(20 + 2 * 10, 0);
  WriteU16(rec.data(), 100);
  WriteU16(rec.data() + 2, 50);
  rec[9] = 1;
  rec[10] = 17;
  WriteU16(rec.data() + 18, 2);
  const std::uint8_t m[2][6] = {{10, 20, 5, 3, 0x0F, 9}, {30, 20, 6, 250, 0x8F, 11}};
  for (int k = 0; k < 2; ++k) std::copy_n(m[k], 6, rec.data() + 20 + 10 * k);
  MinutiaSet set;
  ASSERT_EQ(ReadType13Record(rec, set), 0);
  // Positions are scaled and rounded: 50 becomes 73.5 and then 74, and 30 becomes 44.1 and then
  // 44. The half distance of 9 below is kept unscaled.
  EXPECT_EQ(set.centreX, 147);  // 100 x 1.4705882
  EXPECT_EQ(set.centreY, 74);
  EXPECT_EQ(set.deltas[0], 25);
  ASSERT_EQ(set.entries.size(), 2u);
  EXPECT_EQ(set.entries[1].x, 44);
  // The byte 250 is read as signed, hence -6.
  EXPECT_EQ(set.entries[1].relative, -6);
  EXPECT_EQ(set.entries[0].halfDistance, 9);
  // Slots past the eight octants hold 255 here, so the reader fills them itself;
  // BuildOctantNeighbours leaves them alone.
  EXPECT_EQ(set.entries[0].indices[15], 255);
  int neighbours = 0;
  // Counts the slots that name entry 1 instead of fixing which octant it falls in.
  for (int s = 0; s < 8; ++s) neighbours += set.entries[0].indices[std::size_t(s)] == 1;
  EXPECT_EQ(neighbours, 1);
  // Stored as 0xFFFF and refused, as is a count of 3 when the input holds two records. Refusals
  // are 1 here, not a negative code.
  WriteU16(rec.data() + 18, std::uint16_t(-1));
  EXPECT_EQ(ReadType13Record(rec, set), 1);
  WriteU16(rec.data() + 18, 3);
  EXPECT_EQ(ReadType13Record(rec, set), 1);
  EXPECT_EQ(ReadType13Record({}, set), 1);
}

}  // namespace

namespace {

// The set read without its sector neighbours, once they are built, is the
// type-7 record ConvertTemplate writes, and both refuse the same templates
// with the same codes (seeded templates with and without a trailer, then
// with bytes changed and the envelope checksum made valid again).
TEST(Finger7Set, UnlinkedEngineSetCompletesToTheConvertedRecord) {
  std::mt19937 rng(29);
  int converted = 0;
  for (int round = 0; round < 200; ++round) {
    const finger7_testing::TemplateContent content = finger7_testing::RandomContent(rng);
    std::vector<std::uint8_t> t = finger7_testing::BuildEnvelope(content);
    if (round % 2 == 1) AppendFG63Trailer(t, 400, 500, 500);
    if (round >= 100)
      for (int k = 0; k < 3; ++k) t[kEnvelopeSize + rng() % (t.size() - kEnvelopeSize)] ^= std::uint8_t(1u << (rng() % 8));
    // Without a fresh checksum the changed templates would be refused at the envelope and the
    // later checks would not run. It is skipped when the header it covers is not complete.
    if (t.size() >= kEnvelopeSize + kTemplateHeaderSize) WriteU32(t.data() + 4, ChecksumFG6Header(t.data() + kEnvelopeSize));
    TemplateFields used;
    std::vector<std::uint8_t> record;
    const int expected = ConvertTemplate(t, 0, {}, 7, used, record);
    MinutiaSet set;
    // Both paths must agree on the code even when they refuse; a refused template has no record to
    // compare, so the round ends there.
    ASSERT_EQ(ReadUnlinkedEngineSet(t, set), expected) << "round " << round;
    if (expected != 0) continue;
    // Counts the unchanged templates alone, the first 100 rounds, so the final check proves that
    // enough of them were converted and compared.
    converted += round < 100;
    for (const SetEntry& e : set.entries) EXPECT_EQ(e.indices, (std::array<std::int16_t, 16>{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}));
    BuildSectorNeighbours(set);
    EXPECT_EQ(WriteMinutiaSet(set), record) << "round " << round;
  }
  EXPECT_GE(converted, 50);
}

}  // namespace
