// Real prints through the finger entry chain (crop, DIB, driver): examiner
// minutiae against ours in ANSI 378, and valid templates for the card's,
// the reference set's and the synthetic prints.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <cstdlib>

#include "DriverTestSupport.h"
#include "finger7/ByteFields.h"
#include "finger7/Envelope.h"
#include "finger7/TemplateConversion.h"
#include "finger7/VuntaBody.h"
#include "platform/testsupport.h"

namespace {

using namespace finger7;
using drivertest::DecodeWsqFile;
using drivertest::Grey;
using drivertest::ReadBytes;
using drivertest::ReadGreyPgm;
namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// The folder is looked up on the first call and kept for the whole run, so the returned reference
// stays valid in every test.
const fs::path& PrintFolder() {
  static const fs::path folder = platform::testsupport::sampleData("fingerprint");
  return folder;
}

// Both readers below fill this with pixels and degrees, so PairMinutiae can compare the two lists
// without converting units.
struct Minutia {
  double x = 0, y = 0, degrees = 0;
};

// Field 9.137 of the type-9 record with the given IDC: per minutia the
// index, x, y and the direction in 2-degree units.
std::vector<Minutia> ExaminerMinutiae(const Bytes& file, int idc) {
  // Built from the byte range rather than from a C string, so a zero byte in the file does not end
  // the text early.
  const std::string text(file.begin(), file.end());
  char tag[16];
  // The separator byte closes the tag, so the whole field value has to match: IDC 2 gives
  // "9.002:02" and then 0x1d.
  std::snprintf(tag, sizeof tag, "9.002:%02d\x1d", idc);
  const std::size_t record = text.find(tag);
  if (record == std::string::npos) return {};
  // The search starts at the matched record, so a 9.137 field of an earlier record is not picked
  // up.
  const std::size_t start = text.find("9.137:", record);
  if (start == std::string::npos) return {};
  const std::size_t end = text.find('\x1d', start);
  std::vector<Minutia> out;
  // Skips the six characters of "9.137:" to reach the first minutia.
  std::size_t at = start + 6;
  while (at < end) {
    // No 0x1e stands between the last minutia and the end of the field. The find then lands in
    // later data or returns npos, and the minimum cuts it back to the end.
    const std::size_t next = std::min(text.find('\x1e', at), end);
    std::vector<double> items;
    for (std::size_t i = at; i < next;) {
      const std::size_t stop = std::min(text.find('\x1f', i), next);
      items.push_back(std::atof(text.substr(i, stop - i).c_str()));
      i = stop + 1;
    }
    // Groups with fewer than four items are dropped and items after the fourth are ignored. A
    // stored direction of 45 becomes 90 degrees.
    if (items.size() >= 4) out.push_back({items[1], items[2], 2.0 * items[3]});
    at = next + 1;
  }
  return out;
}

// The ANSI 378 minutiae (positions at 197 pixels per cm, angles in 2-degree
// units) of a one-view record.
std::vector<Minutia> AnsiMinutiae(const Bytes& record) {
  std::vector<Minutia> out;
  // The count is byte 29 and the entries start at byte 30, so a shorter record has nothing to
  // read.
  if (record.size() < 30) return out;
  const int count = record[29];
  // Stops at the stated count or at the last whole 6-byte entry, whichever comes first. A 45-byte
  // record yields at most two, since 30 + 12 fits and 30 + 18 does not.
  for (int i = 0; i < count && 30 + 6 * (i + 1) <= static_cast<int>(record.size()); ++i) {
    const std::uint8_t* m = record.data() + 30 + 6 * i;
    // Positions take the low 14 bits. The top two bits of the first word carry the minutia type
    // and would otherwise add 16384 or more to x.
    out.push_back({static_cast<double>(ReadU16BE(m) & 0x3FFF), static_cast<double>(ReadU16BE(m + 2) & 0x3FFF),
                   2.0 * m[4]});
  }
  return out;
}

// The template enveloped as the engine's type 0 and converted to type 2.
Bytes ToAnsi378(const drivertest::Extraction& e, int width, int height, int position, int impression) {
  // Works on a copy, because the envelope and the trailer are added in place and the caller's
  // extraction must keep its bare template.
  Bytes engine = e.templ;
  PrependFG6Envelope(engine);
  AppendFG63Trailer(engine, width, height, 500);
  TemplateFields given, used;
  given.Set(kPosition, position);
  given.Set(kImpression, impression);
  Bytes ansi;
  // An EXPECT rather than an ASSERT, because a fatal assertion cannot be used in a function that
  // returns a value. After a failure the caller still gets whatever is in ansi.
  EXPECT_EQ(ConvertTemplate(engine, 0, given, 2, used, ansi), 0);
  return ansi;
}

// Agreeing and reversed both count within paired and can overlap. A turn of 150 degrees or more is
// at most 30 degrees undirected, so each reversed pair also counts as agreeing.
struct Pairing {
  int examiner = 0, paired = 0, agreeing = 0, reversed = 0;
};

// One to one, nearest first, within 12 px; a pair agrees when the
// undirected angle differs by at most 30 degrees, and is reversed when the
// directed angles differ by 150 degrees or more.
Pairing PairMinutiae(const std::vector<Minutia>& examiner, const std::vector<Minutia>& ours) {
  // Holds indices into the two lists, so the used flags can be checked once the candidates are
  // sorted.
  struct Candidate {
    double distance;
    std::size_t e, o;
  };
  std::vector<Candidate> candidates;
  for (std::size_t e = 0; e < examiner.size(); ++e)
    for (std::size_t o = 0; o < ours.size(); ++o) {
      const double d = std::hypot(examiner[e].x - ours[o].x, examiner[e].y - ours[o].y);
      if (d <= 12.0) candidates.push_back({d, e, o});
    }
  // The greedy pass below depends on this order: the closest pair claims its two minutiae before
  // any farther candidate can.
  std::sort(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) { return a.distance < b.distance; });
  std::vector<bool> usedE(examiner.size()), usedO(ours.size());
  Pairing p;
  // Counts the examiner's whole list, so minutiae without a partner lower the agreement rate.
  p.examiner = static_cast<int>(examiner.size());
  for (const Candidate& c : candidates) {
    if (usedE[c.e] || usedO[c.o]) continue;
    usedE[c.e] = usedO[c.o] = true;
    ++p.paired;
    const double directed = std::fmod(std::fabs(examiner[c.e].degrees - ours[c.o].degrees), 360.0);
    // Brings the difference into 0 to 180 degrees. Angles 350 and 10 differ by 340, a turn of 20,
    // so they agree. Angles 10 and 185 give a turn of 175, undirected 5, so they agree and are
    // reversed.
    const double turn = std::min(directed, 360.0 - directed);
    p.agreeing += std::min(turn, 180.0 - turn) <= 30.0;
    p.reversed += turn >= 150.0;
  }
  return p;
}

std::string Describe(const Pairing& p) {
  return std::to_string(p.agreeing) + " of " + std::to_string(p.examiner) + " within 12 px and 30 deg (" +
         std::to_string(p.paired) + " paired by position, " + std::to_string(p.reversed) + " reversed)";
}

// Both prints must extract and have examiner minutiae in the AN2 file, but only the exemplar has
// to reach an agreement rate. The latent's figures are just printed.
TEST(Finger7RealPrintDriver, ExaminerMinutiaeOfTheExemplarAndTheLatent) {
  const fs::path folder = PrintFolder() / "nist_an2k_samples";
  const fs::path an2File = folder / "type-9-13-9-14-m1.an2";
  const fs::path exemplarFile = folder / "latent_pair_extracted/exemplar_rolled_L_middle_800x768.pgm";
  const fs::path latentFile = folder / "latent_pair_extracted/latent_800x768.pgm";
  for (const fs::path& file : {an2File, exemplarFile, latentFile}) SKIP_WITHOUT_SAMPLE_DATA(file);
  const Bytes an2 = ReadBytes(an2File);
  const Grey exemplar = ReadGreyPgm(exemplarFile);
  const Grey latent = ReadGreyPgm(latentFile);
  ASSERT_FALSE(an2.empty() || exemplar.pixels.empty() || latent.pixels.empty());
  // The image is held by reference, so the list of prints copies no pixels. Both images outlive
  // the loop.
  struct Print {
    const char* name;
    const Grey& image;
    int idc, impression;
  };
  for (const Print& print : {Print{"exemplar", exemplar, 2, 1}, Print{"latent", latent, 1, 4}}) {
    ExtractionDriver driver;
    const auto e = drivertest::ExtractGrey(driver, print.image.pixels.data(), print.image.width, print.image.height);
    ASSERT_EQ(e.result, 0) << print.name;
    std::vector<Minutia> ours = AnsiMinutiae(ToAnsi378(e, print.image.width, print.image.height, 8, print.impression));
    // Our positions are relative to the area the driver cropped. Adding its offset puts them in
    // the full image, where the examiner's positions lie.
    for (Minutia& m : ours) m.x += e.xOffset, m.y += e.yOffset;
    const std::vector<Minutia> examiner = ExaminerMinutiae(an2, print.idc);
    ASSERT_FALSE(examiner.empty()) << print.name;
    const Pairing p = PairMinutiae(examiner, ours);
    std::cout << print.name << ": " << ours.size() << " minutiae, " << Describe(p) << "\n";
    if (print.idc == 2) {
      // A fixed count checks the field parser itself, since a list cut short would make the rate
      // below easier to reach.
      EXPECT_EQ(examiner.size(), 48u);
      // Sixty percent in whole numbers: with 48 examiner minutiae the right side is 288, so 29
      // agreeing pass and 28 fail.
      EXPECT_GE(p.agreeing * 10, 6 * p.examiner) << Describe(p);
    }
  }
}

// A positive whole number from the environment, else `otherwise`.
int CountFromEnvironment(const char* name, int otherwise) {
  const char* value = std::getenv(name);
  // atoi gives 0 for text that is not a number, so an unset variable, "abc", "0" and "-3" all lead
  // to the fallback.
  const int n = value != nullptr ? std::atoi(value) : 0;
  return n > 0 ? n : otherwise;
}

// The card's prints (WSQ), the reference set's originals (near-uniform ones
// apart) and the synthetic prints: valid templates of 20..255 minutiae.
// Every fourth print in the normal suite; FINGER7_ALL_PRINTS=1 runs all.
TEST(Finger7RealPrintDriver, PrintsGiveValidTemplates) {
  std::vector<std::pair<std::string, Grey>> prints;
  const fs::path card = PrintFolder() / "nist_an2k_samples/tpcard_extracted";
  const fs::path originals = PrintFolder() / "nist_wsq_reference_v2/original";
  const fs::path synthetic = PrintFolder() / "nfiq2_sfinge";
  for (const fs::path& folder : {card, originals, synthetic}) SKIP_WITHOUT_SAMPLE_DATA(folder);
  for (const fs::path& folder : {card, originals, synthetic}) {
    std::vector<fs::path> paths;
    for (const auto& entry : fs::directory_iterator(folder)) paths.push_back(entry.path());
    // Directory order is unspecified. Sorting makes the every-fourth selection below pick the same
    // prints on each run.
    std::sort(paths.begin(), paths.end());
    for (const fs::path& path : paths) {
      const std::string name = path.stem().string();
      // These two would fail the lower limit of 20 minutiae; NearUniformImagesGiveNoMinutiae
      // covers them.
      if (name == "cmp00018" || name == "cmp00019") continue;
      if (path.extension() == ".wsq") prints.emplace_back(name, DecodeWsqFile(path));
      if (path.extension() == ".pgm") prints.emplace_back(name, ReadGreyPgm(path));
    }
  }
  ASSERT_FALSE(prints.empty());
  // The fallback 0 means "not set", so any positive value selects each print. With step 4, ten
  // prints would be cut to indices 0, 4 and 8.
  const int step = CountFromEnvironment("FINGER7_ALL_PRINTS", 0) > 0 ? 1 : 4;
  // One driver handles all the prints in turn, so the test also covers reuse after images of other
  // sizes.
  ExtractionDriver driver;
  for (std::size_t i = 0; i < prints.size(); i += static_cast<std::size_t>(step)) {
    const auto& [name, grey] = prints[i];
    ASSERT_FALSE(grey.pixels.empty()) << name;
    const auto e = drivertest::ExtractGrey(driver, grey.pixels.data(), grey.width, grey.height);
    ASSERT_EQ(e.result, 0) << name;
    std::cout << name << ": " << e.MinutiaCount() << " minutiae, quality " << int(e.templ[14]) << "\n";
    EXPECT_GE(e.MinutiaCount(), 20) << name;
    EXPECT_LE(e.MinutiaCount(), 255) << name;
    DecodedTemplate decoded;
    // The body starts after the first 21 bytes of the template. Only the decoder's return code is
    // checked, not the decoded minutiae.
    EXPECT_EQ(DecodeVuntaBody(std::span<const std::uint8_t>(e.templ).subspan(21), decoded), 0) << name;
  }
}

TEST(Finger7RealPrintDriver, NearUniformImagesGiveNoMinutiae) {
  const fs::path originals = PrintFolder() / "nist_wsq_reference_v2/original";
  for (const char* name : {"cmp00018", "cmp00019"}) {
    const fs::path file = originals / (std::string(name) + ".pgm");
    SKIP_WITHOUT_SAMPLE_DATA(file);
    const Grey grey = ReadGreyPgm(file);
    ASSERT_FALSE(grey.pixels.empty()) << name;
    ExtractionDriver driver;
    const auto e = drivertest::ExtractGrey(driver, grey.pixels.data(), grey.width, grey.height);
    std::cout << name << ": result " << e.result << ", " << e.MinutiaCount() << " minutiae\n";
    // Either outcome is accepted: the driver reports that there is no fingerprint, or it succeeds
    // with an empty template.
    EXPECT_TRUE(e.result == kNoFingerprint || (e.result == 0 && e.MinutiaCount() == 0)) << name << ": " << e.result;
  }
}

// The card's rolled prints (FINGER7_THREAD_PRINTS of them, 1 in the normal
// suite) on 8 threads, each with its own driver, each thread starting at a
// different print: templates byte-identical to one thread's.
TEST(Finger7RealPrintDriver, DriversOnThreadsMatchOneThread) {
  const fs::path card = PrintFolder() / "nist_an2k_samples/tpcard_extracted";
  SKIP_WITHOUT_SAMPLE_DATA(card);
  // Capped at ten because the loop below looks for fingers 1 to 10.
  const int wanted = std::min(CountFromEnvironment("FINGER7_THREAD_PRINTS", 1), 10);
  std::vector<Grey> prints;
  // Going finger by finger fixes the order whatever the directory yields. The prefix is padded to
  // two digits, "fgp03_" for 3 and "fgp10_" for 10. The limit is checked between fingers, so all
  // matching files of one finger are taken.
  for (int finger = 1; finger <= 10 && static_cast<int>(prints.size()) < wanted; ++finger)
    for (const auto& entry : fs::directory_iterator(card))
      if (entry.path().filename().string().starts_with((finger < 10 ? "fgp0" : "fgp") + std::to_string(finger) + "_") &&
          entry.path().string().ends_with("_rolled.wsq"))
        prints.push_back(DecodeWsqFile(entry.path()));
  ASSERT_FALSE(prints.empty());
  std::vector<Bytes> expected;
  ExtractionDriver single;
  for (const Grey& g : prints) expected.push_back(drivertest::ExtractGrey(single, g.pixels.data(), g.width, g.height).templ);
  // A second pass over the same driver must repeat the first, which shows that no state from
  // earlier prints changes a template. The index comes from the element's address, so g has to
  // stay a reference.
  for (const Grey& g : prints)
    EXPECT_EQ(drivertest::ExtractGrey(single, g.pixels.data(), g.width, g.height).templ,
              expected[static_cast<std::size_t>(&g - prints.data())]);
  constexpr int kThreads = 8;
  // Every thread and print has its own slot, allocated before the threads start, so the writes
  // need no lock.
  std::vector<std::vector<Bytes>> got(kThreads, std::vector<Bytes>(prints.size()));
  std::vector<std::thread> threads;
  // The thread number is captured by value because the loop changes it. The rest is captured by
  // reference and stays alive until the joins.
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      ExtractionDriver driver;
      for (std::size_t k = 0; k < prints.size(); ++k) {
        // With three prints, thread 4 takes them in the order 1, 2, 0. The result is stored under
        // the print's own index, so the comparison does not depend on the order.
        const std::size_t i = (k + static_cast<std::size_t>(t)) % prints.size();
        got[t][i] = drivertest::ExtractGrey(driver, prints[i].pixels.data(), prints[i].width, prints[i].height).templ;
      }
    });
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t)
    for (std::size_t i = 0; i < prints.size(); ++i) {
      // Without this check two failed extractions with empty templates would compare as equal.
      EXPECT_FALSE(expected[i].empty());
      EXPECT_EQ(got[t][i], expected[i]) << "thread " << t << ", print " << i;
    }
}

}  // namespace
