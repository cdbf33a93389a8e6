// Loading a slap into the chain: sizes, resampling to the working
// resolution with noise outside the input, contrast stretch.
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "slapsegm/ChainMaths.h"
#include "slapsegm/Codex.h"

namespace Nuvx::Slap {
namespace {

// A failure raised inside loading, caught by Process.
struct LoadFailure {
  // Process returns this unchanged: -1 when storage can't be had, -2 for a work side too large, -3
  // for one too small, -4 for too narrow a grey range. An unknown kind returns -6 without a throw.
  int code;
};

// Limits both sides for kind 'A', so the work image has at most 16384 * 16384 = 2^28 pixels and
// its pixel count fits an int.
constexpr int kMaxWorkSide = 16384;

int clampGrey(int vA) { return vA < 0 ? 0 : (vA > 255 ? 255 : vA); }

// Half away from zero.
int divideRounded(int nA, int dA, int halfA) { return nA > 0 ? (nA + halfA) / dA : (nA - halfA) / dA; }

}  // namespace

// Describes one mapping from target back to source. Centres are whole pixels that map onto each
// other, the two resolutions matter only as a ratio, and levelShift takes target coordinates up to
// level 0, where the region of interest is kept.
struct Codex::Resampling {
  const std::uint8_t* source;
  int sourceWidth, sourceHeight;
  std::uint8_t* target;
  int targetWidth, targetHeight;
  int centreIn[2], centreWork[2];
  int inputPpi, workPpi, rotation, levelShift;
};

int Codex::Process(LoadRecord& recordA, const int poolSizesA[5], int thumbsA) {
  for (auto& c : candidates) c.angle = c.score = c.position = 0;
  FreePools();
  ridgeOnlyM.clear();
  occludedM.clear();
  darknessM.clear();
  hist.Free();
  ClearPools();
  ClearHandlers();
  kind = recordA.kind;
  inputPpi = recordA.inputPpi;
  workPpi = recordA.workPpi;
  rotation = recordA.rotation;
  // The size ends up odd and at most 17, and the next line lifts it to at least 3: 8 becomes 9, 0
  // becomes 3, 40 becomes 17.
  int filter = std::min<int>(recordA.filterSize, 17) | 1;
  if (filter <= 3) filter = 3;
  switch (kind) {
    case 'L': case 'F': case 'P': case 'S':
      rotation = 0;
      workPpi = 500;
      break;
    case 'T':
      rotation = 0;
      workPpi = 250;
      break;
    case 'A':
      break;
    default:
      return -6;
  }
  // The values really used go back to the caller, since every kind but 'A' overrides the requested
  // rotation and resolution. An unknown kind has already returned, leaving the record as it was.
  recordA.rotation = std::int16_t(rotation);
  recordA.workPpi = std::uint16_t(workPpi);
  recordA.filterSize = std::uint8_t(filter);
  recordA.levelShift = 0;
  recordA.mask = 0;
  SetPoolSizes(poolSizesA);
  try {
    Load(recordA, thumbsA);
  } catch (const LoadFailure& failure) {
    FreePools();
    ClearPools();
    return failure.code;
  }
  return 0;
}

void Codex::Load(LoadRecord& recordA, int thumbsA) {
  loadWorkImage(recordA);
  stretchContrast(recordA, thumbsA);
}

// Sizes the pyramid for the rotated input at the working resolution and
// resamples the input (or noise, without pixels) into level 0.
void Codex::loadWorkImage(LoadRecord& recordA) {
  const std::int64_t W = recordA.width, H = recordA.height;
  const int t = rotation;
  // Work sizes in 64 bits; a zero input resolution counts as too large.
  auto side = [&](std::int64_t aA, std::int64_t bA) -> std::int64_t {
    // 2^40 exceeds every limit below, so the load ends with -2 and the division by inputPpi is
    // never reached with zero.
    if (inputPpi <= 0) return std::int64_t(1) << 40;
    const std::int64_t s = (std::llabs(Round13(aA)) + std::llabs(Round13(bA))) * workPpi / inputPpi;
    // Rounds down to a multiple of 4. An unrotated width of 1003 at 1000 ppi, brought to 500 ppi,
    // gives 501 and then 500.
    return s & ~std::int64_t(3);
  };
  const std::int64_t w = side(W * Cos(t), H * Cos(t - 90));
  const std::int64_t h = side(W * Cos(t - 90), H * Cos(t));
  int maxSide = kMaxWorkSide, minSide = 100;
  if (kind == 'L' || kind == 'F') maxSide = 800;
  else if (kind != 'A') maxSide = 4000;
  else minSide = 4;
  // Too large is tested first, so a 5000 by 50 result for kind 'P' reports -2, not -3.
  if (w > maxSide || h > maxSide) throw LoadFailure{-2};
  if (w < minSide || h < minSide) throw LoadFailure{-3};
  // Level sizes must be set before PoolBytes and AssignPlanes lay out the block, and the region
  // must span the image because Resample skips pixels outside it.
  SetupLevels(int(w), int(h));
  SetRoi(0, 0, int(w) - 1, int(h) - 1);
  recordA.centreIn[0] = std::uint16_t(W >> 1);
  recordA.centreIn[1] = std::uint16_t(H >> 1);
  recordA.centreWork[0] = std::uint16_t(w >> 1);
  recordA.centreWork[1] = std::uint16_t(h >> 1);
  blockM.reset(new (std::nothrow) std::uint8_t[std::size_t(std::max<std::int64_t>(PoolBytes(), 1))]);
  if (!blockM) throw LoadFailure{-1};
  if (hist.Alloc(int(std::max(w, h))) != 0) throw LoadFailure{-1};
  AssignPlanes(blockM.get());
  recordA.workImage = GetPlane(0, PlaneKey::WorkImage);
  if (!recordA.workImage) throw LoadFailure{-1};
  // Must precede the filling below, as noiseFill reads it for each pixel.
  fillGreyM = recordA.fillGrey;
  if (recordA.pixels) {
    Resampling geometry{recordA.pixels, int(W), int(H), recordA.workImage, int(w), int(h),
                        {recordA.centreIn[0], recordA.centreIn[1]}, {recordA.centreWork[0], recordA.centreWork[1]},
                        inputPpi, workPpi, rotation, recordA.levelShift};
    Resample(geometry, true);
  } else {
    for (std::int64_t i = 0; i < w * h; ++i) noiseFill(recordA.workImage + i);
  }
}

// Finds the grey range of the work image by the image's kind and stretches
// it, unless it is wide enough already; too narrow a range fails.
void Codex::stretchContrast(LoadRecord& recordA, int thumbsA) {
  const LoadSettings& settings = loadSettings();
  int lower = 0, upper = 255;
  CVect& grey = hist.greyHist;
  CVect& aux = hist.greyAux;
  if (kind == 'T') {
    SetRoiMargin(settings.histogramMarginT, 0);
    Clear(grey);
    RoiHistogram();
    Normalise(grey, 10);
    SmoothHistogram(grey, settings.smoothingReachT);
    Derivative(aux, grey, settings.derivativeSizeT);
    upper = UpperPercentile(grey, settings.upperPercentileT);
    // Clearing the bins from the upper bound on changes the total that the lower percentiles are
    // then taken from; the upper bound itself is not measured again.
    if (PeakAbove(aux, upper) > 1) ZeroFrom(grey, upper);
    lower = LowerPercentile(grey, settings.firstLowerPercentileT);
    if (ValleyBelow(aux, lower) < -1) ZeroTo(grey, lower);
    lower = LowerPercentile(grey, settings.secondLowerPercentileT);
    // A lower bound this bright is dropped to 0, which widens the range tested next to the whole
    // of upper. Only mode 0 is changed to 1.
    if (lower > (thumbsA ? 170 : 220)) {
      lower = 0;
      if (recordA.mode == 0) recordA.mode = 1;
    }
    if (upper - lower > settings.widestRange) return;
    if (upper - lower <= settings.narrowestRange - 12) throw LoadFailure{-4};
  } else if (kind == 'A') {
    Clear(grey);
    SetRoiMargin(0, 0);
    bindHandlers[0] = &Codex::BindImage;
    insideHandler = &Codex::CountGrey;
    ScanPixels(0);
    Normalise(grey, 10);
    SmoothHistogram(grey, settings.smoothingReach);
    upper = UpperPercentile(grey, settings.percentileA);
    lower = LowerPercentile(grey, settings.percentileA);
    // Kind 'A' is never stretched: it either passes here with its pixels unchanged or fails. A
    // range equal to the limit passes, while the other kinds fail on equality.
    if (upper - lower >= settings.narrowestRange) return;
    throw LoadFailure{-4};
  } else {
    SetRoiMargin(settings.histogramMargin, 0);
    Clear(grey);
    bindHandlers[0] = &Codex::BindImage;
    insideHandler = &Codex::CountGrey;
    ScanPixels(0);
    Normalise(grey, 10);
    SmoothHistogram(grey, settings.smoothingReach);
    BandPass(aux, grey, settings.bandPassSize);
    upper = UpperPercentile(grey, settings.upperPercentile);
    if (PeakAbove(aux, upper) > 1) ZeroFrom(grey, upper);
    lower = LowerPercentile(grey, settings.firstLowerPercentile);
    if (ValleyBelow(aux, lower) < -1) ZeroTo(grey, lower);
    lower = LowerPercentile(grey, settings.secondLowerPercentile);
    // Widening comes before both range tests, so they judge the widened range. A lower bound of 5
    // widened by 10 would be -5 and is held at 0.
    lower = clampGrey(lower - settings.rangeWidening);
    upper = clampGrey(upper + settings.rangeWidening);
    if (upper - lower > settings.widestRange) return;
    if (upper - lower <= settings.narrowestRange) throw LoadFailure{-4};
  }
  Stretch(lower, upper);
}

// StretchTable overwrites the histogram with the grey lookup table that ApplyLut reads, so the
// counts are gone afterwards. The margin goes back to 0 because the histogram may have been taken
// with one.
void Codex::Stretch(int lowerA, int upperA) {
  StretchTable(hist.greyHist, lowerA, upperA);
  SetRoiMargin(0, 0);
  bindHandlers[0] = &Codex::BindImage;
  insideHandler = &Codex::ApplyLut;
  ScanPixels(0);
}

void Codex::CountGrey() {
  int& bin = hist.greyHist.at(*A[0]);
  // Bins stop at 2^20, though a large image can hold more pixels of one grey.
  if (bin < 1048576) ++bin;
}

void Codex::ApplyLut() { *A[0] = std::uint8_t(hist.greyHist.at(*A[0])); }

// Adds to the existing bins, so the caller clears them first. The region's bounds are inclusive
// and clipped to level 0; a region wholly outside counts nothing.
void Codex::RoiHistogram() {
  const std::uint8_t* image = GetPlane(0, PlaneKey::WorkImage);
  const int x0 = std::max(roi[0], 0), x1 = std::min(roi[2], levelWidth[0] - 1);
  const int y0 = std::max(roi[1], 0), y1 = std::min(roi[3], levelHeight[0] - 1);
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      int& bin = hist.greyHist.at(image[std::ptrdiff_t(y) * levelWidth[0] + x]);
      if (bin < 1048576) ++bin;
    }
}

void Codex::noiseFill(std::uint8_t* pixelA) {
  // The shift keeps the top four bits with their sign, giving -8 to 7 around the fill grey. Sums
  // outside 0 to 255 are mirrored back: 250 + 7 = 257 becomes 253, and 3 - 8 = -5 becomes 5.
  int v = (std::int32_t(noise.step()) >> 28) + fillGreyM;
  if (v > 510) v = 0;
  else if (v < -255) v = 255;
  else if (v > 255) v = 510 - v;
  else if (v < 0) v = -v;
  *pixelA = std::uint8_t(v);
}

void Codex::Resample(const Resampling& gA, bool noiseA) {
  const int W = gA.sourceWidth, H = gA.sourceHeight, w = gA.targetWidth, h = gA.targetHeight;
  // With equal scale and centres a plain row copy is enough. A source 501 wide and a target 500
  // wide share centre 250, so the last column is dropped. This path ignores the region of
  // interest.
  if (gA.workPpi == gA.inputPpi && gA.centreIn[0] == gA.centreWork[0] && gA.centreIn[1] == gA.centreWork[1] &&
      gA.rotation == 0) {
    const int rows = std::min(h, H), columns = std::min(w, W);
    for (int y = 0; y < rows; ++y)
      std::copy_n(gA.source + std::ptrdiff_t(y) * W, columns, gA.target + std::ptrdiff_t(y) * w);
    return;
  }
  // Maps target indices to source offsets in 1/64 pixel for both axes. From 1000 to 500 ppi, index
  // 3 gives 384, which is 6 source pixels.
  std::vector<int> c(static_cast<std::size_t>(std::max(w, h)));
  for (int i = 0; i < int(c.size()); ++i) {
    std::int64_t v = 64 * std::int64_t(i);
    if (gA.workPpi != gA.inputPpi && i >= 1) {
      const std::int64_t product = std::int64_t(gA.inputPpi) * 64 * i;
      v = product > 0 ? (product + gA.workPpi / 2) / gA.workPpi : (product - gA.workPpi / 2) / gA.workPpi;
    }
    c[std::size_t(i)] = int(v);
  }
  const int cx = c[std::size_t(std::min(gA.centreWork[0], int(c.size()) - 1))];
  const int cy = c[std::size_t(std::min(gA.centreWork[1], int(c.size()) - 1))];
  auto source = [&](int xA, int yA) { return int(gA.source[std::ptrdiff_t(yA) * W + xA]); };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int xs = x << gA.levelShift, ys = y << gA.levelShift;
      if (xs < roi[0] || xs > roi[2] || ys < roi[1] || ys > roi[3]) continue;
      std::uint8_t* out = gA.target + std::ptrdiff_t(y) * w + x;
      int a = c[std::size_t(x)] - cx, b = c[std::size_t(y)] - cy;
      if (gA.rotation != 0) {
        const int ra = RotateX(gA.rotation, a, b), rb = RotateY(gA.rotation, a, b);
        a = ra;
        b = rb;
      }
      // Division truncates toward the centre, so the second sample lies one pixel further out, in
      // the direction of the sign. An offset of -100 gives pixel -1 with neighbour -2, weighted 27
      // and 36.
      const int sx = gA.centreIn[0] + a / 64, sy = gA.centreIn[1] + b / 64;
      if (sx < 0 || sx >= W || sy < 0 || sy >= H) {
        if (noiseA) noiseFill(out);
        else *out = 0;
        continue;
      }
      const int fx = std::abs(a) % 64, fy = std::abs(b) % 64, gx = 63 - fx, gy = 63 - fy;
      const int dx = (a > 0) - (a < 0), dy = (b > 0) - (b < 0);
      // A neighbour beyond the edge is replaced by the nearest pixel's own value, so no read
      // leaves the source.
      const bool xin = sx + dx >= 0 && sx + dx < W, yin = sy + dy >= 0 && sy + dy < H;
      const int c0 = source(sx, sy);
      if (!xin && !yin) {
        *out = std::uint8_t(c0);
        continue;
      }
      const int cxv = xin ? source(sx + dx, sy) : c0;
      const int cyv = yin ? source(sx, sy + dy) : c0;
      const int cxy = xin && yin ? source(sx + dx, sy + dy) : c0;
      const int S = gx * c0 + fx * cxv;
      int value;
      if (fy == 0) value = divideRounded(S, 63, 31);
      else {
        const int U = fx * cxy + gx * cyv;
        // Weights on each axis sum to 63, so two axes divide by 63 * 63 = 3969, with 1984 as the
        // rounding half.
        value = gy == 0 ? divideRounded(U, 63, 31) : divideRounded(gy * S + fy * U, 3969, 1984);
      }
      *out = std::uint8_t(value);
    }
}

void Codex::RotateRegionMap(int angleA) {
  std::uint8_t* source = GetPlane(2, PlaneKey::RegionMap);
  std::uint8_t* target = GetPlane(2, PlaneKey::RotatedRegionMap);
  if (!source || !target) return;
  const int w2 = levelWidth[2], h2 = levelHeight[2];
  const int saved[4] = {roi[0], roi[1], roi[2], roi[3]};
  // Resample tests level-2 pixels against the region after scaling them by 4, so the region is
  // opened to all of level 0 and restored afterwards.
  SetRoi(0, 0, levelWidth[0] - 1, levelHeight[0] - 1);
  // The ratio 3 to 2 makes two target pixels span three source pixels, shrinking the map to two
  // thirds about its centre. It also rules out the plain copy, even at angle 0. Passing false
  // below fills uncovered pixels with 0 rather than noise.
  Resampling geometry{source, w2, h2, target, w2, h2, {w2 >> 1, h2 >> 1}, {w2 >> 1, h2 >> 1}, 3, 2, angleA, 2};
  Resample(geometry, false);
  SetRoi(saved[0], saved[1], saved[2], saved[3]);
}

}  // namespace Nuvx::Slap
