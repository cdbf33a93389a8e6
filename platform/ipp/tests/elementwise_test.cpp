// Conversions and element-wise primitives: results against numpy, the status rules.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include "platform/ipp/arithmetic.h"
#include "platform/ipp/convert.h"
#include "platform/ipp/memory.h"
#include "pycheck.h"

namespace platform::ipp {
namespace {

using testing::PyCheck;
using testing::RandomBytes;
using testing::RandomFloats;

constexpr int kElementwiseW = 37, kElementwiseH = 23;

// Inputs with every rounding corner: exact halves of both parities, saturation, NaN, infinities.
std::vector<float> ConversionInput() {
  std::vector<float> v = RandomFloats(7, kElementwiseW * kElementwiseH, -70000.0f, 70000.0f);
  const float corners[] = {0.5f, 1.5f, 2.5f, -0.5f, -1.5f, -2.5f, 254.5f, 255.5f, 256.0f, -0.49f,
                           32767.5f, -32768.5f, 65535.5f, 1e10f, -1e10f,
                           std::numeric_limits<float>::quiet_NaN(),
                           std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity(), 127.49999f, 3e9f};
  for (std::size_t i = 0; i < std::size(corners); ++i) v[i * 3] = corners[i];
  for (std::size_t i = 100; i < 400; ++i) v[i] = std::round(v[i] / 40000.0f * 600.0f) / 2.0f;
  return v;
}

TEST(Elementwise, AgreesWithNumpy) {
  std::string reason;
  if (!PyCheck::Available(reason)) GTEST_SKIP() << reason;
  PyCheck check;
  std::vector<float> f = ConversionInput();
  auto fv = Whole(Packed<const float>(f.data(), kElementwiseW, kElementwiseH));
  check.Save("conv_in", f, {kElementwiseH, kElementwiseW});
  const char* roundings[] = {"even", "zero", "away"};
  for (int r = 0; r < 3; ++r) {
    auto mode = static_cast<Rounding>(r);
    std::vector<std::uint8_t> u8(f.size());
    std::vector<std::int16_t> s16(f.size());
    std::vector<std::uint16_t> u16(f.size());
    std::vector<std::int32_t> s32(f.size());
    ASSERT_EQ(Convert(fv, Whole(Packed(u8.data(), kElementwiseW, kElementwiseH)), mode), kOk);
    ASSERT_EQ(Convert(fv, Whole(Packed(s16.data(), kElementwiseW, kElementwiseH)), mode), kOk);
    ASSERT_EQ(Convert(fv, Whole(Packed(u16.data(), kElementwiseW, kElementwiseH)), mode), kOk);
    ASSERT_EQ(Convert(fv, Whole(Packed(s32.data(), kElementwiseW, kElementwiseH)), mode), kOk);
    std::string suffix = std::string("_") + roundings[r];
    check.Save("conv_u8" + suffix, u8, {kElementwiseH, kElementwiseW});
    check.Save("conv_i16" + suffix, s16, {kElementwiseH, kElementwiseW});
    check.Save("conv_u16" + suffix, u16, {kElementwiseH, kElementwiseW});
    check.Save("conv_i32" + suffix, s32, {kElementwiseH, kElementwiseW});
  }

  std::vector<std::uint8_t> bytes = RandomBytes(8, kElementwiseW * kElementwiseH);
  bytes[0] = 0;
  bytes[1] = 255;
  check.Save("bytes", bytes, {kElementwiseH, kElementwiseW});
  std::vector<float> widened(bytes.size());
  ASSERT_EQ(Convert(Whole(Packed<const std::uint8_t>(bytes.data(), kElementwiseW, kElementwiseH)),
                    Whole(Packed(widened.data(), kElementwiseW, kElementwiseH))), kOk);
  check.Save("bytes_f", widened, {kElementwiseH, kElementwiseW});
  for (int scale : {5, 6, -1}) {
    std::vector<std::uint8_t> ln(bytes.size());
    EXPECT_EQ(ScaledLn(Whole(Packed<const std::uint8_t>(bytes.data(), kElementwiseW, kElementwiseH)),
                       Whole(Packed(ln.data(), kElementwiseW, kElementwiseH)), scale), kWarnLnNonPositive);
    check.Save("ln_scale" + std::to_string(scale), ln, {kElementwiseH, kElementwiseW});
  }

  std::vector<float> a = RandomFloats(1, kElementwiseW * kElementwiseH, -3.0f, 3.0f);
  std::vector<float> b = RandomFloats(2, kElementwiseW * kElementwiseH, 0.1f, 4.0f);
  std::vector<float> p = RandomFloats(3, kElementwiseW * kElementwiseH, 0.0f, 2.0f);
  for (int i = 0; i < 50; ++i) a[i * 7] = b[i * 7];  // equality for the comparisons
  check.Save("a", a, {kElementwiseH, kElementwiseW});
  check.Save("b", b, {kElementwiseH, kElementwiseW});
  check.Save("p", p, {kElementwiseH, kElementwiseW});
  auto va = Whole(Packed<const float>(a.data(), kElementwiseW, kElementwiseH));
  auto vb = Whole(Packed<const float>(b.data(), kElementwiseW, kElementwiseH));
  auto vp = Whole(Packed<const float>(p.data(), kElementwiseW, kElementwiseH));
  using Op = std::function<IppStatus(View<float>)>;
  const std::pair<const char*, Op> ops[] = {
      {"add", [&](View<float> d) { return Add(va, vb, d); }},
      {"sub", [&](View<float> d) { return Subtract(va, vb, d); }},
      {"mul", [&](View<float> d) { return Multiply(va, vb, d); }},
      {"div", [&](View<float> d) { return Divide(va, vb, d); }},
      {"addc", [&](View<float> d) { return AddConst(va, 0.25f, d); }},
      {"subc", [&](View<float> d) { return SubtractConst(va, 0.25f, d); }},
      {"csub", [&](View<float> d) { return ConstSubtract(1.0f, va, d); }},
      {"mulc", [&](View<float> d) { return MultiplyConst(va, 0.3f, d); }},
      {"divc", [&](View<float> d) { return DivideConst(va, 0.3f, d); }},
      {"abs", [&](View<float> d) { return Abs(va, d); }},
      {"sqr", [&](View<float> d) { return Square(va, d); }},
      {"sqrt", [&](View<float> d) { return Sqrt(vb, d); }},
      {"ln", [&](View<float> d) { return Ln(vb, d); }},
      {"exp", [&](View<float> d) { return Exp(va, d); }},
      {"powc", [&](View<float> d) { return PowConst(vb, 0.24f, d); }},
      {"pow", [&](View<float> d) { return Pow(vb, vp, d); }},
      {"thrlt", [&](View<float> d) { return ThresholdBelow(va, 0.5f, d); }},
      {"thrgt", [&](View<float> d) { return ThresholdAbove(va, 0.5f, d); }},
  };
  for (const auto& [name, op] : ops) {
    std::vector<float> out(a.size());
    ASSERT_EQ(op(Whole(Packed(out.data(), kElementwiseW, kElementwiseH))), kOk) << name;
    check.Save(std::string("op_") + name, out, {kElementwiseH, kElementwiseW});
  }
  for (int op = 0; op <= 4; ++op) {
    std::vector<std::uint8_t> m(a.size()), mc(a.size());
    ASSERT_EQ(Compare(va, vb, static_cast<IppCmpOp>(op), Whole(Packed(m.data(), kElementwiseW, kElementwiseH))), kOk);
    ASSERT_EQ(CompareConst(va, 0.5f, static_cast<IppCmpOp>(op), Whole(Packed(mc.data(), kElementwiseW, kElementwiseH))), kOk);
    check.Save("cmp" + std::to_string(op), m, {kElementwiseH, kElementwiseW});
    check.Save("cmpc" + std::to_string(op), mc, {kElementwiseH, kElementwiseW});
  }
  std::vector<std::uint8_t> bytes2 = RandomBytes(9, kElementwiseW * kElementwiseH), l(bytes.size());
  check.Save("bytes2", bytes2, {kElementwiseH, kElementwiseW});
  auto b1 = Whole(Packed<const std::uint8_t>(bytes.data(), kElementwiseW, kElementwiseH));
  auto b2 = Whole(Packed<const std::uint8_t>(bytes2.data(), kElementwiseW, kElementwiseH));
  auto lv = Whole(Packed(l.data(), kElementwiseW, kElementwiseH));
  ASSERT_EQ(And(b1, b2, lv), kOk);
  check.Save("and", l, {kElementwiseH, kElementwiseW});
  ASSERT_EQ(Or(b1, b2, lv), kOk);
  check.Save("or", l, {kElementwiseH, kElementwiseW});
  ASSERT_EQ(Xor(b1, b2, lv), kOk);
  check.Save("xor", l, {kElementwiseH, kElementwiseW});
  ASSERT_EQ(Not(b1, lv), kOk);
  check.Save("not", l, {kElementwiseH, kElementwiseW});

  // Three-channel mirror of an interior region, masked copy of a one-channel region.
  std::vector<std::uint8_t> rgb = RandomBytes(10, kElementwiseW * kElementwiseH * 3), mirrored(20 * 10 * 3);
  auto rgbRegion = View<const std::uint8_t>{Packed<const std::uint8_t>(rgb.data(), kElementwiseW, kElementwiseH, 3), {5, 4, 20, 10}};
  check.Save("rgb", rgb, {kElementwiseH, kElementwiseW, 3});
  const char* axes[] = {"h", "v", "both"};
  for (int axis = 0; axis < 3; ++axis) {
    ASSERT_EQ(Mirror(rgbRegion, Whole(Packed(mirrored.data(), 20, 10, 3)), static_cast<MirrorAxis>(axis)), kOk);
    check.Save(std::string("mirror_") + axes[axis], mirrored, {10, 20, 3});
  }
  std::vector<float> masked(a.size(), -7.0f);
  ASSERT_EQ(CopyMasked(va, b1, Whole(Packed(masked.data(), kElementwiseW, kElementwiseH))), kOk);
  check.Save("masked", masked, {kElementwiseH, kElementwiseW});

  bool ok = false;
  std::string output = check.Run("check_elementwise.py", ok);
  EXPECT_TRUE(ok) << output;
  EXPECT_NE(output.find(" checks passed"), std::string::npos) << output;
}

// A destination that must stay untouched when an operation fails.
struct Guarded {
  std::vector<float> data = std::vector<float>(kElementwiseW * kElementwiseH, 42.0f);
  View<float> whole() { return Whole(Packed(data.data(), kElementwiseW, kElementwiseH)); }
  bool untouched() const {
    for (float v : data)
      if (v != 42.0f) return false;
    return true;
  }
};

TEST(Elementwise, StatusRules) {
  std::vector<float> a(kElementwiseW * kElementwiseH, 2.0f), z(kElementwiseW * kElementwiseH, 0.0f), neg(kElementwiseW * kElementwiseH, -1.0f);
  auto va = Whole(Packed<const float>(a.data(), kElementwiseW, kElementwiseH));
  auto vz = Whole(Packed<const float>(z.data(), kElementwiseW, kElementwiseH));
  auto vn = Whole(Packed<const float>(neg.data(), kElementwiseW, kElementwiseH));
  struct Case {
    const char* name;
    std::function<IppStatus(View<float>)> call;
    IppStatus expected;
  };
  const Case cases[] = {
      {"constant divisor 0", [&](View<float> d) { return DivideConst(va, 0.0f, d); }, kErrDivByZeroConst},
      {"element divisor 0", [&](View<float> d) { return Divide(va, vz, d); }, kWarnDivByZero},
      {"square root of negative", [&](View<float> d) { return Sqrt(vn, d); }, kWarnSqrtNegative},
      {"logarithm of 0", [&](View<float> d) { return Ln(vz, d); }, kWarnLnNonPositive},
      {"region past the right edge", [&](View<float> d) { return Abs(View<const float>{va.image, {1, 0, kElementwiseW, kElementwiseH}}, d); }, kErrRegion},
      {"negative region origin", [&](View<float> d) { return Abs(View<const float>{va.image, {-1, 0, 5, 5}}, View<float>{d.image, {0, 0, 5, 5}}); }, kErrRegion},
      {"negative region size", [&](View<float> d) { return Abs(View<const float>{va.image, {0, 0, -5, 5}}, d); }, kErrSize},
      {"region sizes differ", [&](View<float> d) { return Add(va, va, View<float>{d.image, {0, 0, kElementwiseW - 1, kElementwiseH}}); }, kErrSizeMismatch},
      {"step shorter than a row", [&](View<float> d) { auto s = va; s.image.stepBytes = 4; return Abs(s, d); }, kErrStep},
      {"step not a whole element", [&](View<float> d) { auto s = va; s.image.stepBytes = kElementwiseW * 4 + 2; s.rect.height = kElementwiseH - 1; return Abs(s, View<float>{d.image, {0, 0, kElementwiseW, kElementwiseH - 1}}); }, kErrStep},
      {"null data", [&](View<float> d) { auto s = va; s.image.data = nullptr; return Abs(s, d); }, kErrNullPointer},
      {"five channels", [&](View<float> d) { auto s = va; s.image.channels = 5; return Abs(s, d); }, kErrBadArgument},
      {"unknown comparison", [&](View<float>) {
         std::vector<std::uint8_t> m(kElementwiseW * kElementwiseH, 42);
         IppStatus s = CompareConst(va, 1.0f, static_cast<IppCmpOp>(9), Whole(Packed(m.data(), kElementwiseW, kElementwiseH)));
         return m[0] == 42 ? s : kOk; }, kErrBadArgument},
  };
  for (const Case& c : cases) {
    Guarded dst;
    EXPECT_EQ(c.call(dst.whole()), c.expected) << c.name;
    if (c.expected < 0) {
      EXPECT_TRUE(dst.untouched()) << c.name;
    } else {
      EXPECT_FALSE(dst.untouched()) << c.name;
    }
  }
  // Empty regions are valid and write nothing.
  Guarded dst;
  EXPECT_EQ(Abs(View<const float>{va.image, {3, 3, 0, 0}}, View<float>{dst.whole().image, {0, 0, 0, 0}}), kOk);
  EXPECT_TRUE(dst.untouched());
  EXPECT_STREQ(StatusText(kErrDivByZeroConst), "division by a constant 0");
}

TEST(Elementwise, InPlaceAndComplex) {
  std::vector<float> a = {1, 4, 9, 16};
  auto v = Vector(a.data(), 4);
  ASSERT_EQ(Sqrt(v, v), kOk);
  EXPECT_EQ(a, (std::vector<float>{1, 2, 3, 4}));
  Complex32f x[2] = {{1, 2}, {3, -1}}, y[2] = {{0, 1}, {2, 2}}, out[2];
  ASSERT_EQ(MultiplyComplex(x, y, out, 2), kOk);
  EXPECT_EQ(out[0].re, -2);
  EXPECT_EQ(out[0].im, 1);
  EXPECT_EQ(out[1].re, 8);
  EXPECT_EQ(out[1].im, 4);
  ASSERT_EQ(Conjugate(out, out, 2), kOk);
  EXPECT_EQ(out[1].im, -4);
  float mag[2];
  ASSERT_EQ(Magnitude(out, mag, 2), kOk);
  EXPECT_FLOAT_EQ(mag[1], std::sqrt(80.0f));
  EXPECT_EQ(MultiplyComplex(x, nullptr, out, 2), kErrNullPointer);
  EXPECT_EQ(Magnitude(x, mag, -1), kErrSize);
}

// The masked set, two-sided threshold, tolerance compares and constant xor on a
// region inside a larger image, with their argument refusals.
TEST(Elementwise, MaskedSetThresholdAndToleranceCompares) {
  std::vector<float> a = {1, 5, 3, 9,
                          2, 6, -4, 0};
  std::vector<float> b = {1.4f, 5, 2, 9,
                          2, 6.6f, -4, 1};
  auto va = Whole(Packed<const float>(a.data(), 4, 2));
  auto vb = Whole(Packed<const float>(b.data(), 4, 2));
  std::vector<std::uint8_t> m(8, 7);
  auto vm = Whole(Packed(m.data(), 4, 2));
  ASSERT_EQ(CompareEqualEps(va, vb, 0.5f, vm), kOk);
  EXPECT_EQ(m, (std::vector<std::uint8_t>{255, 255, 0, 255, 255, 0, 255, 0}));
  ASSERT_EQ(CompareEqualEpsConst(va, 2.0f, 1.0f, vm), kOk);
  EXPECT_EQ(m, (std::vector<std::uint8_t>{255, 0, 255, 0, 255, 0, 0, 0}));
  EXPECT_EQ(CompareEqualEpsConst(va, 2.0f, -1.0f, vm), kErrBadArgument);

  std::vector<float> d = a;
  View<float> inner{Packed(d.data(), 4, 2), {1, 0, 3, 2}};
  ASSERT_EQ(ThresholdLowHigh(inner, 0.0f, -1.0f, 5.5f, 10.0f, inner), kOk);
  EXPECT_EQ(d, (std::vector<float>{1, 5, 3, 10, 2, 10, -1, 0}));
  EXPECT_EQ(ThresholdLowHigh(inner, 2.0f, 0.0f, 1.0f, 0.0f, inner), kErrBadArgument);

  std::vector<std::uint8_t> sel = {0, 255, 0, 255, 0, 0};
  ASSERT_EQ(SetMasked(-7.0f, View<const std::uint8_t>{Packed<const std::uint8_t>(sel.data(), 3, 2), {0, 0, 3, 2}},
                      inner), kOk);
  EXPECT_EQ(d, (std::vector<float>{1, 5, -7, 10, 2, -7, -1, 0}));
  EXPECT_EQ(SetMasked(0.0f, Whole(Packed<const std::uint8_t>(sel.data(), 2, 3)), inner), kErrSizeMismatch);

  std::vector<std::uint8_t> x = {0, 255, 15};
  ASSERT_EQ(XorConst(Vector<const std::uint8_t>(x.data(), 3), 255, Vector(x.data(), 3)), kOk);
  EXPECT_EQ(x, (std::vector<std::uint8_t>{255, 0, 240}));
}

TEST(Memory, AlignedBlocksAndRefusedSizes) {
  float* f = Malloc32f(5);
  double* g = Malloc64f(3);
  ASSERT_NE(f, nullptr);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(f) % kAlignment, 0u);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(g) % kAlignment, 0u);
  f[4] = 1.0f;
  g[2] = 1.0;
  Free(f);
  Free(g);
  Free(nullptr);
  EXPECT_EQ(Malloc32f(0), nullptr);
  EXPECT_EQ(Malloc8u(-1), nullptr);
  EXPECT_EQ(Malloc64f(std::numeric_limits<std::int64_t>::max() / 4), nullptr);
}

}  // namespace
}  // namespace platform::ipp
