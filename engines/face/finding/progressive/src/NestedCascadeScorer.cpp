/*
 * Scores one square window at a time with a cascade of Haar-like and census features on a reduced
 * copy of an image region. Prepare builds the copy and its integral images, SetFactors fits the
 * features to a window side, and Score then places the window, measures its contrast and asks
 * NestedVerdict for the result. NestedVerdict pulls stage sums from its source one by one, so that
 * a window rejected early costs no later stage. Position, scale and norm are members shared by
 * these steps, which is why the order matters.
 */
#include "face/progressive/NestedCascadeScorer.h"

#include <algorithm>

#include "face/finding/FinderGeometry.h"
#include "face/finding/IntegralImages.h"
#include "face/finding/WindowCut.h"

namespace Calder {
namespace {

// Cell grids of the Haar-like features (rows x columns) and their weights,
// row by row.
enum class Grid : uint8_t { H2, H3, V2, V3, Q4 };

// The weights of each shape add up to zero, so a feature over an evenly lit area gives 0 whatever
// the brightness.
struct GridShape {
  int32_t rows, columns;
  int32_t weights[4];
};

constexpr GridShape Shape(Grid g) {
  switch (g) {
    case Grid::H2: return {1, 2, {1, -1}};
    case Grid::H3: return {1, 3, {1, -2, 1}};
    case Grid::V2: return {2, 1, {1, -1}};
    case Grid::V3: return {3, 1, {1, -2, 1}};
    case Grid::Q4: return {2, 2, {1, -1, -1, 1}};
  }
  return {};
}

// The anchor (ax, ay) is the top left corner of the cell in the second column and second row, even
// where the grid has just one. The first feature, {8, 5, 4, 4, H3}, thus has cells starting at x =
// 4, 8 and 12, all at y = 1.
struct HaarFeature {
  int32_t ax, ay, cw, ch;
  Grid grid;
  int32_t shift;
};

// Stages 1..9 in the order each stage adds its features.
constexpr HaarFeature kHaar[kNestedHaarFeatures] = {
    {8, 5, 4, 4, Grid::H3, 7},                                                        // stage 1
    {17, 7, 16, 4, Grid::V2, 8},                                                      // stage 2
    {9, 6, 2, 4, Grid::H3, 6},    {14, 2, 4, 2, Grid::V2, 5},                          // stage 3
    {11, 8, 2, 8, Grid::V2, 6},   {18, 7, 16, 4, Grid::V2, 8},  {9, 11, 2, 8, Grid::H3, 7},
    {16, 2, 2, 2, Grid::V3, 5},                                                       // stage 4
    {18, 4, 4, 2, Grid::V3, 6},   {12, 8, 4, 8, Grid::H2, 7},   {10, 2, 2, 2, Grid::V2, 4},
    {13, 4, 8, 2, Grid::V3, 7},                                                       // stage 5
    {7, 8, 4, 8, Grid::H2, 7},    {5, 14, 4, 8, Grid::H2, 7},   {15, 13, 4, 8, Grid::H2, 7},
    {17, 12, 16, 4, Grid::V2, 8}, {17, 21, 4, 4, Grid::H2, 6},  {12, 7, 4, 2, Grid::V2, 5},
    {6, 3, 4, 2, Grid::V3, 6},    {7, 2, 2, 2, Grid::H3, 5},                           // stage 6
    {13, 8, 4, 8, Grid::Q4, 8},   {9, 8, 8, 8, Grid::Q4, 9},    {21, 8, 4, 2, Grid::V3, 6},
    {18, 6, 4, 2, Grid::V3, 6},   {11, 7, 4, 4, Grid::H3, 7},   {8, 2, 2, 2, Grid::H3, 5},
    {8, 12, 2, 8, Grid::H3, 7},   {3, 11, 2, 2, Grid::V3, 5},                          // stage 7
    {11, 6, 2, 2, Grid::V3, 5},   {7, 6, 4, 2, Grid::V2, 5},    {9, 9, 2, 8, Grid::H2, 6},
    {12, 2, 2, 2, Grid::V2, 4},   {16, 5, 2, 2, Grid::V2, 4},   {21, 11, 4, 2, Grid::V3, 6},
    {10, 8, 8, 8, Grid::V2, 8},   {11, 5, 8, 2, Grid::H2, 6},   {10, 21, 2, 2, Grid::H3, 5},
    {14, 9, 2, 8, Grid::H3, 7},   {10, 10, 2, 4, Grid::H3, 6},  {2, 9, 2, 2, Grid::H3, 5},  // stage 8
    {6, 2, 4, 2, Grid::V3, 6},    {8, 5, 2, 4, Grid::H2, 5},    {16, 2, 4, 2, Grid::Q4, 6},
    {21, 5, 4, 2, Grid::V2, 5},   {16, 4, 16, 4, Grid::V2, 8},  {7, 21, 2, 2, Grid::H3, 4},
    {10, 7, 4, 2, Grid::Q4, 6},   {12, 11, 4, 2, Grid::V3, 6},  {20, 15, 16, 4, Grid::V2, 8},
    {2, 10, 2, 2, Grid::H3, 4},   {9, 2, 2, 2, Grid::H3, 5},    {2, 19, 2, 8, Grid::H2, 6},  // stage 9
};

// Top left corners (x, y) of the middle cell of each 3 x 3 census grid, in base window units.
constexpr int32_t kCensusOrigins[kNestedCensusFeatures][2] = {
    {17, 4}, {20, 18}, {10, 8}, {6, 11}, {6, 2},  {16, 6}, {4, 5},  {13, 9}, {11, 6}, {7, 4},
    {10, 17}, {15, 2}, {7, 8},  {20, 4}, {14, 7}, {3, 17}, {20, 1}, {1, 15}, {7, 1},  {1, 1}};

constexpr size_t FirstFeatureOfStage(int32_t stage) {
  size_t first = 0;
  for (int32_t s = 1; s < stage; ++s) first += static_cast<size_t>(kNestedStageFeatures[static_cast<size_t>(s - 1)]);
  return first;
}
// Ties the per-stage counts to the length of the feature table; a count changed alone would shift
// the features of all later stages.
static_assert(FirstFeatureOfStage(10) == kNestedHaarFeatures);

}  // namespace

// Maps the final sum to a score where a lower d is better: d = -32461 gives 1024, and d = 674536,
// the highest that NestedVerdict lets through, gives 0.
int32_t NestedFinalScore(int32_t d) { return 1024 - static_cast<int32_t>(((int64_t{d} + 32461) * 190) >> 17); }

// Returns -1 for a rejected window, 1 when it passes the stages asked for, and the final score
// when it gets through stage 10. The sums of stages 1 and 2 are merged into t, which every later
// test weighs again.
int32_t NestedVerdict(NestedStageSource& source, int32_t maxStages) {
  const int32_t s1 = source.StageSum(1);
  if (s1 < -1600) return -1;
  const int32_t t = s1 + source.StageSum(2);
  if (t < -819) return -1;
  // Later stages: the linear test over t and s3..sk; the stage passes when
  // the weighted sum stays at or below its limit.
  struct Test {
    int32_t weights[8];  // t, s3, s4, ..., s9
    int32_t limit;
  };
  // One row for each stage from 3 to 9. With t = -819 and s3 = -900 the first row gives 36855 +
  // 29700 = 66555, within 68074; s3 = -1000 gives 69855 and fails.
  static constexpr Test kTests[] = {
      {{-45, -33}, 68074},
      {{-29, -25, -32}, 57583},
      {{-20, -24, -30, -28}, 53279},
      {{-15, -23, -22, -32, -28}, 45315},
      {{-8, -20, -20, -27, -33, -26}, 42906},
      {{-2, -12, -17, -21, -31, -28, -27}, 45023},
      {{2, -10, -15, -17, -28, -27, -32, -12}, 6252},
  };
  int32_t sums[8] = {t};
  for (int32_t stage = 3; stage <= 9; ++stage) {
    sums[stage - 2] = source.StageSum(stage);
    const Test& test = kTests[stage - 3];
    int64_t v = 0;
    for (int32_t k = 0; k <= stage - 2; ++k) v += int64_t{test.weights[k]} * sums[k];
    if (v > test.limit) return -1;
    // The early exit starts at stage 4, so a maxStages below 4 still runs four stages. With 9 the
    // window returns 1 after stage 9, while 10 and 11 both go on to the final score.
    if (stage >= 4 && maxStages < stage + 1) return 1;
  }
  const int32_t s10 = source.StageSum(10);
  static constexpr int32_t kFinal[8] = {-1, -7, -9, -11, -17, -18, -19, -8};
  int64_t d = int64_t{529} * s10;
  for (int32_t k = 0; k < 8; ++k) d += int64_t{kFinal[k]} * sums[k];
  if (d >= 674537) return -1;
  // The upper end is already bounded by the test above, so only the lower end needs clamping
  // before the narrowing.
  return NestedFinalScore(static_cast<int32_t>(std::max<int64_t>(d, INT32_MIN)));
}

// Gives the feature scale and the matching area correction, both with 10 fraction bits. For side
// 50, reduction 2048 and base 20 the unscaled window covers 40 image pixels, so the scale is 1280
// (1.25) and the area factor 655 (about 1 / 1.25 squared).
WindowFactors FactorsOfSide(int32_t side, int32_t reduction, int32_t base) {
  const int64_t unit = (int64_t{reduction} * base) >> 10;
  if (unit <= 0) return {};
  const int64_t scale = (int64_t{side} * 1024) / unit;
  if (scale <= 0 || scale > INT32_MAX) return {};
  return {static_cast<int32_t>(scale), static_cast<int32_t>((int64_t{1} << 30) / (scale * scale))};
}

// Shrinks the region so that a window of `size` image pixels becomes `base` pixels wide, and
// returns the reduction with 10 fraction bits. Size 96 with base 24 gives 4096, so a region 640
// wide becomes 160.
int32_t ReduceRegion(const FinderRect& region, const uint8_t* image, int32_t width, int32_t height, int32_t size,
                     int32_t base, std::vector<uint8_t>& out, int32_t& outWidth, int32_t& outHeight) {
  int64_t reduction = (int64_t{size} * 1024) / base;
  const int64_t spanX = int64_t{region.right} - region.left;
  const int64_t spanY = int64_t{region.bottom} - region.top;
  int64_t w = spanX, h = spanY;
  if (reduction > 1024) {
    w = (spanX * 1024) / reduction;
    h = (spanY * 1024) / reduction;
  } else {
    // Small sizes never enlarge the region; their windows get a smaller feature scale instead.
    reduction = 1024;
  }
  // Nothing to reduce, or more than an image can hold: an empty copy on
  // which every window is off the usable part.
  constexpr int64_t kMaxPixels = int64_t{1} << 28;
  out.clear();
  outWidth = outHeight = 0;
  if (w <= 0 || h <= 0 || w * h > kMaxPixels || image == nullptr || width <= 0 || height <= 0 ||
      reduction > INT32_MAX)
    return static_cast<int32_t>(std::min<int64_t>(reduction, INT32_MAX));
  outWidth = static_cast<int32_t>(w);
  outHeight = static_cast<int32_t>(h);
  out.assign(static_cast<size_t>(w * h), 0);
  WindowCut cut = CutBetween(image, width, height, out.data(), outWidth, outHeight);
  cut.x1 = region.left;
  cut.y1 = region.top;
  cut.x2 = region.right;
  cut.y2 = region.top;
  cut.a2 = outWidth;
  CutWindowRow(cut);
  return static_cast<int32_t>(reduction);
}

void NestedCascadeScorer::Prepare(const FinderRect& region, const uint8_t* image, int32_t width, int32_t height,
                                  int32_t size) {
  reduction_ = ReduceRegion(region, image, width, height, size, kNestedBase, reduced_, width_, height_);
  sums_.assign(reduced_.size(), 0);
  squares_.assign(reduced_.size(), 0);
  // An empty copy has width and height 0, so Score turns away every window before it reads the
  // empty integral images.
  if (!reduced_.empty()) IntegralImages(reduced_.data(), width_, height_, sums_.data(), squares_.data());
}

// Sets norm to about 1024 divided by the standard deviation of the window's pixels, or to -1 when
// the contrast is too low. Both branches put the limit at a variance near 64; they differ in how
// far they shift the terms before multiplying.
int32_t NestedCascadeScorer::WindowNorm() {
  const int32_t s = static_cast<int32_t>((int64_t{scale} * kNestedBase) >> 10);
  const int64_t a = int64_t{s} * s;
  const auto box = [&](const std::vector<uint32_t>& integral) {
    return BoxSum(integral.data(), width_, x, y, x + s - 1, y + s - 1);
  };
  const int64_t sum = static_cast<int32_t>(box(sums_));
  const uint32_t squares = box(squares_);
  int64_t v = 0;
  int64_t n = 0;
  // Below this area a * a still fits in 31 bits; that holds for sides up to 215.
  if (a < 46340) {
    // The product widened to 64 bits: (A >> 2) x (Q >> 11) passes 2^32 for
    // large bright windows.
    v = static_cast<int64_t>((static_cast<uint64_t>(a >> 2) * (squares >> 11)) >> 7) - (sum >> 10) * (sum >> 10);
    if (v < (a * a) >> 14) return norm = -1;
    n = a;
  } else {
    v = static_cast<int64_t>(squares >> 13) * (a >> 5) - (sum >> 9) * (sum >> 9);
    if (v < ((a >> 1) * (a >> 1)) >> 10) return norm = -1;
    n = 2 * a;
  }
  const uint32_t root = TableISqrt(static_cast<uint32_t>(std::min<int64_t>(v, UINT32_MAX)));
  if (root == 0) return norm = -1;
  const int64_t result = n / root;
  // In the smaller windows a norm under 14, a deviation above roughly 73, is also rejected.
  if (a < 46340 && result < 14) return norm = -1;
  return norm = static_cast<int32_t>(std::min<int64_t>(result, INT32_MAX));
}

// Returns a bin from 0 to 63 for the response table, with 32 for no contrast. It needs the norm
// that WindowNorm set for this same window.
int32_t NestedCascadeScorer::HaarBin(size_t feature) const {
  const HaarFeature& f = kHaar[feature];
  const GridShape g = Shape(f.grid);
  const int32_t ax = x + static_cast<int32_t>((int64_t{f.ax} * scale) >> 10);
  const int32_t ay = y + static_cast<int32_t>((int64_t{f.ay} * scale) >> 10);
  const int32_t cw = static_cast<int32_t>((int64_t{f.cw} * scale) >> 10);
  const int32_t ch = static_cast<int32_t>((int64_t{f.ch} * scale) >> 10);
  int64_t value = 0;
  for (int32_t j = 0; j < g.rows; ++j) {
    for (int32_t i = 0; i < g.columns; ++i) {
      const int32_t x0 = ax + (i - 1) * cw, y0 = ay + (j - 1) * ch;
      const auto cell = static_cast<int32_t>(BoxSum(sums_.data(), width_, x0, y0, x0 + cw, y0 + ch));
      value += int64_t{g.weights[j * g.columns + i]} * cell;
    }
  }
  // The norm removes the window's contrast and the area factor undoes the growth of the cells with
  // the scale. At scale 1024, a difference of one standard deviation in the first feature gives
  // about 256, which falls in bin 40.
  int64_t v = (value * norm) >> f.shift;
  v = (v * areaFactor) >> 10;
  v = std::clamp<int64_t>(v, -1024, 1023);
  return static_cast<int32_t>((v + 1024) >> 5);
}

// Builds a 9-bit code with bit k set where cell k, counted row by row, is brighter than the mean
// of all nine. A lone bright middle cell gives 16 and an even area gives 0.
int32_t NestedCascadeScorer::CensusCode(int32_t bx, int32_t by, int32_t d) const {
  int32_t cells[9];
  int64_t total = 0;
  for (int32_t j = 0; j < 3; ++j) {
    for (int32_t i = 0; i < 3; ++i) {
      const int32_t x0 = bx - d + i * d, y0 = by - d + j * d;
      cells[3 * j + i] = static_cast<int32_t>(BoxSum(sums_.data(), width_, x0, y0, x0 + d, y0 + d));
      total += cells[3 * j + i];
    }
  }
  int32_t code = 0;
  for (int32_t k = 0; k < 9; ++k)
    if (int64_t{9} * cells[k] > total) code |= 1 << k;
  return code;
}

int32_t NestedCascadeScorer::StageSum(int32_t stage) {
  if (stage == kNestedStages) {
    // Cells have whole pixel sides: 1 up to scale 2047, 2 from 2048, while the origins move with
    // the full scale.
    const int32_t d = scale >> 10;
    int32_t sum = 0;
    for (size_t k = 0; k < kNestedCensusFeatures; ++k) {
      const int32_t bx = x + static_cast<int32_t>((int64_t{kCensusOrigins[k][0]} * scale) >> 10);
      const int32_t by = y + static_cast<int32_t>((int64_t{kCensusOrigins[k][1]} * scale) >> 10);
      sum += tables_.census[k][static_cast<size_t>(CensusCode(bx, by, d))];
    }
    return sum >> 5;
  }
  const size_t first = FirstFeatureOfStage(stage);
  int32_t sum = 0;
  for (size_t k = 0; k < static_cast<size_t>(kNestedStageFeatures[static_cast<size_t>(stage - 1)]); ++k)
    sum += HaarResponse(first + k);
  return sum;
}

// Takes the window's corner relative to the prepared region in image pixels, row first. The result
// is 0 for a window off the usable part, negative for a rejected one and otherwise that of
// NestedVerdict, so callers accept only values above 0.
int32_t NestedCascadeScorer::Score(int32_t row, int32_t column, int32_t maxStages) {
  y = static_cast<int32_t>((int64_t{row} * 1024) / reduction_);
  x = static_cast<int32_t>((int64_t{column} * 1024) / reduction_);
  const int64_t s = (int64_t{scale} * kNestedBase) >> 10;
  // Position 0 is not usable either: the window must start at 1 or later in the reduced copy and
  // end before its last row and column.
  if (x <= 0 || y <= 0 || s <= 0 || x + s >= width_ || y + s >= height_) return 0;
  if (WindowNorm() < 0) return -1;
  return NestedVerdict(*this, maxStages);
}

}  // namespace Calder
