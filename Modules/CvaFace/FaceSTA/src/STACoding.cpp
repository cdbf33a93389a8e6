/*
 * Turns a colour photo and an eye pair into an aligned black-and-white face, and that face into
 * the small codes which block matching compares. makeBilevelFace warps the image so the eyes land
 * at configured positions, then thresholds luminance against its local mean. The 4 x 4 sums of the
 * result, taken per tile or at every pixel, are reduced to three levels and packed four to a byte.
 * For the per-pixel sums, AlignData has to run before packOverlapped, so that the codes sharing a
 * byte come from positions four pixels apart. packBits and unpackBits convert the bilevel face to
 * and from one bit per pixel.
 */
#include "sta/STACoding.h"

#include "rd/BError.h"
#include "sta/STAConfig.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include <smmintrin.h>

namespace RD {

// Only the colour image's size is tested, which works as long as all buffers are resized together
// here. On reuse the old contents stay, so users must overwrite what they read. Empty sizes skip
// the shortcut.
void STAWorkImages::ensure(int w, int h) {
  if (colour.width() == w && colour.height() == h && w > 0 && h > 0) return;
  colour.resize(w, h);
  if (colour.count() > 0) std::memset(static_cast<void*>(colour.data()), 0, sizeof(BColorPixel) * size_t(colour.count()));
  luminance.resize(w, h);
  mean.resize(w, h);
  blockSums.resize(w / 4, h / 4);
  windowSums.resize(w, h);
  columnSums.assign(static_cast<size_t>(std::max(w, 0)), 0);
}

// Finds the rotation and scale that carry destination pixels to source pixels, in 16.16 fixed
// point. With eyes at (100, 80) and (164, 80) and an eye distance of 32, A is 131072 (two source
// pixels per step) and B is 0. For leftX 20 and eyeY 24 the origin becomes (60, 32), so
// destination (20, 24) maps back to 60 + 40, 32 + 48, the first eye.
STAWarp computeMorphingParams(int leftX, int eyeY, int eyeDistance, const STAEyePair& eyes) {
  const double tx = -double(eyeDistance), ty = 0.0;
  const double t2 = tx * tx + ty * ty;
  // Rejects eye distances under 3 pixels, including 0, before t2 is used as a divisor.
  if (t2 < 9.0) throw "Eye dist to small in DVComputeMorphingParams()\n";
  const double sx = double(eyes.first.x) - eyes.second.x, sy = double(eyes.first.y) - eyes.second.y;
  const double a = 65536.0 * (sx * tx + sy * ty) / t2;
  const double b = 65536.0 * (tx * sy - ty * sx) / t2;
  const double cx = std::trunc((leftX * a - eyeY * b) / 65536.0);
  const double cy = std::trunc((leftX * b + eyeY * a) / 65536.0);
  const double ox = eyes.first.x - cx, oy = eyes.first.y - cy;
  constexpr double limit = 2147483647.0;
  // Must come before the casts below, since converting a double outside the int range is
  // undefined.
  if (!(std::fabs(a) < limit && std::fabs(b) < limit && std::fabs(ox) < limit && std::fabs(oy) < limit))
    throwText("Eyes %d,%d %d,%d out of range for eye distance %d in DVComputeMorphingParams()\n", eyes.first.x,
              eyes.first.y, eyes.second.x, eyes.second.y, eyeDistance);
  STAWarp w;
  w.A = static_cast<int32_t>(a);
  w.B = static_cast<int32_t>(b);
  w.origin = BPoint(static_cast<int>(ox), static_cast<int>(oy));
  return w;
}

// Walks the destination and samples the source, so each destination pixel is written exactly once.
// The luminance image, when given, must have the destination's size.
void DVComputeMorphingParams(const BImage<BColorPixel>& source, DVImage<BColorPixel>& destination, int leftX, int eyeY,
                             int eyeDistance, const STAEyePair& eyes, DVImage<uint16_t>* luminance) {
  const STAWarp w = computeMorphingParams(leftX, eyeY, eyeDistance, eyes);
  const int64_t sw = source.width(), sh = source.height();
  const size_t rowBytes = size_t(sw) * 3;
  const uint8_t* src = reinterpret_cast<const uint8_t*>(source.data());
  uint8_t* dst = reinterpret_cast<uint8_t*>(destination.data());
  uint16_t* lum = luminance ? luminance->data() : nullptr;
  const int dw = destination.width(), dh = destination.height();
  // The bilinear sum as two rows of horizontal pairs,
  // (p00 (256 - fu) + p10 fu) (256 - fv) + (p01 (256 - fu) + p11 fu) fv,
  // which is the same integer as the four weighted taps. A row's six bytes
  // r0 g0 b0 r1 g1 b1 become the pairs (r0, r1) (g0, g1) (b0, b1).
  const __m128i pairs = _mm_setr_epi8(0, 3, 1, 4, 2, 5, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  // Eight bytes are loaded where they lie inside the source (the last two unused).
  const uint8_t* lastFullLoad = src + size_t(sw) * size_t(sh) * 3 - 8;
  auto row = [&](const uint8_t* p, __m128i horizontal) {
    __m128i eight;
    // The last pixel pair of the source starts six bytes before its end, where an eight-byte load
    // would overrun; there exactly six bytes are copied.
    if (p <= lastFullLoad) {
      eight = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
    } else {
      uint64_t six = 0;
      std::memcpy(&six, p, 6);
      eight = _mm_cvtsi64_si128(static_cast<long long>(six));
    }
    return _mm_madd_epi16(_mm_cvtepu8_epi16(_mm_shuffle_epi8(eight, pairs)), horizontal);
  };
  // Positions in 64 bits: the same values as 32-bit steps wherever those do not wrap.
  for (int y = 0; y < dh; ++y) {
    int64_t u = -int64_t{y} * w.B, v = int64_t{y} * w.A;
    uint8_t* out = dst + size_t(y) * size_t(dw) * 3;
    uint16_t* outY = lum ? lum + size_t(y) * size_t(dw) : nullptr;
    for (int x = 0; x < dw; ++x, u += w.A, v += w.B, out += 3) {
      const int64_t px = w.origin.x + (u >> 16), py = w.origin.y + (v >> 16);
      // Sampling needs the right and lower neighbours too, hence the limit of size - 2. Anything
      // outside becomes black with luminance 0.
      if (px < 0 || py < 0 || px > sw - 2 || py > sh - 2) {
        out[0] = out[1] = out[2] = 0;
        if (outY) outY[x] = 0;
        continue;
      }
      // The shift rounds down, so whole part and fraction agree for negative positions as well:
      // -0.25 is pixel -1 plus 192 / 256.
      const int fu = int(u >> 8) & 255, fv = int(v >> 8) & 255;
      // The low word weights the left pixel and the high word the right one, matching the byte
      // pairs made by the shuffle.
      const __m128i horizontal = _mm_set1_epi32((fu << 16) | (256 - fu));
      const uint8_t* p0 = src + size_t(py) * rowBytes + size_t(px) * 3;
      const __m128i sum = _mm_add_epi32(_mm_mullo_epi32(row(p0, horizontal), _mm_set1_epi32(256 - fv)),
                                        _mm_mullo_epi32(row(p0 + rowBytes, horizontal), _mm_set1_epi32(fv)));
      const __m128i c = _mm_srli_epi32(sum, 16);
      const int c0 = _mm_cvtsi128_si32(c), c1 = _mm_extract_epi32(c, 1), c2 = _mm_extract_epi32(c, 2);
      out[0] = static_cast<uint8_t>(c0);
      out[1] = static_cast<uint8_t>(c1);
      out[2] = static_cast<uint8_t>(c2);
      // The weights add up to 200, so the largest value is 200 * 255 = 51000, which fits 16 bits
      // and keeps more precision than a byte would.
      if (outY) outY[x] = static_cast<uint16_t>(60 * c0 + 117 * c1 + 23 * c2);
    }
  }
}

namespace {

// floor(x / n) for every x below 2^31 as a multiply and shift (round-up
// method: m = floor(2^(31 + l) / n) + 1 < 2^32 with 2^l >= n).
class ExactDivider {
 public:
  // For n = 3, l is 2, the shift 33 and the multiplier 2863311531; dividing 8 gives 22906492248 >>
  // 33 = 2. With x below 2^31 and the multiplier below 2^32, the product fits 64 bits.
  explicit ExactDivider(uint32_t n = 1) {
    int l = 0;
    while ((uint64_t{1} << l) < n) ++l;
    shiftM = 31 + l;
    multiplierM = uint64_t(((unsigned __int128){1} << shiftM) / n) + 1;
  }
  uint32_t divide(uint32_t x) const { return uint32_t((uint64_t{x} * multiplierM) >> shiftM); }

 private:
  uint64_t multiplierM = 0;
  int shiftM = 0;
};

// Dividers for every clipped window of up to 2r + 1 columns and rows; the
// sums of 16-bit values over such windows stay below 2^31.
constexpr int maxTabledRadiusC = 64;

}  // namespace

// Mean over a square window, clipped at the borders and divided by the pixels really inside,
// rounded down. Running sums make the cost per pixel independent of the radius. The destination
// must not be the source, because rows already passed are read again when they leave the window.
// columnSums needs width entries; a negative radius counts as 0.
void DVBoxFilter_Y2(const uint16_t* source, uint16_t* destination, int32_t* columnSums, int width, int height,
                    int radius) {
  if (radius >= width) throw "Wrong radius in DVBoxFilter_Y2 w\n";
  if (radius >= height) throw "Wrong radius in DVBoxFilter_Y2 h\n";
  const int r = std::max(radius, 0), side = 2 * r + 1;
  std::vector<ExactDivider> dividers;
  // At radius 64 a full window sums to at most 129 * 129 * 65535 = 1090567935, within the
  // divider's 2^31 limit. Larger radii use the 64-bit division in store.
  if (r <= maxTabledRadiusC) {
    dividers.resize(size_t(side + 1) * size_t(side + 1));
    for (int rows = 1; rows <= side; ++rows)
      for (int cols = 1; cols <= side; ++cols) dividers[size_t(rows * (side + 1) + cols)] = ExactDivider(uint32_t(rows * cols));
  }
  std::fill_n(columnSums, width, 0);
  // Loads only the first r rows; row r joins when the main loop handles y = 0.
  for (int y = 0; y < r; ++y)
    for (int x = 0; x < width; ++x) columnSums[x] += source[size_t(y) * width + x];
  for (int y = 0; y < height; ++y) {
    // A row may have neither. With height 5 and radius 3, row 2 adds and removes nothing, because
    // its window already spans the whole column.
    const uint16_t* added = y < height - r ? source + size_t(y + r) * width : nullptr;
    const uint16_t* removed = y > r ? source + size_t(y - r - 1) * width : nullptr;
    if (added && removed)
      for (int x = 0; x < width; ++x) columnSums[x] += int32_t{added[x]} - int32_t{removed[x]};
    else if (added)
      for (int x = 0; x < width; ++x) columnSums[x] += added[x];
    else if (removed)
      for (int x = 0; x < width; ++x) columnSums[x] -= removed[x];
    // With height 100 and radius 8, row 2 covers rows 0 to 10, so 11 rows count.
    const int rowsIn = std::min(height - 1, y + r) - std::max(0, y - r) + 1;
    const ExactDivider* byCols = dividers.empty() ? nullptr : dividers.data() + size_t(rowsIn * (side + 1));
    uint16_t* out = destination + size_t(y) * width;
    auto store = [&](int x, int64_t sum) {
      const int colsIn = std::min(width - 1, x + r) - std::max(0, x - r) + 1;
      out[x] = static_cast<uint16_t>(byCols ? byCols[colsIn].divide(uint32_t(sum)) : sum / (int64_t{colsIn} * rowsIn));
    };
    int64_t sum = 0;
    for (int x = 0; x < r; ++x) sum += columnSums[x];
    // Left border, middle (full windows), right border.
    const int middleEnd = width - r;
    int x = 0;
    // Nothing leaves the window while x <= r. The check on middleEnd matters when the window also
    // reaches past the right edge.
    for (; x <= r && x < width; ++x) {
      if (x < middleEnd) sum += columnSums[x + r];
      store(x, sum);
    }
    if (byCols && x < middleEnd) {
      const ExactDivider full = byCols[side];
      for (; x < middleEnd; ++x) {
        sum += columnSums[x + r] - columnSums[x - r - 1];
        out[x] = static_cast<uint16_t>(full.divide(uint32_t(sum)));
      }
    }
    // Without the divider table this loop also handles the middle, which is why it can still add a
    // column on the right.
    for (; x < width; ++x) {
      if (x < middleEnd) sum += columnSums[x + r];
      sum -= columnSums[x - r - 1];
      store(x, sum);
    }
  }
}

// The work images are overwritten, so calls running at the same time each need their own. ensure
// comes first because the warp takes its output size from the colour image.
BImage<uchar> makeBilevelFace(const BImage<BColorPixel>& image, const STAEyePair& eyes, const STAConfig& config,
                              STAWorkImages& work) {
  const int w = config.width, h = config.height;
  work.ensure(w, h);
  DVComputeMorphingParams(image, work.colour, config.leftEyeX(), config.eyeY, config.eyeDistance, eyes,
                          &work.luminance);
  DVBoxFilter_Y2(work.luminance.data(), work.mean.data(), work.columnSums.data(), w, h, config.boxRadius);
  BImage<uchar> b(w, h);
  uchar* out = b.data();
  const uint16_t* y = work.luminance.data();
  const uint16_t* m = work.mean.data();
  // Pixels no brighter than their surroundings become 1. Equality counts, so flat areas, including
  // the black area outside the photo, turn into ones.
  for (int i = 0; i < b.count(); ++i) out[i] = m[i] >= y[i] ? 1 : 0;
  return b;
}

// Adds up separate 4 x 4 tiles; for 0/1 pixels a sum is 0 to 16. Leftover columns and rows are
// ignored: a width of 10 gives two tiles and pixels 8 and 9 are not counted.
void DVIntegrate4x4(const BImage<uchar>& source, DVImage<uint8_t>& destination) {
  const int w = source.width() / 4, h = source.height() / 4;
  if (destination.width() != w || destination.height() != h) throw "Wrong arguments in DVIntegrate4x4\n";
  const uchar* s = source.data();
  for (int l = 0; l < h; ++l)
    for (int k = 0; k < w; ++k) {
      int sum = 0;
      for (int dy = 0; dy < 4; ++dy)
        for (int dx = 0; dx < 4; ++dx) sum += s[size_t(4 * l + dy) * source.width() + 4 * k + dx];
      destination.at(k, l) = static_cast<uint8_t>(sum);
    }
}

namespace {

__m128i load16(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
void store16(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// row[x] += row[x + step] in increasing x, for x + step < width: each
// position reads its neighbour before that is written.
void addAhead(uint8_t* row, int width, int step) {
  int x = 0;
  // Both loads happen before the store, so the overlap between the two ranges does no harm. The
  // last step positions keep their values.
  for (; x + step + 16 <= width; x += 16) store16(row + x, _mm_add_epi8(load16(row + x), load16(row + x + step)));
  for (; x + step < width; ++x) row[x] = static_cast<uint8_t>(row[x] + row[x + step]);
}

}  // namespace

// Replaces each pixel by the sum of the 4 x 4 window starting there. Along a row, step 1 makes
// p[x] + p[x + 1] and step 2 adds the pair two further on. Windows that cross the right or bottom
// edge hold the sum of their inside part. For 0/1 pixels the maximum of 16 cannot overflow a byte.
void windowSums4x4(uint8_t* image, int width, int height) {
  // Pairs, then pairs of pairs, along the rows and then down the columns.
  for (int y = 0; y < height; ++y) {
    uint8_t* row = image + size_t(y) * width;
    for (int step : {1, 2}) addAhead(row, width, step);
  }
  for (int step : {1, 2})
    for (int y = 0; y + step < height; ++y) {
      uint8_t* row = image + size_t(y) * width;
      const uint8_t* below = row + size_t(step) * width;
      int x = 0;
      for (; x + 16 <= width; x += 16) store16(row + x, _mm_add_epi8(load16(row + x), load16(below + x)));
      for (; x < width; ++x) row[x] = static_cast<uint8_t>(row[x] + below[x]);
    }
}

// Regroups the image into 4 x 4 tiles, one per phase (x % 4, y % 4), so that positions four apart
// become neighbours. In a 16 x 16 image, (6, 9) moves to column 2 * 4 + 1 = 9 and row 1 * 4 + 2 =
// 6. Source and destination must be separate buffers.
void AlignData(const uint8_t* source, uint8_t* destination, int width, int height) {
  if (width % 4 != 0) throw "w not divisible by 4 in AlignData()\n";
  if (height % 4 != 0) throw "h not divisible by 4 in AlignData()\n";
  const int tw = width / 4, th = height / 4;
  // 64 bytes at a time: each 16 grouped by phase, then 16 of each phase.
  const __m128i byPhase = _mm_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
  for (int y = 0; y < height; ++y) {
    const uint8_t* from = source + size_t(y) * width;
    uint8_t* to = destination + size_t((y % 4) * th + y / 4) * width;
    int i = 0;
    // i counts tile columns, so 16 of them use up 64 source bytes.
    for (; i + 16 <= tw; i += 16) {
      __m128i v[4];
      for (int k = 0; k < 4; ++k) v[k] = _mm_shuffle_epi8(load16(from + 4 * i + 16 * k), byPhase);
      const __m128i low01 = _mm_unpacklo_epi32(v[0], v[1]), low23 = _mm_unpacklo_epi32(v[2], v[3]);
      const __m128i high01 = _mm_unpackhi_epi32(v[0], v[1]), high23 = _mm_unpackhi_epi32(v[2], v[3]);
      store16(to + i, _mm_unpacklo_epi64(low01, low23));
      store16(to + tw + i, _mm_unpackhi_epi64(low01, low23));
      store16(to + 2 * tw + i, _mm_unpacklo_epi64(high01, high23));
      store16(to + 3 * tw + i, _mm_unpackhi_epi64(high01, high23));
    }
    for (; i < tw; ++i)
      for (int phase = 0; phase < 4; ++phase) to[phase * tw + i] = from[4 * i + phase];
  }
}

// Maps 0 .. 4 to 0, 5 .. 10 to 1 and 11 upwards to 2, which suits 4 x 4 sums of up to 16.
void quantiseTernary(uint8_t* values, int n) {
  int i = 0;
  const __m128i five = _mm_set1_epi8(5), eleven = _mm_set1_epi8(11);
  for (; i + 16 <= n; i += 16) {
    const __m128i v = load16(values + i);
    // Masks of -1 where v >= 5 and where v >= 11, subtracted from 0.
    const __m128i atLeast5 = _mm_cmpeq_epi8(_mm_max_epu8(v, five), v);
    // A value equals its maximum with 11 exactly when it is at least 11, which gives an unsigned
    // comparison. For 12 both masks are -1, and 0 + 1 + 1 = 2.
    const __m128i atLeast11 = _mm_cmpeq_epi8(_mm_max_epu8(v, eleven), v);
    store16(values + i, _mm_sub_epi8(_mm_sub_epi8(_mm_setzero_si128(), atLeast5), atLeast11));
  }
  for (; i < n; ++i) values[i] = static_cast<uint8_t>((values[i] >= 5) + (values[i] >= 11));
}

DVImage<uint8_t> packCodes2(const DVImage<uint8_t>& codes) { return codes.packed(2); }

// Each byte becomes the codes at x to x + 3, the first in the top bits: 2, 1, 0, 2 gives 128 + 16
// + 0 + 2 = 146. Inputs must be 0 to 3, or they spill into neighbouring fields. The last three
// bytes of a row stay unpacked.
void packOverlapped(uint8_t* image, int width, int height) {
  // Byte shifts as 16-bit shifts with the bits that cross into the other
  // byte masked off.
  const __m128i keep6 = _mm_set1_epi8(static_cast<char>(0xC0)), keep4 = _mm_set1_epi8(static_cast<char>(0xF0)),
                keep2 = _mm_set1_epi8(static_cast<char>(0xFC));
  for (int y = 0; y < height; ++y) {
    uint8_t* p = image + size_t(y) * width;
    int x = 0;
    // The furthest load starts at x + 3 and ends at x + 19, hence the bound. All four loads
    // precede the store, since packing is done in place.
    for (; x + 19 <= width; x += 16) {
      const __m128i a = _mm_and_si128(_mm_slli_epi16(load16(p + x), 6), keep6);
      const __m128i b = _mm_and_si128(_mm_slli_epi16(load16(p + x + 1), 4), keep4);
      const __m128i c = _mm_and_si128(_mm_slli_epi16(load16(p + x + 2), 2), keep2);
      store16(p + x, _mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, load16(p + x + 3))));
    }
    for (; x + 3 < width; ++x) p[x] = static_cast<uint8_t>(p[x] << 6 | p[x + 1] << 4 | p[x + 2] << 2 | p[x + 3]);
  }
}

// The first pixel goes to the highest bit and any nonzero pixel counts as 1. A width of 10 takes
// two bytes per row, the second with pixels 8 and 9 on top and six zero bits.
BImage<uchar> packBits(const uint8_t* pixels, int width, int height) {
  const int rowBytes = (width + 7) / 8;
  BImage<uchar> out(rowBytes, height);
  if (out.count() == 0) return out;
  uchar* o = out.data();
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = pixels + size_t(y) * width;
    for (int k = 0; k < rowBytes; ++k) {
      unsigned byte = 0;
      // The width test comes first, so no pixel beyond the row's end is read.
      for (int j = 0; j < 8; ++j) byte = byte << 1 | (8 * k + j < width && row[8 * k + j] != 0);
      o[size_t(y) * rowBytes + k] = static_cast<uchar>(byte);
    }
  }
  return out;
}

// Inverse of packBits, giving pixels of exactly 0 or 1. A size mismatch throws before anything is
// written.
void unpackBits(const BImage<uchar>& bits, uint8_t* pixels, int width, int height) {
  const int rowBytes = (width + 7) / 8;
  if (bits.width() != rowBytes || bits.height() != height)
    throwText("Bit image %dx%d does not hold %dx%d pixels\n", bits.width(), bits.height(), width, height);
  // Each bit byte as its eight pixel bytes, first pixel in the lowest address.
  static const std::array<uint64_t, 256> spread = [] {
    std::array<uint64_t, 256> out{};
    for (unsigned v = 0; v < 256; ++v)
      for (unsigned j = 0; j < 8; ++j) out[v] |= uint64_t((v >> (7 - j)) & 1) << (8 * j);
    return out;
  }();
  const uchar* b = bits.data();
  const int whole = width / 8;
  for (int y = 0; y < height; ++y) {
    const uchar* from = b + size_t(y) * rowBytes;
    uint8_t* to = pixels + size_t(y) * width;
    for (int k = 0; k < whole; ++k) std::memcpy(to + 8 * k, &spread[from[k]], 8);
    // The last width % 8 pixels are written singly, as an eight-byte copy would run past the row's
    // end.
    for (int x = 8 * whole; x < width; ++x) to[x] = (from[x / 8] >> (7 - x % 8)) & 1;
  }
}

}  // namespace RD
