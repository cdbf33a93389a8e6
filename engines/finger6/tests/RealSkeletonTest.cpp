// The whole extraction chain on real prints, read from ../shared/data at run
// time. Minutiae are compared with the M1 minutiae an ANSI/NIST transaction
// gives for the same print.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Extraction.h"
#include "Fylgor6T.h"
#include "RealPrints.h"
#include "TestBytes.h"
#include "finger6/Converter.h"
#include "finger6/Envelope6.h"
#include "finger6/extract/Codex.h"
#include "finger6/extract/ImageExtractor.h"
#include "finger6/extract/OutputStage.h"
#include "finger6/extract/ReliabilityStage.h"
#include "finger6/extract/Stages.h"
#include "finger6/extract/TemplateDecoder.h"
#include "platform/testsupport.h"
#include "wsq/Wsq.h"

namespace finger6 {
// Named: the other real-print tests share the unity batch.
namespace real_skeleton {

namespace fs = std::filesystem;
using test::Grey;
using test::kPrints;
const fs::path kM1Writer = fs::path(STATION_SOURCE_DIR) / "engines/finger6/tests/tools/m1_records.py";

std::vector<std::uint8_t> Bytes(const fs::path& p) { return test::ReadAll(p); }
Grey Pgm(const fs::path& p) { return test::ReadPgm(p); }
std::vector<std::uint8_t> Dib(const Grey& g) { return test::GreyDib(g.width, g.height, g.pixels); }

struct Point {
  int x, y, angle;  // angle: degrees, counter-clockwise with y up
};

// Turns decoded minutiae into points with counter-clockwise angles: direction 45 becomes 360 - 90
// = 270, and direction 0 becomes 360, which the remainder brings back to 0. Order is kept, so
// entry i here is minutia i of the template; the exemplar test relies on that to look up quality
// bits.
std::vector<Point> Decoded(const DecodedTemplate& d) {
  std::vector<Point> p;
  for (std::size_t i = 0; i < d.minutiaCount; ++i) {
    const DecodedMinutia& m = d.minutiae[i];
    p.push_back({m.x, m.y, (360 - 2 * m.direction) % 360});
  }
  return p;
}

// The fraction of a's points with one of b's within the distance.
double Covered(const std::vector<Point>& a, const std::vector<Point>& b, double within) {
  int n = 0;
  for (const Point& p : a)
    n += std::any_of(b.begin(), b.end(), [&](const Point& q) { return std::hypot(p.x - q.x, p.y - q.y) <= within; });
  return a.empty() ? 0 : double(n) / double(a.size());
}

// The convex hull of the points, counter-clockwise (y down: clockwise on
// screen).
std::vector<Point> Hull(std::vector<Point> p) {
  std::sort(p.begin(), p.end(), [](const Point& a, const Point& b) { return a.x != b.x ? a.x < b.x : a.y < b.y; });
  // Positive when b lies to the left of the line from o to a, 0 when the three are in line. Since
  // 0 also drops a point, duplicates and points along an edge vanish: from (0,0), (1,0), (2,0) the
  // middle one goes.
  auto cross = [](const Point& o, const Point& a, const Point& b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
  };
  // Each pass can add every point once, so twice the input size is always enough.
  std::vector<Point> h(2 * p.size());
  std::size_t k = 0;
  for (std::size_t i = 0; i < p.size(); ++i) {
    while (k >= 2 && cross(h[k - 2], h[k - 1], p[i]) <= 0) --k;
    h[k++] = p[i];
  }
  // The way back starts at the last point but one, because the decrement happens in the test. The
  // limit t keeps this pass from removing points of the finished first side.
  for (std::size_t i = p.size() - 1, t = k + 1; i-- > 0;) {
    while (k >= t && cross(h[k - 2], h[k - 1], p[i]) <= 0) --k;
    h[k++] = p[i];
  }
  // The second pass ends on the starting point, which is already the first entry, so the last one
  // is cut off.
  h.resize(k - 1);
  return h;
}

// Relies on the order Hull produces: a point is inside when it lies left of or on every edge. For
// the edge (0,0) to (2,0), the point (1,1) gives 2 and passes, while (1,-1) gives -2 and is
// rejected. The remainder joins the last corner to the first, and points on the border count as
// inside.
bool InsideHull(const std::vector<Point>& hull, const Point& q) {
  for (std::size_t i = 0; i < hull.size(); ++i) {
    const Point& a = hull[i];
    const Point& b = hull[(i + 1) % hull.size()];
    if ((b.x - a.x) * (q.y - a.y) - (b.y - a.y) * (q.x - a.x) < 0) return false;
  }
  return true;
}

TEST(Finger6RealSkeleton, ReferenceMinutiaeOfTheRolledExemplar) {
  const fs::path print = kPrints / "nist_an2k_samples/latent_pair_extracted/exemplar_rolled_L_middle_800x768.pgm";
  const fs::path transaction = kPrints / "nist_an2k_samples/type-9-13-9-14-m1.an2";
  for (const fs::path& file : {print, transaction}) SKIP_WITHOUT_SAMPLE_DATA(file);
  if (!fs::exists("/usr/bin/python3")) GTEST_SKIP() << "/usr/bin/python3 is missing";
  platform::testsupport::TempDir dir;
  // Only the files the script writes are used here, not its listing.
  test::CommandOutput("/usr/bin/python3 " + kM1Writer.string() + " " + transaction.string() + " " + dir.path().string());
  // Set 1 belongs to the exemplar (its Type-9 record carries the Type-14 IDC 02).
  const std::vector<std::uint8_t> m1 = Bytes(dir.path() / "m1-1.ansi");
  // The record header, view header and closing length take 26 + 4 + 2 bytes, so from 32 on the
  // count at byte 29 can be read.
  ASSERT_GE(m1.size(), 32u);
  std::vector<Point> reference;
  for (int i = 0; i < m1[29]; ++i) {
    const std::uint8_t* m = &m1[30 + 6 * std::size_t(i)];
    // Coordinates are 14 bits, high byte first, with the top two bits of each pair masked off; the
    // angle is in units of 2 degrees. The bytes 0x41, 0x2C, 0x00, 0x96, 45 give x 300, y 150 and
    // 90 degrees.
    reference.push_back({(m[0] & 0x3F) << 8 | m[1], (m[2] & 0x3F) << 8 | m[3], 2 * m[4]});
  }
  ASSERT_EQ(reference.size(), 48u);

  const test::ExtractionResult r = test::ExtractBody(Dib(Pgm(print)));
  ASSERT_EQ(r.code, 0);
  DecodedTemplate d(kMatcherMinutiae);
  std::vector<std::uint8_t> cells(10000);
  ASSERT_EQ(DecodeTemplateBodyAll(d, cells, r.body, 1), 0);
  const std::vector<Point> ours = Decoded(d);
  const double theirsCovered = Covered(reference, ours, 12), oursCovered = Covered(ours, reference, 12);
  // Direction agreement over the pairs within 12 px (nearest of ours).
  int pairs = 0, agree = 0, agreeOpposite = 0;
  for (const Point& p : reference) {
    const Point* best = nullptr;
    // Starts at the search radius and shrinks with each closer point, so one variable serves as
    // both the limit and the best so far. If nothing lies within 12 px, best stays null and the
    // reference point forms no pair.
    double bestDistance = 12.0;
    for (const Point& q : ours)
      if (std::hypot(p.x - q.x, p.y - q.y) <= bestDistance) best = &q, bestDistance = std::hypot(p.x - q.x, p.y - q.y);
    if (best == nullptr) continue;
    ++pairs;
    // Folds the difference to the shorter way round: 350 and 10 degrees differ by 340, which
    // becomes 20.
    int dd = std::abs(p.angle - best->angle) % 360;
    dd = std::min(dd, 360 - dd);
    agree += dd <= 30;
    // After the fold the difference is at most 180, so this counts pairs at least 150 degrees
    // apart. A high figure would point to a reversed direction convention rather than scattered
    // errors. It is printed only.
    agreeOpposite += 180 - dd <= 30;
  }
  std::vector<Point> unflagged;
  for (std::size_t i = 0; i < d.minutiaCount; ++i)
    if ((d.minutiae[i].quality & 0x80) == 0) unflagged.push_back(ours[i]);
  std::printf("exemplar: %zu of ours without bit 7, of them %.3f with a reference one; the reference with one of "
              "them %.3f\n",
              unflagged.size(), Covered(unflagged, reference, 12), Covered(reference, unflagged, 12));
  std::printf("exemplar: %zu of ours, 48 reference; reference with one of ours within 12 px %.3f, ours with a "
              "reference one %.3f; directions within 30 degrees on %d of %d pairs (%d opposite)\n",
              ours.size(), theirsCovered, oursCovered, agree, pairs, agreeOpposite);
  // The reference marks only the area the latent shares with the print (its
  // hull); of ours, those inside it.
  const std::vector<Point> hull = Hull(reference);
  // Minutiae outside the reference area have nothing to match, so counting them would lower the
  // figure without showing an extraction error.
  std::vector<Point> oursInside;
  for (const Point& q : ours)
    if (InsideHull(hull, q)) oursInside.push_back(q);
  const double insideCovered = Covered(oursInside, reference, 12);
  std::printf("exemplar: %zu of ours inside the hull of the reference, of them %.3f with a reference one\n",
              oursInside.size(), insideCovered);
  // Measured: 138 of ours; 0.958 of the reference covered, 0.319 of ours
  // (0.909 of the 44 inside the reference's hull); directions 45 of 46 pairs.
  EXPECT_GE(theirsCovered, 0.6);
  EXPECT_GE(insideCovered, 0.5);
  // At least 80 percent, in integers: 45 of 46 gives 450 against 368. No pairs at all would pass
  // this line, but pairs is also the number of covered reference points, 46 / 48 = 0.958, so the
  // first limit demands at least 29 of them.
  EXPECT_GE(agree * 10, pairs * 8);
}

TEST(Finger6RealSkeleton, CardAndReferencePrints) {
  SKIP_WITHOUT_SAMPLE_DATA(kPrints);
  const test::NamedPrints prints = test::BoundedPrints(test::LoadPrints(true));
  int done = 0, allInside = 0, allMinutiae = 0;
  // One extractor for every print, as an engine keeps it: the same bytes as
  // a fresh one, whatever it extracted before.
  ImageExtractor reused;
  for (const auto& [name, grey] : prints) {
    const test::ExtractionResult r = test::ExtractBody(Dib(grey));
    // The same print goes through the long-lived extractor, after all the earlier prints,
    // including any that failed. Code and payload are compared before the check for failure, so
    // failing prints have to agree too.
    const test::ExtractionResult again = test::ExtractBody(reused, Dib(grey));
    EXPECT_EQ(again.code, r.code) << name;
    EXPECT_EQ(again.payload, r.payload) << name;
    if (r.code != 0) {
      // A print that cannot be extracted is reported and left out, not counted as an error; the
      // check on done below ensures that some succeed.
      std::printf("%-28s code %d\n", name.c_str(), r.code);
      continue;
    }
    ++done;
    DecodedTemplate d(kConversionMinutiae);
    std::vector<std::uint8_t> cells(10000);
    ASSERT_EQ(DecodeTemplateBodyAll(d, cells, r.body, 1), 0) << name;
    int inside = 0, unflagged = 0;
    for (std::size_t i = 0; i < d.minutiaCount; ++i) {
      const DecodedMinutia& m = d.minutiae[i];
      unflagged += (m.quality & 0x80) == 0;
      // The mask has one cell per 8 x 8 pixels, row by row: with a mask width of 60, the minutia
      // (100, 45) is in column 12 of row 5, cell 312. The next line uses the index only after both
      // bounds hold, so a minutia beyond the mask counts as not inside.
      const std::size_t cell = std::size_t(m.y / 8) * d.maskWidth + std::size_t(m.x / 8);
      inside += m.x / 8 < d.maskWidth && m.y / 8 < d.maskHeight && cells[cell] == kCellInside;
    }
    allInside += inside;
    allMinutiae += int(d.minutiaCount);
    std::string points;
    for (std::size_t i = 0; i < d.integralCount; ++i)
      points += " " + std::to_string(d.integrals[i].type) + "@" + std::to_string(d.integrals[i].x) + "," +
                std::to_string(d.integrals[i].y);
    std::printf("%-28s %3zu minutiae (%3d without bit 7), %3d inside the block mask, quality %d, ridge distance %d, "
                "class byte %d, points%s\n",
                name.c_str(), d.minutiaCount, unflagged, inside, d.quality, d.ridgeDistance, d.classByte, points.c_str());
  }
  std::printf("all: %d prints, %d of %d minutiae inside the block mask\n", done, allInside, allMinutiae);
  // With no print extracted both totals would be 0 and the percentage check below would hold for
  // nothing.
  ASSERT_GT(done, 0);
  // Measured: 2609 of 2610 over the 24 prints that fit.
  EXPECT_GE(allInside * 100, allMinutiae * 95);
}

// Real prints through the C interface: format 0 opens and converts to every
// target; format 2 from extraction parses with the outside record reader and
// holds the body's minutiae (at most 250).
TEST(Finger6RealSkeleton, ProcessWritesEveryFormat) {
  const fs::path reader = fs::path(STATION_SOURCE_DIR) / "engines/finger6/tests/tools/record_reader.py";
  const fs::path card = kPrints / "nist_an2k_samples/tpcard_extracted";
  SKIP_WITHOUT_SAMPLE_DATA(card);
  if (!fs::exists("/usr/bin/python3")) GTEST_SKIP() << "/usr/bin/python3 is missing";
  EngineHandle* h = nullptr;
  ASSERT_EQ(VU6Z_IREDinitSDK(&h), 0);
  platform::testsupport::TempDir dir;
  for (const char* name : {"fgp01_R_thumb_rolled.wsq", "fgp09_L_ring_rolled.wsq", "fgp11_R_thumb_plain.wsq"}) {
    const wsq::DecodedImage img = wsq::decode(Bytes(card / name));
    const std::vector<std::uint8_t> dib = test::GreyDib(img.width, img.height, img.pixels);
    // The process call is given no buffer size; it only reports back how much it wrote. The
    // buffers therefore have to be large enough beforehand.
    std::vector<std::uint8_t> native(16408), ansi(16408);
    std::uint32_t nativeSize = 0, ansiSize = 0;
    std::uint8_t quality = 0, ansiQuality = 0;
    ASSERT_EQ(FG6TprocessDIB(h, dib.data(), img.width, img.height, 500, 2, 1, 0, native.data(), &nativeSize, &quality),
              0) << name;
    ASSERT_EQ(FG6TprocessDIB(h, dib.data(), img.width, img.height, 500, 2, 1, 2, ansi.data(), &ansiSize,
                             &ansiQuality), 0) << name;
    const std::uint8_t* payload = OpenEnvelope6(native);
    ASSERT_NE(payload, nullptr) << name;
    // A 24-bit length, low byte first, that counts the payload from its own first byte: 0x2C,
    // 0x01, 0x00 is 300. The envelope around it adds 40, so the reported size would then be 340.
    const std::uint32_t total = payload[0] | payload[1] << 8 | payload[2] << 16;
    EXPECT_EQ(nativeSize, total + 40) << name;
    EXPECT_EQ(payload[15] & 1, 1) << name;
    DecodedTemplate d(kConversionMinutiae);
    std::vector<std::uint8_t> cells(10000);
    // The body follows 21 leading bytes that the total includes, hence the subtraction.
    ASSERT_EQ(DecodeTemplateBodyAll(d, cells, std::span(payload + 21, total - 21), 1), 0) << name;
    for (int target = 1; target <= 12; ++target) {
      std::vector<std::uint8_t> converted;
      EXPECT_EQ(ConvertTemplateCore(native.data(), 0, {}, target, {}, converted), 0) << name << " to " << target;
    }
    // Cuts the buffer to the reported size, so that the reader sees the record alone and not the
    // unused rest.
    ansi.resize(ansiSize);
    const std::string file = (dir.path() / "record.ansi").string();
    platform::testsupport::writeFile(file, std::string(ansi.begin(), ansi.end()));
    // Error output is merged into the listing, so a crash of the reader appears in the failure
    // message.
    const std::string listing = test::CommandOutput("/usr/bin/python3 " + reader.string() + " ansi " + file + " 2>&1");
    std::istringstream lines(listing);
    std::string line;
    int views = 0, minutiae = 0, count = -1, viewQuality = -1;
    while (std::getline(lines, line)) {
      // Searching backwards from position 0 can match only at the start, which makes this a prefix
      // test. The same form picks out the view and minutia lines below.
      EXPECT_EQ(line.rfind("error", 0), std::string::npos) << name << ": " << line;
      if (line.rfind("view ", 0) == 0) {
        ++views;
        std::istringstream v(line.substr(5));
        int position = 0, impression = 0;
        v >> position >> impression >> viewQuality >> count;
        EXPECT_EQ(position, 2) << name;
      }
      minutiae += line.rfind("m ", 0) == 0;
    }
    EXPECT_EQ(views, 1) << name << listing;
    // The count the view header states against the minutia lines actually listed. It starts at -1,
    // so a listing without a view cannot match by chance.
    EXPECT_EQ(count, minutiae) << name;
    EXPECT_EQ(std::size_t(minutiae), std::min<std::size_t>(d.minutiaCount, 250)) << name;
    // Every other format straight from the process call (one print keeps it short).
    if (std::string(name) == "fgp11_R_thumb_plain.wsq") {
      for (int format : {1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}) {
        std::vector<std::uint8_t> out(16408);
        std::uint32_t size = 0;
        std::uint8_t q = 0;
        EXPECT_EQ(FG6TprocessDIB(h, dib.data(), img.width, img.height, 500, 2, 1, format, out.data(), &size, &q), 0)
            << "format " << format;
        EXPECT_GT(size, 0u) << "format " << format;
      }
    }
    // Format 2 runs without full extraction, so no quality is computed.
    EXPECT_EQ(viewQuality, 0) << name;
    std::printf("%-24s format 0: %u bytes, %zu minutiae, quality %d; format 2: %u bytes, %d minutiae, quality %d\n",
                name, nativeSize, d.minutiaCount, quality, ansiSize, minutiae, viewQuality);
  }
  VU6Z_IREDcloseSDK(&h);
}

TEST(Finger6RealSkeleton, EightHandlesOnOnePrint) {
  const fs::path print = kPrints / "nist_an2k_samples/tpcard_extracted/fgp01_R_thumb_rolled.wsq";
  SKIP_WITHOUT_SAMPLE_DATA(print);
  const wsq::DecodedImage img = wsq::decode(Bytes(print));
  const std::vector<std::uint8_t> dib = test::GreyDib(img.width, img.height, img.pixels);
  const test::ExtractionResult one = test::ExtractBody(dib);
  ASSERT_EQ(one.code, 0);
  // Sized before any thread starts, so each one writes its own element and the vector never moves.
  // The image is shared but only read.
  std::vector<test::ExtractionResult> results(8);
  std::vector<std::thread> threads;
  for (std::size_t k = 0; k < results.size(); ++k)
    threads.emplace_back([&results, &dib, k] { results[k] = test::ExtractBody(dib); });
  // All threads must have finished before the results are read, and before the vectors they refer
  // to go out of scope.
  for (std::thread& t : threads) t.join();
  for (const auto& r : results) {
    EXPECT_EQ(r.code, 0);
    // The comparison is byte for byte with the single-threaded run, so state shared between
    // extractions would show even if every call reported success.
    EXPECT_EQ(r.body, one.body);
  }
}

}  // namespace real_skeleton
}  // namespace finger6
