/*
 * Checks a face image against a quality profile and makes a standard portrait or its crop region
 * from it, through one ISO image generator that init creates. A call that needs the generator
 * fails with a coded error until init has succeeded. On the way to a portrait the landmarks are
 * reduced to two eyes and a mouth, the input is checked, the creation type is set, the image is
 * made and the result is checked in its turn. The generator keeps its creation type between calls
 * and the checks switch it, so the type is set again after them. Results go back into the caller's
 * record as objects the caller owns.
 */
#include "framework/FaceImageGenerator.h"

#include "CvaImage/Geometry.h"
#include "CvaImage/Image.h"
#include "CvaImage/IsoImageFacialData.h"
#include "EGM/ImageQualityCheckResult.h"
#include "FrameworkError.h"
#include "Vultan/ISOImageGenerator.h"
#include "Vultan/PhotoArea.h"
#include "core/CorvanaInformation.h"
#include "core/StringUtils.h"

#include <string>

namespace wtcva {

namespace {

[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.2 $";
constexpr unsigned figNotInitializedCodeC = 11001;

// Eyes from landmarks 193 (right, point 5) and 194 (left, point 1), taken as
// they are; the mouth (197, point 9) when valid, else one eye distance from
// the eyes' midpoint at right angles to the eye line, below the eyes
// whichever eye has the larger x.
wtimg::FacialFeaturePoints pointsFromLandmarks(const wtimg::LandmarkList& landmarksA) {
  const wtimg::Landmark right = landmarksA.landmark(wtimg::Landmark::rightEyeCenterC);
  const wtimg::Landmark left = landmarksA.landmark(wtimg::Landmark::leftEyeCenterC);
  wtimg::Landmark mouth = landmarksA.landmark(197);
  // Example: right eye (100, 200) and left eye (160, 210) give dx = -60, dy = -10 and the midpoint
  // (130, 205). The sign is -1, so the mouth falls at x = 130 - 10 = 120 and y = 205 + 60 = 265,
  // below the eyes and at right angles to their line. Without the sign it would land above them,
  // at y = 145.
  if (!mouth.isValid()) {
    const float xR = float(right.position().x), yR = float(right.position().y);
    const float xL = float(left.position().x), yL = float(left.position().y);
    const float dx = xR - xL, dy = yR - yL;
    const float mx = (xR + xL) * 0.5f, my = (yR + yL) * 0.5f;
    // Image y grows downwards: the offset (-dy, dx) points down when dx > 0.
    const float sign = dx < 0.0f ? -1.0f : 1.0f;
    const float x = mx - sign * dy, y = my + sign * dx;
    mouth = wtimg::Landmark(197, {kqutl::pixelRound(x), kqutl::pixelRound(y)});
  }
  wtimg::FacialFeaturePoints points;
  points.setPoint(wtimg::FacialFeaturePoints::rightEyeCenterC, right.position());
  points.setPoint(wtimg::FacialFeaturePoints::leftEyeCenterC, left.position());
  points.setPoint(wtimg::FacialFeaturePoints::mouthCenterC, mouth.position());
  return points;
}

// Turns a null pointer into an error that names the calling function, so that callers can use the
// reference without a test of their own.
const wtimg::LandmarkList& requiredLandmarks(const wtimg::LandmarkList* landmarksA, const char* functionA) {
  if (landmarksA == nullptr) kqxcp::throwError("no input landmarks", revisionC, kqxcp::knownAs(functionA));
  return *landmarksA;
}

// A standard image is placed by two eye centres; one point, or a missing
// eye, would only fail deep inside the portrait script.
void requireTwoEyes(const wtimg::LandmarkList& landmarksA, const char* functionA) {
  constexpr unsigned invalidInputC = 1;
  const wtimg::Landmark right = landmarksA.landmark(wtimg::Landmark::rightEyeCenterC);
  const wtimg::Landmark left = landmarksA.landmark(wtimg::Landmark::leftEyeCenterC);
  // When both eyes are missing the text names the left one only.
  if (!right.isValid() || !left.isValid())
    kqxcp::throwCodedError("The landmarks lack the " + std::string(!left.isValid() ? "left" : "right") +
                               " eye centre: a standard image needs both eye centres (landmarks 194 and 193).",
                           revisionC, invalidInputC, kqxcp::knownAs(functionA));
  // Equal positions mean an eye distance of zero, which gives the portrait neither scale nor
  // direction. The comparison is exact: eyes one pixel apart pass.
  if (right.position() == left.position()) {
    const std::string at = "(" + std::to_string(left.position().x) + ", " + std::to_string(left.position().y) + ")";
    kqxcp::throwCodedError("Both eyes are at " + at +
                               ": a standard image needs the left and the right eye centre at two different places.",
                           revisionC, invalidInputC, kqxcp::knownAs(functionA));
  }
}

// The counterpart of requiredLandmarks for the image: null becomes an error naming the calling
// function.
const wtimg::Image& requiredImage(const wtimg::Image* imageA, const char* functionA) {
  if (imageA == nullptr) kqxcp::throwError("no input image", revisionC, kqxcp::knownAs(functionA));
  return *imageA;
}

// One row ties a profile to the creation type its checks run under and to the way they are
// started.
struct ProfileCheck {
  QualityProfile profile;
  kqiso::ImageType type;
  const char* section;  // null: the generator's own check of that profile
};

// A row with a null section must have its own case in the switch of performImageChecks_internal;
// without one it would reach the default branch, which passes the section on as a name. A row with
// a section needs no case.
constexpr ProfileCheck profileChecksC[] = {
    {qualityProfileTokenChecks, kqiso::tokenFrontalC, nullptr},
    {qualityProfileTokenGeometryChecks, kqiso::tokenFrontalC, "tokenGeometryChecks"},
    {qualityProfileTokenCandidateChecks, kqiso::tokenFrontalC, nullptr},
    {qualityProfileTokenCandidateBasicChecks, kqiso::tokenFrontalC, "tokenCandidateBasicChecks"},
    {qualityProfileFullfrontalChecks, kqiso::fullFrontalC, nullptr},
    {qualityProfileFullfrontalGeometryChecks, kqiso::fullFrontalC, "fullFrontalGeometryChecks"},
    {qualityProfileFullfrontalCandidateChecks, kqiso::fullFrontalC, nullptr},
    {qualityProfileFullfrontalCandidateBasicChecks, kqiso::fullFrontalC, "fullFrontalCandidateBasicChecks"},
    {qualityProfileFullFrontalWenzA, kqiso::fullFrontalC, "fullFrontalWenzA"},
};

// Replaces an owned out member by a new object, deleting the old one.
template <class T>
T* renewed(T*& memberA, T* freshA) {
  // The new object is built before this function is entered, so a failing allocation leaves the
  // old one in place. A null member is fine, as deleting null does nothing.
  delete memberA;
  memberA = freshA;
  return freshA;
}

// The generator's photo mask for the lifetime of the object.
class PhotoMaskLent {
public:
  PhotoMaskLent(kqfrc::ISOImageGenerator& isoA, const wtimg::Image* maskA) : isoM(isoA) { isoM.setPhotoMask(maskA); }
  ~PhotoMaskLent() {
    // An exception that left a destructor would end the process, so it stops here.
    try {
      isoM.setPhotoMask(nullptr);
    } catch (...) {
      // the registry refused the placeholder: the next check of a photo fails naming "photoMask"
    }
  }
  // A copy would clear the mask at its own end while the first object still lends it.
  PhotoMaskLent(const PhotoMaskLent&) = delete;
  PhotoMaskLent& operator=(const PhotoMaskLent&) = delete;

private:
  kqfrc::ISOImageGenerator& isoM;
};

}  // namespace

FaceImageGenerator::FaceImageGenerator() = default;

// The record's outputs belong to the caller; only the ISO image generator is released.
FaceImageGenerator::~FaceImageGenerator() = default;

// Reports failure by throwing, so the only value returned is true. Exceptions of other types than
// kqxcp's pass through unchanged.
bool FaceImageGenerator::init() {
  try {
    const std::string script = kqutl::CorvanaInformation::anchoredPath(
        kqutl::CorvanaInformation::getStringFromConfigFile("ISO_IMAGE_GENERATION", "XmlFile"));
    // The old generator goes before the new one is built: if the construction fails, later calls
    // report a missing initialization instead of working with the old script. An error while the
    // path is read comes earlier and leaves the old generator in use.
    isoImageGeneratorPtrM.reset();
    isoImageGeneratorPtrM =
        std::make_unique<kqfrc::ISOImageGenerator>(script, kqiso::iso19794_5C, kqiso::tokenFrontalC);
  } catch (const kqxcp::Exception& caught) {
    kqxcp::throwError(std::string("kqxcp caught: ") + (caught.getMessage() != nullptr ? caught.getMessage() : ""),
                      revisionC);
  }
  return true;
}

// The single way to the generator for the methods below. The caller's name goes into the error, so
// the text tells which operation came too early.
kqfrc::ISOImageGenerator& FaceImageGenerator::isoImageGenerator(const char* functionA) const {
  if (isoImageGeneratorPtrM == nullptr)
    kqxcp::throwCodedError("Object is not Initialized", revisionC, figNotInitializedCodeC, kqxcp::knownAs(functionA));
  return *isoImageGeneratorPtrM;
}

// Looks the profile up in profileChecksC, runs its checks and adds their outcome to resultA. A
// profile that has no row adds nothing and raises no error.
void FaceImageGenerator::performImageChecks_internal(const wtimg::Image* imageA, QualityProfile profileA,
                                                     const wtimg::LandmarkList* landmarksA,
                                                     QualityResultStruct* resultA) {
  constexpr const char* functionC = "wtcva::FaceImageGenerator::performImageChecks_internal";
  // This comes before the generator and the landmarks are asked for, so a record without landmarks
  // is accepted with these profiles.
  if (profileA >= qualityProfileNoChecks && profileA <= 3) return;
  kqfrc::ISOImageGenerator& iso = isoImageGenerator(functionC);
  const wtimg::FacialFeaturePoints points = pointsFromLandmarks(requiredLandmarks(landmarksA, functionC));
  for (const ProfileCheck& row : profileChecksC) {
    if (row.profile != profileA) continue;
    // The row's type stays set after the return; a caller that needs another type has to set it
    // again, as checkedInputPoints does.
    iso.setCreationMode(iso.standard(), row.type);
    // The four references below point into this object, so the checks fill it in place and it must
    // live until its results are added.
    ImageQualityCheckResult checks(row.type);
    kqegm::ImageQualityCheckBitString& applied = *checks.appliedM;
    kqegm::ImageQualityCheckBitString& passed = *checks.passedM;
    kqegm::ImageQualityCheckLogData& log = *checks.logDataM;
    kqegm::VultanQcheckResult& face = *checks.qualityResultM;
    switch (profileA) {
      case qualityProfileTokenChecks:
        iso.isTokenImage(imageA, points, applied, passed, log, face);
        break;
      case qualityProfileTokenCandidateChecks:
        iso.isPotentialTokenImage(imageA, points, applied, passed, log, face);
        break;
      case qualityProfileFullfrontalChecks:
        iso.isFullFrontalImage(imageA, points, applied, passed, log, face);
        break;
      case qualityProfileFullfrontalCandidateChecks:
        iso.isPotentialFullFrontalImage(imageA, points, applied, passed, log, face);
        break;
      default:
        iso.performChecks(row.section, imageA, points, row.type, applied, passed, log, face);
    }
    resultA->addFaceQualityResults(checks);
    return;
  }
}

void FaceImageGenerator::performImageChecks(SIC_InputStruct& recordA) {
  // Called only for its error: before init it throws here, while the record still has its earlier
  // result.
  isoImageGenerator("wtcva::FaceImageGenerator::performImageChecks");
  // The fresh result is in the record before the checks start, so checks that throw leave no
  // result of an earlier image behind.
  QualityResultStruct* result = renewed(recordA.inputQualityResultPtrM, new QualityResultStruct);
  performImageChecks_internal(recordA.inputImagePtrM, recordA.inputQualityProfileM, recordA.inputLandmarksPtrM,
                              result);
}

// Shared first half of createStandardImage and calculateCropCoordinates. The eyes are tested
// before the checks replace the record's input result, so a record refused for its landmarks stays
// as it was.
wtimg::FacialFeaturePoints FaceImageGenerator::checkedInputPoints(SIC_InputStruct& recordA, kqiso::ImageType typeA,
                                                                  const char* functionA) {
  kqfrc::ISOImageGenerator& iso = isoImageGenerator(functionA);
  requireTwoEyes(requiredLandmarks(recordA.inputLandmarksPtrM, functionA), functionA);
  performImageChecks(recordA);
  const wtimg::FacialFeaturePoints points = pointsFromLandmarks(requiredLandmarks(recordA.inputLandmarksPtrM, functionA));
  // Has to follow performImageChecks, which may have left the type of the input profile in the
  // generator: with a token profile and a full frontal typeA the output would otherwise be made as
  // a token image.
  iso.setCreationMode(iso.standard(), typeA);
  return points;
}

void FaceImageGenerator::createStandardImage(SIC_InputStruct& recordA, kqiso::ImageType typeA) {
  constexpr const char* functionC = "wtcva::FaceImageGenerator::createStandardImage";
  kqfrc::ISOImageGenerator& iso = isoImageGenerator(functionC);
  const wtimg::FacialFeaturePoints points = checkedInputPoints(recordA, typeA, functionC);
  wtimg::FacialFeaturePoints outputPoints;
  // A profile without checks lets a null image get this far, so it is caught before the first
  // dereference.
  const wtimg::Image& input = requiredImage(recordA.inputImagePtrM, functionC);
  const std::unique_ptr<wtimg::Image> photoMask = kqfrc::photoAreaMask(iso, input, points);
  // Held by a smart pointer until the record takes it, so an exception in the lines between does
  // not leak the image.
  std::unique_ptr<wtimg::Image> image(iso.createImage(input, points, outputPoints));
  QualityResultStruct* result = renewed(recordA.outputQualityResultPtrM, new QualityResultStruct);
  if (iso.postChecks() != nullptr) result->addFaceQualityResults(*iso.postChecks());
  // The earlier output image belongs to the caller: overwritten, not deleted.
  recordA.outputImagePtrM = image.release();
  renewed(recordA.outputLandmarksPtrM, new wtimg::LandmarkList(outputPoints));
  // The checks of the output tell the photo from the generator's padding and frame.
  const PhotoMaskLent lent(iso, photoMask.get());
  // Adds to the same result as the post checks above, so the output result can hold both.
  performImageChecks_internal(recordA.outputImagePtrM, recordA.outputQualityProfileM, recordA.outputLandmarksPtrM,
                              result);
}

// Goes the way of createStandardImage up to the geometry but makes no image. The record's output
// landmarks are replaced; its output image and output quality result stay as they are.
void FaceImageGenerator::calculateCropCoordinates(SIC_InputStruct& recordA, kqiso::ImageType typeA,
                                                  wtimg::Roi& regionA) {
  constexpr const char* functionC = "wtcva::FaceImageGenerator::calculateCropCoordinates";
  kqfrc::ISOImageGenerator& iso = isoImageGenerator(functionC);
  const wtimg::FacialFeaturePoints points = checkedInputPoints(recordA, typeA, functionC);
  wtimg::FacialFeaturePoints outputPoints;
  regionA = iso.calculateCropCoordinates(requiredImage(recordA.inputImagePtrM, functionC), points, outputPoints);
  renewed(recordA.outputLandmarksPtrM, new wtimg::LandmarkList(outputPoints));
}

// The standard lasts, since the later steps pass the generator's own standard back to it. The type
// lasts only until the next check or creation sets another.
void FaceImageGenerator::setImageTypeAndStandard(kqiso::ImageType typeA, kqiso::Standard standardA) {
  isoImageGenerator("wtcva::FaceImageGenerator::setImageTypeAndStandard").setCreationMode(standardA, typeA);
}

kqiso::Standard FaceImageGenerator::standard() const {
  return isoImageGenerator("wtcva::FaceImageGenerator::standard").standard();
}

// This and the setters below act on the present generator. A further init replaces that object, so
// settings have to be made after init.
void FaceImageGenerator::setImageDataType(kqiso::ImageDataType typeA) {
  isoImageGenerator("wtcva::FaceImageGenerator::setImageDataType").setImageDataType(typeA);
}

void FaceImageGenerator::setFullFrontalAspectratio(float ratioA) {
  isoImageGenerator("wtcva::FaceImageGenerator::setFullFrontalAspectratio").setFullFrontalAspectratio(ratioA);
}

float FaceImageGenerator::fullFrontalAspectratio() const {
  return isoImageGenerator("wtcva::FaceImageGenerator::fullFrontalAspectratio").fullFrontalAspectratio();
}

void FaceImageGenerator::setFullFrontalMaxDestWidthToEyeDistRatio(float ratioA) {
  isoImageGenerator("wtcva::FaceImageGenerator::setFullFrontalMaxDestWidthToEyeDistRatio")
      .setFullFrontalMaxDestWidthToEyeDistRatio(ratioA);
}

float FaceImageGenerator::fullFrontalMaxDestWidthToEyeDistRatio() const {
  return isoImageGenerator("wtcva::FaceImageGenerator::fullFrontalMaxDestWidthToEyeDistRatio")
      .fullFrontalMaxDestWidthToEyeDistRatio();
}

void FaceImageGenerator::setFullFrontalImageTargetWidth(unsigned widthA) {
  isoImageGenerator("wtcva::FaceImageGenerator::setFullFrontalImageTargetWidth")
      .setFullFrontalImageTargetWidth(widthA);
}

unsigned FaceImageGenerator::fullFrontalImageTargetWidth() const {
  return isoImageGenerator("wtcva::FaceImageGenerator::fullFrontalImageTargetWidth").fullFrontalTargetWidth();
}

void FaceImageGenerator::setTokenImageEyeDistance(unsigned distanceA) {
  isoImageGenerator("wtcva::FaceImageGenerator::setTokenImageEyeDistance").setTokenImageEyeDistance(distanceA);
}

void FaceImageGenerator::setMaxImageSize(unsigned sizeA) {
  isoImageGenerator("wtcva::FaceImageGenerator::setMaxImageSize").setMaxImageSize(sizeA);
}

}  // namespace wtcva
