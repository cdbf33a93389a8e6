// Markup-guided extraction on the real exemplar print: its own template as
// markup, real extended-feature-set records, and the skeleton of a type-17
// text fed back as a markup skeleton.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "../src/Context.h"
#include "CommandOutput.h"
#include "DriverTestSupport.h"
#include "TaggedRecords.h"
#include "RqM.h"
#include "finger7/MarkupReader.h"
#include "finger7/MarkupSkeleton.h"
#include "finger7/PngCodec.h"
#include "finger7/Base64.h"
#include "finger7/TemplateConversion.h"
#include "finger7/Type9Separators.h"
#include "finger7/Type9Writer.h"
#include "wizard77/MarkupMinutiae.h"
#include "platform/testsupport.h"

namespace finger7::markupextraction {
namespace {

namespace fs = std::filesystem;
using drivertest::Grey;
using Bytes = std::vector<std::uint8_t>;
using type9::kGs;
using type9::kRs;
using type9::kUs;


const fs::path kData = platform::testsupport::sampleData("fingerprint");
const fs::path kExemplar = kData / "nist_an2k_samples/latent_pair_extracted/exemplar_rolled_L_middle_800x768.pgm";

Grey Exemplar() { return drivertest::ReadGreyPgm(kExemplar); }

// Owns one SDK context for the length of a test. A copy would hold the same pointer and close it a
// second time, so it is passed on as the raw ctx. Extractor() reaches through the engine's driver
// and is meant for mode 0; a context of mode 2 has no extractor.
struct Context {
  RqMContext* ctx = nullptr;
  explicit Context(int mode = 0) { EXPECT_EQ(RqMinitSDKEx(&ctx, mode), 0); }
  ~Context() { RqMcloseSDK(&ctx); }
  wizard77::Codex& Extractor() const { return ctx->engine->Driver()->extractor(); }
};

struct Extracted {
  int result = 0;
  Bytes out;
};

// The output is allocated at the full size for the template type, because the length is known only
// after the call. It is then cut to that length, or emptied on failure so that stale zeros are not
// taken for a template.
Extracted Process(RqMContext* ctx, const Grey& g, unsigned type, int resolution = 500) {
  Extracted e{0, Bytes(TemplateTypeSize(type), 0)};
  int length = 0;
  std::uint8_t quality = 0;
  e.result = RqMprocess(ctx, g.pixels.data(), g.width, g.height, resolution, 7, 0, type, e.out.data(), &length,
                        &quality);
  e.out.resize(e.result == 0 ? std::size_t(length) : 0);
  return e;
}

// Same buffer handling as Process, at a fixed 500 ppi. The markup goes in as a C string, so the
// text ends at its first NUL byte.
Extracted WithMarkup(RqMContext* ctx, const Grey& g, const std::string& markup, unsigned type = 0) {
  Extracted e{0, Bytes(TemplateTypeSize(type), 0)};
  int length = 0;
  std::uint8_t quality = 0;
  e.result = RqMprocessWithMarkup(ctx, g.pixels.data(), g.width, g.height, 500, 7, 0, int(type), markup.c_str(),
                                  e.out.data(), &length, &quality);
  e.out.resize(e.result == 0 ? std::size_t(length) : 0);
  return e;
}

std::string EfsText(const Bytes& templ) {
  std::vector<char> text(kType9TextBytes);
  int length = 0;
  EXPECT_EQ(RqMconvertRqMToCDEFFSEFS(1, templ.data(), text.data(), &length), 0);
  // A negative length becomes an empty string instead of a huge unsigned size.
  return std::string(text.data(), std::size_t(std::max(length, 0)));
}

// Reads the minutia count from the last of the seven numbers. A template that cannot be read gives
// -1, which no expected count equals.
int TemplateMinutiae(const Bytes& templ) {
  int mask = 0, v[7] = {};
  char pattern = 0;
  return RqMgetTemplateInfo(templ.data(), 0, &mask, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &pattern) == 0
             ? v[6]
             : -1;
}

// Every fifth minutia of 9.331 turned by 90 degrees: no detection agrees
// with it, so the merge has to add it.
std::string TurnEveryFifthMinutia(const std::string& text, std::vector<std::size_t>& turned) {
  // The 7 skips the group separator and "9.331:". The field has to be present: there is no check
  // for a failed search.
  const std::size_t start = text.find(std::string(1, kGs) + "9.331:") + 7;
  const std::size_t end = text.find_first_of("\x1c\x1d", start);
  std::string value, sub;
  std::istringstream subs(text.substr(start, end - start));
  for (std::size_t i = 0; std::getline(subs, sub, kRs); ++i) {
    if (i % 5 == 0) {
      // A minutia is x, y, angle and type with unit separators between them, so the angle lies
      // between the second and third separator.
      const std::size_t a = sub.find(kUs, sub.find(kUs) + 1) + 1, b = sub.find(kUs, a);
      // Angles run from 1 to 360, hence the shift by one around the remainder: 270 becomes 359 %
      // 360 + 1 = 360, and 300 becomes 389 % 360 + 1 = 30.
      const int turnedAngle = (std::stoi(sub.substr(a, b - a)) + 90 - 1) % 360 + 1;
      char digits[8];
      std::snprintf(digits, sizeof digits, "%03d", turnedAngle);
      sub = sub.substr(0, a) + digits + sub.substr(b);
      turned.push_back(i);
    }
    value += (value.empty() ? "" : std::string(1, kRs)) + sub;
  }
  std::string out = text.substr(0, start) + value + text.substr(end);
  // 9.001 keeps the same length: the angles keep their three digits.
  return out;
}

// The exemplar print with a context of its own; tests skip without it.
class Finger7ExemplarMarkup : public ::testing::Test {
 protected:
  void SetUp() override {
    SKIP_WITHOUT_SAMPLE_DATA(kExemplar);
    exemplar = Exemplar();
    ASSERT_FALSE(exemplar.pixels.empty()) << kExemplar;
  }
  // The extended-feature-set text of the exemplar's own template (in plain).
  std::string OwnText() {
    // Kept in the fixture so that a test can compare a later plain extraction with this first one.
    plain = Process(c.ctx, exemplar, 0);
    EXPECT_EQ(plain.result, 0);
    return EfsText(plain.out);
  }
  Grey exemplar;
  Context c;
  Extracted plain;
};

TEST_F(Finger7ExemplarMarkup, KeepsTheMarkupMinutiae) {
  std::vector<std::size_t> turned;
  const std::string markup = TurnEveryFifthMinutia(OwnText(), turned);
  MarkupRecord record;
  // Reading the markup separately gives the list the extraction is expected to work from, in
  // pixels, with the same rounding of coordinates and angles.
  const MarkupRead read = ReadMarkupRecord(markup, exemplar.width, exemplar.height, 500, record);
  ASSERT_GT(read.minutiae.size(), 20u);

  const Extracted guided = WithMarkup(c.ctx, exemplar, markup);
  ASSERT_EQ(guided.result, 0);
  const std::vector<FeatureRecord>& kept = c.Extractor().minutiae;
  // Each markup minutia either took a detection's place or was added.
  EXPECT_EQ(kept.size(), read.minutiae.size());
  EXPECT_EQ(TemplateMinutiae(guided.out), int(read.minutiae.size()));
  std::size_t added = 0;
  // b[5] tells minutiae added by the merge from detections that took over a markup minutia.
  for (const FeatureRecord& m : kept) added += m.b[5] == wizard77::kAddedMarkupMinutia;
  for (std::size_t i = 0; i < read.minutiae.size(); ++i) {
    const FeatureRecord& want = read.minutiae[i];
    const bool isTurned = std::ranges::count(turned, i) > 0;
    const auto near = std::ranges::find_if(kept, [&](const FeatureRecord& m) {
      // b[3] holds the angle in steps of 2 degrees. The difference is taken around the circle: 358
      // and 2 degrees differ by 356, and min(356, 4) gives 4, within the limit of 20.
      const int angle = std::abs(2 * m.b[3] - 2 * want.b[3]) % 360;
      return std::hypot(m.x - want.x, m.y - want.y) < 10.0 && std::min(angle, 360 - angle) < 20 &&
             (!isTurned || m.b[5] == wizard77::kAddedMarkupMinutia);
    });
    EXPECT_NE(near, kept.end()) << "markup minutia " << i << " at " << want.x << "," << want.y
                                << (isTurned ? " (turned)" : "");
  }
  // Not an equality, since an unturned minutia with no matching detection is added as well.
  EXPECT_GE(added, turned.size());
  std::printf("exemplar: %zu markup minutiae (%zu turned), %zu added by the merge\n", read.minutiae.size(),
              turned.size(), added);
  // The markup fields are cleared: the next plain extraction is the first one again.
  EXPECT_TRUE(c.Extractor().markupMinutiae.empty());
  // Run on the same context, so markup left over from the guided extraction would show up as a
  // different template.
  EXPECT_EQ(Process(c.ctx, exemplar, 0).out, plain.out);
}

// The value of a field, empty when absent.
std::string FieldValue(const std::string& text, const std::string& tag) {
  // The leading group separator keeps the tag from matching inside another value. It also means
  // that the first field of a record, 9.001, cannot be looked up this way.
  const std::size_t at = text.find(std::string(1, kGs) + tag + ":");
  if (at == std::string::npos) return {};
  // Steps over the separator, the tag and the colon: 1 + 5 + 1 = 7 characters for "9.331".
  const std::size_t start = at + tag.size() + 2;
  return text.substr(start, text.find_first_of("\x1c\x1d", start) - start);
}

// The text with one field's value replaced (an empty value drops the field)
// and 9.001 rewritten in its own width.
std::string WithField(const std::string& text, const std::string& tag, const std::string& value) {
  std::string out = text;
  const std::size_t at = out.find(std::string(1, kGs) + tag + ":");
  // The old field is cut from its own separator up to the next one; searching from at + 1 keeps it
  // from finding itself.
  if (at != std::string::npos) out.erase(at, out.find_first_of("\x1c\x1d", at + 1) - at);
  // The new field goes in just before the last character, which has to be the file separator that
  // closes the record. A replaced field therefore moves to the end.
  if (!value.empty()) out.insert(out.size() - 1, std::string(1, kGs) + tag + ":" + value);
  // The digits of 9.001 start at offset 6 and end at the first group separator. Padding with zeros
  // to the old width keeps the total length equal to the number written: 1234 in a field of eight
  // digits becomes 00001234. The old width must have room for the new number.
  const std::size_t digits = out.find(kGs) - 6;
  std::string length = std::to_string(out.size());
  length.insert(0, digits > length.size() ? digits - length.size() : 0, '0');
  return out.replace(6, digits, length);
}

std::string ClassLetters(const Bytes& templ) {
  int count = 0;
  char letters[8] = {};
  float confidence = 0;
  EXPECT_EQ(RqMgetRpBClass(1, templ.data(), &count, letters, &confidence), 0);
  // The count is limited to 7, inside the eight-byte letters array, whatever the call reports.
  return std::string(letters, std::size_t(std::clamp(count, 0, 7)));
}

// The markup's pattern classes are stored in the guided template.
// Pixels at 500 ppi as the four-digit units of the 9.300 series.
std::string Units(int pixels) {
  char digits[16];
  // The unit is 0.01 mm, 2,540 to the inch: 990 pixels give 5,029.2, written "5029", and 30 pixels
  // give 152.4, written "0152".
  std::snprintf(digits, sizeof digits, "%04d", int(std::lround(pixels * 2540 / 500.0)));
  return digits;
}

// On a 1000 x 1000 canvas the image is pre-cropped: the markup minutiae are
// moved by the crop offset, and those outside the 800-pixel frame dropped.
TEST_F(Finger7ExemplarMarkup, LargeImagesMoveTheMarkupByTheCrop) {
  // The 800 x 768 print lies at (120, 150) on white, ending at column 920 and row 918, so a crop
  // of 800 pixels has to move away from the corner to follow it.
  Grey padded{1000, 1000, std::vector<std::uint8_t>(1000 * 1000, 255)};
  for (int y = 0; y < exemplar.height; ++y)
    std::copy_n(exemplar.pixels.begin() + std::ptrdiff_t(y) * exemplar.width, exemplar.width,
                padded.pixels.begin() + std::ptrdiff_t(y + 150) * 1000 + 120);
  int cropX = 0, cropY = 0;
  ASSERT_EQ(RqMcreateCropOffset(c.ctx, padded.pixels.data(), 1000, 1000, 500, &cropX, &cropY), 0);
  // With a zero offset, moved and unmoved minutiae would look the same and the test would prove
  // nothing.
  ASSERT_TRUE(cropX > 0 || cropY > 0);
  const Extracted own = Process(c.ctx, padded, 0);
  ASSERT_EQ(own.result, 0);
  // One more minutia at (990, 990), past the frame: (930, 893) after the crop.
  const std::string extra = std::string(1, kRs) + Units(990 - cropX) + kUs + Units(990 - cropY) + kUs + "090" + kUs + "E";
  const std::string text = WithField(EfsText(own.out), "9.331", FieldValue(EfsText(own.out), "9.331") + extra);
  MarkupRecord record;
  const MarkupRead read = ReadMarkupRecord(text, 1000, 1000, 500, record);
  // The extra minutia was written relative to the crop and comes back at 990, so the reader has
  // returned it to the coordinates of the full canvas.
  ASSERT_TRUE(std::ranges::any_of(read.minutiae, [](const FeatureRecord& m) { return m.x == 990 && m.y == 990; }));
  std::vector<FeatureRecord> inside;
  // The loop takes copies, so subtracting the offset leaves read.minutiae as it was. The comma
  // expression moves x and y first and then yields the moved record. With an offset of 60 the
  // extra minutia sits at 930, beyond 800, and is left out.
  for (FeatureRecord m : read.minutiae)
    if (m.x >= cropX && m.y >= cropY && m.x - cropX <= 800 && m.y - cropY <= 800)
      inside.push_back((m.x -= cropX, m.y -= cropY, m));
  ASSERT_GT(inside.size(), 20u);

  const Extracted guided = WithMarkup(c.ctx, padded, text);
  ASSERT_EQ(guided.result, 0);
  const std::vector<FeatureRecord>& kept = c.Extractor().minutiae;
  // The equal count shows that minutiae outside the frame were dropped; the loop below shows that
  // the others were moved.
  EXPECT_EQ(kept.size(), inside.size());
  for (const FeatureRecord& want : inside)
    EXPECT_TRUE(std::ranges::any_of(kept, [&](const FeatureRecord& m) { return std::hypot(m.x - want.x, m.y - want.y) < 10.0; }))
        << want.x << "," << want.y << " (crop " << cropX << "," << cropY << ")";
  std::printf("crop %d,%d: %zu of %zu markup minutiae inside the frame\n", cropX, cropY, inside.size(),
              read.minutiae.size());
}

TEST_F(Finger7ExemplarMarkup, MarkupClassesAreStoredInTheTemplate) {
  const std::string text = OwnText();
  // Two classes, "WU" and "XX", each followed by two zero items. The template gives them back as
  // one letter each, with X ahead of W.
  const std::string classes = std::string("WU") + kUs + "0" + kUs + "0" + kRs + "XX" + kUs + "0" + kUs + "0";
  const Extracted marked = WithMarkup(c.ctx, exemplar, WithField(text, "9.307", classes));
  ASSERT_EQ(marked.result, 0);
  EXPECT_EQ(ClassLetters(marked.out), "XW");
  // With 9.307 removed no letters are stored, so the class of a guided template comes from the
  // markup and not from the print.
  const Extracted unmarked = WithMarkup(c.ctx, exemplar, WithField(text, "9.307", ""));
  ASSERT_EQ(unmarked.result, 0);
  EXPECT_EQ(ClassLetters(unmarked.out), "");
}

TEST_F(Finger7ExemplarMarkup, RealRecordsAsMarkup) {
  const fs::path path = kData / "libbiomeval_records/type9-efs.an2k";
  SKIP_WITHOUT_SAMPLE_DATA(path);
  const std::string file = testtools::ReadTextFile(path);
  ASSERT_FALSE(file.empty()) << path;
  int records = 0;
  for (const std::string& text : testtools::TaggedRecords(file)) {
    if (!text.starts_with("9.001:")) continue;
    MarkupRecord record;
    // The records belong to other prints, but the merge keeps markup minutiae that no detection
    // confirms, so the count read here is also the count expected in the template.
    const MarkupRead read = ReadMarkupRecord(text, exemplar.width, exemplar.height, 500, record);
    const Extracted guided = WithMarkup(c.ctx, exemplar, text);
    SCOPED_TRACE("record " + std::to_string(records));
    ++records;
    // A record without minutiae or a skeleton gives the extraction nothing to go by and ends with
    // -10.
    if (read.minutiae.empty()) {
      EXPECT_EQ(guided.result, -10);
      continue;
    }
    ASSERT_EQ(guided.result, 0);
    EXPECT_EQ(c.Extractor().minutiae.size(), read.minutiae.size());
    EXPECT_EQ(TemplateMinutiae(guided.out), int(read.minutiae.size()));
  }
  // Guards against a file that splits into fewer records than expected, in which case the loop
  // would pass having checked little.
  EXPECT_EQ(records, 8);

  // The exemplar's own examiner record carries only legacy 9.010..9.012.
  int legacy = 0;
  for (const std::string& text : testtools::TaggedRecords(testtools::ReadTextFile(kData / "nist_an2k_samples/type-9-14-std.an2")))
    if (text.starts_with("9.001:") || text.starts_with("9.01:")) {
      EXPECT_EQ(WithMarkup(c.ctx, exemplar, text).result, -10);
      ++legacy;
    }
  EXPECT_EQ(legacy, 1);
}

std::string SkeletonField(const std::string& text) { return FieldValue(text, "9.372"); }

// Returns what the command printed. The exit status is not seen, so the checks below compare text.
std::string Shell(const std::string& command) { return finger7::testtools::CommandOutput(command); }

// Type 17 of the exemplar: the record passes the splitter, its 9.372 decodes
// with base64 -d to an 8-bit grey PNG that pngcheck and PIL accept at the
// skeleton's size, and our reader gets the skeleton back. Fed back as markup,
// the skeleton is what the extraction runs on and what its type 17 carries.
TEST_F(Finger7ExemplarMarkup, TypeSeventeenCarriesTheSkeleton) {
  const Extracted efs = Process(c.ctx, exemplar, 17);
  ASSERT_EQ(efs.result, 0);
  const std::string text(efs.out.begin(), efs.out.end());
  ASSERT_EQ(text.substr(0, 6), "9.001:");
  // 9.001 states the length of the whole record, its own digits included.
  EXPECT_EQ(std::stoul(text.substr(6, text.find(kGs) - 6)), text.size());
  const std::string field = SkeletonField(text);
  ASSERT_FALSE(field.empty());
  std::vector<std::uint8_t> skeleton;
  int width = 0, height = 0;
  ASSERT_TRUE(ReadPngImage(DecodeBase64(field), skeleton, width, height));
  EXPECT_EQ(width, 800);  // the ridge map at 500 ppi, the image's own resolution
  EXPECT_EQ(height, 768);
  const auto ridges = std::ranges::count(skeleton, 0);
  EXPECT_GT(ridges, 10000);
  // Zeros and 255s together make up all the pixels, so the skeleton has no grey levels in between.
  EXPECT_EQ(ridges + std::ranges::count(skeleton, 255), std::ptrdiff_t(skeleton.size()));

  // The process id in the name keeps test processes that run at the same time from overwriting
  // each other's files.
  const fs::path base = fs::temp_directory_path() / ("f7-type17-" + std::to_string(::getpid()));
  std::ofstream(base.string() + ".txt", std::ios::binary) << text;
  std::ofstream(base.string() + ".b64", std::ios::binary) << field;
  if (fs::exists("/usr/bin/python3")) {
    EXPECT_EQ(Shell("/usr/bin/python3 " STATION_SOURCE_DIR "/engines/finger7/capi/tests/type9_check.py efs " +
                    base.string() + ".txt 2>&1"),
              "ok\n");
  }
  // Decoded outside our own code, so that an error shared by our encoder and decoder cannot hide.
  // The two checks below read this file and are skipped where the tool is not installed.
  Shell("base64 -d " + base.string() + ".b64 > " + base.string() + ".png");
  if (std::system("command -v pngcheck >/dev/null 2>&1") == 0) {
    const std::string verdict = Shell("pngcheck " + base.string() + ".png 2>&1");
    EXPECT_NE(verdict.find("OK:"), std::string::npos) << verdict;
    EXPECT_NE(verdict.find("800x768, 8-bit grayscale"), std::string::npos) << verdict;
  }
  if (std::system("/usr/bin/python3 -c 'import PIL' >/dev/null 2>&1") == 0) {
    // The mode, the size and the number of black pixels must match what our own reader found
    // above.
    EXPECT_EQ(Shell("/usr/bin/python3 -c \"from PIL import Image; i = Image.open('" + base.string() +
                    ".png'); print(i.mode, i.size[0], i.size[1], sum(1 for p in i.getdata() if p == 0))\""),
              "L 800 768 " + std::to_string(ridges) + "\n");
  }
  for (const char* extension : {".txt", ".b64", ".png"}) fs::remove(base.string() + extension);

  // At 1000 ppi the extraction runs on the image halved; the ridge map is
  // doubled back to the image's size for the record.
  Grey part{400, 384, {}};
  // Cuts columns 200..599 of rows 200..583 out of the exemplar; the 800 is the exemplar's row
  // length.
  for (int y = 200; y < 584; ++y)
    part.pixels.insert(part.pixels.end(), exemplar.pixels.begin() + y * 800 + 200, exemplar.pixels.begin() + y * 800 + 600);
  const Extracted fine = Process(c.ctx, part, 17, 1000);
  ASSERT_EQ(fine.result, 0);
  std::vector<std::uint8_t> doubled;
  ASSERT_TRUE(ReadPngImage(DecodeBase64(SkeletonField(std::string(fine.out.begin(), fine.out.end()))), doubled, width,
                           height));
  // width and height are reused from the first skeleton, so these values show that the second read
  // filled them in again.
  EXPECT_EQ(width, 400);
  EXPECT_EQ(height, 384);
  EXPECT_GT(std::ranges::count(doubled, 0), 2000);

  MarkupRecord record;
  const MarkupRead read = ReadMarkupRecord(text, exemplar.width, exemplar.height, 500, record);
  EXPECT_EQ(read.skeletonResolution, 500);
  ASSERT_FALSE(record.skeleton.pixels.empty());

  // Back as markup: the caller's image is not used.
  const Grey blank{exemplar.width, exemplar.height, std::vector<std::uint8_t>(exemplar.pixels.size(), 200)};
  // The blank image has no ridges, so the minutiae counted below can come only from the markup.
  const Extracted guided = WithMarkup(c.ctx, blank, text, 17);
  ASSERT_EQ(guided.result, 0);
  const std::string guidedText(guided.out.begin(), guided.out.end());
  std::vector<std::uint8_t> carried;
  ASSERT_TRUE(ReadPngImage(DecodeBase64(SkeletonField(guidedText)), carried, width, height));
  EXPECT_EQ(width, record.skeleton.width);
  EXPECT_EQ(height, record.skeleton.height);
  EXPECT_EQ(carried, record.skeleton.pixels);
  MarkupRecord guidedRecord;
  EXPECT_GT(ReadMarkupRecord(guidedText, exemplar.width, exemplar.height, 500, guidedRecord).minutiae.size(), 20u);
  // The context must not go on pointing at a skeleton that belonged to the finished call, and the
  // keepUnfiltered setting must be back at 0, or the next plain extraction would run differently.
  EXPECT_EQ(c.ctx->markupSkeleton.image, nullptr);
  EXPECT_EQ(c.Extractor().keepUnfiltered, 0);
}

// Through the skeleton path the examiner's minutiae are not snapped: one
// added in the blank corner, with no undecided pixel near it, is listed in
// the template unchanged, after the others.
TEST_F(Finger7ExemplarMarkup, SkeletonMarkupListsAMinutiaAwayFromTheRidges) {
  const Extracted efs = Process(c.ctx, exemplar, 17);
  ASSERT_EQ(efs.result, 0);
  const std::string text(efs.out.begin(), efs.out.end());
  // (30, 24) becomes "0152" and "0122". The angle has two digits here, which is allowed because
  // WithField counts the length anew.
  const std::string corner = std::string(1, kRs) + Units(30) + kUs + Units(24) + kUs + "90" + kUs + "E";
  const std::string withCorner = WithField(text, "9.331", FieldValue(text, "9.331") + corner);
  MarkupRecord record;
  const MarkupRead read = ReadMarkupRecord(withCorner, exemplar.width, exemplar.height, 500, record);
  ASSERT_FALSE(read.minutiae.empty());
  // The corner minutia was appended last and the reader keeps the order. Its values are taken from
  // the reader because the conversion to units and back may round.
  const FeatureRecord want = read.minutiae.back();

  const Grey blank{exemplar.width, exemplar.height, std::vector<std::uint8_t>(exemplar.pixels.size(), 200)};
  // The same skeleton without the corner minutia gives the count to compare with, so the
  // difference is due to that one entry.
  const Extracted before = WithMarkup(c.ctx, blank, text);
  ASSERT_EQ(before.result, 0);
  const Extracted after = WithMarkup(c.ctx, blank, withCorner);
  ASSERT_EQ(after.result, 0);
  EXPECT_EQ(TemplateMinutiae(after.out), TemplateMinutiae(before.out) + 1);
  // Refers to the extractor's own list, which holds the result of the latest extraction, so no
  // other one may run before these checks.
  const std::vector<FeatureRecord>& listed = c.Extractor().minutiae;
  ASSERT_FALSE(listed.empty());
  EXPECT_EQ(listed.back().x, want.x);
  EXPECT_EQ(listed.back().y, want.y);
  EXPECT_EQ(listed.back().b[3], want.b[3]);
  EXPECT_EQ(std::ranges::count_if(listed, [&](const FeatureRecord& m) { return m.x == want.x && m.y == want.y; }), 1);
  std::printf("skeleton markup: %d minutiae, %d with the corner one at (%d, %d)\n", TemplateMinutiae(before.out),
              TemplateMinutiae(after.out), want.x, want.y);
}

// A small markup: region, a core, five minutiae and a 64 x 64 skeleton.
std::string SmallMarkup() {
  EfsFields f;
  f.width = 320, f.height = 320;
  f.qualityColumns = 2, f.qualityRows = 2;
  f.quality = {64, 64, 64, 0};
  f.integrals = {{150, 160, 30, 'C'}};
  for (int k = 0; k < 5; ++k) f.minutiae.push_back({60 + 40 * k, 80 + 30 * k, 72 * k, k % 2 ? 'B' : 'E'});
  std::string text;
  EXPECT_EQ(WriteEfsText(f, text), 0);
  GreyImage skeleton{64, 64, std::vector<std::uint8_t>(64 * 64, 255)};
  for (int i = 4; i < 60; ++i) skeleton.pixels[std::size_t(i) * 64 + std::size_t(i)] = 0;
  std::vector<std::uint8_t> png;
  EXPECT_EQ(EncodeGreyPng(skeleton.pixels.data(), png, 64, 64), 1);
  EXPECT_EQ(AppendSkeletonField(text, png), 0);
  return text;
}

// Mutated markup texts with a skeleton through the reader and the skeleton
// rendering, and a few through the whole markup extraction: no fault and no
// hang (run under SANITIZE=ON for memory errors). Bounded by count and time.
TEST(Finger7MarkupExtraction, MutatedMarkupTexts) {
  const std::string seed = SmallMarkup();
  std::mt19937 rng(7917);
  // The separators that structure a record, characters that matter in numbers and base64, and the
  // bytes NUL and 0xff. The length is passed on explicitly below, since a C string would end at
  // the NUL.
  const char specials[] = {0x1c, 0x1d, 0x1e, 0x1f, '9', '.', ':', '-', '/', '+', '=', 'A', '\0', char(0xff)};
  const auto mutated = [&] {
    std::string text = seed;
    testtools::MutateText(text, rng, std::string_view(specials, sizeof specials));
    return text;
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  int rounds = 0;
  for (; rounds < 3000 && std::chrono::steady_clock::now() < deadline; ++rounds) {
    const std::string text = mutated();
    // A copy of exactly the text's length with no terminator, so that reading one byte past the
    // end is a memory error the sanitizer can report.
    const std::vector<char> exact(text.begin(), text.end());
    MarkupRecord record;
    const MarkupRead read = ReadMarkupRecord(std::string_view(exact.data(), exact.size()), 320, 320, 500, record);
    RenderedSkeleton rendered;
    // A text whose skeleton resolution is missing or not positive is rendered at 500.
    const int rc = RenderMarkupSkeleton(record.skeleton, read.skeletonResolution > 0 ? read.skeletonResolution : 500,
                                        rendered);
    // The two answers allowed are success and the refusal for size. A missing skeleton also has to
    // end in one of them.
    EXPECT_TRUE(rc == 0 || rc == -2) << rc;
    if (rc == 0) {
      EXPECT_LE(rendered.image.pixels.size(), kMaxSkeletonBytes);
    }
  }
  std::printf("%d mutated markup texts read and rendered\n", rounds);

  // The engine library logs failed PNG reads into the working folder.
  const fs::path folder = fs::temp_directory_path() / ("f7-markup-fuzz-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  const fs::path working = fs::current_path();
  // The working folder belongs to the whole process, so it is put back before the temporary one is
  // removed.
  fs::current_path(folder);
  Context c;
  const std::vector<std::uint8_t> image(320 * 320, 200);
  Bytes out(TemplateTypeSize(17));
  for (int round = 0; round < 6; ++round) {
    const std::string text = mutated();
    int length = 0;
    std::uint8_t quality = 0;
    // Passed as a C string, so a mutated NUL cuts the markup short here, unlike in the loop above.
    // Odd rounds ask for type 17, the others for type 0.
    const int rc = RqMprocessWithMarkup(c.ctx, image.data(), 320, 320, 500, 1, 0, round % 2 ? 17 : 0, text.c_str(),
                                        out.data(), &length, &quality);
    EXPECT_TRUE(rc == 0 || rc == -2 || rc == -3 || rc == -8 || rc == -10) << rc;
    // Has to hold after failed calls too, otherwise one bad markup would steer the next extraction
    // on this context.
    EXPECT_TRUE(c.Extractor().markupMinutiae.empty());
  }
  fs::current_path(working);
  fs::remove_all(folder);
}

TEST(Finger7MarkupExtraction, ArgumentsAndMissingFeatures) {
  Context c, matchOnly(2);
  const std::vector<std::uint8_t> image(320 * 360, 128);
  // One minutia that fits the image: 1626 x 1829 units are 320 x 360 pixels, and 0508, 0254 is the
  // point (100, 50).
  const std::string minutia = std::string("9.001:0050") + kGs + "9.300:1626" + kUs + "1829" + kUs + "0000" + kUs +
                              "0000" + kGs + "9.331:0508" + kUs + "0254" + kUs + "360" + kUs + "E\x1c";
  Bytes out(TemplateTypeSize(0));
  int length = 0;
  std::uint8_t quality = 0;
  struct Case {
    const char* what;
    RqMContext* ctx;
    const std::uint8_t* image;
    int width, resolution;
    const char* markup;
    int expected;
  };
  // One argument is wrong in each row, so a row does not depend on the order of the checks. The
  // second markup is split into two literals because "\x1d9" would be read as one longer hex
  // escape.
  const Case cases[] = {
      {"no markup", c.ctx, image.data(), 320, 500, nullptr, -10},
      {"markup without minutiae or skeleton", c.ctx, image.data(), 320, 500, "9.001:0010\x1d" "9.300:0\x1c", -10},
      {"null image", c.ctx, nullptr, 320, 500, minutia.c_str(), -4},
      {"zero width", c.ctx, image.data(), 0, 500, minutia.c_str(), -4},
      {"zero resolution", c.ctx, image.data(), 320, 0, minutia.c_str(), -4},
      {"no context", nullptr, image.data(), 320, 500, minutia.c_str(), -4},
      {"context without extractor", matchOnly.ctx, image.data(), 320, 500, minutia.c_str(), -3},
  };
  for (const Case& k : cases)
    EXPECT_EQ(RqMprocessWithMarkup(k.ctx, k.image, k.width, 360, k.resolution, 1, 0, 0, k.markup, out.data(), &length,
                                   &quality),
              k.expected)
        << k.what;
  // A missing output buffer is the one case the table cannot express, as its rows all share the
  // same buffer.
  EXPECT_EQ(RqMprocessWithMarkup(c.ctx, image.data(), 320, 360, 500, 1, 0, 0, minutia.c_str(), nullptr, &length,
                                 &quality),
            -4);
}

TEST(Finger7MarkupExtraction, SkeletonRendering) {
  GreyImage one{12, 12, std::vector<std::uint8_t>(144, 255)};
  one.pixels[5 * 12 + 5] = 0;
  RenderedSkeleton r;
  ASSERT_EQ(RenderMarkupSkeleton(one, 500, r), 0);
  EXPECT_EQ(r.image.width, 12);
  EXPECT_EQ(r.image.height, 12);
  // Four pixels count as ridge but sixteen are painted: the square 4..5 grows by one pixel on
  // every side to 3..6.
  EXPECT_EQ(r.ridgePixels, 4);  // (4..5, 4..5) see the pixel to their right or below
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 12; ++x)
      EXPECT_EQ(r.image.pixels[std::size_t(y) * 12 + x], x >= 3 && x <= 6 && y >= 3 && y <= 6 ? kRenderedRidge : kRenderedBackground)
          << x << "," << y;

  GreyImage fine{24, 20, std::vector<std::uint8_t>(480, 255)};
  fine.pixels[10 * 24 + 11] = 0;
  // At 1000 ppi every second pixel is sampled, so 24 x 20 becomes 12 x 10.
  ASSERT_EQ(RenderMarkupSkeleton(fine, 1000, r), 0);
  EXPECT_EQ(r.image.width, 12);
  EXPECT_EQ(r.image.height, 10);
  EXPECT_EQ(r.ridgePixels, 1);  // only (5, 5) samples (10, 10), whose right neighbour is the ridge

  // A ridge on the last column: outside the source counts as background.
  GreyImage edge{4, 4, std::vector<std::uint8_t>(16, 255)};
  edge.pixels[3] = 0;
  ASSERT_EQ(RenderMarkupSkeleton(edge, 500, r), 0);
  // The ridge is at (3, 0). It is seen from (2, 0) and from (3, 0) itself; the row above, which
  // would see it too, does not exist.
  EXPECT_EQ(r.ridgePixels, 2);

  GreyImage large{2047, 2047, std::vector<std::uint8_t>(2047 * 2047, 255)};
  RenderedSkeleton untouched;
  EXPECT_EQ(RenderMarkupSkeleton(large, 500, untouched), -2);  // 4,190,209 bytes
  EXPECT_EQ(RenderMarkupSkeleton(large, 0, untouched), -4);
  // Neither refused call may have written to the output.
  EXPECT_TRUE(untouched.image.pixels.empty());
  GreyImage wider{3000, 300, std::vector<std::uint8_t>(900000, 255)};
  ASSERT_EQ(RenderMarkupSkeleton(wider, 1000, r), 0);
  // 2,047 / 2 rounds down to 1,023. The wide source is cut and rendered, not refused, because the
  // 1,023 x 150 result is small.
  EXPECT_EQ(r.image.width, 1023);  // the source is cut at 2,047 columns
}

}  // namespace
}  // namespace finger7::markupextraction
