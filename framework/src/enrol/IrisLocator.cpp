/*
 * Turns eye images into iris descriptors by way of an iris engine that init must have created
 * first. Each image is converted to grey and refused if a face detector finds a face in it; the
 * engine then produces a code, a quality result and possibly an ISO image. These raw outputs are
 * put under owning pointers at once, on success and on failure, and then handed to a descriptor
 * appended to the caller's list. A step text follows the work so that a rethrown error can tell
 * which stage failed.
 */
#include "framework/IrisLocator.h"

#include "enrol/FacePresence.h"

#include "FrameworkError.h"
#include "CvaImage/Image.h"
#include "core/CorvanaInformation.h"
#include "framework/BioDescriptorList.h"
#include "framework/IrisDescriptor.h"
#include "iris/IrisEngine.h"
#include "iris/IrisQcheckResult.h"

#include <string>

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";
constexpr const char* convertStepC = "convert to gray";
constexpr const char* createStepC = "call create Template";
constexpr const char* setDataStepC = "set data to irisDescriptor";
constexpr unsigned initFailureCodeC = 12000;

// The library's grey weights for red, green and blue.
wtimg::Image* irisGreyImageOf(const wtimg::Image& imageA) {
  // The weights add up to 1, so a pixel with equal red, green and blue keeps its brightness. The
  // callers own the returned image and hold it in a unique_ptr.
  return imageA.convertToGray(0.212671f, 0.71516f, 0.072169f);
}

// What the engine hands back for one image, released unless taken over.
struct IrisShot {
  std::unique_ptr<unsigned char[]> code;
  unsigned size = 0;
  std::unique_ptr<kqegm::IrisQcheckResult> result;
};

// A descriptor for one shot: the code and a copy of isoA (may be null) when
// the engine accepted the image, the quality result in every case.
std::unique_ptr<wtcva::IrisDescriptor> irisDescriptorOf(IrisShot& shotA, const wtimg::Image* isoA,
                                                        wtidy::Instance instanceA, bool probeA) {
  auto descriptor = std::make_unique<wtcva::IrisDescriptor>();
  // Read before the result is released further down, since the shot's pointer is null after that.
  const bool accepted = shotA.result->errorCode() == 0;
  if (accepted) {
    if (probeA) {
      // A shot fills either the probe or the gallery side, not both. For a refused image the code
      // stays in the shot and is freed with it.
      descriptor->setProbeData(shotA.code.release());
      descriptor->setProbeDataSize(shotA.size);
    } else {
      descriptor->setGalleryData(shotA.code.release());
      descriptor->setGalleryDataSize(shotA.size);
    }
    if (isoA != nullptr) descriptor->setIsoOutputImage(isoA);
  }
  descriptor->setValid(accepted);
  descriptor->setIrisQcheckResult(shotA.result.release());
  descriptor->setInstance(instanceA);
  return descriptor;
}

// The iris engine localises a circle in any image; in a photo that is no eye
// (a face, a page) it finds little of it usable. Its usable share, as the
// iris confidence of 0 to 10, was 10 for an eye image and 0.9 to 2 for face
// photos of the shared samples.
void requireIris(const kqegm::IrisQcheckResult& resultA) {
  constexpr float leastIrisConfidenceC = 2.5f;
  // A result with an error code passes through, so the caller still gets a descriptor, marked
  // invalid, that carries the quality result. The negated comparison also lets a NaN confidence
  // pass.
  if (resultA.errorCode() != 0 || !(resultA.irisConfidence() < leastIrisConfidenceC)) return;
  // Scales 0 to 10 up to percent and rounds to nearest: 0.9 becomes 9 and 1.26 becomes 13.
  const int percent = static_cast<int>(resultA.irisConfidence() * 10.0f + 0.5f);
  kqxcp::throwError("No iris was found in the image: the iris engine finds " + std::to_string(percent) +
                        "% of the circle it localised usable as iris, and an eye image gives at least 25%.",
                    revisionC);
}

}  // namespace

namespace wtcva {

IrisLocator::IrisLocator() = default;

IrisLocator::~IrisLocator() = default;

void IrisLocator::init(const char* /*configurationA*/, const char* /*customInitKeyA*/, KQuint64 /*engineIdA*/) {
  try {
    auto engine = std::make_unique<kqegm::IrisEngine>();
    engine->init();
    // Stored only after init has succeeded, so a failed call leaves the earlier engine, or none,
    // in place.
    irisEnginePtrM = std::move(engine);
  } catch (...) {
    wtidy::detail::rethrowCaughtWithLineBreak(kqutl::CorvanaInformation::corvanaVersionS,
                                              "Failed to initialize Template Generation.", initFailureCodeC);
  }
}

void IrisLocator::setExpectedIrisRadius(int radiusA) {
  if (!irisEnginePtrM) kqxcp::throwError("The iris locator is not initialised.", revisionC);
  irisEnginePtrM->setExpectedIrisRadius(radiusA);
}

void IrisLocator::requireNoFace(const wtimg::Image& greyA) {
  // The detector is created on the first check and kept for later ones, so locators that never
  // process an image do not pay for it.
  if (!facePresenceM) facePresenceM = std::make_unique<FacePresence>();
  const int faces = facePresenceM->facesIn(greyA);
  if (faces == 0) return;
  kqxcp::throwError("The image shows " + std::string(faces == 1 ? "a face" : "faces") +
                        ", not an eye: the face detector finds " + std::to_string(faces) +
                        " in it, and an iris image is the close-up of one eye.",
                    revisionC);
}

void IrisLocator::locateIris(const wtimg::Image& imageA, wtidy::Instance instanceA, BioDescriptorList& listA,
                             IrisIsoImageType isoTypeA, bool probeA) {
  std::string step;
  try {
    // Clearing before anything can fail keeps descriptors of an earlier call from being taken for
    // results of this one.
    listA.clear();
    if (!irisEnginePtrM) kqxcp::throwError("The iris locator is not initialised.", revisionC);
    step = convertStepC;
    std::unique_ptr<wtimg::Image> grey(irisGreyImageOf(imageA));
    // Runs before the engine because the engine localises a circle in a face photo too. A refusal
    // here is reported under the conversion step.
    requireNoFace(*grey);

    step = createStepC;
    IrisShot shot;
    // These start as null so that the handler below can adopt them whatever the engine had filled
    // in before it threw.
    unsigned char* code = nullptr;
    kqegm::IrisQcheckResult* result = nullptr;
    wtimg::Image* isoImage = nullptr;
    try {
      irisEnginePtrM->createTemplate(grey.get(), code, shot.size, result, probeA, isoTypeA, isoImage, step);
    } catch (...) {
      shot.code.reset(code);
      shot.result.reset(result);
      delete isoImage;
      throw;
    }
    shot.code.reset(code);
    shot.result.reset(result);
    const std::unique_ptr<wtimg::Image> iso(isoImage);

    // Thrown before the append, so a refused image leaves the list empty.
    if (shot.result) requireIris(*shot.result);

    step = setDataStepC;
    listA.append(irisDescriptorOf(shot, iso.get(), instanceA, probeA).release());
  } catch (...) {
    wtidy::detail::rethrowCaughtWithLineBreak(revisionC, step);
  }
}

void IrisLocator::locateIrisBestShot(const std::vector<wtimg::Image*>& imagesA, wtidy::Instance instanceA,
                                     BioDescriptorList& listA, IrisIsoImageType isoTypeA, bool probeA,
                                     int& bestIndexA) {
  std::string step;
  try {
    listA.clear();
    if (!irisEnginePtrM) kqxcp::throwError("The iris locator is not initialised.", revisionC);
    step = convertStepC;
    std::vector<std::unique_ptr<wtimg::Image>> greys;
    // Borrowed pointers for the engine; greys must outlive the createTemplates call. Growth of
    // greys moves the owners but not the images, so earlier pointers stay valid.
    std::vector<const wtimg::Image*> greyPointers;
    for (const wtimg::Image* image : imagesA) {
      // One null or face image ends the whole call before the engine sees any of them.
      if (image == nullptr) kqxcp::throwError("No image given for best shot analysis.", revisionC);
      greys.emplace_back(irisGreyImageOf(*image));
      requireNoFace(*greys.back());
      greyPointers.push_back(greys.back().get());
    }

    step = createStepC;
    std::vector<unsigned char*> codes;
    std::vector<unsigned> sizes;
    std::vector<kqegm::IrisQcheckResult*> results;
    wtimg::Image* isoImage = nullptr;
    std::vector<IrisShot> shots;
    // Whatever the engine handed out, the shots own from here on, also when it fails.
    auto takeOver = [&] {
      // The number of codes decides the number of shots; a shot without a matching entry gets size
      // 0 or a null result.
      shots.resize(codes.size());
      for (std::size_t i = 0; i < codes.size(); ++i) {
        shots[i].code.reset(codes[i]);
        shots[i].size = i < sizes.size() ? sizes[i] : 0;
        shots[i].result.reset(i < results.size() ? results[i] : nullptr);
      }
    };
    try {
      irisEnginePtrM->createTemplates(greyPointers, codes, sizes, results, probeA, isoTypeA, isoImage, bestIndexA,
                                      step);
    } catch (...) {
      takeOver();
      delete isoImage;
      throw;
    }
    takeOver();
    const std::unique_ptr<wtimg::Image> iso(isoImage);

    step = setDataStepC;
    for (std::size_t i = 0; i < shots.size(); ++i) {
      // There is one ISO image for the whole series, and it goes to the best shot alone. With
      // three shots and a best index of 1, only the second descriptor can receive it; an index
      // outside the range gives it to none.
      const wtimg::Image* isoOfShot = int(i) == bestIndexA ? iso.get() : nullptr;
      listA.append(irisDescriptorOf(shots[i], isoOfShot, instanceA, probeA).release());
    }
  } catch (...) {
    wtidy::detail::rethrowCaughtWithLineBreak(revisionC, step);
  }
}

}  // namespace wtcva
