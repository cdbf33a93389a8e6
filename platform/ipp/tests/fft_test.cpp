// 2-D FFTs against numpy.fft, scaling, repeatability and refusals.
#include <gtest/gtest.h>

#include <complex>
#include <cstring>

#include "platform/ipp/fft.h"
#include "pycheck.h"

namespace platform::ipp {
namespace {

using testing::PyCheck;
using testing::RandomFloats;

std::vector<Complex32f> RandomComplex(std::uint32_t seed, int n) {
  std::vector<float> v = RandomFloats(seed, 2 * n, -1, 1);
  std::vector<Complex32f> c(n);
  for (int i = 0; i < n; ++i) c[i] = {v[2 * i], v[2 * i + 1]};
  return c;
}

TEST(Fft, AgreesWithNumpy) {
  std::string reason;
  if (!PyCheck::Available(reason)) GTEST_SKIP() << reason;
  PyCheck check;
  struct Case {
    int orderX, orderY;
    FftScaling scaling;
  };
  for (Case c : {Case{5, 4, FftScaling::kNone}, Case{3, 6, FftScaling::kForwardByN}, Case{0, 2, FftScaling::kInverseByN},
                 Case{4, 4, FftScaling::kInverseByN}}) {
    std::unique_ptr<Fft2D> fft;
    ASSERT_EQ(Fft2D::Create(c.orderX, c.orderY, c.scaling, &fft), kOk);
    int w = fft->width(), h = fft->height();
    std::vector<Complex32f> in = RandomComplex(60 + c.orderX, w * h);
    // A padded source (3 spare elements per row) and a packed destination.
    std::vector<Complex32f> padded((w + 3) * h);
    for (int y = 0; y < h; ++y) std::copy(in.begin() + y * w, in.begin() + (y + 1) * w, padded.begin() + y * (w + 3));
    std::vector<Complex32f> fwd(w * h), inv(w * h);
    ASSERT_EQ(fft->Forward(padded.data(), (w + 3) * 8, fwd.data(), w * 8), kOk);
    ASSERT_EQ(fft->Inverse(in.data(), w * 8, inv.data(), w * 8), kOk);
    std::string n = "fft_" + std::to_string(c.orderX) + "_" + std::to_string(c.orderY) + "_" +
                    std::to_string(static_cast<int>(c.scaling));
    using C = std::complex<float>;
    check.Save(n + "_in", reinterpret_cast<const C*>(in.data()), {h, w});
    check.Save(n + "_fwd", reinterpret_cast<const C*>(fwd.data()), {h, w});
    check.Save(n + "_inv", reinterpret_cast<const C*>(inv.data()), {h, w});
  }
  bool ok = false;
  std::string output = check.Run("check_fft.py", ok);
  EXPECT_TRUE(ok) << output;
  EXPECT_NE(output.find(" checks passed"), std::string::npos) << output;
}

TEST(Fft, RoundTripInPlaceAndRepeatable) {
  std::unique_ptr<Fft2D> a, b;
  ASSERT_EQ(Fft2D::Create(6, 5, FftScaling::kInverseByN, &a), kOk);
  ASSERT_EQ(Fft2D::Create(6, 5, FftScaling::kInverseByN, &b), kOk);
  std::vector<Complex32f> in = RandomComplex(70, 64 * 32), x = in, y = in;
  ASSERT_EQ(a->Forward(x.data(), 64 * 8, x.data(), 64 * 8), kOk);
  ASSERT_EQ(b->Forward(y.data(), 64 * 8, y.data(), 64 * 8), kOk);
  EXPECT_EQ(std::memcmp(x.data(), y.data(), x.size() * 8), 0) << "two plans, different bytes";
  ASSERT_EQ(a->Inverse(x.data(), 64 * 8, x.data(), 64 * 8), kOk);
  for (std::size_t i = 0; i < in.size(); ++i) {
    ASSERT_NEAR(x[i].re, in[i].re, 1e-5);
    ASSERT_NEAR(x[i].im, in[i].im, 1e-5);
  }
}

TEST(Fft, Refusals) {
  std::unique_ptr<Fft2D> fft;
  EXPECT_EQ(Fft2D::Create(-1, 3, FftScaling::kNone, &fft), kErrBadArgument);
  EXPECT_EQ(Fft2D::Create(3, Fft2D::kMaxOrder + 1, FftScaling::kNone, &fft), kErrBadArgument);
  EXPECT_EQ(Fft2D::Create(3, 3, static_cast<FftScaling>(7), &fft), kErrBadArgument);
  EXPECT_EQ(fft, nullptr);
  ASSERT_EQ(Fft2D::Create(3, 2, FftScaling::kNone, &fft), kOk);
  std::vector<Complex32f> v(8 * 4, Complex32f{1, 0}), out(8 * 4, Complex32f{5, 5});
  EXPECT_EQ(fft->Forward(v.data(), 8 * 8 - 8, out.data(), 8 * 8), kErrStep);
  EXPECT_EQ(fft->Forward(nullptr, 8 * 8, out.data(), 8 * 8), kErrNullPointer);
  EXPECT_EQ(out[0].re, 5);
}

}  // namespace
}  // namespace platform::ipp
