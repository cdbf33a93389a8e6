/*
 * Runs sections of an engine script on an image and hands the caller the check bits, the log and
 * the measured result. The check methods differ in the steps they pass to checkedRun, which adds
 * error texts around run; performChecks calls run directly with a section of the caller's choice.
 * run registers the image, lends the caller's result objects, carries out the steps in order and
 * withdraws everything again. The engine is either owned, and then needs init before the first
 * check, or borrowed. Its registry has one input image and one set of input points, so checks on
 * one engine must not overlap.
 */
#include "Vultan/ImageQuality.h"

#include "Command/CommandData.h"
#include "Command/CommandParser.h"
#include "CvaImage/Geometry.h"
#include "CvaImage/Image.h"
#include "EGM/ImageQualityCheckBitString.h"
#include "EGM/ImageQualityCheckLogData.h"
#include "EGM/VultanQcheckResult.h"
#include "core/Throw.h"
#include "core/FilePath.h"
#include "core/Notification.h"
#include "core/StringUtils.h"

#include <string>

namespace {
constexpr const char* revisionC = "$Revision: 1.11 $";
}

namespace kqfrc {

// These strings are looked up in the registry and the parsed script, so changing one here needs
// the same change there. ISOImageGenerator registers its photo under inputImageIdC too, and writes
// to the entry "ffpInputImage" by its literal name.
const char* const ImageQuality::inputImageIdC = "inputImage";
const char* const ImageQuality::ffpIdC = "ffpInputImage";
const char* const ImageQuality::tokenSectionC = "isTokenImage";
const char* const ImageQuality::potentialTokenSectionC = "isPotentialTokenImage";
const char* const ImageQuality::fullFrontalSectionC = "isFullFrontalImage";
const char* const ImageQuality::potentialFullFrontalSectionC = "isPotentialFullFrontalImage";
const char* const ImageQuality::findEyesFastSectionC = "findEyesFast";
const char* const ImageQuality::findEyesAdvancedSectionC = "findEyesAdvanced";
const char* const ImageQuality::qualityMeasureSectionC = "qCheckWithGivenEyePositions";

// Borrows the engine, which must not be null and has to stay alive while this object uses it; the
// destructor leaves it running.
ImageQuality::ImageQuality(kqcmd::CommandParser* engineA) : dataM(engineA->getData()), engineM(engineA) {}

// Creates an engine of its own, which has no script yet: init must follow before a section can be
// executed.
ImageQuality::ImageQuality(std::uint64_t engineIdA) {
  const std::string rule(44, '=');
  kqntc::debug << rule << "\nInit ImageQuality with Engine ID:" << engineIdA << "\n" << rule << kqntc::notify;
  engineM = new kqcmd::CommandParser(engineIdA);
  ownsEngineM = true;
  dataM = engineM->getData();
}

// An owned engine is shut down and then deleted, even when the shutdown fails. Failures are logged
// instead of thrown, since an exception leaving a destructor would end the program.
ImageQuality::~ImageQuality() {
  if (!ownsEngineM) return;
  try {
    engineM->shutDownEngine();
  } catch (const kqxcp::Exception& e) {
    kqntc::error << "ImageQuality: shutting the engine down failed: " << (e.getMessage() ? e.getMessage() : "")
                 << kqntc::notify;
  } catch (...) {
    kqntc::error << "ImageQuality: shutting the engine down failed" << kqntc::notify;
  }
  delete engineM;
}

// The script is parsed before the engine starts up. Errors of either step go to the caller
// unchanged.
void ImageQuality::init(const std::string& scriptFileA) {
  engineM->parseXmlFile(scriptFileA);
  engineM->startUpEngine();
}

std::vector<std::string> ImageQuality::requiredFiles() const { return dataM->requiredFiles(); }

// Emptying the relative part before mkdir keeps a remainder of an earlier setting from being added
// to pathA.
void ImageQuality::setResultPath(const std::string& pathA) {
  kqutl::FilePath* path = dataM->getResultPath();
  path->setBasePath(pathA);
  path->setRelativePath("");
  path->mkdir();
}

// Works on a copy and keeps a mouth centre that is already valid. Otherwise it is estimated from
// the eye centres, so both of these must have been set.
wtimg::FacialFeaturePoints ImageQuality::withMouthCompleted(const wtimg::FacialFeaturePoints& pointsA) {
  wtimg::FacialFeaturePoints points = pointsA;
  if (points.isValid(wtimg::FacialFeaturePoints::mouthCenterC)) return points;
  // Starts at the midpoint between the eyes and goes one eye distance at right angles to the line
  // joining them: the offset (dx, dy) from aA to bA is turned into (dy, -dx). Exchanging the
  // arguments gives the point on the other side of the line.
  auto mouth = [](wtimg::Point2DT<int> aA, wtimg::Point2DT<int> bA) {
    const float x = (float(aA.x) + float(bA.x - aA.x) * 0.5f) + float(bA.y) - float(aA.y);
    const float y = (float(aA.y) + float(bA.y - aA.y) * 0.5f) - float(bA.x) + float(aA.x);
    return wtimg::Point2DT<int>(kqutl::pixelRound(x), kqutl::pixelRound(y));
  };
  const wtimg::Point2DT<int> first = points.point(wtimg::FacialFeaturePoints::leftEyeCenterC);
  const wtimg::Point2DT<int> second = points.point(wtimg::FacialFeaturePoints::rightEyeCenterC);
  // With eyes at (100, 100) and (160, 100) the first try gives (130, 40). Twice 40 is less than
  // 200, so it lies above the eyes, and the exchanged call gives (130, 160). Comparing doubled
  // values avoids halving an odd sum. For eyes exactly above each other the first try stands.
  wtimg::Point2DT<int> result = mouth(first, second);
  // Rows grow downward: the mouth lies below the eyes whichever eye is first.
  if (2 * result.y < first.y + second.y) result = mouth(second, first);
  points.setPoint(wtimg::FacialFeaturePoints::mouthCenterC, result);
  return points;
}

// The registry gets the addresses of the caller's objects, so the script's findings arrive there
// without copying. Three null pointers end the loan; the flag must be the same both times, as the
// slots of the other kind are not touched.
void ImageQuality::lend(bool fullFrontalA, const Lent& lentA) {
  if (fullFrontalA) {
    dataM->setFullFrontalImageQualityChecksAppliedBitString(lentA.applied);
    dataM->setFullFrontalImageQualityChecksPassedBitString(lentA.passed);
    dataM->setFullFrontalImageQualityCheckLogData(lentA.log);
  } else {
    dataM->setTokenImageQualityChecksAppliedBitString(lentA.applied);
    dataM->setTokenImageQualityChecksPassedBitString(lentA.passed);
    dataM->setTokenImageQualityCheckLogData(lentA.log);
  }
}

// Overwrites the contents of the registered object instead of registering the caller's, so the
// caller's points need not outlive the run. The entry must already exist in the registry.
void ImageQuality::giveThePoints(const wtimg::FacialFeaturePoints& pointsA) {
  wtimg::FacialFeaturePoints* registered = dataM->getFacialFeaturePointsById(ffpIdC);
  *registered = pointsA;
}

// pointsA may be null only if no step gives the points. A step that throws ends the run: later
// steps are skipped and resultA keeps its old value, while the lent objects may already have been
// written to.
void ImageQuality::run(const wtimg::Image* imageA, bool fullFrontalA, const Lent& lentA,
                       const wtimg::FacialFeaturePoints* pointsA, const std::vector<Step>& stepsA,
                       kqegm::VultanQcheckResult& resultA) {
  // If this throws, nothing has been lent yet and there is no loan to withdraw.
  dataM->addImage(inputImageIdC, imageA, nullptr, nullptr, 0, 0);
  lend(fullFrontalA, lentA);
  try {
    for (const Step& step : stepsA) {
      // A null section marks the step that writes the points. Having it in the list lets each
      // check decide whether the points go in before or between its sections.
      if (step.section == nullptr)
        giveThePoints(*pointsA);
      else
        engineM->executeTag(step.section, true);
    }
    // Without a current result the caller's stays as it is.
    if (const kqegm::VultanQcheckResult* current = dataM->getVultanQcheckResult()) resultA = *current;
  } catch (...) {
    // Without this the registry would keep addresses of an image and result objects that the
    // caller may free. The bare throw keeps the exception's type, by which the calling methods
    // choose their message.
    dataM->unregisterImage(inputImageIdC);
    lend(fullFrontalA, {nullptr, nullptr, nullptr});
    throw;
  }
  dataM->unregisterImage(inputImageIdC);
  lend(fullFrontalA, {nullptr, nullptr, nullptr});
}

// Runs the named section once the points are in place. typeA only selects the result slots: full
// frontal for fullFrontalC, token for every other value. Enroll exceptions are reworded here,
// whereas checkedRun lets them through.
void ImageQuality::performChecks(const std::string& sectionA, const wtimg::Image* imageA,
                                 const wtimg::FacialFeaturePoints& pointsA, kqiso::ImageType typeA,
                                 kqegm::ImageQualityCheckBitString& appliedA, kqegm::ImageQualityCheckBitString& passedA,
                                 kqegm::ImageQualityCheckLogData& logA, kqegm::VultanQcheckResult& resultA) {
  if (imageA == nullptr) kqxcp::throwError("Input image pointer is null.", nullptr);
  try {
    run(imageA, typeA == kqiso::fullFrontalC, {&appliedA, &passedA, &logA}, &pointsA,
        {givePointsC, Step{sectionA.c_str()}}, resultA);
  } catch (const kqxcp::EnrollException& e) {
    kqxcp::throwError(std::string("Kq enroll exception caught:") + (e.getMessage() ? e.getMessage() : ""), nullptr);
  } catch (const kqxcp::Exception& e) {
    kqxcp::throwError(std::string("Kqxcp caught:") + (e.getMessage() ? e.getMessage() : ""), nullptr);
  } catch (...) {
    kqxcp::throwError("Unknown exception caught.", nullptr);
  }
}

// operationA names the check in error texts, so the overloads of one check report the same name. A
// null image is refused with nullTextA before the registry is touched.
void ImageQuality::checkedRun(const char* operationA, const char* nullTextA, const wtimg::Image* imageA,
                              bool fullFrontalA, const Lent& lentA, const wtimg::FacialFeaturePoints* pointsA,
                              const std::vector<Step>& stepsA, kqegm::VultanQcheckResult& resultA) {
  // Named as callers and logs know it: the operation this run serves.
  const std::string function = std::string("kqfrc::ImageQuality::") + operationA;
  const kqxcp::ErrorOrigin origin{.function = function.c_str()};
  if (imageA == nullptr) kqxcp::throwError(nullTextA, revisionC, origin);
  const std::string prefix = std::string("\n ImageQuality::") + operationA + "(...) : ";
  try {
    run(imageA, fullFrontalA, lentA, pointsA, stepsA, resultA);
  } catch (const kqxcp::EnrollException&) {
    // Enroll exceptions leave unchanged, so callers can still catch them by type. Handlers are
    // tried in order, so this one has to stay ahead of the more general ones.
    throw;
  } catch (const kqxcp::Exception& e) {
    kqxcp::throwError(prefix + (e.getMessage() ? e.getMessage() : ""), revisionC, origin);
  } catch (...) {
    kqxcp::throwError(prefix + "\n\nunknown exception caught!\n", revisionC, origin);
  }
}

// No points are given, so the measuring section finds the registry's entry as the token section
// left it.
void ImageQuality::isTokenImage(const wtimg::Image* imageA, kqegm::ImageQualityCheckBitString& appliedA,
                                kqegm::ImageQualityCheckBitString& passedA, kqegm::ImageQualityCheckLogData& logA,
                                kqegm::VultanQcheckResult& resultA) {
  checkedRun("isTokenImage", "ImageQuality::isTokenImage( image, ..  ): null pointer passed", imageA, false,
             {&appliedA, &passedA, &logA}, nullptr, {Step{tokenSectionC}, Step{qualityMeasureSectionC}}, resultA);
}

// The points go in after the token section and before the measuring one, so whatever the token
// section does to the entry cannot reach the measurement.
void ImageQuality::isTokenImage(const wtimg::Image* imageA, const wtimg::FacialFeaturePoints& pointsA,
                                kqegm::ImageQualityCheckBitString& appliedA, kqegm::ImageQualityCheckBitString& passedA,
                                kqegm::ImageQualityCheckLogData& logA, kqegm::VultanQcheckResult& resultA) {
  checkedRun("isTokenImage", "ImageQuality::isTokenImage( image, ..  ): null pointer passed", imageA, false,
             {&appliedA, &passedA, &logA}, &pointsA, {Step{tokenSectionC}, givePointsC, Step{qualityMeasureSectionC}},
             resultA);
}

// Without points both eye searches run, the fast one first, before the section that judges the
// image. Nothing here looks at the outcome of the first search to skip the second.
void ImageQuality::isPotentialTokenImage(const wtimg::Image* imageA, kqegm::ImageQualityCheckBitString& appliedA,
                                         kqegm::ImageQualityCheckBitString& passedA,
                                         kqegm::ImageQualityCheckLogData& logA, kqegm::VultanQcheckResult& resultA) {
  checkedRun("isPotentialTokenImage", "ImageQuality::isPotentialTokenImage( image, ..  ): null pointer passed", imageA,
             false, {&appliedA, &passedA, &logA}, nullptr,
             {Step{findEyesFastSectionC}, Step{findEyesAdvancedSectionC}, Step{potentialTokenSectionC}}, resultA);
}

// The given points and the measuring section take the place of the two eye searches. The points
// must come first, as the measurement is made with them.
void ImageQuality::isPotentialTokenImage(const wtimg::Image* imageA, const wtimg::FacialFeaturePoints& pointsA,
                                         kqegm::ImageQualityCheckBitString& appliedA,
                                         kqegm::ImageQualityCheckBitString& passedA,
                                         kqegm::ImageQualityCheckLogData& logA, kqegm::VultanQcheckResult& resultA) {
  checkedRun("isPotentialTokenImage", "ImageQuality::isPotentialTokenImage( image, ffp, ..  ): null pointer passed",
             imageA, false, {&appliedA, &passedA, &logA}, &pointsA,
             {givePointsC, Step{qualityMeasureSectionC}, Step{potentialTokenSectionC}}, resultA);
}

// Same steps as the potential token check without points, except for the last section and the use
// of the full frontal slots.
void ImageQuality::isFullFrontalImage(const wtimg::Image* imageA, kqegm::ImageQualityCheckBitString& appliedA,
                                      kqegm::ImageQualityCheckBitString& passedA, kqegm::ImageQualityCheckLogData& logA,
                                      kqegm::VultanQcheckResult& resultA) {
  checkedRun("isFullFrontalImage", "ImageQuality::isFullFrontalImage( image, ..  ): null pointer passed", imageA, true,
             {&appliedA, &passedA, &logA}, nullptr,
             {Step{findEyesFastSectionC}, Step{findEyesAdvancedSectionC}, Step{fullFrontalSectionC}}, resultA);
}

// The caller's points are used as they are; a missing mouth centre is not filled in, unlike in
// isPotentialFullFrontalImage.
void ImageQuality::isFullFrontalImage(const wtimg::Image* imageA, const wtimg::FacialFeaturePoints& pointsA,
                                      kqegm::ImageQualityCheckBitString& appliedA,
                                      kqegm::ImageQualityCheckBitString& passedA, kqegm::ImageQualityCheckLogData& logA,
                                      kqegm::VultanQcheckResult& resultA) {
  checkedRun("isFullFrontalImage", "ImageQuality::isFullFrontalImage( image, ffp, ..  ): null pointer passed", imageA,
             true, {&appliedA, &passedA, &logA}, &pointsA,
             {givePointsC, Step{qualityMeasureSectionC}, Step{fullFrontalSectionC}}, resultA);
}

// Differs from isFullFrontalImage without points only in the last section and the names in its
// error texts.
void ImageQuality::isPotentialFullFrontalImage(const wtimg::Image* imageA, kqegm::ImageQualityCheckBitString& appliedA,
                                               kqegm::ImageQualityCheckBitString& passedA,
                                               kqegm::ImageQualityCheckLogData& logA,
                                               kqegm::VultanQcheckResult& resultA) {
  checkedRun("isPotentialFullFrontalImage",
             "ImageQuality::isPotentialFullFrontalImage( image, ..  ): null pointer passed", imageA, true,
             {&appliedA, &passedA, &logA}, nullptr,
             {Step{findEyesFastSectionC}, Step{findEyesAdvancedSectionC}, Step{potentialFullFrontalSectionC}}, resultA);
}

// The one check here that completes the mouth centre before it hands the points on.
void ImageQuality::isPotentialFullFrontalImage(const wtimg::Image* imageA, const wtimg::FacialFeaturePoints& pointsA,
                                               kqegm::ImageQualityCheckBitString& appliedA,
                                               kqegm::ImageQualityCheckBitString& passedA,
                                               kqegm::ImageQualityCheckLogData& logA,
                                               kqegm::VultanQcheckResult& resultA) {
  const char* nullText = "ImageQuality::isPotentialFullFrontalImage( image, ffp, ..  ): null pointer passed";
  // Refuses a null image before any work is done on the points; checkedRun would do so only
  // afterwards.
  if (imageA == nullptr) kqxcp::throwError(nullText, revisionC);
  // A local copy that lives until checkedRun has returned, so its address can be passed on and the
  // caller's points stay unchanged.
  const wtimg::FacialFeaturePoints completed = withMouthCompleted(pointsA);
  checkedRun("isPotentialFullFrontalImage", nullText, imageA, true, {&appliedA, &passedA, &logA}, &completed,
             {givePointsC, Step{qualityMeasureSectionC}, Step{potentialFullFrontalSectionC}}, resultA);
}

}  // namespace kqfrc
