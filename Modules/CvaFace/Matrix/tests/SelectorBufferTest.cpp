// The selector buffer: updates with a tolerance, selections and landmark visibility.
#include <cfloat>

#include "CvaImage/ByteImage.h"
#include "Matrix/TriangleWarp"
#include "MatrixTestSupport.h"

namespace wtmtx {
namespace {

using testing::elements;
using testing::matrixOf;
using testing::thrownBy;

std::vector<std::uint8_t> maskBytes(const Mask& maskA) {
  const auto& image = maskA.mask();
  return std::vector<std::uint8_t>(image.pixelPtr(), image.pixelPtr() + image.byteCount());
}

// Reaches the protected comparison selection.
struct Selector : SelectorBuffer {
  using SelectorBuffer::calculateSelectionMask;
  using SelectorBuffer::SelectorBuffer;
};

TEST(SelectorBuffer, UpdatesKeepTheBestBeyondTheTolerance) {
  SelectorBuffer buffer(2, 1, keepMinimum, 0.1f);
  EXPECT_EQ(elements(buffer.valueBuffer()), std::vector<float>({FLT_MAX, FLT_MAX}));
  EXPECT_EQ(elements(buffer.indexBuffer()), std::vector<float>({-1, -1}));
  buffer.updateValues(matrixOf({{5, 7}}), 3);
  EXPECT_EQ(elements(buffer.valueBuffer()), std::vector<float>({5, 7}));
  EXPECT_EQ(elements(buffer.indexBuffer()), std::vector<float>({3, 3}));
  buffer.updateValues(matrixOf({{4.95f, 6}}), 4);  // 4.95 is within 0.1 of 5
  EXPECT_EQ(elements(buffer.valueBuffer()), std::vector<float>({5, 6}));
  EXPECT_EQ(elements(buffer.indexBuffer()), std::vector<float>({3, 4}));

  Mask selected(2, 1);
  buffer.calculateSelectionMask(4, selected);
  EXPECT_EQ(maskBytes(selected), std::vector<std::uint8_t>({0, 255}));
  EXPECT_EQ(selected.numberOfSelectedElements(), 1u);
  Matrix copied(2, 1, -9.0f);
  buffer.copySelectedValues(selected, copied);
  EXPECT_EQ(elements(copied), std::vector<float>({-9, 6}));
  buffer.copySelectedIndices(selected, copied);
  EXPECT_EQ(elements(copied), std::vector<float>({-9, 4}));

  SelectorBuffer largest(3, 2, keepMaximum, 0);
  EXPECT_EQ(largest.initialValue(), -FLT_MAX);
  EXPECT_EQ(elements(largest.valueBuffer()), std::vector<float>(6, -FLT_MAX));
  // Regions: a 2 x 1 candidate region into the buffer's (1, 1, 2, 1).
  const Roi cand(0, 0, 2, 1), buf(1, 1, 2, 1);
  largest.updateValues(matrixOf({{1, 2}, {3, 4}}), 7, &cand, &buf);
  EXPECT_EQ(elements(largest.indexBuffer()), std::vector<float>({-1, -1, -1, -1, 7, 7}));
  largest.updateValues(matrixOf({{0, 5}}), 8, nullptr, &buf);
  EXPECT_EQ(elements(largest.valueBuffer()), std::vector<float>({-FLT_MAX, -FLT_MAX, -FLT_MAX, -FLT_MAX, 1, 5}));
  largest.clear();
  EXPECT_EQ(elements(largest.indexBuffer()), std::vector<float>(6, -1));
}

TEST(SelectorBuffer, Refusals) {
  SelectorBuffer buffer;
  auto mode = thrownBy([&] { buffer.init(2, 2, BufferMode(2), 0); });
  EXPECT_EQ(mode.message, "unknown buffer mode: 2");
  EXPECT_EQ(mode.function, "wtmtx::SelectorBuffer::init");
  EXPECT_EQ(mode.source, "Matrix/src/SelectorBuffer");
  EXPECT_EQ(buffer.valueBuffer().numberOfCols(), 2u);  // resized before the refusal
  buffer.init(2, 2, keepMinimum, 0);
  const Roi outside(1, 1, 2, 2);
  EXPECT_EQ(thrownBy([&] { buffer.updateValues(Matrix(2, 2), 0, nullptr, &outside); }).message,
            "roi doesn't fit into matrix ");
  EXPECT_EQ(thrownBy([&] { buffer.updateValues(Matrix(3, 2), 0); }).message, "roi sizes are not equal");
  Mask small(1, 1);
  EXPECT_EQ(thrownBy([&] { buffer.calculateSelectionMask(0, small); }).message, "roi sizes are not equal");
  Mask none(1, 1);
  const Mask taken(std::move(none));  // leaves none without an image
  EXPECT_EQ(thrownBy([&] { buffer.calculateSelectionMask(0, none); }).message, "Mask not allocated.");
}

TEST(SelectorBuffer, ComparisonSelections) {
  const Matrix a = matrixOf({{1, 2, 3, 4}}), b = matrixOf({{2, 2.05f, 2, 4}});
  struct Case {
    IppCmpOp op;
    bool orEqual;
    std::vector<std::uint8_t> expected;
  } cases[] = {
      {platform::ipp::kCmpLess, true, {255, 255, 0, 255}},    // 1 < 2; 2 within 0.1 of 2.05; 4 = 4
      {platform::ipp::kCmpLess, false, {255, 0, 0, 0}},       // strictly less by more than eps
      {platform::ipp::kCmpGreater, true, {0, 255, 255, 255}},
      {platform::ipp::kCmpGreater, false, {0, 0, 255, 0}},
  };
  for (const Case& c : cases) {
    Mask m(4, 1);
    Selector::calculateSelectionMask(a, b, c.op, 0.1f, c.orEqual, m, nullptr, nullptr, nullptr);
    EXPECT_EQ(maskBytes(m), c.expected) << "op " << c.op << " orEqual " << c.orEqual;
  }
}

TEST(SelectorBuffer, LandmarksInFrontOrWithinTolerance) {
  SelectorBuffer buffer(8, 8, keepMinimum, 0.5f);
  buffer.updateValues(Matrix(8, 8, 10.0f), 0);
  HomCoordinates3d points(5);
  points.setValues(0, 3, 3, 9);      // in front
  points.setValues(1, 3.5f, 4.2f, 10.4f);  // within eps
  points.setValues(2, 3, 3, 11);     // behind
  points.setValues(3, -5, 3, 11);    // outside: sample 0, z 11 is behind 0
  points.setValues(4, 2, 40, -1);    // outside: -1 in front of 0
  Mask m;
  buffer.selectLandmarks(points, m);
  EXPECT_EQ(maskBytes(m), std::vector<std::uint8_t>({255, 255, 0, 0, 255}));
  EXPECT_EQ(m.numberOfSelectedElements(), 3u);

  // The matrix form keeps x's shape; mode 1 selects the points not below the surface.
  SelectorBuffer largest(8, 8, keepMaximum, 0.5f);
  largest.updateValues(Matrix(8, 8, 10.0f), 0);
  Mask m2;
  largest.selectLandmarks(matrixOf({{1, 2}, {3, 4}}), matrixOf({{1, 1}, {1, 1}}), matrixOf({{9, 9.6f}, {11, 10}}), m2);
  EXPECT_EQ(m2.numberOfCols(), 2u);
  EXPECT_EQ(maskBytes(m2), std::vector<std::uint8_t>({0, 255, 255, 255}));
  EXPECT_EQ(thrownBy([&] { largest.selectLandmarks(Matrix(2, 2), Matrix(1, 2), Matrix(2, 2), m2); }).message,
            "roi sizes are not equal");
}

}  // namespace
}  // namespace wtmtx
