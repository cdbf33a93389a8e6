// The generation-5, gallery, reverse, log, circle and raw-conversion rules
// case by case, on small hand-made templates.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "Fg5Builders.h"
#include "VuntaFixture.h"
#include "rqf/CircumCircles.h"
#include "rqf/Fg5Conversion.h"
#include "rqf/Fg6Raw.h"
#include "rqf/GalleryOperations.h"
#include "rqf/ProbeIndex.h"
#include "rqf/ReverseConversion.h"
#include "rqf/TemplateLogs.h"
#include "platform/testsupport.h"

namespace fg5cases {

using namespace rqf;
using namespace rqftest;
namespace fs = std::filesystem;

// Twelve spread minutiae, good and poor quality, every direction.
std::vector<Fg5Minutia> Spread(int n, int x0 = 150, int y0 = 160) {
  std::vector<Fg5Minutia> m;
  for (int i = 0; i < n; ++i) m.push_back({x0 + 37 * i % 211, y0 + 53 * i % 223, 7 * i % 80, (11 * i % 80) - 39, 20 + 5 * i});
  return m;
}

struct Rqf {
  int result = 0;
  Bytes bytes;
};

Rqf FromFg5(const Bytes& fg5, int flavor, bool probe, int maxMinutiae = 0, int angleOffset = 0, int mark = 0) {
  static Fg5Work work;
  Bytes out(std::size_t(GetProbeTemplateSize(7, 0)));
  int size = 0;
  Rqf r;
  r.result = TemplateFromFG5(fg5.data(), {flavor, probe, maxMinutiae, std::int16_t(angleOffset), std::uint8_t(mark), 500, 600},
                             work, out.data(), &size);
  out.resize(std::size_t(r.result == 0 ? size : 0));
  r.bytes = out;
  return r;
}

Bytes Gallery(int n) { return FromFg5(Fg5Template16({300, 300}, Spread(n)), 0, false).bytes; }

std::pair<int, int> Pair(const std::uint8_t* p) {
  int a = 0, b = 0;
  UnpackPair(p, a, b);
  return {a, b};
}

const std::uint8_t* GalleryNeighbours(const Bytes& g) { return g.data() + 36 + 4 * ReadU16(&g[2]) + g[31]; }

// --- Gallery to probe and gallery trimming --------------------------------

TEST(RqFGalleryOperations, ProbeAndPalmInputsAreRefusedByBoth) {
  const Bytes palm = FromFg5(Fg5Template16({300, 300}, Spread(8)), 7, false).bytes;
  const Bytes probe = FromFg5(Fg5Template16({300, 300}, Spread(8)), 0, true).bytes;
  Bytes out(200000);
  int size = -7;
  for (const Bytes* input : {&palm, &probe}) {
    EXPECT_EQ(ConvertGalleryToProbe(input->data(), 0, out.data(), &size), -106);
    EXPECT_EQ(TrimRqFTemplate(input->data(), 3, out.data(), &size), -3);
  }
  EXPECT_EQ(size, -7);
}

TEST(RqFGalleryOperations, TrimKeepsTheFirstMinutiaeAndRecomputesPadAndChecksum) {
  const Bytes g = Gallery(12);
  Bytes out(g.size() + 64);
  struct Case {
    int max, kept, pad;
  };
  for (const Case c : {Case{12, 12, 12}, Case{40, 12, 12}, Case{5, 5, 8}, Case{1, 1, 8}, Case{0, 0, 12}, Case{-4, 0, 12}}) {
    SCOPED_TRACE(c.max);
    int size = 0;
    ASSERT_EQ(TrimRqFTemplate(g.data(), c.max, out.data(), &size), 0);
    EXPECT_EQ(size, 44 + 12 * c.kept + c.pad);
    EXPECT_EQ(ReadU16(&out[2]), c.kept);
    EXPECT_EQ(out[31], c.pad);
    EXPECT_EQ(out[1], CalculateGalleryChecksum(out.data()));
    EXPECT_TRUE(std::equal(g.begin() + 4, g.begin() + 31, out.begin() + 4));
    EXPECT_TRUE(std::equal(g.begin() + 36, g.begin() + 36 + 4 * c.kept, out.begin() + 36));
    const Bytes trimmed(out.begin(), out.begin() + size);
    const std::uint8_t* nb = GalleryNeighbours(trimmed);
    EXPECT_TRUE(std::equal(nb, nb + 8 * c.kept, GalleryNeighbours(g)));
    // The extra record repeats the first kept one; with none kept it is empty.
    const Bytes extra(nb + 8 * c.kept, nb + 8 * c.kept + 8);
    EXPECT_EQ(extra, c.kept ? Bytes(GalleryNeighbours(g), GalleryNeighbours(g) + 8) : Bytes(8, 0xFF));
    if (c.max >= 12) {
      EXPECT_EQ(trimmed, g);
    }
  }
}

TEST(RqFGalleryOperations, ProbeFromGalleryTurnsCodesAndBuildsIndexes) {
  Bytes g = Gallery(10);
  std::uint8_t* nb = g.data() + 36 + 40 + g[31];
  nb[0] = 0x57, nb[1] = 0xFF, nb[2] = 0x8F, nb[3] = 0x80;  // 0x80 is no gallery code: stays
  g[1] = CalculateGalleryChecksum(g.data());
  Bytes probe(std::size_t(GetProbeTemplateSize(2, 10)));
  int size = 0;
  ASSERT_EQ(ConvertGalleryToProbe(g.data(), 0, probe.data(), &size), 0);
  ASSERT_EQ(size, 780 + 120 + 4);
  EXPECT_EQ(probe[0], 0x08);
  EXPECT_EQ(ReadU16(&probe[36]), 0);
  EXPECT_EQ(ReadU16(&probe[38]), 0);
  EXPECT_TRUE(std::equal(g.begin() + 4, g.begin() + 31, probe.begin() + 4));
  EXPECT_EQ(probe[1], CalculateProbeChecksum(probe.data()));
  // Records sorted by code, each carrying its neighbour record turned to probe codes.
  std::map<std::pair<int, int>, Bytes> expected;
  for (int i = 0; i < 10; ++i) {
    Bytes codes(nb + 8 * i, nb + 8 * i + 8);
    for (auto& c : codes) c = c == 0xFF ? 0x80 : c == 0x8F ? 0xAF : c;
    expected[Pair(&g[std::size_t(36 + 4 * i)])] = codes;
  }
  const std::uint8_t* pnb = probe.data() + 772 + 40 + probe[31];
  for (int i = 0; i < 10; ++i) {
    const std::uint8_t* m = &probe[std::size_t(772 + 4 * i)];
    if (i > 0) {
      EXPECT_LE(m[-1] & 0x7F, m[3] & 0x7F);
    }
    EXPECT_EQ(Bytes(pnb + 8 * i, pnb + 8 * i + 8), expected[Pair(m)]);
  }
  // Flavour 2: 45 samples; sample 22 is the one-sample probe with its own
  // countdown, pad and checksum.
  Bytes many(std::size_t(GetProbeTemplateSize(2, 10)));
  ASSERT_EQ(ConvertGalleryToProbe(g.data(), 2, many.data(), &size), 0);
  EXPECT_EQ(size, 45 * 916);
  const std::uint8_t* s22 = many.data() + 22 * 916;
  EXPECT_EQ(s22[0], 0x28);
  EXPECT_EQ(ReadU16(s22 + 36), 0);
  EXPECT_EQ(ReadU16(s22 + 38), 23);
  EXPECT_TRUE(std::equal(probe.begin() + 2, probe.begin() + 31, s22 + 2));
  EXPECT_TRUE(std::equal(probe.begin() + 40, probe.begin() + 812, s22 + 40));
  for (int k = 0; k < 45; ++k) EXPECT_EQ(many[std::size_t(916 * k + 1)], CalculateProbeChecksum(&many[std::size_t(916 * k)]));
}

// --- Generation-5 conversion ----------------------------------------------

TEST(Fg5Conversion, AngleBytes) {
  const Bytes fg5 = Fg5Template16({300, 300, 0, 0x4A, 200}, Spread(6));
  struct Case {
    int offset, mark, tolByte, offsetByte;
  };
  for (const Case c : {Case{-10, 0, 0xDF, 95}, Case{0, 0, 0xDF, 0}, Case{91, 0, 0xDF, 45}, Case{400, 0, 0xDF, 179},
                       Case{255, 0, 0xDF, 127}, Case{255, 255, 0x4A, 179}}) {
    SCOPED_TRACE(c.offset);
    const Rqf r = FromFg5(fg5, 0, false, 0, c.offset, c.mark);
    ASSERT_EQ(r.result, 0);
    EXPECT_EQ(r.bytes[4], c.tolByte);
    EXPECT_EQ(r.bytes[5], c.offsetByte);
  }
}

TEST(Fg5Conversion, DirectionQualityAndSingularSlots) {
  // D = 4.5 (rotation - q - r + 80): r 0 q 0 -> 360 -> 0; r 40 q 0 -> 180 -> 45;
  // r 79 q 0 -> 4.5 -> 1; rotation 10, r 0, q -30 -> 540 -> 180 -> 45.
  struct Case {
    int rotation, radial, relative, quality, byte3;
  };
  for (const Case c : {Case{0, 0, 0, 30, 0x80}, Case{0, 40, 0, 93, 45}, Case{0, 79, 0, 29, 1}, Case{10, 0, -30, 94, 0x80 | 45}}) {
    std::vector<Fg5Minutia> m = Spread(3);
    for (auto& p : m) p.radial = c.radial, p.relative = c.relative, p.quality = c.quality;
    const Rqf r = FromFg5(Fg5Template16({300, 300, c.rotation}, m), 0, false);
    ASSERT_EQ(r.result, 0);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(r.bytes[std::size_t(39 + 4 * i)], c.byte3) << c.radial;
    EXPECT_EQ(Bytes(r.bytes.begin() + 15, r.bytes.begin() + 31), (Bytes{0, 0, 0, 0x5C, 0, 0, 0, 0x5C, 0, 0, 0, 0x5C, 0, 0, 0, 0x5C}));
    EXPECT_EQ(ReadU16(&r.bytes[32]), 'U');
    EXPECT_EQ(ReadU16(&r.bytes[34]), 0);
  }
}

TEST(Fg5Conversion, CentreAndEmptyTemplates) {
  // No minutia inside the inner box: the four corners of a square.
  const std::vector<Fg5Minutia> corners = {{100, 100}, {300, 100}, {100, 300}, {300, 300}};
  Rqf r = FromFg5(Fg5Template16({200, 200}, corners), 0, false);
  ASSERT_EQ(r.result, 0);
  EXPECT_EQ(Pair(&r.bytes[9]), std::make_pair(255, 254));
  // A centre minutia among the corners is the trimmed mean.
  std::vector<Fg5Minutia> five = corners;
  five.push_back({190, 210});
  r = FromFg5(Fg5Template16({200, 200}, five), 0, false);
  EXPECT_EQ(Pair(&r.bytes[9]), std::make_pair(190, 210));
  EXPECT_EQ(Pair(&r.bytes[12]), std::make_pair(110, 110));
  // No minutiae: a 56-byte gallery, a 792-byte sample, empty extra records.
  r = FromFg5(Fg5Template16({200, 200}, {}), 0, false);
  ASSERT_EQ(r.result, 0);
  EXPECT_EQ(r.bytes.size(), 56u);
  EXPECT_EQ(Bytes(r.bytes.end() - 8, r.bytes.end()), Bytes(8, 0xFF));
  EXPECT_EQ(r.bytes[1], CalculateGalleryChecksum(r.bytes.data()));
  r = FromFg5(Fg5Template16({200, 200}, {}), 0, true);
  EXPECT_EQ(r.bytes.size(), 792u);
  EXPECT_EQ(Bytes(r.bytes.end() - 8, r.bytes.end()), Bytes(8, 0x80));
}

TEST(Fg5Conversion, ArgumentsAndCounts) {
  Bytes fg5 = Fg5Template16({300, 300}, Spread(5));
  Fg5Work work;
  Bytes out(4000);
  int size = 0;
  EXPECT_EQ(TemplateFromFG5(nullptr, {}, work, out.data(), &size), -1);
  EXPECT_EQ(TemplateFromFG5(fg5.data(), {}, work, nullptr, &size), -1);
  EXPECT_EQ(TemplateFromFG5(fg5.data(), {}, work, out.data(), nullptr), -1);
  EXPECT_EQ(TemplateFromFG5(fg5.data(), {.flavor = -1}, work, out.data(), &size), -1);
  WriteU16(&fg5[18], 0xFFFF);  // -1
  EXPECT_EQ(TemplateFromFG5(fg5.data(), {}, work, out.data(), &size), -1);
  // Past the working copy's 5,119 records: refused before anything is read.
  WriteU16(&fg5[18], 5120);
  EXPECT_EQ(TemplateFromFG5(fg5.data(), {}, work, out.data(), &size), -1);
}

TEST(Fg5Conversion, PalmOfMoreThan250MinutiaeIsPrunedFromItsFullSpacing) {
  // 300 minutiae on a grid: the spacing measure covers all of them (the
  // fixed 250 x 250 table would overflow); the 250-kept palm gallery holds
  // the full-count pruning's first minutiae.
  std::vector<Fg5Minutia> m;
  for (int i = 0; i < 300; ++i) m.push_back({40 + (i % 20) * 21 + (i / 20) % 3, 40 + (i / 20) * 27, i % 80, 0, 40});
  const Bytes fg5 = Fg5Template16({250, 250}, m);
  const Rqf r = FromFg5(fg5, 7, false, 0);
  ASSERT_EQ(r.result, 0);
  EXPECT_EQ(ReadU16(&r.bytes[2]), 250);
  const Rqf all = FromFg5(fg5, 7, false, 2550);
  EXPECT_EQ(ReadU16(&all.bytes[2]), 300);
  std::vector<std::int64_t> spacing(300);
  Bytes working(20 + 60 * 300);
  std::copy_n(fg5.begin(), 20, working.begin());
  for (int i = 0; i < 300; ++i) std::copy_n(fg5.begin() + 20 + 108 * i, 12, working.begin() + 20 + 60 * i);
  CalculateFg5Quality(working.data(), spacing.data());
  EXPECT_EQ(spacing[0], 21 + 27 + 27);  // max(|dx|, |dy|) to its right neighbour and the two below
}

TEST(Fg5Trimming, MethodsOrderAndKeep) {
  // Ten records in a row at x = 10 i + 100; the header centre (0, 0) is
  // outside the trusted box, so the mean position (145, 200) is the centre.
  std::vector<Fg5Minutia> row;
  for (int i = 0; i < 10; ++i) row.push_back({100 + 10 * i, 200, 0, 0, i});
  const Bytes fg5 = Fg5Template16({0, 0}, row);
  Bytes working(20 + 600);
  std::copy_n(fg5.begin(), 20, working.begin());
  for (int i = 0; i < 10; ++i) std::copy_n(fg5.begin() + 20 + 108 * i, 12, working.begin() + 20 + 60 * i);
  struct Case {
    int method, max;
    std::vector<int> kept;  // x of the kept records, in order
  };
  const Case cases[] = {
      {kFg5ByCentre, 4, {140, 150, 130, 160}},
      {kFg5Subsample, 4, {100, 130, 150, 180}},  // records 0, 3, 5, 8
      {kFg5Subsample, 10, {100, 110, 120, 130, 140, 150, 160, 170, 180, 190}},
      {kFg5BySpacing, 2, {100, 190}},  // spacing 60 at both ends, 40 inside
      {9, 3, {100, 110, 120, 130, 140, 150, 160, 170, 180, 190}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    Bytes out(working.size());
    TrimFG5(working.data(), out.data(), 0, 0, c.max, c.method, false);
    std::vector<int> xs;
    for (int i = 0; i < ReadI16(&out[18]); ++i) xs.push_back(ReadI16(&out[std::size_t(20 + 60 * i)]));
    EXPECT_EQ(xs, c.kept);
  }
}

// --- Reverse conversion ---------------------------------------------------

TEST(Fg5Reverse, DirectionsQualityCentreAndSampleChoice) {
  Bytes g(std::size_t(GetGalleryTemplateSize(0, 4)), 0xFF);
  std::fill_n(g.begin(), 36, 0);
  g[4] = 0x9E, g[5] = 33;
  WriteU16(&g[2], 4);
  g[31] = 4;
  const int codes[4] = {0, 45, 1, 0x80 | 4};
  const int xy[4][2] = {{100, 100}, {200, 100}, {150, 160}, {150, 140}};
  for (int i = 0; i < 4; ++i) PackPair(&g[std::size_t(36 + 4 * i)], xy[i][0], xy[i][1]), g[std::size_t(39 + 4 * i)] = std::uint8_t(codes[i]);
  Bytes out(20 + 108 * 4);
  std::uint32_t size = 0;
  ASSERT_EQ(FG5_from_RqF_16Nbrs_16BitNbrIndices(g.data(), 0, false, out.data(), &size), 0);
  EXPECT_EQ(size, 20u + 432u);
  EXPECT_EQ(ReadI16(&out[0]), 150);  // mean x
  EXPECT_EQ(ReadI16(&out[2]), 125);  // mean y
  EXPECT_EQ(out[16], 0x9E);
  EXPECT_EQ(out[17], 33);
  EXPECT_EQ(ReadI16(&out[18]), 4);
  const int fg5Direction[4] = {0, 40, 79, 76};  // code 4: e = 4, t = 76
  for (int i = 0; i < 4; ++i) {
    const std::uint8_t* r = &out[std::size_t(20 + 108 * i)];
    EXPECT_EQ(Fg5Direction(r, 0), fg5Direction[i]) << i;
    EXPECT_EQ(r[6], 15);
    EXPECT_EQ(r[10], i == 3 ? 31 : 138);
  }
  // An empty gallery: 20 bytes, centre (0, 0), the angle bytes.
  Bytes empty(56, 0xFF);
  std::fill_n(empty.begin(), 36, 0);
  empty[4] = 7, empty[5] = 8, empty[31] = 12;
  ASSERT_EQ(FG5_from_RqF_16Nbrs_16BitNbrIndices(empty.data(), 0, false, out.data(), &size), 0);
  EXPECT_EQ(size, 20u);
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 20), (Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7, 8, 0, 0}));
}

TEST(Fg5Reverse, MinutiaAtTheCentreHasBearing81) {
  Bytes g(std::size_t(GetGalleryTemplateSize(0, 3)), 0xFF);
  std::fill_n(g.begin(), 36, 0);
  WriteU16(&g[2], 3);
  g[31] = 8;
  PackPair(&g[36], 100, 100), PackPair(&g[40], 200, 100), PackPair(&g[44], 150, 100);
  g[39] = 0, g[43] = 0, g[47] = 45;  // t = 40 for the centre one
  Bytes out(20 + 108 * 3);
  std::uint32_t size = 0;
  FG5_from_RqF_16Nbrs_16BitNbrIndices(g.data(), 0, false, out.data(), &size);
  const std::uint8_t* centre = &out[20 + 216];
  EXPECT_EQ(centre[4], 1);
  EXPECT_EQ(std::int8_t(centre[5]), 40 - 81 + 80);
  EXPECT_EQ(ReadI16(centre + 8), 0);
}

TEST(Fg5Reverse, ProbesConvertFromTheirUnrotatedSample) {
  const Bytes fg5 = Fg5Template16({300, 300}, Spread(12));
  const Rqf one = FromFg5(fg5, 0, true), many = FromFg5(fg5, 2, true);
  Bytes a(20 + 108 * 12), b(20 + 108 * 12);
  std::uint32_t sa = 0, sb = 0;
  FG5_from_RqF_16Nbrs_16BitNbrIndices(one.bytes.data(), 0, true, a.data(), &sa);
  FG5_from_RqF_16Nbrs_16BitNbrIndices(many.bytes.data(), 2, true, b.data(), &sb);
  EXPECT_EQ(a, b);
  // Sample 0 of the 45 is turned by -176 degrees: it gives other bytes.
  FG5_from_RqF_16Nbrs_16BitNbrIndices(many.bytes.data(), 0, true, b.data(), &sb);
  EXPECT_NE(a, b);
}

TEST(Fg5Reverse, RoundTripRestoresQualityAndCodesBut9kPlus4) {
  // Codes 0..89, alternately good and poor, at distinct positions.
  const int n = 90;
  const int pad = NeighbourPad(36 + 4 * n);
  Bytes g(std::size_t(44 + 12 * n + pad), 0xFF);
  std::fill_n(g.begin(), 36, 0);
  WriteU16(&g[2], n);
  g[31] = std::uint8_t(pad);
  std::map<std::pair<int, int>, int> byteOf;
  for (int i = 0; i < n; ++i) {
    const int x = 100 + (i % 10) * 31, y = 90 + (i / 10) * 33;
    PackPair(&g[std::size_t(36 + 4 * i)], x, y);
    g[std::size_t(39 + 4 * i)] = std::uint8_t(i | (i % 2 ? 0x80 : 0));
    byteOf[{x, y}] = g[std::size_t(39 + 4 * i)];
  }
  Bytes fg5(20 + 108 * n);
  std::uint32_t size = 0;
  FG5_from_RqF_16Nbrs_16BitNbrIndices(g.data(), 0, false, fg5.data(), &size);
  const Rqf back = FromFg5(fg5, 0, false, 250);
  ASSERT_EQ(back.result, 0);
  ASSERT_EQ(ReadU16(&back.bytes[2]), n);
  int raised = 0;
  for (int i = 0; i < n; ++i) {
    const std::uint8_t* m = &back.bytes[std::size_t(36 + 4 * i)];
    const int original = byteOf.at(Pair(m));
    const int code = original & 0x7F;
    EXPECT_EQ(m[3] & 0x80, original & 0x80);
    EXPECT_EQ(m[3] & 0x7F, code % 9 == 4 ? code + 1 : code) << code;
    raised += code % 9 == 4;
  }
  EXPECT_EQ(raised, 10);
}

// --- Text logs ------------------------------------------------------------

std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(RqFTemplateLogs, GalleryLines) {
  Bytes g(64, 0xFF);
  std::fill_n(g.begin(), 36, 0);
  g[0] = 0x3A, g[1] = 0x07, g[4] = 0x05, g[5] = 17;
  WriteU16(&g[2], 1);
  PackPair(&g[6], 500, 600), PackPair(&g[9], 250, 300), PackPair(&g[12], 40, 50);
  g[31] = 8;
  g[36] = 0x12, g[37] = 0x34, g[38] = 0x56, g[39] = 0x80 | 44;
  const std::uint8_t nb[8] = {0x01, 0x80, 0xFF, 0x57, 0x8F, 0x00, 0x10, 0x22};
  std::copy_n(nb, 8, g.begin() + 48);
  const std::string expected =
      "------Gallery Template ---------\n"
      "ucVersion \t 58\n\tVer \t 3\n\tPrb \t 8\n\tCmp \t 0\n\tPlm \t 2\n"
      "ucCheckSum\t 0x7\nusMntCount\t 1\n"
      "ucAngleTolAndOfstConf\t 0x05\nucAngleOffset\t 17\n"
      "xyImageWidthHeight\t  31, 37,132 \t=>\t (125, 150)\n"
      "xyCorePosition\t  15, 18,202 \t=>\t (62, 75)\n"
      "xyMinutiaeExtents\t   2,  3, 40 \t=>\t (10, 12)\n"
      "ucExtraOffsetToNeighbors\t 8\n"
      "Minutia   0 : ( 73,209)@ 44 [0x01][0x80][0xff][0x57][0x8f][0x00][0x10][0x22] \t ( 18, 52, 86)\n";
  EXPECT_EQ(GalleryTemplateLog(g.data()), expected);
  const fs::path file = fs::temp_directory_path() / ("rqf-log-" + std::to_string(::getpid()) + ".txt");
  EXPECT_EQ(LogGalleryTemplateToFile(file.c_str(), g.data()), 0);
  EXPECT_EQ(ReadText(file), expected);  // LF line ends, nothing added
  fs::remove(file);
  const platform::testsupport::TempDir folder;
  EXPECT_EQ(LogGalleryTemplateToFile(folder.path("missing/x.txt").c_str(), g.data()), 0);
}

TEST(RqFTemplateLogs, ProbeSamplesAndFlavours) {
  Bytes probe(std::size_t(GetProbeTemplateSize(5, 12)));
  int size = 0;
  const Bytes g = Gallery(12);
  ASSERT_EQ(ConvertGalleryToProbe(g.data(), 5, probe.data(), &size), 0);
  std::string text;
  ASSERT_TRUE(ProbeTemplateLog(probe.data(), 5, text));
  EXPECT_TRUE(text.starts_with("------Probe Template With Sample Size : 940 and 45 subsamples---------\n"
                               "------Probe Subsample 22      [PreRotDegs = 0] ---------\nucVersion \t 88\n"));
  EXPECT_EQ(text.find("Probe Subsample 21"), std::string::npos);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1 + 1 + 5 + 90 + 4 + 12);
  // Flavour 13: the template's own (5); flavour 6 logs all 45 samples.
  std::string own;
  ASSERT_TRUE(ProbeTemplateLog(probe.data(), 13, own));
  EXPECT_EQ(own, text);
  ASSERT_TRUE(ProbeTemplateLog(probe.data(), 6, own));
  EXPECT_NE(own.find("------Probe Subsample 0      [PreRotDegs = -176] ---------\n"), std::string::npos);
  EXPECT_NE(own.find("------Probe Subsample 44      [PreRotDegs = 176] ---------\n"), std::string::npos);
  EXPECT_NE(own.find("Index [  0] : "), std::string::npos);
  // Rounded positions in the probe log.
  Bytes one(800, 0);
  one[0] = 0x08;
  WriteU16(&one[2], 1);
  one[31] = 8;
  one[772] = 0x12, one[773] = 0x34, one[774] = 0x56, one[775] = 3;
  ASSERT_TRUE(ProbeTemplateLog(one.data(), 0, text));
  EXPECT_NE(text.find("Minutia   0 : ( 74,209)@  3 "), std::string::npos);
  // Flavours 8 and 14 (and 13 naming 8): -1 and no file.
  const fs::path file = fs::temp_directory_path() / ("rqf-plog-" + std::to_string(::getpid()) + ".txt");
  for (int flavor : {8, 14, -1}) EXPECT_EQ(LogProbeTemplateToFile(file.c_str(), probe.data(), flavor), -1);
  one[0] = 0x88;
  EXPECT_EQ(LogProbeTemplateToFile(file.c_str(), one.data(), 13), -1);
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(LogProbeTemplateToFile(file.c_str(), probe.data(), 5), 0);
  std::string five;
  ProbeTemplateLog(probe.data(), 5, five);
  EXPECT_EQ(ReadText(file), five);
  fs::remove(file);
}

// --- Circumcircles and the ring descriptor --------------------------------

TEST(RqFCircumCircles, CentresOfTriangles) {
  struct Case {
    int x1, y1, x2, y2, x3, y3, result;
    float cx, cy, r;
  };
  const Case cases[] = {
      {0, 0, 10, 10, 20, 20, -1, 0, 0, 0},        // collinear
      {0, 0, 0, 10, 0, 20, -1, 0, 0, 0},          // collinear, vertical
      {0, 0, 0, 10, 10, 10, 1, 5, 5, 7.0710678f}, // right angle at point 2: middle of the hypotenuse
      {0, 0, 0, 10, 10, 0, 1, 5, 5, 7.0710678f},  // vertical first side, not the right-angle case
      {0, 0, 10, 0, 10, 10, 1, 5, 5, 7.0710678f}, // level first side (slope 0)
      {0, 0, 10, 10, 10, 0, 1, 5, 5, 7.0710678f}, // vertical second side
      {0, 0, 4, 2, 10, 0, 1, 5, -5, 7.0710678f},
      // The slope form halves x1 + x2 and y1 + y2 as integers: (5, -12), not (5, -10).
      {0, 0, 3, 1, 10, 0, 1, 5, -12, 13},
      {0, 0, 40, 20, 100, 0, -1, 0, 0, 0},         // radius above the bound
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2 << " " << c.x3 << "," << c.y3);
    CircleList list;
    EXPECT_EQ(AddCircumCircle(list, c.x1, c.y1, c.x2, c.y2, c.x3, c.y3, 12.0f, 20, 1), c.result);
    if (c.result != 1) continue;
    EXPECT_NEAR(list[0][0], c.cx, 1e-4);
    EXPECT_NEAR(list[0][1], c.cy, 1e-4);
    EXPECT_NEAR(list[0][2], c.r, 1e-4);
    EXPECT_EQ(list[0][3], 12.0f);
  }
}

TEST(RqFCircumCircles, TrianglesOfCloseDirections) {
  // Five minutiae with codes 10, 11, 12, 13 and 60 on a circle of radius 50.
  Bytes m(20);
  const int pts[5][2] = {{150, 100}, {100, 150}, {50, 100}, {100, 50}, {135, 135}};
  const int codes[5] = {12, 60, 10, 13, 11};
  for (int i = 0; i < 5; ++i) PackPair(&m[std::size_t(4 * i)], pts[i][0], pts[i][1]), m[std::size_t(4 * i + 3)] = std::uint8_t(codes[i]);
  CircleList list;
  EXPECT_EQ(CreateCircumCircles(list, m.data(), 0, 30, 100, 0), 0);
  EXPECT_EQ(CreateCircumCircles(list, m.data(), 5, 0, 100, 0), 0);  // window 0: only the start minutia
  // Window 20 degrees: from code 10, codes 10..13 (gap 12 < 20) lie in
  // positions s..s+3, so e - s = 3 and the triangle of the first three forms.
  const int count = CreateCircumCircles(list, m.data(), 5, 20, 100, 0);
  EXPECT_GE(count, 1);
  for (const auto& c : list) {
    EXPECT_NEAR(c[2], 50.0f, 0.5f);
    EXPECT_EQ(int(c[3]) % 4, 0);
  }
  EXPECT_EQ(list[0][3], 40.0f);  // code 10 x 4
}

TEST(RqFRingDescriptor, CellsBinsAndSkippedRings) {
  EXPECT_EQ([] { int c = 0; return BuildMntNbrDescriptor(0, 0, 0, nullptr, 0, 100, 10, 8, nullptr, c); }(), 10);
  // area 314 -> ring width trunc(sqrt(100 + 0.5) + 0.5) = 10; cells 10 ->
  // rings 0..4 (25 cells), only cells 0..9 in the bitmap.
  Bytes m(16);
  PackPair(&m[0], 100, 100), m[3] = 0;      // centre: ring 0, cell 0, bin 0
  PackPair(&m[4], 115, 100), m[7] = 45;     // ring 1, angle 0 -> cell 0 (number 1), 180 degrees -> bin 4
  PackPair(&m[8], 100, 75), m[11] = 22;     // ring 2 straight up: angle 90 -> cell 1 of 5 (number 5), 88 deg -> bin 2
  PackPair(&m[12], 100, 140), m[15] = 0;    // ring 4: cell numbers 16..24, past the bitmap: skipped
  Bytes bitmap(10, 0xEE);
  int count = -1;
  EXPECT_EQ(BuildMntNbrDescriptor(100, 100, 0, m.data(), 4, 314, 10, 8, bitmap.data(), count), 10);
  EXPECT_EQ(count, 3);
  Bytes expected(10, 0);
  for (int bit : {0 * 8 + 0, 1 * 8 + 4, 5 * 8 + 2}) expected[std::size_t(bit / 8)] |= std::uint8_t(1 << (bit % 8));
  EXPECT_EQ(bitmap, expected);
  EXPECT_EQ(BuildMntNbrDescriptor(100, 100, 0, m.data(), 4, 314, 10, 0, bitmap.data(), count), 0);
  EXPECT_EQ(count, 0);
}

TEST(RqFProbeIndex, GenerateIndexWithoutAnyBinnedCodeIsEmpty) {
  Bytes m = {1, 1, 1, 91, 2, 2, 2, 0x7F};
  std::uint16_t first[90], last[90];
  GenerateIndex(m.data(), 2, nullptr, first, last, 16);
  EXPECT_TRUE(std::all_of(first, first + 90, [](auto v) { return v == 0xFFFF; }));
  EXPECT_TRUE(std::all_of(last, last + 90, [](auto v) { return v == 0xFFFF; }));
}

// --- Engine envelope to raw FG5 -------------------------------------------

struct Raw {
  int result = 0, size = -1;
  Bytes bytes = Bytes(std::size_t(kFg5RawMaxSize), 0xCC);
};

Raw Convert(const Bytes& envelope) {
  Raw r;
  r.result = ConvertFG6ToFG5Raw(std::span<const std::uint8_t>(envelope), r.bytes.data(), &r.size);
  return r;
}

const std::array<int, 6> kWidths = {10, 10, 1, 2, 8, 8};

TEST(Fg6ToFg5Raw, EmptyTemplateAndFields) {
  EnvelopeParts p;
  p.minutiaSection = MinutiaSection({}, kWidths);
  Raw r = Convert(Envelope(p, 0));
  ASSERT_EQ(r.result, 0);
  ASSERT_EQ(r.size, 20);
  EXPECT_EQ(Bytes(r.bytes.begin(), r.bytes.begin() + 20), (Bytes{255, 0, 254, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  // b11 179 -> round(358 / 4.5) = 80; quality: 63 -> c 100 -> 101; bit 7: 50 ...
  struct Case {
    PackedMinutia m;
    int kind, quality;
  };
  const Case cases[] = {{{200, 200, 1, 0, 63, 179}, 15, 101},
                        {{300, 200, 0, 0, 0x80 | 63, 0}, 143, 50},
                        {{200, 300, 1, 0, 0x40 | 30, 90}, 15, 24},     // c = (3000 + 31) / 63 = 48 -> 49 >> 1
                        {{300, 300, 0, 0, 0xC0 | 10, 45}, 143, 4}};   // c = 16 -> 17 >> 1 = 8 >> 1
  std::vector<PackedMinutia> ms;
  for (const Case& c : cases) ms.push_back(c.m);
  ms.push_back({250, 250, 1, 0, 0, 0});  // the only one inside the shrunk box: the centre
  p.minutiaSection = MinutiaSection(ms, kWidths);
  r = Convert(Envelope(p, 5));
  ASSERT_EQ(r.result, 0);
  ASSERT_EQ(r.size, 20 + 300);
  EXPECT_EQ(ReadI16(&r.bytes[0]), 250);
  EXPECT_EQ(ReadI16(&r.bytes[2]), 250);
  const int directions[4] = {80, 0, 40, 20};
  for (int i = 0; i < 4; ++i) {
    const std::uint8_t* rec = &r.bytes[std::size_t(20 + 60 * i)];
    SCOPED_TRACE(i);
    EXPECT_EQ(ReadI16(rec), cases[i].m.x);
    EXPECT_EQ(rec[6], cases[i].kind);
    EXPECT_EQ(rec[10], cases[i].quality);
    EXPECT_EQ(Fg5Direction(rec, 0), directions[i] % 80);
    EXPECT_EQ(ReadI16(rec + 8), 71 / 2);  // sqrt(50^2 + 50^2) = 70.7 -> 71
    for (int s = 0; s < 8; ++s) {
      const std::uint32_t d = std::uint32_t(ReadI32(rec + 12 + 4 * s));
      if (d != 0) {
        EXPECT_EQ(d >> 8 & 255, 0x0Fu);  // sub-version 3 keeps 0x0F
      }
    }
  }
}

TEST(Fg6ToFg5Raw, NeighbourTableOfSubVersions0And1) {
  std::vector<PackedMinutia> ms = {{100, 100, 1, 0, 40, 0}, {140, 100, 1, 0, 40, 0}, {100, 150, 1, 0, 40, 0}};
  EnvelopeParts p;
  p.minutiaSection = MinutiaSection(ms, kWidths);
  const Raw plain = Convert(Envelope(p, 3));
  // Sub-version 2 keeps the computed indices and 0x0F as 3 does.
  p.subVersion = 2;
  const Raw two = Convert(Envelope(p, 3));
  ASSERT_EQ(two.result, 0);
  EXPECT_EQ(two.bytes, plain.bytes);
  int filled = 0;
  for (int i = 0; i < 3; ++i)
    for (int s = 0; s < 8; ++s) {
      const std::uint8_t* rec = &two.bytes[std::size_t(20 + 60 * i)];
      const std::uint32_t d = std::uint32_t(ReadI32(rec + 12 + 4 * s));
      EXPECT_EQ(d == 0 ? 0u : d >> 8 & 255, d == 0 ? 0u : 0x0Fu);
      EXPECT_EQ(ReadU16(rec + 44 + 2 * s) == 255, d == 0);
      filled += d != 0;
    }
  EXPECT_GT(filled, 0);
  for (int sub : {0, 1}) {
    p.subVersion = sub;
    p.table.assign(48, 0);
    for (int i = 0; i < 24; ++i) p.table[std::size_t(2 * i)] = std::uint8_t(i % 3 == 0 ? 255 : i % 3), p.table[std::size_t(2 * i + 1)] = std::uint8_t(0x30 + i);
    const Raw r = Convert(Envelope(p, 3));
    ASSERT_EQ(r.result, 0);
    for (int i = 0; i < 3; ++i)
      for (int s = 0; s < 8; ++s) {
        const std::uint8_t* rec = &r.bytes[std::size_t(20 + 60 * i)];
        const std::uint8_t* base = &plain.bytes[std::size_t(20 + 60 * i)];
        const int k = 8 * i + s;
        EXPECT_EQ(ReadU16(rec + 44 + 2 * s), p.table[std::size_t(2 * k)]);
        EXPECT_EQ(rec[12 + 4 * s + 1], k % 3 == 0 ? 0 : 0x30 + k);
        EXPECT_EQ(rec[12 + 4 * s], base[12 + 4 * s]);
      }
    // A table that does not fit the buffer: -3, output untouched.
    Bytes cut = Envelope(p, 3);
    cut.resize(cut.size() - 1);
    const Raw c = Convert(cut);
    EXPECT_EQ(c.result, -3);
    EXPECT_EQ(c.size, -1);
    EXPECT_EQ(c.bytes[0], 0xCC);
  }
}

TEST(Fg6ToFg5Raw, Failures) {
  std::vector<PackedMinutia> ms(3, PackedMinutia{100, 100, 1, 0, 40, 0});
  ms[1].x = 150, ms[2].y = 160;
  std::vector<PackedMinutia> many(256, PackedMinutia{100, 100, 1, 0, 40, 0});
  for (std::size_t i = 0; i < many.size(); ++i) many[i].x = int(i) * 3;
  EnvelopeParts good;
  good.minutiaSection = MinutiaSection(ms, kWidths);
  struct Case {
    const char* what;
    Bytes envelope;
    int result;
  };
  std::vector<Case> cases;
  cases.push_back({"good", Envelope(good, 3), 0});
  Bytes e = Envelope(good, 3);
  e[5] ^= 0x10;
  cases.push_back({"wrong CRC", e, -4});
  e = Envelope(good, 3), e[2] = 5;
  cases.push_back({"version 5", e, -4});
  e = Envelope(good, 3), e[0] = 'X';
  cases.push_back({"magic", e, -4});
  cases.push_back({"too short", Bytes(20, 0), -4});
  EnvelopeParts p = good;
  p.headerCount = 2;
  cases.push_back({"more records than counted", Envelope(p, 3), -3});
  p = good;
  p.minutiaSection = MinutiaSection(many, {10, 10, 1, 2, 8, 8});
  cases.push_back({"256 minutiae", Envelope(p, 256), -3});
  p = good;
  p.minutiaSection.push_back(0);
  cases.push_back({"a section that does not unpack exactly", Envelope(p, 3), -3});
  p = good;
  p.minutiaSection.resize(3);
  cases.push_back({"a section shorter than its width word", Envelope(p, 3), -3});
  // Section lengths past the template length: the length field says more
  // than the template holds.
  e = Envelope(good, 3);
  WriteU16(&e[8 + 40], unsigned(ReadU16(&e[8 + 40]) + 40));
  cases.push_back({"sections past the template length", e, -3});
  e = Envelope(good, 3);
  WriteU32(&e[8], 60);
  WriteU32(&e[4], std::uint32_t(crc32(0L, &e[8], 21)));
  cases.push_back({"template length below the header", e, -3});
  e = Envelope(good, 3);
  WriteU32(&e[8], std::uint32_t(e.size()));  // past the buffer
  WriteU32(&e[4], std::uint32_t(crc32(0L, &e[8], 21)));
  cases.push_back({"template length past the buffer", e, -3});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Raw r = Convert(c.envelope);
    EXPECT_EQ(r.result, c.result);
    if (c.result != 0) {
      EXPECT_EQ(r.size, -1);
      EXPECT_EQ(r.bytes[0], 0xCC);
    }
  }
  // 255 minutiae fit the 15,328 bytes exactly with room to spare.
  many.resize(255);
  p = good;
  p.minutiaSection = MinutiaSection(many, {10, 10, 1, 2, 8, 8});
  const Raw full = Convert(Envelope(p, 255));
  EXPECT_EQ(full.result, 0);
  EXPECT_EQ(full.size, 20 + 60 * 255);
}

// The library alone in a folder: it loads without the engine and exports
// the two functions only.
TEST(Fg6ToFg5Raw, LibraryLoadsAloneAndExportsTwoFunctions) {
  const fs::path folder = fs::temp_directory_path() / ("rqf66-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  const fs::path copy = folder / "libFylgor6_RqF66.so";
  fs::copy_file(FYLGOR6_RQF66_LIBRARY_PATH, copy, fs::copy_options::overwrite_existing);
  void* library = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  const auto size = reinterpret_cast<int (*)()>(dlsym(library, "RqF66GetMaxFingerFG5RawSize"));
  const auto convert = reinterpret_cast<int (*)(const std::uint8_t*, std::uint8_t*, int*)>(
      dlsym(library, "RqF66ConvertFG6ToFG5Raw"));
  ASSERT_TRUE(size && convert);
  EXPECT_EQ(size(), 15328);
  EnvelopeParts p;
  p.minutiaSection = MinutiaSection({{100, 100, 1, 0, 40, 10}, {160, 120, 0, 0, 40, 20}}, kWidths);
  const Bytes envelope = Envelope(p, 2);
  Bytes viaLibrary(15328), direct(15328);
  int lengthA = 0, lengthB = 0;
  ASSERT_EQ(convert(envelope.data(), viaLibrary.data(), &lengthA), 0);
  ASSERT_EQ(ConvertFG6ToFG5Raw(envelope.data(), direct.data(), &lengthB), 0);
  EXPECT_EQ(lengthA, 140);
  EXPECT_EQ(viaLibrary, direct);
  dlclose(library);
  std::string exported;
  if (std::FILE* nm = ::popen(("nm -D --defined-only " + copy.string() + " 2>/dev/null").c_str(), "r")) {
    char line[512];
    while (std::fgets(line, sizeof line, nm)) exported += line;
    ::pclose(nm);
  }
  fs::remove_all(folder);
  if (exported.empty()) GTEST_SKIP() << "nm is not available";
  EXPECT_EQ(std::count(exported.begin(), exported.end(), '\n'), 2) << exported;
}

}  // namespace fg5cases
