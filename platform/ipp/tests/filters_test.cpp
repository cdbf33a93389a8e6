// Window and kernel filters against numpy, and their window limits.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "platform/ipp/filters.h"
#include "pycheck.h"

namespace platform::ipp {
namespace {

using testing::PyCheck;
using testing::RandomBytes;
using testing::RandomFloats;

constexpr int kFiltersW = 37, kFiltersH = 26;

TEST(Filters, AgreesWithNumpy) {
  std::string reason;
  if (!PyCheck::Available(reason)) GTEST_SKIP() << reason;
  PyCheck check;
  std::vector<float> f = RandomFloats(80, kFiltersW * kFiltersH, -50, 50);
  std::vector<std::uint8_t> gray = RandomBytes(81, kFiltersW * kFiltersH), rgb = RandomBytes(82, kFiltersW * kFiltersH * 3);
  std::vector<std::int16_t> s16(kFiltersW * kFiltersH);
  for (std::size_t i = 0; i < s16.size(); ++i) s16[i] = static_cast<std::int16_t>(int(f[i] * 600));
  for (std::size_t i = 0; i < rgb.size(); i += 7) rgb[i] = rgb[i] / 32 * 32;  // repeated colours give ties
  check.Save("f", f, {kFiltersH, kFiltersW});
  check.Save("gray", gray, {kFiltersH, kFiltersW});
  check.Save("rgb", rgb, {kFiltersH, kFiltersW, 3});
  check.Save("s16", s16, {kFiltersH, kFiltersW});

  // Mask 7 x 4, anchor (2, 1): the interior where windows fit.
  const IppiSize mask{7, 4};
  const IppiPoint anchor{2, 1};
  const IppiRect interior{2, 1, kFiltersW - 6, kFiltersH - 3};
  const int w = interior.width, h = interior.height;
  std::vector<float> box(w * h);
  std::vector<std::uint8_t> box8(w * h), med8(w * h);
  std::vector<std::int16_t> med16(w * h);
  ASSERT_EQ(BoxMean(View<const float>{Packed<const float>(f.data(), kFiltersW, kFiltersH), interior}, Whole(Packed(box.data(), w, h)),
                    mask, anchor), kOk);
  ASSERT_EQ(BoxMean(View<const std::uint8_t>{Packed<const std::uint8_t>(gray.data(), kFiltersW, kFiltersH), interior},
                    Whole(Packed(box8.data(), w, h)), mask, anchor), kOk);
  ASSERT_EQ(Median(View<const std::uint8_t>{Packed<const std::uint8_t>(gray.data(), kFiltersW, kFiltersH), interior},
                   Whole(Packed(med8.data(), w, h)), mask, anchor), kOk);
  ASSERT_EQ(Median(View<const std::int16_t>{Packed<const std::int16_t>(s16.data(), kFiltersW, kFiltersH), interior},
                   Whole(Packed(med16.data(), w, h)), mask, anchor), kOk);
  check.Save("box", box, {h, w});
  check.Save("box8", box8, {h, w});
  check.Save("med8", med8, {h, w});
  check.Save("med16", med16, {h, w});

  std::vector<std::uint8_t> vm(rgb);
  const IppiRect inner{2, 2, kFiltersW - 4, kFiltersH - 4};
  ASSERT_EQ(VectorMedian5x5(View<const std::uint8_t>{Packed<const std::uint8_t>(rgb.data(), kFiltersW, kFiltersH, 3), inner},
                            View<std::uint8_t>{Packed(vm.data(), kFiltersW, kFiltersH, 3), inner}), kOk);
  check.Save("vmedian", vm, {kFiltersH, kFiltersW, 3});

  // A 5 x 3 kernel with anchor (1, 2) over a region; outside the region counts as 0.
  std::vector<float> kernel = RandomFloats(83, 15, -1, 1);
  check.Save("kernel", kernel, {3, 5});
  const IppiRect region{3, 2, 25, 19};
  std::vector<float> conv(25 * 19);
  ASSERT_EQ(Convolve(View<const float>{Packed<const float>(f.data(), kFiltersW, kFiltersH), region}, Whole(Packed(conv.data(), 25, 19)),
                     kernel.data(), {5, 3}, {1, 2}), kOk);
  check.Save("conv", conv, {19, 25});

  bool ok = false;
  std::string output = check.Run("check_filters.py", ok);
  EXPECT_TRUE(ok) << output;
  EXPECT_NE(output.find(" checks passed"), std::string::npos) << output;
}

// Box means of narrow and odd-width regions, one and three channels, against window sums taken directly.
TEST(Filters, BoxMeanAtEveryWidth) {
  constexpr int kMw = 5, kMh = 3;
  const IppiPoint anchor{2, 1};
  for (int channels : {1, 3}) {
    for (int w = 1; w <= 13; ++w) {
      const int iw = w + kMw - 1, ih = 6 + kMh - 1;
      std::vector<std::uint8_t> src = RandomBytes(90 + w, iw * ih * channels), out(w * 6 * channels, 0);
      View<const std::uint8_t> sv{Packed<const std::uint8_t>(src.data(), iw, ih, channels), {anchor.x, anchor.y, w, 6}};
      ASSERT_EQ(BoxMean(sv, Whole(Packed(out.data(), w, 6, channels)), {kMw, kMh}, anchor), kOk);
      for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < w; ++x) {
          for (int k = 0; k < channels; ++k) {
            int sum = 0;
            for (int j = 0; j < kMh; ++j)
              for (int i = 0; i < kMw; ++i) sum += src[((y + j) * iw + x + i) * channels + k];
            ASSERT_EQ(out[(y * w + x) * channels + k], std::nearbyint(sum / double(kMw * kMh)))
                << "width " << w << ", channels " << channels << " at " << x << "," << y << "," << k;
          }
        }
      }
    }
  }
}

TEST(Filters, WindowsMustFitTheImage) {
  std::vector<float> f(kFiltersW * kFiltersH, 1.0f), out(kFiltersW * kFiltersH, 42.0f);
  auto src = Packed<const float>(f.data(), kFiltersW, kFiltersH);
  auto dst = Packed(out.data(), kFiltersW, kFiltersH);
  struct Case {
    const char* name;
    IppiRect region;
    IppiSize mask;
    IppiPoint anchor;
    IppStatus expected;
  };
  const Case cases[] = {
      {"whole image, 3 x 3", {0, 0, kFiltersW, kFiltersH}, {3, 3}, {1, 1}, kErrRegion},
      {"one column too far right", {1, 1, kFiltersW - 1, kFiltersH - 2}, {3, 3}, {1, 1}, kErrRegion},
      {"one row too far up", {1, 0, kFiltersW - 2, kFiltersH - 2}, {3, 3}, {1, 1}, kErrRegion},
      {"exact interior", {1, 1, kFiltersW - 2, kFiltersH - 2}, {3, 3}, {1, 1}, kOk},
      {"anchor outside the mask", {1, 1, 5, 5}, {3, 3}, {3, 1}, kErrBadArgument},
      {"empty mask", {1, 1, 5, 5}, {0, 3}, {0, 0}, kErrSize},
      {"mask larger than the image", {0, 0, 1, 1}, {kFiltersW + 1, 1}, {0, 0}, kErrRegion},
  };
  for (const Case& c : cases) {
    std::fill(out.begin(), out.end(), 42.0f);
    View<float> d{dst, {0, 0, c.region.width, c.region.height}};
    EXPECT_EQ(BoxMean(View<const float>{src, c.region}, d, c.mask, c.anchor), c.expected) << c.name;
    if (c.expected != kOk) {
      EXPECT_EQ(std::count(out.begin(), out.end(), 42.0f), kFiltersW * kFiltersH) << c.name;
    }
  }
  std::vector<std::uint8_t> gray(kFiltersW * kFiltersH, 3), g2(kFiltersW * kFiltersH);
  EXPECT_EQ(VectorMedian5x5(Whole(Packed<const std::uint8_t>(gray.data(), kFiltersW, kFiltersH)), Whole(Packed(g2.data(), kFiltersW, kFiltersH))),
            kErrRegion);
  View<const std::uint8_t> inner{Packed<const std::uint8_t>(gray.data(), kFiltersW, kFiltersH), {2, 2, 5, 5}};
  EXPECT_EQ(VectorMedian5x5(inner, View<std::uint8_t>{Packed(g2.data(), kFiltersW, kFiltersH), {2, 2, 5, 5}}), kErrBadArgument);
  const float k = 1;
  EXPECT_EQ(Convolve(Whole(src), Whole(dst), nullptr, {1, 1}, {0, 0}), kErrNullPointer);
  EXPECT_EQ(Convolve(Whole(src), Whole(dst), &k, {1, 1}, {1, 0}), kErrBadArgument);
}

// Filtering a region of an image into the same image gives what filtering into another image gives.
TEST(Filters, InPlaceEqualsSeparateDestination) {
  constexpr int w = 19, h = 15;
  const IppiRect interior{2, 2, w - 4, h - 4};
  const IppiPoint anchor{2, 2};
  struct Case {
    const char* name;
    int channels;
    std::function<IppStatus(View<const std::uint8_t>, View<std::uint8_t>)> run;
  };
  const Case cases[] = {
      {"box", 1, [&](auto s, auto d) { return BoxMean(s, d, {5, 5}, anchor); }},
      {"box rgb", 3, [&](auto s, auto d) { return BoxMean(s, d, {5, 5}, anchor); }},
      {"median", 1, [&](auto s, auto d) { return Median(s, d, {5, 5}, anchor); }},
      {"vector median", 3, [&](auto s, auto d) { return VectorMedian5x5(s, d); }},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> image = RandomBytes(95, w * h * c.channels), separate = image;
    ASSERT_EQ(c.run(View<const std::uint8_t>{Packed<const std::uint8_t>(image.data(), w, h, c.channels), interior},
                    View<std::uint8_t>{Packed(separate.data(), w, h, c.channels), interior}),
              kOk)
        << c.name;
    ASSERT_EQ(c.run(View<const std::uint8_t>{Packed<const std::uint8_t>(image.data(), w, h, c.channels), interior},
                    View<std::uint8_t>{Packed(image.data(), w, h, c.channels), interior}),
              kOk)
        << c.name;
    EXPECT_EQ(image, separate) << c.name;
  }
  std::vector<float> f = RandomFloats(96, w * h, -5, 5), separate = f;
  ASSERT_EQ(BoxMean(View<const float>{Packed<const float>(f.data(), w, h), interior},
                    View<float>{Packed(separate.data(), w, h), interior}, {5, 5}, anchor),
            kOk);
  ASSERT_EQ(BoxMean(View<const float>{Packed<const float>(f.data(), w, h), interior},
                    View<float>{Packed(f.data(), w, h), interior}, {5, 5}, anchor),
            kOk);
  EXPECT_EQ(f, separate);
}

}  // namespace
}  // namespace platform::ipp
