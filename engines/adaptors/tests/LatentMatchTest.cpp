// The latent full-rotation kernel on the sample latent print and its mated
// rolled exemplar (both 500 pixels per inch): the latent extracted with its
// examiner's minutiae as markup, the exemplar and the sample card's ten
// rolled prints (another person's) by the engine's RqMprocess. The exemplar
// scores above each of the card's prints.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "CardPairs.h"
#include "MatcherFixture.h"
#include "platform/testsupport.h"

namespace {

using rqfcard::Bytes;
using rqfcard::Grey;

// A present file that is no 8-bit binary PGM throws, naming the file, and
// so fails the test.
Grey ReadPgm(const rqfcard::fs::path& path) {
  platform::testsupport::PgmImage pgm = platform::testsupport::readPgm(path);
  return Grey{pgm.width, pgm.height, std::move(pgm.pixels)};
}

// The examiner's minutiae of the latent (field 9.137 of the record's first
// Type-9 record: index, x, y, angle in 2-degree units, type, quality) as an
// extended-feature-set markup text (9.331: 10-micrometre units, degrees).
std::string LatentMarkup(const rqfcard::fs::path& record) {
  std::ifstream in(record, std::ios::binary);
  const std::string file{std::istreambuf_iterator<char>(in), {}};
  const std::size_t at = file.find("9.137:");
  if (at == std::string::npos) return {};
  const std::size_t end = file.find_first_of("\x1d\x1c", at);
  std::stringstream fields(file.substr(at + 6, end - at - 6));
  std::string minutiae, entry;
  while (std::getline(fields, entry, '\x1e')) {
    int index = 0, x = 0, y = 0, theta = 0, type = 0, quality = 0;
    if (std::sscanf(entry.c_str(), "%d\x1f%d\x1f%d\x1f%d\x1f%d\x1f%d", &index, &x, &y, &theta, &type, &quality) != 6)
      return {};
    if (!minutiae.empty()) minutiae += '\x1e';
    const auto units = [](int pixels) { return std::to_string(std::lround(pixels * 2540.0 / 500.0)); };
    minutiae += units(x) + '\x1f' + units(y) + '\x1f' + std::to_string(2 * theta) + '\x1f' + (type == 1 ? "E" : "B");
  }
  const std::string body = "\x1d" "9.331:" + minutiae + "\x1c";
  // 9.001 holds the record's length, its own digits included.
  const std::string guess = std::to_string(6 + body.size());
  return "9.001:" + std::to_string(6 + guess.size() + body.size()) + body;
}

TEST(RqFMatcherLatent, MatedExemplarScoresAboveTheCardsPrints) {
  const rqfcard::fs::path samples = platform::testsupport::sampleData("fingerprint/nist_an2k_samples");
  const rqfcard::fs::path pair = samples / "latent_pair_extracted";
  for (const char* name : {"latent_800x768.pgm", "exemplar_rolled_L_middle_800x768.pgm"})
    SKIP_WITHOUT_SAMPLE_DATA(pair / name);
  SKIP_WITHOUT_SAMPLE_DATA(rqfcard::Folder());
  const Grey latent = ReadPgm(pair / "latent_800x768.pgm");
  const Grey exemplar = ReadPgm(pair / "exemplar_rolled_L_middle_800x768.pgm");
  ASSERT_FALSE(latent.pixels.empty() || exemplar.pixels.empty()) << pair;
  const std::string markup = LatentMarkup(samples / "type-9-13-9-14-m1.an2");
  ASSERT_FALSE(markup.empty());
  RqMContext* context = nullptr;
  ASSERT_EQ(RqMinitSDK(&context), 0);
  // The latent with its examiner's minutiae, the prints extracted plainly.
  Bytes latentTemplate(std::size_t(RqMallocateTemplateFmt(nullptr, nullptr, 0)));
  int length = 0;
  std::uint8_t quality = 0;
  ASSERT_EQ(RqMprocessWithMarkup(context, latent.pixels.data(), latent.width, latent.height, 500, 0, 0, 0,
                                 markup.c_str(), latentTemplate.data(), &length, &quality),
            0);
  const Bytes mateTemplate = rqfcard::Extract(context, exemplar);
  std::vector<Bytes> card;
  for (int fgp = 1; fgp <= 10; ++fgp) card.push_back(rqfcard::Extract(context, rqfcard::Decode(fgp, "_rolled.wsq")));
  RqMcloseSDK(&context);
  ASSERT_FALSE(mateTemplate.empty());

  RqF_7::CRqFConverter converter;
  const Bytes probe = rqfcard::Convert(converter, latentTemplate, 6, true);
  const Bytes mate = rqfcard::Convert(converter, mateTemplate, 6, false);
  ASSERT_FALSE(probe.empty() || mate.empty());
  rqftest::OpenMatcher matcher;
  const rqftest::Aligned p(probe), g(mate);
  const float genuine = matcher.Match360Latent(p.data, g.data, -1, 2550);
  float highestImpostor = -1.0f;
  for (std::size_t f = 0; f < card.size(); ++f) {
    ASSERT_FALSE(card[f].empty()) << "rolled print " << f + 1;
    const Bytes gallery = rqfcard::Convert(converter, card[f], 6, false);
    const rqftest::Aligned other(gallery);
    const float score = matcher.Match360Latent(p.data, other.data, -1, 2550);
    std::printf("latent against card print %zu: %.0f (Match360: %.0f)\n", f + 1, score,
                matcher.Match360(p.data, other.data, -1, 2550));
    highestImpostor = std::max(highestImpostor, score);
  }
  std::printf("latent (%d minutiae) against its exemplar: %.0f; highest card print: %.0f (Match360: %.0f)\n",
              probe[rqf::kMntCountAt] | probe[rqf::kMntCountAt + 1] << 8, genuine, highestImpostor,
              matcher.Match360(p.data, g.data, -1, 2550));
  EXPECT_GT(genuine, highestImpostor);
}

// Fewer than two minutiae on either side, or a minutia limit of 1, give 0;
// a damaged probe index gives 0 rather than a read outside the template.
TEST(RqFMatcherLatent, TooFewMinutiaeAndDamagedIndexScoreZero) {
  std::mt19937 rng(5);
  const rqftest::Print print = rqftest::RandomPrint(rng, 30);
  rqftest::Print one;
  one.minutiae = {print.minutiae[0]};
  rqftest::OpenMatcher m;
  const Bytes probe = rqftest::Template(print, 6, true), gallery = rqftest::Template(print, 6, false);
  const rqftest::Aligned p(probe), g(gallery);
  EXPECT_GT(m.Match360Latent(p.data, g.data, -1, 2550), 0.0f);
  EXPECT_EQ(m.Match360Latent(p.data, g.data, -1, 1), 0.0f);
  const Bytes lone = rqftest::Template(one, 6, false), loneProbe = rqftest::Template(one, 6, true);
  const rqftest::Aligned l(lone), lp(loneProbe);
  EXPECT_EQ(m.Match360Latent(p.data, l.data, -1, 2550), 0.0f);
  EXPECT_EQ(m.Match360Latent(lp.data, g.data, -1, 2550), 0.0f);
  Bytes damaged = probe;
  damaged[rqf::kNarrowFirstAt + 2 * 10] = 200;  // first entry of bin 10 past the 30 minutiae
  damaged[rqf::kNarrowFirstAt + 2 * 10 + 1] = 0;
  const rqftest::Aligned d(damaged);
  EXPECT_EQ(m.Match360Latent(d.data, g.data, -1, 2550), 0.0f);
}

}  // namespace
