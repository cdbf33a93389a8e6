// Ridge map (block orientations, ridge response across the ridges, rank
// cleaning) and the finger-region map that merges it with the finger
// finder's mask and the local darkness.
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>

#include "slapsegm/ChainMaths.h"
#include "slapsegm/Codex.h"
#include "slapsegm/MedianSmoothing.h"
#include "slapsegm/RidgeTexture.h"
#include "slapsegm/SlapScaler.h"

namespace Nuvx::Slap {
namespace {

// Level-0 planes of the ridge-map stage, and the level-2 planes it fills.
constexpr int kPixelDirection = PlaneKey::RidgeTemporary + 1, kPixelMagnitude = PlaneKey::RidgeTemporary + 2;
constexpr int kRidgeLevel2Planes[] = {
    PlaneKey::RegionMap,          PlaneKey::RidgeTemporary + 0, PlaneKey::RidgeTemporary + 1,
    PlaneKey::RidgeTemporary + 2, PlaneKey::RidgeTemporary + 3, PlaneKey::RidgeTemporary + 4};

std::uint8_t clampByte(int vA) { return std::uint8_t(vA < 0 ? 0 : (vA > 255 ? 255 : vA)); }

// Normalised into -180..180.
int signedAngle(int aA) {
  int a = WrapAngle(aA);
  return a > 180 ? a - 360 : a;
}

}  // namespace

// Weights the 3 x 3 neighbours 1 2 1 / 2 4 2 / 1 2 1 over the whole image, not just the ROI. A
// border pixel's own row or column stands in for the missing one, so the weights still add up to
// 16.
void Codex::Smooth() {
  stage = StageId::Smoothing;
  ReleaseStagePlanes(StageId::Smoothing);
  level = 0;
  const int w = levelWidth[0], h = levelHeight[0];
  SetRoi(1, 1, w - 2, h - 2);
  const std::uint8_t* in = GetPlane(0, PlaneKey::WorkImage);
  std::uint8_t* out = GetPlane(0, PlaneKey::Smoothed);
  if (!in || !out) return;
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* up = in + std::ptrdiff_t(y > 0 ? y - 1 : y) * w;
    const std::uint8_t* mid = in + std::ptrdiff_t(y) * w;
    const std::uint8_t* down = in + std::ptrdiff_t(y + 1 < h ? y + 1 : y) * w;
    for (int x = 0; x < w; ++x) {
      const int l = x > 0 ? x - 1 : x, r = x + 1 < w ? x + 1 : x;
      const int v = up[l] + 2 * up[x] + up[r] + 2 * (mid[l] + 2 * mid[x] + mid[r]) + down[l] + 2 * down[x] + down[r];
      out[std::ptrdiff_t(y) * w + x] = std::uint8_t((v + 8) >> 4);
    }
  }
}

// Sobel gradient, with gx growing to the right and gy downwards. A vertical step from 0 to 255
// gives gx = 1020 and gy = 0.
void Codex::gradientAt(const std::uint8_t* pixelA, int colA, int rowA, int& gxA, int& gyA) const {
  std::uint8_t n[9];
  Neighbourhood(pixelA, colA, rowA, levelWidth[0], levelHeight[0], n);
  // right, down-right, down, down-left, left, up-left, up, up-right, centre
  gxA = 2 * (n[0] - n[4]) + n[7] + n[1] - n[5] - n[3];
  gyA = 2 * (n[2] - n[6]) + n[3] + n[1] - n[5] - n[7];
}

// Leaves a ridge strength per block in the level-2 RegionMap plane. If a plane is missing it
// returns early with ridgeOnlyM empty, so callers must test HasPlane afterwards.
void Codex::RidgeMap() {
  ridgeOnlyM.clear();
  occludedM.clear();
  // Smooth sets stage and level itself, so it must run before they are set here.
  if (!HasPlane(0, PlaneKey::Smoothed)) Smooth();
  stage = StageId::RidgeMap;
  ReleaseStagePlanes(StageId::RidgeMap);
  level = 0;
  const int w0 = levelWidth[0], h0 = levelHeight[0];
  SetRoi(kRidgeMapBorder, kRidgeMapBorder, w0 - 1 - kRidgeMapBorder, h0 - 1 - kRidgeMapBorder);
  const RidgeMapSettings& settings = ridgeMapSettings();

  CVect& grey = hist.greyHist;
  CVect& gain = hist.greyAux;
  Clear(grey);
  const std::uint8_t* smoothed = HasPlane(0, PlaneKey::Smoothed) ? GetPlane(0, PlaneKey::Smoothed) : nullptr;
  // Every plane of the stage is claimed up front; pools too small for them leave no map.
  bool planes = smoothed != nullptr;
  for (const int key : {kPixelDirection, kPixelMagnitude}) planes = GetPlane(0, key) != nullptr && planes;
  for (const int key : kRidgeLevel2Planes) planes = GetPlane(2, key) != nullptr && planes;
  if (!planes) {
    ReleaseStagePlanes(StageId::RidgeMap);
    return;
  }
  for (int y = std::max(roi[1], 0); y <= std::min(roi[3], h0 - 1); ++y)
    for (int x = std::max(roi[0], 0); x <= std::min(roi[2], w0 - 1); ++x)
      if ((x & 3) == 3 && (y & 3) == 3) {
        // Samples one pixel in sixteen, at x and y of 3, 7, 11 and so on. RidgePixel1 must use the
        // same shift by 2 to look its pixels up.
        int gx, gy;
        gradientAt(smoothed + std::ptrdiff_t(y) * w0 + x, x, y, gx, gy);
        ++grey.at(Magnitude(gx, gy) >> 2);
      }
  const std::int16_t* logGain = logGainTable();
  for (int i = gain.lo; i <= gain.hi; ++i)
    gain.bins[std::size_t(i)] = gain.hi > gain.lo ? ((gain.hi - gain.lo) * logGain[(i - gain.lo) * 255 / (gain.hi - gain.lo)]) >> 11 : 0;
  // From here the histogram is turned into a lookup table, in which RidgePixel1 takes a 0 to mean
  // no usable gradient. Counting has to be finished before this point.
  hist.segStart = LowerPercentile(grey, settings.lowerPercentile);
  ZeroTo(grey, hist.segStart);
  hist.segEnd = UpperPercentile(grey, settings.upperPercentile);
  StretchTable(grey, hist.segStart, hist.segEnd);

  SetRoi(0, 0, levelWidth[2] - 1, levelHeight[2] - 1);
  level2 = 2;
  auto blockPass = [&](BlockTest beginA, PixelHandler pixelA, PixelHandler endA) {
    bindHandlers[0] = &Codex::BindSmoothed;
    bindHandlers[1] = &Codex::BindRidgePlanes;
    blockTest = beginA;
    insideHandler = pixelA;
    blockEndHandler = endA;
    ScanBlocks(2);
  };
  // The three passes cannot be merged. The second smooths B[5] and B[6] over neighbouring blocks,
  // so the first must have finished them; the third follows lines into neighbouring blocks and
  // reads pixel directions that the second has rewritten.
  blockPass(&Codex::RidgeBlockBegin1, &Codex::RidgePixel1, &Codex::RidgeBlockEnd1);
  blockPass(&Codex::RidgeBlockBegin2, &Codex::RidgePixel2, nullptr);
  blockPass(&Codex::RidgeBlockBegin3, &Codex::RidgePixel3, &Codex::RidgeBlockEnd3);

  bindHandlers[0] = &Codex::BindRidgePlanes;
  insideHandler = &Codex::RankPass1;
  ScanPixels(2);
  bindHandlers[0] = &Codex::BindRidgePlanes;
  insideHandler = &Codex::RankPass2;
  ScanPixels(2);
  ReleaseRidgeTemporaries();
  // Keeps a copy of the ridge strengths, because RegionMap overwrites the plane in place.
  if (const std::uint8_t* ridges = GetPlane(2, PlaneKey::RegionMap))
    ridgeOnlyM.assign(ridges, ridges + std::size_t(levelWidth[2]) * std::size_t(levelHeight[2]));
}

void Codex::ReleaseRidgeTemporaries() {
  ReleasePlane(level, kPixelDirection);
  ReleasePlane(level, kPixelMagnitude);
  for (int key = PlaneKey::RidgeTemporary; key <= PlaneKey::RidgeTemporary + 4; ++key) ReleasePlane(2, key);
}

bool Codex::RidgeBlockBegin1() {
  *B[5] = *B[6] = 127;
  cosSumM = sinSumM = magSumM = 0;
  magMaxM = 0;
  return true;
}

// Adds the pixel to the block's sums with its angle doubled. The two edges of a ridge have
// opposite gradients, say 30 and 210 degrees; doubled, both become 60 and add up instead of
// cancelling.
void Codex::RidgePixel1() {
  int gx, gy;
  gradientAt(A[0], colA, rowA, gx, gy);
  const int t = AngleOf(gy, gx);
  const int h = hist.greyHist.at(Magnitude(gx, gy) >> 2);
  if (t == -1 || h == 0) {
    *A[2] = *A[3] = 0;
    return;
  }
  *A[2] = std::uint8_t(t >> 1);
  const int m = (h * hist.greyAux.at(hist.segEnd)) >> 8;
  *A[3] = std::uint8_t(m);
  const int stored = *A[3];
  cosSumM += Round13(std::int64_t(Cos(2 * t)) * stored);
  sinSumM += Round13(std::int64_t(Cos(2 * t - 90)) * stored);
  magSumM += stored;
  magMaxM = std::max(magMaxM, stored);
}

void Codex::RidgeBlockEnd1() {
  if (magSumM == 0) return;
  // Length of the vector sum over the sum of lengths tells how well the gradients agree. Pixels of
  // 100 and 200 in one direction give 300 * 200 / 300 = 200; two equal ones at right angles cancel
  // to 0.
  const int s = int(std::int64_t(Magnitude(int(sinSumM), int(cosSumM))) * magMaxM / magSumM);
  if (cosSumM == 0 || sinSumM == 0) {
    *B[5] = *B[6] = 127;
    return;
  }
  // Half the strength is stored so that both signs fit round 127: s = 200 at a doubled angle of 60
  // gives 127 + 50 = 177 and 127 + 87 = 214.
  const int p = AngleOf(int(sinSumM), int(cosSumM));
  *B[5] = clampByte(127 + Round13(std::int64_t(Cos(p)) * (s >> 1)));
  *B[6] = clampByte(127 + Round13(std::int64_t(Cos(p - 90)) * (s >> 1)));
}

// Weights the neighbours by rank, not by place: the median counts 4, the extremes 1. Eight values
// of 127 and one of 255 give (255 + 15 * 127 + 8) >> 4 = 135.
int Codex::RankSmooth(int cursorA) const {
  static constexpr int kWeights[9] = {1, 1, 2, 2, 4, 2, 2, 1, 1};
  std::uint8_t n[9];
  Neighbourhood(B[cursorA], colB, rowB, widthB, heightB, n);
  std::sort(n, n + 9, std::greater<>());
  int sum = 0;
  for (int i = 0; i < 9; ++i) sum += kWeights[i] * n[i];
  return (sum + 8) >> 4;
}

bool Codex::RidgeBlockBegin2() {
  *B[0] = *B[1] = *B[2] = *B[3] = 0;
  // Falls back to the block's own vector when the smoothed one is zero. Below, the doubled angle
  // is halved again and the length doubled to undo RidgeBlockEnd1: 50 and 87 give direction 30 and
  // a strength of about 200.
  int c = RankSmooth(5) - 127, e = RankSmooth(6) - 127;
  if (c == 0 && e == 0) {
    c = *B[5] - 127;
    e = *B[6] - 127;
  }
  const int a = AngleOf(e, c);
  if (a != -1) *B[2] = std::uint8_t(a / 2);
  *B[3] = std::uint8_t(2 * Magnitude(e, c));
  return *B[3] != 0;
}

void Codex::RidgePixel2() {
  if (*A[3] == 0) return;
  // The pixel takes over the block's orientation but keeps its own sense, so a ridge's two edges
  // stay distinguishable. With a block at 30, a pixel at 40 is stored as 15 and one at 200 as 105,
  // meaning 210 degrees.
  const int d = std::abs(AngleDiff(2 * *A[2], *B[2]));
  *A[2] = std::uint8_t(d >= 90 && d <= 270 ? WrapAngle(*B[2] + 180) >> 1 : *B[2] >> 1);
}

bool Codex::RidgeBlockBegin3() {
  blockMaxM = 0;
  if (*B[3] == 0) return false;
  const int direction = *B[2];
  // The line runs across the ridges, with one entry per step on its longer axis: 22 entries at 0
  // degrees, but 16 at 45, where dx = dy = 15.
  const int dx = Round13(21 * Cos(direction)), dy = Round13(21 * Cos(direction - 90));
  const int steps = std::max(std::abs(dx), std::abs(dy));
  const int sx = (dx > 0) - (dx < 0), sy = (dy > 0) - (dy < 0);
  const int ax = std::abs(dx), ay = std::abs(dy);
  int x = 0, y = 0, error = 0;
  lineCountM = 0;
  // Bresenham stepping: with ax = 20 and ay = 7 the points start (0,0), (1,0), (2,1). The last one
  // is (dx, dy), which RidgeResponse relies on.
  for (int k = 0; k <= steps && k < 22; ++k) {
    lineM[lineCountM++] = {y * levelWidth[0] + x, x, y};
    if (ax >= ay) {
      x += sx;
      error += ay;
      if (2 * error >= ax) {
        y += sy;
        error -= ax;
      }
    } else {
      y += sy;
      error += ax;
      if (2 * error >= ay) {
        x += sx;
        error -= ay;
      }
    }
  }
  lineM[lineCountM] = {0, 0, 0};
  lineDxM = dx;
  lineDyM = dy;
  return true;
}

void Codex::RidgePixel3() {
  // The response may exceed the pixel's own magnitude, so this test shapes the result and is more
  // than a shortcut. It also drops pixels of magnitude 0.
  if (*A[3] <= blockMaxM) return;
  const int response = RidgeResponse();
  if (response >= 0) blockMaxM = std::max(blockMaxM, response);
}

void Codex::RidgeBlockEnd3() { *B[0] = *B[1] = std::uint8_t(blockMaxM); }

int Codex::RidgeResponse() const {
  const int w0 = levelWidth[0], h0 = levelHeight[0];
  auto inside = [&](int xA, int yA) { return xA >= 0 && xA < w0 && yA >= 0 && yA < h0; };
  // The line runs steadily towards its end point, so an end inside the image means its other
  // points are inside too, and A[2] and A[3] may be read at their offsets.
  const bool positive = inside(colA + lineDxM, rowA + lineDyM);
  const bool negative = inside(colA - lineDxM, rowA - lineDyM);
  if (!positive && !negative) return -1;
  const int D = 2 * *A[2];
  const int m = *A[3];
  auto magnitudeAt = [&](int kA, int signA) { return int(A[3][signA * lineM[kA].offset]); };
  auto directionAt = [&](int kA, int signA) { return 2 * int(A[2][signA * lineM[kA].offset]); };
  auto opposite = [&](int kA, int signA) { return std::abs(signedAngle(directionAt(kA, signA) - D)) > 90; };
  auto same = [&](int kA, int signA) { return std::abs(signedAngle(directionAt(kA, signA) - D)) < 90; };
  struct Side {
    int m0 = 0, m1 = 0, m2 = 0, k1 = 5;
  };
  // Looks for the ridge's other edge, where the gradient is reversed, within 3 steps, and for the
  // next ridge's edge of the same sense at 3 to 6 steps. k1 is the step of the strongest such
  // edge, or 5 if there is none.
  auto flank = [&](int signA) {
    Side s;
    for (int k = 0; k <= 3 && k < lineCountM; ++k)
      if (opposite(k, signA)) s.m0 = std::max(s.m0, magnitudeAt(k, signA));
    int best = -1;
    for (int k = 3; k <= 6 && k < lineCountM; ++k)
      if (same(k, signA) && magnitudeAt(k, signA) > best) {
        best = magnitudeAt(k, signA);
        s.k1 = k;
      }
    s.m1 = std::max(best, 0);
    return s;
  };
  // The following edge is expected two periods out: with k1 of 5 and 4 on the two sides the centre
  // is 9, and steps 8 to 11 are searched.
  auto secondRidge = [&](Side& sA, int signA, int centreA) {
    for (int k = std::max(centreA - 1, 0); k <= centreA + 2 && k < lineCountM; ++k)
      if (same(k, signA)) sA.m2 = std::max(sA.m2, magnitudeAt(k, signA));
  };
  int values[7] = {m, 0, 0, 0, 0, 0, 0};
  if (positive && negative) {
    Side p = flank(1), n = flank(-1);
    secondRidge(p, 1, p.k1 + n.k1);
    secondRidge(n, -1, p.k1 + n.k1);
    const int all[7] = {p.m0, p.m1, p.m2, n.m0, n.m1, n.m2, m};
    std::copy(all, all + 7, values);
    // The second smallest of seven, so one missing edge is forgiven but two are not: 200 180 150
    // 140 120 90 0 gives 90.
    std::sort(values, values + 7, std::greater<>());
    return values[5];
  }
  const int sign = positive ? 1 : -1;
  Side s = flank(sign);
  secondRidge(s, sign, 2 * s.k1);
  const int all[7] = {s.m0, s.m1, s.m2, m, 0, 0, 0};
  std::copy(all, all + 7, values);
  // With one side the three zeros sort last and values[3] is the smallest of the four real
  // entries, so a single missing edge gives 0.
  std::sort(values, values + 7, std::greater<>());
  return values[3];
}

// Third largest of nine: gaps beside three or more strong blocks are filled, while one or two
// isolated ones drop out. The result goes to B[1], from which RankPass2 takes the third smallest
// back into B[0], trimming the grown outline.
void Codex::RankPass1() {
  std::uint8_t n[9];
  Neighbourhood(B[0], colB, rowB, widthB, heightB, n);
  std::sort(n, n + 9);
  *B[1] = n[6];
}

void Codex::RankPass2() {
  std::uint8_t n[9];
  Neighbourhood(B[1], colB, rowB, widthB, heightB, n);
  std::sort(n, n + 9);
  *B[0] = n[2];
}

namespace {
// A print's usual ridge period, pixels at 500 ppi.
constexpr double kRidgePeriodAt500 = 9.5;
}  // namespace

// Overwrites the ridge map with the merged map in the same plane. If the work image or the map is
// missing it returns before outA is written.
void Codex::RegionMap(int hintA, int outA[2]) {
  if (!HasPlane(2, PlaneKey::RegionMap)) RidgeMap();
  std::uint8_t* work = GetPlane(0, PlaneKey::WorkImage);
  std::uint8_t* map = HasPlane(2, PlaneKey::RegionMap) ? GetPlane(2, PlaneKey::RegionMap) : nullptr;
  occludedM.clear();
  darknessM.clear();
  if (!work || !map) return;
  const int w0 = levelWidth[0], h0 = levelHeight[0], w2 = levelWidth[2], h2 = levelHeight[2];

  FinderRequest request;
  // FindFingerArea reports rotation and confidence in mode 4 and not in others.
  request.mode = 4;
  request.hint = hintA;
  std::uint8_t* mask = nullptr;
  int mw = 0, mh = 0;
  float maskPpi = float(workPpi) * 0.25f;
  // The work image at its own resolution; the mask comes at a quarter of it, the level-2 grid.
  if (fingerFinder) fingerFinder(request, work, w0, h0, float(workPpi), &mask, &mw, &mh, &maskPpi);
  std::unique_ptr<std::uint8_t[]> maskOwner(mask);
  if (!mask) {
    // Without a finder every position counts as finger.
    mw = w2;
    mh = h2;
    maskOwner.reset(new std::uint8_t[std::size_t(mw) * std::size_t(mh)]);
    std::fill_n(maskOwner.get(), std::size_t(mw) * std::size_t(mh), std::uint8_t(255));
    request.rotation = request.confidence = 0;
  }
  if (outA) {
    outA[0] = request.rotation;
    outA[1] = request.confidence;
  }

  std::uint8_t* reduced = nullptr;
  int gw = 0, gh = 0;
  ScaleRotateImage(h0, w0, work, &reduced, &gw, &gh, 0.0f, 0.25f, 4, mw, mh);
  std::unique_ptr<std::uint8_t[]> reducedOwner(reduced);
  if (!reduced || gw != mw || gh != mh) return;
  std::uint8_t* smoothed = new std::uint8_t[std::size_t(gw) * std::size_t(gh)];
  int sw = gw, sh = gh;
  {
    // The call gets the address of the pointer and may change it, so ownership is taken only
    // afterwards.
    nuvxToolboxIP toolbox;
    toolbox.smooth(reduced, gw, gh, &smoothed, &sw, &sh);
  }
  std::unique_ptr<std::uint8_t[]> smoothedOwner(smoothed);
  if (!smoothed || sw != mw || sh != mh) return;
  const bool occluders = request.occluders.size() == std::size_t(mw) * std::size_t(mh);
  if (occluders) occludedM.assign(std::size_t(w2) * std::size_t(h2), 0);
  darknessM.assign(std::size_t(w2) * std::size_t(h2), 0);
  // Half finger mask, a quarter ridge strength, a quarter darkness: 255, 100 and a grey of 55 give
  // (510 + 100 + 200) >> 2 = 202. A mask value below 5 clears the cell.
  const auto merged = [](int fA, int ridgeA, int greyA) {
    return fA < 5 ? std::uint8_t(0) : std::uint8_t((2 * fA + ridgeA + 255 - greyA) >> 2);
  };
  for (int y = 0; y < std::min(mh, h2); ++y)
    for (int x = 0; x < std::min(mw, w2); ++x) {
      const std::size_t m = std::size_t(y) * std::size_t(mw) + std::size_t(x);
      std::uint8_t& r = map[std::ptrdiff_t(y) * w2 + x];
      const int g = smoothed[m];
      // Must come before r is overwritten, as both merges need the bare ridge strength.
      if (occluders) occludedM[std::size_t(y) * std::size_t(w2) + std::size_t(x)] = merged(request.occluders[m], r, g);
      r = merged(maskOwner[m], r, g);
      darknessM[std::size_t(y) * std::size_t(w2) + std::size_t(x)] = std::uint8_t(255 - g);
    }
  // Writing, a card's print and other strokes beside the slap may pass for
  // finger area: strokes out of the reach of ridges at a print's period go
  // (the rotation search and the fingertip candidates would take them for
  // a finger).
  const RidgeTexture texture(work, w0, h0, kRidgePeriodAt500 * double(workPpi) / 500.0);
  texture.ClearRidgeless(map, 4, w2, h2);
}

// Raises the map to the occluder values cell by cell, so the map must still be laid out as
// RegionMap left it. occludedM is emptied in either case, so one RegionMap result is applied at
// most once; the return value tells whether the map was changed and rotated.
bool Codex::CoverOccluders(int angleA) {
  std::uint8_t* map = HasPlane(2, PlaneKey::RegionMap) ? GetPlane(2, PlaneKey::RegionMap) : nullptr;
  const bool any = map != nullptr && occludedM.size() == std::size_t(levelWidth[2]) * std::size_t(levelHeight[2]) &&
                   std::any_of(occludedM.begin(), occludedM.end(), [](std::uint8_t vA) { return vA != 0; });
  if (any) {
    for (std::size_t i = 0; i < occludedM.size(); ++i) map[i] = std::max(map[i], occludedM[i]);
    RotateRegionMap(angleA);
  }
  occludedM.clear();
  return any;
}

}  // namespace Nuvx::Slap
