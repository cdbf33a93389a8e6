// Seven quality scores of a slap or a single finger, with the fingers found.
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "CldImqCva/CldImqCva.h"
#include "slapsegm/ChainRecords.h"
#include "slapsegm/FingerCrop.h"
#include "slapsegm/FingertipFinder.h"
#include "slapsegm/PictureShape.h"
#include "slapsegm/SlapSegmentation.h"

namespace Nuvx::Slap {

namespace {

// The mask's side before the finder runs; the finder reports the size it used through width and
// height.
constexpr int kMaskSide = 1000;
constexpr int kCropSide = 2000;
constexpr int kFinderMaxSide = 7500;  // the finder's largest side
constexpr int kMaxTurn = 45;    // the finder's largest rotation
constexpr int kSegmentationMode = 1;

// A new[] buffer that the fingertip finder may replace (and delete[]).
struct MaskBuffer {
  // Must come from new[], as the destructor and the finder both release it with delete[].
  std::uint8_t* data = new std::uint8_t[std::size_t(kMaskSide) * kMaskSide];
  int width = kMaskSide, height = kMaskSide;
  MaskBuffer() = default;
  // A copy would leave two owners deleting the same buffer.
  MaskBuffer(const MaskBuffer&) = delete;
  MaskBuffer& operator=(const MaskBuffer&) = delete;
  ~MaskBuffer() { delete[] data; }
};

// The defaults also serve an image without pixels: a centre at 0, 0 and an empty mask, which rate
// as badly placed and too small.
struct FingerAnalysis {
  int centring = 0;
  int cx = 0, cy = 0;
  std::int64_t maskArea = 0;
  float maskPpi = 0.0f;
  FingerQuad box;
};

// Runs the fingertip finder on one image and gathers its centre, box, centring and mask area.
// maskA is scratch space that successive calls share, so its content lasts only until the next
// call.
FingerAnalysis analyseFinger(const std::uint8_t* pixelsA, int widthA, int heightA, float ppiA, MaskBuffer& maskA) {
  FingerAnalysis a;
  FingerCropSet record;
  initFingerCropSet(record);
  TipPoints points;
  maskA.width = maskA.height = kMaskSide;
  // The finder takes height before width. It gets the address of the data pointer, so the count
  // below must read through maskA and not through a pointer saved earlier.
  findFingertip(heightA, widthA, pixelsA, ppiA, &maskA.data, &maskA.width, &maskA.height, &a.maskPpi, record, points,
                &a.centring);
  a.cx = points.words[8];
  a.cy = points.words[9];
  a.box = record.slots[0];
  const std::int64_t n = std::int64_t(maskA.width) * maskA.height;
  // Counts pixels of the mask, at the mask's own resolution; rateSingleFinger converts the sum to
  // image pixels.
  for (std::int64_t i = 0; i < n; ++i) a.maskArea += maskA.data[i] != 0;
  return a;
}

// Finder order (corners 3, 2, 0, 1) from a quad's corners 0..3, and back.
void toFinderOrder(const FingerQuad& qA, int* boxA) {
  // Pair k of the box holds quad corner kCorner[k]: the box starts with corner 3, and corner 0 is
  // its third pair.
  static constexpr int kCorner[4] = {3, 2, 0, 1};
  for (int k = 0; k < 4; ++k) {
    boxA[2 * k] = qA.x[kCorner[k]];
    boxA[2 * k + 1] = qA.y[kCorner[k]];
  }
}
void fromFinderOrder(const int* boxA, FingerQuad& qA) {
  // The same table as above, used for the target instead of the source, which makes the two
  // functions inverses. Change both together.
  static constexpr int kCorner[4] = {3, 2, 0, 1};
  for (int k = 0; k < 4; ++k) {
    qA.x[kCorner[k]] = boxA[2 * k];
    qA.y[kCorner[k]] = boxA[2 * k + 1];
  }
}

// Maps a finger code to its slot in the crop record. On a hand, index to little finger take slots
// 0 to 3, which relies on consecutive codes; other codes give -1, and the caller skips them.
int slotOfCode(int codeA, int slapTypeA, int handA) {
  const bool hand = slapTypeA == SlapType::RightFour || slapTypeA == SlapType::LeftFour ||
                    (slapTypeA == SlapType::EitherFour && (handA == 1 || handA == 2));
  if (hand) {
    constexpr int rightIndex = FingerCode(FingerPosition::RightIndex), leftIndex = FingerCode(FingerPosition::LeftIndex);
    // Both hands' ranges are tried whatever the slap type, so a code two above either index finger
    // gives slot 2.
    if (codeA >= rightIndex && codeA <= FingerCode(FingerPosition::RightLittle)) return codeA - rightIndex;
    if (codeA >= leftIndex && codeA <= FingerCode(FingerPosition::LeftLittle)) return codeA - leftIndex;
    return -1;
  }
  // Any code but the right thumb's takes slot 1.
  if (slapTypeA == SlapType::Thumbs) return codeA == FingerCode(FingerPosition::RightThumb) ? 0 : 1;
  return 0;
}

}  // namespace

ImageMeasures measureImage(const std::uint8_t* pixelsA, int widthA, int heightA, int ppiA) {
  ImageMeasures m;
  // 500 ppi gives 16.
  const std::int32_t resolution = std::int32_t(float(ppiA) / 31.25f);
  const std::int32_t parameters[CLDIMQCVA_PARAMETER_COUNT] = {widthA / 50, heightA / 50, resolution, resolution, 10, 90,
                                                               50, 250, 80, 20, 80, 45};
  CldImqCvaHandle handle = nullptr;
  // If the library does not open, the measures keep their defaults.
  if (CldImqCvaOpen(heightA, widthA, parameters, &handle) != CLDIMQCVA_OK) return m;
  std::int32_t results[CLDIMQCVA_RESULT_COUNT] = {};
  CldImqCvaRun(pixelsA, 0, heightA, widthA, 0, results, handle);
  CldImqCvaClose(handle);
  m.contact = std::uint32_t(results[0]);
  m.dark = results[2];
  m.light = results[3];
  return m;
}

// Signed differences: a level below 17 is light pressure, not heavy.
int pressHeavyScore(std::uint32_t levelA, bool slapA) {
  // Up to level 17 the score is 100. It reaches 0 at level 50 for a slap and at 97 for a single
  // finger: level 33 scores 52 as a slap and 80 as a finger.
  const std::int64_t d = (std::int64_t(levelA) - 17) * 100 / (slapA ? 33 : 80);
  return int(std::clamp<std::int64_t>(100 - d, 0, 100));
}

int pressLightScore(std::uint32_t levelA) {
  // The mirror case: 100 from level 17 up, 50 at level 11, and 0 at level 5 or below.
  const std::int64_t d = (17 - std::int64_t(levelA)) * 100 / 12;
  return int(std::clamp<std::int64_t>(100 - d, 0, 100));
}

int fingerAreaScore(std::int64_t areaA, float ppiA) {
  const float r = ppiA / 500.0f;
  // The two areas are in pixels at 500 ppi and scale with the square of the resolution.
  const std::int64_t a1 = std::int64_t(20000.0f * r * r), a2 = std::int64_t(100000.0f * r * r);
  // At a resolution of zero or near it both areas truncate to the same number, which would divide
  // by zero below.
  if (a2 == a1) return 0;
  const std::int64_t s = std::int64_t(100.0 * double(areaA - a1) / double(a2 - a1) + 1.9);
  // Halves s + 100, rounding down for negative values too. At 500 ppi an area of 20000 scores 50,
  // 60000 scores 75 and 100000 scores 100, while an empty mask still scores 38.
  const std::int64_t half = s + 100 >= 0 ? (s + 100) / 2 : -((-(s + 100) + 1) / 2);
  return int(std::clamp<std::int64_t>(half, 0, 100));
}

int placementScore(int cxA, int cyA, int widthA, int heightA) {
  const int hw = widthA / 2, hh = heightA / 2;
  if (hw <= 0 || hh <= 0) return 0;
  // Each offset is a share of the half side, so the middle scores 100, the middle of an edge 50
  // and a corner 0. In an image 400 wide and 600 high, a centre at 100, 300 is off by 0.5 and
  // scores 75.
  const float off = float(std::abs(cxA - hw)) / float(hw) + float(std::abs(cyA - hh)) / float(hh);
  return std::clamp(int(100.0f - 50.0f * off), 0, 100);
}

namespace {

// A crop buffer and slot per found finger that has a slot; the crops own
// the buffers the record points to.
std::vector<std::vector<std::uint8_t>> prepareCrops(FingerCropSet& recordA, int foundA, const int* fingerCodesA,
                                                    const int* fingerScoresA, const int* boxesA, int slapTypeA,
                                                    int handA) {
  // The record stores raw pointers into these vectors. Returning the outer vector leaves the inner
  // buffers where they are, so the pointers hold for as long as the caller keeps the result.
  std::vector<std::vector<std::uint8_t>> crops(static_cast<std::size_t>(foundA));
  for (int i = 0; i < foundA; ++i) {
    const int e = slotOfCode(fingerCodesA[i], slapTypeA, handA);
    if (e < 0) continue;
    crops[std::size_t(i)].assign(std::size_t(kCropSide) * kCropSide, 255);
    recordA.slotWordC[e] = fingerCodesA[i] - 10;
    recordA.slotWordB[e] = fingerScoresA[i];
    recordA.buffers[e] = crops[std::size_t(i)].data();
    recordA.widths[e] = recordA.heights[e] = kCropSide;
    fromFinderOrder(boxesA + 8 * i, recordA.slots[e]);
  }
  return crops;
}

// Sums the centring of the filled slots, treating every crop as 500 ppi. The caller turns the sum
// into a mean.
int totalCentring(const FingerCropSet& recordA, MaskBuffer& maskA) {
  int sum = 0;
  for (int e = 0; e < 4; ++e) {
    if (recordA.buffers[e] == nullptr) continue;
    sum += analyseFinger(recordA.buffers[e], recordA.widths[e], recordA.heights[e], 500.0f, maskA).centring;
  }
  return sum;
}

// A single print: placement, area and centring of its one finger, which
// counts as found when its area scores above 50.
void rateSingleFinger(const SlapDescriptor& imageA, int slapTypeA, MaskBuffer& maskA, SlapQuality& q,
                      int* fingerCountA, int* boxesA, int* fingerCodesA, int* fingerScoresA) {
  const int width = imageA.width, height = imageA.height, ppi = imageA.ppi;
  FingerAnalysis a;
  if (imageA.pixels != nullptr) a = analyseFinger(imageA.pixels, width, height, float(ppi), maskA);
  q.Placement = placementScore(a.cx, a.cy, width, height);
  // The ratio of the resolutions, squared below because it scales an area: a mask at 250 ppi of a
  // 500 ppi image turns 10000 mask pixels into 40000. Without a mask resolution the area becomes
  // 0.
  const float k = a.maskPpi > 0.0f ? float(ppi) / a.maskPpi : 0.0f;
  const std::int64_t area = std::int64_t(float(a.maskArea) * k * k);
  // Here the field carries the area score; in slap mode it carries 25 per finger found.
  q.FingerCount = fingerAreaScore(area, float(ppi));
  q.Centering = a.centring;
  if (q.FingerCount > 50) {
    *fingerCountA = 1;
    fingerScoresA[0] = q.FingerCount;
    // The finger is named from the slap type alone, as one print does not show which finger it is.
    fingerCodesA[0] = slapTypeA == SlapType::LeftFour ? FingerCode(FingerPosition::LeftIndex)
                      : slapTypeA == SlapType::Thumbs ? FingerCode(FingerPosition::RightThumb)
                                                      : FingerCode(FingerPosition::RightIndex);
    // The same corner order as the boxes of the slap path, so callers read both alike.
    toFinderOrder(a.box, boxesA);
  }
}

}  // namespace

// Rates an image either as a slap, through the finger search and one crop per finger, or as a
// single print. Only imageA, handMeasureA and handA may be null. A refused image returns -1 with a
// finger count of 0. The single path does not write angleA.
int RateSlap(const SlapDescriptor* imageA, int maxRotationA, int slapTypeA, int modeA, int* fingerCountA,
             int* boxesA, int* fingerCodesA, int* fingerScoresA, int* searchResultA, float* angleA, int* slapScoreA,
             SlapQuality* qualityA, int* handMeasureA, int* handA) {
  *fingerCountA = 0;
  if (imageA == nullptr) return -1;
  const int width = imageA->width, height = imageA->height, ppi = imageA->ppi;
  // The sides bound every read of the caller's pixels: refused before the first.
  if (width < 1 || width > kFinderMaxSide || height < 1 || height > kFinderMaxSide) return -1;
  // A slap is at least 1.7 inches wide. In segmentation, an image that wide
  // whose picture is one print narrower than that holds a print that only a
  // frame or a turn made that wide; the four-finger search would cut it in two.
  const int slapWidth = int(std::int64_t(ppi) * 850 / 500);
  // At 500 ppi the limit is 850 pixels, and an image of exactly that width still counts as a slap.
  bool slapMode = width >= slapWidth;
  if (slapMode && modeA == kSegmentationMode && imageA->pixels != nullptr)
    slapMode = !pictureShapeOf(imageA->pixels, width, height, ppi, kMaxTurn).isOnePrint(slapWidth, ppi);
  // Both paths need the contact level, so it is measured before they part.
  const ImageMeasures measures = measureImage(imageA->pixels, width, height, ppi);
  SlapQuality& q = *qualityA;
  q.Wetness = 100 - measures.dark;
  q.Dryness = 100 - measures.light;
  q.PressHeavy = pressHeavyScore(measures.contact, slapMode);
  q.PressLight = pressLightScore(measures.contact);
  MaskBuffer mask;

  if (slapMode) {
    int hand = 0;
    // The hand is needed below to choose slots for an EitherFour slap, so a local variable
    // receives it when the caller passes none.
    int code = FindFingers(imageA, maxRotationA, slapTypeA, modeA, fingerCountA, boxesA, fingerCodesA, fingerScoresA,
                           searchResultA, angleA, slapScoreA, handMeasureA, handA != nullptr ? handA : &hand);
    if (handA != nullptr) hand = *handA;
    const int found = *fingerCountA;
    q.Placement = *slapScoreA;
    q.FingerCount = 25 * found;
    q.Centering = 0;
    // Also keeps the division by found below from meeting a zero.
    if (found == 0) return code;

    FingerCropSet record;
    initFingerCropSet(record);
    record.setValue = *angleA;
    record.setWord = *searchResultA;
    const std::vector<std::vector<std::uint8_t>> crops =
        prepareCrops(record, found, fingerCodesA, fingerScoresA, boxesA, slapTypeA, hand);
    // Cropping runs only after a search that returned 0, and its own code then becomes the result.
    if (code == 0) code = cropFingers(imageA->pixels, width, height, float(ppi), record, 0);
    // An integer mean over all fingers found; one without a slot adds nothing to the sum but still
    // counts in the divisor.
    q.Centering = totalCentring(record, mask) / found;
    return code;
  }

  q.PressHeavy = pressHeavyScore(measures.contact, false);
  rateSingleFinger(*imageA, slapTypeA, mask, q, fingerCountA, boxesA, fingerCodesA, fingerScoresA);
  // No hand is determined for a single print, so both outputs get fixed values.
  if (handMeasureA != nullptr) *handMeasureA = 50;
  if (handA != nullptr) *handA = 0;
  *searchResultA = q.FingerCount;
  *slapScoreA = q.FingerCount;
  // Returned even when the print was too small to count; the finger count tells the two apart.
  return 0;
}

}  // namespace Nuvx::Slap
