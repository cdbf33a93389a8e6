// Conversion through the format-7 record, checked by an outside reader of the
// standards (tools/record_reader.py under Debian's python3) and openssl.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "RecordFixtures.h"
#include "TestBytes.h"
#include "finger6/Converter.h"
#include "finger6/Directions.h"
#include "finger6/IloRecord.h"
#include "finger6/RecordReaders.h"
#include "finger6/RecordWriters.h"
#include "platform/testsupport.h"

namespace finger6 {
namespace {

namespace fs = std::filesystem;
using test::CommandOutput;
using test::InBuffer;
using test::RandomRecord;

const fs::path kReader = fs::path(STATION_SOURCE_DIR) / "engines/finger6/tests/tools/record_reader.py";

// ConvertTemplateCore takes a bare pointer without a length, so InBuffer first lays the source out
// for the format it is read as.
std::int32_t ConvertWith(const std::vector<std::uint8_t>& source, int from, int to, std::vector<std::uint8_t>& out,
                         ConvertInputs in = {}, ConvertOutputs outs = {}) {
  const std::vector<std::uint8_t> buffer = InBuffer(source, from);
  return ConvertTemplateCore(buffer.data(), from, in, to, outs, out);
}

// Formats 8 and 9 are bare minutiae with no header, so the count comes from the size: 5 or 3 bytes
// each. The others go through the common reader. The check is an EXPECT because ASSERT cannot be
// used in a function that returns a value.
MinutiaRecord ReadBack(const std::vector<std::uint8_t>& bytes, int format) {
  MinutiaRecord r;
  if (format == 8) return CardToMinutiaRecord5(bytes, bytes.size() / 5);
  if (format == 9) return CardToMinutiaRecord3(bytes, bytes.size() / 3);
  const std::vector<std::uint8_t> buffer = InBuffer(bytes, format);
  EXPECT_EQ(ReadAsMinutiaRecord(buffer.data(), format, r), 0) << format;
  return r;
}

// The reader's lines by key, in order of appearance.
std::map<std::string, std::vector<std::vector<double>>> RunReader(const std::string& form, const std::string& file) {
  // Standard error is merged in, so a Python traceback ends up in the failure message below.
  const std::string out = CommandOutput("/usr/bin/python3 " + kReader.string() + " " + form + " " + file + " 2>&1");
  std::map<std::string, std::vector<std::vector<double>>> fields;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream in(line);
    std::string key;
    in >> key;
    std::vector<double> values;
    // Reading stops at the first word that is not a number; a line with a key alone gives an empty
    // list.
    for (double v; in >> v;) values.push_back(v);
    // Repeated keys append, so fields["m"][i] is the i-th minutia the reader printed.
    fields[key].push_back(values);
  }
  // This does not stop the test. The callers assert the number of lines before they index into
  // them.
  EXPECT_EQ(fields.count("error"), 0u) << out;
  return fields;
}

// The shorter way round the circle: 359 and 2 differ by 357 one way and 3 the other, so the result
// is 3.
double CircularDegrees(double a, double b) {
  const double d = std::fmod(std::fabs(a - b), 360.0);
  return std::min(d, 360.0 - d);
}

// Each test gets its own fixture object and with it a new temporary directory. A skip in SetUp
// keeps the test body from running.
class Finger6OutsideReader : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists("/usr/bin/python3")) GTEST_SKIP() << "/usr/bin/python3 is missing";
  }
  platform::testsupport::TempDir dir_;
};

// Every target written from a record reads back in the outside reader as our
// readers read it: header fields, positions, kinds, angles, ridge counts,
// kinds block and core.
TEST_F(Finger6OutsideReader, AgreesWithOurReadersOnEveryWrittenFormat) {
  const struct {
    // One record unit is 25.4 / 500 = 0.0508 mm and one direction step is 360 / 80 = 4.5 degrees,
    // so most limits allow about one unit and one step. The 3-byte card forms have fewer bits for
    // a minutia and get wider limits. The flags tell which targets carry header fields and which
    // carry ridge counts.
    int format;
    const char* form;
    double mm, degrees;
    bool header, ridges;
  } targets[] = {{2, "ansi", 0.06, 4.5, true, false},   {3, "ansi", 0.06, 4.5, true, true},
                 {4, "iso-prefixed", 0.06, 4.5, true, true}, {5, "card5-prefixed", 0.06, 4.5, false, false},
                 {6, "card3-prefixed", 0.11, 5.7, false, false}, {8, "bare5", 0.06, 4.5, false, false},
                 {9, "bare3", 0.11, 5.7, false, false},  {10, "iso", 0.06, 4.5, true, true},
                 {11, "card5", 0.06, 4.5, false, false}, {12, "card3", 0.11, 5.7, false, false}};
  // 250 is the most minutiae a record holds, so the last round runs with full buffers.
  for (const std::size_t n : {std::size_t(30), std::size_t(100), std::size_t(250)}) {
    MinutiaRecord source = RandomRecord(n, unsigned(n) + 11);
    // Two deltas as x, y pairs; the ISO branch below looks for them again.
    source.deltas = {40, 50, 60, 70};
    const std::vector<std::uint8_t> bytes = WriteMinutiaRecord(source);
    for (const auto& t : targets) {
      SCOPED_TRACE(std::string(t.form) + " n=" + std::to_string(n));
      // Values unlike each other, so that a swap of position and impression or of width and height
      // would show in the header.
      const std::int32_t position = 3, impression = 1;
      const std::uint32_t width = 500, height = 520;
      std::vector<std::uint8_t> out;
      ASSERT_EQ(ConvertWith(bytes, 7, t.format, out, ConvertInputs{&position, &impression, &width, &height}), 0);
      // Format 2 takes 6 bytes a minutia. Format 3 adds 8 ridge entries of 3 bytes, so 30, and
      // format 10 one more byte for the kind, so 31. With n = 30 the sizes are 212, 948 and 1005.
      const std::map<int, std::size_t> lengths = {{2, 32 + 6 * n}, {3, 48 + 30 * n}, {10, 75 + 31 * n}};
      if (const auto length = lengths.find(t.format); length != lengths.end()) {
        EXPECT_EQ(out.size(), length->second);
      }
      const std::string file = (dir_.path() / ("record." + std::to_string(t.format))).string();
      test::WriteFile(file, out);
      // Not const, because operator[] inserts an empty list for a key the reader did not print;
      // the size checks then fail instead of the lookup.
      auto fields = RunReader(t.form, file);
      const MinutiaRecord ours = ReadBack(out, t.format);
      ASSERT_EQ(fields["view"].size(), 1u);
      // A view line holds position, impression, quality and minutia count.
      const auto& view = fields["view"][0];
      ASSERT_EQ(std::size_t(view[3]), n);
      ASSERT_EQ(ours.minutiae.size(), n);
      if (t.header) {
        // The resolution is stored in pixels per centimetre: 500 / 2.54 = 196.9, written as 197.
        EXPECT_EQ(fields["record"][0], (std::vector<double>{500, 520, 197, 197}));
        EXPECT_EQ(view[0], 3);
        EXPECT_EQ(view[1], 1);
        EXPECT_EQ(view[2], 50);
      }
      const auto& ms = fields["m"];
      ASSERT_EQ(ms.size(), n);
      for (std::size_t i = 0; i < n; ++i) {
        const RecordMinutia& m = ours.minutiae[i];
        EXPECT_NEAR(ms[i][0], m.x * 0.0508, t.mm) << i;
        EXPECT_NEAR(ms[i][1], m.y * 0.0508, t.mm) << i;
        // The top bit of kind becomes type 2 of the standards, a bifurcation; without it the type
        // is 1, a ridge ending.
        EXPECT_EQ(ms[i][2], (m.kind & 0x80) ? 2 : 1) << i;
        // Our directions turn the opposite way to the standards' angles: direction 20 is 360 - 90
        // = 270 degrees. The fmod brings direction 0 back from 360 to 0.
        const double ourDegrees = std::fmod(360.0 - 4.5 * MinutiaDirection(m, ours.offset), 360.0);
        EXPECT_LE(CircularDegrees(ms[i][3], ourDegrees), t.degrees) << i;
      }
      if (t.ridges) {
        // Of the three targets with ridge counts, 4 and 10 are ISO and 3 is ANSI.
        const bool iso = t.format != 3;
        const auto& ridges = fields["ridge"];
        // Sectors without a neighbour are written too, so there are eight lines a minutia, and k /
        // 8 and k % 8 give minutia and sector.
        ASSERT_EQ(ridges.size(), 8 * n);
        for (std::size_t k = 0; k < ridges.size(); ++k) {
          const RecordMinutia& m = ours.minutiae[k / 8];
          const int sector = int(k % 8), j = int(ridges[k][1]), c = int(ridges[k][2]);
          EXPECT_EQ(ridges[k][0], double(k / 8 + 1));
          // Neighbour numbers start at 1 in the file and 0 means none, hence the j - 1 below.
          if (j == 0) continue;
          EXPECT_EQ(m.neighbours[std::size_t(sector)], j - 1);
          // The ISO files hold one less than our record: a count of 2 there reads back as 3, while
          // 2 in the ANSI file stays 2.
          EXPECT_EQ(WordByte(m.words[std::size_t(sector)], 1), iso ? c + 1 : c);
        }
        ASSERT_EQ(fields["core"].size(), 1u);
        EXPECT_NEAR(fields["core"][0][0], ours.centreX * 0.0508, 0.06);
        EXPECT_NEAR(fields["core"][0][1], ours.centreY * 0.0508, 0.06);
        if (iso) {
          ASSERT_EQ(fields["kind"].size(), n);
          // The low seven bits of kind have no room in the minutia itself; they travel in a block
          // of their own.
          for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(fields["kind"][i][0], ours.minutiae[i].kind & 127);
          ASSERT_EQ(fields["delta"].size(), 2u);
          // The second delta has x = 60, which is 3.048 mm.
          EXPECT_NEAR(fields["delta"][1][0], 60 * 0.0508, 0.01);
          EXPECT_EQ(ours.deltas, source.deltas);
        }
      }
    }
  }
}

TEST_F(Finger6OutsideReader, IloRecord) {
  const MinutiaRecord a = RandomRecord(60, 21), b = RandomRecord(20, 22);
  std::vector<std::uint8_t> bir;
  ASSERT_EQ(BuildIloRecord(IloFinger{&a, 70, 2}, IloFinger{&b, 41, 7}, bir), 0);
  // Of the first finger's 60 minutiae only 52 are written: 16 + 5 x (52 + 20 + 6) = 406 bytes.
  ASSERT_EQ(bir.size(), 16u + 5u * (52u + 20u + 6u));
  // The overall quality is the mean of the two fingers rounded down: (70 + 41) / 2 = 55.
  EXPECT_EQ(bir[10], 55);
  const std::string file = (dir_.path() / "record.ilo").string();
  test::WriteFile(file, bir);
  auto fields = RunReader("ilo", file);
  ASSERT_EQ(fields["view"].size(), 2u);
  EXPECT_EQ(fields["view"][0], (std::vector<double>{2, 0, 70, 52}));
  EXPECT_EQ(fields["view"][1], (std::vector<double>{7, 0, 41, 20}));
  IloDecoded da, db;
  ASSERT_EQ(DecodeIloRecord(bir, da, db), 0);
  EXPECT_EQ(da.quality, 70);
  EXPECT_EQ(db.position, 7);
  ASSERT_EQ(da.record.minutiae.size(), 52u);
  const auto& ms = fields["m"];
  // Both fingers share one list, 52 + 20 lines with the first finger leading, so indices below 52
  // belong to it.
  ASSERT_EQ(ms.size(), 72u);
  for (std::size_t i = 0; i < 52; ++i) {
    EXPECT_NEAR(ms[i][0], da.record.minutiae[i].x * 0.0508, 0.06);
    EXPECT_EQ(ms[i][2], (da.record.minutiae[i].kind & 0x80) ? 2 : 1);
  }
  // The 52 nearest the centre: none left out is nearer than one written.
  const auto d2 = [&](const RecordMinutia& m) {
    const long dx = m.x - a.centreX, dy = m.y - a.centreY;
    return dx * dx + dy * dy;
  };
  // One maximum and one minimum over the source minutiae; the large start value stands for "none
  // left out yet".
  long farthestWritten = 0, nearestLeft = 1L << 40;
  for (const RecordMinutia& m : a.minutiae) {
    bool written = false;
    // Writing to 5-byte form and back can move a position by a unit, so a source minutia counts as
    // written when a decoded one lies within 1 in x and y.
    for (const RecordMinutia& w : da.record.minutiae) written = written || (std::abs(w.x - m.x) <= 1 && std::abs(w.y - m.y) <= 1);
    (written ? farthestWritten : nearestLeft) = written ? std::max(farthestWritten, d2(m)) : std::min(nearestLeft, d2(m));
  }
  // Equality is allowed, since minutiae equally far from the centre may fall on either side of the
  // cut.
  EXPECT_LE(farthestWritten, nearestLeft);
}

TEST_F(Finger6OutsideReader, CardObjectsInOpenssl) {
  if (!fs::exists("/usr/bin/openssl")) GTEST_SKIP() << "/usr/bin/openssl is missing";
  // The inner length is 5 bytes a minutia; the outer one adds the inner tag and length bytes. DER
  // needs 1, 2 or 3 length bytes with growing size: 100 + 2 = 102, 150 + 3 = 153 and 300 + 4 =
  // 304, so the three cases cover the three length forms.
  const struct {
    std::size_t n;
    int outer, inner;
  } cases[] = {{30, 153, 150}, {60, 304, 300}, {20, 102, 100}};
  for (const auto& c : cases) {
    std::vector<std::uint8_t> card;
    ASSERT_EQ(ConvertWith(WriteMinutiaRecord(RandomRecord(c.n, unsigned(c.n))), 7, 11, card), 0);
    const std::string file = (dir_.path() / "card.der").string();
    test::WriteFile(file, card);
    const std::string out = CommandOutput("/usr/bin/openssl asn1parse -inform DER -i -in " + file + " 2>&1");
    SCOPED_TRACE(out);
    std::istringstream lines(out);
    std::string first, second;
    std::getline(lines, first);
    std::getline(lines, second);
    // The tag bytes 7F 2E read as application tag 46, constructed; the 90 inside is context tag
    // 16, primitive.
    EXPECT_NE(first.find(" " + std::to_string(c.outer) + " cons: appl [ 46 ]"), std::string::npos);
    EXPECT_NE(second.find("d=1"), std::string::npos);
    EXPECT_NE(second.find(std::to_string(c.inner) + " prim:  cont [ 16 ]"), std::string::npos);
  }
}

TEST(Finger6Convert, RoundTripsThroughTheRecord) {
  const MinutiaRecord source = RandomRecord(40, 31);
  const std::vector<std::uint8_t> bytes = WriteMinutiaRecord(source);
  std::vector<std::uint8_t> transport, back;
  ASSERT_EQ(ConvertWith(bytes, 7, 1, transport), 0);
  // An 8-byte envelope, a 20-byte header and 50 bytes a minutia: 2028 bytes.
  ASSERT_EQ(transport.size(), 8u + 20u + 50u * 40u);
  ASSERT_EQ(ConvertWith(transport, 1, 7, back), 0);
  EXPECT_EQ(back, bytes) << "7 -> 1 -> 7";

  for (const int format : {2, 3, 10, 11, 12}) {
    SCOPED_TRACE(format);
    std::vector<std::uint8_t> target, record, again;
    // The trip runs record, target, record, target. The middle record is compared with the source
    // and the two targets with each other.
    ASSERT_EQ(ConvertWith(bytes, 7, format, target), 0);
    ASSERT_EQ(ConvertWith(target, format, 7, record), 0);
    ASSERT_EQ(ConvertWith(record, 7, format, again), 0);
    MinutiaRecord r;
    ASSERT_TRUE(ReadMinutiaRecord(record, r));
    ASSERT_EQ(r.minutiae.size(), source.minutiae.size());
    // The 3-byte card stores coarser coordinates and angles, so one unit and one direction step
    // may be lost.
    const int tolerance = format == 12 ? 1 : 0;
    for (std::size_t i = 0; i < r.minutiae.size(); ++i) {
      EXPECT_NEAR(r.minutiae[i].x, source.minutiae[i].x, tolerance) << i;
      EXPECT_NEAR(r.minutiae[i].y, source.minutiae[i].y, tolerance) << i;
      // Only the type bit is compared, because not every target here carries the low bits of kind.
      EXPECT_EQ(r.minutiae[i].kind & 0x80, source.minutiae[i].kind & 0x80);
      // Directions are compared round the circle of 80, so 79 and 0 are one step apart.
      const int d = CircDiff80(MinutiaDirection(r.minutiae[i], r.offset) - MinutiaDirection(source.minutiae[i], 0));
      EXPECT_LE(d, format == 12 ? 1 : 0) << i;
    }
    if (format != 12) {
      EXPECT_EQ(again, target) << "the second pass writes the same bytes";
    }
  }
}

// ISO records hold qualities 1..100 that read back to the quality byte's
// weight; records in the form written before (area lengths without their
// 4-byte head, the engine's own quality bytes) still read as they did.
TEST(Finger6Convert, IsoQualitiesAndTheEarlierBlockForm) {
  MinutiaRecord source = RandomRecord(40, 7);
  // Values with and without the top bit, including the smallest and largest low six bits.
  const std::uint8_t qualities[] = {0xD8, 0x30, 0x90, 0x05, 0x3F, 0x80, 0x59, 0xC2};
  for (std::size_t i = 0; i < source.minutiae.size(); ++i) source.minutiae[i].quality = qualities[i % 8];
  const std::vector<std::uint8_t> bytes = WriteMinutiaRecord(source);
  std::vector<std::uint8_t> iso, fromIso;
  ASSERT_EQ(ConvertWith(bytes, 7, 10, iso), 0);
  const std::size_t n = source.minutiae.size();
  // With the top bit set, half the low six bits count, at most 15: 0xD8 gives 24 / 2 = 12. Without
  // it the low six bits count, at least 25: 0x30 gives 48, and 0x05 and 0x59 both give 25.
  // Different bytes can share a weight, so weights are compared instead of bytes.
  const auto weight = [](std::uint8_t q) { return (q & 0x80) ? std::min((q & 63) / 2, 15) : std::max(q & 63, 25); };
  for (std::size_t i = 0; i < n; ++i) {
    // The minutiae start at byte 28, and the quality is the last of the 6 bytes of each.
    const int level = iso[28 + 6 * i + 5];
    EXPECT_GE(level, 1) << i;
    EXPECT_LE(level, 100) << i;
  }
  ASSERT_EQ(ConvertWith(iso, 10, 7, fromIso), 0);
  MinutiaRecord read;
  ASSERT_TRUE(ReadMinutiaRecord(fromIso, read));
  ASSERT_EQ(read.minutiae.size(), n);
  for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(weight(read.minutiae[i].quality), weight(qualities[i % 8])) << i;

  // Turns the record just written into the earlier form in place: first the engine's own quality
  // bytes, then the shorter area lengths.
  std::vector<std::uint8_t> earlier = iso;
  for (std::size_t i = 0; i < n; ++i) earlier[28 + 6 * i + 5] = qualities[i % 8];
  // Two big-endian length bytes follow the minutiae, at 268 and 269 for n = 40, and the areas
  // begin right behind them.
  const std::size_t areaAt = 28 + 6 * n + 2, areaEnd = areaAt + (std::size_t(iso[areaAt - 2]) << 8 | iso[areaAt - 1]);
  ASSERT_EQ(areaEnd, iso.size());
  for (std::size_t at = areaAt; at < areaEnd;) {
    const std::size_t length = std::size_t(iso[at + 2]) << 8 | iso[at + 3];
    // A length under 4 would wrap in the subtraction below, and a length of 0 would keep the loop
    // from moving on.
    ASSERT_GE(length, 4u);
    earlier[at + 2] = std::uint8_t((length - 4) >> 8), earlier[at + 3] = std::uint8_t(length - 4);
    // The step uses the length from the unchanged copy, which still counts the area's 4-byte head.
    at += length;
  }
  std::vector<std::uint8_t> fromEarlier;
  ASSERT_EQ(ConvertWith(earlier, 10, 7, fromEarlier), 0);
  MinutiaRecord old;
  ASSERT_TRUE(ReadMinutiaRecord(fromEarlier, old));
  ASSERT_EQ(old.minutiae.size(), n);
  for (std::size_t i = 0; i < n; ++i) {
    EXPECT_EQ(old.minutiae[i].quality, qualities[i % 8]) << i;
    // The quality bytes differ between the two forms by design, so they are made equal here and
    // the last check compares only the rest.
    read.minutiae[i].quality = old.minutiae[i].quality;
  }
  EXPECT_EQ(WriteMinutiaRecord(old), WriteMinutiaRecord(read)) << "ridge counts, kinds and core found in both forms";
}

TEST(Finger6Convert, CodesOfTheDriver) {
  const std::vector<std::uint8_t> record = WriteMinutiaRecord(RandomRecord(10, 41));
  std::vector<std::uint8_t> out;
  // Position 10 is the highest accepted and 11 the first refused.
  const std::int32_t badPosition = 11, badImpression = 9, position = 10;
  // As the table shows, -5 stands for a pair of formats that is not converted, -4 for a refused
  // input value or envelope, and -3 for a source that does not parse. Formats 8 and 9 serve only
  // as targets, 13 only as a source.
  const struct {
    int from, to;
    ConvertInputs in;
    std::int32_t code;
  } cases[] = {{7, 7, {}, -5},  {7, 0, {}, -5},  {7, 13, {}, -5},           {8, 7, {}, -5},
               {9, 2, {}, -5},  {14, 7, {}, -5}, {7, 14, {}, -5},           {7, 2, {&badPosition}, -4},
               {7, 2, {nullptr, &badImpression}, -4}, {7, 2, {&position}, 0}, {7, 8, {}, 0}, {7, 9, {}, 0},
               {2, 7, {}, -3},  {1, 7, {}, -4},  {0, 7, {}, -4}};
  for (const auto& c : cases) {
    // The bytes are a format-7 record in every row, so the rows that read them as 2, 1 or 0 feed
    // in the wrong format on purpose. Numbers without a buffer of their own borrow that of 7.
    const std::vector<std::uint8_t> buffer = InBuffer(record, c.from >= 0 && c.from < 14 ? c.from : 7);
    EXPECT_EQ(ConvertTemplateCore(buffer.data(), c.from, c.in, c.to, ConvertOutputs{}, out), c.code)
        << c.from << " -> " << c.to;
  }
  // 300 extractor minutiae make a record of 250.
  std::vector<std::uint8_t> list(300 * kUnpackedRecordSize, 0);
  // The first byte wraps after 255, but the byte at 4 has moved on by then: entry 256 is (0, 85),
  // not (0, 0), so no two entries are alike.
  for (std::size_t i = 0; i < 300; ++i) list[14 * i] = std::uint8_t(i), list[14 * i + 4] = std::uint8_t(i / 3);
  const MinutiaRecord r = MinutiaeToRecord(list, 300);
  // 20 bytes of header and 52 a minutia: 20 + 52 x 250 = 13020.
  EXPECT_EQ(WriteMinutiaRecord(r).size(), 13020u);
  EXPECT_EQ(r.neighbourFlag, 1);
}

TEST(Finger6Convert, NativeTemplates) {
  // Each row is x, y, type and angle, with type 1 for a ridge ending and angles in steps of 2
  // degrees.
  const std::vector<std::array<int, 4>> minutiae = {
      {100, 120, 0, 10}, {180, 140, 1, 40}, {150, 220, 1, 90}, {230, 260, 0, 170}, {120, 300, 1, 5}};
  for (const int sub : {0, 1, 2, 3}) {
    SCOPED_TRACE(sub);
    std::vector<std::uint8_t> native = test::NativeTemplate(minutiae, sub);
    if (sub < 2) {
      // The neighbour table behind the payload: minutia 0 sector 0 names 4, 2 ridges.
      const std::size_t tail = 8 + (native[8] | native[9] << 8);
      // Eight pairs of neighbour and ridge count for each minutia. Setting every second byte to
      // 255 marks all sectors as empty before two of them are filled.
      for (std::size_t i = 0; i < 16 * minutiae.size(); i += 2) native[tail + i] = 255;
      native[tail] = 4, native[tail + 1] = 2;
      native[tail + 2] = 9, native[tail + 3] = 7;  // beyond the count: none
    }
    std::vector<std::uint8_t> out;
    std::uint32_t recordWidth = 0;
    ASSERT_EQ(ConvertWith(native, 0, 7, out, {}, ConvertOutputs{&recordWidth}), 0);
    MinutiaRecord r;
    ASSERT_TRUE(ReadMinutiaRecord(out, r));
    ASSERT_EQ(r.minutiae.size(), 5u);
    EXPECT_EQ(r.minutiae[1].x, 180);
    EXPECT_EQ(r.minutiae[0].kind, kBifurcation);
    EXPECT_EQ(r.minutiae[1].kind, kRidgeEnding);
    EXPECT_EQ(MinutiaDirection(r.minutiae[1], 0), 18) << "40 x 2 / 4.5 = 17.8";
    if (sub < 2) {
      EXPECT_EQ(r.minutiae[0].neighbours[0], 4);
      EXPECT_EQ(WordByte(r.minutiae[0].words[0], 1), 2);
      // Neighbour 9 does not exist among five minutiae, so the sector reads as empty and its 7
      // ridges are dropped as well.
      EXPECT_EQ(r.minutiae[0].neighbours[1], kNoNeighbour);
      EXPECT_EQ(WordByte(r.minutiae[0].words[1], 1), 0);
    }
    std::vector<std::uint8_t> ansi;
    ASSERT_EQ(ConvertWith(native, 0, 2, ansi), 0);
    // No size is passed in, so the 400 x 420 must come out of the template itself.
    EXPECT_EQ(ansi[16] << 8 | ansi[17], 400) << "width from the body or trailer";
    EXPECT_EQ(ansi[18] << 8 | ansi[19], 420);
  }
  // Crop offsets add 20 to the body's size in sub-version 2.
  std::vector<std::uint8_t> cropped = test::NativeTemplate(minutiae, 2);
  cropped[8 + 15] = 1, cropped[8 + 16] = 5;
  cropped[4] = 0;  // checksum over the header, refreshed below
  {
    // The envelope covers the payload, so after an edit the old 8 bytes are cut off and a new
    // envelope is built around the changed payload. The result is then cut to the buffer size of
    // format 0.
    std::vector<std::uint8_t> payload(cropped.begin() + 8, cropped.end());
    finger7::PrependFG6Envelope(payload, 6, 2);
    cropped.assign(payload.begin(), payload.begin() + TemplateBufferSize(0));
  }
  std::vector<std::uint8_t> ansi;
  ASSERT_EQ(ConvertWith(cropped, 0, 2, ansi), 0);
  // 400 from the body plus 20 from the crop offsets.
  EXPECT_EQ(ansi[16] << 8 | ansi[17], 420);

  // A top-down DIB height in the trailer gives the record its magnitude.
  ASSERT_EQ(ConvertWith(test::NativeTemplate(minutiae, 3, 400, -420), 0, 2, ansi), 0);
  EXPECT_EQ(ansi[18] << 8 | ansi[19], 420);

  // A trailer of kind 9 fails even with a size given.
  std::vector<std::uint8_t> trailer9 = test::NativeTemplate(minutiae, 3);
  // The trailer starts right behind the payload, whose length is in its own first bytes, low byte
  // first.
  trailer9[8 + (trailer9[8] | trailer9[9] << 8)] = 9;
  const std::uint32_t w = 300, h = 300;
  EXPECT_EQ(ConvertWith(trailer9, 0, 7, ansi, ConvertInputs{nullptr, nullptr, &w, &h}), -4);

  // Payload length past the buffer; neighbour table past the buffer; a
  // damaged section.
  std::vector<std::uint8_t> longPayload = test::NativeTemplate(minutiae, 2);
  longPayload[8 + 2] = 0x01;  // 65536 + length
  std::vector<std::uint8_t> payload(longPayload.begin() + 8, longPayload.end());
  finger7::PrependFG6Envelope(payload, 6, 2);
  EXPECT_EQ(ConvertWith(std::vector<std::uint8_t>(payload.begin(), payload.begin() + 16408), 0, 7, ansi), -4);
  std::vector<std::uint8_t> table = test::NativeTemplate(minutiae, 0);
  {
    std::vector<std::uint8_t> p(table.begin() + 8, table.end());
    const std::uint32_t length = 16400 - 16 * 5 + 1;  // the table would end one byte past the buffer
    // The length is stored in four bytes, low byte first: 16400 - 80 + 1 = 16321.
    for (int i = 0; i < 4; ++i) p[std::size_t(i)] = std::uint8_t(length >> (8 * i));
    finger7::PrependFG6Envelope(p, 6, 0);
    EXPECT_EQ(ConvertWith(std::vector<std::uint8_t>(p.begin(), p.begin() + 16408), 0, 7, ansi), -4);
  }
  std::vector<std::uint8_t> damaged = test::NativeTemplate(minutiae, 2);
  damaged[8 + 40] = std::uint8_t(damaged[8 + 40] - 1);  // section one byte shorter than its bits
  // The code is -3 and not -4, so the damage is found while the sections are read, not at the
  // envelope.
  EXPECT_EQ(ConvertWith(damaged, 0, 7, ansi), -3);
}

// Outside counts and positions stay inside the buffers.
TEST(Finger6Convert, MendedBounds) {
  std::vector<std::uint8_t> out;
  // INCITS count 255 in a record long enough: 250 taken.
  {
    // A full record gives an ANSI file of 32 + 6 x 250 = 1532 bytes, ready to be stretched.
    MinutiaRecord big = RandomRecord(250, 51);
    std::vector<std::uint8_t> ansi;
    ASSERT_EQ(ConvertWith(WriteMinutiaRecord(big), 7, 2, ansi), 0);
    ansi[29] = 255;
    // Five more minutiae of 6 bytes go in before the closing two-byte length, which makes 1562 =
    // 32 + 6 x 255. The file now really holds the 255 it states, so only the limit of 250 can cut
    // it.
    ansi.insert(ansi.end() - 2, 30, 0x40);
    ansi[8] = std::uint8_t(ansi.size() >> 8), ansi[9] = std::uint8_t(ansi.size());
    ASSERT_LE(ansi.size(), 1562u);
    ASSERT_EQ(ConvertWith(ansi, 2, 7, out), 0);
    EXPECT_EQ(out.size(), 13020u);
    // Minutiae past the stated length.
    ansi[8] = 0, ansi[9] = 100;
    EXPECT_EQ(ConvertWith(ansi, 2, 7, out), -3);
    // A stated length past the format's buffer.
    ansi[8] = 0x20, ansi[9] = 0;
    EXPECT_EQ(ConvertWith(ansi, 2, 7, out), -3);
  }
  // Card inner length of 300 minutiae of 3 bytes: 250.
  {
    // Inner length 0x384 = 900 is 300 minutiae of 3 bytes; outer length 0x388 = 904 adds the inner
    // tag and its three length bytes.
    std::vector<std::uint8_t> card = {0x7F, 0x2E, 0x82, 0x03, 0x88, 0x90, 0x82, 0x03, 0x84};
    for (int i = 0; i < 300; ++i) card.insert(card.end(), {std::uint8_t(i % 200), std::uint8_t(i / 2), 0x45});
    card.resize(774 - 0, 0);
    std::vector<std::uint8_t> shortCard(card.begin(), card.end());
    EXPECT_EQ(ConvertWith(shortCard, 12, 7, out), -3) << "900 minutia bytes do not fit the 774-byte buffer";
    // 0x2F1 = 753 is 251 minutiae, and with 9 bytes of headers the card is 762 bytes and fits. One
    // minutia over the limit is dropped without an error.
    std::vector<std::uint8_t> fits = {0x7F, 0x2E, 0x82, 0x02, 0xF5, 0x90, 0x82, 0x02, 0xF1};
    for (int i = 0; i < 251; ++i) fits.insert(fits.end(), {std::uint8_t(i % 200), std::uint8_t(i / 2), 0x45});
    ASSERT_EQ(ConvertWith(fits, 12, 7, out), 0);
    EXPECT_EQ(out.size(), 13020u);
  }
  // Transport and compact counts outside 0..250.
  {
    std::vector<std::uint8_t> transport;
    ASSERT_EQ(ConvertWith(WriteMinutiaRecord(RandomRecord(5, 52)), 7, 1, transport), 0);
    // The transport count is big-endian at bytes 18 and 19 behind the envelope, and 251 is the
    // first value past the limit.
    transport[8 + 18] = 0, transport[8 + 19] = 251;
    std::vector<std::uint8_t> p(transport.begin() + 8, transport.end());
    finger7::PrependFG54Envelope(p);
    EXPECT_EQ(ConvertWith(p, 1, 7, out), -3);
    // The compact form has no envelope: 20 bytes of header with the count at 18, low byte first,
    // then 10 bytes a minutia.
    std::vector<std::uint8_t> compact(20 + 10 * 3, 0);
    compact[18] = 3;
    compact[20] = 10, compact[30] = 40, compact[40] = 90;
    ASSERT_EQ(ConvertWith(compact, 13, 7, out), 0);
    EXPECT_EQ(out.size(), 20u + 52u * 3u);
    compact[18] = 0x2C, compact[19] = 1;  // 300
    EXPECT_EQ(ConvertWith(compact, 13, 7, out), -3);
  }
  // A coordinate the target cannot hold; the compact card leaves it out.
  {
    MinutiaRecord r = RandomRecord(4, 53);
    // 600 x 0.0508 = 30.5 mm, more than the 25.5 mm that one byte of 0.1 mm steps can hold.
    r.minutiae[1].x = 600;
    std::vector<std::uint8_t> card3;
    ASSERT_EQ(ConvertWith(WriteMinutiaRecord(r), 7, 12, card3), 0);
    EXPECT_EQ(card3.size(), 5u + 9u) << "three of four minutiae";
    // Past the 14 bits, at most 16383, that formats 2 and 10 have for a coordinate. These targets
    // refuse the whole record where the 3-byte card left out one minutia.
    r.minutiae[1].x = 20000;
    EXPECT_EQ(ConvertWith(WriteMinutiaRecord(r), 7, 2, out), -3);
    EXPECT_EQ(ConvertWith(WriteMinutiaRecord(r), 7, 10, out), -3);
    EXPECT_EQ(ConvertWith(WriteMinutiaRecord(r), 7, 11, out), -3);
    r.minutiae[1].x = -3;
    EXPECT_EQ(ConvertWith(WriteMinutiaRecord(r), 7, 3, out), -3);
  }
}

TEST(Finger6Ilo, RefusedRecords) {
  const MinutiaRecord a = RandomRecord(10, 61);
  std::vector<std::uint8_t> bir;
  // An IloFinger without a record stands for an absent finger: its 6-byte block is still written,
  // with no minutiae.
  ASSERT_EQ(BuildIloRecord(IloFinger{&a, 60, 1}, IloFinger{}, bir), 0);
  ASSERT_EQ(bir.size(), 16u + 5u * 16u);
  // With one finger present its quality is taken as it is, not halved by the absent one.
  EXPECT_EQ(bir[10], 60);
  // The first block starts at 38 with a 4-byte head and 50 bytes of minutiae, so the second starts
  // at 92.
  EXPECT_EQ(bir[38 + 4 + 50], 0) << "absent B: position 0";
  IloDecoded da, db;
  ASSERT_EQ(DecodeIloRecord(bir, da, db), 0);
  EXPECT_EQ(db.record.minutiae.size(), 0u);
  // Each row spoils one byte. Byte 41 is the first finger's count: 53 is over the limit of 52, and
  // 11 claims more minutiae than the block holds. The last row lets the absent finger claim one.
  const struct {
    std::size_t at;
    std::uint8_t value;
  } edits[] = {{0, 45}, {4, 2}, {6, 4}, {11, 3}, {12, 9}, {16, 'G'}, {21, '2'}, {24, 3}, {36, 2}, {37, 1},
               {38, 11}, {41, 53}, {41, 11}, {38 + 4 + 50 + 3, 1}};
  for (const auto& e : edits) {
    // A fresh copy each time, so that a refusal can come only from the one changed byte.
    std::vector<std::uint8_t> bad = bir;
    bad[e.at] = e.value;
    EXPECT_EQ(DecodeIloRecord(bad, da, db), 1) << "byte " << e.at;
  }
  std::vector<std::uint8_t> empty;
  ASSERT_EQ(BuildIloRecord(IloFinger{}, IloFinger{}, empty), 0);
  // Two empty blocks: 16 + 5 x 6 = 46 bytes, which is still a valid record.
  EXPECT_EQ(empty.size(), 46u);
  EXPECT_EQ(DecodeIloRecord(empty, da, db), 0);
}

}  // namespace
}  // namespace finger6
