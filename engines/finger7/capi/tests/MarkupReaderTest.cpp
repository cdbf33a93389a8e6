/*
 * Feeds tagged text records to ReadMarkupRecord and ReadMarkupMask and checks both the returned
 * read, with its byte-packed minutiae, and the record struct filled by reference. Two small
 * builders supply input: one assembles a record from fields, the other extends a real one, and
 * both recompute the length in 9.001. For real sample records the filled struct is flattened to
 * text by Describe and compared as a whole with what a Python script prints for the same data.
 * Other tests use hand-made fields with literal expected values, cut-off text and randomly damaged
 * records. Tests that need sample files or Python skip themselves when these are absent.
 */
#include "CommandOutput.h"
#include "TaggedRecords.h"
#include "finger7/MarkupReader.h"

#include "finger7/Base64.h"
#include "finger7/PngCodec.h"
#include "finger7/Type9Writer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>
#include "platform/testsupport.h"

namespace finger7::markuptest {
namespace {

namespace fs = std::filesystem;

// The separators are strings of their own, joined at run time. Written inside a literal, an escape
// such as \x1f would swallow following hex digits, so a 200 after it would become part of the
// escape.
const std::string kGs = "\x1d", kRs = "\x1e", kUs = "\x1f", kFs = "\x1c";

// Fields joined by GS and closed by FS; 9.001 holds the real length.
std::string Record(const std::vector<std::string>& fields, const std::string& lengthTag = "9.001:") {
  std::string body;
  // GS goes before each field, so the first one also separates the length from the first field.
  for (const std::string& f : fields) body += kGs + f;
  body += kFs;
  // The length counts the tag, its own four digits and the body: with the default six-character
  // tag and a body of 20 bytes it is 30, written as 0030. The digit count is fixed at four in
  // advance, which holds for records up to 9999 bytes.
  std::string length = std::to_string(lengthTag.size() + 4 + body.size());
  while (length.size() < 4) length.insert(0, "0");
  return lengthTag + length + body;
}

using testtools::ReadTextFile;
using testtools::TaggedRecords;

std::string Describe(const MarkupRecord& r) {
  std::ostringstream out;
  // The comparison with the Python script is an exact string match, so line order, spacing and the
  // omitted classes line are all part of the format. A change here needs the same change in the
  // script.
  out << "record\nregion " << r.regionWidth << ' ' << r.regionHeight << ' ' << r.xOffset << ' ' << r.yOffset << '\n';
  if (!r.classes.empty()) out << "classes " << r.classes << '\n';
  for (const MarkupPoint& c : r.cores) out << "core " << c.x << ' ' << c.y << ' ' << c.a << '\n';
  for (const MarkupMinutia& m : r.minutiae)
    out << "minutia " << m.x << ' ' << m.y << ' ' << m.angleCode << ' ' << m.ending << '\n';
  for (const MarkupPoint& c : r.creases) out << "crease " << c.x << ' ' << c.y << ' ' << c.a << '\n';
  for (const MarkupPoint& e : r.ridgeEdges) out << "edge " << e.x << ' ' << e.y << ' ' << e.a << '\n';
  return out.str();
}

// The record with fields added before its end and 9.001 rewritten.
std::string WithFields(std::string record, const std::vector<std::string>& fields) {
  if (!record.empty() && record.back() == kFs[0]) record.pop_back();
  // Everything before the first GS is the old 9.001 field and is dropped. The record must contain
  // a GS, since substr throws when given npos.
  const std::size_t gs = record.find(kGs);
  std::string body = record.substr(gs);
  for (const std::string& f : fields) body += kGs + f;
  body += kFs;
  // The length includes its own digits, so it takes two steps. A body of 1200 bytes first gives
  // 1206, whose four digits then make the total 1210.
  std::string length = std::to_string(6 + body.size());
  length = std::to_string(6 + length.size() + body.size());
  return "9.001:" + length + body;
}

using finger7::testtools::CommandOutput;

const fs::path kRecords = platform::testsupport::sampleData("fingerprint/libbiomeval_records");

// The eight extended-feature-set records against an independent Python reading.
TEST(Finger7MarkupReader, RealEfsRecordsMatchPythonReference) {
  const fs::path file = kRecords / "type9-efs.an2k";
  SKIP_WITHOUT_SAMPLE_DATA(file);
  if (!fs::exists("/usr/bin/python3")) GTEST_SKIP() << "/usr/bin/python3 not found";
  // Two resolutions show that coordinates follow the requested scale; the script gets the same
  // number as its last argument.
  for (int resolution : {500, 1000}) {
    // Collects all records of the file, because the script reports on the whole file in one
    // output.
    std::string ours;
    int records = 0;
    for (const std::string& text : TaggedRecords(ReadTextFile(file))) {
      if (!text.starts_with("9.")) continue;
      MarkupRecord record;
      // An image size of 0 by 0 leaves the returned minutiae unclamped, which is why they can be
      // compared below with the record's own table.
      const MarkupRead read = ReadMarkupRecord(text, 0, 0, resolution, record);
      ASSERT_TRUE(read.found);
      ++records;
      ours += Describe(record);
      // Stops the test on a size mismatch, since the loop indexes both lists together.
      ASSERT_EQ(read.minutiae.size(), record.minutiae.size());
      for (std::size_t i = 0; i < read.minutiae.size(); ++i) {
        EXPECT_EQ(read.minutiae[i].x, record.minutiae[i].x);
        // Byte 0 of a returned minutia carries the ending flag and byte 3 the angle code; the same
        // layout is used in the later tests.
        EXPECT_EQ(read.minutiae[i].b[0], record.minutiae[i].ending);
        EXPECT_EQ(read.minutiae[i].b[3], record.minutiae[i].angleCode);
      }
    }
    EXPECT_EQ(records, 8);
    const std::string reference = CommandOutput("/usr/bin/python3 " STATION_SOURCE_DIR
                                      "/engines/finger7/capi/tests/type9_reference.py " +
                                      file.string() + " " + std::to_string(resolution));
    EXPECT_EQ(ours, reference) << resolution << " ppi";
  }
}

// Creases and ridge edge features added to the real records: both lists
// against the independent reading, with the caller's edge codes.
TEST(Finger7MarkupReader, CreasesAndRidgeEdgesOfRealRecords) {
  const fs::path file = kRecords / "type9-efs.an2k";
  SKIP_WITHOUT_SAMPLE_DATA(file);
  // A crease is two end points and a code in one entry. The ridge edge field holds three entries
  // split by RS, and its last code, Q, is not one the reader knows.
  const std::vector<std::string> added = {
      "9.342:100" + kUs + "200" + kUs + "300" + kUs + "400" + kUs + "PD",
      "9.343:500" + kUs + "600" + kUs + "P" + kRs + "700" + kUs + "800" + kUs + "D" + kRs + "900" + kUs + "950" + kUs + "Q"};
  std::string written, ours;
  int records = 0;
  for (const std::string& original : TaggedRecords(ReadTextFile(file))) {
    if (!original.starts_with("9.")) continue;
    const std::string text = WithFields(original, added);
    written += text;
    MarkupRecord record;
    // Distinct values other than 0 tell a mapped code from the 0 that an unknown letter such as Q
    // receives.
    record.edgeCodeP = 11, record.edgeCodeI = 12, record.edgeCodeD = 13;
    const MarkupRead read = ReadMarkupRecord(text, 0, 0, 500, record);
    ASSERT_TRUE(read.found);
    ++records;
    // One crease (two entries) and three ridge edge features; the minutiae as before.
    ASSERT_EQ(record.creases.size(), 2u);
    ASSERT_EQ(record.ridgeEdges.size(), 3u);
    EXPECT_EQ(record.creases[1].a, 3);
    EXPECT_EQ(record.ridgeEdges[0].a, 11);
    EXPECT_EQ(record.ridgeEdges[1].a, 13);
    EXPECT_EQ(record.ridgeEdges[2].a, 0);
    // Reading the unextended record gives the expected count, so the added fields must not disturb
    // the minutiae.
    MarkupRecord plain;
    EXPECT_EQ(read.minutiae.size(), ReadMarkupRecord(original, 0, 0, 500, plain).minutiae.size());
    ours += Describe(record);
  }
  ASSERT_EQ(records, 8);
  // The checks above need no Python, so the skip comes this late to let them run first.
  if (!fs::exists("/usr/bin/python3")) GTEST_SKIP() << "/usr/bin/python3 not found";
  // The process id in the name keeps test processes running at the same time from overwriting each
  // other's file.
  const fs::path copy = fs::temp_directory_path() / ("markup-features-" + std::to_string(::getpid()) + ".an2k");
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the script opens it.
  std::ofstream(copy, std::ios::binary) << written;
  const std::string reference = CommandOutput("/usr/bin/python3 " STATION_SOURCE_DIR
                                              "/engines/finger7/capi/tests/type9_reference.py " +
                                              copy.string() + " 500");
  fs::remove(copy);
  EXPECT_EQ(ours, reference);
}

// A second field replaces a list rather than adding to it.
TEST(Finger7MarkupReader, RepeatedFeatureFieldsReplaceTheirLists) {
  // Coordinates scale by resolution over 2540: at 500 ppi, 254 becomes 50 and 508 becomes 100. Had
  // the second crease field been appended, there would be four points instead of two.
  MarkupRecord record;
  const std::string crease = "9.342:0" + kUs + "0" + kUs + "254" + kUs + "254" + kUs + "W";
  const std::string edge = "9.343:254" + kUs + "508" + kUs + "I";
  (void)ReadMarkupRecord(Record({crease, crease, edge, edge}), 0, 0, 500, record);
  ASSERT_EQ(record.creases.size(), 2u);
  EXPECT_EQ(record.creases[1].x, 50);
  EXPECT_EQ(record.creases[1].a, 7);
  ASSERT_EQ(record.ridgeEdges.size(), 1u);
  EXPECT_EQ(record.ridgeEdges[0].x, 50);
  EXPECT_EQ(record.ridgeEdges[0].y, 100);
  EXPECT_EQ(record.ridgeEdges[0].a, 0);  // the caller set no code for I
}

// A record can be found and still yield empty lists. The final count keeps the test from passing
// when the file gives no matching record at all.
TEST(Finger7MarkupReader, LegacyRecordWithoutMinutiaFieldsGivesNoMinutiae) {
  const fs::path file = kRecords / "type9.an2k";
  SKIP_WITHOUT_SAMPLE_DATA(file);
  int records = 0;
  for (const std::string& text : TaggedRecords(ReadTextFile(file))) {
    if (!text.starts_with("9.")) continue;
    MarkupRecord record;
    const MarkupRead read = ReadMarkupRecord(text, 800, 750, 500, record);
    ++records;
    EXPECT_TRUE(read.found);
    EXPECT_TRUE(read.minutiae.empty());
    EXPECT_TRUE(read.singularPoints.empty());
  }
  EXPECT_GT(records, 0);
}

TEST(Finger7MarkupReader, ConversionsAndTagWidths) {
  struct Case {
    const char* what;
    std::string text;
    int x, y, code, ending;
  };
  // Position 1000,2000 at 500 ppi is 196.85,393.70: the 9.331 field rounds it to 197,394, while
  // the legacy 9.23 field cuts it to 196,393. Angle codes are half of 360 minus the angle, brought
  // into 1 to 180: 90 gives 135, 360 gives 0 and so 180, and -36 gives 198 and so 18. Region
  // offsets 508 and 1016 add 100 and 200 pixels, moving the point to 297,594.
  const std::vector<Case> cases = {
      {"3-digit tags", Record({"9.331:1000" + kUs + "2000" + kUs + "90" + kUs + "E"}), 197, 394, 135, 1},
      {"2-digit tags, legacy truncation", Record({"9.15:001", "9.23:000" + kUs + "10002000000" + kUs + "50" + kUs + "B"}, "9.01:"),
       196, 393, 180, 0},
      {"4-digit tags", Record({"9.0331:0" + kUs + "0" + kUs + "360" + kUs + "E"}, "9.0001:"), 0, 0, 180, 1},
      {"offsets added", Record({"9.300:100" + kUs + "100" + kUs + "508" + kUs + "1016", "9.331:1000" + kUs + "2000" + kUs + "359" + kUs + "B"}),
       297, 594, 1, 0},
      {"negative angle", Record({"9.331:10" + kUs + "10" + kUs + "-36" + kUs + "E"}), 2, 2, 18, 1},
  };
  for (const Case& c : cases) {
    MarkupRecord record;
    const MarkupRead read = ReadMarkupRecord(c.text, 0, 0, 500, record);
    ASSERT_TRUE(read.found) << c.what;
    ASSERT_EQ(read.minutiae.size(), 1u) << c.what;
    // Comparing the whole struct also proves that the four unused bytes stay 0.
    EXPECT_EQ(read.minutiae[0], (FeatureRecord{c.x, c.y, {std::uint8_t(c.ending), 0, 0, std::uint8_t(c.code), 0, 0}}))
        << c.what;
  }
  MarkupRecord record;
  EXPECT_FALSE(ReadMarkupRecord("no record here", 0, 0, 500, record).found);
  EXPECT_FALSE(ReadMarkupRecord("", 0, 0, 500, record).found);
}

// One record exercises region scaling, where 2540 by 1270 becomes 500 by 250 with the polygon
// scaled alike, and clamping in a 200 by 100 image. The far point 5000,5000 scales to 984 and is
// held at 196,96 in the returned list.
TEST(Finger7MarkupReader, ClassesRegionAndMinutiaClamping) {
  MarkupRecord record;
  const std::string text = Record({"9.300:2540" + kUs + "1270" + kUs + "0" + kUs + "0" + kUs + "0,0-2540,0-2540,1270",
                                   "9.301:-36" + kUs + "30", "9.307:LS" + kRs + "UC" + kRs + "WU" + kRs + "Q",
                                   "9.331:0" + kUs + "0" + kUs + "0" + kUs + "E" + kRs + "5000" + kUs + "5000" + kUs + "0" + kUs + "B"});
  const MarkupRead read = ReadMarkupRecord(text, 200, 100, 500, record);
  EXPECT_EQ(record.classes, "LUWU");
  EXPECT_EQ(record.regionWidth, 500);
  EXPECT_EQ(record.regionHeight, 250);
  EXPECT_EQ(record.polygon, (std::vector<std::pair<int, int>>{{0, 0}, {500, 0}, {500, 250}}));
  EXPECT_TRUE(read.orientationPresent);
  EXPECT_EQ(record.orientation, -36);
  // The extractor's list is clamped into the image less 4 pixels; the table is not.
  ASSERT_EQ(read.minutiae.size(), 2u);
  EXPECT_EQ(read.minutiae[0].x, 4);
  EXPECT_EQ(read.minutiae[1].x, 196);
  EXPECT_EQ(read.minutiae[1].y, 96);
  EXPECT_EQ(record.minutiae[1].x, 984);
}

TEST(Finger7MarkupReader, LegacyFieldsBoundsAndSingularPointLimit) {
  // 9.023 at fixed positions after the first US; 9.160 replaces the list.
  const std::string legacy =
      Record({"9.015:002", "9.023:000" + kUs + "01000200090" + kUs + "50" + kUs + "A" + kRs + "001" + kUs + "02000100000" + kUs + "50" + kUs + "B"});
  MarkupRecord record;
  MarkupRead read = ReadMarkupRecord(legacy, 800, 800, 500, record);
  ASSERT_EQ(read.minutiae.size(), 2u);
  // Legacy digits split as four for x, four for y and three for the angle: 01000200090 is 100, 200
  // and 90, truncated to 19 and 39 with code 135.
  EXPECT_EQ(read.minutiae[0], (FeatureRecord{19, 39, {1, 0, 0, 135, 0, 0}}));
  EXPECT_EQ(read.minutiae[1], (FeatureRecord{39, 19, {0, 0, 0, 180, 0, 0}}));

  // A position outside the image stops the walk; what was read stays.
  const std::string outside = Record({"9.159:002", "9.160:A" + kUs + "10" + kUs + "20" + kUs + "45" + kRs + "E" + kUs + "900" + kUs + "20" + kUs + "45",
                                      "9.301:10" + kUs + "20"});
  read = ReadMarkupRecord(outside, 800, 800, 500, record);
  ASSERT_EQ(read.minutiae.size(), 2u);
  // Values in 9.160 are taken as they stand, without scaling or angle conversion.
  EXPECT_EQ(read.minutiae[0], (FeatureRecord{10, 20, {1, 0, 0, 45, 0, 0}}));
  // The point at x 900 lies beyond the 800-pixel image, so its slot keeps default values. The
  // 9.301 field after it is not reached either, hence no orientation.
  EXPECT_EQ(read.minutiae[1], FeatureRecord{});
  EXPECT_FALSE(read.orientationPresent);

  // 20 deltas after 2 cores: the list keeps 16 points.
  std::string cores, deltas;
  for (int i = 0; i < 2; ++i) cores += (i ? kRs : "") + "01000100" + kUs + "090";
  for (int i = 0; i < 20; ++i) deltas += (i ? kRs : "") + "02000200" + kUs + "060";
  read = ReadMarkupRecord(Record({"9.021:" + cores, "9.022:" + deltas}), 800, 800, 500, record);
  // Cores come first, so 2 cores and 14 of the 20 deltas fill the list. Byte 0 is 1 for a core and
  // 8 for a delta, and a delta angle of 60 gives code 150.
  ASSERT_EQ(read.singularPoints.size(), kMaxSingularPoints);
  EXPECT_EQ(read.singularPoints[0].b[0], 1);
  EXPECT_EQ(read.singularPoints[15].b[0], 8);
  EXPECT_EQ(read.singularPoints[15].b[3], 150);

  std::string many;
  // The limit holds for field 9.158 as well, here with 30 entries.
  for (int i = 0; i < 30; ++i) many += (i ? kRs : "") + "C" + kUs + "50" + kUs + "60" + kUs + "7";
  read = ReadMarkupRecord(Record({"9.158:" + many}), 800, 800, 500, record);
  EXPECT_EQ(read.singularPoints.size(), kMaxSingularPoints);
}

TEST(Finger7MarkupReader, TruncatedTextStaysInside) {
  // A length field beyond the text, short offsets fields and a cut tag.
  const std::string cases[] = {"9.001:99999" + kGs + "9.019:12",
                               "9.001:50" + kGs + "9.161:0001000200",
                               "9.001:50" + kGs + "9.0",
                               "9.001:40" + kGs + "9.308:" + kRs + "12" + kGs + "9.309:0",
                               "9.001:60" + kGs + "9.015:0" + kGs + "9.023:" + kUs};
  for (const std::string& text : cases) {
    // A string keeps a terminator and perhaps spare capacity behind its text, which could hide a
    // read past the end; a vector of the exact size lets a memory checker see it.
    const std::vector<char> exact(text.begin(), text.end());  // no terminator beyond the text
    MarkupRecord record;
    const MarkupRead read = ReadMarkupRecord(std::string_view(exact.data(), exact.size()), 100, 100, 500, record);
    EXPECT_TRUE(read.found) << text;
  }
  MarkupRecord record;
  const std::string shortOffsets = "9.001:50" + kGs + "9.019:00120034";
  // Eight digits are two four-digit offsets stored at indexes 1 and 2; the subfields missing after
  // them do not spoil those already read.
  EXPECT_EQ(ReadMarkupRecord(shortOffsets, 0, 0, 500, record).offsets.value[2], 34);
}

TEST(Finger7MarkupReader, MaskRuns) {
  std::vector<std::uint8_t> mask(30, 0);
  // A run is a count, an x and a value character: 20 cells of @ as 64, then 3 of A as 32. The
  // result is the number of cells written, 23.
  EXPECT_EQ(DecodeMaskRuns("20x@3xA", mask), 23u);
  EXPECT_EQ(std::count(mask.begin(), mask.begin() + 20, 64), 20);
  EXPECT_EQ(std::count(mask.begin() + 20, mask.begin() + 23, 32), 3);
  EXPECT_EQ(mask[23], 0);

  // Runs stop at the mask's end and at a run without 'x'.
  std::vector<std::uint8_t> small(5, 0);
  // The result counts cells filled, not cells asked for, so 100000 requested into 5 gives 5.
  EXPECT_EQ(DecodeMaskRuns("100000x@", small), 5u);
  EXPECT_EQ(DecodeMaskRuns("2x@7", mask), 2u);

  MarkupOffsets offsets;
  const std::string text = Record({"9.019:00100020" + kUs + "0003" + kUs + "0004", "9.156:4x@2x ", "9.157:A"});
  // Clears the earlier runs, so the value checked at index 5 must come from this call.
  std::fill(mask.begin(), mask.end(), 0);
  EXPECT_EQ(ReadMarkupMask(text, mask, offsets), 6);
  EXPECT_EQ(offsets.value[1], 10);
  EXPECT_EQ(offsets.value[2], 20);
  EXPECT_EQ(offsets.value[5], 3);
  EXPECT_EQ(mask[5], 32);
  // -1 means no record was found, which differs from a mask of zero cells.
  EXPECT_EQ(ReadMarkupMask("nothing", mask, offsets), -1);
}

// A written record with a skeleton field: the image comes back on a canvas at
// the region's offset; without a region the caller's resolution stands in.
TEST(Finger7MarkupReader, SkeletonFieldIsPlacedOnTheRegion) {
  GreyImage skeleton{100, 80, std::vector<std::uint8_t>(100 * 80, 255)};
  // A single black line on white, row 40 and columns 10 to 89, makes any shift visible.
  for (int x = 10; x < 90; ++x) skeleton.pixels[40 * 100 + std::size_t(x)] = 0;
  std::vector<std::uint8_t> png;
  // The PNG writer reports success as 1, while the two text writers below report it as 0.
  ASSERT_EQ(WritePngImage(skeleton.pixels.data(), png, 100, 80), 1);
  EfsFields fields;
  fields.width = 100, fields.height = 80, fields.cropPresent = true, fields.cropX = 20, fields.cropY = 10;
  std::string text;
  ASSERT_EQ(WriteEfsText(fields, text), 0);
  ASSERT_EQ(AppendSkeletonField(text, png), 0);
  MarkupRecord record;
  MarkupRead read = ReadMarkupRecord(text, 0, 0, 500, record);
  EXPECT_EQ(read.skeletonResolution, 500);
  EXPECT_EQ(record.skeletonFactor, 500.0);
  // The canvas is offset plus region plus 50: 20 + 100 + 50 is 170 wide and 10 + 80 + 50 is 140
  // high.
  ASSERT_EQ(record.skeleton.width, 170);
  ASSERT_EQ(record.skeleton.height, 140);
  for (int y = 0; y < 140; ++y)
    for (int x = 0; x < 170; ++x) {
      // The line moves by the region offset of 20,10, from row 40 to 50 and from columns 10 to 89
      // to columns 30 to 109.
      const bool ridge = y == 50 && x >= 30 && x < 110;
      ASSERT_EQ(record.skeleton.pixels[std::size_t(y) * 170 + std::size_t(x)], ridge ? 0 : 255) << x << "," << y;
    }

  MarkupRecord bare;
  read = ReadMarkupRecord(Record({"9.372:" + EncodeBase64(png)}), 0, 0, 1000, bare);
  EXPECT_EQ(read.skeletonResolution, 1000);
  EXPECT_EQ(bare.skeletonFactor, 1000.0);
  EXPECT_EQ(bare.skeleton.width, 100);
  EXPECT_EQ(bare.skeleton.pixels, skeleton.pixels);
}

// Mutated real records through the reader and the mask reader: no fault and
// no hang (run under SANITIZE=ON for memory errors). Bounded by count and time.
TEST(Finger7MarkupReader, MutatedRealRecords) {
  const fs::path file = kRecords / "type9-efs.an2k";
  SKIP_WITHOUT_SAMPLE_DATA(file);
  std::vector<std::string> seeds;
  for (const std::string& text : TaggedRecords(ReadTextFile(file)))
    if (text.starts_with("9.")) seeds.push_back(text);
  // The fixed seed repeats the same sequence of mutations on each run, though a slow run may reach
  // the deadline before all rounds are done.
  std::mt19937 rng(79);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  std::vector<std::uint8_t> mask(4096);
  // The separators and the characters the parsers look for are favoured so that damage hits the
  // structure. The list contains a zero byte, so its length must be passed explicitly.
  const char specials[] = {0x1c, 0x1d, 0x1e, 0x1f, '9', '.', ':', '-', ',', 'x', '@', '\0', char(0xff)};
  for (int round = 0; round < 3000 && std::chrono::steady_clock::now() < deadline; ++round) {
    std::string text = seeds[std::size_t(rng()) % seeds.size()];
    testtools::MutateText(text, rng, std::string_view(specials, sizeof specials));
    const std::vector<char> exact(text.begin(), text.end());
    const std::string_view view(exact.data(), exact.size());
    MarkupRecord record;
    // The width is 0, 400 or 800, which covers reading both without and with an image size.
    const MarkupRead read = ReadMarkupRecord(view, int(rng() % 3) * 400, 600, 500, record);
    EXPECT_LE(read.singularPoints.size(), kMaxSingularPoints);
    EXPECT_LE(record.polygon.size(), kMaxMarkupPolygon);
    MarkupOffsets offsets;
    // The cast keeps the comparison signed: a result of -1 would turn into a huge number against
    // an unsigned size and fail the check.
    EXPECT_LE(ReadMarkupMask(view, mask, offsets), int(mask.size()));
  }
}

}  // namespace
}  // namespace finger7::markuptest
