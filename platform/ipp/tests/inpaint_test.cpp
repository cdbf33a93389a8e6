// Fast-marching distances against scipy's exact transform; inpainting of a ramp.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/ipp/inpaint.h"
#include "pycheck.h"

namespace platform::ipp {
namespace {

using testing::PyCheck;

// Discs and a bar of non-zero pixels on a zero background.
std::vector<std::uint8_t> Holes(int w, int h) {
  std::vector<std::uint8_t> mask(w * h, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      bool disc = std::hypot(x - 20, y - 18) < 12 || std::hypot(x - 45, y - 30) < 7;
      bool bar = x > 5 && x < 55 && y > 38 && y < 44;
      mask[y * w + x] = disc || bar ? 255 : 0;
    }
  return mask;
}

TEST(Inpaint, DistancesAgreeWithScipy) {
  std::string reason;
  if (!PyCheck::Available(reason)) GTEST_SKIP() << reason;
  PyCheck check;
  constexpr int w = 60, h = 50;
  std::vector<std::uint8_t> mask = Holes(w, h);
  std::vector<float> dist(w * h);
  ASSERT_EQ(FastMarchingDistance(Whole(Packed<const std::uint8_t>(mask.data(), w, h)), Whole(Packed(dist.data(), w, h))), kOk);
  check.Save("mask", mask, {h, w});
  check.Save("dist", dist, {h, w});
  bool ok = false;
  std::string output = check.Run("check_distance.py", ok);
  EXPECT_TRUE(ok) << output;
  EXPECT_NE(output.find(" checks passed"), std::string::npos) << output;
}

TEST(Inpaint, RestoresARamp) {
  constexpr int w = 60, h = 50;
  std::vector<std::uint8_t> mask = Holes(w, h), ramp(w * h * 3), damaged(w * h * 3), out(w * h * 3, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int k = 0; k < 3; ++k) {
        ramp[(y * w + x) * 3 + k] = static_cast<std::uint8_t>(10 + 2 * x + y + 20 * k);
        damaged[(y * w + x) * 3 + k] = mask[y * w + x] ? 0 : ramp[(y * w + x) * 3 + k];
      }
  for (IppiInpaintFlag method : {kInpaintTelea, kInpaintNavierStokes}) {
    ASSERT_EQ(Inpaint(Whole(Packed<const std::uint8_t>(damaged.data(), w, h, 3)),
                      Whole(Packed<const std::uint8_t>(mask.data(), w, h)), Whole(Packed(out.data(), w, h, 3)), 5, method),
              kOk);
    for (std::size_t i = 0; i < out.size(); ++i) ASSERT_NEAR(out[i], ramp[i], 2) << "pixel " << i / 3;
  }
  // Refusals leave dst alone.
  std::fill(out.begin(), out.end(), 7);
  EXPECT_EQ(Inpaint(Whole(Packed<const std::uint8_t>(damaged.data(), w, h, 3)), Whole(Packed<const std::uint8_t>(mask.data(), w, h)),
                    Whole(Packed(out.data(), w, h, 3)), 0.5f, kInpaintTelea), kErrBadArgument);
  EXPECT_EQ(Inpaint(Whole(Packed<const std::uint8_t>(damaged.data(), w, h, 3)), Whole(Packed<const std::uint8_t>(mask.data(), w - 1, h)),
                    Whole(Packed(out.data(), w, h, 3)), 5, kInpaintTelea), kErrSizeMismatch);
  EXPECT_EQ(std::count(out.begin(), out.end(), 7), w * h * 3);
}

}  // namespace
}  // namespace platform::ipp
