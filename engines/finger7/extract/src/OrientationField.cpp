/*
 * Estimates a smooth ridge orientation field from the image's derivative planes. Pixel gradients
 * become direction and magnitude bytes, each level 3 block weighs its pixels against a reference
 * axis and stores one vector as two offset bytes, and the vectors are smoothed and passed from
 * level 3 to 2 to 1. The curves in codex.histogram link the first two steps: the gradient pass
 * leaves them in the form the block pass reads, so nothing may rebuild them in between.
 */
#include "wizard77/OrientationField.h"

#include <algorithm>
#include <array>
#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "finger7/AngleRoot.h"
#include "wizard77/Angles.h"
#include "wizard77/FixedDivisor.h"
#include "wizard77/IntegralCandidates.h"
#include "wizard77/IntegralDetection.h"
#include "wizard77/Kernels.h"
#include "wizard77/ReliableRegion.h"
#include "wizard77/StrengthPeaks.h"
#include "wizard77/VectorAngles.h"

namespace wizard77 {

namespace {

// Side, in level 0 pixels, of the square that one level 3 block covers.
constexpr std::int32_t kFieldBlock = 8;

std::uint8_t* FieldPlane(Codex& codex, std::int32_t level, std::int32_t key) {
  std::uint8_t* plane = codex.FindWorkBuffer(level, key);
  if (plane == nullptr)
    codex.Fail(kMissingPlane, "orientation field needs plane " + std::to_string(key) + " at level " + std::to_string(level));
  return plane;
}

// Saturates where a plain cast would wrap: 300 becomes 255, not 44, and -4 becomes 0, not 252.
std::uint8_t FieldByte(std::int32_t v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); }

// Reference orientation (degrees) of the gradients and the coherence factor k.
std::pair<std::int32_t, std::int32_t> FieldReference(std::uint8_t type, std::uint8_t direction, std::uint8_t working,
                                                     std::uint8_t block) {
  // Types 1 and 2 hold their direction at half its degrees, hence the doubling. The second value
  // is the angle EstimateBlockVectors reaches when all the weight lies across the reference.
  switch (type) {
    case 1: return {2 * direction + 90, 85};
    case 2: return {2 * direction + 90, 75};
    case 8: return {working, 80};
    default: return {block, 85};
  }
}

// A pixel's weight by its magnitude byte: 256 magnitude / M0 through the
// gradient curve, times the gain. The quotient is a multiply and shift
// (exact for the M0 of 1..257 the stage makes), and the weights come from
// a table when M0 divides exactly.
class MagnitudeWeights {
 public:
  MagnitudeWeights(const HistogramTables& tables, std::int32_t m0)
      : curve_(tables.table),
        m0_(m0),
        // M0 is at most 256; the log table ends at 255.
        gain_(tables.second[static_cast<std::size_t>(std::min(m0, 255))]),
        exact_(m0 >= 1 && m0 <= 4096),
        byM0_(exact_ ? static_cast<std::uint32_t>(m0) : 1u) {
    if (exact_)
      for (std::uint32_t v = 0; v < 256; ++v) table_[v] = Computed(v);
  }

  std::int32_t operator()(std::uint8_t v) const { return exact_ ? table_[v] : Computed(v); }

 private:
  // With M0 = 64, magnitude 32 scales to 128 and reads the middle of the curve, while 64 scales to
  // 256 and is held at 255. Magnitudes from M0 upwards thus share one weight. The gain counts in
  // 256ths.
  std::int32_t Computed(std::uint32_t v) const {
    const std::int32_t scaled = exact_ ? static_cast<std::int32_t>(byM0_.Quotient(v * 256u)) : static_cast<std::int32_t>(v) * 256 / m0_;
    return (gain_ * curve_[static_cast<std::size_t>(std::clamp(scaled, 0, 255))]) >> 8;
  }

  // A reference into the histogram tables: they must outlive this object, and a rebuilt curve
  // would not reach weights already stored in table_.
  const std::array<std::int32_t, 256>& curve_;
  std::int32_t m0_, gain_;
  // Must stay declared before byM0_, whose initialiser reads it; members are initialised in
  // declaration order.
  bool exact_;
  FixedDivisor byM0_;
  std::array<std::int32_t, 256> table_{};
};

// Row `row` of a field plane of width w as vectors: off the frame the 1-2-1
// smoothed value less the offset, on it half the value less the offset.
void SmoothFieldRow(const std::uint8_t* field, std::int16_t* out, std::size_t row, std::int32_t w, bool innerRow) {
  const auto half = [&](std::size_t i) { out[i] = static_cast<std::int16_t>((field[i] - kFieldOffset) / 2); };
  // Frame rows have no row above or below to smooth with, and a row under three pixels wide has no
  // inner pixel.
  if (!innerRow || w < 3) {
    for (std::int32_t x = 0; x < w; ++x) half(row + static_cast<std::size_t>(x));
    return;
  }
  half(row), half(row + static_cast<std::size_t>(w) - 1);
  const std::uint8_t* up = field + row - w;
  const std::uint8_t* at = field + row;
  const std::uint8_t* down = field + row + w;
  for (std::int32_t x = 1; x < w - 1; ++x) {
    const std::int32_t corners = up[x - 1] + up[x + 1] + down[x - 1] + down[x + 1];
    const std::int32_t edges = up[x] + down[x] + at[x - 1] + at[x + 1];
    // The weights sum to 16 and the 8 rounds: a flat field of 100 gives (400 + 800 + 400 + 8) >> 4
    // = 100. The offset comes off after the shift, so the shifted sum is never negative.
    out[row + static_cast<std::size_t>(x)] = static_cast<std::int16_t>(((corners + 2 * edges + 4 * at[x] + 8) >> 4) - kFieldOffset);
  }
}

// One row of terms for each whole degree of axial distance, 0 to 90.
constexpr std::int32_t kAxialRows = 91;
// Sixty-four terms of 1023 make 65472, which still fits 16 bits; with 1024 the lower half could
// reach 65536 and carry into the upper one.
constexpr std::int32_t kLargestPackedTerm = 1023;

}  // namespace

// Tabulates the two terms of each pair of axial distance and magnitude, so that a pixel costs one
// lookup. One term outside the packed range clears packed_ for the whole object, and the sums are
// then computed pixel by pixel without the table.
AxialBlockSums::AxialBlockSums(const std::array<std::int32_t, 256>& weightOfMagnitude)
    : weight_(weightOfMagnitude), ascending_(std::is_sorted(weightOfMagnitude.begin(), weightOfMagnitude.end())) {
  terms_.resize(static_cast<std::size_t>(kAxialRows) * 256);
  packed_ = true;
  for (std::int32_t f = 0; f < kAxialRows; ++f) {
    const std::int64_t c = finger7::CosSquaredSigned(f), n = SinSquaredSigned(f);
    for (std::size_t m = 0; m < 256; ++m) {
      const std::int32_t along = Round8192Unsigned(c * Round8192Unsigned(c * weight_[m]));
      const std::int32_t across = Round8192Unsigned(n * Round8192Unsigned(n * weight_[m]));
      packed_ = packed_ && along >= 0 && along <= kLargestPackedTerm && across >= 0 && across <= kLargestPackedTerm;
      terms_[static_cast<std::size_t>(f) * 256 + m] = static_cast<std::uint32_t>(along) | static_cast<std::uint32_t>(across) << 16;
    }
  }
}

// Adds one pixel's two terms and keeps the four largest weights seen so far. The comparison reads
// top[3] alone, so KeepTopFour has to leave the smallest of the four there.
void AxialBlockSums::AddPixel(AxialSums& sums, std::int32_t top[4], std::uint8_t magnitude, std::uint8_t direction,
                              std::int32_t reference) const {
  const std::int32_t s = weight_[magnitude];
  // Direction bytes hold half of a full-circle angle: byte 100 means 200 degrees, which against a
  // reference of 30 is 170 apart and so 10 apart as an axis.
  const std::int32_t f = AxialDistanceOf(2 * direction - reference);
  if (packed_) {
    const std::uint32_t t = terms_[static_cast<std::size_t>(f) * 256 + magnitude];
    sums.along += t & 0xFFFF;
    sums.across += t >> 16;
  } else {
    const std::int64_t c = finger7::CosSquaredSigned(f), n = SinSquaredSigned(f);
    sums.along += Round8192Unsigned(c * Round8192Unsigned(c * s));
    sums.across += Round8192Unsigned(n * Round8192Unsigned(n * s));
  }
  if (s > top[3]) {
    top[3] = s;
    KeepTopFour(top);
  }
}

AxialSums AxialBlockSums::Packed8x8(const std::uint8_t* magnitude, const std::uint8_t* direction, std::ptrdiff_t stride,
                                    std::int32_t reference) const {
  // Sixty-four terms of at most 1023 sum in 16 bits each.
  const std::uint32_t* terms = terms_.data();
  // Shifts the signed difference to a table index that starts at 0. The reference must not exceed
  // kAxialSpan, or a direction of 0 would index before the table.
  const std::ptrdiff_t axial = detail::kAxialSpan - reference;
  // Two running sums let neighbouring additions proceed without waiting on each other. Together
  // they still hold just 64 terms, so adding them cannot carry between the halves.
  std::uint32_t even = 0, odd = 0;
  for (std::ptrdiff_t y = 0; y < 8; ++y) {
    const std::uint8_t* m = magnitude + y * stride;
    const std::uint8_t* d = direction + y * stride;
    for (std::size_t x = 0; x < 8; x += 2) {
      even += terms[std::size_t{detail::kAxialByDifference[static_cast<std::size_t>(axial + 2 * d[x])]} << 8 | m[x]];
      odd += terms[std::size_t{detail::kAxialByDifference[static_cast<std::size_t>(axial + 2 * d[x + 1])]} << 8 | m[x + 1]];
    }
  }
  const std::uint32_t sum = even + odd;
  // Ascending weights: the fourth-largest weight is the fourth-largest
  // magnitude's.
  return {sum & 0xFFFF, sum >> 16, weight_[FourthLargestOf8x8(magnitude, stride)]};
}

AxialSums AxialBlockSums::Sum(const std::uint8_t* magnitude, const std::uint8_t* direction, std::ptrdiff_t stride,
                              std::int32_t x0, std::int32_t x1, std::int32_t y0, std::int32_t y1,
                              std::int32_t reference) const {
  const std::ptrdiff_t origin = y0 * stride + x0;
  // The short way needs a full 8 x 8 block, packed terms and ascending weights. Blocks cut at the
  // image border, such as the 7 columns left in the first block of a row, go through the pixel
  // loop.
  if (packed_ && ascending_ && x1 - x0 == 8 && y1 - y0 == 8)
    return Packed8x8(magnitude + origin, direction + origin, stride, reference);
  AxialSums sums;
  std::int32_t top[4] = {0, 0, 0, 0};
  for (std::int32_t y = y0; y < y1; ++y)
    for (std::int32_t x = x0; x < x1; ++x) {
      const std::ptrdiff_t i = y * stride + x;
      AddPixel(sums, top, magnitude[i], direction[i], reference);
    }
  // Stays 0 when fewer than four pixels have a positive weight.
  sums.fourth = top[3];
  return sums;
}

namespace {

}  // namespace

// The shift of 2 stores a quarter of the root, and beyond is working space for the kernel, which
// the portable version ignores.
void GradientMagnitudes(const std::int16_t* gx, const std::int16_t* gy, std::uint8_t* out, std::size_t n, std::size_t* beyond) {
  ActiveKernels().gradientRoots(gx, gy, out, n, beyond, 2);
}

// For x = 300, y = 400 and shift 2 the root is 500 and the byte 125. For x = y = 1000 the root
// 1414 shifts to 353 and is held at 255.
std::uint8_t GradientRootByte(std::int32_t x, std::int32_t y, std::int32_t shift) {
  // Magnitudes of strong diagonal edges pass 255 and are held there; a
  // square past 2^31 wraps as the vector one does.
  const auto square = static_cast<std::int32_t>(static_cast<std::uint32_t>(x * x) + static_cast<std::uint32_t>(y * y));
  return FieldByte(finger7::IntSqrt(square) >> shift);
}

void GradientRootsPortable(const std::int16_t* gx, const std::int16_t* gy, std::uint8_t* out, std::size_t n,
                           std::size_t*, std::int32_t shift) {
  for (std::size_t k = 0; k < n; ++k) out[k] = GradientRootByte(gx[k], gy[k], shift);
}

std::uint8_t FourthLargestOf8x8(const std::uint8_t* p, std::ptrdiff_t stride) {
  return ActiveKernels().fourthLargestOf8x8(p, stride);
}

std::uint8_t FourthLargestOf8x8Portable(const std::uint8_t* p, std::ptrdiff_t stride) {
  std::array<std::uint8_t, 64> bytes;
  for (std::size_t y = 0; y < 8; ++y) std::copy_n(p + static_cast<std::ptrdiff_t>(y) * stride, 8, bytes.begin() + 8 * y);
  // Descending order puts the fourth-largest byte at index 3, with duplicates counted separately:
  // 200, 200, 180, 90 and smaller bytes give 90.
  std::nth_element(bytes.begin(), bytes.begin() + 3, bytes.end(), std::greater<>());
  return bytes[3];
}

// Here n counts output bytes, so an odd n writes the last input once: 5, 7 with n = 3 gives 5, 5,
// 7.
void DoubleBytesPortable(const std::uint8_t* in, std::uint8_t* out, std::int32_t n) {
  for (std::int32_t f = 0; f < n; ++f) out[f] = in[f / 2];
}

// Fills the direction and magnitude planes, returns M0 and leaves both weight curves behind.
// tables.table serves in turn as histogram, log curve and gradient curve, so the steps after the
// pixel loop cannot be reordered.
std::int32_t MeasureGradients(Codex& codex) {
  const std::int16_t* vertical = codex.Plane16(0);
  const std::int16_t* horizontal = codex.Plane16(2);
  if (vertical == nullptr || horizontal == nullptr) codex.Fail(kMissingPlane, "orientation field needs the derivative planes");
  const std::int32_t w = codex.LevelWidth(0), h = codex.LevelHeight(0);
  const std::size_t pixels = static_cast<std::size_t>(codex.LevelPixels(0));
  std::uint8_t* direction = codex.AcquireWorkBuffer(0, kPlaneGradientDirection);
  std::uint8_t* magnitude = codex.AcquireWorkBuffer(0, kPlaneGradientMagnitude);
  // The pixel loop leaves out the one-pixel frame, which keeps these zeros and is not counted in
  // the histogram.
  std::fill(direction, direction + pixels, std::uint8_t{0});
  std::fill(magnitude, magnitude + pixels, std::uint8_t{0});
  HistogramTables& tables = codex.histogram;
  tables.Clear();
  // Four partial histograms by column, so that runs of equal magnitudes do
  // not wait on their own counts.
  std::array<std::array<std::int32_t, 256>, 4> counts{};
  std::vector<std::size_t> beyond(static_cast<std::size_t>(std::max(w, 0)));
  for (std::int32_t y = 1; y < h - 1; ++y) {
    const std::size_t row = static_cast<std::size_t>(y) * w;
    HalfAnglesOfVectors(horizontal + row + 1, vertical + row + 1, true, direction + row + 1, static_cast<std::size_t>(w - 2));
    GradientMagnitudes(horizontal + row + 1, vertical + row + 1, magnitude + row + 1, static_cast<std::size_t>(w - 2),
                       beyond.data());
    for (std::int32_t x = 1; x < w - 1; ++x) ++counts[static_cast<std::size_t>(x & 3)][magnitude[row + static_cast<std::size_t>(x)]];
  }
  for (std::size_t v = 0; v < 256; ++v) tables.table[v] += counts[0][v] + counts[1][v] + counts[2][v] + counts[3][v];
  std::copy(direction, direction + pixels, codex.AcquireWorkBuffer(0, kPlaneGradientDirectionCopy));
  std::copy(magnitude, magnitude + pixels, codex.AcquireWorkBuffer(0, kPlaneGradientMagnitudeCopy));
  // Has to read the histogram before BuildLogCurve replaces it. The + 1 keeps M0, a divisor later,
  // above 0 when the tail level is 0.
  const std::int32_t m0 = UpperTailLevel(tables.table.data(), kGradientTailPercent) + 1;
  tables.BuildLogCurve();
  // Saves the log curve, which MagnitudeWeights reads for its gain, before the gradient curve
  // takes its place.
  tables.second = tables.table;
  tables.BuildCurve(kGradientCurve);
  tables.SmoothTable(kGradientCurveSmoothing);
  return m0;
}

// Turns each level 3 block into a vector whose angle comes from the reference orientation and
// whose length comes from the gradients. It needs the m0 and the curves of the same
// MeasureGradients run.
void EstimateBlockVectors(Codex& codex, std::int32_t m0) {
  const std::uint8_t* direction = FieldPlane(codex, 0, kPlaneGradientDirection);
  const std::uint8_t* magnitude = FieldPlane(codex, 0, kPlaneGradientMagnitude);
  const std::uint8_t* type = FieldPlane(codex, 3, kPlaneIntegralType);
  const std::uint8_t* integralDirection = FieldPlane(codex, 3, kPlaneIntegralDirection);
  const std::uint8_t* working = FieldPlane(codex, 3, kPlaneWorkingOrientation);
  const std::uint8_t* block = FieldPlane(codex, 3, kPlaneBlockOrientation);
  const std::uint8_t* strength = FieldPlane(codex, 3, kPlaneCleanStrength);
  std::uint8_t* fieldX = codex.AcquireWorkBuffer(3, kPlaneFieldX);
  std::uint8_t* fieldY = codex.AcquireWorkBuffer(3, kPlaneFieldY);
  std::uint8_t* coherent = codex.AcquireWorkBuffer(3, kPlaneRidgeStrength);
  const std::int32_t w = codex.LevelWidth(0), h = codex.LevelHeight(0);
  const std::int32_t w3 = codex.LevelWidth(3), h3 = codex.LevelHeight(3);
  const MagnitudeWeights weightOf(codex.histogram, m0);
  std::array<std::int32_t, 256> weights{};
  for (std::size_t v = 0; v < 256; ++v) weights[v] = weightOf(static_cast<std::uint8_t>(v));
  const AxialBlockSums axial(weights);
  for (std::int32_t by = 0; by < h3; ++by)
    for (std::int32_t bx = 0; bx < w3; ++bx) {
      const std::int32_t b = by * w3 + bx;
      // Gradients run across the ridges, so they are compared with an axis at right angles to the
      // orientation FieldReference returns. Type 8 with working 30 gives e = 120 against a = 30;
      // type 1 with direction 20 gives 40 against 130.
      const std::int32_t e = type[b] == 1 || type[b] == 2 ? 2 * integralDirection[b]
                             : type[b] == 8                ? working[b] + 90
                                                           : block[b] + 90;
      // A block past the right or bottom edge covers the last eight pixels;
      // the image's border pixels count for none.
      const std::int32_t x0 = std::max(0, std::min(bx * kFieldBlock, w - kFieldBlock));
      // With h = 500, by = 62 would start at 496 and is moved back to 492; rows 492 to 498 are
      // then summed, since 499 is border. An image under 8 rows starts at 0.
      const std::int32_t y0 = std::max(0, std::min(by * kFieldBlock, h - kFieldBlock));
      const AxialSums sums = axial.Sum(magnitude, direction, w, std::max(x0, 1), std::min({x0 + kFieldBlock, w, w - 1}),
                                       std::max(y0, 1), std::min({y0 + kFieldBlock, h, h - 1}), e);  // e is at most 510
      const std::int64_t p = sums.along, q = sums.across;
      const auto [a, k] = FieldReference(type[b], integralDirection[b], working[b], block[b]);
      // A block without any weight would divide by 0; with 1 its angle becomes 0.
      const std::int64_t total = p + q == 0 ? 1 : p + q;
      // The share of weight across the reference sets an angle: p = 300, q = 100 and k = 85 give
      // 8500 / 400 = 21 degrees, and a larger share lowers the coherence g.
      const std::int32_t g = finger7::CosSquaredSigned(static_cast<std::int32_t>(q * k / total));
      // Using the fourth-largest weight keeps up to three outlying pixels from setting the length.
      // The 7 gives a block without gradients a short vector, so it still carries its reference
      // orientation into the smoothing.
      const std::int32_t r = Round8192(std::int64_t{g} * sums.fourth) + 7;
      // Doubling the angle lets axes be averaged: 10 and 170 degrees become 20 and 340, whose mean
      // points to 0 and not to 90.
      fieldX[b] = FieldByte(Round8192(std::int64_t{r} * Cos8192(2 * a)) / 2 + kFieldOffset);
      fieldY[b] = FieldByte(Round8192(std::int64_t{r} * Sin8192(2 * a)) / 2 + kFieldOffset);
      coherent[b] = FieldByte(std::max(0, Round8192(std::int64_t{g} * strength[b])));
    }
}

// Smooths one level's vectors, derives orientation and strength from them and, above level 1,
// copies all four planes to the next finer level. The vectors copied down are the input of the
// next call, which smooths them again and replaces the orientation and strength copied here.
void CarryFieldDown(Codex& codex, std::int32_t level) {
  const std::uint8_t* fieldX = FieldPlane(codex, level, kPlaneFieldX);
  const std::uint8_t* fieldY = FieldPlane(codex, level, kPlaneFieldY);
  std::uint8_t* orientation = codex.AcquireWorkBuffer(level, kPlaneFieldOrientation);
  std::uint8_t* strength = codex.AcquireWorkBuffer(level, kPlaneFieldStrength);
  const bool down = level > 1;
  const std::int32_t fine = down ? level - 1 : level;
  std::uint8_t* fineOrientation = codex.AcquireWorkBuffer(fine, kPlaneFieldOrientation);
  std::uint8_t* fineStrength = codex.AcquireWorkBuffer(fine, kPlaneFieldStrength);
  std::uint8_t* fineX = down ? codex.AcquireWorkBuffer(fine, kPlaneFieldX) : nullptr;
  std::uint8_t* fineY = down ? codex.AcquireWorkBuffer(fine, kPlaneFieldY) : nullptr;
  const std::int32_t w = codex.LevelWidth(level), h = codex.LevelHeight(level);
  const std::int32_t fw = codex.LevelWidth(fine), fh = codex.LevelHeight(fine);
  // Level 1 against itself reads the vectors it rewrites: take them first.
  // Components within -127..128; their directions by whole rows.
  std::vector<std::int16_t> vx(static_cast<std::size_t>(w) * h), vy(vx.size());
  for (std::int32_t y = 0; y < h; ++y) {
    const std::size_t row = static_cast<std::size_t>(y) * w;
    SmoothFieldRow(fieldX, vx.data(), row, w, y > 0 && y < h - 1);
    SmoothFieldRow(fieldY, vy.data(), row, w, y > 0 && y < h - 1);
  }
  std::vector<std::uint8_t> fineBytesX(static_cast<std::size_t>(w)), fineBytesY(fineBytesX.size());
  std::vector<std::size_t> beyond(fineBytesX.size());
  HalfAnglesOfVectors(vx.data(), vy.data(), false, orientation, vx.size());
  for (std::int32_t y = 0; y < h; ++y) {
    const std::size_t row = static_cast<std::size_t>(y) * w;
    // No shift here, as the components are already small: 90 and 90 give a strength of 127.
    ActiveKernels().gradientRoots(vx.data() + row, vy.data() + row, strength + row, static_cast<std::size_t>(w), beyond.data(), 0);
    for (std::int32_t x = 0; x < w; ++x) {
      // Puts the offset back, so the finer level reads its vectors in the same byte form.
      fineBytesX[static_cast<std::size_t>(x)] = FieldByte(vx[row + x] + kFieldOffset);
      fineBytesY[static_cast<std::size_t>(x)] = FieldByte(vy[row + x] + kFieldOffset);
    }
    // Level 1 ends with its own orientation and strength; nothing is carried to level 0.
    if (!down) continue;
    // Each block covers the 2 x 2 fine pixels inside the fine level.
    const std::int32_t columns = std::min(2 * w, fw);
    for (std::int32_t fy = 2 * y; fy < std::min(2 * y + 2, fh); ++fy) {
      const std::size_t fineRow = static_cast<std::size_t>(fy) * fw;
      ActiveKernels().doubleBytes(orientation + row, fineOrientation + fineRow, columns);
      ActiveKernels().doubleBytes(strength + row, fineStrength + fineRow, columns);
      ActiveKernels().doubleBytes(fineBytesX.data(), fineX + fineRow, columns);
      ActiveKernels().doubleBytes(fineBytesY.data(), fineY + fineRow, columns);
    }
  }
}

void EstimateOrientationField(Codex& codex) {
  // The block pass needs the integral planes, so the candidate stage runs first when its type
  // plane is absent.
  if (codex.FindWorkBuffer(3, kPlaneIntegralType) == nullptr) MarkIntegralCandidates(codex);
  codex.BeginStage(kStageOrientationField);
  const std::int32_t m0 = MeasureGradients(codex);
  codex.magnitudeReference = m0;
  EstimateBlockVectors(codex, m0);
  // Coarse to fine, since each call writes the vectors that the next one looks up.
  CarryFieldDown(codex, 3);
  CarryFieldDown(codex, 2);
  CarryFieldDown(codex, 1);
  for (std::int32_t level = 0; level < kLevels; ++level)
    for (std::int32_t key = kPlaneFieldX; key <= kPlaneGradientDirection; ++key) codex.ReleaseWorkBuffer(level, key);
}

}  // namespace wizard77
