// Coordinates, Gaussian kernels against numpy, the log slot and the small
// utilities.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <numbers>
#include <random>
#include <sstream>

#include "ToolkitTestSupport.h"
#include "imaging-toolkit/Coord.h"
#include "imaging-toolkit/ImageT.h"
#include "imaging-toolkit/ToolkitLog.h"
#include "imaging-toolkit/ToolkitUtils.h"
#include "platform/testsupport.h"

namespace {

using namespace Nuvx;

TEST(Coord, VectorArithmetic) {
  Coord2D<float> f(3.0f, 4.0f);
  EXPECT_EQ(f.norm(), 5.0f);
  EXPECT_FLOAT_EQ(f.angle(), std::atan2(4.0f, 3.0f));
  f.normalize();
  EXPECT_FLOAT_EQ(f.x, 0.6f);
  EXPECT_FLOAT_EQ(f.y, 0.8f);

  // Integer elements truncate the quotient towards zero, so (3, 4) / 5 = (0.6, 0.8) becomes (0, 0)
  // and (7, -7) / 9.9 = (0.71, -0.71) does too. Only a vector along an axis keeps its length of 1,
  // as (0, 5) / 5 = (0, 1) shows.
  Coord2D<int> i(3, 4);
  i.normalize();
  EXPECT_EQ(i.x, 0);
  EXPECT_EQ(i.y, 0);
  Coord2D<int> axis(0, 5);
  axis.normalize();
  EXPECT_EQ(axis.y, 1);
  Coord2D<int> diagonal(7, -7);
  diagonal.normalize();
  EXPECT_EQ(diagonal.x, 0);
  EXPECT_EQ(diagonal.y, 0);

  // A zero vector stays (0, 0) instead of becoming NaN.
  Coord2D<float> zero;
  zero.normalize();
  EXPECT_EQ(zero.x, 0.0f);
  EXPECT_EQ(zero.y, 0.0f);
  Coord2D<int> zeroInt;
  zeroInt.normalize();
  EXPECT_EQ(zeroInt.x, 0);

  // The cosine of float(pi / 2) is about -4e-8, not 0; times 10 it still vanishes in the
  // conversion back to int, which is why an exact 0 can be expected here.
  Coord2D<int> rotated(10, 0);
  rotated.rotate(float(std::numbers::pi / 2));
  EXPECT_EQ(rotated.x, 0);
  EXPECT_EQ(rotated.y, 10);
  Coord2D<float> turned(1.0f, 0.0f);
  // rotateBy takes the cosine and the sine ready made, so no trigonometry rounds the result and
  // the exact comparisons hold. The same vector then runs on: (0, 1) + (2, -1) = (2, 0), divided
  // by 4 is 0.5, times 3 is 1.5.
  turned.rotateBy(0.0f, 1.0f);
  EXPECT_EQ(turned.x, 0.0f);
  EXPECT_EQ(turned.y, 1.0f);
  turned.translate(2.0f, -1.0f);
  EXPECT_EQ(turned.x, 2.0f);
  EXPECT_EQ(turned.y, 0.0f);
  turned /= 4.0;
  EXPECT_EQ(turned.x, 0.5f);
  turned.scale(3.0);
  EXPECT_EQ(turned.x, 1.5f);
  Coord2D<int> divided(7, -7);
  // 3.5 and -3.5 become 3 and -3: division drops the fraction, where rounding down would give -4
  // for y.
  divided /= 2.0;
  EXPECT_EQ(divided.x, 3);
  EXPECT_EQ(divided.y, -3);
  EXPECT_EQ(Coord2D<int>(2, 3).dot(Coord2D<int>(4, 5)), 23.0f);

  Coord3D<float> a(1, 2, 3), b(4, 5, 6);
  // The base reference selects the two-component dot: 1 * 4 + 2 * 5 = 14. dot3 adds 3 * 6 = 18 and
  // gives 32.
  const Coord2D<float>& base = a;
  EXPECT_EQ(base.dot(b), 14.0f);  // x and y only
  EXPECT_EQ(a.dot3(b), 32.0f);
  EXPECT_FLOAT_EQ(a.norm(), std::sqrt(14.0f));
  a.normalize();  // x and y by the length of (x, y); z stays
  EXPECT_FLOAT_EQ(a.x, 1.0f / std::sqrt(5.0f));
  EXPECT_EQ(a.z, 3.0f);
  a.fill(2.0f);
  EXPECT_EQ(a.z, 2.0f);

  // The four numbers are the corners (1, 2) and (5, 6), and a shift moves both of them, by 1 when
  // no distance is given. So first.x = 1 + 1 - 3 = -1 and second.y = 6 + 1 = 7.
  CoordPair<int> rect(1, 2, 5, 6);
  rect.shiftRight();
  rect.shiftDown();
  rect.shiftLeft(3);
  EXPECT_EQ(rect.first.x, -1);
  EXPECT_EQ(rect.second.y, 7);
}

// The toolkit's kernels next to numpy's.
constexpr const char* kernelReferenceC = R"(
import sys, numpy as np
out = []
for line in sys.stdin:
    kind, w, h, sigma = line.split()
    w, h, sigma = int(w), int(h), float(np.float32(sigma))
    if kind == 'line':
        n = max(w, h); i = np.arange(n) - (n - 1) * 0.5
        k = np.exp(-i * i / (2 * np.float32(sigma * sigma))); k /= k.sum()
    elif kind == 'second':
        n = w * h; i = np.arange(n) - (n - 1) * 0.5; e = i * i / (sigma * sigma)
        k = (e - 1) * np.exp(-e / 2); k -= k.mean()
    elif kind == 'image2d':
        r = np.arange(-(h // 2), h - h // 2)[:, None]; s = np.arange(-(w // 2), w - w // 2)[None, :]
        k = np.exp((-r * r - s * s) / (2 * sigma * sigma)); k = (k / k.sum()).ravel()
    else:
        n = w; hh = (n - 1) // 2; k = np.zeros(n * n)
        o = np.arange(-hh, hh + 1); g = np.exp(-(o[:, None] ** 2 + o[None, :] ** 2) / (2 * sigma * sigma))
        k[:(2 * hh + 1) ** 2] = (g / g.sum()).ravel()
    out.append(' '.join(repr(float(v)) for v in k))
print('\n'.join(out))
)";

TEST(Kernels, GaussiansMatchNumpy) {
  SKIP_WITHOUT_NUMPY();
  struct Kernel {
    std::string kind;
    int width, height;
    float sigma;
  };
  std::vector<Kernel> kernels;
  std::mt19937 random(7);
  // Odd and even lengths both matter: the line kernels are centred at (n - 1) / 2, between two
  // pixels for an even n, while image2d is centred on the pixel n / 2.
  for (int n = 1; n <= 15; ++n) {
    const float sigma = 0.3f + float(random() % 400) / 100.0f;
    kernels.push_back({"line", n, 1, sigma});
    kernels.push_back({"line", 1, n, sigma});
    kernels.push_back({"second", n, 1, sigma});
    kernels.push_back({"image2d", n, 1 + int(random() % 9), sigma});
    kernels.push_back({"plain2d", n, n, sigma});
  }
  std::ostringstream input;
  // Nine significant digits bring a float back unchanged, so the script computes with the same
  // sigma as the toolkit.
  input.precision(9);
  for (const Kernel& k : kernels) input << k.kind << ' ' << k.width << ' ' << k.height << ' ' << k.sigma << '\n';
  const std::vector<double> reference = toolkit_testing::runPython(kernelReferenceC, input.str());
  // The script's numbers arrive as one flat sequence, and this index runs on from kernel to
  // kernel. The check before each comparison stops a short reply from being read past its end; the
  // one after the loop catches surplus numbers.
  std::size_t at = 0;
  for (const Kernel& k : kernels) {
    SCOPED_TRACE(k.kind + " " + std::to_string(k.width) + " x " + std::to_string(k.height));
    std::vector<float> values;
    if (k.kind == "plain2d") {
      // The -9 marks elements that a kernel function fails to write, since no reference value
      // comes near it. For an even side the zeros behind the odd-sided kernel are compared as
      // well.
      values.assign(std::size_t(k.width) * std::size_t(k.width), -9.0f);
      makeGaussianKernel2D(k.sigma, values.data(), k.width);
    } else {
      ImageT<float> image(k.width, k.height, -9.0f);
      if (k.kind == "line") image.makeGaussianKernel(k.sigma);
      if (k.kind == "second") image.makeGaussianSecondDerivativeKernel(k.sigma);
      if (k.kind == "image2d") image.makeGaussianKernel2D(k.sigma);
      values.assign(image.data(), image.end());
    }
    ASSERT_LE(at + values.size(), reference.size());
    for (float v : values) EXPECT_NEAR(v, reference[at++], 1e-6);
  }
  EXPECT_EQ(at, reference.size());
}

TEST(Kernels, EdgeCases) {
  ImageT<float> single(1, 1, 0.0f);
  single.makeGaussianKernel(2.0f);
  EXPECT_EQ(single.data()[0], 1.0f);
  float one = 0.0f;
  makeGaussianKernel2D(1.0f, &one, 1);
  EXPECT_EQ(one, 1.0f);
  float three[9];
  makeGaussianKernel2D(1.0f, three, 3);
  // The raw weights are 1, exp(-0.5) = 0.6065 and exp(-1) = 0.3679, with the sum 1 + 4 * 0.6065 +
  // 4 * 0.3679 = 4.898. Dividing by it gives 0.2042 in the centre, 0.1238 beside it and 0.0751 in
  // the corners.
  EXPECT_NEAR(three[4], 0.2042f, 1e-4);
  EXPECT_NEAR(three[1], 0.1238f, 1e-4);
  EXPECT_NEAR(three[0], 0.0751f, 1e-4);
  // An even side: the 3 x 3 kernel, then zeros, not scaled leftovers.
  float four[16];
  std::fill(four, four + 16, 123.0f);
  makeGaussianKernel2D(1.0f, four, 4);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(four[i], three[i]);
  for (int i = 9; i < 16; ++i) EXPECT_EQ(four[i], 0.0f);
  ImageT<float> block(3, 3, 5.0f);
  block.makeGaussianSecondDerivativeKernel(1.0f);  // neither a row nor a column: unchanged
  EXPECT_EQ(block.data()[4], 5.0f);
  // The weight is even in its argument and zero from distance 2 on. Between 1 and 2 it is (2 -
  // |x|)^3 / 6, so -1.5 gives 0.125 / 6 = 0.0208.
  EXPECT_NEAR(bsplineCubicWeight(0.0f), 2.0f / 3.0f, 1e-6);
  EXPECT_NEAR(bsplineCubicWeight(1.0f), 1.0f / 6.0f, 1e-6);
  EXPECT_NEAR(bsplineCubicWeight(-1.5f), 0.0208333f, 1e-6);
  EXPECT_EQ(bsplineCubicWeight(-2.5f), 0.0f);
}

// The moment is built from local fields through mktime, so a name made of local time parts reads
// the same in every time zone. tm_mon counts from 0, hence 2 here and 3 in the file name; tm_isdst
// = -1 leaves daylight saving to the library.
std::int64_t fixedClock() {
  std::tm local{};
  local.tm_year = 2024 - 1900;
  local.tm_mon = 2;
  local.tm_mday = 7;
  local.tm_hour = 9;
  local.tm_min = 5;
  local.tm_sec = 2;
  local.tm_isdst = -1;
  return std::int64_t(std::mktime(&local));
}

TEST(LogSlot, NamedFromTheClockNeverOpened) {
  ToolkitLogSlot slot{};
  // Naming only fills in the text: no file appears on disk, and closing a slot that was never
  // opened returns false.
  ASSERT_TRUE(writeLogFileName(slot, &fixedClock));
  EXPECT_STREQ(slot.logFileName, "nuvlLOG.2024.3.7.9.5.2.txt");
  EXPECT_FALSE(std::filesystem::exists(slot.logFileName));
  EXPECT_FALSE(closeLog(slot));

  // This library's slot was named when it was loaded and stays closed.
  const ToolkitLogSlot& loaded = toolkitLog();
  EXPECT_EQ(std::string(loaded.logFileName).rfind("nuvlLOG.", 0), 0u);
  EXPECT_EQ(std::string(loaded.logFileName).find(".txt"), std::string(loaded.logFileName).size() - 4);
  EXPECT_FALSE(loaded.logOpen);
  EXPECT_EQ(loaded.logFile, nullptr);
  EXPECT_FALSE(std::filesystem::exists(loaded.logFileName));
  EXPECT_FALSE(closeLog());
}

TEST(ToolkitUtils, PeekWithoutConsuming) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  std::fputs("P5 640 480", file);
  std::rewind(file);
  // The result has the sign of a string comparison of file against token: 0 for a match, -1 when
  // the file's bytes sort first ('5' before '6'), 1 when they sort after ('5' after '4').
  EXPECT_EQ(peekToken(file, "P5"), 0);
  EXPECT_EQ(peekChar(file), 'P');
  EXPECT_EQ(peekToken(file, "P6"), -1);
  EXPECT_EQ(peekToken(file, "P4"), 1);
  EXPECT_EQ(peekToken(file, "P5\xff"), -1);  // bytes compare unsigned
  int width = 0;
  // Reading from the leading P succeeds only if every peek above has put the file position back.
  ASSERT_EQ(std::fscanf(file, "P5 %d", &width), 1);
  EXPECT_EQ(width, 640);
  std::fseek(file, 0, SEEK_END);
  EXPECT_EQ(peekChar(file), EOF);
  EXPECT_EQ(peekToken(file, "x"), -1);
  // The text is 10 bytes long, so peeking at the end has not moved the position either.
  EXPECT_EQ(std::ftell(file), 10);
  std::fclose(file);
  EXPECT_EQ(peekChar(nullptr), 0);
  EXPECT_EQ(peekToken(nullptr, "P5"), -1);
  const platform::testsupport::TempDir folder;
  EXPECT_EQ(fileExists(folder.path("file").c_str()), 0);
  EXPECT_EQ(fileExists(STATION_SOURCE_DIR "/CMakeLists.txt"), 1);
}

TEST(ToolkitUtils, SmallFunctions) {
  // Both truncation functions return their result and store it in this variable. The table pins
  // -0.5 to 0 and 1, where std::floor and std::ceil give -1 and 0, so those cannot simply be
  // swapped in.
  float holder = 9.0f;
  const struct {
    float x, down, up;
  } truncations[] = {{-1.5f, -2.0f, -1.0f}, {-2.0f, -2.0f, -2.0f}, {-0.5f, 0.0f, 1.0f}, {1.2f, 1.0f, 2.0f}};
  for (const auto& t : truncations) {
    EXPECT_EQ(truncDownInto(t.x, holder), t.down) << t.x;
    EXPECT_EQ(holder, t.down);
    EXPECT_EQ(truncUpInto(t.x, holder), t.up) << t.x;
  }
  // The smaller argument decides: 64 <= 100 < 128 gives 6. For 0 there is no logarithm, and -1 is
  // both returned and stored.
  EXPECT_EQ(floorLog2OfMin(100, 1000), 6);
  int result = 0;
  EXPECT_EQ(floorLog2(1024, result), 10);
  EXPECT_EQ(floorLog2(1023, result), 9);
  EXPECT_EQ(floorLog2(0, result), -1);
  EXPECT_EQ(result, -1);
  EXPECT_EQ(topByte(0xAB123456u), 0xAB);
  std::int64_t now = 0;
  EXPECT_EQ(currentTime(&now), now);
  EXPECT_GE(localTimeOf(&now)->tm_year + 1900, 2024);
  float values[6] = {0, 1, 2, 3, 4, 0};  // the range is the middle four
  FloatRange range;
  // Valid pointers are values + 1 to values + 4. One before the start wraps to the last element,
  // 4, and one past the end wraps to the first, 1; the outer zeros would show up if the pointer
  // were read without wrapping.
  range.set(values + 1, 4);
  EXPECT_EQ(range.periodicAt(values), 4.0f);
  EXPECT_EQ(range.periodicAt(values + 5), 1.0f);
  EXPECT_EQ(range.periodicAt(values + 2), 2.0f);
  // Luma is scaled to the video range, with black at 16 and white at 235, not 0 to 255.
  EXPECT_NEAR(ColorRGB<float>(0, 0, 0).luma(), 16.0f, 1e-4);
  EXPECT_NEAR(ColorRGB<float>(255, 255, 255).luma(), 235.0f, 1e-3);
  Coord3D<float> from[2] = {Coord3D<float>(1, 2, 3), Coord3D<float>(4, 5, 6)};
  Coord3D<float> to[2];
  // As with std::copy, the return value is the end of the written output; the z check shows that
  // the third component is copied too.
  EXPECT_EQ(copyCoordValues(from, from + 2, to), to + 2);
  EXPECT_EQ(to[1].z, 6.0f);
}

}  // namespace
