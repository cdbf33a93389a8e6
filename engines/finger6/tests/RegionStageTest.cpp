// Stage 17 on a work image of three bands (bright background, ridges with
// contrast, dark flat) with the contrast map planted: the background level,
// the toned brightness and the three marks down to level 1.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "DrawnPrints.h"
#include "finger6/extract/Codex.h"
#include "finger6/extract/ImageAnalysis.h"
#include "finger6/extract/ImageExtractor.h"
#include "finger6/extract/RegionStage.h"
#include "MarkedColumns.h"

namespace finger6 {
namespace {

TEST(Finger6Region, TonedBrightness) {
  struct Case {
    int grey, contrast, t;
  } cases[] = {{255, 127, 255}, {255, 0, 255}, {0, 127, 0}, {255, 254, 0}, {128, 127, 128}, {255, 190, 68}};  // a = 44: 255 cos^4 44 = 68.3;
  for (const Case& c : cases) EXPECT_NEAR(TonedBrightness(c.grey, c.contrast), c.t, 1) << c.grey << " " << c.contrast;
}

TEST(Finger6Region, BackgroundPeakLevel) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> bins;  // bin, count
    int level;
  } cases[] = {
      {"empty: bin 255 below 100", {}, 255},
      {"no bin above 300: edge at the first bin below 100", {{255, 150}, {250, 150}, {240, 150}, {239, 50}}, 223},
      {"peak 230, edge where a third of it ends", {{230, 900}, {229, 400}, {225, 400}, {221, 400}, {220, 200}}, 210},
      {"edge held at 180", {{200, 900}, {190, 900}, {181, 900}, {180, 900}}, 160},
  };
  for (const Case& c : cases) {
    std::array<std::int32_t, 256> h{};
    for (auto [bin, count] : c.bins) h[std::size_t(bin)] = count;
    // Fill the gaps of a band so the walk sees it whole.
    for (std::size_t i = 1; i + 1 < c.bins.size(); ++i)
      for (int b = c.bins[i].first + 1; b < c.bins[i - 1].first; ++b) h[std::size_t(b)] = c.bins[i].second;
    EXPECT_EQ(BackgroundPeakLevel(h), c.level) << c.name;
  }
}

// Columns 0..95 bright (255), 96..191 ridges of period 9 around 128, 192..
// dark flat (90); contrast 200 over the ridges, 127 elsewhere.
void Prepare(Codex& codex, std::vector<std::uint8_t>& pixels, int w, int h) {
  pixels.resize(std::size_t(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      pixels[std::size_t(y) * w + x] =
          x < 96 ? 255 : x < 192 ? std::uint8_t(128 + 100 * std::cos(2 * M_PI * x / 9.0)) : 90;
  ASSERT_NO_FATAL_FAILURE(test::AnalysePixels(codex, pixels, w, h));
  std::copy(pixels.begin(), pixels.end(), codex.AcquireWorkBuffer(0, WorkKey::WorkImageCopy));
  for (int lv = 1; lv <= 3; ++lv) {
    const Level& g = codex.level(lv);
    std::uint8_t* c = codex.AcquireWorkBuffer(lv, WorkKey::Contrast);
    for (int y = 0; y < g.height; ++y)
      for (int x = 0; x < g.width; ++x) {
        const int x0 = x << lv;
        c[y * g.width + x] = x0 >= 96 && x0 < 192 ? 200 : 127;
      }
  }
  std::fill_n(codex.AcquireWorkBuffer(3, WorkKey::RidgeDistance), codex.level(3).pixels, 40);
  std::fill_n(codex.AcquireWorkBuffer(3, WorkKey::RegionMap), codex.level(3).pixels, 2);
}

TEST(Finger6Region, ThreeBands) {
  // 284 is no multiple of 8: the last level-3 column reads the edge again.
  for (int w : {288, 284}) {
    Codex codex;
    std::vector<std::uint8_t> pixels;
    Prepare(codex, pixels, w, 256);
    RunRegionStage(codex, 1);
    for (int lv = 1; lv <= 3; ++lv) {
      const Level& g = codex.level(lv);
      const std::uint8_t* region = codex.FindWorkBuffer(lv, WorkKey::RegionMap);
      ASSERT_NE(region, nullptr);
      EXPECT_EQ(codex.FindWorkBuffer(lv, WorkKey::ScratchA), nullptr);
      EXPECT_EQ(codex.FindWorkBuffer(lv, WorkKey::ScratchB), nullptr);
      const std::uint8_t* labels = codex.FindWorkBuffer(lv, WorkKey::BlockLabel);
      ASSERT_NE(labels, nullptr);
      int wrong = 0, checked = 0;
      const int margin = 16 >> lv;  // two level-3 blocks from a band edge
      for (int y = 0; y < g.height; ++y)
        for (int x = 0; x < g.width; ++x) {
          const std::uint8_t v = region[y * g.width + x];
          ASSERT_FALSE((v & kBrightMark) && (v & kWeakMark)) << lv << " " << x << "," << y;
          ASSERT_EQ((v & kFingerMark) != 0, (v & (kBrightMark | kWeakMark)) == 0) << lv << " " << x << "," << y;
          ASSERT_EQ(labels[y * g.width + x], 0);
          const int x0 = x << lv;
          std::uint8_t want = 0;
          if (x0 < 96 - 16) want = kBrightMark;
          else if (x0 >= 96 + 16 && x0 < 192 - 16) want = kFingerMark;
          else if (x0 >= 192 + 16 && x < g.width - margin) want = kWeakMark;
          // The outermost rows take the ring vote across the level border.
          if (want == 0 || y < margin || y >= g.height - margin) continue;
          ++checked;
          if ((v & (kBrightMark | kFingerMark | kWeakMark)) != want) {
            ++wrong;
            if (getenv("SHOW")) printf("level %d at %d,%d: %02x want %02x\n", lv, x, y, v, want);
          }
        }
      EXPECT_EQ(wrong, 0) << "width " << w << " level " << lv << ": " << wrong << " of " << checked;
      EXPECT_EQ(region[0] & 0x02, lv == 3 ? 2 : 2) << "stage-5 bits kept";
    }
  }
}


// Column counts and their 3 x 3 sums taken sixteen at a time equal those
// taken one at a time, for single and several mark bits, widths around
// multiples of sixteen and rows of marked, unmarked and random bytes.
TEST(Finger6Region, MarkedCountsMatchOneColumnAtATime) {
  std::mt19937 rng(17);
  for (int w : {1, 15, 16, 17, 33, 64, 75}) {
    std::vector<std::uint8_t> rows(std::size_t(3 * w));
    for (int round = 0; round < 20; ++round) {
      for (auto& v : rows) v = round == 0 ? 0xFF : round == 1 ? 0 : std::uint8_t(rng());
      for (std::uint8_t b : {kBrightMark, kWeakMark, std::uint8_t(kBrightMark | kWeakMark), std::uint8_t(0x80)}) {
        std::vector<std::uint8_t> plain(static_cast<std::size_t>(w)), fast(static_cast<std::size_t>(w), 9);
        CountMarkedColumns(rows.data(), w, b, plain.data(), true);
        CountMarkedColumns(rows.data(), w, b, fast.data());
        ASSERT_EQ(fast, plain) << "width " << w << " bit " << int(b) << " round " << round;
        std::vector<std::uint8_t> plainSums(static_cast<std::size_t>(w)), fastSums(plainSums);
        SumColumnTriples(plain.data(), w, plainSums.data(), true);
        SumColumnTriples(plain.data(), w, fastSums.data());
        ASSERT_EQ(fastSums, plainSums) << "width " << w << " bit " << int(b) << " round " << round;
      }
    }
  }
}

}  // namespace
}  // namespace finger6
