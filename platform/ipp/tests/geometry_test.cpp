// Resize, warps, rotation and remap against scipy/numpy, exactness and refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/ipp/geometry.h"
#include "pycheck.h"

namespace platform::ipp {
namespace {

using testing::PyCheck;
using testing::RandomBytes;
using testing::RandomFloats;

constexpr int kGeometryW = 41, kGeometryH = 29;
const IppiRect kRegion{4, 3, 30, 22};  // the source region every case reads

TEST(Geometry, AgreesWithScipy) {
  std::string reason;
  if (!PyCheck::Available(reason)) GTEST_SKIP() << reason;
  PyCheck check;
  std::vector<std::uint8_t> gray = RandomBytes(41, kGeometryW * kGeometryH), rgb = RandomBytes(42, kGeometryW * kGeometryH * 3);
  std::vector<float> f = RandomFloats(43, kGeometryW * kGeometryH, -10, 10);
  check.Save("gray", gray, {kGeometryH, kGeometryW});
  check.Save("rgb", rgb, {kGeometryH, kGeometryW, 3});
  check.Save("f", f, {kGeometryH, kGeometryW});
  View<const std::uint8_t> gv{Packed<const std::uint8_t>(gray.data(), kGeometryW, kGeometryH), kRegion};
  View<const std::uint8_t> cv{Packed<const std::uint8_t>(rgb.data(), kGeometryW, kGeometryH, 3), kRegion};
  View<const float> fv{Packed<const float>(f.data(), kGeometryW, kGeometryH), kRegion};

  // Remap with source points spread over the region, a few beyond it.
  constexpr int kMw = 25, kMh = 17;
  std::vector<float> xm = RandomFloats(44, kMw * kMh, 2.0f, 35.0f), ym = RandomFloats(45, kMw * kMh, 1.5f, 25.8f);
  check.Save("xmap", xm, {kMh, kMw});
  check.Save("ymap", ym, {kMh, kMw});
  auto xv = Whole(Packed<const float>(xm.data(), kMw, kMh));
  auto yv = Whole(Packed<const float>(ym.data(), kMw, kMh));
  for (Interpolation in : {kNearest, kLinear, kCubic}) {
    std::vector<std::uint8_t> g(kMw * kMh, 7), c(kMw * kMh * 3, 7);
    std::vector<float> o(kMw * kMh, 7);
    ASSERT_EQ(Remap(gv, xv, yv, Whole(Packed(g.data(), kMw, kMh)), in), kOk);
    ASSERT_EQ(Remap(cv, xv, yv, Whole(Packed(c.data(), kMw, kMh, 3)), in), kOk);
    ASSERT_EQ(Remap(fv, xv, yv, Whole(Packed(o.data(), kMw, kMh)), in), kOk);
    std::string n = std::to_string(in);
    check.Save("remap_gray_" + n, g, {kMh, kMw});
    check.Save("remap_rgb_" + n, c, {kMh, kMw, 3});
    check.Save("remap_f_" + n, o, {kMh, kMw});
  }

  // Resize of the region, up and down, every interpolation.
  struct Scale {
    const char* name;
    int w, h;
    Interpolation in;
  };
  const Scale scales[] = {{"up_linear", 45, 33, kLinear}, {"up_cubic", 45, 33, kCubic},
                          {"down_nearest", 13, 9, kNearest}, {"down_cubic", 13, 9, kCubic},
                          {"down_super", 13, 9, kSuper},  {"third_super", 10, 7, kSuper}};
  for (const Scale& s : scales) {
    double fx = double(s.w) / kRegion.width, fy = double(s.h) / kRegion.height;
    std::vector<std::uint8_t> c(s.w * s.h * 3);
    std::vector<float> o(s.w * s.h);
    ASSERT_EQ(Resize(cv, Whole(Packed(c.data(), s.w, s.h, 3)), fx, fy, s.in), kOk) << s.name;
    ASSERT_EQ(Resize(fv, Whole(Packed(o.data(), s.w, s.h)), fx, fy, s.in), kOk) << s.name;
    check.Save(std::string("resize_rgb_") + s.name, c, {s.h, s.w, 3});
    check.Save(std::string("resize_f_") + s.name, o, {s.h, s.w});
  }

  // A 30 degree linear rotation about a point inside the region, into a region of a larger image.
  std::vector<float> rot(50 * 40, -99.0f);
  ASSERT_EQ(Rotate(fv, View<float>{Packed(rot.data(), 50, 40), {2, 2, 44, 34}}, 30, 17.5, 12.25, kLinear), kOk);
  check.Save("rotate30", rot, {40, 50});

  // Cubic turns by 7.5 degrees about a point inside the region, into a region of a wider image: whole
  // groups of interior pixels, groups wholly outside, and groups that mix both or reach the region's border.
  std::vector<std::uint8_t> grayTurn(70 * 50, 7), rgbTurn(70 * 50 * 3, 7);
  std::vector<float> fTurn(70 * 50, -99.0f);
  const IppiRect turnRegion{3, 2, 64, 44};
  ASSERT_EQ(Rotate(gv, View<std::uint8_t>{Packed(grayTurn.data(), 70, 50), turnRegion}, 7.5, 18.25, 13.5, kCubic), kOk);
  ASSERT_EQ(Rotate(cv, View<std::uint8_t>{Packed(rgbTurn.data(), 70, 50, 3), turnRegion}, 7.5, 18.25, 13.5, kCubic),
            kOk);
  ASSERT_EQ(Rotate(fv, View<float>{Packed(fTurn.data(), 70, 50), turnRegion}, 7.5, 18.25, 13.5, kCubic), kOk);
  check.Save("turn_gray", grayTurn, {50, 70});
  check.Save("turn_rgb", rgbTurn, {50, 70, 3});
  check.Save("turn_f", fTurn, {50, 70});

  bool ok = false;
  std::string output = check.Run("check_geometry.py", ok);
  EXPECT_TRUE(ok) << output;
  EXPECT_NE(output.find(" checks passed"), std::string::npos) << output;
}

TEST(Geometry, QuarterTurnIsExact) {
  constexpr int n = 15;
  const double centre = (n - 1) / 2.0;
  std::vector<std::uint8_t> rgb = RandomBytes(50, n * n * 3), out(n * n * 3);
  std::vector<float> f = RandomFloats(51, n * n, -1, 1), fout(n * n);
  for (double angle : {90.0, -90.0, 180.0, 450.0}) {
    ASSERT_EQ(Rotate(Whole(Packed<const std::uint8_t>(rgb.data(), n, n, 3)), Whole(Packed(out.data(), n, n, 3)),
                     angle, centre, centre, kCubic), kOk);
    ASSERT_EQ(Rotate(Whole(Packed<const float>(f.data(), n, n)), Whole(Packed(fout.data(), n, n)), angle, centre,
                     centre, kCubic), kOk);
    double r = angle * M_PI / 180;
    int c = int(std::lround(std::cos(r))), s = int(std::lround(std::sin(r)));
    for (int y = 0; y < n; ++y) {
      for (int x = 0; x < n; ++x) {
        int dx = x - 7, dy = y - 7;
        int tx = 7 + c * dx + s * dy, ty = 7 + c * dy - s * dx;
        for (int k = 0; k < 3; ++k) ASSERT_EQ(out[(ty * n + tx) * 3 + k], rgb[(y * n + x) * 3 + k]) << angle;
        ASSERT_EQ(fout[ty * n + tx], f[y * n + x]) << angle;
      }
    }
  }
}

TEST(Geometry, ReadsOnlyTheSourceRegion) {
  // The same pixels inside a region framed by 255s and alone in a packed image give the same results.
  std::vector<std::uint8_t> framed(kGeometryW * kGeometryH, 255), alone = RandomBytes(52, kRegion.width * kRegion.height);
  for (int y = 0; y < kRegion.height; ++y)
    for (int x = 0; x < kRegion.width; ++x)
      framed[(y + kRegion.y) * kGeometryW + x + kRegion.x] = alone[y * kRegion.width + x];
  View<const std::uint8_t> inFrame{Packed<const std::uint8_t>(framed.data(), kGeometryW, kGeometryH), kRegion};
  auto packed = Whole(Packed<const std::uint8_t>(alone.data(), kRegion.width, kRegion.height));
  for (Interpolation in : {kNearest, kLinear, kCubic, kSuper}) {
    std::vector<std::uint8_t> a(20 * 15), b(20 * 15);
    double fx = 20.0 / kRegion.width, fy = 15.0 / kRegion.height;
    ASSERT_EQ(Resize(inFrame, Whole(Packed(a.data(), 20, 15)), fx, fy, in), kOk);
    ASSERT_EQ(Resize(packed, Whole(Packed(b.data(), 20, 15)), fx, fy, in), kOk);
    EXPECT_EQ(a, b) << in;
  }
  // Rotation: a turn about the region's centre reads no 255 from the frame.
  std::vector<std::uint8_t> dark(kGeometryW * kGeometryH, 0), out(kGeometryW * kGeometryH, 0);
  for (int y = 0; y < kRegion.height; ++y)
    for (int x = 0; x < kRegion.width; ++x) dark[(y + kRegion.y) * kGeometryW + x + kRegion.x] = 0;
  std::fill(dark.begin(), dark.begin() + kGeometryW, 255);
  ASSERT_EQ(Rotate(View<const std::uint8_t>{Packed<const std::uint8_t>(dark.data(), kGeometryW, kGeometryH), kRegion},
                   Whole(Packed(out.data(), kGeometryW, kGeometryH)), 17, 19, 14, kCubic), kOk);
  for (std::uint8_t v : out) ASSERT_EQ(v, 0);
}

// Linear byte scaling takes a row loop of its own; the float path sums the same products in
// the same order, so each byte result is its float result rounded (within the float's own
// rounding at halves). Regions touch the image edges so that rows and columns whose taps reach
// past the region are mixed in.
TEST(Geometry, ByteScalingIsTheFloatScalingRounded) {
  constexpr int kW = 37, kH = 23;
  const IppiRect regions[] = {{0, 0, kW, kH}, {5, 2, 20, 21}, {kW - 9, kH - 7, 9, 7}, {3, 4, 1, 1}};
  struct Target {
    int w, h;
    Interpolation in;
  };
  const Target targets[] = {{50, 31, kLinear}, {73, 9, kLinear}, {5, 40, kLinear}, {11, 6, kSuper}, {3, 2, kSuper}};
  for (int channels : {1, 3}) {
    const std::vector<std::uint8_t> bytes = RandomBytes(51 + channels, std::size_t(kW) * kH * channels);
    const std::vector<float> floats(bytes.begin(), bytes.end());
    for (const IppiRect& r : regions) {
      for (const Target& t : targets) {
        const double fx = double(t.w) / r.width, fy = double(t.h) / r.height;
        if (t.in == kSuper && (fx > 1 || fy > 1)) continue;
        std::vector<std::uint8_t> b(std::size_t(t.w) * t.h * channels);
        std::vector<float> f(b.size());
        ASSERT_EQ(Resize(View<const std::uint8_t>{Packed<const std::uint8_t>(bytes.data(), kW, kH, channels), r},
                         Whole(Packed(b.data(), t.w, t.h, channels)), fx, fy, t.in),
                  kOk);
        ASSERT_EQ(Resize(View<const float>{Packed<const float>(floats.data(), kW, kH, channels), r},
                         Whole(Packed(f.data(), t.w, t.h, channels)), fx, fy, t.in),
                  kOk);
        for (std::size_t i = 0; i < b.size(); ++i) {
          ASSERT_LE(std::fabs(b[i] - std::clamp(f[i], 0.0f, 255.0f)), 0.5f + 1e-4f)
              << channels << " channels, region " << r.x << "," << r.y << " to " << t.w << "x" << t.h << " at " << i;
        }
      }
    }
  }
}

TEST(Geometry, StatusRules) {
  std::vector<float> src(kGeometryW * kGeometryH, 1.0f), dst(kGeometryW * kGeometryH, 42.0f);
  auto sv = Whole(Packed<const float>(src.data(), kGeometryW, kGeometryH));
  auto dv = Whole(Packed(dst.data(), kGeometryW, kGeometryH));
  auto untouched = [&] { return std::all_of(dst.begin(), dst.end(), [](float v) { return v == 42.0f; }); };
  const double singular[2][3] = {{1, 2, 0}, {2, 4, 0}};
  EXPECT_EQ(WarpAffine(sv, dv, singular, kLinear), kErrBadArgument);
  EXPECT_EQ(Resize(sv, dv, 2.0, 1.0, kSuper), kErrBadArgument);
  EXPECT_EQ(Resize(sv, dv, 0.0, 1.0, kLinear), kErrBadArgument);
  EXPECT_EQ(Resize(sv, dv, 1.0, 1.0, static_cast<Interpolation>(3)), kErrBadArgument);
  EXPECT_EQ(Rotate(sv, dv, std::nan(""), 0, 0, kLinear), kErrBadArgument);
  EXPECT_EQ(Rotate(View<const float>{sv.image, {30, 0, 20, 5}}, dv, 10, 0, 0, kLinear), kErrRegion);
  EXPECT_EQ(Resize(View<const float>{sv.image, {0, 0, 0, 0}}, dv, 1.0, 1.0, kLinear), kErrSize);
  EXPECT_TRUE(untouched());

  // NaN map entries leave their pixels and warn; the others are written.
  std::vector<float> xm(4, 1.0f), ym(4, 1.0f);
  xm[2] = std::numeric_limits<float>::quiet_NaN();
  std::vector<float> small(4, 42.0f);
  EXPECT_EQ(Remap(sv, Whole(Packed<const float>(xm.data(), 2, 2)), Whole(Packed<const float>(ym.data(), 2, 2)),
                  Whole(Packed(small.data(), 2, 2)), kCubic), kWarnNanPosition);
  EXPECT_EQ(small, (std::vector<float>{1, 1, 42, 1}));
  EXPECT_EQ(Remap(sv, Whole(Packed<const float>(xm.data(), 2, 2)), Whole(Packed<const float>(ym.data(), 1, 2)),
                  Whole(Packed(small.data(), 2, 2)), kCubic), kErrSizeMismatch);
}

}  // namespace
}  // namespace platform::ipp
