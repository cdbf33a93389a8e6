/*
 * Implements the steps that turn a face's two eye positions into ranked dark-blob candidates, plus
 * the pair comparison and the iris search. Data runs from clipped regions through downsampling and
 * band-pass to a dark-pixel mask, which first yields the eye line and then, relabelled in place,
 * the blobs that are measured, filtered and ranked. The line must be fitted before labelling,
 * because labelling overwrites the dark marks the fit looks for. The steps share no state but a
 * constant log table and work on buffers the caller provides.
 */
#include "face/eyes/EyeSearchSteps.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstddef>
#include <utility>
#include <vector>

namespace Calder {
namespace {

// Union-find over at most kMaxBlobLabels labels; a root is its set's smallest label.
class LabelSets {
 public:
  // Each label starts as its own root; entry 0 stands for background and is never joined.
  LabelSets() {
    for (int16_t i = 0; i <= kMaxBlobLabels; ++i) parent_[static_cast<size_t>(i)] = i;
  }
  // Halves the path while climbing: each visited label is re-linked to its grandparent, so later
  // lookups are shorter. Parents are never larger than their children, so the loop ends.
  int16_t Find(int16_t label) {
    while (parent_[static_cast<size_t>(label)] != label) {
      parent_[static_cast<size_t>(label)] = parent_[static_cast<size_t>(parent_[static_cast<size_t>(label)])];
      label = parent_[static_cast<size_t>(label)];
    }
    return label;
  }
  void Join(int16_t a, int16_t b) {
    a = Find(a);
    b = Find(b);
    if (a == b) return;
    // The smaller root must win: LabelComponents numbers a set when it meets its root and relies
    // on that being the set's first label.
    if (a > b) std::swap(a, b);
    parent_[static_cast<size_t>(b)] = a;
  }

 private:
  std::array<int16_t, kMaxBlobLabels + 1> parent_{};
};

// floor(512 * log2(1 + k)): 0 at 0, 4096 at 255.
const std::array<int32_t, 256>& LogGreyTable() {
  // Built once on first use; initialisation of a function-local static is thread-safe, which keeps
  // the callers reentrant.
  static const std::array<int32_t, 256> table = [] {
    std::array<int32_t, 256> t{};
    for (size_t k = 0; k < t.size(); ++k) t[k] = static_cast<int32_t>(std::floor(512.0 * std::log2(1.0 + static_cast<double>(k))));
    return t;
  }();
  return table;
}

// Window means over a width x height plane: a window wholly inside uses the
// fixed reciprocal of its area, a cut one divides by its pixel count.
void WindowMeans(const std::vector<int64_t>& in, std::vector<int64_t>& out, int32_t width, int32_t height, int32_t r) {
  // Summed-area table with an extra zero row and column, so windows touching the top or left edge
  // need no special case. Any window sum then takes four reads, whatever the radius.
  const size_t w1 = static_cast<size_t>(width) + 1;
  std::vector<int64_t> sums(w1 * (static_cast<size_t>(height) + 1), 0);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x)
      sums[(static_cast<size_t>(y) + 1) * w1 + static_cast<size_t>(x) + 1] =
          in[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] +
          sums[static_cast<size_t>(y) * w1 + static_cast<size_t>(x) + 1] +
          sums[(static_cast<size_t>(y) + 1) * w1 + static_cast<size_t>(x)] - sums[static_cast<size_t>(y) * w1 + static_cast<size_t>(x)];
  const int64_t side = 2 * static_cast<int64_t>(r) + 1;
  // The reciprocal is rounded down, so a full window can come out one lower than a true division:
  // for r = 1 it is 7281, and nine values of 100 give 900 * 7281 >> 16 = 99. A cut window of six
  // such values gives 600 / 6 = 100.
  const int64_t reciprocal = 65536 / (side * side);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      const int64_t x0 = std::max<int64_t>(x - static_cast<int64_t>(r), 0), x1 = std::min<int64_t>(x + static_cast<int64_t>(r) + 1, width);
      const int64_t y0 = std::max<int64_t>(y - static_cast<int64_t>(r), 0), y1 = std::min<int64_t>(y + static_cast<int64_t>(r) + 1, height);
      const auto at = [&](int64_t yy, int64_t xx) { return sums[static_cast<size_t>(yy) * w1 + static_cast<size_t>(xx)]; };
      const int64_t sum = at(y1, x1) - at(y0, x1) - at(y1, x0) + at(y0, x0);
      const int64_t count = (x1 - x0) * (y1 - y0);
      out[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
          count == side * side ? (sum * reciprocal) >> 16 : sum / count;
    }
}

}  // namespace

// Extents are fractions of the face width in 1/1024, plus the margin on each side, so the border
// that MarkDarkPixels skips comes on top of the search area. Example: width 200, class 2, eye at
// (300, 200): scale 2, margin 7, half width 24 + 7 = 31, half height 30 + 7 = 37. That spans x
// 269..331 and y 163..237, stored as 134..165 and 81..118, with margin 3.
EyeRegions SetEyeRegions(int32_t faceWidth, int32_t poseClass, int32_t ax, int32_t ay, int32_t bx, int32_t by,
                         int32_t imageWidth, int32_t imageHeight) {
  EyeRegions out;
  const int64_t w = faceWidth;
  const int64_t product = w * 38;
  int64_t margin = product >> 10;
  // Bit 512 is the half of 1024: width 100 gives 3800, that is 3 with remainder 728, so the margin
  // becomes 4.
  if (product & 512) ++margin;  // rounded to nearest
  out.scale = std::max<int32_t>(faceWidth / 96, 1);
  const int64_t hv = ((w * 155) >> 10) + margin, hn = ((w * 102) >> 10) + margin;
  const int64_t hw = ((w * 146) >> 10) + margin, hf = ((w * 124) >> 10) + margin;
  const auto clip = [&](int64_t x0, int64_t x1, int64_t cy) {
    const auto c = [](int64_t v, int64_t hi) { return static_cast<int32_t>(std::clamp<int64_t>(v, 0, hi)); };
    return EyeRegion{c(x0, imageWidth), c(cy - hv, imageHeight), c(x1, imageWidth), c(cy + hv, imageHeight)};
  };
  // In the outermost classes one region keeps its zeros, which is how EyeRegion::Empty recognises
  // it.
  switch (poseClass) {
    case 0: out.b = clip(bx - hn, bx + hn, by); break;
    case 1: out.a = clip(ax - hn, ax + hn, ay); out.b = clip(bx - hn, bx + hw, by); break;
    case 3: out.a = clip(ax - hn, ax + hw, ay); out.b = clip(bx - hn, bx + hn, by); break;
    case 4: out.a = clip(ax - hn, ax + hn, ay); break;
    default: out.a = clip(ax - hf, ax + hf, ay); out.b = clip(bx - hf, bx + hf, by); break;
  }
  // Dividing after the clipping rounds down, so x1 * scale never exceeds the image width, nor y1 *
  // scale its height; DownsampleRegion depends on this.
  for (EyeRegion* r : {&out.a, &out.b}) {
    r->x0 /= out.scale;
    r->y0 /= out.scale;
    r->x1 /= out.scale;
    r->y1 /= out.scale;
  }
  out.margin = static_cast<int32_t>(margin / out.scale);
  return out;
}

void DownsampleRegion(const uint8_t* image, int32_t imageWidth, const EyeRegion& region, int32_t scale,
                      int16_t* out) {
  const int64_t area = static_cast<int64_t>(scale) * scale;
  const int32_t w = region.x1 - region.x0;
  for (int32_t y = region.y0; y < region.y1; ++y)
    for (int32_t x = region.x0; x < region.x1; ++x) {
      int64_t sum = 0;
      for (int32_t dy = 0; dy < scale; ++dy)
        for (int32_t dx = 0; dx < scale; ++dx)
          sum += image[static_cast<ptrdiff_t>(y * scale + dy) * imageWidth + x * scale + dx];
      // The factor 16 keeps fractions of a grey level: a 2 x 2 block 10, 10, 11, 11 gives 42 * 16
      // / 4 = 168, which is 10.5. The largest value, 255 * 16 = 4080, fits int16_t. Rows are
      // packed to the region's width.
      out[static_cast<ptrdiff_t>(y - region.y0) * w + (x - region.x0)] = static_cast<int16_t>(sum * 16 / area);
    }
}

void BandPassRegion(int16_t* buffer, int32_t width, int32_t height, int32_t radius) {
  if (buffer == nullptr || width < 1 || height < 1) return;
  const int32_t r = std::max(radius, 0);
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  // Grey is measured from the region's darkest pixel, so adding a constant brightness to the
  // region does not change the result.
  const int64_t minimum = *std::min_element(buffer, buffer + count);
  const auto& table = LogGreyTable();
  std::vector<int64_t> mapped(count), means(count);
  // Adding 7 before the shift rounds the 16 x grey difference to a whole level: a difference of 8
  // gives 0, 9 gives 1.
  for (size_t i = 0; i < count; ++i)
    mapped[i] = table[static_cast<size_t>(std::clamp<int64_t>((buffer[i] - minimum + 7) >> 4, 0, 255))];
  WindowMeans(mapped, means, width, height, r);
  // The differences are signed from here on, so the second pass averages negative values as well.
  for (size_t i = 0; i < count; ++i) mapped[i] -= means[i];
  WindowMeans(mapped, means, width, height, r);
  const auto [lo, hi] = std::minmax_element(means.begin(), means.end());
  const int64_t low = *lo, range = *hi - *lo;
  // A flat region would divide by zero; it becomes all 255 instead, for which MarkDarkPixels finds
  // no level and returns -1.
  for (size_t i = 0; i < count; ++i)
    buffer[i] = static_cast<int16_t>(range == 0 ? 255 : (means[i] - low) * 255 / range);
}

// The bounds mirror around 90: yaw 180 - y falls in class 4 minus the class of y. So 74 and 106
// give 1 and 3, while 75 and 105 both give 2.
int32_t PoseClassOfYaw(int32_t yaw90, int32_t current) {
  if (yaw90 < 0 || yaw90 > 180) return current;
  if (yaw90 < 35) return 0;
  if (yaw90 < 75) return 1;
  if (yaw90 <= 105) return 2;
  if (yaw90 <= 145) return 3;
  return 4;
}

// Two passes: the first gives provisional labels from the visited neighbours and records which of
// them meet, the second replaces each by its set's final number. A U gets labels 1 and 2 on its
// arms; where the base reaches the second arm they are joined, and both end as 1.
int32_t LabelComponents(int16_t* mask, int32_t width, int32_t height) {
  if (mask == nullptr || width < 1 || height < 1) return 0;
  LabelSets sets;
  int16_t used = 0;
  const auto at = [&](int32_t x, int32_t y) -> int16_t& {
    return mask[static_cast<ptrdiff_t>(y) * width + x];
  };
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      if (at(x, y) != kDarkPixel) {
        // Clearing during the scan means that visited neighbours hold 0 or a label, never a stale
        // input value.
        at(x, y) = 0;
        continue;
      }
      // Visited neighbours: upper-left, upper, upper-right, left.
      std::array<int16_t, 4> near{};
      if (y > 0) {
        near[0] = x > 0 ? at(x - 1, y - 1) : int16_t{0};
        near[1] = at(x, y - 1);
        near[2] = x + 1 < width ? at(x + 1, y - 1) : int16_t{0};
      }
      near[3] = x > 0 ? at(x - 1, y) : int16_t{0};
      int16_t label = 0;
      for (int16_t n : near) {
        if (n <= 0) continue;
        // The first labelled neighbour names the pixel; the others are only joined to it, and the
        // renumbering evens out the difference.
        if (label == 0)
          label = n;
        else
          sets.Join(label, n);
      }
      if (label == 0 && used < kMaxBlobLabels) label = ++used;
      at(x, y) = label;
    }
  }
  // Renumber 1..K in order of each set's smallest label.
  std::array<int16_t, kMaxBlobLabels + 1> final{};
  int16_t k = 0;
  for (int16_t l = 1; l <= used; ++l)
    if (sets.Find(l) == l) final[static_cast<size_t>(l)] = ++k;
  // A root precedes the rest of its set and already has its number, so the table can be updated in
  // place. With sets {1, 2} and {3} it becomes 1, 1, 2.
  for (int16_t l = 1; l <= used; ++l) final[static_cast<size_t>(l)] = final[static_cast<size_t>(sets.Find(l))];
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  for (size_t i = 0; i < count; ++i) mask[i] = final[static_cast<size_t>(mask[i])];
  return k;
}

// Works from a histogram of the pixels inside the border, but measures the share against the whole
// area. Example: in 1000 pixels with 40 of value 0, 20 of value 1 and 15 of value 2, the share
// reaches 7 percent at level 2, and the 60 pixels below it are marked.
int32_t MarkDarkPixels(const int16_t* region, int16_t* mask, int32_t width, int32_t height, int32_t margin) {
  if (region == nullptr || mask == nullptr || width < 1 || height < 1) return -1;
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  // The mask is cleared before any decision, so a return of -1 for a bright region leaves it
  // empty, not stale.
  std::fill(mask, mask + count, int16_t{0});
  std::array<int64_t, 256> histogram{};
  const int32_t m = std::max(margin, 0);
  for (int32_t y = m; y < height - m; ++y)
    for (int32_t x = m; x < width - m; ++x)
      ++histogram[static_cast<size_t>(std::clamp<int32_t>(region[static_cast<ptrdiff_t>(y) * width + x], 0, 255))];
  int32_t level = 255;
  int64_t cumulative = 0;
  for (int32_t l = 0; l < 255; ++l) {
    cumulative += histogram[static_cast<size_t>(l)];
    if (cumulative * 100 / static_cast<int64_t>(count) >= 7) {
      level = l;
      break;
    }
  }
  if (level >= 255) return -1;
  for (int32_t y = m; y < height - m; ++y)
    for (int32_t x = m; x < width - m; ++x) {
      const ptrdiff_t i = static_cast<ptrdiff_t>(y) * width + x;
      // The comparison is strict: pixels at the level itself stay unmarked, so the marked share is
      // below 7 percent.
      if (region[i] < level) mask[i] = kDarkPixel;
    }
  return level;
}

bool FitEyeLine(const DarkMask& a, const DarkMask& b, int32_t& slope, int32_t& intercept) {
  // 128-bit sums, because the products of sums below grow with the square of the pixel count and
  // of the coordinates.
  __int128 n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (const DarkMask* r : {&a, &b}) {
    if (r->mask == nullptr) continue;
    for (int32_t y = 0; y < r->height; ++y)
      for (int32_t x = 0; x < r->width; ++x) {
        if (r->mask[static_cast<ptrdiff_t>(y) * r->width + x] != kDarkPixel) continue;
        // Offsets move both masks into one coordinate system; without them the two eyes would
        // overlap and the slope would be meaningless.
        const int64_t ix = static_cast<int64_t>(x) + r->x0, iy = static_cast<int64_t>(y) + r->y0;
        ++n;
        sx += ix;
        sy += iy;
        sxx += ix * ix;
        sxy += ix * iy;
      }
  }
  if (a.mask != nullptr && b.mask != nullptr) {
    // The determinant is 0 when there is no dark pixel or all lie in one column. Points (0, 10)
    // and (10, 20) give d = 100, slope 1024 and intercept 10240, that is y = x + 10.
    const __int128 d = n * sxx - sx * sx;
    if (d == 0) return false;
    slope = static_cast<int32_t>((n * sxy - sx * sy) * 1024 / d);
    intercept = static_cast<int32_t>((sxx * sy - sxy * sx) * 1024 / d);
    return true;
  }
  if (n == 0) return false;
  slope = 0;
  intercept = static_cast<int32_t>(sy * 1024 / n);
  return true;
}

namespace {

// Box, pixel count, darkest pixel and dark-weighted centroid of labels
// 1..k; a label no pixel carries is rejected.
std::vector<BlobRecord> AccumulateComponents(const int16_t* region, const int16_t* labels, int32_t width,
                                             int32_t height, int32_t x0, int32_t y0, int32_t k) {
  std::vector<BlobRecord> blobs(static_cast<size_t>(k) + 1);
  blobs[0].rejected = true;
  // The values follow the field order of BlobRecord. The box starts inverted, so the first pixel
  // sets all four sides.
  for (size_t i = 1; i < blobs.size(); ++i) blobs[i] = {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN, 0, 0, 0, 0, 255, 0, 0, false};
  std::vector<int64_t> weights(blobs.size(), 0), sumX(blobs.size(), 0), sumY(blobs.size(), 0);
  for (int32_t y = 0; y < height && region != nullptr && labels != nullptr; ++y)
    for (int32_t x = 0; x < width; ++x) {
      const ptrdiff_t i = static_cast<ptrdiff_t>(y) * width + x;
      const int32_t label = labels[i];
      if (label <= 0 || label > k) continue;
      BlobRecord& b = blobs[static_cast<size_t>(label)];
      const int32_t ix = x + x0, iy = y + y0, v = region[i];
      b.minX = std::min(b.minX, ix);
      b.minY = std::min(b.minY, iy);
      b.maxX = std::max(b.maxX, ix + 1);
      b.maxY = std::max(b.maxY, iy + 1);
      ++b.pixelCount;
      const int64_t weight = 255 - v;
      weights[static_cast<size_t>(label)] += weight;
      sumX[static_cast<size_t>(label)] += weight * ix;
      sumY[static_cast<size_t>(label)] += weight * iy;
      // Strictly darker only: among equal pixels the first in row order stays the eye position.
      if (v < b.darkestValue) {
        b.darkestValue = v;
        b.darkestX = ix;
        b.darkestY = iy;
      }
    }
  for (size_t l = 1; l < blobs.size(); ++l) {
    BlobRecord& b = blobs[l];
    // Must come before the aspect, since the inverted start box of an unused label would overflow
    // there.
    if (b.pixelCount == 0) {  // no pixel carries this label
      b = BlobRecord{};
      b.rejected = true;
      continue;
    }
    // Pixels marked by MarkDarkPixels are below 255 and weigh at least 1; the test guards the
    // division for other input.
    if (weights[l] > 0) {
      b.centroidX = static_cast<int32_t>(sumX[l] / weights[l]);
      b.centroidY = static_cast<int32_t>(sumY[l] / weights[l]);
    }
    // The maxima are exclusive, so the width is at least 1. A blob 12 high and 6 wide gets 2048;
    // the limit 1536 used below means 1.5.
    b.aspect = (b.maxY - b.minY) * 1024 / (b.maxX - b.minX);
  }
  return blobs;
}

// Rejects the blobs that look like eyebrows against the eye line.
void RejectEyebrows(std::vector<BlobRecord>& blobs, int32_t width, int32_t height, int32_t lineSlope,
                 int32_t lineIntercept) {
  const int32_t areaLimit = width * height / 50, band = height / 4;
  // Points into `blobs`, so the vector must not be resized while this runs.
  const BlobRecord* reference = nullptr;
  // The first rejected blob fixes the row for all later ones. In a region 60 x 40 the band is 10:
  // after a rejection at row 12, a small blob at row 25 is kept even if it lies above the line.
  const auto reject = [&](BlobRecord& c) {
    if (reference != nullptr && std::abs(c.centroidY - reference->centroidY) >= band) return;
    c.rejected = true;
    if (reference == nullptr) reference = &c;
  };
  for (size_t l = 1; l < blobs.size(); ++l) {
    BlobRecord& c = blobs[l];
    if (c.rejected) continue;
    const int64_t lineY = (static_cast<int64_t>(c.centroidX) * lineSlope + lineIntercept) >> 10;
    // Rows grow downwards, so d <= 0 means on or above the line.
    const int64_t d = c.centroidY - lineY;
    if (c.pixelCount <= areaLimit && d <= 0) {
      reject(c);
    } else if (d <= 3 && c.aspect > 1536) {
      // Only later blobs are looked at; LabelComponents numbers blobs by their first pixel in row
      // order, so these start no higher than this one.
      const bool partner = std::any_of(blobs.begin() + static_cast<ptrdiff_t>(l) + 1, blobs.end(), [&](const BlobRecord& p) {
        return !p.rejected && p.centroidY - c.centroidY > 5 && p.pixelCount > 3 && p.aspect <= 4096 &&
               std::abs(p.darkestValue - c.darkestValue) < 96;
      });
      if (partner) reject(c);
    }
  }
}

}  // namespace

std::vector<BlobRecord> MeasureComponents(const int16_t* region, const int16_t* labels, int32_t width,
                                          int32_t height, int32_t x0, int32_t y0, int32_t count,
                                          int32_t lineSlope, int32_t lineIntercept) {
  const int32_t k = std::clamp(count, 0, kMaxBlobLabels);
  // All blobs are measured before any is judged, because the eyebrow rule compares a blob with
  // later ones. A negative count leaves just the background record.
  std::vector<BlobRecord> blobs = AccumulateComponents(region, labels, width, height, x0, y0, k);
  RejectEyebrows(blobs, width, height, lineSlope, lineIntercept);
  return blobs;
}

std::vector<EyeCandidate> RankComponents(std::vector<BlobRecord> records) {
  const auto before = [](const BlobRecord& a, const BlobRecord& b) {
    if (a.rejected != b.rejected) return !a.rejected;
    return a.darkestValue < b.darkestValue;
  };
  // An exchange sort on a copy of the records; blobs of equal darkness may change their order.
  for (size_t i = 0; i < records.size(); ++i)
    for (size_t j = i + 1; j < records.size(); ++j)
      if (before(records[j], records[i])) std::swap(records[i], records[j]);
  std::vector<EyeCandidate> out;
  for (const BlobRecord& r : records) {
    // Kept blobs come first after the sort, so the first rejected one ends the list.
    if (r.rejected || out.size() == kMaxEyeCandidates) break;
    out.push_back({r.darkestX, r.darkestY, r.darkestValue});
  }
  return out;
}

// Here a larger d is better, unlike EyeCandidate::darkness. A loss of 20 with a gain of 300 passes
// through the pair (-26, 256); a loss of 30 needs 384 and fails. More darkness never pays for lost
// confidence, as each pair asks for a gain.
bool PairReplacesBest(int32_t d, int32_t f, int32_t bestD, int32_t bestF) {
  if (d == bestD && f == bestF) return false;
  if (d >= bestD && f >= bestF) return true;
  const int64_t dd = static_cast<int64_t>(d) - bestD, df = static_cast<int64_t>(f) - bestF;
  static constexpr std::array<std::pair<int32_t, int32_t>, 7> kTradeOffs = {
      {{-18, 128}, {-26, 256}, {-36, 384}, {-46, 512}, {-56, 640}, {-66, 768}, {-76, 896}}};
  return std::any_of(kTradeOffs.begin(), kTradeOffs.end(),
                     [&](const auto& t) { return dd >= t.first && df >= t.second; });
}

}  // namespace Calder

namespace Calder {
namespace {

// Grey below this counts as iris, at or above it as surround.
constexpr int32_t kIrisThreshold = 125;

// The cast truncates towards zero, so half is added with the sign of v: 2.5 gives 3 and -2.5 gives
// -3, which keeps the circles symmetric.
int32_t RoundAway(double v) { return static_cast<int32_t>(v < 0 ? v - 0.5 : v + 0.5); }

struct IrisWindow {
  std::vector<uint8_t> pixels;
  int32_t width = 0, height = 0;
  // Positions outside the window read its nearest edge pixel, so circles may overhang it; the
  // window must not be empty.
  uint8_t At(int32_t x, int32_t y) const {
    return pixels[static_cast<size_t>(std::clamp(y, 0, height - 1)) * static_cast<size_t>(width) +
                  static_cast<size_t>(std::clamp(x, 0, width - 1))];
  }
};

bool IrisSurroundBright(const IrisWindow& win, int32_t cx, int32_t cy, int32_t radius) {
  for (int32_t k = 0; k < 3; ++k)
    if (win.At(cx - radius - k, cy) < kIrisThreshold || win.At(cx + radius + k, cy) < kIrisThreshold ||
        win.At(cx, cy - radius - k) < kIrisThreshold || win.At(cx, cy + radius + k) < kIrisThreshold)
      return false;
  return true;
}

// Each circle takes 91 + 90 = 181 angles, 905 samples in all. Radius 8 gives circles of 3, 5, 6, 7
// and 8 pixels; on the small ones several angles hit the same pixel, and each counts.
double DarkCircleRatio(const IrisWindow& win, int32_t cx, int32_t cy, int32_t radius) {
  int32_t dark = 0, samples = 0;
  for (double f : {0.4, 0.6, 0.8, 0.9, 1.0}) {
    const double r = RoundAway(f * radius);
    const auto sample = [&](int32_t degrees) {
      const double a = degrees * M_PI / 180.0;
      dark += win.At(RoundAway(r * std::cos(a)) + cx, RoundAway(r * std::sin(a)) + cy) < kIrisThreshold;
      ++samples;
    };
    for (int32_t d = -90; d <= 90; d += 2) sample(d);
    for (int32_t d = 91; d <= 269; d += 2) sample(d);
  }
  return static_cast<double>(dark) / samples;
}

}  // namespace

IrisResult FindIris(const uint8_t* image, int32_t width, int32_t height, int32_t eyeX, int32_t eyeY,
                    const FinderRect& face) {
  IrisResult none;
  const int32_t w = face.right - face.left;
  if (image == nullptr || w >= 176 || w <= 0) return none;
  const int32_t s = RoundAway(w * 0.171429);
  // The radius stays at 8 up to a face width of 148 and reaches 10 at 175.
  const int32_t r = std::max(8, RoundAway(w * 0.0571429));
  const int32_t x0 = std::max({eyeX - s, face.left, 0}), x1 = std::min({eyeX + s, face.right, width - 1});
  const int32_t y0 = std::max({eyeY - s, face.top, 0}), y1 = std::min({eyeY + s, face.bottom, height - 1});
  // An eye too far outside the face or image leaves no window; returning here also keeps
  // IrisWindow::At from clamping to an empty range.
  if (x1 < x0 || y1 < y0) return none;
  IrisWindow win;
  win.width = x1 - x0 + 1;
  win.height = y1 - y0 + 1;
  int64_t darkCount = 0;
  for (int32_t y = y0; y <= y1; ++y)
    for (int32_t x = x0; x <= x1; ++x) {
      const uint8_t v = image[static_cast<ptrdiff_t>(y) * width + x];
      win.pixels.push_back(v);
      darkCount += v < 110;
    }
  if (darkCount * 100 > static_cast<int64_t>(win.pixels.size()) * 45) return none;  // too dark for an iris

  constexpr size_t kMaxRecords = 450;
  size_t records = 0;
  IrisResult best;
  for (int32_t cx = eyeX - x0 - 6; cx <= eyeX - x0 + 5; ++cx)
    for (int32_t cy = eyeY - y0 - 6; cy <= eyeY - y0 + 5; ++cy) {
      // The surround is probed at r + 2 to r + 4, leaving a gap of blurred edge pixels next to the
      // largest circle.
      if (records == kMaxRecords || !IrisSurroundBright(win, cx, cy, r + 2)) continue;
      const double ratio = DarkCircleRatio(win, cx, cy, r);
      // In samples this means at least 801 of 905, for a score of 906; a fully dark disc scores
      // 1024.
      if (ratio < 0.884) continue;
      ++records;
      const int32_t score = static_cast<int32_t>(ratio * 1024);
      // Adding x0 and y0 returns to image coordinates, so the eye moves by at most 6 pixels on
      // each axis. On equal scores the first centre wins, scanning columns from the left and each
      // from the top.
      if (!best.found || score > best.score) best = {true, cx + x0, cy + y0, score};
    }
  return best;
}

}  // namespace Calder
