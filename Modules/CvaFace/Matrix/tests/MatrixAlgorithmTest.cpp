// Segment distances, remapping, mask distances and inpainting.
#include <cmath>

#include "CvaImage/ByteImage.h"
#include "Matrix/TriangleWarp"
#include "MatrixTestSupport.h"

namespace wtmtx {
namespace {

using testing::elements;
using testing::matrixOf;
using testing::thrownBy;

// Each inner vector must hold at least three values; the indexing doesn't check that.
HomCoordinates3d pointsOf(const std::vector<std::vector<float>>& xyzA) {
  HomCoordinates3d p(unsigned(xyzA.size()));
  for (unsigned i = 0; i < xyzA.size(); ++i) p.setValues(i, xyzA[i][0], xyzA[i][1], xyzA[i][2]);
  return p;
}

// Without pixels the image gets a null pointer, and the tests below rely on such an image starting
// at 0.
wtimg::ByteImage greyImage(unsigned wA, unsigned hA, const std::vector<std::uint8_t>& pixelsA = {}) {
  return wtimg::ByteImage(wA, hA, 0, 0, pixelsA.empty() ? nullptr : pixelsA.data(), wtimg::unitNone, 0, 0);
}

TEST(MatrixAlgorithm, DistancesToSegments) {
  // In the first case (1, 1, 0) projects onto the segment and is 1 away. The other two points lie
  // beyond its ends and are measured to the nearer end: (3, 0, 4) to (2, 0, 0) gives sqrt(1 + 16).
  // An endless line would give 0 and 4. In the second case both ends coincide, so there is no
  // direction to project on and the distance to that one point, 2, is expected.
  struct Case {
    std::vector<float> a, b;
    std::vector<std::vector<float>> points;
    std::vector<float> expected;
  } cases[] = {
      {{0, 0, 0}, {2, 0, 0}, {{1, 1, 0}, {-1, 0, 0}, {3, 0, 4}}, {1, 1, std::sqrt(17.0f)}},
      {{1, 1, 1}, {1, 1, 1}, {{1, 1, 3}}, {2}},
      {{0, 0, 0}, {0, 3, 4}, {{0, 3, 4}, {5, 0, 0}, {0, -3, -4}}, {0, 5, 5}},
  };
  for (const Case& c : cases) {
    // The 7x7 size is wrong on purpose: the call has to resize the result to one column.
    Matrix d(7, 7);
    MatrixAlgorithm::distanceToLineSection(pointsOf({c.a}), pointsOf({c.b}), pointsOf(c.points), d);
    EXPECT_EQ(d.numberOfCols(), 1u);
    testing::expectNear(d, c.expected, 1e-5f);
  }
}

TEST(MatrixAlgorithm, RemapCopiesLeavesOutsideAndRefuses) {
  Matrix src(5, 4);
  for (unsigned i = 0; i < 20; ++i) src.dataPtr()[i] = float(i * 3 % 7);
  // The maps send destination element (c, r) to source (c + 1, r + 1). The largest target is (4,
  // 3), the last element of the 5x4 source, so apart from the entries changed below all of them
  // are inside.
  Matrix x(4, 3), y(4, 3);
  for (unsigned r = 0; r < 3; ++r)
    for (unsigned c = 0; c < 4; ++c) x.setValue(c, r, float(c + 1)), y.setValue(c, r, float(r + 1));
  x.setValue(2, 1, -5);
  y.setValue(2, 1, -5);
  x.setValue(3, 2, NAN);  // counts as outside
  // The coordinates are whole numbers, so each of these interpolation values has to return the
  // source element exactly, and one expectation serves all three.
  for (int interpolation : {1, 2, 4}) {
    // The -1 background doesn't occur in the source, whose values run from 0 to 6, so an element
    // left alone can be told from one that was written.
    Matrix dst(6, 5, -1.0f);
    MatrixAlgorithm::remap(src, dst, x, y, Roi(5, 4), Roi(2, 1, 4, 3), Roi(4, 3), Roi(4, 3), interpolation);
    for (unsigned r = 0; r < 3; ++r)
      for (unsigned c = 0; c < 4; ++c) {
        const bool unchanged = (c == 2 && r == 1) || (c == 3 && r == 2);
        EXPECT_EQ(dst.value(c + 2, r + 1), unchanged ? -1.0f : src.value(c + 1, r + 1)) << interpolation;
      }
    EXPECT_EQ(dst.value(0, 0), -1.0f);
  }
  // Images: a grey copy through identity maps.
  std::vector<std::uint8_t> pixels(20);
  for (unsigned i = 0; i < 20; ++i) pixels[i] = std::uint8_t(i * 11);
  // The maps still shift by one in both directions: output pixel 0 comes from source index 1 * 5 +
  // 1 = 6. Output index 6 is column 2 of row 1, whose map entry lies outside, so it keeps its
  // initial 0.
  wtimg::ByteImage image = greyImage(5, 4, pixels), out = greyImage(4, 3);
  MatrixAlgorithm::remap(image, out, x, y, Roi(5, 4), Roi(4, 3), Roi(4, 3), Roi(4, 3), 2);
  EXPECT_EQ(out.pixelPtr()[0], pixels[6]);
  EXPECT_EQ(out.pixelPtr()[6], 0);  // the (-5, -5) entry

  Matrix dst(6, 5);
  // Each row changes one region of an otherwise valid call, so it shows which of the four is
  // checked. The last two fit their matrices and fail only because their sizes differ from the
  // others.
  struct Refusal {
    Roi srcRoi, dstRoi, xRoi, yRoi;
    const char* text;
  } refusals[] = {
      {Roi(1, 0, 5, 4), Roi(4, 3), Roi(4, 3), Roi(4, 3), "roi doesn't fit into matrix "},
      {Roi(5, 4), Roi(4, 3), Roi(1, 1, 4, 3), Roi(4, 3), "roi doesn't fit into matrix "},
      {Roi(5, 4), Roi(4, 3), Roi(4, 3), Roi(0, 1, 4, 3), "roi doesn't fit into matrix "},
      {Roi(5, 4), Roi(3, 3, 4, 3), Roi(4, 3), Roi(4, 3), "roi doesn't fit into matrix "},
      {Roi(5, 4), Roi(4, 4), Roi(4, 3), Roi(4, 3), "roi sizes are not equal"},
      {Roi(5, 4), Roi(4, 3), Roi(4, 3), Roi(3, 3), "roi sizes are not equal"},
  };
  for (const Refusal& r : refusals) {
    auto t = thrownBy([&] { MatrixAlgorithm::remap(src, dst, x, y, r.srcRoi, r.dstRoi, r.xRoi, r.yRoi, 2); });
    EXPECT_EQ(t.message, r.text);
    EXPECT_EQ(t.function, "wtmtx::MatrixAlgorithm::remap");
    EXPECT_EQ(t.source, "Matrix/src/MatrixAlgorithm");
  }
  EXPECT_EQ(thrownBy([&] { MatrixAlgorithm::remap(image, out, x, y, Roi(6, 4), Roi(4, 3), Roi(4, 3), Roi(4, 3), 2); })
                .message,
            "roi doesn't fit into image ");
  // colourOut is copied before the conversion and keeps its pixel order, so the refusal is due to
  // the source image alone.
  wtimg::ByteImage planar(5, 4, 3, wtimg::channelSequenceRgb, 0, nullptr, wtimg::unitNone, 0, 0), colourOut(planar);
  planar.convertDataOrder(wtimg::dataOrderPlanar);
  EXPECT_EQ(thrownBy([&] { MatrixAlgorithm::remap(planar, colourOut, x, y, Roi(5, 4), Roi(4, 3), Roi(4, 3), Roi(4, 3), 2); })
                .message,
            "image must be unpadded and in pixel order");
  // The regions are valid, so the interpolation value 3 gets as far as the library and its status
  // is thrown. Only the start of the text is looked for, since the rest depends on the library
  // version.
  auto code = thrownBy([&] { MatrixAlgorithm::remap(src, dst, x, y, Roi(5, 4), Roi(4, 3), Roi(4, 3), Roi(4, 3), 3); });
  EXPECT_NE(code.message.find("IPP (library version = "), std::string::npos) << code.message;
}

TEST(MatrixAlgorithm, MaskDistancesAndInpainting) {
  // One selected pixel beside unselected ones is 1 from them.
  Mask mask(5, 5);
  // Index 12 is column 2 of row 2, the centre of the 5x5 mask.
  mask.mask().pixelPtr()[12] = 255;
  Matrix d(5, 5, -1.0f);
  MatrixAlgorithm::calculateMaskDistance(mask, d, 5);
  // The tolerance of 0.6 accepts both the exact distance 1 and the first-order value of about
  // 0.71.
  EXPECT_NEAR(d.value(2, 2), 1.0f, 0.1f + 0.5f);  // first-order marching: sqrt(2) / 2
  EXPECT_FLOAT_EQ(d.value(0, 0), 0.0f);
  Matrix small(4, 5);
  EXPECT_EQ(thrownBy([&] { MatrixAlgorithm::calculateMaskDistance(mask, small, 5); }).message, "roi sizes are not equal");
  Mask none(1, 1);
  const Mask taken(std::move(none));  // leaves none without an image
  auto unallocated = thrownBy([&] { MatrixAlgorithm::calculateMaskDistance(none, d, 5); });
  EXPECT_EQ(unallocated.message, "Mask not allocated.");
  EXPECT_EQ(unallocated.function, "wtmtx::Mask::mask");
  EXPECT_EQ(unallocated.source, "Matrix/Matrix");

  // An empty mask copies the source region into the destination region.
  std::vector<std::uint8_t> pixels(36);
  // The largest value is 7 * 35 = 245, so all 36 pixels differ and a copy shifted by even one
  // pixel is noticed.
  for (unsigned i = 0; i < 36; ++i) pixels[i] = std::uint8_t(7 * i);
  wtimg::ByteImage src = greyImage(6, 6, pixels), dst = greyImage(5, 5);
  // With nothing selected both methods have to act as a plain copy. The first pixel comes from
  // source index 1 * 6 + 2 = 8 and goes to destination index 2 * 5 + 1 = 11.
  Mask empty(3, 3);
  const Roi srcRoi(2, 1, 3, 3), maskRoi(3, 3), dstRoi(1, 2, 3, 3);
  for (IppiInpaintFlag method : {platform::ipp::kInpaintTelea, platform::ipp::kInpaintNavierStokes}) {
    MatrixAlgorithm::inpainting(src, dst, empty, 3, method, &srcRoi, &maskRoi, &dstRoi);
    for (unsigned r = 0; r < 3; ++r)
      for (unsigned c = 0; c < 3; ++c) EXPECT_EQ(dst.pixelPtr()[(r + 2) * 5 + c + 1], pixels[(r + 1) * 6 + c + 2]);
    EXPECT_EQ(dst.pixelPtr()[0], 0);
  }
  // The 4x3 region fits both images, so in either position only the size difference from the 3x3
  // mask region can cause the refusal.
  const Roi wide(4, 3);
  auto sizes = thrownBy([&] { MatrixAlgorithm::inpainting(src, dst, empty, 3, platform::ipp::kInpaintTelea, &wide, &maskRoi, &dstRoi); });
  EXPECT_EQ(sizes.message, "roi sizes are not equal");
  EXPECT_EQ(sizes.function, "wtmtx::MatrixAlgorithm::inpainting");
  EXPECT_EQ(thrownBy([&] { MatrixAlgorithm::inpainting(src, dst, empty, 3, platform::ipp::kInpaintTelea, &srcRoi, &maskRoi, &wide); }).message,
            "roi sizes are not equal");
  EXPECT_EQ(thrownBy([&] { MatrixAlgorithm::inpainting(src, dst, none, 3, platform::ipp::kInpaintTelea); }).message,
            "Mask not allocated.");
}

}  // namespace
}  // namespace wtmtx

namespace wtmtx {
namespace {

TEST(MatrixAlgorithm, BothInpaintingMethodsContinueARamp) {
  constexpr unsigned w = 40, h = 30;
  std::vector<std::uint8_t> ramp(w * h * 3), damaged(ramp.size());
  Mask hole(w, h);
  for (unsigned y = 0; y < h; ++y)
    for (unsigned x = 0; x < w; ++x) {
      // The disc around (20, 15) spans columns 15 to 25 and rows 10 to 20, well inside the image,
      // so there are known pixels on all sides of it.
      const bool inside = std::hypot(x - 20.0, y - 15.0) <= 5;
      hole.mask().pixelPtr()[y * w + x] = inside ? 255 : 0;
      for (unsigned k = 0; k < 3; ++k) {
        // Within 5 pixels of the hole the value is at most 30 + 90 + 50 + 80 = 250. In the far
        // corner the last channel reaches 285 and wraps to 29, which is far enough from the hole
        // not to affect the fill. Steeper slopes would bring that jump closer.
        ramp[(y * w + x) * 3 + k] = std::uint8_t(30 + 3 * x + 2 * y + 40 * k);
        damaged[(y * w + x) * 3 + k] = inside ? 0 : ramp[(y * w + x) * 3 + k];
      }
    }
  // The pixels were written directly, which doesn't update the stored count that the output below
  // prints.
  Matrix::calculateNumberOfSelectedElements(hole, nullptr);
  const wtimg::ByteImage src(w, h, 3, wtimg::channelSequenceRgb, 0, damaged.data(), wtimg::unitNone, 0, 0);
  for (IppiInpaintFlag method : {platform::ipp::kInpaintTelea, platform::ipp::kInpaintNavierStokes}) {
    wtimg::ByteImage dst(src);
    MatrixAlgorithm::inpainting(src, dst, hole, 5, method);
    int worst = 0;
    // Compares with the undamaged ramp over the whole image, so a change outside the hole counts
    // against the limit as well.
    for (std::size_t i = 0; i < ramp.size(); ++i) worst = std::max(worst, std::abs(int(dst.pixelPtr()[i]) - int(ramp[i])));
    EXPECT_LE(worst, 2) << "method " << method;
    std::printf("ramp hole of radius 5 (%u pixels), method %d: largest difference %d\n", hole.numberOfSelectedElements(),
                int(method), worst);
  }
  // Across a curved pattern the two methods fill differently; both stay close to it.
  std::vector<std::uint8_t> curved(w * h * 3);
  for (unsigned i = 0; i < w * h; ++i)
    for (unsigned k = 0; k < 3; ++k) {
      // The division is done on unsigned integers and gives the row; only the result becomes a
      // double. A floating-point division would add a slope inside each row.
      const double x = i % w, y = i / w;
      curved[i * 3 + k] = hole.mask().pixelPtr()[i] ? 0 : std::uint8_t(120 + 60 * std::sin(x / 4) * std::cos(y / 5));
    }
  const wtimg::ByteImage pattern(w, h, 3, wtimg::channelSequenceRgb, 0, curved.data(), wtimg::unitNone, 0, 0);
  wtimg::ByteImage telea(pattern), navierStokes(pattern);
  MatrixAlgorithm::inpainting(pattern, telea, hole, 5, platform::ipp::kInpaintTelea);
  MatrixAlgorithm::inpainting(pattern, navierStokes, hole, 5, platform::ipp::kInpaintNavierStokes);
  // Counts bytes, not pixels. It fails if both method values end up running the same algorithm.
  int differ = 0;
  for (std::size_t i = 0; i < curved.size(); ++i) differ += telea.pixelPtr()[i] != navierStokes.pixelPtr()[i];
  EXPECT_GT(differ, 20);
  for (std::size_t i = 0; i < curved.size(); ++i) {
    // i / 3 drops the channel first: byte 1000 belongs to pixel 333, which is column 13 of row 8.
    const double x = double(i / 3 % w), y = double(i / 3 / w), truth = 120 + 60 * std::sin(x / 4) * std::cos(y / 5);
    EXPECT_NEAR(navierStokes.pixelPtr()[i], truth, 40) << "pixel " << i / 3;
  }
}

}  // namespace
}  // namespace wtmtx
