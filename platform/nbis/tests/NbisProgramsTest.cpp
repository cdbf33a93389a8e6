#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>

#include "StandIns.h"
#include "platform/nbis/Nfiq.h"
#include "platform/nbis/Nfseg.h"
#include "wsq/Wsq.h"
#include "platform/testsupport.h"

namespace {

using namespace platform::nbis;
using nbistest::FailureOf;
using nbistest::StandInFolder;

const std::vector<std::uint8_t> kFinger(300 * 280, 128);

std::filesystem::path cardFolder() {
  return platform::testsupport::sampleData("fingerprint/nist_an2k_samples/tpcard_extracted");
}

TEST(Nfiq, ClassAndConfidenceFromTheProgramsLastLine) {
  StandInFolder bin;
  // As nfiq -v prints: the feature vector, the activations, then the rating.
  bin.Program("nfiq",
              "[ \"$1 $2 $3 $4\" = \"-v -raw 300,280,8,500 finger.raw\" ] || exit 3\n"
              "[ $(wc -c < finger.raw) = 84000 ] || exit 4\n"
              "echo '0.35 1.00 0.50 0.20 0.10 0.03 0.01 0.00 0.00 0.00 0.00'\n"
              "echo '0.60 0.30 0.05 0.03 0.02'\necho '1 0.60'");
  const NfiqRating rating = RateWithNfiq(kFinger, 300, 280, 500, bin.path().string());
  EXPECT_EQ(rating.result, 0);
  EXPECT_EQ(rating.nfiq, 1);
  EXPECT_FLOAT_EQ(rating.confidence, 0.60f);

  // Without the feature vector nfiq rated without its network: five
  // minutiae or fewer.
  bin.Program("nfiq", "printf '5\\t1.00\\n'");
  const NfiqRating few = RateWithNfiq(kFinger, 300, 280, 500, bin.path().string());
  EXPECT_EQ(few.result, kNfiqTooFewMinutiae);
  EXPECT_EQ(few.nfiq, 5);
  EXPECT_EQ(few.confidence, 1.0f);
  bin.Program("nfiq", "echo '3 0.50'");
  EXPECT_EQ(FailureOf([&] { std::ignore = RateWithNfiq(kFinger, 300, 280, 500, bin.path().string()); }),
            "nfiq printed a rating without its feature vector that is not '5 1.00': '3 0.50'");

  // Its negative failure code comes back as the result.
  bin.Program("nfiq", "exit 254");
  EXPECT_EQ(RateWithNfiq(kFinger, 300, 280, 500, bin.path().string()).result, -2);

  for (const char* garbage : {"", "hello", "6 0.5", "3 1.5", "3 0.5 extra", "x 0.5"}) {
    bin.Program("nfiq", std::string("printf '") + garbage + "\\n'");
    const std::string text = FailureOf([&] { std::ignore = RateWithNfiq(kFinger, 300, 280, 500, bin.path().string()); });
    EXPECT_EQ(text.rfind("nfiq printed no rating", 0), 0u) << garbage << ": " << text;
  }
  EXPECT_EQ(FailureOf([&] { std::ignore = RateWithNfiq(kFinger, 255, 280, 500, bin.path().string()); }),
            "nfiq rates images of at least 256 x 256 pixels, not 255 x 280");
  const nbistest::ScopedNbisFolder unset(nullptr);
  EXPECT_EQ(FailureOf([&] { std::ignore = RateWithNfiq(kFinger, 300, 280, 500); })
                .rfind("nfiq is not available: NBIS_BIN is not set", 0),
            0u);
}

TEST(Nfseg, BoxesFromTheProgramsFingerLines) {
  StandInFolder bin;
  // The slap arrives as WSQ at 500 ppi; nfseg prints one line per finger.
  bin.Program("nfseg",
              "[ \"$*\" = \"14 1 1 3 1 slap.wsq\" ] || exit 3\n"
              "[ \"$(head -c 2 slap.wsq | od -An -tx1 | tr -d ' ')\" = ffa0 ] || exit 4\n"
              "echo 'FILE slap_02.raw -> e 0 sw 200 sh 300 sx 150 sy 400 th 0.0'\n"
              "echo 'FILE slap_03.raw -> e 0 sw 100 sh 200 sx 400 sy 300 th 90.0'\n"
              "echo 'FILE slap_04.raw -> e 0 sw 120 sh 240 sx 600 sy 300 th -9.2'\n"
              "echo 'FILE slap_05.raw -> e 0 sw 110 sh 220 sx 800 sy 400 th 9.2'");
  std::vector<std::uint8_t> slap(1000 * 800, 200);
  const NfsegResult result = SegmentWithNfseg(slap, 1000, 800, 14, 4, bin.path().string());
  ASSERT_EQ(result.result, 0);
  ASSERT_EQ(result.fingers.size(), 4u);
  EXPECT_EQ(result.fingers[0].Corners(), (std::array<int, 8>{50, 250, 250, 250, 50, 550, 250, 550}));
  // Turned a quarter left of vertical: the box of 100 x 200 lies as 200 x 100
  // around its centre, its top edge on the left.
  EXPECT_EQ(result.fingers[1].Corners(), (std::array<int, 8>{300, 350, 300, 250, 500, 350, 500, 250}));
  EXPECT_DOUBLE_EQ(result.fingers[3].degrees, 9.2);

  bin.Program("nfseg", "exit 2");
  EXPECT_EQ(SegmentWithNfseg(slap, 1000, 800, 14, 4, bin.path().string()).result, 2);
  for (const char* garbage : {"FILE a.raw -> e 0 sw 1 sh 2 sx 3 sy 4", "FILE a.raw e 0 sw 1 sh 2 sx 3 sy 4 th 0",
                              "FILE a.raw -> e 0 sh 1 sw 2 sx 3 sy 4 th 0", "segmenting...",
                              "FILE a.raw -> e 0 sw -1 sh 2 sx 3 sy 4 th 0"}) {
    bin.Program("nfseg", std::string("echo '") + garbage + "'");
    const std::string text = FailureOf([&] { std::ignore = SegmentWithNfseg(slap, 1000, 800, 14, 4, bin.path().string()); });
    EXPECT_EQ(text.rfind("nfseg printed a line that is no finger", 0), 0u) << garbage << ": " << text;
  }
  bin.Program("nfseg", "echo 'FILE a.raw -> e 0 sw 1 sh 2 sx 3 sy 4 th 0'");
  EXPECT_EQ(FailureOf([&] { std::ignore = SegmentWithNfseg(slap, 1000, 800, 14, 4, bin.path().string()); })
                .rfind("nfseg found 1 fingers where 4 were asked for", 0),
            0u);
}

// With a real NBIS named by NBIS_BIN, every card print is rated as nfiq
// rates the card's own WSQ file (its class and confidence line), and a blank
// image, where nfiq finds no minutiae, is class 5 at confidence 1 with
// result kNfiqTooFewMinutiae.
TEST(Nfiq, InstalledProgramsRateTheCardWhenConfigured) {
  SKIP_WITHOUT_NBIS_PROGRAM("nfiq");
  const std::filesystem::path card = cardFolder();
  SKIP_WITHOUT_SAMPLE_DATA(card);
  const std::optional<std::filesystem::path> folder = ProgramFolder();
  int rated = 0;
  for (const auto& entry : std::filesystem::directory_iterator(card)) {
    if (entry.path().extension() != ".wsq") continue;
    SCOPED_TRACE(entry.path().filename().string());
    std::ifstream in(entry.path(), std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    const wsq::DecodedImage image = wsq::decode(bytes);
    if (image.width < 256 || image.height < 256) continue;
    const NfiqRating rating = RateWithNfiq(image.pixels, image.width, image.height, 500);
    // NBIS alone: dwsq decodes the card's file and nfiq rates the raw pixels at
    // 500 ppi (some of the card's files name another resolution in their
    // headers, which nfiq would take from a WSQ file); its last line is
    // "<class>\t<confidence>".
    const platform::testsupport::TempDir work;
    std::filesystem::copy_file(entry.path(), work.path() / "card.wsq");
    const std::string command = "cd '" + work.path().string() + "' && '" + (*folder / "dwsq").string() +
                                "' raw card.wsq -raw_out && '" + (*folder / "nfiq").string() + "' -v -raw " +
                                std::to_string(image.width) + "," + std::to_string(image.height) +
                                ",8,500 card.raw > rating.txt";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::string own = platform::testsupport::readFile(work.path() / "rating.txt");
    const std::string ownLine = own.substr(own.rfind('\n', own.size() - 2) + 1);
    char line[32];
    std::snprintf(line, sizeof line, "%d\t%4.2f\n", rating.nfiq, double(rating.confidence));
    std::printf("%s: nfiq %d confidence %.2f (result %d); NBIS's own last line '%.*s'\n",
                entry.path().filename().c_str(), rating.nfiq, double(rating.confidence), rating.result,
                int(ownLine.size()) - 1, ownLine.c_str());
    EXPECT_EQ(rating.result, 0);
    EXPECT_EQ(ownLine, line);
    ++rated;
  }
  EXPECT_GE(rated, 10);

  const std::vector<std::uint8_t> blank(300 * 300, 255);
  const NfiqRating none = RateWithNfiq(blank, 300, 300, 500);
  EXPECT_EQ(none.result, kNfiqTooFewMinutiae);
  EXPECT_EQ(none.nfiq, 5);
  EXPECT_EQ(none.confidence, 1.0f);
}

// Distances from (x, y) outwards past each side of the box of corners
// top-left, top-right, bottom-left, bottom-right (top, right, bottom, left);
// all negative inside.
std::array<double, 4> distancesPastSides(const std::array<int, 8>& cA, double xA, double yA) {
  const int around[4] = {0, 1, 3, 2};
  std::array<double, 4> past{};
  for (int i = 0; i < 4; ++i) {
    const int a = around[i], b = around[(i + 1) % 4];
    const double ex = cA[std::size_t(2 * b)] - cA[std::size_t(2 * a)];
    const double ey = cA[std::size_t(2 * b + 1)] - cA[std::size_t(2 * a + 1)];
    // The outward normal of a clockwise outline (y downwards) is (ey, -ex).
    past[std::size_t(i)] =
        ((xA - cA[std::size_t(2 * a)]) * ey - (yA - cA[std::size_t(2 * a + 1)]) * ex) / std::hypot(ex, ey);
  }
  return past;
}

// With a real NBIS named by NBIS_BIN: asked to leave its segments unturned
// (`nfseg <FGP> 1 1 3 0`), nfseg writes each finger as the upright sw x sh
// pixels around (sx, sy), white outside the finger's turned box. On the
// card's slaps (turned about 11 and 6 degrees) the pixels it kept fill the
// box Corners() makes of SegmentWithNfseg's line: none lies more than nfseg's
// 8-pixel grid outside it, and on each side some lie within 8 pixels of it.
// The unturned rectangle itself is larger by the turn.
TEST(Nfseg, BoxesOutlineTheProgramsOwnSegmentsWhenConfigured) {
  SKIP_WITHOUT_NBIS_PROGRAM("nfseg");
  const std::filesystem::path card = cardFolder();
  SKIP_WITHOUT_SAMPLE_DATA(card);
  const std::optional<std::filesystem::path> folder = ProgramFolder();
  constexpr double grid = 8.0;
  struct Slap {
    const char* file;
    int position;
  };
  for (const Slap& slap : {Slap{"fgp13_R_four_finger_slap.wsq", 13}, Slap{"fgp14_L_four_finger_slap.wsq", 14}}) {
    SCOPED_TRACE(slap.file);
    std::ifstream in(card / slap.file, std::ios::binary);
    const wsq::DecodedImage image = wsq::decode(std::vector<std::uint8_t>{std::istreambuf_iterator<char>(in), {}});
    const NfsegResult result = SegmentWithNfseg(image.pixels, image.width, image.height, slap.position, 4);
    ASSERT_EQ(result.result, 0);
    ASSERT_EQ(result.fingers.size(), 4u);
    // NBIS alone, on the WSQ file SegmentWithNfseg hands it.
    const platform::testsupport::TempDir work;
    const std::vector<std::uint8_t> bytes = wsq::encode(image.pixels, image.width, image.height, {2.25, 500, 0});
    std::ofstream(work.path() / "slap.wsq", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    const std::string command = "cd '" + work.path().string() + "' && '" + (*folder / "nfseg").string() + "' " +
                                std::to_string(slap.position) + " 1 1 3 0 slap.wsq > lines.txt";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::string text = platform::testsupport::readFile(work.path() / "lines.txt");
    const std::vector<NfsegFingerBox> unturned = ParseNfsegOutput(text);
    ASSERT_EQ(unturned.size(), 4u) << text;
    std::istringstream names(text);
    for (std::size_t finger = 0; finger < 4; ++finger) {
      std::string file, name, rest;
      names >> file >> name;
      std::getline(names, rest);
      const NfsegFingerBox& box = result.fingers[finger];
      const NfsegFingerBox& upright = unturned[finger];
      SCOPED_TRACE(name + rest);
      ASSERT_EQ(upright.centreX, box.centreX);
      ASSERT_EQ(upright.centreY, box.centreY);
      EXPECT_GT(upright.width, box.width);
      EXPECT_GT(upright.height, box.height);
      const std::string segment = platform::testsupport::readFile(work.path() / name);
      ASSERT_EQ(segment.size(), std::size_t(upright.width) * std::size_t(upright.height));
      const std::array<int, 8> corners = box.Corners();
      double farthestOut = -1e30;
      std::array<double, 4> nearestToSide{-1e30, -1e30, -1e30, -1e30};
      for (int y = 0; y < upright.height; ++y)
        for (int x = 0; x < upright.width; ++x) {
          if (std::uint8_t(segment[std::size_t(y) * std::size_t(upright.width) + std::size_t(x)]) == 255) continue;
          const std::array<double, 4> past = distancesPastSides(
              corners, upright.centreX - upright.width / 2 + x, upright.centreY - upright.height / 2 + y);
          for (std::size_t side = 0; side < 4; ++side) {
            farthestOut = std::max(farthestOut, past[side]);
            nearestToSide[side] = std::max(nearestToSide[side], past[side]);
          }
        }
      EXPECT_LE(farthestOut, grid);
      for (std::size_t side = 0; side < 4; ++side) EXPECT_GE(nearestToSide[side], -grid) << "side " << side;
    }
  }
}

}  // namespace
