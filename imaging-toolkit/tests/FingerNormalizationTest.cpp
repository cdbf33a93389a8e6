// Finger scale normalisation (method 97, word 3065): gratings in a
// finger-shaped disc and real 500-ppi prints, measured by numpy.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "FingerTestSupport.h"
#include "ToolkitTestSupport.h"
#include "imaging-toolkit/FingerNormalization.h"
#include "platform/testsupport.h"

namespace {

using finger_testing::fingerGrating;
using finger_testing::Grey;
using finger_testing::Result;
using finger_testing::segment;

struct Measure {
  double cx, cy, period, medianPeriod;
};

// numpy's measures of each image.
std::vector<Measure> measure(const std::vector<std::pair<const std::uint8_t*, std::pair<int, int>>>& imagesA) {
  const auto dir = std::filesystem::temp_directory_path() / ("imgtk_norm_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::ostringstream input;
  for (std::size_t i = 0; i < imagesA.size(); ++i) {
    const std::string path = (dir / std::to_string(i)).string();
    const auto [w, h] = imagesA[i].second;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(imagesA[i].first), std::streamsize(w) * h);
    input << w << ' ' << h << ' ' << path << '\n';
  }
  const std::vector<double> m = toolkit_testing::runPython(finger_testing::periodMeasureC, input.str());
  std::filesystem::remove_all(dir);
  std::vector<Measure> result;
  for (std::size_t i = 0; i + 3 < m.size(); i += 4) result.push_back({m[i], m[i + 1], m[i + 2], m[i + 3]});
  EXPECT_EQ(imagesA.size(), result.size());
  return result;
}

TEST(FingerNormalization, GratingsComeOutWithPeriod10) {
  SKIP_WITHOUT_NUMPY();
  constexpr int w = 256, h = 256;
  const double periods[] = {5.0, 8.0, 10.0, 12.5};
  std::vector<Result> outputs;
  std::vector<float> measured;
  std::vector<std::pair<const std::uint8_t*, std::pair<int, int>>> images;
  for (const double p : periods) {
    const Grey input = fingerGrating(w, h, p, 128, 128, 80, 100);
    float q = -1.0f, t = 0.0f;
    Nuvx::estimateRidgePeriod(12, input.pixels.data(), w, h, 0.65f, &q, &t, nullptr);
    measured.push_back(t);
    outputs.push_back(segment(input, 500.0f, 97, 3065));
    ASSERT_EQ(w, outputs.back().width);
    ASSERT_EQ(h, outputs.back().height);
    images.push_back({outputs.back().pixels.get(), {w, h}});
  }
  const auto m = measure(images);
  ASSERT_EQ(m.size(), std::size(periods));
  for (std::size_t i = 0; i < m.size(); ++i) {
    const double expected = 10.0 * periods[i] / measured[i];
    std::printf("period %.1f, analysed %.2f -> %.2f (scale's aim %.2f; centre %.1f, %.1f)\n", periods[i], measured[i],
                m[i].period, expected, m[i].cx, m[i].cy);
    // The scale is 10 / the analysis' period; the analysis reads short
    // periods long and long ones short, so only 8 and 10 land within 0.5 of 10.
    EXPECT_NEAR(expected, m[i].period, 0.4) << periods[i];
    if (periods[i] == 8.0 || periods[i] == 10.0) {
      EXPECT_NEAR(10.0, m[i].period, 0.5) << periods[i];
    }
    // The analysis' centre lies 6 pixels up and left of the blocks' middles.
    EXPECT_NEAR(128.0, m[i].cx, 8.0) << periods[i];
    EXPECT_NEAR(128.0, m[i].cy, 8.0) << periods[i];
  }
}

TEST(FingerNormalization, SlidesTowardsTheFinger) {
  SKIP_WITHOUT_NUMPY();
  // Period 8: scale 1.25, excess 64 pixels, ox = -32. A finger centred at
  // x 192 lies beyond half the excess: ox = -64, so it lands at
  // 192 x 1.25 - 64 = 176. At x 64 it lies beyond the other side: ox = 0,
  // it lands at 80. Rows stay centred.
  constexpr int w = 256, h = 256;
  const auto right = segment(fingerGrating(w, h, 8.0, 192, 128, 45, 90), 500.0f, 97, 3065);
  const auto left = segment(fingerGrating(w, h, 8.0, 64, 128, 45, 90), 500.0f, 97, 3065);
  const auto m = measure({{right.pixels.get(), {w, h}}, {left.pixels.get(), {w, h}}});
  ASSERT_EQ(2u, m.size());
  std::printf("right: centre %.1f, %.1f period %.2f; left: centre %.1f, %.1f period %.2f\n", m[0].cx, m[0].cy,
              m[0].period, m[1].cx, m[1].cy, m[1].period);
  EXPECT_NEAR(176.0, m[0].cx, 4.0);
  EXPECT_NEAR(80.0, m[1].cx, 4.0);
  EXPECT_NEAR(128.0, m[0].cy, 8.0);
  EXPECT_NEAR(10.0, m[0].period, 0.5);
  EXPECT_NEAR(10.0, m[1].period, 0.5);
}

TEST(FingerNormalization, LongPeriodsShrinkWithWhiteMargins) {
  // A period above 10 shrinks: margins of (W - trunc(W s)) >> 1 columns and
  // rows of 255 on both sides, no slide. A period of 20 is read below 16, not
  // as 16: a block's period is 32 / f, f the power-weighted mean radius of the
  // spectrum samples selected strictly between radii 2 and 7, so a block with
  // power there reads below 16; the grating's own radius, 1.6, is outside the
  // selection, which holds only its leakage (about 12.6 here).
  const Grey image = fingerGrating(256, 200, 20.0, 150, 110, 90, 80);
  float quality = -1.0f, period = 0.0f, centre[2];
  Nuvx::estimateRidgePeriod(12, image.pixels.data(), 256, 200, 0.65f, &quality, &period, centre);
  std::printf("period 20 read as %.3f\n", period);
  ASSERT_GT(period, 10.0f);
  ASSERT_LT(period, 16.0f);
  const float s = 10.0f / period;
  const int mx = (256 - int(256.0 * double(s))) >> 1, my = (200 - int(200.0 * double(s))) >> 1;
  ASSERT_GT(mx, 0);
  const auto out = segment(image, 500.0f, 97, 3065);
  ASSERT_EQ(256, out.width);
  auto at = [&](int xA, int yA) { return out.pixels[std::size_t(yA) * 256 + std::size_t(xA)]; };
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 256; ++x) {
      const bool margin = x < mx || x >= 256 - mx || y < my || y >= 200 - my;
      if (margin) {
        ASSERT_EQ(255, at(x, y)) << x << ", " << y;
      }
    }
  // Inside, the image is there (the background 230 at the scaled frame's corner).
  EXPECT_EQ(230, at(mx, my));
}

TEST(FingerNormalization, WithoutForegroundTheFrameStays) {
  // Flat, or smaller than one analysis window: period 10, scale 1.
  for (const auto& [w, h] : {std::pair{100, 80}, std::pair{20, 20}}) {
    Grey flat{w, h, std::vector<std::uint8_t>(std::size_t(w * h), 180)};
    if (w == 20)
      for (int i = 0; i < w * h; ++i) flat.pixels[std::size_t(i)] = std::uint8_t(i % 7 * 30);
    float quality = 5.0f, period = 0.0f;
    Nuvx::estimateRidgePeriod(12, flat.pixels.data(), w, h, 0.65f, &quality, &period, nullptr);
    EXPECT_FLOAT_EQ(10.0f, period);
    EXPECT_FLOAT_EQ(0.0f, quality);
    const auto out = segment(flat, 500.0f, 97, 3065);
    ASSERT_EQ(w, out.width);
    EXPECT_EQ(0, std::memcmp(out.pixels.get(), flat.pixels.data(), flat.pixels.size())) << w;
  }
}

TEST(FingerNormalization, ModesOfTheNormaliser) {
  const Grey image = fingerGrating(120, 100, 8.0, 60, 50, 45, 40);
  auto run = [&](int modeA, float fractionA, float& qA, float& tA) {
    std::uint8_t* out = nullptr;
    int w = 0, h = 0;
    const int count = Nuvx::normalizeFingerImage(100, image.pixels.data(), 120, &out, &w, &h, modeA, fractionA, &qA,
                                                 &tA, 12);
    Result r;
    r.pixels.reset(out);
    r.width = w;
    r.height = h;
    return std::pair{count, std::move(r)};
  };
  float q = -1.0f, t = 0.0f;
  // Mode 2: the size follows the scale 10 / measured period.
  auto [count2, scaled] = run(2, 0.65f, q, t);
  EXPECT_EQ(1, count2);
  EXPECT_EQ(int(120 * (10.0f / t)), scaled.width);
  // Mode 5: scale = the fraction, no estimate; 0.5 leaves margins of 30 and 25.
  q = -1.0f, t = 0.0f;
  auto [count5, half] = run(5, 0.5f, q, t);
  EXPECT_EQ(0, count5);
  EXPECT_EQ(0.0f, t);
  EXPECT_EQ(255, half.pixels[29]);
  EXPECT_EQ(255, half.pixels[24 * 120 + 60]);
  EXPECT_NE(255, half.pixels[50 * 120 + 60]);
  // Mode 7: target 4 counts as 6, 20 as 15: the scales differ.
  q = -1.0f, t = 4.0f;
  auto [count7, low] = run(7, 0.65f, q, t);
  float q2 = -1.0f, t2 = 20.0f;
  auto [count7b, high] = run(7, 0.65f, q2, t2);
  EXPECT_EQ(1, count7);
  float q3 = -1.0f, t3 = 6.0f;
  auto [count7c, six] = run(7, 0.65f, q3, t3);
  EXPECT_EQ(0, std::memcmp(low.pixels.get(), six.pixels.get(), 12000));
  EXPECT_NE(0, std::memcmp(low.pixels.get(), high.pixels.get(), 12000));
  // Out of range: slots untouched, 0.
  std::uint8_t marker = 0;
  std::uint8_t* out = &marker;
  int w = -3, h = -3;
  EXPECT_EQ(0, Nuvx::normalizeFingerImage(100, image.pixels.data(), 120, &out, &w, &h, 10, 0.5f, &q, &t, 12));
  EXPECT_EQ(&marker, out);
  EXPECT_EQ(-3, w);
}

std::filesystem::path printsDir() { return platform::testsupport::sampleData("fingerprint"); }

TEST(FingerNormalization, RealPrintsKeepTheirSizeAndGetPeriod10) {
  SKIP_WITHOUT_NUMPY();
  std::vector<const char*> names = {"nist_wsq_reference_v2/original/cmp00001.pgm",
                         "nist_wsq_reference_v2/original/cmp00007.pgm",
                         "nist_wsq_reference_v2/original/cmp00010.pgm",
                         "nist_wsq_reference_v2/original/cmp00015.pgm",
                         "nfiq2_sfinge/SFinGe_Test01.pgm",
                         "nfiq2_sfinge/SFinGe_Test02.pgm",
                         "nfiq2_sfinge/SFinGe_Test03.pgm",
                         "nfiq2_sfinge/SFinGe_Test04.pgm",
                         "nfiq2_sfinge/SFinGe_Test05.pgm",
                         "nist_an2k_samples/latent_pair_extracted/exemplar_rolled_L_middle_800x768.pgm"};
  // The normal suite takes three prints; IMGTK_ALL_PRINTS=1 takes all ten.
  const char* all = std::getenv("IMGTK_ALL_PRINTS");
  if (all == nullptr || std::string(all) != "1") names = {names[0], names[2], names[8]};
  SKIP_WITHOUT_SAMPLE_DATA(printsDir() / names[0]);
  std::vector<Grey> inputs;
  std::vector<Result> outputs;
  std::vector<std::pair<const std::uint8_t*, std::pair<int, int>>> images;
  for (const char* name : names) inputs.push_back(finger_testing::readGreyPgm(printsDir() / name));
  for (const Grey& in : inputs) {
    outputs.push_back(segment(in, 500.0f, 97, 3065));
    ASSERT_EQ(in.width, outputs.back().width);
    ASSERT_EQ(in.height, outputs.back().height);
  }
  for (std::size_t i = 0; i < inputs.size(); ++i) images.push_back({inputs[i].pixels.data(), {inputs[i].width, inputs[i].height}});
  for (std::size_t i = 0; i < inputs.size(); ++i)
    images.push_back({outputs[i].pixels.get(), {outputs[i].width, outputs[i].height}});
  const auto m = measure(images);
  ASSERT_EQ(2 * inputs.size(), m.size());
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const Measure& before = m[i];
    const Measure& after = m[i + inputs.size()];
    const double w2 = inputs[i].width / 2.0, h2 = inputs[i].height / 2.0;
    const double d0 = std::hypot(before.cx - w2, before.cy - h2), d1 = std::hypot(after.cx - w2, after.cy - h2);
    // The analysis' own foreground centre, before and after.
    float q = -1.0f, t = 0.0f, c0[2], c1[2];
    Nuvx::estimateRidgePeriod(12, inputs[i].pixels.data(), inputs[i].width, inputs[i].height, 0.65f, &q, &t, c0);
    Nuvx::estimateRidgePeriod(12, outputs[i].pixels.get(), inputs[i].width, inputs[i].height, 0.65f, &q, &t, c1);
    const double a0 = std::hypot(c0[0] - w2, c0[1] - h2), a1 = std::hypot(c1[0] - w2, c1[1] - h2);
    std::printf("%-75s %4d x %-4d median period %.2f -> %.2f; off-centre: numpy %.1f -> %.1f, analysis %.1f -> %.1f px\n",
                names[i], inputs[i].width, inputs[i].height, before.medianPeriod, after.medianPeriod, d0, d1, a0, a1);
    // The result is the input scaled by 10 / the analysis' period; where
    // the analysis and numpy agree on the input within 15 % (all but
    // cmp00015, read as 8.6 against numpy's 10.8) it lands within 1.5 of 10.
    float tq = -1.0f, tin = 0.0f;
    Nuvx::estimateRidgePeriod(12, inputs[i].pixels.data(), inputs[i].width, inputs[i].height, 0.65f, &tq, &tin, nullptr);
    EXPECT_NEAR(before.medianPeriod * 10.0 / tin, after.medianPeriod, 1.0) << names[i];
    if (std::fabs(tin - before.medianPeriod) < 0.15 * before.medianPeriod) {
      EXPECT_NEAR(10.0, after.medianPeriod, 1.5) << names[i];
    }
    EXPECT_LE(d1, d0 + 3.0) << names[i];
  }
}

TEST(FingerNormalization, ThreadsGiveTheSerialBytes) {
  // Eight different real prints when the shared data is there, else gratings.
  std::vector<Grey> inputs;
  const char* prints[] = {"nist_wsq_reference_v2/original/cmp00001.pgm", "nist_wsq_reference_v2/original/cmp00007.pgm",
                          "nist_wsq_reference_v2/original/cmp00010.pgm", "nist_wsq_reference_v2/original/cmp00015.pgm",
                          "nfiq2_sfinge/SFinGe_Test01.pgm",             "nfiq2_sfinge/SFinGe_Test02.pgm",
                          "nfiq2_sfinge/SFinGe_Test03.pgm",             "nfiq2_sfinge/SFinGe_Test04.pgm"};
  if (std::filesystem::exists(printsDir() / prints[0])) {
    for (const char* name : prints) inputs.push_back(finger_testing::readGreyPgm(printsDir() / name));
  } else {
    for (int i = 0; i < 8; ++i) inputs.push_back(fingerGrating(160 + 8 * i, 144, 6.0 + i, 80 + 4 * i, 72, 60, 60));
  }
  std::vector<Result> threaded(inputs.size());
  {
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < inputs.size(); ++i)
      threads.emplace_back([&, i] { threaded[i] = segment(inputs[i], 500.0f, 97, 3065); });
    for (auto& t : threads) t.join();
  }
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const auto serial = segment(inputs[i], 500.0f, 97, 3065);
    ASSERT_EQ(serial.width, threaded[i].width);
    EXPECT_EQ(0, std::memcmp(serial.pixels.get(), threaded[i].pixels.get(),
                             std::size_t(serial.width) * std::size_t(serial.height)))
        << i;
  }
}

}  // namespace

#include "imaging-toolkit/RidgePeriodFlattening.h"

namespace {

using Nuvx::ImageT;
using Nuvx::uchar;

TEST(RidgePeriodFlattening, GridFromHandMadeMaps) {
  // 5 x 3 blocks, step 12, a 100 x 60 image; orientation 0 (x increments
  // only), every block foreground with period byte 255 (15.94 pixels).
  ImageT<uchar> orientation(5, 3, uchar(0)), period(5, 3, uchar(255)), mask(5, 3, uchar(1));
  Nuvx::WarpMesh regular, displaced;
  int rx = -1, ry = -1;
  EXPECT_EQ(1, Nuvx::buildPeriodWarpGrid(orientation, period, mask, 12, 100, 60, 8.0f, &rx, &ry, regular, displaced));
  ASSERT_EQ(7, regular.x.width());
  ASSERT_EQ(5, regular.x.height());
  // The centre block (2, 1) in pixels: 2 x 12 + 6 + 6, 1 x 12 + 6 + 6.
  EXPECT_EQ(36, rx);
  EXPECT_EQ(24, ry);
  const float regularX[] = {0, 12, 24, 36, 48, 60, 99};
  for (int c = 0; c < 7; ++c) EXPECT_FLOAT_EQ(regularX[c], *regular.x.pixel(c, 2)) << c;
  EXPECT_FLOAT_EQ(59.0f, *regular.y.pixel(3, 4));
  // Each block moves the next by 8 - 15.9375 = -7.9375 away from the reference.
  const float displacedX[] = {0, 12 + 15.875f, 24 + 7.9375f, 36, 48 - 7.9375f, 60 - 15.875f, 99};
  for (int r = 1; r <= 3; ++r)
    for (int c = 0; c < 7; ++c) EXPECT_NEAR(displacedX[c], *displaced.x.pixel(c, r), 1e-4) << c << ", " << r;
  for (int i = 0; i < regular.y.count(); ++i) EXPECT_NEAR(regular.y.data()[i], displaced.y.data()[i], 1e-4);
  // Long pushes are held inside: period byte 16 (1 pixel), target 30.
  ImageT<uchar> shortPeriod(5, 3, uchar(16));
  rx = ry = -1;
  Nuvx::buildPeriodWarpGrid(orientation, shortPeriod, mask, 12, 100, 60, 30.0f, &rx, &ry, regular, displaced);
  EXPECT_FLOAT_EQ(77.0f, *displaced.x.pixel(4, 1));  // 48 + 29
  EXPECT_FLOAT_EQ(2.0f, *displaced.x.pixel(2, 1));   // 24 - 29 < 0: left node + 1
  EXPECT_FLOAT_EQ(98.0f, *displaced.x.pixel(5, 1));  // 60 + 58 > 99: 99 - (6 - 5)
  EXPECT_FLOAT_EQ(1.0f, *displaced.x.pixel(1, 1));  // 12 - 58 < 0: left node + 1
  // Background blocks do not move.
  ImageT<uchar> empty(5, 3, uchar(0));
  rx = ry = -1;
  Nuvx::buildPeriodWarpGrid(orientation, shortPeriod, empty, 12, 100, 60, 30.0f, &rx, &ry, regular, displaced);
  for (int i = 0; i < regular.x.count(); ++i) EXPECT_EQ(regular.x.data()[i], displaced.x.data()[i]);
}

TEST(RidgePeriodFlattening, TargetPeriodKeepsTheImage) {
  // Period 8 with target 8: increments near 0, the image nearly unchanged.
  const Grey image = fingerGrating(144, 120, 8.0, 72, 60, 90, 90);
  std::uint8_t* out = nullptr;
  int w = 0, h = 0, rx = -1, ry = -1;
  float q = -1.0f, t = 8.0f;
  Nuvx::WarpMesh regular, displaced;
  EXPECT_EQ(2, Nuvx::flattenRidgePeriod(image.pixels.data(), 144, 120, {&out, &w, &h}, {}, {}, {}, regular, displaced,
                                        &rx, &ry, 0.65f, &q, &t, 12));
  const std::unique_ptr<std::uint8_t[]> owned(out);
  ASSERT_EQ(144, w);
  ASSERT_EQ(120, h);
  EXPECT_NEAR(8.0f, t, 0.5f);
  for (int i = 0; i < regular.x.count(); ++i) {
    EXPECT_NEAR(regular.x.data()[i], displaced.x.data()[i], 1.5f) << i;
    EXPECT_NEAR(regular.y.data()[i], displaced.y.data()[i], 1.5f) << i;
  }
  double diff = 0;
  for (int i = 0; i < w * h; ++i) diff += std::abs(int(out[i]) - int(image.pixels[std::size_t(i)]));
  std::printf("flattened at the target: mean |difference| %.2f grey levels\n", diff / (w * h));
  EXPECT_LT(diff / (w * h), 25.0);
  // Modes 0 and 1 of the normaliser give an image of the frame's size.
  for (const int mode : {0, 1, 9}) {
    std::uint8_t* o = nullptr;
    int ow = 0, oh = 0;
    float mq = mode == 9 ? 1.0f : -1.0f, mt = 8.0f;
    EXPECT_EQ(mode == 9 ? 3 : 2,
              Nuvx::normalizeFingerImage(120, image.pixels.data(), 144, &o, &ow, &oh, mode, 0.65f, &mq, &mt, 12));
    EXPECT_EQ(144, ow);
    delete[] o;
  }
}

}  // namespace
