// Real minutiae records: the library test records (INCITS 378-2004, ISO/IEC
// 19794-2:2005, INCITS 378-2007) and the M1 sets of an ANSI/NIST transaction,
// read from ../shared/data at run time.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "RecordFixtures.h"
#include "TestBytes.h"
#include "finger6/Converter.h"
#include "finger6/Directions.h"
#include "finger6/NbrMatcher.h"
#include "finger6/RecordWriters.h"
#include "platform/testsupport.h"

namespace finger6 {
namespace {

namespace fs = std::filesystem;
using test::InBuffer;

const fs::path kData = platform::testsupport::sampleData("fingerprint");
const fs::path kM1Writer = fs::path(STATION_SOURCE_DIR) / "engines/finger6/tests/tools/m1_records.py";

// Reads a record of any source format by converting it to format 7 and parsing the result. No
// caller's values are passed, so sizes and finger have to come from the record itself. On a
// non-zero code r is left as it was, which is why callers assert 0 before using it.
std::int32_t ToRecord(const std::vector<std::uint8_t>& bytes, int format, MinutiaRecord& r,
                      ConvertOutputs outs = {}) {
  std::vector<std::uint8_t> out;
  const std::vector<std::uint8_t> buffer = InBuffer(bytes, format);
  const std::int32_t code = ConvertTemplateCore(buffer.data(), format, ConvertInputs{}, 7, outs, out);
  if (code == 0) {
    EXPECT_TRUE(ReadMinutiaRecord(out, r));
  }
  return code;
}

// The INCITS 378-2004 sample's finger views as one-view records.
std::vector<std::vector<std::uint8_t>> AnsiViews(const std::vector<std::uint8_t>& sample) {
  std::vector<std::vector<std::uint8_t>> views;
  // The views start after the 26-byte record header, whose byte 24 holds their number.
  std::size_t at = 26;
  for (int v = 0; v < sample[24]; ++v) {
    // Each view has a 4-byte header with the minutia count last, then 6 bytes per minutia, then a
    // 2-byte length and that much extended data.
    const std::size_t n = sample[at + 3];
    std::vector<std::uint8_t> one(sample.begin(), sample.begin() + 26);
    one.insert(one.end(), sample.begin() + std::ptrdiff_t(at), sample.begin() + std::ptrdiff_t(at + 4 + 6 * n));
    // An extended data length of zero closes the view. With 27 minutiae the new record has 26 + 4
    // + 162 + 2 = 194 bytes.
    one.push_back(0), one.push_back(0);
    one[24] = 1;
    // The total length goes into bytes 8 and 9, high byte first, and is taken only now so that it
    // includes the two bytes just appended. A length of 300 is stored as 1, 44.
    one[8] = std::uint8_t(one.size() >> 8), one[9] = std::uint8_t(one.size());
    views.push_back(one);
    at += 4 + 6 * n;
    // At this point the index stands on the extended data length. With a length of 10 it moves on
    // by 12, to the next view's header.
    at += 2 + std::size_t(sample[at] << 8 | sample[at + 1]);
  }
  return views;
}

class Finger6RealRecords : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip raised in SetUp keeps the test body from running, so the tests below can open the
    // samples directly.
    SKIP_WITHOUT_SAMPLE_DATA(kData / "libbiomeval_records/fmr.ansi2004");
  }
};

TEST_F(Finger6RealRecords, AnsiAndIsoSamplesReadAlike) {
  const auto ansi = test::ReadFile((kData / "libbiomeval_records/fmr.ansi2004").string());
  const auto iso = test::ReadFile((kData / "libbiomeval_records/fmr.iso2005").string());
  const auto ansi2007 = test::ReadFile((kData / "libbiomeval_records/fmr.ansi2007").string());
  MinutiaRecord a, i, unused;
  std::uint32_t width = 0, height = 0;
  ASSERT_EQ(ToRecord(ansi, 2, a, ConvertOutputs{&width, &height}), 0);
  EXPECT_EQ(width, 512u);
  EXPECT_EQ(height, 512u);
  ASSERT_EQ(ToRecord(iso, 10, i), 0);
  ASSERT_EQ(a.minutiae.size(), 27u);
  ASSERT_EQ(i.minutiae.size(), 27u);
  for (std::size_t k = 0; k < 27; ++k) {
    EXPECT_EQ(a.minutiae[k].x, i.minutiae[k].x) << k;
    EXPECT_EQ(a.minutiae[k].y, i.minutiae[k].y) << k;
    EXPECT_EQ(a.minutiae[k].kind & 0x80, i.minutiae[k].kind & 0x80) << k;
    // Directions are compared after each record's offset is applied, on a circle of 80 steps of
    // 4.5 degrees. One step of slack is needed because the formats store angles in different
    // units, 2 degrees and 360/256 degrees. With rounding to nearest, 6.9 degrees is kept as 6 in
    // one and 7.03 in the other, which fall on steps 1 and 2.
    EXPECT_LE(CircDiff80(MinutiaDirection(a.minutiae[k], a.offset) - MinutiaDirection(i.minutiae[k], i.offset)), 1) << k;
  }
  EXPECT_EQ(ToRecord(ansi2007, 2, unused), -3) << "version 030";
  EXPECT_EQ(ToRecord(ansi2007, 3, unused), -3);

  // Written again as formats 2 and 10: x, y and type bits as in the samples.
  const std::uint32_t w = 512, h = 512;
  const std::vector<std::uint8_t> buffer = InBuffer(WriteMinutiaRecord(a), 7);
  // The last value is the offset of the first minutia: a 26-byte header plus a 4-byte view header
  // in format 2, a 24-byte header plus 4 in format 10.
  for (const auto& [format, sample, first] : {std::tuple{2, &ansi, 30}, std::tuple{10, &iso, 28}}) {
    std::vector<std::uint8_t> out;
    ASSERT_EQ(ConvertTemplateCore(buffer.data(), 7, ConvertInputs{nullptr, nullptr, &w, &h}, format, {}, out), 0);
    int others = 0;
    for (std::size_t k = 0; k < 27; ++k) {
      const std::uint8_t* ours = &out[std::size_t(first) + 6 * k];
      const std::uint8_t* theirs = &(*sample)[std::size_t(first) + 6 * k];
      // Type 00 ("other") is read, and written, as a ridge ending.
      const int type = theirs[0] >> 6;
      // The type is the top two bits of a minutia's first byte and the rest of that byte is the
      // high part of x, hence the two masks below. A first byte of 0x41 is type 1 with 1 as the
      // high part of x.
      others += type == 0;
      EXPECT_EQ(ours[0] >> 6, type == 0 ? 1 : type) << format << " minutia " << k;
      EXPECT_EQ(ours[0] & 0x3F, theirs[0] & 0x3F) << format << " minutia " << k;
      // Bytes 1 to 3 hold the rest of x and all of y. The angle and the byte after it are not
      // compared, as an angle that went through 4.5-degree steps need not return to the same
      // value.
      for (std::size_t b = 1; b < 4; ++b) EXPECT_EQ(ours[b], theirs[b]) << format << " minutia " << k;
    }
    // Shows that the special case for type 00 was really met, twice in each sample.
    EXPECT_EQ(others, 2);
  }
}

// Records of other systems converted without a caller's values keep the
// image size and finger they state, read back by the standards' reader:
// the INCITS 378-2004 sample (its first view) to ISO and the ISO/IEC
// 19794-2:2005 sample to INCITS.
TEST_F(Finger6RealRecords, ConversionsKeepTheRecordsImageSizeAndFinger) {
  if (!fs::exists("/usr/bin/python3")) GTEST_SKIP() << "/usr/bin/python3 is missing";
  const auto ansi = test::ReadFile((kData / "libbiomeval_records/fmr.ansi2004").string());
  const auto iso = test::ReadFile((kData / "libbiomeval_records/fmr.iso2005").string());
  platform::testsupport::TempDir dir;
  struct Case {
    const std::vector<std::uint8_t>* source;
    int from, to;
    const char* form;
  };
  // Both INCITS-style format numbers are tried in each direction, with the same sample bytes fed
  // in as 2 and as 3.
  for (const Case& c : {Case{&ansi, 2, 10, "iso"}, Case{&ansi, 3, 10, "iso"}, Case{&iso, 10, 2, "ansi"},
                        Case{&iso, 10, 3, "ansi"}}) {
    SCOPED_TRACE(testing::Message() << "format " << c.from << " to " << c.to);
    const std::vector<std::uint8_t> buffer = InBuffer(*c.source, c.from);
    std::vector<std::uint8_t> out;
    ASSERT_EQ(ConvertTemplateCore(buffer.data(), c.from, ConvertInputs{}, c.to, {}, out), 0);
    const std::string file = dir.path("converted");
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size()));
    const std::string verdict = test::CommandOutput("/usr/bin/python3 " STATION_SOURCE_DIR
                                                    "/engines/finger7/tests/fmr_reference.py check " +
                                                    std::string(c.form) + " " + file);
    // A script that fails and prints nothing fails all three searches. The spaces around the count
    // matter: without the trailing one, 27 would also match 270.
    EXPECT_NE(verdict.find("ok "), std::string::npos) << verdict;
    EXPECT_NE(verdict.find(" n=27 "), std::string::npos) << verdict;
    EXPECT_NE(verdict.find(" position=7 impression=0 size=512x512 inside=27"), std::string::npos) << verdict;
  }
}

TEST_F(Finger6RealRecords, M1SetsWithCoreAndRidgeCounts) {
  if (!fs::exists("/usr/bin/python3")) GTEST_SKIP() << "/usr/bin/python3 is missing";
  platform::testsupport::TempDir dir;
  // The script writes each set to the directory in a plain and an extended form and lists, per
  // set, its number, minutia count, core position and core angle.
  const std::string listing = test::CommandOutput("/usr/bin/python3 " + kM1Writer.string() + " " +
                                                  (kData / "nist_an2k_samples/type-9-13-9-14-m1.an2").string() + " " +
                                                  dir.path().string());
  std::istringstream lines(listing);
  int sets = 0;
  for (std::string word; lines >> word;) {
    // Any other word means the script's output is not as expected, and the numbers after it could
    // not be trusted to line up.
    ASSERT_EQ(word, "set") << listing;
    int k = 0, count = 0, cx = 0, cy = 0, angle = 0;
    lines >> k >> count >> cx >> cy >> angle;
    ++sets;
    SCOPED_TRACE("set " + std::to_string(k));
    EXPECT_EQ(count, 48);
    MinutiaRecord plain, ext;
    ASSERT_EQ(ToRecord(test::ReadFile(dir.path("m1-" + std::to_string(k) + ".ansi")), 2, plain), 0);
    ASSERT_EQ(ToRecord(test::ReadFile(dir.path("m1-" + std::to_string(k) + ".ansiext")), 3, ext), 0);
    ASSERT_EQ(plain.minutiae.size(), 48u);
    ASSERT_EQ(ext.minutiae.size(), 48u);
    // Without a core the centre falls back to half the image size, 800 / 2 and 768 / 2, and
    // directions are taken without an offset.
    EXPECT_EQ(plain.centreX, 400) << "the image centre of 800 x 768";
    EXPECT_EQ(plain.centreY, 384);
    EXPECT_EQ(plain.offset, 0);
    EXPECT_EQ(ext.centreX, cx) << "the core";
    EXPECT_EQ(ext.centreY, cy);
    // The listed angle is in units of 2 degrees, so 45 units are 90 degrees, and the offset is the
    // turn from there in steps of 4.5 degrees. An angle of 54 gives 9 * 2 / 4.5 = 4, and 40 gives
    // -2.22, rounded to -2.
    EXPECT_EQ(ext.offset, int(std::round((angle - 45) * 2 / 4.5)));
    EXPECT_EQ(ext.deltas, (std::array<std::uint8_t, 4>{255, 255, 0, 0})) << "one delta, held at 255";
    EXPECT_EQ(ext.neighbourFlag, 0);
    int named = 0;
    for (std::size_t i = 0; i < 48; ++i) {
      EXPECT_EQ(ext.minutiae[i].x, plain.minutiae[i].x);
      // The two records store directions against different offsets, so they agree only once each
      // has its own offset applied.
      EXPECT_EQ(MinutiaDirection(ext.minutiae[i], ext.offset), MinutiaDirection(plain.minutiae[i], plain.offset));
      // Counts the sectors that hold a neighbour. More than 100 over 48 minutiae means over two
      // per minutia on average.
      for (int s = 0; s < kSectors; ++s) named += ext.minutiae[i].neighbours[std::size_t(s)] != kNoNeighbour;
    }
    EXPECT_GT(named, 100) << "ridge-count triples name neighbours";
  }
  // An empty listing never enters the loop, so this is what fails when the script produces
  // nothing.
  EXPECT_EQ(sets, 2);
}

// A copy turned by `degrees` about the minutiae's mean, shifted, with every
// fourth minutia dropped and positions moved by up to 3 px.
MinutiaRecord Transformed(const MinutiaRecord& r, double degrees, int shiftX, int shiftY, unsigned seed) {
  // A fixed seed gives the same copy on every run. The remainder is used instead of a standard
  // distribution, whose results may differ between libraries.
  std::mt19937 rng(seed);
  double mx = 0, my = 0;
  // The mean covers all minutiae, including those dropped below, and needs a record that is not
  // empty.
  for (const RecordMinutia& m : r.minutiae) mx += m.x, my += m.y;
  mx /= double(r.minutiae.size()), my /= double(r.minutiae.size());
  const double t = degrees * std::acos(-1.0) / 180;
  std::vector<test::Point> points;
  for (std::size_t i = 0; i < r.minutiae.size(); ++i) {
    // Drops indexes 3, 7, 11 and so on: of 27 minutiae, 6 go and 21 stay.
    if (i % 4 == 3) continue;
    const RecordMinutia& m = r.minutiae[i];
    const double dx = m.x - mx, dy = m.y - my;
    // A remainder of 0 to 6 less 3 gives -3 to 3 on each axis.
    const int jx = int(rng() % 7) - 3, jy = int(rng() % 7) - 3;
    // Position and direction must turn the same way, or the copy would no longer be the same
    // finger. Directions move in whole steps: 10 degrees is 2.22 steps and becomes 2, 30 degrees
    // is 6.67 and becomes 7, and Mod80 brings the sum back onto the circle.
    points.push_back({int(std::lround(mx + std::cos(t) * dx - std::sin(t) * dy)) + shiftX + jx,
                      int(std::lround(my + std::sin(t) * dx + std::cos(t) * dy)) + shiftY + jy,
                      Mod80(MinutiaDirection(m, r.offset) + int(std::lround(degrees / 4.5))), (m.kind & 0x80) != 0});
  }
  return test::RecordOf(points);
}

TEST_F(Finger6RealRecords, MatesScoreAboveDifferentFingers) {
  const auto sample = test::ReadFile((kData / "libbiomeval_records/fmr.ansi2004").string());
  std::vector<MinutiaRecord> fingers;
  for (const auto& view : AnsiViews(sample)) {
    MinutiaRecord r;
    ASSERT_EQ(ToRecord(view, 2, r), 0);
    fingers.push_back(r);
  }
  ASSERT_EQ(fingers.size(), 3u);
  // The highest score over all ordered pairs of different fingers, six for three views. Both
  // orders are scored, as the matcher takes its two records in separate roles. It has to be final
  // before the mates are compared with it.
  int impostor = 0;
  for (std::size_t a = 0; a < fingers.size(); ++a)
    for (std::size_t b = 0; b < fingers.size(); ++b)
      if (a != b) impostor = std::max(impostor, NbrMatcher::Score(fingers[a], fingers[b]));
  int lowestMate = 1 << 30;
  const struct {
    double degrees;
    int dx, dy;
  } moves[] = {{0, 0, 0}, {10, 20, -15}, {-20, -30, 25}, {30, 15, 40}, {-30, 0, -40}};
  // Counts up per copy, so the 15 copies get different jitter while the whole run stays
  // repeatable.
  unsigned seed = 1;
  for (const MinutiaRecord& f : fingers) {
    // Scoring the same pair twice shows that no state carries over from one call to the next.
    EXPECT_EQ(NbrMatcher::Score(f, f), NbrMatcher::Score(f, f)) << "repeats";
    for (const auto& m : moves) {
      const MinutiaRecord copy = Transformed(f, m.degrees, m.dx, m.dy, seed++);
      const int forward = NbrMatcher::Score(f, copy), backward = NbrMatcher::Score(copy, f);
      lowestMate = std::min({lowestMate, forward, backward});
      EXPECT_GT(forward, impostor) << m.degrees << " degrees, count " << f.minutiae.size();
      EXPECT_GT(backward, impostor) << m.degrees << " degrees";
    }
  }
  std::printf("lowest mate score %d, highest different-finger score %d\n", lowestMate, impostor);
}

}  // namespace
}  // namespace finger6
