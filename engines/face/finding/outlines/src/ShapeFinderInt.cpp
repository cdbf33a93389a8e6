/*
 * Finds head-like shapes in an 8-bit grey image with a Hough search on a reduced copy. FindShapes
 * averages the window down in blocks, smooths it if asked, stretches its contrast, runs the edge
 * detector and passes the edges to SearchLevels, then converts the resulting candidates from cells
 * to pixels in place. The stages work on the shared reducedImage buffer and must run in that
 * order. The outlines and groups to search for have to be registered beforehand;
 * AddStandardHeadOutlines does this for the standard set.
 */
#include "face/outlines/ShapeFinderInt.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <utility>

namespace Calder {
namespace {

// Knots carry a position and a tangent, with y pointing up. The reference point uses the same
// units, and norm is the length that becomes 1024 in the finished template.
struct OutlineTemplate {
  std::vector<SplineKnot> knots;
  float norm, spacing, refX, refY;
};

// Entries 0 to 2 are five-knot head outlines, 3 and 4 an upper and a lower arc. The array position
// becomes the template index, so reordering breaks the groups.
const std::array<OutlineTemplate, 5>& HeadOutlines() {
  static const std::array<OutlineTemplate, 5> outlines = {{
      {{{-51.647064f, -74.543541f, 22.043900f, 13.632439f},
        {-50.550827f, 11.389990f, 2.908448f, 12.719653f},
        {1.594099f, 67.796555f, 27.497089f, -0.125447f},
        {53.442177f, 12.524043f, 3.122460f, -10.975656f},
        {54.439262f, -73.369011f, 20.233534f, -14.731151f}},
       48, 4, 0, -5},
      {{{-71.312950f, -69.682678f, 34.396725f, 1.054603f},
        {-46.474152f, 13.286749f, -4.207753f, 10.384465f},
        {2.305726f, 71.496658f, 25.961868f, 0.306880f},
        {51.384571f, 14.065889f, -0.916861f, -8.434548f},
        {68.200577f, -67.436356f, 29.868961f, -3.799205f}},
       43, 4, 0, -6.5f},
      {{{-72.383896f, -63.625717f, 6.413194f, 11.367361f},
        {-53.978432f, 8.114016f, 5.323160f, 15.156765f},
        {0.593592f, 67.095284f, 23.561014f, -0.535683f},
        {55.986801f, 9.888286f, 1.710571f, -12.835226f},
        {72.530495f, -64.156898f, 4.845778f, -11.590295f}},
       42, 3.5f, 0, -5},
      {{{-49, 11.5f, 0, 13}, {0, 68, 26, 0}, {49, 11.5f, 0, -13}}, 48, 4, 0, 0},
      {{{49, 11.5f, 0, -5}, {0, -60, -21, 0}, {-49, 11.5f, 0, 5}}, 48, 5, 0, 0},
  }};
  return outlines;
}

// Each row is a count followed by group indices, not template indices. The unused places are zero,
// which is itself a valid group, so only the count marks the end.
constexpr std::array<GroupList, kGroupListCount> kGroupLists = {{
    {4, {0, 1, 2, 3}},
    {3, {0, 1, 2}},
    {2, {0, 1}},
    {3, {1, 2, 3}},
    {2, {1, 3}},
    {1, {1}},
    {1, {3}},
}};

// exp(-k^2 / 8) * 1024 for k = 0..3; at the borders the inward side only.
constexpr std::array<int64_t, 4> kSmoothWeights = {1024, 903, 621, 332};
// From the second value on these are twice the weights above, so both sets add up to 4736 and
// border pixels get the same gain as inner ones. Normalise later removes that gain.
constexpr std::array<int64_t, 4> kBorderWeights = {1024, 1806, 1242, 664};
constexpr int32_t kSmoothRadius = 3;

// One smoothing pass over `count` lines of `length` values; element i of line
// l sits at l * lineStep + i * step.
void SmoothPass(const int32_t* in, int32_t* out, int32_t length, int32_t count, ptrdiff_t step, ptrdiff_t lineStep) {
  for (int32_t l = 0; l < count; ++l) {
    const int32_t* src = in + l * lineStep;
    int32_t* dst = out + l * lineStep;
    for (int32_t i = 0; i < length; ++i) {
      int64_t sum = 0;
      if (i < kSmoothRadius) {
        for (int32_t k = 0; k <= kSmoothRadius; ++k) sum += kBorderWeights[static_cast<size_t>(k)] * src[(i + k) * step];
      } else if (i >= length - kSmoothRadius) {
        for (int32_t k = 0; k <= kSmoothRadius; ++k) sum += kBorderWeights[static_cast<size_t>(k)] * src[(i - k) * step];
      } else {
        sum = kSmoothWeights[0] * src[i * step];
        for (int32_t k = 1; k <= kSmoothRadius; ++k)
          sum += kSmoothWeights[static_cast<size_t>(k)] * (src[(i - k) * step] + static_cast<int64_t>(src[(i + k) * step]));
      }
      dst[i * step] = static_cast<int32_t>(sum >> 10);
    }
  }
}

int32_t ClampToInt32(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

}  // namespace

// Expects a finder without templates or groups, because the indices here and in kGroupLists count
// from zero. Groups 0 to 2 hold one outline each, group 3 both arcs.
void AddStandardHeadOutlines(CHoughInt& hough) {
  for (const OutlineTemplate& t : HeadOutlines())
    hough.AddSplineTemplate(t.knots.data(), static_cast<int32_t>(t.knots.size()), t.norm, t.spacing, t.refX, t.refY);
  for (int32_t i = 0; i < 3; ++i) hough.AddTemplateGroup(&i, 1);
  const int32_t arcs[2] = {3, 4};
  hough.AddTemplateGroup(arcs, 2);
}

// An index out of range selects row 0, which names all four standard groups.
const GroupList& StandardGroupList(int32_t index) {
  return kGroupLists[static_cast<size_t>(index >= 0 && index < kGroupListCount ? index : 0)];
}

// Ten grey levels in Q12, applied after Normalise has stretched the image to 0..255.
CShapeFinderInt::CShapeFinderInt() { edgeDetector.gradientThreshold = 40960; }

// Each output is the Q12 mean of an f x f block: for f = 2 and pixels 10, 10, 10, 11 the sum 41
// gives 41 * 4096 / 4 = 41984, or 10.25.
void CShapeFinderInt::Reduce(const uint8_t* image, int32_t width, int32_t left, int32_t top, int32_t f) {
  const uint64_t area = static_cast<uint64_t>(f) * static_cast<uint64_t>(f);
  for (int32_t j = 0; j < reducedHeight; ++j)
    for (int32_t i = 0; i < reducedWidth; ++i) {
      uint64_t sum = 0;
      for (int32_t y = 0; y < f; ++y) {
        const uint8_t* row = image + static_cast<ptrdiff_t>(top + j * f + y) * width + left + i * f;
        for (int32_t x = 0; x < f; ++x) sum += row[x];
      }
      reducedImage[static_cast<size_t>(j) * static_cast<size_t>(reducedWidth) + static_cast<size_t>(i)] =
          static_cast<int32_t>((sum << 12) / area);
    }
}

void CShapeFinderInt::Smooth() {
  // Three neighbours on each side: below 7 x 7 the passes would read outside
  // the reduced image, so the smoothing is skipped there.
  if (reducedWidth < 2 * kSmoothRadius + 1 || reducedHeight < 2 * kSmoothRadius + 1) return;
  // Rows are smoothed into scratch_ and columns back again, so the result ends in reducedImage.
  // Exchanging the two steps makes the second pass vertical.
  SmoothPass(reducedImage.data(), scratch_.data(), reducedWidth, reducedHeight, 1, reducedWidth);
  SmoothPass(scratch_.data(), reducedImage.data(), reducedHeight, reducedWidth, reducedWidth, 1);
}

// Maps the minimum to 0 and the maximum to about 255 * 4096, so the edge threshold does not depend
// on contrast. A flat image gets range 1 and becomes all zero. Only the first count values are
// current, since the buffer never shrinks.
void CShapeFinderInt::Normalise() {
  const size_t count = static_cast<size_t>(reducedWidth) * static_cast<size_t>(reducedHeight);
  const auto [lo, hi] = std::minmax_element(reducedImage.begin(), reducedImage.begin() + static_cast<ptrdiff_t>(count));
  const int64_t minimum = *lo;
  const int64_t range = std::max<int64_t>(*hi - minimum, 1);
  const int64_t k = 1069547520 / range;  // 255 * 2^22 / range
  for (size_t i = 0; i < count; ++i) reducedImage[i] = static_cast<int32_t>(((reducedImage[i] - minimum) * k) >> 10);
}

int32_t CShapeFinderInt::FindShapes(const uint8_t* image, int32_t width, int32_t height, const GroupList& groupList) {
  candidateCount = 0;
  if (width < 1 || height < 1 || maxCandidates < 1 || image == nullptr) return 0;
  int32_t left = 0, top = 0, right = width - 1, bottom = height - 1;
  if (windowEnabled) {
    if (windowRight < windowLeft) std::swap(windowLeft, windowRight);
    if (windowBottom < windowTop) std::swap(windowTop, windowBottom);
    left = std::max(windowLeft, 0);
    top = std::max(windowTop, 0);
    right = std::min(windowRight, width - 1);
    bottom = std::min(windowBottom, height - 1);
    if (right <= left || bottom <= top) return 0;
  }
  reductionFactor = std::max(reductionFactor, 1);
  const int32_t f = reductionFactor;
  // Pixels left over at the right and bottom are dropped: 102 columns at f = 4 make 25 cells.
  reducedWidth = (right - left + 1) / f;
  reducedHeight = (bottom - top + 1) / f;
  if (reducedWidth <= 0 || reducedHeight <= 0) return 0;
  const size_t count = static_cast<size_t>(reducedWidth) * static_cast<size_t>(reducedHeight);
  if (reducedImage.size() < count) reducedImage.resize(count);
  if (scratch_.size() < count) scratch_.resize(count);

  Reduce(image, width, left, top, f);
  if (smoothingEnabled > 0) Smooth();
  Normalise();
  edgeDetector.DetectEdges(reducedImage.data(), reducedWidth, reducedHeight);

  const int64_t unit = static_cast<int64_t>(f) * 5671;  // half-width h is scale h * 1024 / (f * 0.6922607)
  // The shift by 23 is 1024 * 8192, and 5671 / 8192 is about 0.69226. A half-width of 20 at f = 4
  // gives 167772160 / 22684 = 7396.
  minScale = ClampToInt32((static_cast<int64_t>(minHalfWidth) << 23) / unit);
  maxScale = ClampToInt32((static_cast<int64_t>(maxHalfWidth) << 23) / unit);
  const int32_t groupCount = std::clamp(groupList.count, 0, static_cast<int32_t>(groupList.groups.size()));
  SearchLevels(edgeDetector, groupList.groups.data(), groupCount);

  uint8_t* drawing = edgeDetector.orientationImage.data();
  const int32_t dw = edgeDetector.orientationWidth, dh = edgeDetector.orientationHeight;
  if (drawOutlines) {
    ShapeCandidate centre;
    centre.cellX = dw / 2;
    centre.cellY = dh / 2;
    DrawScaleLevels(centre, drawing, dw, dh);
  }
  // The loop has no increment because a removal moves the next candidate to index i, which must
  // then be handled too.
  for (int32_t i = 0; i < candidateCount;) {
    ShapeCandidate& c = candidates[static_cast<size_t>(i)];
    if (drawOutlines) DrawCandidate(c, drawing, dw, dh, 255);
    if (windowEnabled) {
      c.imageX = ClampToInt32(((static_cast<int64_t>(c.cellX) * 1024 + 1536) * f + static_cast<int64_t>(left) * 1024) >> 10);
      c.imageY = ClampToInt32(((static_cast<int64_t>(c.cellY) * 1024 + 1536) * f + static_cast<int64_t>(top) * 1024) >> 10);
    } else {
      c.imageX = ClampToInt32((static_cast<int64_t>(c.cellX) + 3) * f);
      c.imageY = ClampToInt32((static_cast<int64_t>(c.cellY) + 3) * f);
    }
    // Inverse of the scale conversion, in 1/1024 pixel: scale 7396 at f = 4 gives 20479, just
    // under 20 pixels.
    c.halfSize = ClampToInt32((static_cast<int64_t>(c.scale) * f * 5671) >> 13);
    if (c.halfSize < 1024) {  // below one pixel
      std::move(candidates.begin() + i + 1, candidates.begin() + candidateCount, candidates.begin() + i);
      --candidateCount;
      continue;
    }
    ++i;
  }
  return candidateCount;
}

// The returned pointer refers to reducedBytes, so a later call can overwrite or invalidate it.
// When the result is null, width and height are left untouched.
const uint8_t* CShapeFinderInt::GetReducedImage(int32_t* width, int32_t* height) {
  const size_t count = static_cast<size_t>(std::max(reducedWidth, 0)) * static_cast<size_t>(std::max(reducedHeight, 0));
  if (width == nullptr || height == nullptr || count == 0 || reducedImage.size() < count) return nullptr;
  const auto [lo, hi] = std::minmax_element(reducedImage.begin(), reducedImage.begin() + static_cast<ptrdiff_t>(count));
  const int64_t minimum = *lo, range = std::max<int64_t>(*hi - minimum, 1);
  reducedBytes.resize(count);
  for (size_t i = 0; i < count; ++i) reducedBytes[i] = static_cast<uint8_t>((reducedImage[i] - minimum) * 255 / range);
  *width = reducedWidth;
  *height = reducedHeight;
  return reducedBytes.data();
}

}  // namespace Calder
