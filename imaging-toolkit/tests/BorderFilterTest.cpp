// Border-region filtering: the frame outside an output's ROI against
// scipy.ndimage correlate/convolve (mode "constant", 0 outside), and the
// told cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "ToolkitTestSupport.h"
#include "imaging-toolkit/BorderFilters.h"
#include "imaging-toolkit/ImageT.h"

namespace {

using namespace Nuvx;

// Per case "conv w h a b | kernel | pixels": the full filtered image with the
// window of (X, Y) at rows Y - a//2 .., columns X - a//2 .. (the kernel padded
// on the right to a width whose centre is a//2, or shifted by an origin).
const char* const borderReferenceC = R"(
import sys
import numpy as np
from scipy import ndimage
for line in sys.stdin:
    head, kernel, pixels = line.split("|")
    conv, w, h, a, b = (int(v) for v in head.split())
    k = np.array(kernel.split(), dtype=np.float64).reshape(a, b)
    img = np.array(pixels.split(), dtype=np.float64).reshape(h, w)
    half = a // 2
    width = max(b, 2 * half + 1)
    origin = half - width // 2
    if conv:
        padded = np.zeros((a, width))
        padded[:, :b] = k[::-1, ::-1]
        # convolve(x, p[::-1, ::-1], o') is correlate(x, p, -o' - (1 for even sides)).
        out = ndimage.convolve(img, padded[::-1, ::-1], mode="constant", cval=0.0,
                               origin=(-(1 - a % 2), -origin - (1 - width % 2)))
    else:
        padded = np.zeros((a, width))
        padded[:, :b] = k
        out = ndimage.correlate(img, padded, mode="constant", cval=0.0, origin=(0, origin))
    print(" ".join(repr(float(v)) for v in out.ravel()))
)";

// Names the operation and the source type. CorrByteByte also has a byte kernel and a byte output;
// the others take float kernels and write floats.
enum class Instance { CorrByte, CorrFloat, CorrInt, CorrByteByte, ConvByte, ConvFloat };

// One filter call: a w x h source, a kernel of a rows by b columns stored row by row, and the
// output's ROI flag and inclusive corners. The corners may lie outside the image or be inverted.
struct BorderCase {
  Instance instance;
  int w, h, a, b;
  std::vector<float> kernel;
  std::vector<int> pixels;  // byte and int sources; float sources take pixel / 8
  bool active;
  int x0, y0, x1, y1;
};

// Supplies the script's first field, which picks convolve or correlate. A new convolving instance
// has to be added here, or it is checked against the wrong operation.
bool convolves(Instance instanceA) { return instanceA == Instance::ConvByte || instanceA == Instance::ConvFloat; }

// Runs the case's instance over an output filled with sentinel; returns the output.
std::vector<double> runBorder(const BorderCase& caseA, double sentinelA) {
  // Fills the output with the sentinel and sets its region. The corners go in unclamped, so that
  // those outside the image and inverted ones reach the filter as drawn.
  auto prepare = [&](auto& outA) {
    using Pixel = std::remove_reference_t<decltype(*outA.data())>;
    outA.create(caseA.w, caseA.h, Pixel(sentinelA));
    outA.setRoiActive(caseA.active);
    outA.setRoiCornersUnclamped(caseA.x0, caseA.y0, caseA.x1, caseA.y1);
  };
  std::vector<double> result;
  // Bytes and floats both fit a double exactly, so one return type serves both kinds of output.
  auto take = [&](const auto& outA) { result.assign(outA.data(), outA.end()); };
  ImageT<uchar> bytes(caseA.w, caseA.h);
  ImageT<int> ints(caseA.w, caseA.h);
  ImageT<float> floats(caseA.w, caseA.h);
  // Fills all three sources, though a case reads just one. The large CorrInt values wrap in the
  // byte image, which that case does not use.
  for (int i = 0; i < bytes.count(); ++i) {
    bytes.data()[i] = uchar(caseA.pixels[std::size_t(i)]);
    ints.data()[i] = caseA.pixels[std::size_t(i)];
    // Dividing by 8 is exact in binary, so the script receives the very same values.
    floats.data()[i] = float(caseA.pixels[std::size_t(i)]) / 8.0f;
  }
  const float* k = caseA.kernel.data();
  ImageT<float> out;
  ImageT<uchar> out8;
  switch (caseA.instance) {
    case Instance::CorrByteByte: {
      // Narrowing is confined to this case, whose kernel values are whole numbers from 0 to 255;
      // the other kernels hold fractions and negative values.
      std::vector<uchar> k8(caseA.kernel.begin(), caseA.kernel.end());
      prepare(out8);
      correlateBorder(bytes, k8.data(), caseA.a, caseA.b, out8);
      take(out8);
      return result;
    }
    case Instance::CorrByte: prepare(out); correlateBorder(bytes, k, caseA.a, caseA.b, out); break;
    case Instance::CorrFloat: prepare(out); correlateBorder(floats, k, caseA.a, caseA.b, out); break;
    case Instance::CorrInt: prepare(out); correlateBorder(ints, k, caseA.a, caseA.b, out); break;
    case Instance::ConvByte: prepare(out); convolveBorder(bytes, k, caseA.a, caseA.b, out); break;
    case Instance::ConvFloat: prepare(out); convolveBorder(floats, k, caseA.a, caseA.b, out); break;
  }
  take(out);
  return result;
}

// Filters 120 random cases, then checks each pixel in one of two ways: the region, or the whole
// output where the filter must do nothing, still holds the sentinel, and the frame matches scipy.
TEST(BorderFilters, AgreeWithScipy) {
  SKIP_WITHOUT_NUMPY();
  std::mt19937 rng(8128);
  std::vector<BorderCase> cases;
  for (int round = 0; round < 20; ++round)
    for (Instance instance : {Instance::CorrByte, Instance::CorrFloat, Instance::CorrInt, Instance::CorrByteByte,
                              Instance::ConvByte, Instance::ConvFloat}) {
      BorderCase c{instance, 1 + int(rng() % 16), 1 + int(rng() % 16), 1 + int(rng() % 7), 1 + int(rng() % 7),
                   {}, {}, true, 0, 0, 0, 0};
      // Has to come before the kernel is filled, since a * b sets its length. The rows grow to
      // between 9 and 15.
      if (round % 5 == 4) c.a += 8;  // kernels beyond the image
      const bool bytes = instance == Instance::CorrByteByte;
      for (int i = 0; i < c.a * c.b; ++i)
        c.kernel.push_back(bytes ? float(rng() % 256) : float(int(rng() % 2001) - 1000) / 250.0f);
      for (int i = 0; i < c.w * c.h; ++i)
        c.pixels.push_back(instance == Instance::CorrInt ? int(rng() % 200001) - 100000 : int(rng() % 256));
      // Interiors inside, reaching outside, inverted; a few whole or inactive.
      c.x0 = int(rng() % (c.w + 2)) - 1;
      // Ranges from -1 to h, one step beyond the image on either side.
      c.y0 = int(rng() % (c.h + 2)) - 1;
      // Ranges from x0 - 1 to x0 + w - 1; the lowest value makes the region empty.
      c.x1 = c.x0 + int(rng() % (c.w + 1)) - 1;
      c.y1 = c.y0 + int(rng() % (c.h + 1)) - 1;
      // Rounds 3 and 13 leave the flag off, so their outputs must stay untouched.
      c.active = round % 10 != 3;
      cases.push_back(std::move(c));
    }
  std::ostringstream input;
  input.precision(9);
  for (const BorderCase& c : cases) {
    input << (convolves(c.instance) ? 1 : 0) << ' ' << c.w << ' ' << c.h << ' ' << c.a << ' ' << c.b << " |";
    for (float v : c.kernel) input << ' ' << v;
    input << " |";
    const bool floatSource = c.instance == Instance::CorrFloat || c.instance == Instance::ConvFloat;
    for (int v : c.pixels) input << ' ' << (floatSource ? double(v) / 8.0 : double(v));
    input << '\n';
  }
  const std::vector<double> expected = toolkit_testing::runPython(borderReferenceC, input.str());

  // 77 fits a byte as well as a float, so one sentinel serves both output types.
  constexpr double sentinelC = 77.0;
  std::size_t at = 0, frame = 0, kept = 0;
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const BorderCase& c = cases[k];
    const std::vector<double> got = runBorder(c, sentinelC);
    // Must hold before the next loop reads expected as far as at + got.size().
    ASSERT_LE(at + got.size(), expected.size());
    // The float tolerance grows with the case's largest result, as rounding does: a peak of
    // 2,000,000 allows 20. Starting at 1 keeps it from shrinking to nothing for tiny results.
    double scale = 1.0;
    for (std::size_t i = 0; i < got.size(); ++i) scale = std::max(scale, std::fabs(expected[at + i]));
    // The filter acts when the flag is on and the region leaves some part of the image uncovered.
    const bool inForce = c.active && !(c.x0 <= 0 && c.y0 <= 0 && c.x1 >= c.w - 1 && c.y1 >= c.h - 1 && c.x0 <= c.x1 && c.y0 <= c.y1);
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x, ++at) {
        const double value = got[std::size_t(y * c.w + x)];
        // An inverted region contains no pixel, so the whole image then counts as frame.
        const bool interior = x >= c.x0 && x <= c.x1 && y >= c.y0 && y <= c.y1;
        if (!inForce || interior) {
          ASSERT_EQ(value, sentinelC) << "case " << k << " at " << x << ", " << y;
          ++kept;
        } else if (c.instance == Instance::CorrByteByte) {
          // Byte sums are whole numbers that a double holds exactly, so equality applies once the
          // low eight bits are taken: 1000 becomes 232.
          ASSERT_EQ(value, double(std::int64_t(expected[at]) & 0xFF)) << "case " << k << " at " << x << ", " << y;
          ++frame;
        } else {
          ASSERT_NEAR(value, expected[at], 1e-5 * scale) << "case " << k << " at " << x << ", " << y;
          ++frame;
        }
      }
  }
  EXPECT_EQ(at, expected.size());
  // These floors keep a change to the case generator from leaving either kind of check almost
  // unused.
  EXPECT_GT(frame, 5000u);
  EXPECT_GT(kept, 1000u);
}

TEST(BorderFilters, ToldCases) {
  const std::vector<float> ones(9, 1.0f);
  ImageT<uchar> constant(6, 5, uchar(1));
  ImageT<float> out(6, 5, -1.0f);
  // Flag clear, or ROI covering the image: untouched.
  out.clearRoiFlag();
  correlateBorder(constant, ones.data(), 3, 3, out);
  out.setRoi(0, 0, 5, 4);
  correlateBorder(constant, ones.data(), 3, 3, out);
  // One check covers both calls, since neither may write and a sum of ones cannot be -1.
  EXPECT_TRUE(std::all_of(out.data(), out.end(), [](float v) { return v == -1.0f; }));

  // 3 x 3 ones on 1: 4 at the corners, 6 along the edges, 9 inside the frame.
  out.setRoi(2, 2, 3, 2);
  // Outside pixels count as 0, so a corner sums just 2 x 2 ones and an edge 2 x 3. The two -1
  // entries are the region, columns 2 to 3 of row 2.
  correlateBorder(constant, ones.data(), 3, 3, out);
  const std::vector<float> expected = {4, 6, 6, 6, 6, 4,   //
                                       6, 9, 9, 9, 9, 6,   //
                                       6, 9, -1, -1, 9, 6,  //
                                       6, 9, 9, 9, 9, 6,   //
                                       4, 6, 6, 6, 6, 4};
  EXPECT_EQ(std::vector<float>(out.data(), out.end()), expected);

  // First element 1: correlation reads (X - 1, Y - 1), convolution (X + 1, Y + 1).
  ImageT<float> ramp(5, 4);
  // Starting at 1 keeps every pixel distinct from the 0 read outside the image.
  for (int i = 0; i < ramp.count(); ++i) ramp.data()[i] = float(i + 1);
  std::vector<float> first(9, 0.0f);
  first[0] = 1.0f;
  ImageT<float> corr(5, 4, -1.0f), conv(5, 4, -1.0f);
  corr.setRoi(1, 1, 3, 2);
  conv.setRoi(1, 1, 3, 2);
  correlateBorder(ramp, first.data(), 3, 3, corr);
  convolveBorder(ramp, first.data(), 3, 3, conv);
  auto at = [&](int xA, int yA) { return ramp.isInside(xA, yA) ? *ramp.pixelAt(xA, yA) : 0.0f; };
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x) {
      // Both outputs have the same region, so one test skips the interior for both. At (0, 0)
      // correlation reads outside and gives 0, while convolution reads (1, 1), which is 7.
      if (corr.isInsideRoi(x, y)) continue;
      EXPECT_EQ(*corr.pixel(x, y), at(x - 1, y - 1)) << x << ", " << y;
      EXPECT_EQ(*conv.pixel(x, y), at(x + 1, y + 1)) << x << ", " << y;
    }

  // One row of three columns: anchored at X - rows / 2 = X, not X - 1.
  const float row[] = {1.0f, 0.0f, 0.0f};
  ImageT<float> anchored(5, 4, -1.0f);
  anchored.setRoi(1, 1, 3, 2);
  // With 1 / 2 = 0 the window starts at X, and the leading 1 copies the source. Centring on the
  // three columns would read column -1 at (0, 1) and give 0 instead of 6.
  correlateBorder(ramp, row, 1, 3, anchored);
  EXPECT_EQ(*anchored.pixel(0, 1), *ramp.pixel(0, 1));
  EXPECT_EQ(*anchored.pixel(4, 3), *ramp.pixel(4, 3));

  // 8-bit: the sum truncated, low eight bits (150 x 2 = 300 -> 44).
  ImageT<uchar> grey(3, 3, uchar(150)), grey8(3, 3, uchar(9));
  const uchar two = 2;
  grey8.setRoi(1, 1, 1, 1);
  correlateBorder(grey, &two, 1, 1, grey8);
  EXPECT_EQ(*grey8.pixel(0, 0), 44);
  EXPECT_EQ(*grey8.pixel(1, 1), 9);
  // Large sums wrap the same way: 3 x 3 of 255 x 255 = 585225 -> 9.
  const std::vector<uchar> full(9, 255);
  ImageT<uchar> white(3, 3, uchar(255)), white8(3, 3, uchar(0));
  // Just the centre has all nine pixels inside the image, so the region sits in a corner to make
  // the centre part of the frame.
  white8.setRoi(0, 0, 0, 0);
  correlateBorder(white, full.data(), 3, 3, white8);
  EXPECT_EQ(*white8.pixel(1, 1), 585225 & 0xFF);

  // A padded image that borrows its pixels serves as the source.
  std::vector<float> pixels(20, 2.0f);
  ImagePadT<float> padded;
  // padded works on the vector's own memory, so pixels must outlive it and must not be resized
  // meanwhile.
  padded.borrow(pixels.data(), 5, 4, 0.0f);
  ImageT<float> fromPadded(5, 4, -1.0f);
  fromPadded.setRoi(1, 1, 3, 2);
  correlateBorder(padded, ones.data(), 3, 3, fromPadded);
  // Four pixels of 2 lie inside the window at the corner; the rest count as 0.
  EXPECT_EQ(*fromPadded.pixel(0, 0), 8.0f);

  // No kernel: nothing. An inverted interior: the whole image is frame.
  ImageT<float> none(4, 4, -1.0f), whole(4, 4, -1.0f);
  none.setRoi(1, 1, 2, 2);
  correlateBorder(ramp, nullptr, 3, 3, none);
  EXPECT_TRUE(std::all_of(none.data(), none.end(), [](float v) { return v == -1.0f; }));
  whole.setRoiCornersUnclamped(3, 3, 1, 1);
  // The flag is switched on separately here; with it off, the filter would leave the output alone.
  whole.setRoiActive(true);
  correlateBorder(constant, ones.data(), 3, 3, whole);
  // No column lies between 3 and 1, so even this inner pixel is filtered and gets the full sum.
  EXPECT_EQ(*whole.pixel(1, 1), 9.0f);
  EXPECT_EQ(*whole.pixel(0, 0), 4.0f);
}

}  // namespace
