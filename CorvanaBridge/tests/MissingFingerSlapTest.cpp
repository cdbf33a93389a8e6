// Slaps with a finger missing (amputated, or whited out on a copy), turned
// by up to 15 degrees either way, with the missing finger declared and not:
// on the own search and on the NFSEG path, every remaining marked tip lies
// whole in the box that carries its own finger's code, and no box carries
// the missing finger's code. The marks are those made by eye on the slaps,
// carried through the same whiting and turn. Skipped without ../shared/data;
// the NFSEG rows also without NBIS_BIN.
#include "BridgeTestSupport.h"

#include "FylgorSlapSegm.h"
#include "TurnedSlaps.h"
#include "Type14Images.h"
#include "wsq/Wsq.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// A namespace of its own: the unity batch holds the other slap tests.
namespace missingfingerslaps {

using slap_testing::Placement;
using slap_testing::TipOutline;
using slap_testing::TurnedSlap;

struct Image {
  int width = 0, height = 0;
  std::vector<std::uint8_t> pixels;
};

Image readWsq(const std::filesystem::path& pathA) {
  std::ifstream in(pathA, std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  wsq::DecodedImage d = wsq::decode(bytes);
  return {d.width, d.height, std::move(d.pixels)};
}

Image amputatedSlap() {
  const auto file = platform::testsupport::sampleData("fingerprint/nist_an2k_samples/type-14-amp-nqm-utf8.an2");
  for (const auto& record : slap_testing::type14Images(file))
    if (record.position == 14) {
      wsq::DecodedImage d = wsq::decode(record.wsq);
      return {d.width, d.height, std::move(d.pixels)};
    }
  return {};
}

// A polygon of the slap (pixels) painted white: a finger whited out from its tip to the image's edge.
void whiteOut(Image& imageA, const std::vector<std::array<double, 2>>& polygonA) {
  for (int y = 0; y < imageA.height; ++y)
    for (int x = 0; x < imageA.width; ++x) {
      bool inside = false;
      for (std::size_t i = 0, j = polygonA.size() - 1; i < polygonA.size(); j = i++) {
        const auto& a = polygonA[i];
        const auto& b = polygonA[j];
        if ((a[1] > y) != (b[1] > y) && x < (b[0] - a[0]) * (y - a[1]) / (b[1] - a[1]) + a[0]) inside = !inside;
      }
      if (inside) imageA.pixels[std::size_t(y) * std::size_t(imageA.width) + std::size_t(x)] = 255;
    }
}

// The finger codes of a hand, index to little.
const char* const fingerNamesC[4] = {"index", "middle", "ring", "little"};
int codeOf(int firstCodeA, const std::string& fingerA) {
  for (int k = 0; k < 4; ++k)
    if (fingerA == fingerNamesC[k]) return firstCodeA + k;
  return -1;
}

struct Box {
  int code;
  double x[4], y[4];  // corners around the box
};

double signedDistance(const Box& bA, double xA, double yA) {
  double d = 1e30;
  int positive = 0, negative = 0;
  for (int i = 0; i < 4; ++i) {
    const int j = (i + 1) % 4;
    const double ex = bA.x[j] - bA.x[i], ey = bA.y[j] - bA.y[i];
    const double t = std::clamp(((xA - bA.x[i]) * ex + (yA - bA.y[i]) * ey) / (ex * ex + ey * ey), 0.0, 1.0);
    d = std::min(d, std::hypot(xA - bA.x[i] - t * ex, yA - bA.y[i] - t * ey));
    (ex * (yA - bA.y[i]) - ey * (xA - bA.x[i]) >= 0 ? positive : negative)++;
  }
  return positive == 4 || negative == 4 ? -d : d;
}

struct Answer {
  int code = -100, count = 0, hand = 0;
  std::vector<Box> boxes;
};

Answer segment(const TurnedSlap& slapA, int slapTypeA, int maskA, int useNfsegA) {
  const SlapImage image{slapA.width, slapA.height, 500, slapA.pixels.data()};
  int count = 0, boxes[32] = {}, codes[4] = {}, scores[4] = {}, slapScore = 0, hand = 0;
  float angle = 0.0f;
  Answer a;
  a.code = SegmentSlapCVA(&image, 45, slapTypeA, useNfsegA, maskA, 0, &count, boxes, codes, scores, &slapScore,
                          nullptr, &hand, &angle);
  a.count = count;
  a.hand = hand;
  for (int i = 0; i < count; ++i) {
    const int* b = boxes + 8 * i;
    const int around[4] = {0, 1, 3, 2};
    Box box{codes[i], {}, {}};
    for (int k = 0; k < 4; ++k) box.x[k] = b[2 * around[k]], box.y[k] = b[2 * around[k] + 1];
    a.boxes.push_back(box);
  }
  return a;
}

// A slap of the shared data with a finger missing.
struct Case {
  const char* tips;  // image name of the marks
  Image image;
  int slapType, firstCode;
  const char* missing;  // the finger not on the slap
};

class MissingFingerSlapTest : public testing::Test {
 protected:
  void SetUp() override {
    const auto card = slap_testing::cardFolder();
    SKIP_WITHOUT_SAMPLE_DATA(card);
    Image fgp13 = readWsq(card / "fgp13_R_four_finger_slap.wsq");
    whiteOut(fgp13, {{395, 0}, {745, 0}, {745, 540}, {810, 1000}, {500, 1000}, {430, 540}});
    cases.push_back({"fgp13", std::move(fgp13), 1, 12, "middle"});
    Image fgp14 = readWsq(card / "fgp14_L_four_finger_slap.wsq");
    whiteOut(fgp14, {{420, 40}, {760, 40}, {760, 560}, {820, 1000}, {490, 1000}, {425, 560}});
    cases.push_back({"fgp14", std::move(fgp14), 2, 17, "ring"});
    Image amp = amputatedSlap();
    if (!amp.pixels.empty()) cases.push_back({"amp14", std::move(amp), 2, 17, "ring"});
    if (const char* dump = std::getenv("SLAP_DUMP"))
      for (const Case& c : cases) {
        std::ofstream out(std::string(dump) + "/" + c.tips + ".pgm", std::ios::binary);
        out << "P5\n" << c.image.width << " " << c.image.height << "\n255\n";
        out.write(reinterpret_cast<const char*>(c.image.pixels.data()), std::streamsize(c.image.pixels.size()));
      }
  }

  // Every case turned and placed, declared and not, through one path: the
  // count of runs where every remaining tip is whole in its own code's box
  // and no box carries the missing finger's code.
  void run(const char* pathA, int useNfsegA) {
    const int angles[] = {-15, -10, -5, 0, 5, 10, 15};
    const Placement placements[] = {{1, 1}, {0, 0}, {2, 2}};
    int runs = 0, right = 0;
    for (const Case& c : cases)
      for (int declared = 0; declared < 2; ++declared)
        for (int degrees : angles)
          for (const Placement& place : placements) {
            TurnedSlap slap = slap_testing::turnSlap(c.tips, c.image.pixels, c.image.width, c.image.height, degrees,
                                                     c.image.width + 400, c.image.height + 400, place);
            std::erase_if(slap.tips, [&](const TipOutline& tA) { return tA.finger == c.missing; });
            const int missingCode = codeOf(c.firstCode, c.missing);
            // Finger code p + 10 is flagged by mask bit p - 1.
            const int mask = declared != 0 ? 1 << (missingCode - 11) : 0;
            const Answer a = segment(slap, c.slapType, mask, useNfsegA);
            std::string missed;
            bool ok = a.code == 0;
            for (const TipOutline& t : slap.tips) {
              const int code = codeOf(c.firstCode, t.finger);
              double worst = 1e30;
              for (const Box& b : a.boxes)
                if (b.code == code) {
                  worst = -1e30;
                  for (int k = 0; k < 4; ++k) worst = std::max(worst, signedDistance(b, t.x[k], t.y[k]));
                }
              if (worst > 0.0) {
                ok = false;
                missed += " " + t.finger + (worst > 1e29 ? " (no box)" : " (" + std::to_string(int(worst)) + " px out)");
              }
            }
            for (const Box& b : a.boxes)
              if (b.code == missingCode) ok = false, missed += " a box coded " + std::to_string(missingCode);
            ++runs;
            right += ok;
            if (!ok) {
              std::printf("%s %s%s: code %d, %d boxes:%s\n", pathA, slap.tag.c_str(), declared ? " declared" : "",
                          a.code, a.count, missed.c_str());
              for (const Box& b : a.boxes) std::printf("   [%d (%.0f,%.0f)-(%.0f,%.0f)]", b.code, b.x[0], b.y[0], b.x[2], b.y[2]);
              std::printf("\n   tips:");
              for (const TipOutline& t : slap.tips) std::printf(" %s (%.0f,%.0f)", t.finger.c_str(), t.x[0], t.y[0]);
              std::printf("\n");
            }
          }
    std::printf("%s: %d of %d slaps with a finger missing right\n", pathA, right, runs);
  }

  std::vector<Case> cases;
};

TEST_F(MissingFingerSlapTest, OwnSearch) { run("own search", 0); }

TEST_F(MissingFingerSlapTest, NfsegPath) {
  SKIP_WITHOUT_NBIS_PROGRAM("nfseg");
  run("NFSEG", 1);
}

}  // namespace missingfingerslaps
