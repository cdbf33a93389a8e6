#include "slapsegm/FingerFinder.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "WorkingRect.h"
#include "imaging-toolkit/ConnectedComponents.h"
#include "imaging-toolkit/GaussianFilters.h"
#include "imaging-toolkit/GreyMorphology.h"
#include "slapsegm/HistoThresholder.h"
#include "slapsegm/OrientationField.h"
#include "slapsegm/RegionMoments.h"
#include "slapsegm/RegionSplitting.h"
#include "slapsegm/Rescaling.h"

namespace Nuvx {

namespace {

using slap_detail::truncToInt;

constexpr float degreesPerRadianC = 57.29578f;

// The constants of a search; kind 2 has its own.
struct FinderLimits {
  float brightLevel, areaHigh, areaMid, areaLow, areaFloor, peakFloor, expectedArea, expectedRatio;
  int defaultWidth, defaultHeight, maxFingers;
};

FinderLimits limitsFor(int kindA) {
  if (kindA == 2) return {5.0f, 3600.0f, 2640.0f, 1800.0f, 2400.0f, 10.0f, 804.0f, 0.73f, 30, 40, 2};
  return {2.5f, 4282.0f, 3927.0f, 2856.0f, 3213.0f, 30.0f, 478.0f, 0.67f, 20, 30, 4};
}

int countSet(const ImageT<uchar>& imageA) {
  int n = 0;
  for (int i = 0; i < imageA.count(); ++i) n += imageA.data()[i] != 0 ? 1 : 0;
  return n;
}

// a := 200 where a and b (both) / a or b (either) are set, else 0.
void combine(ImageT<uchar>& aA, const ImageT<uchar>& bA, bool bothA) {
  for (int i = 0; i < aA.count(); ++i) {
    const bool a = aA.data()[i] != 0, b = bA.data()[i] != 0;
    aA.data()[i] = (bothA ? a && b : a || b) ? 200 : 0;
  }
}

// The reduced image read on the block grid: grid pixel (x, y) takes the
// reduced pixel at (x n, y n) / 2^L, clamped.
void toGrid(ImageT<uchar>& reducedA, int blockA, int halvingsA, int widthA, int heightA, ImageT<uchar>& gridA) {
  gridA.freeBuffer();
  gridA.create(widthA, heightA);
  if (reducedA.data() == nullptr) return;
  for (int y = 0; y < heightA; ++y)
    for (int x = 0; x < widthA; ++x) {
      const int rx = std::min(int((std::int64_t(x) * blockA) >> halvingsA), reducedA.width() - 1);
      const int ry = std::min(int((std::int64_t(y) * blockA) >> halvingsA), reducedA.height() - 1);
      *gridA.pixelAddress(x, y) = *reducedA.pixelAddress(rx, ry);
    }
}

float ratio01(float differenceA, float scaleA) { return 1.0f - std::min(std::fabs(differenceA), scaleA) / scaleA; }

// The far curl reads the flow this many cells away; the masks' morphology
// zeroes a border strip of half its 5 x 5 element.
constexpr int farCurlReachC = 4;
constexpr int maskStripC = 2;
// Cells this close to the grid's left or right side have no far curl: its
// stencil reaches the zeroed strip, so the curl there is unknown, not none.
constexpr int unmeasuredSideC = farCurlReachC + maskStripC;
// A side remnant of a fingertip is at most this share of a tip wide: a
// broad tip with 30 % of its width cut away keeps 14 cells on the grid, past
// three quarters of the expected width (13.4).
constexpr float remnantWidestC = 0.8f;
// A side remnant of a fingertip is at least this share as dark as the finger area.
constexpr double remnantDarknessC = 0.8;
// A fingertip cut lengthwise is at least this many times as tall as wide;
// a whole small one lying against the side is not.
constexpr float remnantElongationC = 1.75f;

// The curl map's side strips set to valueA (on grids wider than both).
void fillSideStrips(ImageT<float>& mapA, float valueA) {
  if (mapA.width() <= 2 * unmeasuredSideC) return;
  for (int y = 0; y < mapA.height(); ++y)
    for (int k = 0; k < unmeasuredSideC; ++k) {
      *mapA.pixelAddress(k, y) = valueA;
      *mapA.pixelAddress(mapA.width() - 1 - k, y) = valueA;
    }
}

// An erosion of the normalised curl map (0..255) that does not read the
// side strips, which it leaves empty for the dilations to fill. Reading
// their zeros, it would wear away the flow's turn of a finger cut lengthwise
// by the image's side, and the curl floor would end that finger early.
void erodeBesideSides(ImageT<float>& mapA, const ImageT<float>& elementA) {
  fillSideStrips(mapA, 255.0f);
  gsmorph(mapA, elementA, "erode", 1);
  fillSideStrips(mapA, 0.0f);
}

// A binary opening (iterationsA erosions, then as many dilations) of a mask
// that reads the grid's left and right sides as going on beyond them (each
// side's column repeated), so a finger cut lengthwise by the image's side is
// not worn away from that side: alone, the morphology reads the sides as
// empty and zeroes their strips. Both halves run on one widened mask: what
// the erosions keep beyond a side is what the dilations grow back from, and
// each pass zeroes the widened mask's strips, so the margin covers them all.
void openBesideSides(ImageT<uchar>& maskA, const ImageT<uchar>& elementA, int iterationsA, int valueA) {
  const int w = maskA.width(), h = maskA.height();
  const int pad = (2 * std::max(iterationsA, 1) + 1) * (elementA.width() / 2 + 1);
  if (w <= 0 || h <= 0) return;
  ImageT<uchar> wide(w + 2 * pad, h, uchar(0));
  for (int y = 0; y < h; ++y) {
    const uchar* row = maskA.pixelAddress(0, y);
    uchar* out = wide.pixelAddress(0, y);
    std::fill(out, out + pad, row[0]);
    std::copy(row, row + w, out + pad);
    std::fill(out + pad + w, out + 2 * pad + w, row[w - 1]);
  }
  gsmorph(wide, elementA, "erode", iterationsA, valueA);
  gsmorph(wide, elementA, "dilate", iterationsA, valueA);
  for (int y = 0; y < h; ++y) std::copy_n(wide.pixelAddress(pad, y), w, maskA.pixelAddress(0, y));
}

// The search on one grid: masks, the curl map, seeds, splits and ratings.
class FingerSearch {
public:
  FingerSearch(TFpL0Finder<uchar, 4>& finderA, int kindA) : f(finderA), lim(limitsFor(kindA)), kindM(kindA) {}

  // False when the image gives no grid.
  bool buildMaps();
  void controlAreas();
  void buildMasks();
  void findOccluders(const ImageT<uchar>& elementA);
  void buildCurlMap();
  void labelRegions();
  int findSeeds(FingerAxisEstimate* estimatesA);
  void splitSharedRegions(FingerAxisEstimate* estimatesA, int countA);
  void rate(FingerAxisEstimate* estimatesA, int countA);
  void rejectOutliers(FingerAxisEstimate* estimatesA, int countA);
  void markSeededRegions(const FingerAxisEstimate* estimatesA, int countA);
  void writeOutput(float scaleA);

private:
  int labelAt(const FingerAxisEstimate& eA) const { return *f.labelImage.pixelAddress(eA.x[0], eA.y[0]); }
  void clearDroppedLabels();
  float centreScore(const FingerAxisEstimate& eA, float cxA, float cyA) const;
  void rateByBounds(FingerAxisEstimate& eA, int labelA);
  float rateByAxes(FingerAxisEstimate& eA, int labelA);
  // The four neighbours of a grid cell that lie on the grid.
  template <class Visit>
  void forNeighbours(int xA, int yA, Visit visitA) const {
    const int around[4][2] = {{xA - 1, yA}, {xA + 1, yA}, {xA, yA - 1}, {xA, yA + 1}};
    for (const auto& n : around)
      if (n[0] >= 0 && n[1] >= 0 && n[0] < F0.width() && n[1] < F0.height()) visitA(n[0], n[1]);
  }
  struct Occlusion {
    std::vector<bool> onFinger;  // per occluder label: it touches a seeded region
    std::vector<bool> beyond;    // per region label: unseeded, beside such an occluder
  };
  Occlusion occlusion(const std::vector<bool>& sideRemnantsA) const;
  std::vector<bool> sideRemnants() const;
  float fingerCurl(const std::vector<bool>& sideRemnantsA) const;
  bool isRemnant(int loA, int hiA) const;
  // The 4-connected parts of a mask with their bounds, cells and summed darkness.
  struct PartBounds {
    int x0 = 0, x1 = -1, y0 = 0, y1 = -1;
    std::int64_t cells = 0, darkness = 0;
    std::size_t anyCell = 0;
  };
  struct Parts {
    ImageT<ushort> labels;
    std::vector<PartBounds> bounds;  // per label; 0 is the background
  };
  void partsOf(ImageT<uchar>& maskA, Parts& partsA) const;
  void addSideRemnants(ImageT<uchar>& tA, ImageT<uchar>& oA, const ImageT<uchar>& elementA);

  TFpL0Finder<uchar, 4>& f;
  FinderLimits lim;
  int kindM;
  ImageT<float> H, I, K, V, G;
  ImageT<uchar> U, T, O, F0;
  ImageT<ushort> occluderLabelsM;  // per grid cell: its occluder's label, 0 for none
  int occluderCountM = 0;          // labels 1 .. occluderCountM - 1
  std::vector<bool> seededM;       // per region label: a seed lies in it
};

bool FingerSearch::buildMaps() {
  ImageT<uchar>& input = f.inputImage;
  const int n = std::max(1, truncToInt(std::min(16.0f * f.inputPpi / 500.0f + 0.5f, 4096.0f)));
  if (input.width() / n < 1 || input.height() / n < 1) return false;
  ImageT<float> gx, gy;
  gaussianGradientPair(input, 1.0f, gx, gy);
  blockOrientationGrid(gx, gy, H, I, K, n);
  if (H.data() == nullptr) return false;
  H.normaliseLogRange(255.0f, 0.0f);
  smoothOrientation(I, 2);
  medianFilter3x3Float(K, V);
  int halvings = 0;
  while ((2 << halvings) <= n) ++halvings;
  ImageT<uchar> reduced;
  if (halvings > 0)
    pyramidReduce(halvings, input, reduced);
  else
    input.copyTo(reduced);
  toGrid(reduced, n, halvings, H.width(), H.height(), U);
  return true;
}

void FingerSearch::controlAreas() {
  float level = lim.brightLevel;
  binarizeBrightByLevel(H, O, &level);
  int count = countSet(O);
  f.areaState = count > lim.areaHigh ? 2 : count < lim.areaFloor ? 1 : 0;
  if (f.areaState == 2) {
    level = 4.3f;
    while (true) {
      level += 0.2f;
      binarizeBrightByLevel(H, O, &level);
      count = countSet(O);
      if (level < 4.6f && count > lim.areaHigh) {
        binarizeBrightestCount(H, O, &lim.areaHigh);
        break;
      }
      if (!(level < 7.55f && count > lim.areaMid)) break;
    }
  } else if (f.areaState == 1 && count < lim.areaLow) {
    while (level > 2.0f && count < lim.areaLow) {
      level -= 0.2f;
      binarizeBrightByLevel(H, O, &level);
      count = countSet(O);
    }
  }
  float darkLevel = 5.0f;
  binarizeDarkByLevel(U, T, &darkLevel);
  count = countSet(T);
  if (f.areaState == 2) {
    if (count > lim.areaHigh)
      binarizeDarkestCount(U, T, &lim.areaHigh);
    else if (count < lim.areaMid)
      binarizeDarkestCount(U, T, &lim.areaMid);
  } else if (count < lim.areaLow) {
    while (darkLevel < 8.0f && count < lim.areaLow) {
      darkLevel += 0.2f;
      binarizeDarkByLevel(U, T, &darkLevel);
      count = countSet(T);
    }
  }
}

void FingerSearch::buildMasks() {
  ImageT<uchar> element;
  // The 5 x 5 ball's support (binary morphology reads only which positions
  // are set): the disc of radius 2. The byte ball of height 1 would keep
  // only its centre, leaving the masks uncleaned.
  get_gsstruct(element, 2.0f, "flat", 1.0f);
  ImageT<uchar> sideT, sideO;
  T.copyTo(sideT);
  O.copyTo(sideO);
  for (ImageT<uchar>* mask : {&T, &O}) {
    mask->resetRoi();
    gsmorph(*mask, element, "erode", 2, 200);
    gsmorph(*mask, element, "dilate", 2, 200);
  }
  T.copyTo(F0);
  combine(F0, O, true);
  addSideRemnants(sideT, sideO, element);
  findOccluders(element);
  gsmorph(T, element, "dilate", 1, 200);
  gsmorph(O, element, "dilate", 1, 200);
  combine(T, O, true);
  fillSmallHoles(F0);
  combine(T, F0, false);
}

void FingerSearch::partsOf(ImageT<uchar>& maskA, Parts& partsA) const {
  ConnectCompScanRuns<ushort, uchar, 4> labeller;
  labeller.mask = &maskA;
  labeller.labelImage = &partsA.labels;
  partsA.bounds.assign(std::size_t(std::max(labeller.label(0), 1)), PartBounds{});
  for (int y = 0; y < partsA.labels.height(); ++y)
    for (int x = 0; x < partsA.labels.width(); ++x) {
      const std::size_t label = *partsA.labels.pixelAddress(x, y);
      if (label == 0 || label >= partsA.bounds.size()) continue;
      PartBounds& b = partsA.bounds[label];
      if (b.cells == 0) {
        b.x0 = b.x1 = x, b.y0 = b.y1 = y;
        b.anyCell = std::size_t(y) * std::size_t(maskA.width()) + std::size_t(x);
      }
      b.x0 = std::min(b.x0, x), b.x1 = std::max(b.x1, x), b.y0 = std::min(b.y0, y), b.y1 = std::max(b.y1, y);
      ++b.cells;
      b.darkness += 255 - *U.pixelAddress(x, y);
    }
}

bool FingerSearch::isRemnant(int loA, int hiA) const {
  const float widest = remnantWidestC * std::sqrt(lim.expectedArea * lim.expectedRatio);
  return hiA >= loA && (loA == 0 || hiA == F0.width() - 1) && float(hiA - loA + 1) <= widest;
}

// The masks' morphology reads the grid's sides as empty and zeroes their
// strips, wearing a finger cut lengthwise by the image's side away from
// that side; a narrow remnant goes altogether. Cleaned as going on beyond
// the sides instead, a part of the finger area that reaches a side joins it
// when it is a remnant of a fingertip: no wider than four fifths of one, at
// least half as tall and far taller than wide with the dark lying on it (a
// hole the side cuts as well splits it), and dark like the finger area
// (writing cut by the side is mostly paper).
void FingerSearch::addSideRemnants(ImageT<uchar>& tA, ImageT<uchar>& oA, const ImageT<uchar>& elementA) {
  for (ImageT<uchar>* mask : {&tA, &oA}) {
    mask->resetRoi();
    openBesideSides(*mask, elementA, 2, 200);
  }
  Parts dark, area;
  partsOf(tA, dark);
  combine(tA, oA, true);
  partsOf(tA, area);
  std::int64_t fingerDarkness = 0, fingerCells = 0;
  for (int i = 0; i < F0.count(); ++i)
    if (F0.data()[i] != 0) fingerDarkness += 255 - U.data()[i], ++fingerCells;
  const float shortest = 0.5f * std::sqrt(lim.expectedArea / lim.expectedRatio);
  std::vector<bool> joins(area.bounds.size(), false);
  for (std::size_t p = 1; p < area.bounds.size(); ++p) {
    const PartBounds& b = area.bounds[p];
    const PartBounds& d = dark.bounds[dark.labels.data()[b.anyCell]];
    const float tall = float(d.y1 - d.y0 + 1);
    joins[p] = isRemnant(b.x0, b.x1) && tall >= shortest && tall >= remnantElongationC * float(b.x1 - b.x0 + 1) &&
               double(b.darkness) * double(fingerCells) >= remnantDarknessC * double(fingerDarkness) * double(b.cells);
  }
  // A hole the side cuts as well (dark, without flow) splits the remnant:
  // the dark part's cells between its joining parts are the same finger's.
  std::vector<PartBounds> spans(dark.bounds.size());
  for (int i = 0; i < F0.count(); ++i) {
    if (!joins[area.labels.data()[i]]) continue;
    F0.data()[i] = 200;
    PartBounds& span = spans[dark.labels.data()[i]];
    const int x = i % F0.width(), y = i / F0.width();
    if (span.cells++ == 0) span.x0 = span.x1 = x, span.y0 = span.y1 = y;
    span.x0 = std::min(span.x0, x), span.x1 = std::max(span.x1, x);
    span.y0 = std::min(span.y0, y), span.y1 = std::max(span.y1, y);
  }
  for (int i = 0; i < F0.count(); ++i) {
    const PartBounds& span = spans[dark.labels.data()[i]];
    const int x = i % F0.width(), y = i / F0.width();
    if (span.cells > 0 && x >= span.x0 && x <= span.x1 && y >= span.y0 && y <= span.y1) F0.data()[i] = 200;
  }
}

// An occluder is a solid blob of dark cells without ridge flow (a punched
// hole, a blot) that touches the finger area and is smaller than half a
// fingertip: it lies on the finger and hides its ridges, so the finger goes
// on beneath it. The opening removes thin dark rims without flow (a print's
// edge, writing).
void FingerSearch::findOccluders(const ImageT<uchar>& elementA) {
  ImageT<uchar> dark;
  T.copyTo(dark);
  for (int i = 0; i < dark.count(); ++i) dark.data()[i] = T.data()[i] != 0 && O.data()[i] == 0 ? 200 : 0;
  gsmorph(dark, elementA, "erode", 1, 200);
  gsmorph(dark, elementA, "dilate", 1, 200);
  ConnectCompScanRuns<ushort, uchar, 4> labeller;
  labeller.mask = &dark;
  labeller.labelImage = &occluderLabelsM;
  const int count = labeller.label(0);
  occluderCountM = std::max(count, 1);
  if (count <= 1) {
    occluderLabelsM.freeBuffer();
    return;
  }
  std::vector<int> area(std::size_t(count), 0);
  std::vector<bool> touches(std::size_t(count), false);
  for (int y = 0; y < occluderLabelsM.height(); ++y)
    for (int x = 0; x < occluderLabelsM.width(); ++x) {
      const std::size_t label = *occluderLabelsM.pixelAddress(x, y);
      if (label == 0) continue;
      ++area[label];
      forNeighbours(x, y, [&](int xA, int yA) { touches[label] = touches[label] || *F0.pixelAddress(xA, yA) != 0; });
    }
  for (int i = 0; i < occluderLabelsM.count(); ++i) {
    ushort& label = occluderLabelsM.data()[i];
    if (label != 0 && !(touches[label] && float(area[label]) < lim.expectedArea / 2.0f)) label = 0;
  }
}

void FingerSearch::buildCurlMap() {
  ImageT<float> near;
  orientationCurl(T, I, G, farCurlReachC);
  orientationCurl(T, I, near, 2);
  for (int i = 0; i < G.count(); ++i) G.data()[i] += near.data()[i];
  normalizeAbsFloat(G, 255.0f, 0.0f);
  ImageT<float> element;
  get_gsstruct(element, 2.0f, "sphere", 1.0f);
  // An opening and a closing whose erosions leave the unmeasured sides out.
  // Only the sides: fingers run off the bottom with their lower joints, whose
  // weak curl the floor is to drop, and a tip cut by the top keeps its core,
  // which lies lower down the tip.
  erodeBesideSides(G, element);
  gsmorph(G, element, "dilate", 1);
  gsmorph(G, element, "dilate", 1);
  erodeBesideSides(G, element);
  get_gsstruct(element, 4.0f, "sphere", 2.0f);
  gsmorph(G, element, "dilate", 2);
}

void FingerSearch::clearDroppedLabels() {
  for (int i = 0; i < F0.count(); ++i)
    if (f.labelImage.data()[i] == 0) F0.data()[i] = 0;
}

void FingerSearch::labelRegions() {
  ConnectCompScanRuns<ushort, uchar, 4> labeller;
  labeller.mask = &F0;
  labeller.labelImage = &f.labelImage;
  const int count = labeller.label(0);
  f.components.reset(std::max(count, 1));
  F0.copyRoiSettings(f.labelImage);
  if (kindM != 2) {
    splitMergedRegions(f.labelImage, f.components);
    clearDroppedLabels();
  }
}

int FingerSearch::findSeeds(FingerAxisEstimate* estimatesA) {
  ImageT<ushort> copy(f.labelImage);
  int found = 0;
  // Every round removes at least the peak's pixel from the copy.
  for (int round = 0; round <= copy.count() && found < lim.maxFingers; ++round) {
    Coord2D<int> at;
    const float peak = maxInMask(G, copy, at);
    if (*copy.pixelAddress(at.x, at.y) == 0) break;  // no labelled pixel left
    floodRemoveFromSeed(at, G, copy, 80.0f);
    if (peak < lim.peakFloor) break;
    int nearest = 1 << 30, nearestLabel = 0;
    for (int j = 0; j < found; ++j) {
      const int d = std::max(std::abs(at.x - estimatesA[j].x[0]), std::abs(at.y - estimatesA[j].y[0]));
      if (d < nearest) {
        nearest = d;
        nearestLabel = labelAt(estimatesA[j]);
      }
    }
    if (nearest < 16 && *f.labelImage.pixelAddress(at.x, at.y) == nearestLabel) continue;
    if (!isLocalMaximum(9, at.x, at.y, G)) continue;
    estimatesA[found].x[0] = at.x;
    estimatesA[found].y[0] = at.y;
    estimatesA[found].weight = peak;
    ++found;
  }
  return found;
}

void FingerSearch::splitSharedRegions(FingerAxisEstimate* estimatesA, int countA) {
  for (int m = 0; m < countA; ++m) {
    const int region = labelAt(estimatesA[m]);
    if (region == 0) continue;
    SeedList seeds{Coord2D<int>(estimatesA[m].x[0], estimatesA[m].y[0])};
    for (int j = m + 1; j < countA; ++j)
      if (labelAt(estimatesA[j]) == region) seeds.emplace_back(estimatesA[j].x[0], estimatesA[j].y[0]);
    if (seeds.size() < 2) continue;
    splitRegionBreadthFirst(f.components, f.labelImage, region, seeds);
    clearDroppedLabels();
  }
}

float FingerSearch::centreScore(const FingerAxisEstimate& eA, float cxA, float cyA) const {
  const float expectedRadius = std::sqrt(lim.expectedArea);
  return ratio01(std::hypot(float(eA.x[0]) - cxA, float(eA.y[0]) - cyA), expectedRadius);
}

// Thumbs and single fingers: the region's bounding box; a box of the expected
// shape and area replaces the estimate.
void FingerSearch::rateByBounds(FingerAxisEstimate& eA, int labelA) {
  const float r0 = lim.expectedRatio;
  Slap::CComp& c = f.components[labelA];
  regionBoundsAndCentroid(f.labelImage, f.components, labelA);
  const float bw = c.xMax - c.xMin + 1.0f, bh = c.yMax - c.yMin + 1.0f;
  eA.angle = 0.0f;
  eA.axisAgreement = 1.0f;
  eA.centreScore = centreScore(eA, c.cx, c.cy);
  eA.shapeScore = ratio01(bw / bh - r0, r0);
  eA.areaScore = ratio01(c.area - lim.expectedArea, lim.expectedArea);
  if (eA.shapeScore + eA.areaScore > 1.4f) {
    eA.x[0] = truncToInt(c.cx);
    eA.y[0] = truncToInt(c.cy);
    eA.x[1] = truncToInt(bw);
    eA.y[1] = truncToInt(bh);
  }
}

// Slap fingers: the axes of the blob at the seed against the region's
// moments. Returns the estimate's share of the slap score.
float FingerSearch::rateByAxes(FingerAxisEstimate& eA, int labelA) {
  const float r0 = lim.expectedRatio;
  Slap::CComp& c = f.components[labelA];
  ImageT<uchar> mask;
  accumulateRegionMoments(f.labelImage, f.components, labelA, &mask);
  float eigen[2] = {}, angles[2] = {};
  blobAxes(Coord2D<int>(eA.x[0], eA.y[0]), mask, eigen, angles);
  const float a1 = angles[0] - 90.0f, a2 = c.majorAngle - 90.0f;
  eA.axisAgreement = std::cos((a1 - a2) / degreesPerRadianC);
  const float ratio = eigen[0] > 0.0f ? eigen[1] / eigen[0] : 0.0f;
  eA.angle = a1;
  if (eA.axisAgreement > 0.9f || ratio > 0.77f) {
    if (ratio > 0.77f) {
      eA.axisAgreement *= 0.5f;
      eA.angle = 0.0f;
    } else {
      eA.angle = (a1 + a2) / 2.0f;
    }
  }
  eA.centreScore = centreScore(eA, c.cx, c.cy);
  eA.areaScore = ratio01(c.area - lim.expectedArea, lim.expectedArea);
  float q = ratio;
  if (eA.areaScore > 0.6f) {
    eA.x[0] = truncToInt(c.cx);
    eA.y[0] = truncToInt(c.cy);
    const float smaller = std::max(std::min(c.majorValue, c.minorValue), 0.0f);
    const float larger = std::max(std::max(c.majorValue, c.minorValue), 0.0f);
    eA.x[1] = truncToInt(4.4f * std::sqrt(smaller));
    eA.y[1] = truncToInt(4.4f * std::sqrt(larger));
    q = larger > 0.0f ? smaller / larger : 0.0f;
  } else {
    eA.x[1] = truncToInt(4.4f * std::sqrt(std::max(eigen[1], 0.0f)));
    eA.y[1] = truncToInt(4.4f * std::sqrt(std::max(eigen[0], 0.0f)));
  }
  eA.shapeScore = ratio01(std::sqrt(q) - r0, r0);
  float p = eA.axisAgreement;
  if (eA.centreScore < 0.75f && eA.areaScore < 0.75f) {
    p = (eA.centreScore + eA.shapeScore + eA.areaScore) / 6.0f;
    eA.weight *= p;
  }
  return p;
}

void FingerSearch::markSeededRegions(const FingerAxisEstimate* estimatesA, int countA) {
  seededM.assign(std::size_t(std::max(f.components.count(), 1)), false);
  for (int k = 0; k < countA; ++k) {
    const std::size_t label = std::size_t(labelAt(estimatesA[k]));
    if (label > 0 && label < seededM.size()) seededM[label] = true;
  }
}

void FingerSearch::rate(FingerAxisEstimate* estimatesA, int countA) {
  float score = 0.0f;
  for (int k = 0; k < countA; ++k) {
    FingerAxisEstimate& e = estimatesA[k];
    const int label = labelAt(e);
    e.x[1] = lim.defaultWidth;
    e.y[1] = lim.defaultHeight;
    if (label <= 0 || label >= f.components.count()) continue;
    if (kindM == 2 || kindM == 3)
      rateByBounds(e, label);
    else
      score += rateByAxes(e, label);
  }
  f.slapScore = (kindM == 2 || kindM == 3) ? 100.0f : score / 4.0f * 100.0f;
}

void FingerSearch::rejectOutliers(FingerAxisEstimate* estimatesA, int countA) {
  std::vector<bool> rejected(std::size_t(countA), false);
  bool any = false;
  for (int m = 0; m < countA; ++m) {
    int far = 0, near = 0;
    for (int j = 0; j < countA; ++j) {
      if (j == m) continue;
      (std::fabs(estimatesA[m].angle - estimatesA[j].angle) >= 45.0f ? far : near) += 1;
    }
    rejected[std::size_t(m)] = far >= near;
    any = any || far >= near;
  }
  if (!any) return;
  float agreement = 0.0f;
  for (int m = 0; m < countA; ++m) {
    if (rejected[std::size_t(m)])
      estimatesA[m].weight = 0.0f;
    else
      agreement += estimatesA[m].axisAgreement;
  }
  f.slapScore = agreement / (kindM == 2 ? 2.0f : 4.0f) * 100.0f;
}

// A seeded finger runs on beneath an occluder it touches: the unseeded
// regions on the occluder's other sides are that finger's, whatever the curl
// there. So does a finger cut lengthwise by the image's side (a side
// remnant) beneath an occluder the side cuts as well.
FingerSearch::Occlusion FingerSearch::occlusion(const std::vector<bool>& sideRemnantsA) const {
  Occlusion o;
  o.beyond.assign(std::size_t(std::max(f.components.count(), 1)), false);
  o.onFinger.assign(std::size_t(occluderCountM), false);
  if (occluderLabelsM.data() == nullptr) return o;
  // The occluders' morphology zeroes the side strips: one the side cuts ends at their edge.
  std::vector<bool> atSide(std::size_t(occluderCountM), false);
  for (int y = 0; y < F0.height() && F0.width() > 2 * maskStripC; ++y)
    for (const int x : {maskStripC, F0.width() - 1 - maskStripC}) {
      const std::size_t occluder = *occluderLabelsM.pixelAddress(x, y);
      if (occluder != 0 && occluder < atSide.size()) atSide[occluder] = true;
    }
  for (const bool marking : {true, false})
    for (int y = 0; y < F0.height(); ++y)
      for (int x = 0; x < F0.width(); ++x) {
        const std::size_t occluder = *occluderLabelsM.pixelAddress(x, y);
        if (occluder == 0 || (!marking && !o.onFinger[occluder])) continue;
        forNeighbours(x, y, [&](int xA, int yA) {
          const std::size_t region = *f.labelImage.pixelAddress(xA, yA);
          if (region == 0 || region >= o.beyond.size()) return;
          const bool seeded = region < seededM.size() && seededM[region];
          const bool remnant = atSide[occluder] && region < sideRemnantsA.size() && sideRemnantsA[region];
          if (marking) o.onFinger[occluder] = o.onFinger[occluder] || seeded || remnant;
          else o.beyond[region] = o.beyond[region] || !(seeded || remnant);
        });
      }
  return o;
}

// Regions reaching the grid's side and no wider than four fifths of a
// fingertip: a finger cut lengthwise by the image's side, most of it in the
// strip where the curl is not measured or its core cut away, so its curl is
// unknown or weak. Its cells count as finger whatever the curl, and weigh
// on the map with the finger area's mean curl where theirs is lower.
std::vector<bool> FingerSearch::sideRemnants() const {
  const std::size_t regions = std::size_t(std::max(f.components.count(), 1));
  std::vector<bool> remnant(regions, false);
  if (F0.width() <= 2 * unmeasuredSideC) return remnant;
  std::vector<int> lo(regions, F0.width()), hi(regions, -1);
  for (int y = 0; y < F0.height(); ++y)
    for (int x = 0; x < F0.width(); ++x) {
      const std::size_t region = *f.labelImage.pixelAddress(x, y);
      if (region == 0 || region >= regions || *F0.pixelAddress(x, y) == 0) continue;
      lo[region] = std::min(lo[region], x);
      hi[region] = std::max(hi[region], x);
    }
  for (std::size_t r = 1; r < regions; ++r) remnant[r] = isRemnant(lo[r], hi[r]);
  return remnant;
}

// The mean curl of the finger area outside the side remnants, over the
// cells whose curl passes the floor: what a side remnant's cells, whose curl
// is unknown or cut away with the core, are weighed with on the map.
float FingerSearch::fingerCurl(const std::vector<bool>& sideRemnantsA) const {
  double sum = 0.0;
  std::int64_t cells = 0;
  for (int i = 0; i < F0.count(); ++i) {
    const std::size_t region = f.labelImage.data()[i];
    const float g = G.data()[i];
    if (F0.data()[i] == 0 || g <= lim.peakFloor || (region < sideRemnantsA.size() && sideRemnantsA[region])) continue;
    sum += g;
    ++cells;
  }
  return cells > 0 ? float(sum / double(cells)) : 0.0f;
}

void FingerSearch::writeOutput(float scaleA) {
  const std::vector<bool> sideRemnants = this->sideRemnants();
  const Occlusion o = occlusion(sideRemnants);
  ImageT<float> out(V.width(), V.height()), covered(V.width(), V.height());
  bool anyCovered = false;
  const float remnantCurl = fingerCurl(sideRemnants);
  for (int y = 0; y < V.height(); ++y)
    for (int x = 0; x < V.width(); ++x) {
      const std::size_t region = *f.labelImage.pixelAddress(x, y);
      const bool remnant = region < sideRemnants.size() && sideRemnants[region];
      const float g = remnant ? std::max(*G.pixelAddress(x, y), remnantCurl) : *G.pixelAddress(x, y);
      const float value =
          ((255.0f - float(*U.pixelAddress(x, y))) + *V.pixelAddress(x, y) + g + *H.pixelAddress(x, y)) / 4.0f;
      if (occluderLabelsM.data() != nullptr && o.onFinger[*occluderLabelsM.pixelAddress(x, y)]) {
        *covered.pixelAddress(x, y) = value;
        anyCovered = true;
      }
      const bool beyond = region < o.beyond.size() && o.beyond[region];
      if (*F0.pixelAddress(x, y) == 0 || !(g > lim.peakFloor || beyond || remnant)) continue;
      *out.pixelAddress(x, y) = value;
    }
  Coord3D<float> factors(scaleA, scaleA, scaleA);
  ImageT<uchar> scaled;
  rescaleBilinear(scaled, out, factors);
  f.outputImage.destroy();
  f.occluderImage.freeBuffer();
  if (scaled.data() == nullptr) return;
  if (anyCovered) rescaleBilinear(f.occluderImage, covered, factors);
  uchar* buffer = nullptr;
  int w = 0, h = 0;
  scaled.release(buffer, w, h);
  f.outputImage.adopt(buffer, w, h, 0.0f);
}

void writeBox(FingerAxisEstimate& eA, float sA) {
  const float boxW = float(eA.x[1]) * sA, boxH = float(eA.y[1]) * sA, theta = eA.angle / degreesPerRadianC;
  const float c = std::cos(theta), s = std::sin(theta);
  const float cx = float(truncToInt(float(eA.x[0]) * sA)), cy = float(truncToInt(float(eA.y[0]) * sA));
  const int x0 = truncToInt(cx - boxW / 2.0f * c + boxH / 2.0f * s + 0.5f);
  const int y0 = truncToInt(cy - boxW / 2.0f * s - boxH / 2.0f * c + 0.5f);
  const int x1 = x0 + truncToInt(boxW * c + 0.5f), y1 = y0 + truncToInt(boxW * s + 0.5f);
  const int x2 = truncToInt(float(x0) - boxH * s + 0.5f), y2 = truncToInt(float(y0) + boxH * c + 0.5f);
  eA.x[0] = x0;
  eA.y[0] = y0;
  eA.x[1] = x1;
  eA.y[1] = y1;
  eA.x[2] = x2;
  eA.y[2] = y2;
  eA.x[3] = x1 + x2 - x0;
  eA.y[3] = y1 + y2 - y0;
}

}  // namespace

void TFpL0Finder<uchar, 4>::setImage(const std::uint8_t* pixelsA, int widthA, int heightA, float ppiA) {
  inputImage.borrow(const_cast<std::uint8_t*>(pixelsA), widthA, heightA, 0.0f);
  inputPpi = ppiA;
}

void TFpL0Finder<uchar, 4>::findFingers(FingerAxisEstimate* estimatesA, int* angleOutA, float targetPpiA,
                                        int kindA) {
  kind = kindA;
  slapScore = 0.0f;
  outputImage.destroy();
  const float scale = targetPpiA > 0.0f ? std::min(targetPpiA / 31.25f, 64.0f) : 2.4f;
  FingerSearch search(*this, kindA);
  if (inputImage.data() == nullptr || !search.buildMaps()) return;
  search.controlAreas();
  search.buildMasks();
  search.buildCurlMap();
  search.labelRegions();
  const int found = search.findSeeds(estimatesA);
  search.splitSharedRegions(estimatesA, found);
  search.markSeededRegions(estimatesA, found);
  search.rate(estimatesA, found);
  search.rejectOutliers(estimatesA, found);
  for (int k = 0; k < found; ++k) {
    writeBox(estimatesA[k], scale);
    if (angleOutA != nullptr) angleOutA[k] = truncToInt(estimatesA[k].angle);
  }
  search.writeOutput(scale);
}

int meanFingerAngle(const FingerAxisEstimate* estimatesA) {
  float sumW = 0.0f, sumWA = 0.0f;
  for (int k = 0; k < 4; ++k) {
    const FingerAxisEstimate& e = estimatesA[k];
    if (!(e.angle > -90.0f && e.angle < 90.0f)) continue;
    const float w = float(truncToInt(e.weight));
    sumW += w;
    sumWA += w * e.angle;
  }
  return truncToInt(sumW > 0.0f ? sumWA / sumW : sumWA);
}

void blobAxes(Coord2D<int> centreA, const ImageT<uchar>& imageA, float* eigenvaluesA, float* anglesA) {
  if (imageA.data() == nullptr) return;
  const int x0 = std::max(centreA.x - 17, 0), x1 = std::min(centreA.x + 17, imageA.width() - 1);
  const int y0 = std::max(centreA.y - 17, 0), y1 = std::min(centreA.y + 17, imageA.height() - 1);
  double sw = 0.0, sx = 0.0, sy = 0.0;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      const double v = *imageA.pixelAddress(x, y);
      sw += v;
      sx += v * x;
      sy += v * y;
    }
  if (sw <= 0.0) return;
  const double mx = sx / sw, my = sy / sw;
  double vxx = 0.0, vyy = 0.0, vxy = 0.0;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      const double v = *imageA.pixelAddress(x, y);
      vxx += v * (x - mx) * (x - mx);
      vyy += v * (y - my) * (y - my);
      vxy += v * (x - mx) * (y - my);
    }
  vxx /= sw;
  vyy /= sw;
  vxy /= sw;
  const double w = std::sqrt((vxx - vyy) * (vxx - vyy) + 4.0 * vxy * vxy);
  eigenvaluesA[0] = float(((vxx + vyy) + w) / 2.0);
  eigenvaluesA[1] = float(((vxx + vyy) - w) / 2.0);
  if (vxy == 0.0) {
    // Axes along x and y: the first along the larger variance (x on a tie).
    anglesA[0] = vyy > vxx ? 90.0f : 0.0f;
    anglesA[1] = vyy > vxx ? 0.0f : 90.0f;
    return;
  }
  for (int k = 0; k < 2; ++k) {
    double a = std::atan(((vyy - vxx) + (k == 0 ? w : -w)) / (2.0 * vxy));
    if (a < 0.0) a += 3.14159265358979;
    anglesA[k] = float(a * 57.29577951308232);
  }
}

bool isLocalMaximum(int sizeA, int xA, int yA, const ImageT<float>& imageA) {
  if (!imageA.isInside(xA, yA)) return false;
  const int h = sizeA / 2;
  const float centre = *imageA.pixelAddress(xA, yA);
  for (int y = std::max(yA - h, 0); y <= std::min(yA + h, imageA.height() - 1); ++y)
    for (int x = std::max(xA - h, 0); x <= std::min(xA + h, imageA.width() - 1); ++x)
      if (*imageA.pixelAddress(x, y) > centre) return false;
  return true;
}

void normalizeAbsFloat(ImageT<float>& imageA, float hiA, float loA) {
  const slap_detail::Rect r = slap_detail::workingRect(imageA);
  if (r.empty()) return;
  float lo = std::fabs(*imageA.pixelAddress(r.x0, r.y0)), hi = lo;
  for (int y = r.y0; y <= r.y1; ++y)
    for (int x = r.x0; x <= r.x1; ++x) {
      const float v = std::fabs(*imageA.pixelAddress(x, y));
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
  const float range = hi - lo;
  for (int y = r.y0; y <= r.y1; ++y)
    for (int x = r.x0; x <= r.x1; ++x) {
      float& v = *imageA.pixelAddress(x, y);
      v = range < 0.000001f ? hiA : (std::fabs(v) - lo) / range * (hiA - loA) + loA;
    }
}

void fillSmallHoles(ImageT<uchar>& maskA) {
  if (maskA.data() == nullptr) return;
  ImageT<ushort> labels;
  ConnectCompScanRuns<ushort, uchar, 4> labeller;
  labeller.mask = &maskA;
  labeller.labelImage = &labels;
  if (labeller.label(200) < 0) return;
  for (int i = 0; i < maskA.count(); ++i)
    if (labels.data()[i] > 1) maskA.data()[i] = 200;
}

int enhanceFingerImage(FingerFinderOptions& optionsA, const std::uint8_t* pixelsA, int widthA, int heightA,
                       float ppiA, std::uint8_t** outBufferA, int* outWidthA, int* outHeightA, float* targetPpiA) {
  if (pixelsA == nullptr || widthA <= 0 || heightA <= 0 || !(ppiA > 0.0f) || outBufferA == nullptr ||
      outWidthA == nullptr || outHeightA == nullptr || targetPpiA == nullptr)
    return 0;
  TFpL0Finder<uchar, 4> finder;
  finder.setImage(pixelsA, widthA, heightA, ppiA);
  FingerAxisEstimate estimates[4];
  int angles[4] = {};
  finder.findFingers(estimates, angles, *targetPpiA, optionsA.kind);
  optionsA.meanAngle = meanFingerAngle(estimates);
  optionsA.slapScore = truncToInt(finder.slapScore);
  uchar* buffer = nullptr;
  int w = 0, h = 0;
  finder.outputImage.release(buffer, w, h);
  optionsA.occluders.clear();
  if (buffer != nullptr && finder.occluderImage.width() == w && finder.occluderImage.height() == h)
    optionsA.occluders.assign(finder.occluderImage.data(), finder.occluderImage.data() + std::size_t(w) * std::size_t(h));
  *outBufferA = buffer;
  *outWidthA = w;
  *outHeightA = h;
  if (!(*targetPpiA > 0.0f)) *targetPpiA = 75.0f;
  return 0;
}

}  // namespace Nuvx
