/*
 * Prepares fingerprint images for template generation and cuts slap images into single fingers.
 * The main path takes one image through grey conversion, a resolution check, resampling to 500
 * pixels per inch and optional scale normalisation, then stores the result with thresholds and
 * quality figures in one descriptor. Thresholds and default resolutions live in the locator, and
 * init fills the thresholds, so it belongs before locating if the configured values are to reach
 * the descriptors. The slap operations hand a grey copy to a segmenter made for that call and
 * answer with a report string that is empty on success, while init and locating throw. Counting
 * the fingers side by side returns a number and treats an image the segmenter rejects as one
 * finger.
 */
#include "framework/FingerprintLocator.h"

#include "framework/BioDescriptorList.h"
#include "framework/FingerprintDescriptor.h"

#include "FrameworkError.h"

#include "CldImqCva/CldImqCva.h"
#include "CvaFinger/FingerSlapSegment.h"
#include "CvaFinger/NFIQWrapper.h"
#include "CvaImage/ByteImage.h"
#include "CvaImage/IppImage.h"
#include "core/CorvanaInformation.h"
#include "core/Exception.h"
#include "core/IniFile.h"
#include "imaging-toolkit/FingerSegmentation.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

namespace {
// Passed with every error raised through fail, and published as the class's revisionS.
[[maybe_unused]] constexpr const char* revisionC = "%version: 16 %";

constexpr unsigned targetResolutionC = 500;
constexpr std::uint8_t cropFillC = 220;
// The toolkit's finger scale normalisation: method 97, mode 3, fraction
// 0.65, step 12.
constexpr int segmenterMethodC = 97;
constexpr int segmenterWordC = 3065;
constexpr unsigned imageQualityErrorCodeC = 401;
constexpr unsigned initFailureCodeC = 12000;

// The default for whereA is evaluated at the call, so the error carries the line that called fail
// and not a line in here. As fail never returns, code after a failed check can rely on the
// condition.
[[noreturn]] void fail(const std::string& messageA, const char* functionA, unsigned codeA = kqxcp::Exception::noCodeC,
                       std::source_location whereA = std::source_location::current()) {
  kqxcp::throwCodedError(messageA, revisionC, codeA, kqxcp::knownAs(functionA), whereA);
}

// Pixels per inch of a resolution in unitA; 0 when the unit is neither.
unsigned perInch(unsigned valueA, int unitA) {
  if (unitA == wtimg::unitPerInch) return valueA;
  // The 0.5 rounds to the nearest whole number before the cast cuts off the fraction: at 39.37
  // inches per metre, 19685 pixels per metre becomes 500.
  if (unitA == wtimg::unitPerMeter) return static_cast<unsigned>(valueA / wtimg::ByteImage::inchPerMeterS + 0.5f);
  return 0;
}

// Right for values from zero up, which is what the callers pass: 400.5 gives 401. The cast cuts
// towards zero, so negative values would not round the same way.
int roundHalfUp(double valueA) { return static_cast<int>(valueA + 0.5); }

// A grey 8-bit copy of the image (BT.709 weights for colour).
std::unique_ptr<wtimg::ByteImage> greyImageOf(const wtimg::Image& imageA) {
  // A single-channel image is copied too, so the caller may relabel or replace the result without
  // touching the input.
  std::unique_ptr<wtimg::Image> grey(imageA.channels() == 1 ? imageA.copy()
                                                            : imageA.convertToGray(0.212671f, 0.71516f, 0.072169f));
  // Having one channel does not prove 8-bit pixels, so the type is checked for copied images as
  // well as converted ones.
  auto* byteImage = dynamic_cast<wtimg::ByteImage*>(grey.get());
  if (byteImage == nullptr) fail("The grey conversion gave no 8-bit image.", "wtcva::FingerprintLocator");
  // Ownership moves only after the check; when fail throws, grey still holds the image and frees
  // it.
  grey.release();
  return std::unique_ptr<wtimg::ByteImage>(byteImage);
}

// The fingers the slap segmentation finds in greyA (imageA's grey copy) as
// a slap of instanceA.
int fingersFoundAs(const wtimg::ByteImage& greyA, const wtimg::Image& imageA, int instanceA) {
  wtfpt::FingerSlapSegment segmenter;
  segmenter.Init();
  std::array<wtfpt::FingerBox, wtfpt::maxSlapFingersC> boxes{};
  // One empty placeholder image for each finger the segmenter can report; only the count is used
  // in the end.
  std::vector<wtimg::ByteImage> buffers(wtfpt::maxSlapFingersC,
                                        wtimg::ByteImage(0, 0, 0, 0, nullptr, wtimg::unitNone, 0, 0));
  std::array<wtimg::ByteImage*, wtfpt::maxSlapFingersC> images{};
  std::array<int, wtfpt::maxSlapFingersC> instances{}, values{};
  // With its capture verdicts the segmentation takes a single print for one
  // finger, also one that only a frame or a turn made as wide as a slap;
  // without them it may cut a wide rolled print in two.
  int verdicts[wtfpt::slapVerdictCountC] = {};
  int count = 0, slapValue = 0, handValue = 0, angle = 0;
  // The segmenter leaves finger images behind raw pointers, and this frees them on return and on
  // an exception alike. Slots it did not fill are still null, which delete accepts. It is declared
  // after images and so runs while that array still exists.
  struct Release {
    std::array<wtimg::ByteImage*, wtfpt::maxSlapFingersC>& images;
    ~Release() {
      for (wtimg::ByteImage* image : images) delete image;
    }
  } release{images};
  // Only prints the segmentation finds count: an image it cannot segment (a
  // side outside 128 to 7500 pixels, a resolution it does not take) goes on
  // as one finger, as before.
  try {
    // The resolution is read from imageA as it stands, without the locator's defaults.
    segmenter.Segment(greyA, 0, instanceA, wtfpt::FingerSlapSegmenterType(0), 0, &count, boxes.data(),
                      buffers.data(), images.data(), instances.data(), imageA.xResolution(), imageA.yResolution(),
                      imageA.unitResolution(), values.data(), &slapValue, true, verdicts, &handValue, &angle, 0,
                      nullptr);
  } catch (const std::exception&) {
    return 1;
  }
  return count;
}

// The working image scaled to 500 pixels per inch from resolutionA, about a
// centred source region; pixels outside the image get the crop fill.
std::unique_ptr<wtimg::Image> resampledTo500(wtimg::Image& imageA, unsigned resolutionA) {
  // Above 1 enlarges, below 1 shrinks: 1000 pixels per inch gives 0.5, and 250 gives 2.
  const double scale = double(targetResolutionC) / double(resolutionA);
  int width = roundHalfUp(imageA.width() * scale);
  int height = roundHalfUp(imageA.height() * scale);
  // Both sides are cut down to a multiple of 4, so at most 3 pixels are lost per side. An 801 x
  // 1002 image at 1000 pixels per inch scales to 401 x 501 and becomes 400 x 500.
  width -= width % 4;
  height -= height % 4;
  // The source region is worked back from the trimmed size, not taken as the whole image;
  // otherwise the trimming would squeeze the ridges slightly. For 400 x 500 at scale 0.5 the
  // region is 800 x 1000.
  const int regionWidth = roundHalfUp(width / scale);
  const int regionHeight = roundHalfUp(height / scale);
  const int centreX = roundHalfUp((double(imageA.width()) - 1.0) / 2.0);
  const int centreY = roundHalfUp((double(imageA.height()) - 1.0) / 2.0);
  // The region may start before the image. At 1000 pixels per inch a width of 799 scales to 400,
  // the region is 800 wide and the centre is 399, so it starts at -1 and one column takes the
  // fill.
  const wtimg::Roi region(centreX - regionWidth / 2, centreY - regionHeight / 2, unsigned(regionWidth),
                          unsigned(regionHeight));
  std::unique_ptr<wtimg::Image> scaled(
      kqipp::IppImage(imageA).createCroppedImage(region, unsigned(width), unsigned(height), nullptr, cropFillC));
  // The new pixels are at 500 whatever the source was; the later steps read the resolution from
  // the image.
  scaled->setResolution(wtimg::unitPerInch, targetResolutionC, targetResolutionC);
  return scaled;
}

// The toolkit's finger scale normalisation of a grey image at 500 pixels per
// inch: ridges brought 10 pixels apart, the frame slid towards the finger,
// the size kept. The working image's own resolution (500) is passed: the
// image is already there, and another value would make the toolkit
// resample it again.
std::unique_ptr<wtimg::Image> scaleNormalised(const wtimg::Image& workingA, std::uint64_t idA) {
  std::uint8_t* pixels = nullptr;
  int width = 0, height = 0;
  imgtk::segmentFingerImage(workingA.bytePixelPtr(), int(workingA.width()), int(workingA.height()),
                            float(workingA.xResolution()), &pixels, &width, &height, segmenterMethodC,
                            segmenterWordC, 0, nullptr);
  // The buffer comes back as a raw array. It is taken over before the checks, so that it is also
  // freed when the size is wrong and fail throws.
  const std::unique_ptr<std::uint8_t[]> owned(pixels);
  // A changed size is an error here because the descriptor's working image is expected to keep the
  // frame it had before normalisation.
  if (owned == nullptr || width != int(workingA.width()) || height != int(workingA.height()))
    fail("Finger scale normalisation gave no image of the working image's size (" + std::to_string(width) + " x " +
             std::to_string(height) + ").",
         "wtcva::FingerprintLocator");
  return std::make_unique<wtimg::ByteImage>(unsigned(width), unsigned(height), int(wtimg::channelSequenceGray), idA,
                                            owned.get(), wtimg::unitPerInch, targetResolutionC, targetResolutionC);
}

// Closes an image-quality handle on every way out; the answer of a close
// after a failure is not wanted.
class ImageQualitySession {
public:
  ImageQualitySession() = default;
  // Two copies would hold the same handle and close it twice.
  ImageQualitySession(const ImageQualitySession&) = delete;
  ImageQualitySession& operator=(const ImageQualitySession&) = delete;
  ~ImageQualitySession() {
    // Reached with a handle still set only if close was not called, for example when the run step
    // failed and threw.
    if (handleM != nullptr) CldImqCvaClose(handleM);
  }
  // Gives the open call the place to write the handle to, so that a handle is under the session's
  // care as soon as it exists.
  CldImqCvaHandle* place() { return &handleM; }
  CldImqCvaHandle handle() const { return handleM; }
  // The member is set to null before the library is called, so the destructor does not close the
  // handle again, even if this close reports an error.
  std::uint16_t close() { return CldImqCvaClose(std::exchange(handleM, nullptr)); }

private:
  CldImqCvaHandle handleM = nullptr;
};

// The location recorded is this function's own, as whereA is not passed on; stepA is what tells
// the three callers apart.
void failImageQuality(const char* stepA, std::uint16_t codeA) {
  fail(std::string("Error ") + stepA + " finger image quality sdk (code: " + std::to_string(codeA) + ").",
       "wtcva::FingerprintLocator::locateFingerprints", imageQualityErrorCodeC);
}

// Contact, good, dark, light and smear area of the working image from the
// image-quality library, in blocks of at least 40 x 50 pixels.
void measureAreas(const wtimg::Image& workingA, wtcva::FingerprintDescriptor& descriptorA) {
  const auto width = std::int32_t(workingA.width()), height = std::int32_t(workingA.height());
  // The working image is at 500 pixels per inch by now, which makes this 500 / 15.625 = 32.
  const auto resolutionParameter = std::int32_t(double(descriptorA.xResolution()) / 15.625);
  // The first two entries are block counts. Integer division rounds them down, which keeps blocks
  // from falling below 40 x 50: a width of 500 gives 12 blocks of about 41 pixels. The caller must
  // make sure that neither count is 0.
  const std::int32_t parameters[CLDIMQCVA_PARAMETER_COUNT] = {
      width / 40, height / 50, resolutionParameter, resolutionParameter, 10, 90, 50, 250, 80, 20, 80, 45};
  std::int32_t areas[CLDIMQCVA_RESULT_COUNT] = {};
  ImageQualitySession session;
  // The library takes height before width, here and in the run call; swapping them would still
  // compile.
  if (const std::uint16_t code = CldImqCvaOpen(height, width, parameters, session.place()); code != 0)
    failImageQuality("initializing", code);
  if (const std::uint16_t code =
          CldImqCvaRun(workingA.bytePixelPtr(), 0, height, width, 0, areas, session.handle());
      code != 0)
    failImageQuality("performing", code);
  // Closed by hand on the good path because a destructor could not report the code. The descriptor
  // is written only after all three steps succeed, so a failure leaves its areas unset.
  if (const std::uint16_t code = session.close(); code != 0) failImageQuality("closing", code);
  descriptorA.setContactArea(KQuint32(areas[0]));
  descriptorA.setGoodArea(KQuint32(areas[1]));
  descriptorA.setDarkArea(KQuint32(areas[2]));
  descriptorA.setLightArea(KQuint32(areas[3]));
  descriptorA.setSmearArea(KQuint32(areas[4]));
}

// The slap verdicts as quality results 400 to 406, all passed.
void recordSlapVerdicts(const int* verdictsA, wtcva::QualityResultStruct*& resultA) {
  static const char* const namesC[wtfpt::slapVerdictCountC] = {"Placement", "FingerCount", "PressHeavy", "PressLight",
                                                                "Centering", "Wetness",     "Dryness"};
  // The new result is complete before the old one is deleted, so an exception while filling it
  // leaves the caller's result as it was.
  auto result = std::make_unique<wtcva::QualityResultStruct>();
  for (int i = 0; i < wtfpt::slapVerdictCountC; ++i) {
    const auto type = static_cast<wtcva::QualityCheckType>(400 + i);
    const std::string name = namesC[i];
    // The checked value is a tenth of the verdict, while the raw data keeps the verdict itself: 85
    // is stored as 8.5 and as 85.
    result->addQualityResult(type, true, float(verdictsA[i]) / 10.0f);
    result->addRawQualityData(type, name, float(verdictsA[i]));
    result->addRawQualityData(type, "min" + name, 0.0f);
    result->addRawQualityData(type, "best" + name, 100.0f);
  }
  result->overallPassedM = true;
  // resultA must be null or point to an object made with new, since it is deleted here; the caller
  // owns the replacement.
  delete resultA;
  resultA = result.release();
}

// Runs a slap operation: its report is empty on success and names what was
// caught otherwise.
template <class Work>
std::string slapReport(Work&& workA) noexcept {
  // Building a report can itself throw when memory runs out, and an exception leaving a noexcept
  // function ends the program. The inner handlers therefore fall through to the fixed text at the
  // end.
  try {
    workA();
    return {};
  } catch (const kqxcp::Exception& caught) {
    try {
      return std::string("kqxcp::Exception caught") + (caught.getMessage() != nullptr ? caught.getMessage() : "");
    } catch (...) {
    }
  } catch (const std::exception& caught) {
    try {
      return std::string("std::exc caught: ") + caught.what();
    } catch (...) {
    }
  } catch (...) {
  }
  return "unknown exception caught";
}

void requirePlace(const void* placeA, const char* nameA) {
  if (placeA == nullptr) fail(std::string("Invalid argument: ") + nameA + " is null.", "wtcva::FingerprintLocator");
}

// Reads maxSlapFingersC entries however many fingers are expected, so the caller's array must be
// at least that long.
std::array<int, wtfpt::maxSlapFingersC> instancesIn(const wtidy::Instance* instancesA) {
  std::array<int, wtfpt::maxSlapFingersC> out{};
  for (int i = 0; i < wtfpt::maxSlapFingersC; ++i) out[std::size_t(i)] = instancesA[i];
  return out;
}

// Writes only the first countA entries; the caller's remaining entries keep their values.
void instancesOut(const std::array<int, wtfpt::maxSlapFingersC>& instancesA, int countA,
                  wtidy::Instance* instancesOutA) {
  for (int i = 0; i < countA; ++i) instancesOutA[i] = static_cast<wtidy::Instance>(instancesA[std::size_t(i)]);
}

}  // namespace

namespace wtcva {

const char* const FingerprintLocator::revisionS = revisionC;

FingerprintLocator::FingerprintLocator() = default;

FingerprintLocator::FingerprintLocator(const FingerprintLocator& otherA) { copySettings(otherA); }

FingerprintLocator& FingerprintLocator::operator=(const FingerprintLocator& otherA) {
  if (this != &otherA) copySettings(otherA);
  return *this;
}

FingerprintLocator::~FingerprintLocator() = default;

// The NFIQ wrapper is left out on purpose of sharing: a copy makes its own when it first needs
// one, and an assigned locator keeps the one it has.
void FingerprintLocator::copySettings(const FingerprintLocator& otherA) {
  xResolutionDefaultM = otherA.xResolutionDefaultM;
  yResolutionDefaultM = otherA.yResolutionDefaultM;
  unitResolutionDefaultM = otherA.unitResolutionDefaultM;
  minContactAreaM = otherA.minContactAreaM;
  minGoodAreaM = otherA.minGoodAreaM;
  minRqmQualityM = otherA.minRqmQualityM;
  minMinutiaCountM = otherA.minMinutiaCountM;
  minOverallQualityM = otherA.minOverallQualityM;
}

// Accepts the accurate mode alone; other modes fail before the configuration is read. The engine
// id is ignored. Thresholds are read one after another straight into the members, so a failure
// part way can leave the earlier ones already replaced.
void FingerprintLocator::init(KQuint64 /*engineIdA*/, TemplateCreationMode modeA) {
  constexpr const char* function = "wtcva::FingerprintLocator::init";
  try {
    if (modeA == TemplateCreationModeFastC) fail("TemplateCreationModeFastC not supported.", function, 1);
    if (modeA == TemplateCreationModeAdaptationC) fail("TemplateCreationModeAdaptationC not supported.", function, 1);
    if (modeA != TemplateCreationModeAccurateC)
      fail("unknown TemplateCreationMode: " + std::to_string(int(modeA)), function, 1);
    const std::string path =
        kqutl::CorvanaInformation::getStdStringFromConfigFile("FINGERPRINT_TEMPLATE_GENERATION", "QualityIniFile");
    const kqutl::IniFile quality(path.c_str());
    quality.getKQuint32("Thresholds", "minContactArea", minContactAreaM);
    quality.getKQuint32("Thresholds", "minGoodArea", minGoodAreaM);
    quality.getKQuint32("Thresholds", "minMinutiaCount", minMinutiaCountM);
    quality.getKQuint32("Thresholds", "minRqmQuality", minRqmQualityM);
    quality.getKQint32("Thresholds", "minOverallQuality", minOverallQualityM);
  } catch (...) {
    wtidy::detail::rethrowCaughtWithLineBreak(kqutl::CorvanaInformation::corvanaVersionS,
                                              "Failed to initialize Template Generation.", initFailureCodeC,
                                              kqxcp::knownAs(function));
  }
}

std::string FingerprintLocator::unusableResolutionText(long long ppiA) {
  return "Unusable fingerprint image resolution " + std::to_string(ppiA) + " pixels per inch; accepted are " +
         std::to_string(minResolutionC) + " to " + std::to_string(maxResolutionC) + " pixels per inch.";
}

void FingerprintLocator::locateFingerprints(const wtimg::Image& imageA, BioDescriptorList& listA, bool segmentA,
                                            QualityProfile profileA) {
  constexpr const char* function = "wtcva::FingerprintLocator::locateFingerprints";
  try {
    // Cleared before any check, and filled only as the last step, so a failed call leaves an empty
    // list and not the results of an earlier one.
    listA.clear();
    unsigned xResolution = 0, yResolution = 0;
    // The image's own resolution counts only if its unit and both values are set. Otherwise all
    // three defaults are used together; a value from one source is never paired with a unit from
    // the other.
    if (imageA.unitResolution() != wtimg::unitNone && imageA.xResolution() > 0 && imageA.yResolution() > 0) {
      xResolution = perInch(imageA.xResolution(), imageA.unitResolution());
      yResolution = perInch(imageA.yResolution(), imageA.unitResolution());
    } else if (unitResolutionDefaultM != wtimg::unitNone && xResolutionDefaultM > 0 && yResolutionDefaultM > 0) {
      xResolution = perInch(xResolutionDefaultM, unitResolutionDefaultM);
      yResolution = perInch(yResolutionDefaultM, unitResolutionDefaultM);
    }
    // A unit other than inch or meter gives no resolution either.
    if (xResolution == 0 || yResolution == 0) fail("Missing or invalid resolution settings in input image.", function);
    // Compared after conversion, so small differences per metre vanish in the rounding: 19685 and
    // 19690 both give 500 and pass.
    if (xResolution != yResolution) fail("requires square pixels.", function);
    const unsigned resolution = xResolution;
    if (!usableResolution(resolution)) fail(unusableResolutionText(resolution), function);

    std::unique_ptr<wtimg::Image> working = greyImageOf(imageA);
    // The copy says what it is, also when the resolution came from the defaults.
    working->setResolution(wtimg::unitPerInch, resolution, resolution);
    // An image already at 500 skips this step and keeps its exact size, without the trimming to
    // multiples of 4.
    if (resolution != targetResolutionC) working = resampledTo500(*working, resolution);
    // Has to follow the grey conversion and the resampling, because it reads 8-bit pixels and
    // labels its result as 500 pixels per inch.
    if (segmentA) working = scaleNormalised(*working, imageA.id());

    auto descriptor = std::make_unique<FingerprintDescriptor>();
    descriptor->setInstance(wtidy::unknownInstance);
    descriptor->setInputImage(imageA);
    descriptor->setWorkingImage(*working);
    descriptor->setResolution(working->xResolution(), working->xResolution(), wtimg::unitPerInch);
    descriptor->setValid(true);
    // The thresholds are only recorded here. Nothing in this method compares them with the
    // measured values, so a poor print still gets a descriptor.
    descriptor->setMinContactArea(minContactAreaM);
    descriptor->setMinGoodArea(minGoodAreaM);
    descriptor->setMinMinutiaCount(minMinutiaCountM);
    descriptor->setMinRqmQuality(minRqmQualityM);
    descriptor->setMinQuality(minOverallQualityM);

    // NFIQ runs for every profile except these two. The wrapper is created on first need and kept
    // for later calls on the same locator.
    if (profileA != qualityProfileNoChecks && profileA != qualityProfileFingerChecksA) {
      if (!nfiqWrapperPtrM) nfiqWrapperPtrM = std::make_unique<wtfpt::NFIQWrapper>();
      int nfiq = 0;
      float confidence = 0.0f;
      nfiqWrapperPtrM->checkImageQuality(*working, nfiq, confidence, descriptor->xResolution(),
                                         descriptor->yResolution(), wtimg::unitPerInch);
      descriptor->setQualityClass(0);
      descriptor->setQualityValue(float(nfiq));
      descriptor->setQualityConfidence(confidence);
    } else {
      // Stands in for a quality value when NFIQ was not run.
      descriptor->setQualityValue(FLT_MAX);
    }
    // Keeps both block counts in measureAreas at 1 or more. An image 39 pixels wide gives 39 / 40
    // = 0 and is left without area values instead of failing.
    if (profileA == qualityProfileFingerChecksA && working->width() / 40 >= 1 && working->height() / 50 >= 1)
      measureAreas(*working, *descriptor);

    // The list receives the raw pointer and the local owner lets go of it; nothing after this
    // point may use descriptor.
    listA.append(descriptor.release());
  } catch (...) {
    wtidy::detail::rethrowCaughtWithLineBreak(revisionC, "");
  }
}

std::string FingerprintLocator::segmentFingerprintAuto(
    const wtimg::ByteImage& imageA, int rotationToleranceA, wtidy::Instance instanceA,
    wtfpt::FingerSlapSegmenterType segmenterTypeA, wtidy::FingerImpressionType impressionTypeA, int* fingerCountA,
    FingerCorners* fingerBoxesA, wtimg::ByteImage* imageBuffersA, wtimg::ByteImage** fingerImagesA,
    wtidy::Instance* fingerInstancesA, unsigned xResolutionA, unsigned yResolutionA, wtimg::UnitResolution unitA,
    int* fingerValuesA, int* outValueA, QualityProfile profileA, QualityResultStruct*& qualityResultA,
    int* outValue2A, int* angleA, int missingCountA, const wtidy::Instance* missingFingersA) {
  // The work runs inside slapReport, so argument errors raised below also come back as text and
  // not as exceptions.
  return slapReport([&] {
    requirePlace(fingerInstancesA, "finger instances");
    requirePlace(fingerCountA, "finger count");
    // Keeps the copy loop within the fixed array, which has room for maxSlapFingersC entries.
    if (missingCountA < 0 || missingCountA > wtfpt::maxSlapFingersC)
      fail("Invalid argument: " + std::to_string(missingCountA) + " missing fingers.", "wtcva::FingerprintLocator");
    // A null list is fine as long as the count is 0.
    if (missingCountA > 0) requirePlace(missingFingersA, "missing fingers");
    std::array<int, wtfpt::maxSlapFingersC> missing{};
    for (int i = 0; i < missingCountA; ++i) missing[std::size_t(i)] = missingFingersA[i];

    wtfpt::FingerSlapSegment segmenter;
    segmenter.Init();
    const std::unique_ptr<wtimg::ByteImage> grey = greyImageOf(imageA);
    // The segmenter works on plain int instances, so it gets a local copy. The caller's array is
    // written only after Segment has returned, and stays unchanged if it throws.
    std::array<int, wtfpt::maxSlapFingersC> instances = instancesIn(fingerInstancesA);
    int verdicts[wtfpt::slapVerdictCountC] = {};
    segmenter.Segment(*grey, rotationToleranceA, instanceA, segmenterTypeA, impressionTypeA, fingerCountA,
                      fingerBoxesA, imageBuffersA, fingerImagesA, instances.data(), xResolutionA, yResolutionA, unitA,
                      fingerValuesA, outValueA, profileA != qualityProfileNoChecks, verdicts, outValue2A, angleA,
                      missingCountA, missing.data());
    instancesOut(instances, *fingerCountA, fingerInstancesA);
    // With any other profile the verdicts are dropped and the caller's quality result is not
    // touched.
    if (profileA == qualityProfileFingerSlapChecks) recordSlapVerdicts(verdicts, qualityResultA);
  });
}

// Unlike the automatic variant, the finger count is an input, the rotation tolerance is ignored
// and no capture verdicts are produced.
std::string FingerprintLocator::segmentFingerprintManual(const wtimg::ByteImage& imageA, int /*rotationToleranceA*/,
                                                         wtidy::Instance instanceA, int fingerCountA,
                                                         FingerCorners* fingerBoxesA, wtimg::ByteImage* imageBuffersA,
                                                         wtimg::ByteImage** fingerImagesA,
                                                         wtidy::Instance* fingerInstancesA, unsigned xResolutionA,
                                                         unsigned yResolutionA, wtimg::UnitResolution unitA) {
  return slapReport([&] {
    requirePlace(fingerInstancesA, "finger instances");
    wtfpt::FingerSlapSegment segmenter;
    segmenter.Init();
    const std::unique_ptr<wtimg::ByteImage> grey = greyImageOf(imageA);
    std::array<int, wtfpt::maxSlapFingersC> instances = instancesIn(fingerInstancesA);
    segmenter.ManualSegment(*grey, instanceA, fingerCountA, fingerBoxesA, imageBuffersA, fingerImagesA,
                            instances.data(), xResolutionA, yResolutionA, unitA);
  });
}

// Works on the image as given and is not wrapped in slapReport, so a failed grey conversion or
// segmenter start reaches the caller as an exception.
int FingerprintLocator::fingersSideBySide(const wtimg::Image& imageA) {
  constexpr int eitherHandSlapC = 100;  // the slap module's instances: a slap of either hand,
  constexpr int thumbsSlapC = 115;      // two thumbs
  const std::unique_ptr<wtimg::ByteImage> grey = greyImageOf(imageA);
  // The search for a hand finds one of two thumbs side by side at times; the
  // search for thumbs finds both.
  const int fingers = fingersFoundAs(*grey, imageA, eitherHandSlapC);
  // The second search runs only when the first found fewer than two. Four fingers are returned at
  // once; one from the hand search and two from the thumb search give 2; none from either gives 0.
  return fingers > 1 ? fingers : std::max(fingers, fingersFoundAs(*grey, imageA, thumbsSlapC));
}

std::string FingerprintLocator::checkFingerprintQuality(const wtimg::ByteImage& imageA, QualityProfile profileA,
                                                        QualityResultStruct*& qualityResultA) {
  return slapReport([&] {
    wtfpt::FingerSlapSegment segmenter;
    segmenter.Init();
    const std::unique_ptr<wtimg::ByteImage> grey = greyImageOf(imageA);
    int verdicts[wtfpt::slapVerdictCountC] = {};
    // The check runs for every profile, but its verdicts are handed over only for the slap checks.
    // With another profile an empty report says just that the check ran through.
    segmenter.CheckQuality(*grey, verdicts);
    if (profileA == qualityProfileFingerSlapChecks) recordSlapVerdicts(verdicts, qualityResultA);
  });
}

}  // namespace wtcva
