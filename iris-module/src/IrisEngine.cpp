/*
 * Turns grey eye images into iris codes with quality results, one image at a time or as a set that
 * yields a best shot. Both public paths wrap each image in a Shot and run it through enrolShot,
 * which fits it to the working frame, enrols it, moves the eye back to input coordinates, rates it
 * and transforms the code. init must come first, as it reads the thresholds and allocates the
 * working images. Those buffers and the expected iris radius are members shared between calls, so
 * an earlier image can influence a later one and calls on one object must not overlap.
 */
#include "iris/IrisEngine.h"

#include <cmath>
#include <cstring>

#include "CvaImage/ByteImage.h"
#include "ImageFitting.h"
#include "core/CorvanaInformation.h"
#include "core/Exception.h"
#include "core/Throw.h"
#include "core/IniFile.h"
#include "iris/IrisQcheckResult.h"

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";
constexpr const char* createTemplateC = "kqegm::IrisEngine::createTemplate";
constexpr const char* createTemplatesC = "kqegm::IrisEngine::createTemplates";
constexpr const char* fixResolutionC = "kqegm::IrisEngine::fixImageResolution";
constexpr const char* scaleImageC = "kqegm::IrisEngine::scaleImage";
constexpr const char* scaleImageRdC = "kqegm::IrisEngine::scaleImageRD";
// Iris radius in pixels expected in a full working frame; fitImage falls back to it when no radius
// is known and scales it down for reduced images.
constexpr int resetRadiusC = 120;
// With no expected radius known, an image is centred unscaled if both sides reach this many
// pixels, and enlarged otherwise.
constexpr int smallSideC = 350;
constexpr int finderMinimumRadiusC = 85;
// The smallest radius the circle search starts from; a circle found below it
// in a reduced image is too coarse to bring back within a few pixels.
constexpr int smallestCircleC = 48;
// Size of each working buffer at one byte per pixel. It is also the upper limit that scaled images
// and ISO images are checked against.
constexpr size_t workingBytesC = size_t(kqegm::IrisEngine::workingWidthC) * kqegm::IrisEngine::workingHeightC;

// Named by the caller: the engine operation callers and logs know, which
// several steps serve.
[[noreturn]] void failIrisEngine(const std::string& messageA, const char* functionA,
                                 std::source_location whereA = std::source_location::current()) {
  // The default for whereA is evaluated where this helper is called, so the location passed on is
  // the caller's line and not this one.
  kqxcp::throwError(messageA, revisionC, kqxcp::knownAs(functionA), whereA);
}

// The fitting functions index one byte per pixel, so images of another type or with more channels
// have to be turned away before they are fitted.
bool isGrey(const wtimg::Image& imageA) { return imageA.type() == wtimg::byteImage && imageA.channels() == 1; }

bool wantsIsoImage(wtcva::IrisIsoImageType typeA) {
  return typeA == wtcva::irisIsoUncropped || typeA == wtcva::irisIsoCropped || typeA == wtcva::irisIsoCroppedMasked;
}

// The usable bits of a code as the enrolment counts them: the first half's,
// or the mean of both halves for a 1024-byte code.
int32_t usableBitsOf(const unsigned char* codeA, int32_t lengthA) {
  // Counts bytes 256 to 511 of a 512-byte half, so a half contributes between 0 and 2048 bits.
  auto half = [](const unsigned char* halfA) {
    int32_t bits = 0;
    for (int i = 256; i < 512; ++i) bits += __builtin_popcount(halfA[i]);
    return bits;
  };
  const int32_t first = half(codeA);
  // The mean rounds down: halves with 1500 and 1401 bits give 1450. The second half is read only
  // when the length says that it exists.
  return lengthA == 1024 ? (half(codeA + 512) + first) / 2 : first;
}

// What an enrolment result other than success means, for the failure text.
std::string enrolmentFailureText(int32_t resultA) {
  switch (resultA) {
    case HALVEK_SEGMENTATION_FAILED: return "The iris could not be segmented: too little of it is usable";
    case HALVEK_LENGTH_MISMATCH: return "The iris code has the wrong length";
    case HALVEK_TOO_LITTLE_TEXTURE: return "The iris shows too little texture for a code";
    case HALVEK_LOCALISATION_FAILED: return "No iris was found: no pupil and iris boundary could be localised in the image";
    case HALVEK_SET_TOO_UNLIKE: return "The images of the set are too unlike to be one eye";
    case HALVEK_INVALID_ARGUMENT: return "The iris engine refused an argument as invalid";
    case HALVEK_PARAMETER_OUT_OF_RANGE: return "An iris engine parameter is out of range";
    case HALVEK_UNSUPPORTED_ISO_TYPE: return "The iris ISO image type is not supported";
    case HALVEK_NO_MEMORY: return "The iris engine ran out of memory";
    // The caller appends the numeric result to this text, so an unlisted code can still be told
    // apart in the message.
    default: return "The iris engine failed with an unknown result";
  }
}

}  // namespace

namespace kqegm {

// The engine reaches the library through this table alone, so the constructor can be given other
// functions with the same signatures.
IrisEngineCalls IrisEngineCalls::library() {
  IrisEngineCalls calls{};
  calls.enrollImageOutputIso = HalvekDLLEnrollImageOutputISO;
  calls.quality = HalvekDLLQuality;
  calls.mapQualityScores = HalvekDLLMapQualityScores;
  calls.transformCode = HalvekDLLTransformCode;
  calls.untransformCode = HalvekDLLUntransformCode;
  return calls;
}

IrisThresholds IrisThresholds::read(const std::string& qualityFileA) {
  const kqutl::IniFile file(qualityFileA.c_str());
  IrisThresholds t;
  // Pairs each key with the field it fills. A new float threshold needs a row here and, to reach
  // the results, a setter call in newResult.
  const std::pair<const char*, float*> floats[] = {
      {"overallQuality", &t.overallQuality},     {"texture", &t.texture},
      {"imageFocus", &t.imageFocus},             {"irisContrast", &t.irisContrast},
      {"pupilContrast", &t.pupilContrast},       {"imageExposure", &t.imageExposure},
      {"irisVisibility", &t.irisVisibility},     {"pupilConstriction", &t.pupilConstriction},
      {"gazeAlignment", &t.gazeAlignment},       {"scanCoherence", &t.scanCoherence},
      {"irisResolution", &t.irisResolution},     {"irisFlatness", &t.irisFlatness},
      {"irisCircularity", &t.irisCircularity},   {"irisConfidence", &t.irisConfidence},
      {"pupilCircularity", &t.pupilCircularity}};
  for (const auto& [key, field] : floats) {
    // Declared inside the loop so that a lookup which leaves it untouched yields 0 and not the
    // previous key's number.
    double value = 0.0;
    file.getZNdouble("Thresholds", key, value);
    *field = static_cast<float>(value);
  }
  const std::pair<const char*, int*> integers[] = {{"isOverExposed", &t.isOverExposed},
                                                   {"maxPupilDeviationWidth", &t.maxPupilDeviationWidth},
                                                   {"maxPupilDeviationHeight", &t.maxPupilDeviationHeight}};
  for (const auto& [key, field] : integers) {
    KQint32 value = 0;
    file.getZNint32("Thresholds", key, value);
    *field = value;
  }
  double matchability = 0.0;
  file.getZNdouble("Thresholds", "irisMatchability", matchability);
  const float narrowed = static_cast<float>(matchability);
  // Converting a float that does not fit an int is undefined, so infinities, NaN and magnitudes
  // from 2.0e9 up become 0. That limit lies just under the largest 32-bit int; 3.7 becomes 3.
  t.irisMatchability = std::isfinite(narrowed) && std::fabs(narrowed) < 2.0e9f ? static_cast<int>(narrowed) : 0;
  return t;
}

// One image's way through the engine.
struct IrisEngine::Shot {
  // Borrowed from the caller and must outlive the shot, like the state, progress and result
  // pointers below.
  const wtimg::Image* image = nullptr;
  bool twoHalves = false;
  wtcva::IrisIsoImageType isoType = wtcva::irisIsoNone;
  // Null for a single image, in which case enrolShot uses a state of its own; in a set, all shots
  // point to the same one.
  HalvekEnrolState* state = nullptr;
  bool inSet = false;
  const char* function = createTemplateC;
  std::string prefix;
  std::string* progress = nullptr;
  IrisQcheckResult* result = nullptr;
  // Owned here until the public method releases it to the caller, so an exception on the way frees
  // it.
  std::unique_ptr<unsigned char[]> code;
  int32_t length = 0;
  std::unique_ptr<wtimg::Image> iso;

  // Written before the step it names, so after a failure the caller's text shows the last step
  // that was started.
  void step(const std::string& textA) const { *progress = prefix + textA; }
  // Marks the result, drops the code and throws.
  [[noreturn]] void fail(unsigned errorCodeA, const std::string& messageA) {
    // The caller already holds this result when the exception leaves, so the error code has to be
    // stored before the throw.
    result->setErrorCode(errorCodeA);
    code.reset();
    ::failIrisEngine(messageA, function);
  }
};

IrisEngine::IrisEngine(IrisEngineCalls callsA) : callsM(callsA) {}

// Frees just the overlay the engine currently holds. Overlays of finished shots were passed to
// their results and replaced in enrolShot.
IrisEngine::~IrisEngine() { delete[] overlayImageM; }

void IrisEngine::init() {
  using kqutl::CorvanaInformation;
  searchBoxWidthM = CorvanaInformation::getIntFromConfigFile("IRIS", "searchboxWidth");
  searchBoxHeightM = CorvanaInformation::getIntFromConfigFile("IRIS", "searchboxHeight");
  similarityCheckThresholdM = CorvanaInformation::getFloatFromConfigFile("IRIS", "irisBestShotAnalysisSimCheckThreshold");
  // The threshold file is itself named by the main configuration, so that entry is looked up
  // first.
  thresholdsM = IrisThresholds::read(CorvanaInformation::getStdStringFromConfigFile("IRIS", "QualityIniFile"));
  eyeImageM = std::make_unique<uint8_t[]>(workingBytesC);
  maskImageM = std::make_unique<uint8_t[]>(workingBytesC);
  // Lets init run again: the overlay is a raw pointer, so the one from an earlier run must be
  // freed by hand, while the other two buffers are released by their smart pointers.
  delete[] overlayImageM;
  overlayImageM = new uint8_t[workingBytesC]();
}

// Takes the message and function name from the caller so that the failure is reported under the
// operation that needed the buffers.
void IrisEngine::requireWorkingImages(const char* messageA, const char* functionA) const {
  if (eyeImageM == nullptr || maskImageM == nullptr || overlayImageM == nullptr) failIrisEngine(messageA, functionA);
}

// Copies the image into the eye buffer without scaling. On return, dx and dy are what must be
// added to a frame position to get the input position.
void IrisEngine::fixImageResolution(const wtimg::Image* imageA, int& dxA, int& dyA) {
  if (imageA == nullptr) failIrisEngine("IrisEngine::fixImageResoltuion invalid parameter(s)...", fixResolutionC);
  if (imageA->byteCount() == 0 || imageA->width() == 0 || imageA->height() == 0) {
    failIrisEngine("IrisEngine::fixImageResoltuion image is empty...", fixResolutionC);
  }
  requireWorkingImages("IrisEngine::fixImageResoltuion invalid image pointer...", fixResolutionC);
  centreImage(imageA->pixelPtr(), int(imageA->width()), int(imageA->height()), eyeImageM.get(), workingWidthC,
              workingHeightC, dxA, dyA);
}

void IrisEngine::scaleImageRD(const wtimg::Image* imageA, float factorA) {
  if (imageA == nullptr) failIrisEngine("IrisEngine::scaleImage invalid parameter(s)...", scaleImageRdC);
  // Allocated on the first reduction, since images that fit the frame do not need it.
  if (scaledM == nullptr) scaledM = std::make_unique<uint8_t[]>(workingBytesC);
  const int width2 = static_cast<int>(float(imageA->width()) * factorA + 0.5f);
  const int height2 = static_cast<int>(float(imageA->height()) * factorA + 0.5f);
  // Must come before reduceImage, which writes width2 * height2 bytes into a buffer of
  // workingBytesC without checking.
  if (size_t(width2) * size_t(height2) > workingBytesC) failIrisEngine("IrisEngine::scaleImage - invalid parameter", scaleImageRdC);
  reduceImage(imageA->pixelPtr(), int(imageA->width()), int(imageA->height()), scaledM.get(), factorA, width2, height2,
              true);
  // Stored after the reduction succeeded; fitImage reads them to centre the reduced picture.
  scaledWidthM = width2;
  scaledHeightM = height2;
}

// Enlarges straight into the eye buffer. The matching factor and offsets are not returned from
// here but worked out again in fitImage.
void IrisEngine::scaleImage(const wtimg::Image* imageA) {
  if (imageA == nullptr) failIrisEngine("IrisEngine::scaleImage invalid parameter(s)...", scaleImageC);
  requireWorkingImages("IrisEngine::scaleImage invalid image pointer...", scaleImageC);
  if (imageA->byteCount() == 0 || imageA->width() == 0 || imageA->height() == 0) {
    failIrisEngine("IrisEngine::scaleImage failed to scale image...", scaleImageC);
  }
  enlargeImage(imageA->pixelPtr(), int(imageA->width()), int(imageA->height()), eyeImageM.get(), workingWidthC,
               workingHeightC);
}

// Fills the eye buffer and returns how to get back: input position = frame position * factor +
// offset. The factor is above 1 for a reduced image and at most 1 for an enlarged one. It also
// sets the expected iris radius that segmentParams later passes on as a hint, so it has to run
// before that.
IrisEngine::Fit IrisEngine::fitImage(const wtimg::Image& imageA) {
  const int w = int(imageA.width()), h = int(imageA.height());
  constexpr int W = workingWidthC, H = workingHeightC;
  Fit fit;
  if (w > W || h > H) {
    const float sx = float(W) / float(w), sy = float(H) / float(h);
    // One factor for both sides keeps circles round. For 1280 x 720 in a 640 x 480 frame the
    // ratios are 0.5 and 0.667, so 0.5 is taken and the reduced picture is 640 x 360.
    const float factor = std::min(sx, sy);
    scaleImageRD(&imageA, factor);
    requireWorkingImages("IrisEngine::fixImageResoltuion invalid image pointer...", fixResolutionC);
    if (scaledWidthM <= 0 || scaledHeightM <= 0) failIrisEngine("IrisEngine::fixImageResoltuion image is empty...", fixResolutionC);
    centreImage(scaledM.get(), scaledWidthM, scaledHeightM, eyeImageM.get(), W, H, fit.dx, fit.dy);
    // The way back is the inverse, taken from the side that decided the factor, here 1280 / 640 =
    // 2.
    fit.factor = factor == sx ? float(w) / float(W) : float(h) / float(H);
    // centreImage gave offsets in reduced pixels, so they are converted to input pixels. In the
    // 1280 x 720 example dy is -59 and becomes -117, and the expected radius of 120 becomes 60.
    fit.dx = static_cast<int>(float(fit.dx) * fit.factor + 0.5f);
    fit.dy = static_cast<int>(float(fit.dy) * fit.factor + 0.5f);
    // The expected radius of an eye in a frame of the working size, reduced as the image was.
    expectedIrisRadiusM = static_cast<int>(float(resetRadiusC) / fit.factor + 0.5f);
  } else if (expectedIrisRadiusM > 0) {
    // A radius kept from an earlier image takes precedence over the size test: the image is
    // centred unscaled even when it is small, and the radius stays as it is.
    fixImageResolution(&imageA, fit.dx, fit.dy);
  } else if (w >= smallSideC && h >= smallSideC) {
    fixImageResolution(&imageA, fit.dx, fit.dy);
    expectedIrisRadiusM = resetRadiusC;
  } else {
    scaleImage(&imageA);
    const float sx = float(W) / float(w), sy = float(H) / float(h);
    // A larger vertical ratio means the width fills the frame and the border lies above and below,
    // so dy is the offset to work out; otherwise it is dx. For 320 x 200 in 640 x 480 the factor
    // is 0.5 and dy is -19.5, cut to -19.
    if (sy > sx) {
      fit.factor = float(w) / float(W);
      fit.dy = static_cast<int>((float(h) - fit.factor * float(H)) * 0.5f + 0.5f);
    } else {
      fit.factor = float(h) / float(H);
      fit.dx = static_cast<int>((float(w) - fit.factor * float(W)) * 0.5f + 0.5f);
    }
    expectedIrisRadiusM = resetRadiusC;
  }
  return fit;
}

// Returns a raw pointer that the public methods hand to the caller. The reset comes before the
// setters so that it cannot wipe the limits they store.
IrisQcheckResult* IrisEngine::newResult() const {
  auto* result = new IrisQcheckResult;
  result->reset();
  // This is the size of the working frame, not of the input image, whereas the eye position stored
  // later is in input pixels.
  result->setImageWidth(workingWidthC);
  result->setImageHeight(workingHeightC);
  const IrisThresholds& t = thresholdsM;
  result->setMinTexture(t.texture);
  result->setMinImageFocus(t.imageFocus);
  result->setMinIrisContrast(t.irisContrast);
  result->setMinPupilContrast(t.pupilContrast);
  result->setMinImageExposure(t.imageExposure);
  result->setMinIrisVisibility(t.irisVisibility);
  result->setMinPupilConstriction(t.pupilConstriction);
  result->setMinGazeAlignment(t.gazeAlignment);
  result->setMinScanCoherence(t.scanCoherence);
  result->setMinIrisResolution(t.irisResolution);
  result->setMinIrisFlatness(t.irisFlatness);
  result->setMinIrisCircularity(t.irisCircularity);
  result->setMinIrisConfidence(t.irisConfidence);
  result->setMinPupilCircularity(t.pupilCircularity);
  result->setMinIsOverExposed(t.isOverExposed);
  result->setMinIrisMatchability(float(t.irisMatchability));
  result->setMinQuality(t.overallQuality);
  result->setMaxPupilDeviationWidth(t.maxPupilDeviationWidth);
  result->setMaxPupilDeviationHeight(t.maxPupilDeviationHeight);
  return result;
}

// Stores the engine's measures at ten times their value, so a mapped 0.8 is written as 8. The raw
// and mapped sets go to separate setters.
void IrisEngine::fillResult(Shot& shotA, const HalvekQualityMeasures& rawA, const HalvekQualityMeasures& mappedA,
                            float overallA) {
  IrisQcheckResult& r = *shotA.result;
  using Setter = void (IrisQcheckResult::*)(float);
  // Member pointers let one loop serve all rows: the same field is read from both the mapped and
  // the raw measures.
  struct Measure {
    Setter mapped;
    Setter raw;
    float HalvekQualityMeasures::*field;
  };
  using R = IrisQcheckResult;
  using M = HalvekQualityMeasures;
  static const Measure measures[] = {
      {&R::setTexture, &R::setRawTexture, &M::texture},
      {&R::setImageFocus, &R::setRawImageFocus, &M::imageFocus},
      {&R::setIrisContrast, &R::setRawIrisContrast, &M::irisContrast},
      {&R::setPupilContrast, &R::setRawPupilContrast, &M::pupilContrast},
      {&R::setImageExposure, &R::setRawImageExposure, &M::imageExposure},
      {&R::setIrisVisibility, &R::setRawIrisVisibility, &M::irisVisibility},
      {&R::setPupilConstriction, &R::setRawPupilConstriction, &M::pupilConstriction},
      {&R::setGazeAlignment, &R::setRawGazeAlignment, &M::gazeAlignment},
      {&R::setScanCoherence, &R::setRawScanCoherence, &M::scanCoherence},
      {&R::setIrisResolution, &R::setRawIrisResolution, &M::irisResolution},
      {&R::setIrisFlatness, &R::setRawIrisFlatness, &M::irisFlatness},
      {&R::setIrisCircularity, &R::setRawIrisCircularity, &M::irisCircularity},
      {&R::setPupilCircularity, &R::setRawPupilCircularity, &M::pupilCircularity}};
  for (const Measure& measure : measures) {
    (r.*measure.mapped)(10.0f * (mappedA.*measure.field));
    (r.*measure.raw)(10.0f * (rawA.*measure.field));
  }
  // These two flags and imageFocus2006 are stored as they come, without the factor of ten.
  r.setIsOverExposed(mappedA.isOverExposed);
  r.setRawIsOverExposed(rawA.isOverExposed);
  r.setImageFocus2006(rawA.imageFocus2006);
  // Matchability is taken from the raw measures, with no mapped counterpart stored.
  r.setIrisMatchability(10.0f * rawA.irisMatchability);
  r.setQuality(10.0f * overallA);
  // These three are read back from values the loop above has set, so they must stay after it.
  r.setIrisness(std::min(r.irisFlatness(), r.pupilCircularity()));
  r.setCharacter(r.irisVisibility());
  r.setFidelity(r.imageFocus());
}

// Runs one image through all steps in a fixed order. It either completes and leaves the code in
// the shot, or throws with the error code already in the result.
void IrisEngine::enrolShot(Shot& shotA) {
  IrisQcheckResult& result = *shotA.result;

  shotA.step("fixImageResolution ...");
  // Set in advance because the fitting functions throw without access to the result; once fitImage
  // has returned, the code is cleared again.
  result.setErrorCode(IrisQcheckResult::rescaleFailedC);
  const Fit fit = fitImage(*shotA.image);
  result.setErrorCode(IrisQcheckResult::noErrorC);

  // The eye finder looks for irises of 85 pixels and more: in an image reduced
  // below that expected radius only the standard search runs, so that the
  // radius it reports is brought back exactly.
  const bool standardSearchOnly = fit.factor > 1.0f && expectedIrisRadiusM < finderMinimumRadiusC;
  HalvekSegmentParams params = segmentParams(shotA, standardSearchOnly);

  HalvekEye eye{}, shiftedEye{};
  HalvekIrisCode code{};
  shotA.length = shotA.twoHalves ? 1024 : 512;
  // The shot owns the zeroed bytes and the engine's code structure just points at them, so they
  // must not be replaced while that structure is in use.
  shotA.code.reset(new unsigned char[size_t(shotA.length)]());
  code.code = shotA.code.get();
  code.length = shotA.length;
  HalvekEnrolState single{};
  single.count = 1;
  // A single image gets a throwaway state with a count of 1, while a set passes the shared one so
  // that the library can build it up from call to call.
  HalvekEnrolState& state = shotA.state != nullptr ? *shotA.state : single;
  HalvekImage images{eyeImageM.get(), overlayImageM, maskImageM.get()};

  enrolImage(shotA, images, params, eye, shiftedEye, code, state);
  // Only shiftedEye is moved to input coordinates. The other eye stays in frame coordinates
  // because the quality call measures the working images.
  placeEye(shotA, fit, standardSearchOnly, shiftedEye);
  // Has to run before transformCode, as it counts usable bits directly in the code bytes.
  rateQuality(shotA, images, eye, shiftedEye, code, state);

  shotA.step("HalvekDLLTransformCode ...");
  if (callsM.transformCode(&code) != HALVEK_OK) {
    shotA.fail(IrisQcheckResult::transformFailedC, "HalvekDLLTransformCode failed");
  }
  result.setOutputImage(overlayImageM);
  // The overlay just given to the result must not be drawn on by the next shot, so the engine
  // takes a fresh zeroed one. If an earlier step throws, the engine keeps its old overlay.
  overlayImageM = new uint8_t[workingBytesC]();
  shotA.step("exit");
}

// The values are in working-frame pixels, which is why the radius hint was reduced together with
// the image. Fields not set here stay zero through the empty initialiser.
HalvekSegmentParams IrisEngine::segmentParams(const Shot& shotA, bool standardSearchOnlyA) const {
  shotA.step("set parameter 1");
  HalvekSegmentParams params{};
  params.hintIrisRadius = expectedIrisRadiusM;
  params.searchBoxHeight = searchBoxHeightM;
  params.searchBoxWidth = searchBoxWidthM;
  shotA.step("set parameter 2");
  params.scaleFloor = 1.05f;
  params.maskReflections = 1;
  params.showMask = 0;
  params.reserved = 1;
  params.correctOffAxis = 1;
  // Mode 0 runs the standard search alone, whose reported radius placeEye knows how to invert;
  // otherwise mode 3 is used.
  params.searchMode = standardSearchOnlyA ? 0 : 3;
  shotA.step("set parameter 3");
  return params;
}

// Segments the working image and makes its code (and the ISO image when one
// is asked for); in a set, the shot's own code is taken from the set's state.
void IrisEngine::enrolImage(Shot& shotA, HalvekImage& imagesA, HalvekSegmentParams& paramsA, HalvekEye& eyeA,
                            HalvekEye& shiftedEyeA, HalvekIrisCode& codeA, HalvekEnrolState& stateA) {
  shotA.step("call HalvekDLLEnrollImage");
  std::unique_ptr<uint8_t[]> isoBuffer;
  // Stays null when no ISO image was asked for, and the null pointer is what the library then
  // receives.
  if (wantsIsoImage(shotA.isoType)) isoBuffer = std::make_unique<uint8_t[]>(workingBytesC);
  int32_t isoWidth = 0, isoHeight = 0;
  const int32_t enrolled = callsM.enrollImageOutputIso(&imagesA, &paramsA, &eyeA, &shiftedEyeA, &codeA, &stateA,
                                                       int32_t(shotA.isoType), &isoWidth, &isoHeight, isoBuffer.get());
  // In a set, images that are too unlike do not stop the run. createTemplates judges likeness
  // itself from the mean distance once all images are through.
  if (enrolled != HALVEK_OK && !(shotA.inSet && enrolled == HALVEK_SET_TOO_UNLIKE)) {
    shotA.fail(IrisQcheckResult::enrolmentFailedC, enrolmentFailureText(enrolled) +
                                                     " (HalvekDLLEnrollImageOutputISO failed, error code: " +
                                                     std::to_string(enrolled) + ")");
  }
  // An ISO image with an empty size, or one larger than the buffer, is dropped without an error,
  // so the caller must expect to get none.
  if (isoBuffer != nullptr && isoWidth > 0 && isoHeight > 0 && size_t(isoWidth) * size_t(isoHeight) <= workingBytesC) {
    shotA.iso = std::make_unique<wtimg::ByteImage>(unsigned(isoWidth), unsigned(isoHeight), 0, ~std::uint64_t(0),
                                                   isoBuffer.get(), wtimg::unitNone, 0u, 0u);
  }
  isoBuffer.reset();

  // Slots are 1024 bytes wide even for 512-byte codes, matching the buffer createTemplates
  // allocates; the code of index 2 starts at byte 2048.
  if (shotA.inSet) {
    // Each image keeps its own code: the set's last call hands back the chosen one.
    std::memcpy(codeA.code, stateA.buffer + size_t(stateA.index) * 1024, size_t(shotA.length));
    // The set's state holds transformed codes. This one is turned back so that rateQuality can
    // count its bits, and enrolShot transforms it again at the end.
    callsM.untransformCode(&codeA);
  }
}

// Brings the eye found in the working image back to the input image.
void IrisEngine::placeEye(Shot& shotA, const Fit& fitA, bool standardSearchOnlyA, HalvekEye& eyeA) const {
  if (standardSearchOnlyA) {
    // The limit applies to the circle found, not to the smaller radius reported. A report of 42
    // stands for circle 47 and is refused, while 43 stands for circles 48 and 49, gives 48 and
    // passes.
    const int circle = foundIrisCircle(eyeA.irisRadius);
    if (circle < smallestCircleC) {
      shotA.fail(IrisQcheckResult::enrolmentFailedC, "iris circle of " + std::to_string(circle) +
                                                          " pixels in the reduced image is below the " +
                                                          std::to_string(smallestCircleC) + " the search resolves");
    }
    // The deduction in a reported radius does not grow in proportion to it, so this path goes
    // through the circle; the other search's radius is simply multiplied.
    eyeA.irisRadius = scaledReportedIrisRadius(eyeA.irisRadius, fitA.factor);
  } else if (fitA.factor != 1.0f) {
    eyeA.irisRadius = static_cast<int32_t>(float(eyeA.irisRadius) * fitA.factor);
  }
  // Scaling must precede the offsets, which fitImage already gave in input pixels. With factor 2
  // and dy -117, frame row 240 becomes 480 - 117 = 363.
  if (fitA.factor != 1.0f) {
    eyeA.irisX = static_cast<int32_t>(float(eyeA.irisX) * fitA.factor);
    eyeA.irisY = static_cast<int32_t>(float(eyeA.irisY) * fitA.factor);
  }
  eyeA.irisX += fitA.dx;
  eyeA.irisY += fitA.dy;
}

// Measures the shot's quality and writes the measures and the eye's place
// into its result.
void IrisEngine::rateQuality(Shot& shotA, const HalvekImage& imagesA, const HalvekEye& eyeA,
                             const HalvekEye& shiftedEyeA, const HalvekIrisCode& codeA,
                             const HalvekEnrolState& stateA) {
  IrisQcheckResult& result = *shotA.result;
  // The input size is used because shiftedEye has already been moved to input coordinates.
  const int w = int(shotA.image->width()), h = int(shotA.image->height());
  shotA.step("HalvekDLLConvertIriscode ...");
  shotA.step("HalvekDLLQuality ...");
  // In a set the shared state does not describe this code alone, so the quality call gets a
  // separate state carrying just this code's bit count.
  HalvekEnrolState ownBits{};
  ownBits.count = 1;
  ownBits.usableBits = usableBitsOf(codeA.code, codeA.length);
  HalvekQualityMeasures raw{}, mapped{};
  // The return value is checked for failure only, which is signalled by a negative number; the
  // measures themselves arrive in raw.
  if (callsM.quality(&imagesA, &eyeA, &codeA, shotA.inSet ? &ownBits : &stateA, &raw) < 0.0) {
    shotA.fail(IrisQcheckResult::qualityFailedC, "HalvekDLLQuality failed");
  }
  // Derives the mapped measures from the raw ones and returns the overall score, again negative on
  // failure.
  const float overall = callsM.mapQualityScores(&raw, &mapped);
  if (overall < 0.0f) {
    shotA.fail(IrisQcheckResult::qualityFailedC, "HalvekDLLMapQualityScores failed");
  }
  fillResult(shotA, raw, mapped, overall);
  // Brings a 0 to 255 scale to 0 to 10: a usability of 204 gives 8.
  result.setIrisConfidence(shiftedEyeA.usability / 255.0f * 10.0f);
  // Distance of the iris centre from the image centre, with the fraction cut off: width 1280 and
  // irisX 633 give 7. The iris centre is used here even though the setter speaks of the pupil.
  result.setPupilDeviationWidth(static_cast<int>(std::fabs(float(w) / 2.0f - float(shiftedEyeA.irisX))));
  result.setPupilDeviationHeight(static_cast<int>(std::fabs(float(h) / 2.0f - float(shiftedEyeA.irisY))));
  result.setEyeInfo(shiftedEyeA);
}

// Fails in two ways: a null image or an engine error throws, while an image that is not grey
// returns normally with an error code. Callers must therefore check the result even without an
// exception.
void IrisEngine::createTemplate(const wtimg::Image* imageA, unsigned char*& templateBytesA,
                                unsigned int& templateSizeA, IrisQcheckResult*& resultA, bool twoHalvesA,
                                wtcva::IrisIsoImageType isoTypeA, wtimg::Image*& isoImageA, std::string& progressA) {
  templateBytesA = nullptr;
  templateSizeA = 0;
  progressA = "IrisEngine::createTemplate:: create new Iris Qcheck Result";
  // Assigned before any check, so the caller holds a result and has to release it even when this
  // method throws.
  resultA = newResult();
  if (imageA == nullptr) {
    resultA->setErrorCode(IrisQcheckResult::rescaleFailedC);
    failIrisEngine("IrisEngine::fixImageResoltuion invalid parameter(s)...", fixResolutionC);
  }
  if (!isGrey(*imageA)) {
    resultA->setErrorCode(IrisQcheckResult::notGreyC);
    return;
  }
  Shot shot;
  shot.image = imageA;
  shot.twoHalves = twoHalvesA;
  shot.isoType = isoTypeA;
  shot.prefix = "IrisEngine::createTemplate:: ";
  shot.progress = &progressA;
  shot.result = resultA;
  enrolShot(shot);
  templateSizeA = unsigned(shot.length);
  // Ownership passes to the caller here, after everything that can fail. The bytes come from new[]
  // and need delete[].
  templateBytesA = shot.code.release();
  // Without an ISO image the caller's pointer is left untouched, so it should be set to null
  // before the call.
  if (shot.iso != nullptr) isoImageA = shot.iso.release();
}

void IrisEngine::createTemplates(std::vector<const wtimg::Image*>& imagesA, std::vector<unsigned char*>& templatesA,
                                 std::vector<unsigned int>& sizesA, std::vector<IrisQcheckResult*>& resultsA,
                                 bool twoHalvesA, wtcva::IrisIsoImageType isoTypeA, wtimg::Image*& isoImageA,
                                 int& bestIndexA, std::string& progressA) {
  const size_t count = imagesA.size();
  // Stays -1 on every path that ends without a chosen image, including exceptions.
  bestIndexA = -1;
  if (count > maxImagesC) {
    failIrisEngine("IrisEngine::createTemplates takes at most 8 images, got " + std::to_string(count), createTemplatesC);
  }
  // Sized up front so that the three lists match the images by index; after an early end, entries
  // not reached are still null or 0.
  templatesA.assign(count, nullptr);
  sizesA.assign(count, 0);
  resultsA.assign(count, nullptr);
  if (count == 0) return;

  // Holds one code slot per image and must outlive the loop, because the state keeps a pointer
  // into it across all calls.
  std::vector<unsigned char> setBuffer(count * 1024, 0);
  HalvekEnrolState state{};
  state.count = int32_t(count);
  state.buffer = setBuffer.data();
  // Which image is best is known only after the last call, so all ISO images are kept until then
  // and the ones not chosen are freed on return.
  std::vector<std::unique_ptr<wtimg::Image>> isoImages(count);
  for (size_t i = 0; i < count; ++i) {
    progressA = "IrisEngine::createTemplates:: create new Iris Qcheck Result";
    resultsA[i] = newResult();
    if (imagesA[i] == nullptr) {
      resultsA[i]->setErrorCode(IrisQcheckResult::rescaleFailedC);
      failIrisEngine("IrisEngine::fixImageResoltuion invalid parameter(s)...", fixResolutionC);
    }
    if (!isGrey(*imagesA[i])) {
      resultsA[i]->setErrorCode(IrisQcheckResult::notGreyC);
      // Ends the whole set at the first image that is not grey. Templates and results of earlier
      // images remain with the caller, and no best shot is named.
      return;
    }
    // Tells the library which slot this image fills; enrolImage reads the code back from the same
    // slot, so it must be set before enrolShot.
    state.index = int32_t(i);
    Shot shot;
    shot.image = imagesA[i];
    shot.twoHalves = twoHalvesA;
    shot.isoType = isoTypeA;
    shot.state = &state;
    shot.inSet = true;
    shot.function = createTemplatesC;
    shot.prefix = "IrisEngine::createTemplates:: ";
    shot.progress = &progressA;
    shot.result = resultsA[i];
    enrolShot(shot);
    sizesA[i] = unsigned(shot.length);
    templatesA[i] = shot.code.release();
    isoImages[i] = std::move(shot.iso);
  }
  // A mean distance above the configured threshold marks every result as dissimilar and names no
  // best shot, though the templates already handed over stay in place. A distance equal to the
  // threshold still passes.
  if (similarityCheckThresholdM < state.meanDistance) {
    for (IrisQcheckResult* result : resultsA) result->setErrorCode(IrisQcheckResult::bestShotDissimilarC);
    return;
  }
  // The index comes from the library, so it is checked before it is used to reach into isoImages.
  if (state.bestIndex < 0 || size_t(state.bestIndex) >= count) return;
  bestIndexA = state.bestIndex;
  if (isoImages[size_t(bestIndexA)] != nullptr) isoImageA = isoImages[size_t(bestIndexA)].release();
}

}  // namespace kqegm
