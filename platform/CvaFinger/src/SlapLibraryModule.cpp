/*
 * Finds the fingers of a slap image, crops each upright into an image of its own, and rates slap
 * and finger quality through the slap library's C functions. Each operation views the grey image
 * as one packed channel, calls the library and turns its code into results or an exception.
 * Automatic segmentation writes the boxes into the caller's places and then crops from them, while
 * manual segmentation starts from boxes the caller has filled in. No state is kept between calls.
 */
#include "SlapLibraryModule.h"

#include "CvaImage/ByteImage.h"
#include "FylgorSlapSegm.h"
#include "platform/nbis/ProgramRunner.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";

constexpr int nfsegSegmenterC = 2;
constexpr int firstFingerInstanceC = 101;
constexpr int lastFingerInstanceC = 110;
// The library's finger codes lie 90 below the instances, so code 11 is instance 101.
constexpr int fingerCodeToInstanceC = 90;
constexpr int bothHandsSlapTypeC = 3;

constexpr int nfiqNotAvailableC = -100;
constexpr int nfsegNotAvailableC = -100;

// Why NBIS's program cannot run, else what went wrong once it ran.
std::string nbisProblem(const char* programA, const std::string& otherwiseA) {
  const std::string problem = platform::nbis::ProgramProblem(platform::nbis::ProgramFolder(), programA);
  return problem.empty() ? otherwiseA : problem;
}

[[noreturn]] void libraryFailed(const char* callA, int codeA) {
  throw std::runtime_error(std::string(callA) + " failed with code " + std::to_string(codeA));
}

// The segmentation's answers that are about the image, in words.
[[noreturn]] void segmentationFailed(int codeA) {
  if (codeA == 1) throw std::runtime_error("no fingers were found in the slap image (SegmentSlapCVA code 1)");
  if (codeA == 2) throw std::runtime_error("no thumbs were found in the slap image (SegmentSlapCVA code 2)");
  libraryFailed("SegmentSlapCVA", codeA);
}

// The library numbers slaps in its own way: instances 113, 114 and 115 become 1, 2 and 4, and 100
// becomes 3. Any other instance, a single finger included, throws before the image is looked at.
int slapTypeOf(int instanceA) {
  switch (instanceA) {
    case 113: return 1;
    case 114: return 2;
    case 115: return 4;
    case 100: return bothHandsSlapTypeC;
    default:
      throw std::invalid_argument("Slap segmentation: instance " + std::to_string(instanceA) +
                                  " is not a slap (100, 113, 114 or 115)");
  }
}

// A slap whose every finger is declared missing (mask bit i: instance 101 + i)
// has nothing to segment.
void refuseAllMissing(int instanceA, int maskA) {
  int first = 0, count = 0;
  if (instanceA == 113) first = 102, count = 4;
  else if (instanceA == 114) first = 107, count = 4;
  else if (instanceA == 115) {
    // The thumbs, 101 and 106, are bits 0 and 5 and not a run of neighbours, so the mask built
    // below cannot cover them.
    if ((maskA & 1) != 0 && (maskA & (1 << 5)) != 0)
      throw std::invalid_argument("Slap segmentation: both thumbs of the slap (instance 115) are declared missing "
                                  "(101, 106); there is no finger to segment");
    return;
  } else {
    return;
  }
  // For instance 113 the run starts at 102: 15 << 1 = 30, bits 1 to 4. For 114 it starts at 107:
  // 15 << 6 = 960, bits 6 to 9.
  const int bits = ((1 << count) - 1) << (first - firstFingerInstanceC);
  if ((maskA & bits) != bits) return;
  std::string list;
  for (int i = 0; i < count; ++i) list += (i > 0 ? ", " : "") + std::to_string(first + i);
  throw std::invalid_argument("Slap segmentation: every finger of the slap (instance " + std::to_string(instanceA) +
                              ") is declared missing (" + list + "); there is no finger to segment");
}

// Pixels per inch from a resolution and its unit (per metre is converted,
// no unit is taken as per inch).
float perInch(unsigned resolutionA, int unitA) {
  // 19685 per metre gives 499.999, which the callers round to 500.
  return unitA == wtimg::unitPerMeter ? float(resolutionA) * 0.0254f : float(resolutionA);
}

// The grey image as the library reads it: one channel, rows without padding.
class LibraryImage {
public:
  LibraryImage(const wtimg::ByteImage& imageA, const char* operationA) : sourceM(&imageA) {
    if (imageA.channels() != 1)
      throw std::invalid_argument(std::string(operationA) + ": the image has " + std::to_string(imageA.channels()) +
                                  " channels, a grey image is needed");
    // Without padding the view points into the caller's image, which must then outlive this
    // object. With padding a private copy is packed and read instead, and the caller's image stays
    // as it was.
    if (imageA.padded()) {
      copyM = std::make_unique<wtimg::ByteImage>(imageA);
      copyM->removePadding();
      sourceM = copyM.get();
    }
    const float ppi = perInch(imageA.xResolution(), imageA.unitResolution());
    viewM = {int(sourceM->width()), int(sourceM->height()), int(std::lround(ppi)), sourceM->bytePixelPtr()};
  }
  const SlapImage* get() const { return &viewM; }

private:
  const wtimg::ByteImage* sourceM;
  // Null unless the source rows were padded; it owns the pixels viewM points to in that case.
  std::unique_ptr<wtimg::ByteImage> copyM;
  SlapImage viewM{};
};

float edge(int dxA, int dyA) { return std::hypot(float(dxA), float(dyA)); }

// Upright crops of count boxes at the places' resolution, each a new image
// in fingerImages (null where the library skipped the box).
void cropFingers(const LibraryImage& imageA, const wtfpt::SlapSegmentation& placesA, int countA) {
  const float target = perInch(placesA.xResolution, placesA.unitResolution);
  const float source = float(imageA.get()->ppi);
  // The ratio of the two sizes the crops, so a zero source would divide by zero and a zero target
  // would leave no crop.
  if (!(target > 0.0f) || !(source > 0.0f))
    throw std::invalid_argument("Finger crops: resolutions " + std::to_string(std::lround(source)) +
                                " (image) and " + std::to_string(std::lround(target)) +
                                " (target) pixels per inch must be positive");
  FingerCropSet set{};
  set.targetPpi = target;
  std::vector<std::uint8_t> buffers[wtfpt::maxSlapFingersC];
  int capacities[wtfpt::maxSlapFingersC] = {};
  for (int i = 0; i < countA; ++i) {
    const wtfpt::FingerBox& box = placesA.fingerBoxes[i];
    CropBox& c = set.boxes[i];
    c.x0 = box[0].x, c.x1 = box[1].x, c.x2 = box[2].x, c.x3 = box[3].x;
    c.y0 = box[0].y, c.y1 = box[1].y, c.y2 = box[2].y, c.y3 = box[3].y;
    // Two spare columns and rows: a crop written leaves its sizes below them.
    const float scale = target / source;
    // Corner 1 gives the width from corner 0 and corner 2 the height, so a rotated box is measured
    // along its own edges. An edge of 200 pixels at 500 ppi, cropped to 1000 ppi, gives ceil(200 *
    // 2) + 2 = 402 columns.
    const double w = std::ceil(edge(c.x1 - c.x0, c.y1 - c.y0) * scale) + 2.0;
    const double h = std::ceil(edge(c.x2 - c.x0, c.y2 - c.y0) * scale) + 2.0;
    // Both sides are at least 2, so this bound on the area also keeps each of them within int.
    if (!(w * h <= 64.0 * 1024 * 1024))
      throw std::invalid_argument("Finger crops: box " + std::to_string(i) + " gives a crop of " +
                                  std::to_string(w) + " x " + std::to_string(h) + " pixels");
    // The sizes go in as capacities and come back as the sizes written. The width is remembered
    // apart so that an unchanged one can be recognised after the call.
    set.widths[i] = capacities[i] = int(w);
    set.heights[i] = int(h);
    // Pixels the library leaves unwritten stay white.
    buffers[i].assign(std::size_t(w * h), 255);
    set.buffers[i] = buffers[i].data();
  }
  const int code = ExtractFingers(imageA.get(), countA, &set);
  if (code != 0) libraryFailed("ExtractFingers", code);
  const auto resolution = unsigned(std::lround(target));
  for (int i = 0; i < countA; ++i) {
    placesA.fingerImages[i] = nullptr;
    // A skipped box keeps its capacity.
    if (set.widths[i] == capacities[i] || set.widths[i] <= 0 || set.heights[i] <= 0) continue;
    placesA.fingerImages[i] = new wtimg::ByteImage(unsigned(set.widths[i]), unsigned(set.heights[i]), 0, 0,
                                                   set.buffers[i], wtimg::unitPerInch, resolution, resolution);
  }
}

void copyVerdicts(const SlapQuality& qualityA, int* verdictsA) {
  // The position in this list is the verdict index the caller sees, so reordering it changes what
  // each slot means.
  const int values[wtfpt::slapVerdictCountC] = {qualityA.Placement,  qualityA.FingerCount, qualityA.PressHeavy,
                                                qualityA.PressLight, qualityA.Centering,   qualityA.Wetness,
                                                qualityA.Dryness};
  for (int v = 0; v < wtfpt::slapVerdictCountC; ++v) verdictsA[v] = values[v];
}
}  // namespace

namespace wtfpt::detail {

void SlapLibraryModule::segmentSlap(const SlapSegmentation& placesA, const SlapAutoSegmentation& autoA) {
  const int slapType = slapTypeOf(placesA.instance);
  int mask = 0;
  for (int m = 0; m < autoA.missingCount; ++m) {
    const int missing = autoA.missingFingers[m];
    if (missing < firstFingerInstanceC || missing > lastFingerInstanceC)
      throw std::invalid_argument("Slap segmentation: missing finger instance " + std::to_string(missing) +
                                  " is not a finger (101 to 110)");
    // The range check above keeps the shift at 0 to 9. A finger listed twice sets the same bit
    // again and changes nothing.
    mask |= 1 << (missing - firstFingerInstanceC);
  }
  refuseAllMissing(placesA.instance, mask);
  const LibraryImage image(*placesA.greyImage, "Slap segmentation");
  int count = 0, boxes[32] = {}, codes[maxSlapFingersC] = {}, scores[maxSlapFingersC] = {}, slapScore = 0,
      handMeasure = 0;
  float angle = 0.0f;
  SlapQuality quality{};
  const int code = SegmentSlapCVA(image.get(), autoA.rotationTolerance, slapType,
                                  autoA.segmenterType == nfsegSegmenterC ? 1 : 0, mask, 0, &count, boxes, codes,
                                  scores, &slapScore, autoA.qualityWanted ? &quality : nullptr, &handMeasure, &angle);
  // Tested ahead of the general failures so that the message can say whether the program cannot
  // run or ran without a result.
  if (code == nfsegNotAvailableC && autoA.segmenterType == nfsegSegmenterC)
    throw std::runtime_error("Slap segmentation by NFSEG is not available: " +
                             nbisProblem("nfseg", "nfseg could not segment the slap"));
  if (code != 0) segmentationFailed(code);
  // The count indexes fixed arrays and the caller's places below, so a value out of range must
  // stop here.
  if (count < 0 || count > maxSlapFingersC) libraryFailed("SegmentSlapCVA (finger count)", count);
  for (int i = 0; i < count; ++i) {
    // Each box is eight ints, four x, y pairs: corner 2 of finger 1 is read from boxes[12] and
    // boxes[13].
    for (int k = 0; k < 4; ++k) placesA.fingerBoxes[i][std::size_t(k)] = {boxes[8 * i + 2 * k], boxes[8 * i + 2 * k + 1]};
    placesA.fingerInstances[i] = codes[i] + fingerCodeToInstanceC;
    autoA.fingerValues[i] = scores[i];
  }
  *autoA.fingerCount = count;
  *autoA.outValue = slapScore;
  *autoA.outValue2 = handMeasure;
  *autoA.angle = int(std::lround(angle));
  if (autoA.qualityWanted) copyVerdicts(quality, autoA.verdicts);
  // Cropping reads the boxes written above, so it comes last. If it throws, the boxes, scores and
  // angle have already been handed over.
  cropFingers(image, placesA, count);
}

void SlapLibraryModule::segmentSlapManually(const SlapSegmentation& placesA, int fingerCountA) {
  cropFingers(LibraryImage(*placesA.greyImage, "Manual slap segmentation"), placesA, fingerCountA);
}

void SlapLibraryModule::checkSlapQuality(const wtimg::ByteImage& greyImageA, int* verdictsA) {
  const LibraryImage image(greyImageA, "Slap quality checks");
  int count = 0, boxes[32] = {}, codes[maxSlapFingersC] = {}, scores[maxSlapFingersC] = {}, slapScore = 0,
      handMeasure = 0;
  float angle = 0.0f;
  SlapQuality quality{};
  // The segmentation runs for its verdicts alone, as a slap of both hands with no rotation
  // tolerance and no missing finger. Boxes, codes and scores are dropped.
  const int code = SegmentSlapCVA(image.get(), 0, bothHandsSlapTypeC, 0, 0, 0, &count, boxes, codes, scores,
                                  &slapScore, &quality, &handMeasure, &angle);
  if (code != 0) libraryFailed("SegmentSlapCVA", code);
  copyVerdicts(quality, verdictsA);
}

void SlapLibraryModule::rateFingerImage(const wtimg::Image& imageA, int& nfiqA, float& confidenceA,
                                        unsigned xResolutionA, unsigned, int unitResolutionA) {
  const auto* grey = dynamic_cast<const wtimg::ByteImage*>(&imageA);
  if (grey == nullptr) throw std::invalid_argument("NFIQ rating: the image is not an 8-bit image");
  const LibraryImage image(*grey, "NFIQ rating");
  const SlapImage& view = *image.get();
  // An unstated resolution of 0 is passed on as -1. Only the horizontal resolution counts; the
  // vertical one is ignored.
  const int ppi = xResolutionA == 0 ? -1 : int(std::lround(perInch(xResolutionA, unitResolutionA)));
  int nfiq = 0;
  float confidence = 0.0f;
  const int code = GetNISTQuality(view.width, view.height, ppi, view.pixels, &nfiq, &confidence);
  if (code == nfiqNotAvailableC)
    throw std::runtime_error("NFIQ rating is not available: " +
                             nbisProblem("nfiq", "nfiq could not rate the " + std::to_string(view.width) + " x " +
                                                     std::to_string(view.height) +
                                                     " image (it rates images of at least 256 x 256 pixels)"));
  // Only negative codes are failures; a positive one goes on to the fixed rating below.
  if (code < 0) libraryFailed("GetNISTQuality", code);
  // Empty image or fewer than six minutiae: class 5 with confidence 1.
  nfiqA = code == 0 ? nfiq : 5;
  confidenceA = code == 0 ? confidence : 1.0f;
}

}  // namespace wtfpt::detail
