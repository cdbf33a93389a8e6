// The conversion's rules case by case, on small sets of engine minutiae.
#include <gtest/gtest.h>

#include <set>

#include "VuntaFixture.h"
#include "rqf/Neighbourhoods.h"
#include "rqf/ProbeIndex.h"
#include "rqf/VuntaPruning.h"

namespace {

using namespace rqf;
using namespace rqftest;
using Bytes = std::vector<std::uint8_t>;

// Ten spread minutiae with directions and qualities of every kind.
std::vector<EngineMinutia> TenMinutiae() {
  std::vector<EngineMinutia> m;
  // The products are taken before the remainder, so x stays in 150 to 349 and y in 180 to 409: i =
  // 6 gives x = 150 + 222 % 200 = 172. Fields are x, y, quality and direction; quality runs from
  // 20 to 83 and direction from 3 to 174.
  for (int i = 0; i < 10; ++i) m.push_back({150 + 37 * i % 200, 180 + 53 * i % 230, 20 + 7 * i, 19 * i + 3});
  return m;
}

// Takes ints so that the case tables need no casts. The offset stays signed, which the -2 row
// depends on; facts not named here keep their defaults.
EnvelopeFacts Facts(int used, int tolerance, int offset, int confidence = 0) {
  EnvelopeFacts f;
  f.angleUsed = std::uint8_t(used), f.angleTolerance = std::uint8_t(tolerance);
  f.angleOffset = std::int16_t(offset), f.angleConfidence = std::uint8_t(confidence);
  return f;
}

// Turns a packed coordinate pair at a byte offset into a value that can be compared and printed
// whole.
std::pair<int, int> Pair(const Bytes& b, int at) {
  int x = 0, y = 0;
  UnpackPair(b.data() + at, x, y);
  return {x, y};
}

TEST(RqFConversionCases, AngleToleranceAndOffsetBytes) {
  const VuntaFixture v(TenMinutiae());
  // In the tolerance byte the top bit says that the angle is used, the next two hold the
  // confidence and the low five the tolerance in steps of 6 degrees: 186 / 6 = 31, 144 / 6 = 24, 5
  // / 6 = 0. An unused angle gets 31 whatever its tolerance, so 30 does not become 5. Offsets are
  // halved, 358 to 179, and both 400 and -2 also end at 179.
  struct Case {
    int used, tolerance, offset, confidence, tolByte, offsetByte;
  } cases[] = {{1, 186, 400, 0, 0x80 | 31, 179},        {0, 30, 10, 0, 31, 5},
               {1, 180, 358, 3, 0x80 | 0x60 | 30, 179}, {1, 144, 24, 2, 0x80 | 0x40 | 24, 12},
               {1, 5, 0, 1, 0x80 | 0x20 | 0, 0},        {1, 0, -2, 0, 0x80, 179}};
  for (const Case& c : cases) {
    const Converted g = Convert(v.view(), Facts(c.used, c.tolerance, c.offset, c.confidence), 0, false);
    EXPECT_EQ(g.bytes[kAngleTolAt], c.tolByte) << c.tolerance;
    EXPECT_EQ(g.bytes[kAngleOffsetAt], c.offsetByte) << c.offset;
  }
}

TEST(RqFConversionCases, ReferenceCentreAndExtents) {
  // Row 1 by numbers: x from 0 to 101 has margin 5, so only 20 survives the trim, and the centre
  // of mass is (121 + 1) / 3 = 40. In row 2 the centre of mass would be x = 334, which tells the
  // two paths apart. The expected pairs are multiples of 4.
  struct Case {
    std::vector<EngineMinutia> minutiae;
    std::pair<int, int> core;
  } cases[] = {
      // Trimmed centre (20, 300) is outside 25..487: the centre of mass (40, 300).
      {{{0, 300, 0, 0}, {20, 300, 0, 0}, {101, 300, 0, 0}}, {40, 300}},
      // Trimmed centre (301, 299) inside: rounded down to (300, 296), not the centre of mass.
      {{{200, 299, 0, 0}, {301, 299, 0, 0}, {500, 299, 0, 0}}, {300, 296}},
      // All at one point: margins 0, the point itself.
      {{{77, 90, 0, 0}, {77, 90, 0, 0}, {77, 90, 0, 0}}, {76, 88}},
  };
  for (const Case& c : cases) {
    const VuntaFixture v(c.minutiae);
    const Converted g = Convert(v.view(), {}, 0, false);
    EXPECT_EQ(Pair(g.bytes, kCorePositionAt), c.core);
  }
  const VuntaFixture v(cases[1].minutiae);
  // The crop offset is added after rounding: y is 296 + 7 = 303. Adding it first would give 306,
  // rounded down to 304.
  EnvelopeFacts cropped;
  cropped.hasCrop = true, cropped.cropX = 1000, cropped.cropY = 7;
  const Converted g = Convert(v.view(), cropped, 0, false);
  EXPECT_EQ(Pair(g.bytes, kCorePositionAt), std::make_pair(1300, 303));
  // Extents in engine coordinates from the rounded centre: |300 - 500|, |296 - 299|.
  EXPECT_EQ(Pair(g.bytes, kExtentsAt), std::make_pair(200, 3));
}

TEST(RqFConversionCases, DirectionCodesAndQualityBit) {
  struct Case {
    // Direction bytes count 2 degrees and run the opposite way round; codes count 4 degrees and
    // round halves up. Byte 45 is 360 - 90 = 270 degrees, 67.5 steps, so 68. Byte 1 is 358 degrees
    // and gives 90, which is not folded back to 0, while byte 0 gives 0. Byte 181 is one full turn
    // past 1 and must give the same code.
    int direction, code;
  } codes[] = {{0, 0}, {1, 90}, {181, 90}, {90, 45}, {45, 68}, {2, 89}, {179, 1}, {255, 53}};
  for (const Case& c : codes) EXPECT_EQ(RqFDirectionCode(c.direction), c.code) << c.direction;
  struct Quality {
    int quality;
    // No single threshold reproduces these rows: the bit is set at 63 and 94 but clear at 93, so
    // the neighbouring values 29 and 30, 93 and 94 are both listed.
    bool bit;
  } qualities[] = {{30, true}, {93, false}, {29, false}, {63, true}, {94, true}, {0, false}};
  for (const Quality& q : qualities) {
    // One minutia per fixture, so the byte checked below can only be that of the first record.
    const VuntaFixture v({{300, 300, q.quality, 1}});
    const Converted g = Convert(v.view(), {}, 0, false);
    // Direction byte 1 (358 degrees) is written as code 90.
    EXPECT_EQ(g.bytes[kGalleryHeaderSize + 3], (q.bit ? 0x80 : 0) | 90) << q.quality;
  }
}

TEST(RqFConversionCases, PatternClassAndConfidence) {
  // The float nearest to 0.38 lies just below it, and the expected 37 shows that the percentage is
  // cut, not rounded. A product kept in float would round up to 38 first. The float nearest to
  // 0.40 lies just above, so 40 survives.
  EXPECT_EQ(ClassConfidencePercent(0.38f), 37);
  EXPECT_EQ(ClassConfidencePercent(float(38) / 100.0f), 37);
  EXPECT_EQ(ClassConfidencePercent(0.40f), 40);
  EXPECT_EQ(ClassConfidencePercent(1.0f), 100);
  const VuntaFixture v(TenMinutiae());
  EnvelopeFacts f;
  f.classCount = 1, f.classLetter = 'W', f.classConfidence = 0.38f;
  Converted g = Convert(v.view(), f, 0, false);
  EXPECT_EQ(ReadU16(g.bytes.data() + kPatternClassAt), 'W');
  EXPECT_EQ(ReadU16(g.bytes.data() + kClassConfidenceAt), 37);
  // The letter and confidence are left set on purpose: a count of 0 must override both and give
  // 'U' with 0.
  f.classCount = 0;
  g = Convert(v.view(), f, 0, false);
  EXPECT_EQ(ReadU16(g.bytes.data() + kPatternClassAt), 'U');
  EXPECT_EQ(ReadU16(g.bytes.data() + kClassConfidenceAt), 0);
}

TEST(RqFConversionCases, SingularPointSlots) {
  // Seven points go in and four slots come out. Skipped kinds use up no slot, so the first core
  // lands in slot 0, the delta in 1, the whorl in 2 and the second core in 3.
  const VuntaFixture v(TenMinutiae(), {{10, 20, 16, 0},     // reference point: no slot
                                       {30, 40, 2, 0},      // core, E = 360 -> 0
                                       {50, 60, 8, 45},     // delta, E = 270 -> 67
                                       {70, 80, 1, 9},      // whorl
                                       {90, 100, 4, 0},     // other kind: no slot
                                       {110, 120, 2, 200},  // core, E = -40 -> 320 -> 80
                                       {130, 140, 8, 0}});  // a fifth point: no slot left
  const Converted g = Convert(v.view(), {}, 0, false);
  const std::uint8_t* s = g.bytes.data() + kSingularPointsAt;
  EXPECT_EQ(Pair(g.bytes, kSingularPointsAt), std::make_pair(30, 40));
  EXPECT_EQ(s[3], 0x80);
  // Angles are cut here, unlike minutia directions: 270 / 4 = 67.5 becomes 67, not 68. The delta
  // also lacks the top bit that both cores carry.
  EXPECT_EQ(s[7], 67);
  // The whorl's byte is 0xDB and carries no angle, although its point has direction 9.
  EXPECT_EQ(s[11], 0xDB);
  EXPECT_EQ(Pair(g.bytes, kSingularPointsAt + 12), std::make_pair(110, 120));
  EXPECT_EQ(s[15], 0x80 | 80);
  const VuntaFixture none(TenMinutiae(), {{10, 20, 16, 0}});
  const Converted e = Convert(none.view(), {}, 0, false);
  // A lone reference point fills nothing, so all four slots must hold the unused mark and zero
  // coordinates.
  for (int slot = 0; slot < 4; ++slot) {
    EXPECT_EQ(Pair(e.bytes, kSingularPointsAt + 4 * slot), std::make_pair(0, 0));
    EXPECT_EQ(e.bytes[kSingularPointsAt + 4 * slot + 3], kSlotUnused);
  }
}

TEST(RqFConversionCases, OneSampleProbeAndGalleryLayouts) {
  const VuntaFixture v(TenMinutiae());
  const Converted g = Convert(v.view(), {}, 0, false);
  // Each minutia costs 12 bytes, 4 for the record and 8 for its neighbour codes, hence the 120 for
  // ten.
  ASSERT_EQ(g.result, 0);
  EXPECT_EQ(g.bytes.size(), 44u + 120 + 4);  // records end at 76: pad 4
  EXPECT_EQ(g.bytes[kVersionAt], 0x00);
  EXPECT_EQ(g.bytes[kCheckSumAt], CalculateGalleryChecksum(g.bytes.data()));

  const Converted p = Convert(v.view(), {}, 0, true);
  EXPECT_EQ(p.bytes[kVersionAt], 0x08);
  EXPECT_EQ(ReadU16(p.bytes.data() + kPreRotDegsAt), 0);
  EXPECT_EQ(ReadU16(p.bytes.data() + kSampleCountdownAt), 0);
  // The pad is read from the template itself, since the records' end and the neighbour block's
  // start are tied only through it.
  EXPECT_EQ(p.bytes.size(), std::size_t(780 + 120 + p.bytes[kExtraOffsetAt]));
  EXPECT_EQ(p.bytes[kCheckSumAt], CalculateProbeChecksum(p.bytes.data()));
  // Compares the fourth bytes of records i - 1 and i behind the 772-byte header. The top bit is
  // masked off because it carries quality, not direction; the probe index needs the records in
  // code order.
  for (int i = 1; i < 10; ++i) EXPECT_LE(p.bytes[772 + 4 * i - 1] & 0x7F, p.bytes[772 + 4 * i + 3] & 0x7F);
  // The last 88 bytes are 80 neighbour codes and 8 more. None may be a gallery mark, since probe
  // and gallery use different bytes for an empty or too distant neighbour.
  const std::set<std::uint8_t> probeCodes(p.bytes.end() - 88, p.bytes.end());
  EXPECT_EQ(probeCodes.count(kGalleryEmpty) + probeCodes.count(kGalleryTooFar), 0u);

  // Flavour 7 gallery: probe layout with Prb and Plm, gallery codes and checksum, one sample.
  const Converted palm = Convert(v.view(), {}, 7, false, 2550);
  EXPECT_EQ(palm.bytes[kVersionAt], 0x7A);
  EXPECT_EQ(palm.bytes.size(), std::size_t(780 + 120 + palm.bytes[kExtraOffsetAt]));
  EXPECT_EQ(palm.bytes[kCheckSumAt], CalculateGalleryChecksum(palm.bytes.data()));
  // Shows that the two checksums really differ for this template, so the check above cannot pass
  // by coincidence.
  EXPECT_NE(palm.bytes[kCheckSumAt], CalculateProbeChecksum(palm.bytes.data()));
  for (std::size_t i = palm.bytes.size() - 88; i < palm.bytes.size(); ++i)
    EXPECT_TRUE(palm.bytes[i] != kProbeEmpty && palm.bytes[i] != kProbeTooFar) << i;

  // Flavour 8 is no flavour: one sample with tolerances 16 / 16, like flavour 0.
  const Converted eight = Convert(v.view(), {}, 8, true);
  EXPECT_EQ(eight.bytes[kVersionAt], 0x88);
  EXPECT_EQ(eight.bytes.size(), p.bytes.size());
  // Comparison starts at byte 2 because the version differs with the flavour.
  EXPECT_TRUE(std::equal(eight.bytes.begin() + 2, eight.bytes.end(), p.bytes.begin() + 2));
}

TEST(RqFConversionCases, FortyFiveSamplesRotatedAboutTheCore) {
  const VuntaFixture v(TenMinutiae(), {{200, 250, 2, 10}, {260, 300, 1, 0}});
  const Converted one = Convert(v.view(), {}, 0, true);
  const Converted all = Convert(v.view(), {}, 2, true);
  // 45 samples of 916 bytes each.
  ASSERT_EQ(all.bytes.size(), 41220u);
  for (int k = 0; k < 45; ++k) {
    SCOPED_TRACE(k);
    const std::uint8_t* s = all.bytes.data() + 916 * k;
    EXPECT_EQ(s[kVersionAt], 0x28);
    // Sample 0 stands for -176 degrees, sample 22 for 0 and sample 44 for 176.
    EXPECT_EQ(std::int16_t(ReadU16(s + kPreRotDegsAt)), -176 + 8 * k);
    // Counts the samples left, this one included: 45 in the first, 1 in the last. A one-sample
    // probe has 0 here.
    EXPECT_EQ(ReadU16(s + kSampleCountdownAt), 45 - k);
    // The pad follows from the offset in the whole buffer, not in the sample: 812 for sample 0,
    // 1728 for sample 1. A sample moved to another place may therefore need another pad.
    EXPECT_EQ(s[kExtraOffsetAt], NeighbourPad(916LL * k + 772 + 40));
    EXPECT_EQ(s[kCheckSumAt], CalculateProbeChecksum(s));
    // The used part varies with the pad while the stride is fixed, so the rest of each sample must
    // be zero.
    const int used = 780 + 120 + s[kExtraOffsetAt];
    EXPECT_TRUE(std::all_of(s + used, s + 916, [](std::uint8_t b) { return b == 0; }));
    // The whorl in slot 1 has no angle and must stay the same in each rotation.
    EXPECT_EQ(s[kSingularPointsAt + 7], 0xDB);
    // Rotation is about the core, which therefore does not move.
    EXPECT_EQ(Pair(all.bytes, 916 * k + kCorePositionAt), Pair(one.bytes, kCorePositionAt));
  }
  // Sample 22 is the unrotated build: only the version, countdown, pad and checksum differ.
  const std::uint8_t* s22 = all.bytes.data() + 22 * 916;
  EXPECT_EQ(ReadU16(s22 + kSampleCountdownAt), 23);
  // The three comparisons step over the fields that may differ, and the neighbour block is
  // compared separately because each build finds it behind its own pad.
  EXPECT_TRUE(std::equal(s22 + 2, s22 + kExtraOffsetAt, one.bytes.begin() + 2));
  EXPECT_TRUE(std::equal(s22 + 32, s22 + kSampleCountdownAt, one.bytes.begin() + 32));
  EXPECT_TRUE(std::equal(s22 + 40, s22 + 812, one.bytes.begin() + 40));
  const int pad22 = s22[kExtraOffsetAt], pad = one.bytes[kExtraOffsetAt];
  EXPECT_TRUE(std::equal(s22 + 812 + pad22, s22 + 812 + pad22 + 88, one.bytes.begin() + 812 + pad));
  // Sample 0 (-176 degrees): the core slot's code turns by -44 bins.
  const int core22 = s22[kSingularPointsAt + 3] & 0x7F, core0 = all.bytes[kSingularPointsAt + 3] & 0x7F;
  EXPECT_EQ(all.bytes[kSingularPointsAt + 3] & 0x80, 0x80);
  // The core's direction 10 means 340 degrees, code 85. Turned: (340 - 176 + 360) % 360 = 164,
  // code 41, which is 85 - 44. The added 360 keeps the value from going negative for small codes.
  EXPECT_EQ(core0, (4 * core22 - 176 + 360) % 360 / 4);
}

TEST(RqFConversionCases, MinutiaeBeyondTheSearchedOnesGetEmptyNeighbourRecords) {
  // 255 tightly packed minutiae and 45 widely spaced ones after them: pruning
  // keeps the spaced ones, which the neighbour search (first 255) never saw.
  std::vector<EngineMinutia> m;
  // A block 16 wide, from 100 to 115 on both axes. Three nearest neighbours at distance 1 give a
  // spacing sum of 3, against 3 * 40 = 120 for the grid below.
  for (int i = 0; i < 255; ++i) m.push_back({100 + i % 16, 100 + i / 16, 40, 10});
  for (int i = 0; i < 45; ++i) m.push_back({200 + 40 * (i % 9), 200 + 40 * (i / 9), 40, 10});
  const VuntaFixture v(m);
  for (bool probe : {false, true}) {
    // The limit of 250 forces 50 of the 300 minutiae out, so the order in which pruning ranks them
    // matters.
    const Converted c = Convert(v.view(), {}, 0, probe, 250);
    ASSERT_EQ(c.result, 0);
    const int base = probe ? kProbeHeaderSize : kGalleryHeaderSize;
    const int n = ReadU16(c.bytes.data() + kMntCountAt);
    const std::uint8_t* neighbours = c.bytes.data() + base + 4 * n + c.bytes[kExtraOffsetAt];
    int late = 0;
    for (int i = 0; i < n; ++i) {
      const auto [x, y] = Pair(c.bytes, base + 4 * i);
      // x tells the groups apart: the packed block ends at 115 and the spaced grid starts at 200.
      // Index order cannot be used, since the output is reordered.
      if (x < 200) continue;
      ++late;
      for (int k = 0; k < 8; ++k) EXPECT_EQ(neighbours[8 * i + k], probe ? kProbeEmpty : kGalleryEmpty);
    }
    // Guards the loop above, which would pass without checking anything if no spaced minutia had
    // been kept.
    EXPECT_EQ(late, 45);
  }
}

TEST(RqFNeighbourhoods, BearingsSectorsAndCodes) {
  // Coincident points have no bearing and get 81, a value outside the 0 to 79 of real bearings.
  EXPECT_EQ(QuantisedBearing(5, 5, 5, 5), 81);
  struct Case {
    int dx, dy, bearing;
  } bearings[] = {{10, 0, 0}, {0, 10, 20}, {-10, 0, 40}, {0, -10, 60}, {10, 10, 10}, {10, -1, 79}, {10, -0, 0}};
  for (const Case& c : bearings) EXPECT_EQ(QuantisedBearing(100 + c.dx, 100 + c.dy, 100, 100), c.bearing);

  // A neighbour straight along the minutia's own direction: sector 0, position 5.
  std::uint32_t d[16] = {};
  const SectorPoint along[2] = {{100, 100, 20}, {100, 150, 30}};
  FindSectorNeighbours(along, kEightSectors, d, nullptr);
  // The neighbour lies at bearing 20, equal to the minutia's direction, so the relative bearing is
  // 0 + 5. The descriptor holds position 5, direction difference 30 - 20 = 10 and distance 50 from
  // the top byte down.
  EXPECT_EQ(d[0], 5u << 24 | 10u << 16 | 0x0F00u | 50u);
  // Two minutiae at one point: bearing 81, rel Wrap80(20 - 81) + 5 = 24 -> sector 2, position 4.
  const SectorPoint same[2] = {{100, 100, 20}, {100, 100, 20}};
  FindSectorNeighbours(same, kEightSectors, d, nullptr);
  EXPECT_EQ(d[2], 4u << 24 | 0x0F00u);
  // A single minutia: every sector empty.
  FindSectorNeighbours(std::span(same, 1), kEightSectors, d, nullptr);
  // The mask starts with all bits set, so the 0 expected below proves that it was written.
  std::uint8_t codes[8], mask = 0xFF;
  BuildRqFNeighborhood(d, codes, mask, false);
  EXPECT_EQ(mask, 0);
  EXPECT_TRUE(std::all_of(codes, codes + 8, [](std::uint8_t c) { return c == kGalleryEmpty; }));

  struct Code {
    std::uint32_t descriptor;
    std::uint8_t probe, gallery;
  } table[] = {{0, 0x80, 0xFF},
               {0x0F00u | 143, 0xAF, 0x8F},
               {0x0F00u | 142, 0x07, 0x07},  // 142 / 13 = 10 -> 7
               {0x0F00u | 130, 0x07, 0x07},
               {0x0F00u | 26, 0x02, 0x02},
               {9u << 24 | 60u << 16 | 0x0F00u | 13, 0x51, 0x51},
               {3u << 24 | 27u << 16 | 0x0F00u | 255, 0xAF, 0x8F},
               {6u << 24 | 53u << 16 | 0x0F00u | 0, 0x28, 0x28}};
  for (const Code& c : table) {
    // The other seven descriptors are 0, meaning empty, so the mask can only have bit 0.
    std::uint32_t one[8] = {c.descriptor};
    BuildRqFNeighborhood(one, codes, mask, true);
    EXPECT_EQ(codes[0], c.probe) << std::hex << c.descriptor;
    EXPECT_EQ(mask, c.descriptor ? 1 : 0);
    BuildRqFNeighborhood(one, codes, mask, false);
    EXPECT_EQ(codes[0], c.gallery) << std::hex << c.descriptor;
  }
}

TEST(RqFProbeIndex, WindowsAroundEachBin) {
  struct Case {
    std::vector<int> codes;
    int tolerance;
    std::vector<std::tuple<int, int, int>> set;  // bin, first, last; every other bin empty
  };
  std::vector<std::tuple<int, int, int>> single;
  // Tolerance 16 reaches four bins to each side, so code 88 covers 84 to 92, and the bins past 89
  // wrap to 0, 1 and 2.
  for (int b : {84, 85, 86, 87, 88, 89, 0, 1, 2}) single.emplace_back(b, 0, 0);
  std::vector<std::tuple<int, int, int>> pairs;
  // Codes 40, 10, 10 sort to 10, 10, 40. With three bins to each side, 7 to 13 point at records 0
  // to 1 and 37 to 43 at record 2.
  for (int b = 7; b <= 13; ++b) pairs.emplace_back(b, 0, 1);
  for (int b = 37; b <= 43; ++b) pairs.emplace_back(b, 2, 2);
  // Code 90 (360 degrees) sorts and bins as code 0.
  std::vector<std::tuple<int, int, int>> narrow{{89, 0, 0}, {0, 0, 0}, {4, 1, 1}, {5, 1, 1}};
  const Case cases[] = {{{88}, 16, single}, {{40, 10, 10}, 12, pairs}, {{5, 90}, 0, narrow}};
  for (const Case& c : cases) {
    Bytes minutiae;
    for (int code : c.codes) minutiae.insert(minutiae.end(), {0, 0, 0, std::uint8_t(code)});
    std::uint16_t first[90], last[90], generatedFirst[90], generatedLast[90];
    // Must run before GenerateIndex: it sorts the minutiae in place, and the second builder
    // expects them sorted.
    SortAndBuildProbeIndexFields(minutiae.data(), int(c.codes.size()), nullptr, first, last, c.tolerance);
    // The builder for sorted minutiae agrees wherever it is used (h >= 1).
    GenerateIndex(minutiae.data(), int(c.codes.size()), nullptr, generatedFirst, generatedLast, c.tolerance);
    if (c.tolerance >= 4) {
      EXPECT_TRUE(std::equal(first, first + 90, generatedFirst)) << c.tolerance;
      EXPECT_TRUE(std::equal(last, last + 90, generatedLast)) << c.tolerance;
    }
    for (int b = 0; b < 90; ++b) {
      // Bins without an entry in the case are expected to be empty, so a window reaching too far
      // is caught as well as one too short.
      const auto it = std::find_if(c.set.begin(), c.set.end(), [b](const auto& e) { return std::get<0>(e) == b; });
      const std::uint16_t f = it == c.set.end() ? kIndexEmpty : std::uint16_t(std::get<1>(*it));
      const std::uint16_t l = it == c.set.end() ? kIndexEmpty : std::uint16_t(std::get<2>(*it));
      EXPECT_EQ(first[b], f) << "tolerance " << c.tolerance << " bin " << b;
      EXPECT_EQ(last[b], l) << "tolerance " << c.tolerance << " bin " << b;
    }
  }
  std::uint16_t first[90], last[90];
  // Codes 91 and 95 lie beyond the last valid code and must mark no bin.
  const std::uint8_t unbinned[8] = {0, 0, 0, 91, 0, 0, 0, 95};
  GenerateIndex(unbinned, 2, nullptr, first, last, 16);
  EXPECT_TRUE(std::all_of(first, first + 90, [](std::uint16_t v) { return v == kIndexEmpty; }));
  // The count of 0 is what matters here: the records are present but must not be read into the
  // index.
  GenerateIndex(unbinned, 0, nullptr, first, last, 16);
  EXPECT_TRUE(std::all_of(last, last + 90, [](std::uint16_t v) { return v == kIndexEmpty; }));
}

TEST(RqFPruning, OrderingsAndTheirMeasures) {
  const VuntaFixture one({{40, 50, 7, 0}});
  std::int64_t spacing = -1;
  CalculateQuality(one.minutiaBytes.data(), 1, &spacing);
  EXPECT_EQ(spacing, 0);
  // Sized for the largest fixture used below, because the sort function copies the whole set
  // however few minutiae are asked for.
  Bytes out(kVuntaMinutiaSize * 4);
  EXPECT_EQ(SortAndTrimVuntaMinutiae(one.view(), out.data(), 250, nullptr, nullptr, kByCombinedScore), 1);
  // A limit of 0 keeps nothing and is not an error, unlike the unknown method further down.
  EXPECT_EQ(SortAndTrimVuntaMinutiae(one.view(), out.data(), 0, nullptr, nullptr, kByCombinedScore), 0);

  const VuntaFixture four({{0, 0, 5, 0}, {10, 0, 9, 0}, {0, 30, 1, 0}, {100, 100, 9, 0}});
  std::int64_t q[4];
  CalculateQuality(four.minutiaBytes.data(), 4, q);
  EXPECT_EQ(std::vector<std::int64_t>(q, q + 4),
            (std::vector<std::int64_t>{10 + 30 + 100, 10 + 30 + 100, 30 + 30 + 100, 100 + 100 + 100}));
  // Starts at 9 so that the failed call on an empty set can be seen to leave both values alone.
  std::uint16_t x = 9, y = 9;
  EXPECT_EQ(FindVuntaCenterOfMass(four.minutiaBytes.data(), 0, x, y), -1);
  EXPECT_EQ(std::make_pair(x, y), std::make_pair(std::uint16_t(9), std::uint16_t(9)));
  EXPECT_EQ(FindVuntaCenterOfMass(four.minutiaBytes.data(), 4, x, y), 0);
  // Rounded means: (110 + 2) / 4 = 28 and (130 + 2) / 4 = 33.
  EXPECT_EQ(std::make_pair(x, y), std::make_pair(std::uint16_t(28), std::uint16_t(33)));

  const auto xs = [&](const Bytes& records) {
    std::vector<int> r;
    for (int i = 0; i < 4; ++i) r.push_back(ReadI32(records.data() + std::size_t(i) * kVuntaMinutiaSize));
    return r;
  };
  // Each block of eight carries its minutia's 1-based number, so a block that did not move with
  // its record shows up.
  Bytes neighbours{1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4};
  // Only two are kept, yet the check below reads four: the sort orders the whole set and the limit
  // affects the return value alone.
  EXPECT_EQ(SortAndTrimVuntaMinutiae(four.view(), out.data(), 2, neighbours.data(), nullptr, kByQuality), 2);
  EXPECT_EQ(xs(out), (std::vector<int>{10, 100, 0, 0}));  // 9, 9 (earliest first), then 5, 1
  EXPECT_EQ(neighbours[0], 2);
  EXPECT_EQ(neighbours[8], 4);
  // The far minutia has the largest spacing sum, 300 against 160 and 140, so it comes first.
  SortAndTrimVuntaMinutiae(four.view(), out.data(), 4, nullptr, nullptr, kBySpacing);
  EXPECT_EQ(xs(out)[0], 100);
  // Squared distances to (28, 33) are 1873, 1413, 793 and 9673 in input order. Two minutiae have x
  // = 0, so y is checked too.
  SortAndTrimVuntaMinutiae(four.view(), out.data(), 4, nullptr, nullptr, kByCentreOfMass);
  EXPECT_EQ(xs(out)[0], 0);  // (0, 30) is nearest to (28, 33)
  EXPECT_EQ(ReadI32(out.data() + 4), 30);

  // Method 5: -1, the records copied in their order.
  std::fill(out.begin(), out.end(), 0);
  EXPECT_EQ(SortAndTrimVuntaMinutiae(four.view(), out.data(), 4, nullptr, nullptr, 5), -1);
  EXPECT_EQ(out, four.minutiaBytes);
  // The distance kind is outside 0 to 3 and throws while the first minutia is scored; an empty set
  // would score nothing and not throw.
  EXPECT_THROW(SortAndTrimVuntaMinutiae(four.view(), out.data(), 4, nullptr, nullptr, kByCombinedScore, {7, -4, 400}),
               std::invalid_argument);

  int cx = 0, cy = 0;
  const VuntaFixture same({{77, 90, 0, 0}, {77, 90, 0, 0}});
  // With zero extent the margin is 10 * 5 / 100 = 0, so both points count and the mean is the
  // point itself.
  TrimmedMinutiaCentre(same.minutiaBytes.data(), 2, cx, cy);
  EXPECT_EQ(std::make_pair(cx, cy), std::make_pair(77, 90));
}

}  // namespace

namespace {

// The index builder's sort swaps exactly as the selection sort by code does
// (the order of equal codes shows it): random lists, rotated sorted lists.
TEST(RqFProbeIndex, SortByCodeIsTheSelectionSort) {
  // A fixed seed gives the same lists on each run, so a trial number in a failure message can be
  // reproduced.
  std::mt19937 random(26106);
  for (int trial = 0; trial < 300; ++trial) {
    // The first 250 trials have up to 120 minutiae, the last 50 up to 2550.
    const int n = 1 + int(random() % (trial < 250 ? 120 : 2550));
    std::vector<std::uint8_t> minutiae(std::size_t(4 * n)), neighbours(std::size_t(8 * n));
    for (int k = 0; k < n; ++k) {
      // The original index is stored where x and y would be. It takes two bytes since n can exceed
      // 255, and makes records with equal codes distinguishable.
      minutiae[std::size_t(4 * k)] = std::uint8_t(k), minutiae[std::size_t(4 * k + 1)] = std::uint8_t(k >> 8);
      // One trial in three draws from six codes only, which forces many ties. The random top bit
      // must travel with its record but not influence the order.
      minutiae[std::size_t(4 * k + 3)] = std::uint8_t(random() % (trial % 3 == 0 ? 6 : 90) | (random() % 2) << 7);
      neighbours[std::size_t(8 * k)] = std::uint8_t(k);
    }
    if (trial % 2 == 1) {  // a sorted list turned by some bins, as pre-rotation makes
      std::vector<int> keys;
      for (int k = 0; k < n; ++k) keys.push_back(minutiae[std::size_t(4 * k + 3)] & 0x7F);
      rqf::SortRqFProbeMinutiaeOnParameter(minutiae.data(), n, neighbours.data(), keys.data(), true);
      const int turn = int(random() % 90);
      for (int k = 0; k < n; ++k) {
        std::uint8_t& b = minutiae[std::size_t(4 * k + 3)];
        // Turns the code modulo 90 and keeps the top bit. A sorted list becomes two rising runs,
        // with the wrapped codes at the end.
        b = std::uint8_t((b & 0x80) | ((b & 0x7F) + turn) % 90);
      }
    }
    // Copied after the optional turning, so both sorts start from identical input.
    std::vector<std::uint8_t> expected = minutiae, expectedNeighbours = neighbours;
    std::vector<int> keys;
    for (int k = 0; k < n; ++k) keys.push_back(expected[std::size_t(4 * k + 3)] & 0x7F);
    // The plain selection sort supplies the expected order. Ties are not stable under it, so the
    // index builder has to make the same swaps and not merely sort correctly.
    rqf::SortRqFProbeMinutiaeOnParameter(expected.data(), n, expectedNeighbours.data(), keys.data(), true);
    std::uint16_t first[90], last[90];
    rqf::SortAndBuildProbeIndexFields(minutiae.data(), n, neighbours.data(), first, last, 16);
    ASSERT_EQ(minutiae, expected) << "trial " << trial;
    // The neighbour blocks must have followed their records through the same swaps.
    ASSERT_EQ(neighbours, expectedNeighbours) << "trial " << trial;
  }
}

}  // namespace
