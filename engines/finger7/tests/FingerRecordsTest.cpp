/*
 * Writes minutia sets out as ISO and ANSI finger minutiae records, reads them back and compares
 * entries, sizes and return codes. Most sets come from SpiralSet and pass through a writer with a
 * ViewFacts, then through the matching reader, which fills a second set and a ReadFacts. Refusals
 * are provoked by patching or cutting a valid record, so the byte offsets in these tests depend on
 * the layout the writers produce. The sample test starts from stored records instead and compares
 * raw bytes through FirstView, which bypasses the record readers.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "RecordSets.h"
#include "finger7/ByteFields.h"
#include "finger7/FingerRecords.h"

namespace {

using namespace finger7;
using testing_sets::ReadSample;
using testing_sets::SampleFolder;
using testing_sets::SpiralSet;

// Sets the radial code alone. With a centre direction of 0 the radial code counts backwards, so 20
// stands for absolute direction -20, which is 60 of the 80 steps in a turn.
SetEntry WithDirection(int direction) {
  SetEntry e;
  e.radial = std::uint8_t(direction);
  return e;
}

// Takes the shorter way round a circle of the given turn, so values on either side of zero count
// as close: 253 and 2 with a turn of 256 differ by 251 one way and 5 the other, and 5 is returned.
int Circular(int a, int b, int turn) {
  const int d = std::abs(a - b) % turn;
  return std::min(d, turn - d);
}

TEST(Finger7Records, AnglesAndQualities) {
  // Each row holds the radial code, the ISO angle (256 units a turn) and the ANSI angle (180 units
  // a turn). Code 20 is absolute 60, giving 60 x 256 / 80 = 192 and 60 x 180 / 80 = 135; code 1 is
  // absolute 79, giving 252.8 and 177.75, rounded to 253 and 178.
  const std::pair<int, std::pair<int, int>> angles[] = {{0, {0, 0}}, {20, {192, 135}}, {40, {128, 90}}, {60, {64, 45}}, {1, {253, 178}}};
  for (auto [direction, want] : angles) {
    EXPECT_EQ(ISOAngle(WithDirection(direction), 0), want.first) << direction;
    EXPECT_EQ(ANSIAngle(WithDirection(direction), 0), want.second) << direction;
  }
  // Flagged 40 -> ISO 25 -> flagged 30; plain qualities keep at least 25.
  EXPECT_EQ(ISOQuality(0x80 | 40), 25);
  EXPECT_EQ(SetQualityFromISO(25), 0x80 | 30);
  EXPECT_EQ(ISOQuality(10), ISOQuality(25));
  EXPECT_EQ(ISOQuality(63), 100);
  EXPECT_EQ(SetQualityFromISO(100), 63);
  EXPECT_EQ(SetQualityFromISO(0), 0x80);
  // 500 pixels per inch divided by 2.54 is 196.85, rounded to 197.
  EXPECT_EQ(PixelsPerCm(500), 197);
}

TEST(Finger7Records, CountsAndLengthsOfLargeSets) {
  // 300 entries are more than either record takes: the ANSI writer stops at 250 and the ISO writer
  // at 255, and both still return 0.
  const MinutiaSet set = SpiralSet(300, 1500, 1500, 4);
  const ViewFacts facts{500, 2, 0, 3000, 3000, 60};
  std::vector<std::uint8_t> out;
  ASSERT_EQ(WriteANSIFingerRecord(set, facts, out), 0);
  // 30 header bytes, 6 for each minutia and a 2-byte extended length make 1532. The exact size
  // also shows that a writer replaces what the buffer held before.
  EXPECT_EQ(out.size(), 6u * 250 + 32);
  EXPECT_EQ(ReadU16BE(out.data() + 8), out.size());
  EXPECT_EQ(out[29], 250);
  ASSERT_EQ(WriteANSIFingerRecordExt(set, facts, out), 0);
  // The extended form adds 24 bytes for each minutia, eight neighbour triples of 3 bytes, to the 6
  // of the plain form, so 250 minutiae need 7548 bytes.
  EXPECT_EQ(out.size(), 30u * 250 + 48);
  EXPECT_LE(out.size(), kANSIExtRecordSize);
  ASSERT_EQ(WriteISOFingerRecord(set, facts, true, out), 0);
  EXPECT_EQ(out[27], 255);
  // A full ISO record of 255 minutiae fills the size constant exactly, so changing the cap or a
  // block's layout means changing the constant with it.
  EXPECT_EQ(out.size(), kISOExtRecordSize);
  EXPECT_EQ(ReadU32BE(out.data() + 8), out.size());
  ASSERT_EQ(WriteISOFingerRecord(set, facts, false, out), 0);
  EXPECT_EQ(out.size(), kISORecordSize);
  MinutiaSet back;
  ReadFacts read;
  ASSERT_EQ(ReadISOFingerRecord(out, kISORecordSize, back, read), 0);
  EXPECT_EQ(back.entries.size(), 255u);
}

// Pairs entries by index, so a reader or writer that reorders minutiae fails here. Directions are
// compared in absolute form because the two sets may have different centre directions, and on a
// circle of 80 so that 79 and 0 are one step apart. A size mismatch ends this helper but not the
// calling test.
void ExpectSameMinutiae(const MinutiaSet& a, const MinutiaSet& b, int positionTolerance, int directionTolerance) {
  ASSERT_EQ(a.entries.size(), b.entries.size());
  for (std::size_t i = 0; i < a.entries.size(); ++i) {
    const SetEntry &x = a.entries[i], &y = b.entries[i];
    EXPECT_LE(std::abs(x.x - y.x), positionTolerance) << i;
    EXPECT_LE(std::abs(x.y - y.y), positionTolerance) << i;
    EXPECT_EQ(x.type & 0x80, y.type & 0x80) << i;
    EXPECT_LE(Circular(AbsoluteDirection(x, a.centreDirection), AbsoluteDirection(y, b.centreDirection), 80),
              directionTolerance)
        << i;
  }
}

TEST(Finger7Records, RoundTripsThroughEachRecord) {
  const MinutiaSet set = SpiralSet(40);
  for (int resolution : {500, 1000, 333}) {
    const ViewFacts facts{resolution, 3, 1, 600, 700, 55};
    // Positions must survive exactly at 500; at the other resolutions one unit of rounding is
    // allowed.
    const int tolerance = resolution == 500 ? 0 : 1;
    std::vector<std::uint8_t> out;
    MinutiaSet back;
    ReadFacts read;
    for (bool extended : {false, true}) {
      SCOPED_TRACE(testing::Message() << resolution << (extended ? " extended" : ""));
      ASSERT_EQ(WriteISOFingerRecord(set, facts, extended, out), 0);
      ASSERT_EQ(ReadISOFingerRecord(out, kISOExtRecordSize, back, read), 0);
      // ISO stores whole pixels per centimetre, so the resolution read back is the stored value
      // converted again with rounding. For 500, 197 x 254 / 100 is 500 remainder 38, which stays
      // 500; a 1000 stored as 394 gives 1000 remainder 76 and reads back as 1001.
      EXPECT_EQ(read.resolution, PixelsPerCm(resolution) * 254 / 100 + (PixelsPerCm(resolution) * 254 % 100 >= 50));
      EXPECT_EQ(read.fingerPosition, 3);
      // The reported size is that of the set in its own form, a 20-byte head and 108 bytes an
      // entry, not the length of the record.
      EXPECT_EQ(read.size, 20u + 108 * 40);
      ExpectSameMinutiae(set, back, tolerance, 1);
      if (extended) {
        // The centre direction is compared for the extended form alone.
        EXPECT_EQ(back.centreDirection, set.centreDirection);
        // Ridge counts written less one come back as they were, with their neighbours.
        EXPECT_EQ(back.entries[5].indices[0] >= 0, set.entries[5].indices[0] >= 0);
        // Slots with a zero word are passed over, so an index without a word behind it need not
        // come back.
        for (std::size_t s = 0; s < 8; ++s)
          if (set.entries[5].words[s] != 0) {
            EXPECT_EQ(back.entries[5].indices[s], set.entries[5].indices[s]);
          }
      }
      ASSERT_EQ((extended ? WriteANSIFingerRecordExt : WriteANSIFingerRecord)(set, facts, out), 0);
      ASSERT_EQ((extended ? ReadANSIFingerRecordExt : ReadANSIFingerRecord)(out, back, read), 0);
      EXPECT_EQ(read.impression, 1);
      ExpectSameMinutiae(set, back, tolerance, 1);
    }
  }
}

TEST(Finger7Records, RefusedRecords) {
  const MinutiaSet set = SpiralSet(10);
  const ViewFacts facts{500, 1, 0, 500, 500, 60};
  std::vector<std::uint8_t> iso, ansi;
  ASSERT_EQ(WriteISOFingerRecord(set, facts, true, iso), 0);
  ASSERT_EQ(WriteANSIFingerRecordExt(set, facts, ansi), 0);
  MinutiaSet out;
  ReadFacts facts2;
  struct Case {
    const char* what;
    std::size_t at;
    std::uint8_t value;
    int iso, ansi;
  };
  // 0x0102 block: head at 28 + 60 + 2 + (4 + 241).
  const std::size_t typesBlock = 28 + 60 + 2 + 4 + 241;
  // Offsets follow a 10-minutia ISO record: 28 header bytes, 60 of minutiae, a 2-byte area length,
  // then a ridge block of 4 + 241, which puts the types block at 335. Its length should be 4 + 10,
  // so 15 disagrees with the count. Damage to the main header gives -1, while damage inside the
  // extended area gives 1.
  const Case cases[] = {
      {"magic", 0, 'X', -1, -1},
      {"version", 5, '3', -1, -1},
      {"length past the input", 10, 0x7F, -1, -1},
      {"horizontal resolution 0", 19, 0, -1, -1},
      {"0x0102 length other than the count", typesBlock + 3, 4 + 11, 1, 0},
      {"core type 10 without angle", 28 + 60 + 2 + 4 + 241 + 4 + 10 + 4 + 1, 0x80, 1, 0},
  };
  for (const Case& c : cases) {
    // Each case patches a fresh copy, so one changed byte alone explains the result.
    auto a = iso;
    a[c.at] = c.value;
    EXPECT_EQ(ReadISOFingerRecord(a, kISOExtRecordSize, out, facts2), c.iso) << c.what;
  }
  // The second argument is the largest record the caller accepts; here the record is intact but
  // one byte over that limit. The next two checks cut the input instead, so the stated length runs
  // past it.
  EXPECT_EQ(ReadISOFingerRecord(iso, iso.size() - 1, out, facts2), -1) << "longer than the type's buffer";
  EXPECT_EQ(ReadISOFingerRecord(std::span(iso).first(iso.size() - 1), kISOExtRecordSize, out, facts2), -1);
  EXPECT_EQ(ReadANSIFingerRecordExt(std::span(ansi).first(ansi.size() - 1), out, facts2), -1);
  auto a = ansi;
  a[25] = 1;
  EXPECT_EQ(ReadANSIFingerRecord(a, out, facts2), -1) << "reserved byte";
  // Copied again so that the reserved byte patched above is back to its valid value.
  a = ansi;
  a[4] = '0';
  EXPECT_EQ(ReadANSIFingerRecordExt(a, out, facts2), 0) << "version 020 is accepted";
}

TEST(Finger7Records, ExtendedBlockLengthsInEitherForm) {
  // Two blocks: type 7 with 3 data bytes, type 2 with 2 data bytes.
  const std::vector<std::uint8_t> counted = {0, 7, 0, 7, 1, 2, 3, 0, 2, 0, 6, 9, 9};
  const std::vector<std::uint8_t> bare = {0, 7, 0, 3, 1, 2, 3, 0, 2, 0, 2, 9, 9};
  // Both areas are 13 bytes. Counting heads, the lengths 7 and 6 add up to 13; without them 3 and
  // 2 do so once 4 is added for each head. The form is therefore judged from whether the walk ends
  // exactly at the area's end.
  EXPECT_TRUE(BlockLengthsCountHead(counted));
  EXPECT_FALSE(BlockLengthsCountHead(bare));
  // The span returned holds the block's data without its 4-byte head.
  EXPECT_EQ(FindExtendedBlock(counted, 2, true).size(), 2u);
  EXPECT_EQ(FindExtendedBlock(bare, 2, false).size(), 2u);
  // A length that does not advance or overruns stops the walk.
  const std::vector<std::uint8_t> stuck = {0, 7, 0, 0, 0, 2, 0, 6, 9, 9};
  // A stated length of 0 would leave the walk on the same head for ever. The block of type 2
  // behind it is well formed but must not be reached.
  EXPECT_TRUE(FindExtendedBlock(stuck, 2, true).empty());
  const std::vector<std::uint8_t> over = {0, 7, 0, 40, 0, 2, 0, 6, 9, 9};
  EXPECT_TRUE(FindExtendedBlock(over, 2, true).empty());

  // An ISO record whose blocks exclude the head reads its types and core alike.
  const MinutiaSet set = SpiralSet(12);
  std::vector<std::uint8_t> iso;
  ASSERT_EQ(WriteISOFingerRecord(set, {500, 1, 0, 500, 500, 60}, true, iso), 0);
  auto uncounted = iso;
  // Walks the extended blocks from byte 102 (28 header, 72 of minutiae, 2 of area length) and
  // takes 4 off each stated length. The step uses the length read before the change, and as no
  // byte moves, the area length stays right.
  for (std::size_t at = 30 + 6 * 12; at + 4 <= uncounted.size();) {
    const int length = ReadU16BE(uncounted.data() + at + 2);
    WriteU16BE(uncounted.data() + at + 2, std::uint32_t(length - 4));
    at += std::size_t(length);
  }
  MinutiaSet a, b;
  ReadFacts fa, fb;
  ASSERT_EQ(ReadISOFingerRecord(iso, kISOExtRecordSize, a, fa), 0);
  ASSERT_EQ(ReadISOFingerRecord(uncounted, kISOExtRecordSize, b, fb), 0);
  EXPECT_EQ(a, b);
}

TEST(Finger7Records, ANSIRidgeBlockNotFirstGivesSectorNeighbours) {
  MinutiaSet set = SpiralSet(15);
  // Gives each non-zero word a ridge count of 3 in bits 8 to 15, which can be told from the 15
  // that sector neighbours carry.
  for (auto& e : set.entries)
    for (auto& w : e.words) w = (w & ~0xFF00u) | (w ? 0x0300u : 0);
  std::vector<std::uint8_t> rec;
  ASSERT_EQ(WriteANSIFingerRecordExt(set, {500, 1, 0, 500, 500, 60}, rec), 0);
  MinutiaSet first, second;
  ReadFacts f;
  ASSERT_EQ(ReadANSIFingerRecordExt(rec, first, f), 0);
  // Collects the ridge counts of the filled slots among the first eight, the slots an extended
  // record carries.
  const auto ridgeBytes = [](const MinutiaSet& m) {
    std::vector<unsigned> bytes;
    for (const auto& e : m.entries)
      for (std::size_t s = 0; s < 8; ++s)
        if (e.indices[s] >= 0) bytes.push_back(e.words[s] >> 8 & 0xFF);
    return bytes;
  };
  // Without this check an empty list would let the loop below pass without comparing anything.
  ASSERT_FALSE(ridgeBytes(first).empty());
  for (unsigned r : ridgeBytes(first)) EXPECT_EQ(r, 3u) << "ridge counts taken from block 1";
  // Swap the two blocks: the core block comes first.
  const std::size_t area = 30 + 6 * 15 + 2, ridge = 24 * 15 + 5;
  std::vector<std::uint8_t> swapped(rec.begin(), rec.begin() + long(area));
  swapped.insert(swapped.end(), rec.begin() + long(area + ridge), rec.end());
  swapped.insert(swapped.end(), rec.begin() + long(area), rec.begin() + long(area + ridge));
  ASSERT_EQ(ReadANSIFingerRecordExt(swapped, second, f), 0);
  MinutiaSet sectors = second;
  BuildSectorNeighbours(sectors);
  // Building sector neighbours again must change nothing, which shows that the reader had already
  // fallen back to them.
  EXPECT_EQ(second, sectors);
  for (unsigned r : ridgeBytes(second)) EXPECT_EQ(r, 15u);
}

struct Sample {
  std::vector<std::uint8_t> bytes;
  bool present = false;
};

// A missing file gives present = false and no bytes rather than a failure, so a caller can treat a
// sample as optional.
Sample LoadSample(const char* name) {
  const auto path = SampleFolder() / name;
  if (!std::filesystem::exists(path)) return {};
  return {ReadSample(path), true};
}

// The first view of a sample's minutiae: position, type, angle.
struct ViewMinutia {
  int x, y, bifurcation, angle;
};
// Decodes the minutiae straight from the bytes, as a check on the record readers. The header
// length is 30 for ANSI and 28 for ISO, its last byte is the count, and the record must hold 6
// bytes for each minutia counted.
std::vector<ViewMinutia> FirstView(const std::vector<std::uint8_t>& r, std::size_t header) {
  std::vector<ViewMinutia> out;
  const int n = r[header - 1];
  for (int i = 0; i < n; ++i) {
    const std::uint8_t* m = r.data() + header + 6 * std::size_t(i);
    // The top two bits of the first field are the type and the low 14 bits are x: 0x8064 is type
    // 2, a bifurcation, at x = 100. The angle stays in the record's own unit.
    out.push_back({ReadU16BE(m) & 0x3FFF, ReadU16BE(m + 2) & 0x3FFF, (m[0] >> 6) == 2, m[4]});
  }
  return out;
}

TEST(Finger7Records, SampleRecordsReadAndWrittenBack) {
  for (const char* name : {"fmr.ansi2004", "fmr.iso2005"}) SKIP_WITHOUT_SAMPLE_DATA(SampleFolder() / name);
  // The first two samples are needed for the test; the third is used at the end if it is there.
  const Sample ansi = LoadSample("fmr.ansi2004"), iso = LoadSample("fmr.iso2005"), ansi2007 = LoadSample("fmr.ansi2007");
  for (bool extended : {false, true}) {
    MinutiaSet set;
    ReadFacts f;
    ASSERT_EQ((extended ? ReadANSIFingerRecordExt : ReadANSIFingerRecord)(ansi.bytes, set, f), 0);
    EXPECT_EQ(f.resolution, 500);
    std::vector<std::uint8_t> out;
    const ViewFacts facts{f.resolution, f.fingerPosition, f.impression, ReadU16BE(ansi.bytes.data() + 16),
                          ReadU16BE(ansi.bytes.data() + 18), ansi.bytes[28]};
    (extended ? WriteANSIFingerRecordExt : WriteANSIFingerRecord)(set, facts, out);
    EXPECT_TRUE(std::equal(out.begin() + 16, out.begin() + 24, ansi.bytes.begin() + 16)) << "size and resolution";
    EXPECT_TRUE(std::equal(out.begin() + 26, out.begin() + 30, ansi.bytes.begin() + 26)) << "view header";
    const auto want = FirstView(ansi.bytes, 30), got = FirstView(out, 30);
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
      EXPECT_EQ(got[i].x, want[i].x) << i;
      EXPECT_EQ(got[i].y, want[i].y) << i;
      EXPECT_EQ(got[i].bifurcation, want[i].bifurcation) << i;
      // A direction step is 180 / 80 = 2.25 ANSI units, so rounding to the nearest step moves an
      // angle by about one unit. For ISO below a step is 3.2 units, hence the tolerance of 2.
      EXPECT_LE(Circular(got[i].angle, want[i].angle, 180), 1) << i;
    }
  }
  for (bool extended : {false, true}) {
    MinutiaSet set;
    ReadFacts f;
    ASSERT_EQ(ReadISOFingerRecord(iso.bytes, extended ? kISOExtRecordSize : kISORecordSize, set, f), 0);
    std::vector<std::uint8_t> out;
    const ViewFacts facts{f.resolution, f.fingerPosition, f.impression, ReadU16BE(iso.bytes.data() + 14),
                          ReadU16BE(iso.bytes.data() + 16), iso.bytes[26]};
    ASSERT_EQ(WriteISOFingerRecord(set, facts, extended, out), 0);
    EXPECT_TRUE(std::equal(out.begin() + 14, out.begin() + 22, iso.bytes.begin() + 14)) << "size and resolution";
    EXPECT_TRUE(std::equal(out.begin() + 24, out.begin() + 28, iso.bytes.begin() + 24)) << "view header";
    const auto want = FirstView(iso.bytes, 28), got = FirstView(out, 28);
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
      EXPECT_EQ(got[i].x, want[i].x) << i;
      EXPECT_EQ(got[i].y, want[i].y) << i;
      EXPECT_EQ(got[i].bifurcation, want[i].bifurcation) << i;
      EXPECT_LE(Circular(got[i].angle, want[i].angle, 256), 2) << i;
    }
    FMRViewInfo info;
    ASSERT_EQ(ReadFMRViewInfo(out, info), 0);
    EXPECT_EQ(info.resolution, 500);
    EXPECT_EQ(info.width, ReadU16BE(iso.bytes.data() + 14));
  }
  // The sample's second view holds a core/delta block whose length (42)
  // counts its head and fills the whole extended area.
  std::size_t at = 28 + 6 * std::size_t(iso.bytes[27]) + 2;
  // The index stands just behind the first view's area length, so adding that length reaches the
  // second view's 4-byte header. Its last byte is the count, and skipping header and minutiae
  // leads to the second area length.
  at += ReadU16BE(iso.bytes.data() + at - 2);
  at += 4 + 6 * std::size_t(iso.bytes[at + 3]);
  ASSERT_LE(at + 2, iso.bytes.size());
  const auto area = std::span(iso.bytes).subspan(at + 2, ReadU16BE(iso.bytes.data() + at));
  EXPECT_EQ(area.size(), 42u);
  EXPECT_TRUE(BlockLengthsCountHead(area));
  EXPECT_EQ(FindExtendedBlock(area, 2, true).size(), 38u);
  if (ansi2007.present) {
    MinutiaSet set;
    ReadFacts f;
    EXPECT_EQ(ReadANSIFingerRecord(ansi2007.bytes, set, f), -1) << "version 030";
    EXPECT_FALSE(IsANSIFingerRecord(ansi2007.bytes));
  }
}

}  // namespace
