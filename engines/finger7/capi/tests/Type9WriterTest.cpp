/*
 * Builds EfsFields values, writes them as extended (WriteEfsText) and legacy (WriteCdText) Type-9
 * text, and compares single fields with expected strings through FieldValue. Later tests start
 * from an image: RqMprocess makes a template, RqMconvertRqMToCDEFFSEFS or RqMgetCDEFFS turns it
 * into a record, and the record goes to ReadMarkupRecord, a Python splitter or the NBIS programs.
 * The length in 9.001 must count the whole text, so tests that extend or edit a record check or
 * rebuild that number. The NBIS test skips when its programs are not there, and the card print
 * joins only when its folder exists.
 */
#include "CommandOutput.h"
#include "finger7/Type9Writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <algorithm>
#include <string>
#include <vector>

#include "DriverTestSupport.h"
#include "RqM.h"
#include "finger7/Base64.h"
#include "finger7/MarkupReader.h"
#include "finger7/TemplateConversion.h"
#include "platform/testsupport.h"
#include "StandIns.h"
#include "platform/nbis/ProgramRunner.h"

namespace finger7::writertest {
namespace {

namespace fs = std::filesystem;
// Separators from the smallest unit up: US between items, RS between subfields, GS between fields.
// FS (0x1C) closes the record.
const std::string kUs = "\x1f", kRs = "\x1e", kGs = "\x1d";

// The value of a field, or npos-free empty when absent.
std::string FieldValue(const std::string& text, const std::string& tag) {
  // The leading GS ties the match to the start of a field. It also means that 9.001, which opens
  // the record with no GS before it, cannot be looked up here.
  const std::size_t at = text.find(kGs + tag + ":");
  // The marker keeps a missing field apart from one written without a value: legacy 9.017 without
  // classes is present and gives an empty string.
  if (at == std::string::npos) return "<absent>";
  const std::size_t start = at + tag.size() + 2;
  return text.substr(start, text.find_first_of("\x1c\x1d", start) - start);
}

TEST(Finger7Type9Writer, FieldValuesAndUnits) {
  EfsFields f;
  f.width = 320, f.height = 360;
  f.quality = {64, 0, 64, 64};
  f.qualityColumns = 2, f.qualityRows = 2;
  f.minutiae = {{100, 50, 0, 'E'}, {10, 20, 90, 'B'}};
  f.integrals = {{40, 60, 60, 'D'}, {30, 30, 10, 'C'}};
  struct Case {
    const char* what;
    // With its top bit removed, tolerance 0x85 is code 5 and gives 30; 0x9F is code 31 and gives
    // 15, the same as code 0.
    std::uint8_t angle, tolerance;
    std::string classes;
    bool crop;
    std::string field, value;
  };
  // Positions are in hundredths of a millimetre at 500 pixels per inch, so pixels times 5.08,
  // rounded: 320 gives 1625.6, written 1626. The offset byte counts two-degree steps and wraps to
  // a signed angle: 100 is 200 degrees, written -160. Directions become 360 minus the angle, with
  // 0 written as 360; a delta's other two follow 120 degrees apart, as in 300, 060, 180. In the
  // quality map 64 becomes 1 and 0 becomes 4, one subfield per row.
  const std::vector<Case> cases = {
      {"offset byte 100", 100, 0, "", false, "9.301", "-160" + kUs + "15"},
      {"offset byte 0, tolerance code 5", 0, 0x85, "", false, "9.301", "0" + kUs + "30"},
      {"tolerance code 31", 45, 0x9F, "", false, "9.301", "90" + kUs + "15"},
      {"no classes", 0, 0, "", false, "9.307", "<absent>"},
      {"classes", 0, 0, "LQ", false, "9.307", "LS" + kUs + "0" + kUs + "0" + kRs + "UC" + kUs + "0" + kUs + "0"},
      {"no crop", 0, 0, "", false, "9.300", "1626" + kUs + "1829" + kUs + "0000" + kUs + "0000"},
      {"crop", 0, 0, "", true, "9.300", "1626" + kUs + "1829" + kUs + "0051" + kUs + "0102"},
      {"quality map", 0, 0, "", false, "9.308", "14" + kRs + "11"},
      {"minutiae: 0 -> 360, 90 -> 270", 0, 0, "", false, "9.331",
       "0508" + kUs + "0254" + kUs + "360" + kUs + "E" + kRs + "0051" + kUs + "0102" + kUs + "270" + kUs + "B"},
      {"delta 60 -> 300, 060, 180", 0, 0, "", false, "9.321", "0203" + kUs + "0305" + kUs + "300" + kUs + "060" + kUs + "180"},
      {"core", 0, 0, "", false, "9.320", "0152" + kUs + "0152" + kUs + "350" + kUs},
      {"fixed", 0, 0, "", false, "9.309", "40" + kUs + "UNC"},
  };
  for (const Case& c : cases) {
    EfsFields g = f;
    g.angleByte = c.angle, g.toleranceByte = c.tolerance, g.classes = c.classes;
    g.cropPresent = c.crop, g.cropX = 10, g.cropY = 20;
    std::string text;
    ASSERT_EQ(WriteEfsText(g, text), 0) << c.what;
    EXPECT_EQ(FieldValue(text, c.field), c.value) << c.what;
    EXPECT_EQ(text.substr(0, 6), "9.001:");
    // The tag and colon of 9.001 take six characters, and the length of these small records takes
    // the next five. It counts the whole text, its own digits and the closing FS included.
    EXPECT_EQ(std::stoul(text.substr(6, 5)), text.size()) << c.what;
    EXPECT_TRUE(text.ends_with('\x1c') && !text.ends_with("\x1d\x1c")) << "the last field ends with FS alone";
  }
}

TEST(Finger7Type9Writer, LegacyFieldValues) {
  EfsFields f;
  f.fingerPosition = 3;
  f.quality = {64, 64, 0, 64, 0, 0};
  f.qualityColumns = 3, f.qualityRows = 2;
  f.minutiae = {{100, 50, 0, 'E', 80}, {10, 20, 90, 'B', 7}};
  f.integrals = {{40, 60, 60, 'D'}, {30, 30, 10, 'C'}};
  struct Case {
    const char* what;
    int impression;
    std::string classes;
    bool crop;
    std::string field, value;
  };
  const std::string zeros = kUs + "00000000";
  // Legacy positions drop the fraction that the extended record rounds: 10 pixels are 50.8 units,
  // written 0050 and not 0051. 9.023 runs x, y and angle together in those units, while 9.160
  // keeps pixels and half the angle, 90 as 045. Each map run is a count, an x and one character, @
  // (code 64) for a cell of 64 and a space (code 32) for a cell of 0, so 64, 64, 0 starts the
  // field with "2x@1x ".
  const std::vector<Case> cases = {
      {"impression 3", 3, "", false, "9.003", "3"},
      {"impression 10 -> 0", 10, "", false, "9.003", "0"},
      {"impression 11 -> 1", 11, "", false, "9.003", "1"},
      {"impression 9 -> 4", 9, "", false, "9.003", "4"},
      {"finger", 0, "", false, "9.014", "03"},
      {"no classes", 0, "", false, "9.017", ""},
      {"classes", 0, "WQ", false, "9.157", "W" + kUs + "0" + kUs + "0" + kRs + "U" + kUs + "0" + kUs + "0"},
      {"no crop", 0, "", false, "9.019", "<absent>"},
      {"no crop, 9.161", 0, "", false, "9.161", "<absent>"},
      {"crop", 0, "", true, "9.161", "00500101" + zeros + zeros + zeros + zeros},
      {"cores", 0, "", false, "9.021", "01520152" + kUs + "350"},
      {"deltas", 0, "", false, "9.022", "02030304" + kUs + "300" + kUs + "060" + kUs + "180"},
      {"minutiae", 0, "", false, "9.023",
       "000" + kUs + "05080254360" + kUs + "80" + kUs + "A" + kRs + "001" + kUs + "00500101270" + kUs + "07" + kUs + "B"},
      {"pixels", 0, "", false, "9.160",
       "A" + kUs + "0100" + kUs + "0050" + kUs + "000" + kUs + "80" + kRs + "B" + kUs + "0010" + kUs + "0020" + kUs + "045" + kUs + "07"},
      {"map size", 0, "", false, "9.155", "003" + kRs + "002"},
      {"map runs", 0, "", false, "9.156", "2x@1x 1x@2x "},
  };
  for (const Case& c : cases) {
    EfsFields g = f;
    g.impressionType = c.impression, g.classes = c.classes;
    g.cropPresent = c.crop, g.cropX = 10, g.cropY = 20;
    std::string text;
    ASSERT_EQ(WriteCdText(g, text), 0) << c.what;
    EXPECT_EQ(FieldValue(text, c.field), c.value) << c.what;
    // The length is read up to the first GS, so this check does not depend on how many digits it
    // has.
    EXPECT_EQ(std::stoul(text.substr(6, text.find('\x1d') - 6)), text.size()) << c.what;
    EXPECT_TRUE(text.ends_with(kGs + "9.901:FG-KOVREL\x1c")) << c.what;
  }
  // The runs read back as the map's mask.
  std::string text;
  ASSERT_EQ(WriteCdText(f, text), 0);
  std::vector<std::uint8_t> mask(6);
  MarkupOffsets offsets;
  EXPECT_EQ(ReadMarkupMask(text, mask, offsets), 6);
  // Cells of 0 come back as 32, the code of the space that stood for them, so the round trip keeps
  // the two kinds of cell apart but not the 0 itself.
  EXPECT_EQ(mask, (std::vector<std::uint8_t>{64, 64, 32, 64, 32, 32}));
  f.minutiae.assign(256, {});
  EXPECT_EQ(WriteCdText(f, text), -2);
}

TEST(Finger7Type9Writer, OversizeRecordsAreRefused) {
  EfsFields f;
  // A refused write must leave the caller's string alone. The marker shows that, and it is set
  // again below because the accepted 255-minutia record overwrites it.
  std::string text = "kept";
  f.minutiae.assign(256, {1, 1, 0, 'E'});
  EXPECT_EQ(WriteEfsText(f, text), -2);
  // One fewer than the refused count, so the pair of calls pins the limit at 255.
  f.minutiae.assign(255, {1, 1, 0, 'E'});
  EXPECT_EQ(WriteEfsText(f, text), 0);
  f.integrals.assign(16, {1, 1, 0, 'C'});
  text = "kept";
  EXPECT_EQ(WriteEfsText(f, text), -2);
  f.integrals.clear();
  f.qualityColumns = f.qualityRows = 375;  // a 3,000-pixel palm's cells
  EXPECT_EQ(WriteEfsText(f, text), -2);
  // Covers both refusals since the marker was last set: the sixteen integrals and the map of 375 x
  // 375 = 140,625 cells.
  EXPECT_EQ(text, "kept");

  // Around 100,000 bytes 9.001 takes six digits and still equals the length.
  f.qualityColumns = 300, f.qualityRows = 300;
  // The quality vector stays empty throughout; the 300 x 300 cell counts alone bring the record
  // above 90,000 bytes.
  f.minutiae.clear();
  ASSERT_EQ(WriteEfsText(f, text), 0);
  ASSERT_GT(text.size(), 90'000u);
  // 7,500 bytes encode to 10,000 Base64 characters, enough to carry the record past 100,000. The
  // length then gains a digit, which must itself be counted.
  std::vector<std::uint8_t> png(7'500, 7);
  ASSERT_EQ(AppendSkeletonField(text, png), 0);
  EXPECT_GT(text.size(), 100'000u);
  EXPECT_EQ(std::stoul(text.substr(6, text.find('\x1d') - 6)), text.size());
  const std::string before = text;
  // Another 4,000 bytes would add 5,336 characters. The refusal must come before the text or its
  // length is touched, as the comparison with the copy shows.
  EXPECT_EQ(AppendSkeletonField(text, std::vector<std::uint8_t>(4'000, 1)), -2);
  EXPECT_EQ(text, before);
}

TEST(Finger7Type9Writer, SkeletonFieldIsBase64OfTheImage) {
  std::string text;
  ASSERT_EQ(WriteEfsText(EfsFields{}, text), 0);
  // Eleven bytes are three full groups and two bytes over, so the Base64 text is 16 characters and
  // ends in one padding sign.
  const std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', 1, 2, 3, 4, 5, 0xFF, 0x82};
  ASSERT_EQ(AppendSkeletonField(text, png), 0);
  EXPECT_EQ(FieldValue(text, "9.372"), EncodeBase64(png));
  EXPECT_EQ(DecodeBase64(FieldValue(text, "9.372")), png);
  // The length was already written before the skeleton was appended, so the append has to rewrite
  // it.
  EXPECT_EQ(std::stoul(text.substr(6, 5)), text.size());
  EXPECT_TRUE(text.ends_with('\x1c') && !text.ends_with("\x1d\x1c")) << "the last field ends with FS alone";
}

std::string CheckWithPython(const std::string& kind, const std::string& text) {
  // The process id keeps test processes running side by side from sharing a file. Calls within one
  // process reuse the name, one after the other.
  const fs::path file = fs::temp_directory_path() / ("f7-type9-" + std::to_string(::getpid()));
  // The unnamed stream closes at the end of this statement, so the bytes are on disk before Python
  // opens the file.
  std::ofstream(file, std::ios::binary) << text;
  // Error output is merged in, so a Python failure also makes the verdict differ from "ok\n".
  std::string verdict = finger7::testtools::CommandOutput("/usr/bin/python3 " STATION_SOURCE_DIR
                                                        "/engines/finger7/capi/tests/type9_check.py " +
                                                        kind + " " + file.string() + " 2>&1");
  fs::remove(file);
  return verdict;
}

// The splitter refuses what tagged-field readers refuse: a GS before the
// closing FS, and an empty field anywhere; the record as written passes.
TEST(Finger7Type9Writer, TheSplitterRefusesEmptyFields) {
  EfsFields f;
  f.width = f.height = 320;
  f.minutiae = {{100, 120, 90, 'E', 40}};
  std::string text;
  ASSERT_EQ(WriteEfsText(f, text), 0);
  EXPECT_EQ(CheckWithPython("efs", text), "ok\n");
  // Puts the right length back into an edited record, so that the splitter can object only to the
  // empty field. The digits are padded with zeros to their old width, which keeps the size just
  // measured true; the new length must fit that width.
  const auto withLength = [](std::string t) {
    const std::size_t gs = t.find('\x1d');
    std::string length = std::to_string(t.size());
    length = std::string(gs - 6 > length.size() ? gs - 6 - length.size() : 0, '0') + length;
    return t.replace(6, gs - 6, length);
  };
  const std::string trailingGs = withLength(text.substr(0, text.size() - 1) + "\x1d\x1c");
  EXPECT_NE(CheckWithPython("efs", trailingGs), "ok\n");
  std::string doubled = text;
  // Two GS in a row leave an empty field between them, just before 9.003.
  doubled.insert(doubled.find(kGs + "9.003"), kGs);
  EXPECT_NE(CheckWithPython("efs", withLength(doubled)), "ok\n");
}

// A transaction of a version-4 Type-1 record and the one Type-9 record.
std::vector<std::uint8_t> Transaction(const std::string& type9) {
  const std::string us = kUs, rs = kRs;
  const std::string body = kGs + "1.002:0400" + kGs + "1.003:1" + us + "1" + rs + "9" + us + "01" + kGs +
                           "1.004:AMN" + kGs + "1.005:20261230" + kGs + "1.007:DAI000000" + kGs + "1.008:ORI000000" +
                           kGs + "1.009:TCN1" + kGs + "1.011:19.69" + kGs + "1.012:19.69\x1c";
  std::string type1;
  // The length in 1.001 includes its own digits, so the text is rebuilt until the number written
  // equals the size reached. The first guess allows six characters for the tag and three digits: a
  // body of 119 gives 128, which is right at once. The n == 0 test only lets the loop start.
  for (std::size_t n = 0; type1.size() != n || n == 0;) {
    n = type1.empty() ? body.size() + 9 : type1.size();
    type1 = "1.001:" + std::to_string(n) + body;
  }
  const std::string all = type1 + type9;
  return {all.begin(), all.end()};
}

// NBIS's reader lists the engine's extended-feature-set record field by field
// in the order it was written: the tags ascend, as tagged-field records
// require, and every field is read. NBIS's checker finds nothing wrong with
// the record beyond the extended-feature fields, which its rules predate.
TEST(Finger7Type9Writer, NbisReadsTheEfsFieldsInAscendingOrder) {
  SKIP_WITHOUT_NBIS_PROGRAM("an2k2txt");
  SKIP_WITHOUT_NBIS_PROGRAM("chkan2k");
  const fs::path folder = *platform::nbis::ProgramFolder();
  const fs::path rules = folder.parent_path() / "chkan2k/default.conf";
  if (!fs::exists(rules)) GTEST_SKIP() << "no chkan2k rules at " << rules;
  RqMContext* ctx = nullptr;
  ASSERT_EQ(RqMinitSDKEx(&ctx, 0), 0);
  const drivertest::Grey grey{320, 360, drivertest::SyntheticPrint(320, 360)};
  std::vector<std::uint8_t> templ(TemplateTypeSize(0), 0);
  int length = 0;
  std::uint8_t quality = 0;
  ASSERT_EQ(RqMprocess(ctx, grey.pixels.data(), grey.width, grey.height, 500, 1, 0, 0, templ.data(), &length,
                       &quality),
            0);
  std::vector<char> text(kType9TextBytes);
  int textLength = 0;
  ASSERT_EQ(RqMconvertRqMToCDEFFSEFS(1, templ.data(), text.data(), &textLength), 0);
  RqMcloseSDK(&ctx);
  const std::string record(text.data(), std::size_t(textLength));
  std::vector<std::string> written;
  for (std::size_t at = 0; at < record.size(); at = record.find('\x1d', at) + 1) {
    written.push_back(record.substr(at, record.find(':', at) - at));
    // Must come before the loop's step: with no GS left, npos + 1 wraps to 0 and the walk would
    // start again at the first tag.
    if (record.find('\x1d', at) == std::string::npos) break;
  }
  // Makes sure the comparison below has a real list of fields to work on.
  ASSERT_GT(written.size(), 8u);

  // Naming /dev/stdout as the output file brings the listing back in the run's captured output.
  const platform::nbis::ProgramRun listing =
      platform::nbis::RunProgram(folder, {"an2k2txt", {"efs.an2", "/dev/stdout"}, {{"efs.an2", Transaction(record)}}});
  EXPECT_EQ(listing.exitStatus, 0);
  EXPECT_EQ(listing.errors, "");
  // Lines "<record>.<field>.<subfield>.<item> [9.NNN]=<value>": the tag of each field's first item.
  std::vector<std::string> read;
  std::istringstream lines(listing.output);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t open = line.find(" [9.");
    // Record 1 is the Type-1 record, so the Type-9 lines start with "2.".
    if (!line.starts_with("2.") || open == std::string::npos) continue;
    const std::string tag = line.substr(open + 2, line.find(']', open) - open - 2);
    // A field with several items has a line for each, so repeats in a row count once.
    if (read.empty() || read.back() != tag) read.push_back(tag);
  }
  EXPECT_EQ(read, written);
  // Comparing the tags as text gives numeric order because they all have the same width.
  EXPECT_TRUE(std::is_sorted(read.begin(), read.end())) << testing::PrintToString(read);
  EXPECT_EQ(std::adjacent_find(read.begin(), read.end()), read.end()) << "a tag twice";

  const platform::nbis::ProgramRun check = platform::nbis::RunProgram(
      folder, {"chkan2k", {"-b", rules.string(), "efs.an2"}, {{"efs.an2", Transaction(record)}}});
  EXPECT_EQ(check.exitStatus, 0);
  std::istringstream reports(check.errors);
  for (std::string line; std::getline(reports, line);)
    EXPECT_NE(line.find("[Type-9.3"), std::string::npos) << line;  // only the extended-feature fields
}

// Templates of a synthetic print and of the card's rolled thumb: the record
// passes the Python splitter's checks and reads back to the same minutiae.
TEST(Finger7Type9Writer, TemplatesPassTheSplitterAndReadBack) {
  struct Source {
    std::string what;
    drivertest::Grey grey;
  };
  // The synthetic print is always there, so the test has work to do without the sample data.
  std::vector<Source> sources = {{"synthetic", {320, 360, drivertest::SyntheticPrint(320, 360)}}};
  const fs::path card = platform::testsupport::sampleData("fingerprint/nist_an2k_samples/tpcard_extracted");
  if (fs::is_directory(card))
    for (const auto& entry : fs::directory_iterator(card))
      if (entry.path().filename().string().starts_with("fgp01_") && entry.path().string().ends_with("_rolled.wsq"))
        sources.push_back({"card rolled thumb", drivertest::DecodeWsqFile(entry.path())});
  if (sources.size() == 1) std::printf("card prints not found under %s: synthetic print only\n", card.c_str());

  RqMContext* ctx = nullptr;
  ASSERT_EQ(RqMinitSDKEx(&ctx, 0), 0);
  for (const Source& s : sources) {
    SCOPED_TRACE(s.what);
    std::vector<std::uint8_t> templ(TemplateTypeSize(0), 0);
    int length = 0;
    std::uint8_t quality = 0;
    ASSERT_EQ(RqMprocess(ctx, s.grey.pixels.data(), s.grey.width, s.grey.height, 500, 1, 0, 0, templ.data(), &length,
                         &quality),
              0);
    std::vector<char> text(kType9TextBytes);
    int textLength = 0;
    ASSERT_EQ(RqMconvertRqMToCDEFFSEFS(1, templ.data(), text.data(), &textLength), 0);
    const std::string record(text.data(), std::size_t(textLength));
    if (fs::exists("/usr/bin/python3")) {
      EXPECT_EQ(CheckWithPython("efs", record), "ok\n");
    }

    int mask = 0, v[7] = {};
    char pattern = 0;
    ASSERT_EQ(RqMgetTemplateInfo(templ.data(), 0, &mask, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &pattern), 0);
    ASSERT_GT(v[6], 0);
    std::vector<RqMMinutiaInfo> info(static_cast<std::size_t>(v[6]));
    // Passed by address: the room in the list, equal to the count the template reported.
    int capacity = v[6];
    ASSERT_EQ(RqMgetMinutiaInfo(templ.data(), 0, &capacity, info.data()), 0);
    // The reader adds the region's offset (the crop) to every position.
    int cropped = 0, cropX = 0, cropY = 0;
    ASSERT_EQ(RqMgetCropOffset(templ.data(), 0, templ.data(), &cropped, &cropX, &cropY), 0);
    // The record holds the crop in rounded units, so the shift is taken through the same rounding
    // and back: 10 pixels become 51 units, then 10.04, then 10.
    const int dx = int(std::lround(Type9Units(cropX) * 500 / 2540.0)), dy = int(std::lround(Type9Units(cropY) * 500 / 2540.0));
    MarkupRecord markup;
    const MarkupRead read = ReadMarkupRecord(record, 0, 0, 500, markup);
    ASSERT_EQ(read.minutiae.size(), info.size());
    for (std::size_t i = 0; i < info.size(); ++i) {
      // One pixel of slack, since positions pass through rounded units; directions, compared in
      // two-degree steps, get one step.
      EXPECT_NEAR(read.minutiae[i].x, info[i].x + dx, 1) << i;
      EXPECT_NEAR(read.minutiae[i].y, info[i].y + dy, 1) << i;
      EXPECT_NEAR(read.minutiae[i].b[3], info[i].direction / 2, 1) << i;
      EXPECT_EQ(read.minutiae[i].b[0], info[i].type == 'E' ? 1 : 0) << i;
    }

    // The legacy record: its 9.160 gives the template's pixels and codes exactly.
    ASSERT_EQ(RqMgetCDEFFS(1, templ.data(), text.data(), &textLength), 0);
    const std::string cd(text.data(), std::size_t(textLength));
    if (fs::exists("/usr/bin/python3")) {
      EXPECT_EQ(CheckWithPython("cd", cd), "ok\n");
    }
    const MarkupRead legacy = ReadMarkupRecord(cd, 0, 0, 500, markup);
    ASSERT_EQ(legacy.minutiae.size(), info.size());
    for (std::size_t i = 0; i < info.size(); ++i) {
      // No slack and no crop shift here, unlike the extended record above.
      EXPECT_EQ(legacy.minutiae[i], (FeatureRecord{info[i].x, info[i].y,
                                                   {std::uint8_t(info[i].type == 'E'), 0, 0,
                                                    std::uint8_t(info[i].direction / 2), 0, 0}}))
          << i;
    }
  }
  RqMcloseSDK(&ctx);

  int length = 0;
  // Sixteen bytes could not hold a record, so the calls below must fail before they write one.
  std::vector<char> text(16);
  EXPECT_EQ(RqMconvertRqMToCDEFFSEFS(0, text.data(), text.data(), &length), -4);
  EXPECT_EQ(RqMconvertRqMToCDEFFSEFS(1, nullptr, text.data(), &length), -4);
  // Full template size, so that the contents and not a short buffer cause the failure.
  std::vector<std::uint8_t> garbage(TemplateTypeSize(0), 0x5A);
  EXPECT_NE(RqMconvertRqMToCDEFFSEFS(1, garbage.data(), text.data(), &length), 0);
  // A failing template leaves the caller's buffer as it was (it is not released).
  std::vector<char> callers(kType9TextBytes, 'k');
  // An arbitrary value that shows whether the failing call writes the length.
  length = 7;
  EXPECT_NE(RqMgetCDEFFS(1, garbage.data(), callers.data(), &length), 0);
  EXPECT_EQ(callers, std::vector<char>(kType9TextBytes, 'k'));
  EXPECT_EQ(length, 7);
}

}  // namespace
}  // namespace finger7::writertest
