// Tone curves, the analysis entry, the input image utilities and the image
// extractor's preparation, checks and header.
#include <gtest/gtest.h>

#include "ArcRidges.h"

#include <cstring>
#include <vector>

#include "finger6/extract/ImageAnalysis.h"
#include "finger6/extract/ImageExtractor.h"
#include "finger6/extract/InputImage.h"
#include "finger6/extract/TemplateDecoder.h"
#include "finger6/extract/ToneCurve.h"
#include "platform/common/CrtRandom.h"

namespace finger6 {
namespace {

struct DibSpec {
  std::int32_t width = 64, height = 64;  // height > 0: rows bottom-up
  std::int32_t ppm = 13779;               // 349 dpi
  std::uint16_t bits = 8;
  std::uint32_t headerSize = 40;
  bool invertedPalette = false;
};

void Put32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = std::uint8_t(v >> (8 * i));
}

// rows[y] is the picture's row y from the top.
std::vector<std::uint8_t> MakeDib(const DibSpec& s, const std::vector<std::uint8_t>& picture) {
  const std::int32_t rows = s.height < 0 ? -s.height : s.height;
  const std::int32_t stride = (s.width + 3) / 4 * 4;
  std::vector<std::uint8_t> dib(1064 + std::size_t(stride) * rows, 0);
  Put32(&dib[0], s.headerSize);
  Put32(&dib[4], std::uint32_t(s.width));
  Put32(&dib[8], std::uint32_t(s.height));
  dib[12] = 1;
  dib[14] = std::uint8_t(s.bits);
  Put32(&dib[24], std::uint32_t(s.ppm));
  Put32(&dib[28], std::uint32_t(s.ppm));
  for (int i = 0; i < 256; ++i) {
    const std::uint8_t v = std::uint8_t(s.invertedPalette ? 255 - i : i);
    dib[40 + 4 * i] = dib[41 + 4 * i] = dib[42 + 4 * i] = v;
  }
  for (int y = 0; y < rows; ++y) {
    const int stored = s.height > 0 ? rows - 1 - y : y;
    std::memcpy(&dib[1064 + std::size_t(stored) * stride], &picture[std::size_t(y) * s.width], std::size_t(s.width));
  }
  return dib;
}

// Ridges of the given period across the picture, values 40..215.
std::vector<std::uint8_t> Stripes(int w, int h, int period = 8) {
  std::vector<std::uint8_t> p(std::size_t(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) p[std::size_t(y) * w + x] = std::uint8_t((x + y) % period < period / 2 ? 40 : 215);
  return p;
}

TEST(Finger6ToneCurve, PartExamples) {
  const CurvePoint points[] = {{9, 0}, {60, 90}, {255, 255}};
  EXPECT_EQ(LagrangeValue(points, 9), 0);
  EXPECT_EQ(LagrangeValue(points, 60), 90);
  EXPECT_EQ(LagrangeValue(points, 255), 255);
  ToneCurve t;
  t.low = 6;
  t.high = 250;
  t.StretchCurve();
  EXPECT_EQ(t.tableA[6], 0);
  EXPECT_EQ(t.tableA[7], 1);
  EXPECT_EQ(t.tableA[250], 255);
  EXPECT_EQ(t.tableA[255], 255);
  t.FillCurve(0);
  t.tableA[200] = 5000;
  EXPECT_EQ(t.UpperPercentile(2), 200);
  EXPECT_EQ(t.total, 5000);
  t.tableA[0] = 100000;
  EXPECT_EQ(t.LowPermille(6), 0);
  EXPECT_EQ(t.HighPermille(9), 200);
  const std::int32_t seq[] = {0, 0, 3, 0, 0};
  std::int32_t out[5];
  BoxSmooth(1, out, seq, 4);
  EXPECT_EQ(std::vector<std::int32_t>(out, out + 5), (std::vector<std::int32_t>{0, 1, 1, 1, 0}));
  const std::int32_t negative[] = {0, -3, 0};
  BoxSmooth(1, out, negative, 2);
  EXPECT_EQ(out[1], -1);
  EXPECT_EQ(LogTable(1), 0);
  EXPECT_EQ(LogTable(2), 256);
  EXPECT_EQ(LogTable(16), 1025);
  EXPECT_EQ(LogTable(255), 2048);
  t.SymmetricCurveFromPoints(points);
  EXPECT_EQ(t.tableA[255 - 60], 255 - 90);
  t.AngleCurveFromPoints(std::vector<CurvePoint>{{0, 0}, {90, 90}});
  EXPECT_EQ(t.angleTable[90 + 45], 45);
  EXPECT_EQ(t.angleTable[90 - 45], -45);
}

// An analysis request of kind F over a copy of the pixels, checksum filled.
struct Request {
  std::vector<std::uint8_t> pixels;
  AnalysisRequest r;
  Request(int w, int h, std::uint8_t kind = 'F', std::vector<std::uint8_t> p = {}) {
    pixels = p.empty() ? Stripes(w, h) : std::move(p);
    r.kind = kind;
    r.width = std::uint16_t(w);
    r.height = std::uint16_t(h);
    r.pixels = pixels.data();
    r.checksum = ImageChecksum(pixels.data(), std::int64_t(w) * h);
  }
};

TEST(Finger6Analysis, SizesKindsAndChecksum) {
  Codex codex;
  struct Case {
    int w, h;
    std::uint8_t kind;
    std::int32_t code;
    int workW, workH;
  };
  const Case cases[] = {{1026, 200, 'F', 0, 1024, 200}, {1030, 200, 'F', -2, 0, 0}, {64, 63, 'F', -3, 0, 0},
                        {3000, 64, 'P', 0, 3000, 64},   {3004, 64, 'S', -2, 0, 0}, {30, 30, 'T', 0, 0, 0},
                        {65, 66, 'A', 0, 64, 64},       {64, 64, 'X', -6, 0, 0}};
  for (const Case& c : cases) {
    Request q(c.w, c.h, c.kind);
    q.r.resolutionA = 500;
    q.r.resolutionB = 350;
    EXPECT_EQ(AnalyseImage(codex, q.r, nullptr, 0, 0), c.code) << c.w << "x" << c.h << " " << c.kind;
    if (c.code == 0 && c.kind != 'T' && c.kind != 'A') {
      EXPECT_EQ(codex.level(0).width, c.workW);
      EXPECT_EQ(codex.level(0).height, c.workH);
      EXPECT_EQ(q.r.resolutionB, 500);
      EXPECT_NE(codex.FindWorkBuffer(0, WorkKey::WorkImage), nullptr);
    }
    if (c.code != 0) {
      EXPECT_EQ(codex.FindWorkBuffer(0, WorkKey::WorkImage), nullptr) << "freed after a failure";
    }
    if (c.kind == 'X') {
      EXPECT_EQ(q.r.resolutionB, 350) << "request not rewritten";
    }
  }
  // Kind T: resolution B 140, grey values kept (140/350 scaling of 30 -> 12).
  Request t(300, 300, 'T');
  t.r.resolutionA = 350;
  ASSERT_EQ(AnalyseImage(codex, t.r, nullptr, 0, 0), 0);
  EXPECT_EQ(t.r.resolutionB, 140);
  EXPECT_EQ(codex.level(0).width, 120);
  // A wrong checksum: -9; template size 3 -> 17, 8 -> 9.
  Request bad(128, 128);
  bad.r.checksum ^= 1;
  bad.r.templateSize = 8;
  EXPECT_EQ(AnalyseImage(codex, bad.r, nullptr, 0, 0), -9);
  EXPECT_EQ(bad.r.templateSize, 9);
  bad.r.templateSize = 3;
  bad.r.checksum ^= 1;
  EXPECT_EQ(AnalyseImage(codex, bad.r, nullptr, 0, 0), 0);
  EXPECT_EQ(bad.r.templateSize, 17);
}

TEST(Finger6Analysis, CopyAndContrast) {
  Codex codex;
  // 500 x 500 of kind F at 500/350: copied, then stretched (the smoothed
  // histogram's 6 and 9 permille points sit just inside 40 and 215).
  Request q(500, 500);
  q.r.resolutionA = 500;
  ASSERT_EQ(AnalyseImage(codex, q.r, nullptr, 0, 0), 0);
  const std::uint8_t* work = codex.FindWorkBuffer(0, WorkKey::WorkImage);
  EXPECT_EQ(codex.level(0).width, 500);
  EXPECT_LE(work[0], 10);
  EXPECT_GE(work[4], 245);
  EXPECT_EQ(codex.tone.tableA[40], work[0]);
  EXPECT_FLOAT_EQ(codex.floatFactor, 0.95F);
  // A span under 17 grey levels: identity, factor 1.
  std::vector<std::uint8_t> narrow(128 * 128);
  for (std::size_t i = 0; i < narrow.size(); ++i) narrow[i] = std::uint8_t(100 + i % 10);
  Request n(128, 128, 'F', narrow);
  n.r.resolutionA = 500;
  ASSERT_EQ(AnalyseImage(codex, n.r, nullptr, 0, 0), 0);
  EXPECT_EQ(codex.FindWorkBuffer(0, WorkKey::WorkImage)[3], 103);
  EXPECT_FLOAT_EQ(codex.floatFactor, 1.0F);
  // Kind A scaled 2:1 with a rotation: outside points get the noise fill
  // (238 + seed >> 12), the same on every run of a Codex.
  Request a(128, 128, 'A');
  a.r.resolutionA = 250;
  a.r.resolutionB = 500;
  a.r.rotation = 30;
  ASSERT_EQ(AnalyseImage(codex, a.r, nullptr, 0, 0), 0);
  std::vector<std::uint8_t> first(codex.FindWorkBuffer(0, WorkKey::WorkImage),
                                  codex.FindWorkBuffer(0, WorkKey::WorkImage) + codex.level(0).pixels);
  EXPECT_GE(first[0], 238);
  ASSERT_EQ(AnalyseImage(codex, a.r, nullptr, 0, 0), 0);
  EXPECT_EQ(std::vector<std::uint8_t>(codex.FindWorkBuffer(0, WorkKey::WorkImage),
                                      codex.FindWorkBuffer(0, WorkKey::WorkImage) + codex.level(0).pixels),
            first);
}

TEST(Finger6InputImage, Utilities) {
  std::vector<std::uint8_t> img(8 * 3);
  for (std::size_t i = 0; i < img.size(); ++i) img[i] = std::uint8_t(i);
  std::vector<std::uint8_t> out(img.size());
  FlipRows(img.data(), out.data(), 8, 3);
  EXPECT_EQ(out[0], 16);
  EXPECT_EQ(out[16], 0);
  EXPECT_FALSE(CropImage(img.data(), 8, 3, 0, 0, 10, 1, out.data()));
  EXPECT_FALSE(CropImage(img.data(), 8, 3, 0, 0, 6, 1, out.data()));
  EXPECT_FALSE(CropImage(img.data(), 8, 3, 6, 0, 4, 1, out.data()));
  ASSERT_TRUE(CropImage(img.data(), 8, 3, 4, 1, 4, 2, out.data()));
  EXPECT_EQ(out[0], 12);
  EXPECT_EQ(out[4], 20);
  // Scale 1: the same image but the last column, which repeats the row's last pixel.
  std::vector<std::uint8_t> ramp(12 * 4);
  for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = std::uint8_t(i * 5);
  std::vector<std::uint8_t> scaled(ramp.size());
  std::int32_t nw = 0, nh = 0;
  ResizeBilinear(12, 4, ramp.data(), 1.0F, 1.0F, nw, nh, scaled.data());
  EXPECT_EQ(nw, 12);
  EXPECT_EQ(nh, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 11; ++x) EXPECT_EQ(scaled[y * 12 + x], ramp[y * 12 + x]) << x << "," << y;
  EXPECT_EQ(scaled[12 + 11], ramp[12 + 11]);
  // Half size: a 2 x 2 average at even positions is the top-left pixel.
  ResizeBilinear(12, 4, ramp.data(), 0.5F, 0.5F, nw, nh, scaled.data());
  EXPECT_EQ(nw, 4);
  EXPECT_EQ(nh, 2);
  EXPECT_EQ(scaled[1], ramp[2]);
  EXPECT_EQ(scaled[4 + 1], ramp[2 * 12 + 2]);
}

TEST(Finger6InputImage, FingerRegion) {
  std::int32_t x0, x1, y0, y1;
  std::vector<std::uint8_t> flat(200 * 160, 128);
  ASSERT_TRUE(FindFingerRegion(flat.data(), 200, 160, x0, x1, y0, y1));
  EXPECT_EQ(x1 - x0, 0);
  EXPECT_EQ(y1 - y0, 0);
  EXPECT_FALSE(FindFingerRegion(nullptr, 200, 160, x0, x1, y0, y1));
  // A ridged patch (x 60..139, y 40..119) on a flat ground.
  std::vector<std::uint8_t> patch = flat;
  for (int y = 40; y < 120; ++y)
    for (int x = 60; x < 140; ++x) patch[y * 200 + x] = std::uint8_t(x % 8 < 4 ? 30 : 220);
  ASSERT_TRUE(FindFingerRegion(patch.data(), 200, 160, x0, x1, y0, y1));
  EXPECT_LE(x0, 60);
  EXPECT_GE(x1, 136);
  EXPECT_LE(y0, 40);
  EXPECT_GE(y1, 116);
  EXPECT_GT(x0, 0);
  EXPECT_LT(x1, 200);
  EXPECT_EQ((x1 - x0) % 4, 0);
  EXPECT_EQ((y1 - y0) % 4, 0);
}

TEST(Finger6Extractor, RefusedImages) {
  ImageExtractor ex;
  std::vector<std::uint8_t> out(kTemplateHeaderBytes + kMaxBodyBytes, 0xEE);
  auto run = [&](const std::vector<std::uint8_t>& dib) {
    const ExtractImage image{1, dib.data()};
    TemplateSlot slot{0, out.data()};
    return ex.Run(1, &image, &slot, 1024, 1024);
  };
  const auto stripes = test::ArcRidges(200, 200);
  struct Case {
    const char* what;
    DibSpec spec;
    std::int32_t code;
  };
  const Case cases[] = {
      {"99 dpi", {200, 200, 3898}, -214},      {"1001 dpi", {200, 200, 39410}, -214},
      {"24-bit", {200, 200, 13779, 24}, -210}, {"header size 52", {200, 200, 13779, 8, 52}, -210},
      {"height 0", {200, 0}, -210},            {"349 dpi", {200, 200, 13779}, 0},
      {"one row at 100 dpi", {200, 1, 3940}, -210}, {"one row at 500 dpi", {200, -1, 19685}, -210},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> picture(std::size_t(c.spec.width) * (c.spec.height ? std::abs(c.spec.height) : 1), 90);
    if (c.spec.height == 200) picture = stripes;
    EXPECT_EQ(run(MakeDib(c.spec, picture)), c.code) << c.what;
  }
  // 350 dpi with 1025 rows: refused before a pixel is read.
  std::vector<std::uint8_t> tall(1064 + 200 * 4, 0);  // header, palette and 4 rows only
  const auto header = MakeDib({200, 1025, 13780}, std::vector<std::uint8_t>(200 * 1025, 1));
  std::memcpy(tall.data(), header.data(), tall.size());
  EXPECT_EQ(run(tall), -212);
  std::vector<std::uint8_t> compressed = MakeDib({200, 200}, stripes);
  compressed[16] = 1;
  EXPECT_EQ(run(compressed), -210);
  std::vector<std::uint8_t> colours = MakeDib({200, 200}, stripes);
  colours[32] = 16;
  EXPECT_EQ(run(colours), -210);
  TemplateSlot noBuffer{0, nullptr};
  const auto ok = MakeDib({200, 200}, stripes);
  const ExtractImage image{1, ok.data()};
  EXPECT_EQ(ex.Run(1, &image, &noBuffer, 1024, 1024), -220);
  EXPECT_EQ(ex.Run(0, &image, &noBuffer, 1024, 1024), -202);
  EXPECT_EQ(ex.Run(1, nullptr, &noBuffer, 1024, 1024), -220);
}

TEST(Finger6Extractor, PreparationAndHeader) {
  ImageExtractor ex;
  CropBox box;
  // 1400 x 1400 at 700 dpi -> 700 x 700.
  const auto big = MakeDib({1400, -1400, 27560}, Stripes(1400, 1400));
  ASSERT_EQ(ex.PrepareImage(big.data(), 800, 800, box), 0);
  EXPECT_EQ(ex.width(), 700);
  EXPECT_EQ(ex.height(), -700);
  // 500 ppi of the DIB formatter counts as 499 dpi: 200 * 350 / 499.
  const auto f500 = MakeDib({200, -200, 19685}, test::ArcRidges(200, 200));
  ASSERT_EQ(ex.PrepareImage(f500.data(), 800, 800, box), 0);
  EXPECT_EQ(ex.width(), 140);
  EXPECT_EQ(ex.height(), -140);
  EXPECT_EQ(ex.codex().width500, 200);
  // A bottom-up DIB arrives top-down: its first prepared row is the picture's top.
  // (The marker row stays within the stripes' grey range, so the finger
  // region, found by local contrast, is the whole image.)
  std::vector<std::uint8_t> picture = Stripes(64, 64);
  for (int x = 0; x < 64; ++x) picture[x] = 100;
  const auto up = MakeDib({64, 64, 13779}, picture);
  ASSERT_EQ(ex.PrepareImage(up.data(), 800, 800, box), 0);
  EXPECT_EQ(ex.height(), -64);
  EXPECT_EQ(ex.current()[0], 100);
  EXPECT_EQ(ex.current()[64], picture[64]);
  // An inverted palette inverts the work image, not the caller's DIB.
  auto inverted = MakeDib({64, -64, 13779, 8, 40, true}, picture);
  const auto before = inverted;
  ASSERT_EQ(ex.PrepareImage(inverted.data(), 800, 800, box), 0);
  EXPECT_EQ(inverted, before);
  EXPECT_EQ(ex.current()[0], 255 - 100);
  EXPECT_EQ(ex.current()[65], 255 - picture[65]);
  // Width 62 counts its two padding bytes as pixels.
  // Cropping off for a flat image (it has no finger region): a run takes
  // its crop flag before it checks the count.
  const ExtractImage none{1, nullptr};
  TemplateSlot noSlot{0, nullptr};
  ASSERT_EQ(ex.ExtractImages(0, &none, &noSlot, false, 0, 0, 0, 0, nullptr, &box), -202);
  const auto padded = MakeDib({62, -64, 13779}, std::vector<std::uint8_t>(62 * 64, 50));
  ASSERT_EQ(ex.PrepareImage(padded.data(), 800, 800, box), 0);
  EXPECT_EQ(ex.width(), 64);
  // The header in front of the packed body agrees with the body.
  std::vector<std::uint8_t> out(kTemplateHeaderBytes + kMaxBodyBytes, 0xEE);
  const ExtractImage image{7, f500.data()};
  TemplateSlot slot{0, out.data()};
  ASSERT_EQ(ex.Run(1, &image, &slot, 1024, 1024), 0);
  const std::uint32_t total = out[0] | out[1] << 8 | out[2] << 16 | std::uint32_t(out[3]) << 24;
  const std::span<const std::uint8_t> body(out.data() + kTemplateHeaderBytes, total - kTemplateHeaderBytes);
  DecodedTemplate decoded(kMatcherMinutiae);
  std::vector<std::uint8_t> mask(1 << 16);
  ASSERT_EQ(DecodeTemplateBodyAll(decoded, mask, body, 0), 0);
  EXPECT_EQ(decoded.totalLength + kTemplateHeaderBytes, total);
  EXPECT_EQ(out[4], 1);
  for (int i : {5, 6, 7, 8, 9, 10, 15, 16, 17, 18, 19, 20}) EXPECT_EQ(out[std::size_t(i)], 0) << i;
  EXPECT_EQ(out[11] | out[12] << 8, int(decoded.minutiaCount));
  EXPECT_EQ(out[14], decoded.quality);
  EXPECT_EQ(slot.fingerPosition, 7U);
  EXPECT_EQ(ex.codex().FindWorkBuffer(0, WorkKey::WorkImage), nullptr) << "reset after the image";
}

TEST(Finger6Extractor, CropToFinger) {
  ImageExtractor ex;
  std::vector<std::uint8_t> picture(400 * 300, 128);
  const std::vector<std::uint8_t> ridges = test::ArcRidges(140, 120);
  for (int y = 100; y < 220; ++y)
    for (int x = 120; x < 260; ++x) picture[y * 400 + x] = ridges[std::size_t(y - 100) * 140 + std::size_t(x - 120)];
  const auto dib = MakeDib({400, -300, 13779}, picture);
  std::vector<std::uint8_t> out(kTemplateHeaderBytes + kMaxBodyBytes);
  const ExtractImage image{1, dib.data()};
  TemplateSlot slot{0, out.data()};
  CropBox box;
  ASSERT_EQ(ex.ExtractImages(1, &image, &slot, true, 0, 0, 0, 0, nullptr, &box), 0);
  EXPECT_LE(box.x0, 120);
  EXPECT_GE(box.x1, 256);
  EXPECT_LT(box.x1 - box.x0, 400);
  EXPECT_EQ(ex.width(), box.x1 - box.x0);
  EXPECT_EQ(-ex.height(), box.y1 - box.y0);
  // A maximum crop width of 100 keeps the middle of the box (whose stripes
  // alone then rate as no print).
  EXPECT_EQ(ex.ExtractImages(1, &image, &slot, true, 0, 0, 100, 0, nullptr, &box), -216);
  EXPECT_EQ(box.x1 - box.x0, 100);
}

// A flat image has an empty finger region: with cropping the window comes
// out empty (-216); without it the chain runs and rates the image as no
// print (-216 as well).
TEST(Finger6Extractor, FlatImageWithAndWithoutCropping) {
  for (const std::uint8_t grey : {0, 128, 255}) {
    ImageExtractor ex;
    const std::vector<std::uint8_t> picture(300 * 300, grey);
    const auto dib = MakeDib({300, -300, 13779}, picture);
    std::vector<std::uint8_t> out(kTemplateHeaderBytes + kMaxBodyBytes);
    const ExtractImage image{1, dib.data()};
    TemplateSlot slot{0, out.data()};
    CropBox box;
    EXPECT_EQ(ex.ExtractImages(1, &image, &slot, true, 0, 0, 0, 0, nullptr, &box), -216) << int(grey);
    EXPECT_EQ(ex.Run(1, &image, &slot, 1024, 1024), -216) << int(grey);
  }
}

TEST(Finger6Extractor, DitherGenerator) {
  platform::CrtRandom r(1101);
  EXPECT_EQ(r.next(), 3634);
  EXPECT_EQ(r.next(), 12466);
  EXPECT_EQ(r.next(), 28891);
  std::vector<std::uint8_t> img(100, 200);
  img[0] = 10;
  DitherDominantGrey(img.data(), 10, 10);
  EXPECT_EQ(img[0], 10);
  EXPECT_EQ(img[1], 199);
  EXPECT_EQ(img[2], 201);
  EXPECT_EQ(img[3], 196);
  auto again = std::vector<std::uint8_t>(100, 200);
  again[0] = 10;
  DitherDominantGrey(again.data(), 10, 10);
  EXPECT_EQ(again, img) << "seeded per dither";
  std::vector<std::uint8_t> half(100, 0);
  for (int i = 0; i < 50; ++i) half[i] = 9;
  const auto kept = half;
  DitherDominantGrey(half.data(), 10, 10);
  EXPECT_EQ(half, kept) << "exactly half is not dominant";
}

TEST(Finger6Extractor, ImageLists) {
  ImageExtractor ex;
  const auto good = MakeDib({200, -200, 13779}, test::ArcRidges(200, 200));
  const auto bad = MakeDib({200, -200, 13779, 24}, Stripes(200, 200));
  std::vector<std::vector<std::uint8_t>> outs(3, std::vector<std::uint8_t>(kTemplateHeaderBytes + kMaxBodyBytes, 0xEE));
  const ExtractImage images[3] = {{3, good.data()}, {4, bad.data()}, {5, good.data()}};
  TemplateSlot slots[3] = {{0, outs[0].data()}, {0, outs[1].data()}, {0, outs[2].data()}};
  // The second image fails: the first template is written, the third slot untouched.
  EXPECT_EQ(ex.ExtractImages(3, images, slots, false, 0, 0, 0, 0, nullptr, nullptr), -210);
  EXPECT_GE(outs[0][0] | outs[0][1] << 8, kTemplateHeaderBytes + 67);
  EXPECT_EQ(slots[0].fingerPosition, 3U);
  EXPECT_EQ(outs[1][0], 0xEE);
  EXPECT_EQ(outs[2][0], 0xEE);
  EXPECT_EQ(slots[2].fingerPosition, 0U);
  // Full extraction off: only the first image is analysed, no template, and
  // the Codex keeps its work image for the caller.
  ex.codex().fullExtraction = 0;
  std::vector<std::uint8_t> fresh(kTemplateHeaderBytes + kMaxBodyBytes, 0xEE);
  TemplateSlot slot{0, fresh.data()};
  const ExtractImage pair[2] = {{1, good.data()}, {2, bad.data()}};
  TemplateSlot two[2] = {slot, slot};
  EXPECT_EQ(ex.ExtractImages(2, pair, two, false, 0, 0, 0, 0, nullptr, nullptr), 0);
  EXPECT_EQ(fresh[0], 0xEE);
  EXPECT_NE(ex.codex().FindWorkBuffer(0, WorkKey::WorkImage), nullptr);
  EXPECT_EQ(ex.codex().level(0).width, 200);
}

}  // namespace
}  // namespace finger6
