// Template creation of the multibiometric template generator: one sample,
// a list of samples (one after another or by best shot), export and finger
// template conversion.
#include "framework/MultibiometricTemplateGenerator.h"

#include "FrameworkError.h"
#include "enrol/EnrolmentBackends.h"
#include "enrol/EnrolmentTexts.h"

#include "CvaImage/Geometry.h"
#include "CvaImage/Image.h"
#include "core/Exception.h"
#include "framework/BioDescriptorList.h"
#include "EGM/ImageQualityCheckBitString.h"
#include "EGM/ImageQualityCheckLogData.h"
#include "EGM/ImageQualityCheckResult.h"
#include "EGM/VultanQcheckResult.h"
#include "framework/FaceDescriptor.h"
#include "framework/FingerprintDescriptor.h"
#include "framework/FingerprintLocator.h"
#include "framework/IdRecordImp.h"
#include "framework/IrisDescriptor.h"
#include "framework/TemplateImp.h"
#include "iris/IrisQcheckResult.h"

#include "framework/ModalityRules.h"

#include <algorithm>
#include <limits>
#include <map>
#include <source_location>
#include <utility>

namespace {
// Turns face, fingerprint and iris samples into templates inside an id record, with an empty text
// standing for success. createTemplate checks the sample, gives it a fresh quality result and
// hands it to the path of its modality, which runs locator, descriptor and generator and writes
// landmarks, images and quality back into the caller's input record. createTemplateEx feeds a list
// through that path one by one, sends it to the parallel fingerprint routine, or groups it so that
// the best sample of each group wins. All paths share the locators and generators, which must have
// been set up before. Export and finger conversion go straight to a generator and throw on failure
// instead of returning a text.
[[maybe_unused]] constexpr const char* revisionC = "%version: 1 %";
constexpr wtimg::Landmark::Type irisLandmarkTypeC = 2049;
// "Invalid Input Parameter" of the flat C interface's error table.
constexpr int invalidInputCodeC = 1;

// An empty mismatch text means the instance fits iris, so this test and the message built below
// follow one rule and cannot disagree.
bool isIrisInstance(wtidy::Instance instanceA) { return wtidy::instanceMismatchText(wtidy::iris, instanceA).empty(); }

std::string invalidIrisInstanceText(wtidy::Instance instanceA) {
  return wtidy::instanceMismatchText(wtidy::iris, instanceA);
}

// The profiles that both iris paths accept; any other value makes them return the
// unsupported-profile text.
bool isIrisProfile(wtcva::QualityProfile profileA) {
  return profileA == wtcva::qualityProfileNoChecks || profileA == wtcva::qualityProfileMinChecks ||
         profileA == wtcva::qualityProfileBestPracticeChecks || profileA == wtcva::qualityProfileIrisDefaultChecks;
}

// One iris landmark at the head of the eye geometry of the quality result.
wtimg::LandmarkList* newIrisLandmarks(const wtcva::IrisDescriptor& descriptorA) {
  // The list is made even without a quality result, so the caller gets an empty list and never
  // null.
  auto landmarks = std::make_unique<wtimg::LandmarkList>();
  if (const kqegm::IrisQcheckResult* result = descriptorA.irisQcheckResult()) {
    const HalvekEye& eye = *result->eyeInfo();
    landmarks->push_back(
        wtimg::Landmark(irisLandmarkTypeC, wtimg::Point2DT<int>(eye.irisX, eye.irisY), eye.irisRadius));
  }
  // Ownership passes to the caller, which stores the raw pointer in its input record.
  return landmarks.release();
}

// A range test, so it depends on the order of the enumerators: whatever lies between the right
// thumb and the plain left thumb counts as one finger.
bool isSingleFinger(wtidy::Instance instanceA) {
  return instanceA >= wtidy::fingerRightThumb && instanceA <= wtidy::fingerPlainLeftThumb;
}

// A slap given as one finger would make templates of a whole hand under one
// finger's name; the slap segmentation tells the two apart.
void requireOneFinger(wtcva::FingerprintLocatorBackend& locatorA, const wtimg::Image& imageA,
                      wtidy::Instance instanceA) {
  // A count of 0 or 1 passes, so an image in which nothing was separated is left to the locator. A
  // count of 4 throws, and createTemplate turns that into its returned text.
  const int fingers = locatorA.fingersSideBySide(imageA);
  if (fingers <= 1) return;
  kqxcp::throwCodedError("The image holds " + std::to_string(fingers) +
                             " fingerprints side by side (a slap), but the descriptor names one finger (" +
                             wtidy::Types::instance2Text(instanceA) +
                             "): segment the slap into single fingers first (cvbFingerprintSegmentorSegment).",
                         revisionC, invalidInputCodeC);
}

}  // namespace

namespace wtcva {

// An empty text means there is no objection, which covers three cases: a modality other than the
// three, a modality whose locator is ready, and a generator with no locator at all. With only the
// iris locator set up, a face sample gets a text that names iris as the initialised modality.
std::string MultibiometricTemplateGenerator::modalityMismatchText(wtidy::Modality modalityA) const {
  if (modalityA != wtidy::face && modalityA != wtidy::fingerprint && modalityA != wtidy::iris) return "";
  // Readiness is judged by the locators alone; a missing template generator is reported later, on
  // the path of the modality. For fingerprints the first locator of the pool stands for all.
  const std::pair<wtidy::Modality, bool> locators[] = {
      {wtidy::face, eyeLocatorPtrM != nullptr},
      {wtidy::fingerprint, !fingerprintLocatorsM.empty() && fingerprintLocatorsM.front() != nullptr},
      {wtidy::iris, irisLocatorPtrM != nullptr}};
  std::string initialised;
  for (const auto& [modality, ready] : locators) {
    if (!ready) continue;
    // Leaves at once when the wanted modality is ready, so the collected list can only name other
    // modalities.
    if (modality == modalityA) return "";
    initialised += (initialised.empty() ? "" : ", ") + wtidy::Types::modality2Text(modality);
  }
  // A generator set up for nothing reports what it lacks on the modality's own path.
  if (initialised.empty()) return "";
  return "The image descriptor's modality " + wtidy::Types::modality2Text(modalityA) +
         " is not the template creator's: it was initialised for " + initialised + ".";
}

// The order of the checks decides which text a sample with several problems gets: image size or
// absence first, then modality, then instance. Only the modality and instance refusals set
// errorCodeM here. A missing image returns without touching qualityResultPtrM, while the other
// exits leave a new quality result there.
std::string MultibiometricTemplateGenerator::createTemplate(MBTG_InputStruct& inputA, wtidy::IdRecordImp& recordA) {
  if (inputA.imagePtrM != nullptr) {
    const int minimum = minImageSizeM;
    // The cast makes this a signed comparison whatever type width() returns. The minimum itself is
    // accepted: with a minimum of 100, a width of 99 is refused and 100 goes on. The limit applies
    // to every modality.
    if (static_cast<long long>(inputA.imagePtrM->width()) < minimum) {
      inputA.qualityResultPtrM = new QualityResultStruct();
      return "Input Image to small, width = " + std::to_string(inputA.imagePtrM->width()) +
             " (min:" + std::to_string(minimum);
    }
    if (static_cast<long long>(inputA.imagePtrM->height()) < minimum) {
      inputA.qualityResultPtrM = new QualityResultStruct();
      return "Input Image to small, height = " + std::to_string(inputA.imagePtrM->height()) +
             " (min:" + std::to_string(minimum);
    }
  } else if (inputA.standardAuxDataPtrM == nullptr || inputA.modalityM != wtidy::fingerprint) {
    // Only a fingerprint may stand in as standard template data.
    return "Input Image missing";
  }
  // This check and the next one stand before the try block, so an exception thrown inside them
  // reaches the caller instead of becoming a text.
  if (const std::string mismatch = modalityMismatchText(inputA.modalityM); !mismatch.empty()) {
    inputA.qualityResultPtrM = new QualityResultStruct();
    inputA.errorCodeM = invalidInputCodeC;
    return mismatch;
  }
  if (const std::string wrong = wtidy::instanceMismatchText(inputA.modalityM, inputA.instanceM); !wrong.empty()) {
    inputA.qualityResultPtrM = new QualityResultStruct();
    inputA.errorCodeM = invalidInputCodeC;
    return wrong;
  }
  // From here on an exception becomes a returned text. The record is not rolled back, so templates
  // written before the throw stay in it.
  try {
    // Allocated before the dispatch because the paths below dereference the pointer without
    // testing it.
    inputA.qualityResultPtrM = new QualityResultStruct();
    switch (inputA.modalityM) {
      case wtidy::face:
        return createFaceTemplate(inputA, recordA);
      case wtidy::fingerprint:
        return createFingerprintTemplate(inputA, recordA);
      case wtidy::iris:
        return createIrisTemplate(inputA, recordA);
      // Reached by modalities that modalityMismatchText let through with an empty text, so that
      // they are named here as not implemented.
      default:
        return "Template Generation for modality '" + wtidy::Types::modality2Text(inputA.modalityM) +
               "' is not implemented .";
    }
  } catch (const kqxcp::Exception& caught) {
    return "kqxcp::Exception caught" + exceptionText(caught);
  } catch (...) {
    return "unknown exception caught";
  }
}

namespace {

// The face by the sample's manual eye positions, or found by the locator.
void locateFace(EyeLocatorBackend& locatorA, MBTG_InputStruct& inputA, BioDescriptorList& listA) {
  // Manual landmarks replace the search, but only the two eye centres are taken from them; other
  // points in the list are not read. Both branches fill the same list, so the caller need not know
  // which one ran.
  if (inputA.manualLandmarksPtrM != nullptr) {
    wtimg::FacialFeaturePoints eyes;
    eyes.setPoint(wtimg::FacialFeaturePoints::rightEyeCenterC,
                  inputA.manualLandmarksPtrM->landmark(wtimg::Landmark::rightEyeCenterC).position());
    eyes.setPoint(wtimg::FacialFeaturePoints::leftEyeCenterC,
                  inputA.manualLandmarksPtrM->landmark(wtimg::Landmark::leftEyeCenterC).position());
    locatorA.predefineEyes(*inputA.imagePtrM, eyes, listA, inputA.qualityProfileM, inputA.enableLandmarkModificationM);
  } else {
    locatorA.locateEyes(*inputA.imagePtrM, listA, inputA.qualityProfileM);
  }
}

// Copies the descriptor's quality check report into the quality result; an
// empty text when it did.
std::string addFaceQualityReport(EnrolmentBackends& backendsA, FaceDescriptor& descriptorA,
                                 const kqegm::VultanQcheckResult& valuesA, QualityResultStruct& qualityA) {
  // All three parts are needed because each is dereferenced below. createFaceTemplate returns this
  // text as a failure before any overall verdict is set.
  if (descriptorA.imageQualityCheckAppliedBitString() == nullptr ||
      descriptorA.imageQualityCheckPassedBitString() == nullptr || descriptorA.imageQualityCheckLogData() == nullptr)
    return "face descriptor without quality check results";
  // The report holds copies of its own, so the descriptor keeps its originals for the template
  // creation that follows.
  ImageQualityCheckResult report;
  report.appliedM = std::make_unique<kqegm::ImageQualityCheckBitString>(*descriptorA.imageQualityCheckAppliedBitString());
  report.passedM = std::make_unique<kqegm::ImageQualityCheckBitString>(*descriptorA.imageQualityCheckPassedBitString());
  report.logDataM = std::make_unique<kqegm::ImageQualityCheckLogData>(*descriptorA.imageQualityCheckLogData());
  report.qualityResultM = std::make_unique<kqegm::VultanQcheckResult>(valuesA);
  backendsA.addFaceQualityResults(qualityA, report);
  return "";
}

// Why a check the NuvxB verdict needs has no measurement.
std::string notMeasuredText(QualityCheckType typeA) {
  if (typeA == qualityCheckTypeNuvxFaceness)
    return "not measured: the facelikeness metric needs trained data of the face-quality library, which is not "
           "available";
  return "not measured: the profile's checks did not apply it";
}

// The overall verdict: for the NuvxB profile the mean of its checks (and the
// detection confidence) when all passed, otherwise the measured face values.
// A check the NuvxB verdict needs but nothing measured is recorded as failed,
// value 0, with the reason as its raw measurement's name, so that a failed
// verdict always names a failed check.
void setOverallFaceQuality(QualityResultStruct& qualityA, QualityProfile profileA,
                           const kqegm::VultanQcheckResult& valuesA) {
  // Every listed check counts in the mean, and so does the detection confidence if it was applied.
  // Values of 0.9, 0.8 and 0.7 with a confidence of 0.6 give 3.0 / 4 = 0.75; without the
  // confidence they give 2.4 / 3 = 0.8. One failed check sets the overall quality to 0 whatever
  // the others reached.
  if (profileA == qualityProfileNuvxB) {
    const QualityCheckType checks[] = {qualityCheckTypeExposure, qualityCheckTypeNuvxFaceness,
                                       qualityCheckTypeResolution};
    bool passed = true;
    float sum = 0.0f;
    int counted = 0;
    for (QualityCheckType type : checks) {
      // Must come before the verdict is read below, so that the lookup finds an entry for a check
      // nobody measured. The entry has value 0 and is failed, which also fails the whole sample.
      if (!qualityA.isApplied(type)) {
        qualityA.addQualityResult(type, false, 0.0f);
        qualityA.addRawQualityData(type, notMeasuredText(type), 0.0f);
      }
      passed = passed && qualityA.getQualityResult(type).passedM;
      if (qualityA.isApplied(type)) sum += qualityA.getQualityResult(type).valueM;
      ++counted;
    }
    if (qualityA.isApplied(qualityCheckTypeFaceDetectionConfidence)) {
      passed = passed && qualityA.getQualityResult(qualityCheckTypeFaceDetectionConfidence).passedM;
      sum += qualityA.getQualityResult(qualityCheckTypeFaceDetectionConfidence).valueM;
      ++counted;
    }
    // Failed checks outside the list above count too, so a check that is not part of the mean can
    // still fail the sample.
    passed = passed && qualityA.failedChecksM.empty();
    qualityA.overallPassedM = passed;
    qualityA.overallQualityM = passed ? sum / float(counted) : 0.0f;
  } else {
    // Scales the measured quality down by ten, so a measured 8 becomes 0.8. The value is kept even
    // when the verdict below is a failure, unlike in the other branch.
    qualityA.overallQualityM = valuesA.quality() / 10.0f;
    // A portrait check of the profile that failed fails the sample, whatever the measured face values say.
    qualityA.overallPassedM = valuesA.errorCode() == 0 && qualityA.failedChecksM.empty();
  }
}

// The requested face templates into the record, and the ILM data the sample asked for.
void createFaceTemplates(FaceGeneratorBackend& generatorA, FaceDescriptor& descriptorA, MBTG_InputStruct& inputA,
                         wtidy::IdRecordImp& recordA) {
  // Without a list from the sample, the algorithms the generator was set up with are used. The
  // creation type goes into the map in both cases.
  const wtidy::AlgorithmMap requested =
      inputA.algorithmsPtrM != nullptr
          ? wtidy::Types::algorithmVector2Map(inputA.algorithmsPtrM, inputA.numberOfAlgorithmsM,
                                              inputA.templateCreationTypeM)
          : wtidy::Types::createDefaultAlgorithmMap(generatorA.algorithmMap(), inputA.templateCreationTypeM);
  // Set for each sample, to false as well as to true, because the generator is shared and would
  // otherwise keep the setting of the sample before. It has to precede the creation call, whose
  // results are read from the descriptor afterwards.
  generatorA.enableSireIlmImageCreation(inputA.ilmDataCreationM);
  generatorA.createFaceTemplate(descriptorA, recordA, requested);
  if (inputA.ilmDataCreationM) {
    // Both results are handed to the holder of the input record as raw pointers. The image is null
    // when the descriptor carries none, so a reader must test it even if ILM data was requested.
    inputA.ilmLandmarksPtrM = new wtimg::LandmarkList(descriptorA.ilmLandmarkVec());
    inputA.ilmImagePtrM = descriptorA.sireIlmImage() != nullptr ? descriptorA.sireIlmImage()->copy() : nullptr;
  }
}

}  // namespace

// Runs in the order locate, report landmarks, judge quality, create templates. Each step leaves
// its results in the input record, so a sample that fails late still shows what was found before.
std::string MultibiometricTemplateGenerator::createFaceTemplate(MBTG_InputStruct& inputA, wtidy::IdRecordImp& recordA) {
  if (!eyeLocatorPtrM) return "Eye locator is not initialized.";
  BioDescriptorList list;
  locateFace(*eyeLocatorPtrM, inputA, list);
  // Only the first face of the list is used. The size is tested first, so an empty list gives null
  // and the same text as an invalid descriptor.
  FaceDescriptor* descriptor = list.size() > 0 ? list.getFaceDescriptor(0) : nullptr;
  if (descriptor == nullptr || !descriptor->isValid()) return "Could not find a face.";
  // The pointer must be null or own a heap object when it arrives here, since a list from an
  // earlier run is freed.
  delete inputA.foundLandmarksPtrM;
  // Cleared before the allocation, so that a throw from it leaves null behind and not a pointer to
  // freed memory.
  inputA.foundLandmarksPtrM = nullptr;
  inputA.foundLandmarksPtrM = new wtimg::LandmarkList(*descriptor->facialFeaturePoints());

  QualityResultStruct& quality = *inputA.qualityResultPtrM;
  const QualityProfile profile = inputA.qualityProfileM;
  // A range test that relies on the order of the profile enumerators. It comes after the landmarks
  // are stored, so an unsupported profile still returns those.
  if (profile < qualityProfileNoChecks || profile > qualityProfileNuvxB) return unsupportedProfileText(profile);
  const kqegm::VultanQcheckResult* measured = descriptor->vultanQcheckResult();
  // A default result stands in when the descriptor has no measurement, which lets the verdict code
  // below read the values without a null test.
  const kqegm::VultanQcheckResult values = measured != nullptr ? *measured : kqegm::VultanQcheckResult();
  // With the no-checks profile only this report is skipped; the overall quality and verdict are
  // still set from the measured values.
  if (profile != qualityProfileNoChecks) {
    const std::string failed = addFaceQualityReport(*backendsM, *descriptor, values, quality);
    if (!failed.empty()) return failed;
  }
  setOverallFaceQuality(quality, profile, values);
  descriptor->setSampleId(inputA.sampleIdM);
  // Leaves before the generator is tested, so locating and quality checking work on a creator that
  // has no face generator.
  if (inputA.templateCreationTypeM == TemplateCreationTypeLocateOnly) return "";
  if (!faceTemplateGeneratorPtrM) return "Face template creator is not initialized";
  createFaceTemplates(*faceTemplateGeneratorPtrM, *descriptor, inputA, recordA);
  // The image is copied because the descriptor belongs to the local list and ends with this
  // method. The old image is freed first and the pointer cleared, so it stays null if the
  // descriptor has no quality image.
  if (profile != qualityProfileNoChecks) {
    delete quality.qualityImageM;
    quality.qualityImageM = nullptr;
    if (const wtimg::Image* image = descriptor->qualityImage(); image != nullptr)
      quality.qualityImageM = image->deepCopy();  // every image kind here is 8-bit
  }
  return "";
}

// Gives back a descriptor that belongs to the list, so it may be used only while the list lives.
// With an image the descriptor comes from the locator; without one an empty descriptor is made to
// carry the standard template data.
FingerprintDescriptor* MultibiometricTemplateGenerator::locateFingerprint(MBTG_InputStruct& inputA,
                                                                         BioDescriptorList& listA) {
  FingerprintDescriptor* descriptor = nullptr;
  if (inputA.imagePtrM != nullptr) {
    // Checked here, while the caller's signed value is still at hand.
    if (!FingerprintLocator::usableResolution(inputA.dpiM))
      kqxcp::throwCodedError(FingerprintLocator::unusableResolutionText(inputA.dpiM), revisionC, 1u);
    wtimg::Image& image = *inputA.imagePtrM;
    // Changes the caller's image in place: the sample's dpi replaces whatever resolution the image
    // had. The casts to unsigned rely on the check above, which has already refused unusable
    // signed values.
    image.setUnitResolution(wtimg::unitPerInch);
    image.setXResolution(static_cast<unsigned>(inputA.dpiM));
    image.setYResolution(static_cast<unsigned>(inputA.dpiM));
    // Asked before locating, and only for single fingers, so instances that name several fingers
    // may hold several prints.
    if (isSingleFinger(inputA.instanceM)) requireOneFinger(*fingerprintLocatorsM.front(), image, inputA.instanceM);
    fingerprintLocatorsM.front()->locateFingerprints(image, listA, inputA.youthFlagM, inputA.qualityProfileM);
    descriptor = listA.getFingerprintDescriptor(0);
  } else {
    // No locator runs here, so the descriptor is marked valid by hand. The pointer is taken before
    // release() hands the object to the list.
    auto made = std::make_unique<FingerprintDescriptor>();
    made->setValid(true);
    descriptor = made.get();
    listA.append(made.release());
  }
  descriptor->setSampleId(inputA.sampleIdM);
  wtidy::Instance instance = inputA.instanceM;
  // Plain thumbs are filed under the ordinary thumb instances, so a template made from a plain
  // right thumb has to be looked up as the right thumb. The input record keeps the instance it
  // came with.
  if (instance == wtidy::fingerPlainRightThumb) instance = wtidy::fingerRightThumb;
  if (instance == wtidy::fingerPlainLeftThumb) instance = wtidy::fingerLeftThumb;
  descriptor->setInstance(instance);
  descriptor->setImpressionType(inputA.impressionTypeM);
  descriptor->setRotationAngle(inputA.rotationAngleM,
                               static_cast<FingerPalmAngleConfidence>(inputA.rotationAngleConfidenceM));
  descriptor->setRotationTolerance(inputA.rotationToleranceM);
  descriptor->setMaxMinutiaCount(inputA.maxMinutiaCountM);
  // Both kinds of auxiliary data are optional. The standard data is what allows a sample without
  // an image, and it is also passed on when there is one.
  if (inputA.rqmAuxDataPtrM != nullptr) descriptor->setRqmAuxData(*inputA.rqmAuxDataPtrM);
  if (inputA.standardAuxDataPtrM != nullptr) descriptor->setStandardAuxData(*inputA.standardAuxDataPtrM);
  return descriptor;
}

// The locator is tested before it is used and the generator only after locating, so an unusable
// resolution or a slap is reported ahead of a missing generator.
std::string MultibiometricTemplateGenerator::createFingerprintTemplate(MBTG_InputStruct& inputA,
                                                                       wtidy::IdRecordImp& recordA) {
  if (fingerprintLocatorsM.empty() || !fingerprintLocatorsM.front()) return "Fingerprint locator is not initialized.";
  BioDescriptorList list;
  FingerprintDescriptor* descriptor = locateFingerprint(inputA, list);
  if (fingerprintTemplateGeneratorsM.empty() || !fingerprintTemplateGeneratorsM.front())
    return "Fingerprint template creator is not initialized.";
  FingerprintGeneratorBackend& generator = *fingerprintTemplateGeneratorsM.front();
  // The sample's own algorithm list wins; otherwise the algorithms of the first generator in the
  // pool are used.
  const wtidy::AlgorithmMap requested =
      inputA.algorithmsPtrM != nullptr
          ? wtidy::Types::algorithmVector2Map(inputA.algorithmsPtrM, inputA.numberOfAlgorithmsM,
                                              inputA.templateCreationTypeM)
          : wtidy::Types::createDefaultAlgorithmMap(generator.algorithmMap(), inputA.templateCreationTypeM);
  generator.createTemplate(*descriptor, recordA, requested);
  // Without an image there is nothing to judge, so the quality profile is not even looked at.
  if (inputA.imagePtrM == nullptr) return "";
  // The profile is examined after the template is in the record, so the unsupported-profile text
  // can come back together with a finished template.
  switch (inputA.qualityProfileM) {
    case qualityProfileNoChecks:
      return "";
    case qualityProfileMinChecks:
    case qualityProfileBestPracticeChecks:
    case qualityProfileAllChecks:
    case qualityProfileFingerChecksA:
      backendsM->addFingerQualityResults(*inputA.qualityResultPtrM, descriptor, inputA.qualityProfileM);
      return "";
    default:
      return unsupportedProfileText(inputA.qualityProfileM);
  }
}

// The new image is a copy because the descriptor dies with its list. The input record owns its ISO
// image and frees it in its destructor, so the old one is deleted before the pointer is replaced.
void MultibiometricTemplateGenerator::addIrisLandmarkAndImage(MBTG_InputStruct& inputA,
                                                              const IrisDescriptor& descriptorA) {
  inputA.foundLandmarksPtrM = newIrisLandmarks(descriptorA);
  delete inputA.irisIsoImagePtrM;
  inputA.irisIsoImagePtrM = nullptr;
  if (descriptorA.isoOutputImage() != nullptr) inputA.irisIsoImagePtrM = descriptorA.isoOutputImage()->copy();
}

// Needs a sample with an image, which createTemplate guarantees for iris. The template is written
// before the profile is tested, so an unsupported profile returns its text with the record already
// filled.
std::string MultibiometricTemplateGenerator::createIrisTemplate(MBTG_InputStruct& inputA,
                                                                wtidy::IdRecordImp& recordA) {
  if (!isIrisInstance(inputA.instanceM)) return invalidIrisInstanceText(inputA.instanceM);
  if (!irisLocatorPtrM) return "Iris locator is not initialized.";
  BioDescriptorList list;
  // True for every type but pure gallery, so a sample for both uses is located as a probe and
  // converted further down.
  const bool probe = inputA.templateCreationTypeM != TemplateCreationTypeGallery;
  irisLocatorPtrM->locateIris(*inputA.imagePtrM, inputA.instanceM, list, inputA.irisIsoImageTypeM, probe);
  IrisDescriptor& descriptor = *list.getIrisDescriptor(0);
  // The id has to be set before the template is created, because the lookup below searches the
  // record by this same id.
  descriptor.setSampleId(inputA.sampleIdM);
  if (inputA.templateCreationTypeM != TemplateCreationTypeLocateOnly) {
    if (!irisTemplateGeneratorPtrM) return "Iris template creator is not initialized.";
    irisTemplateGeneratorPtrM->createTemplate(descriptor, recordA);
    // The locator makes the probe code; a record for both uses also gets
    // its gallery part from it, as a record converted to gallery and probe.
    if (inputA.templateCreationTypeM == TemplateCreationTypeGalleryAndProbe) {
      // The key repeats the instance and sample id given to the locator and descriptor. If nothing
      // is stored under it, the conversion is skipped without an error.
      wtidy::TemplateImp* made =
          recordA.getTemplateByKey(wtidy::TemplateKey(wtidy::iris, inputA.instanceM, inputA.sampleIdM));
      if (made != nullptr) made->convertToGalleryAndProbe();
    }
  }
  if (!isIrisProfile(inputA.qualityProfileM)) return unsupportedProfileText(inputA.qualityProfileM);
  backendsM->addIrisQualityResults(*inputA.qualityResultPtrM, descriptor.irisQcheckResult());
  addIrisLandmarkAndImage(inputA, descriptor);
  return "";
}

// Returns one text per input, in input order, whichever branch runs. Without best shot a failed
// sample does not stop the ones after it.
std::vector<std::string> MultibiometricTemplateGenerator::createTemplateEx(std::vector<MBTG_InputStruct>& inputsA,
                                                                           wtidy::IdRecordImp& recordA,
                                                                           bool bestShotA) {
  // The gate looks at the first sample only, and the refusal is repeated for each input so that
  // the result keeps its length.
  if (bestShotA && !inputsA.empty() && inputsA.front().modalityM != wtidy::iris)
    return std::vector<std::string>(inputsA.size(), "Bestshot analysis only implemented for iris.");
  // The count comes from the latest set-up call. Only fingerprint set-up accepts a value other
  // than 1.
  if (numberOfThreadsM != 1) return createFingerprintTemplatesParallel(inputsA, recordA);
  std::vector<std::string> texts;
  if (!bestShotA) {
    for (MBTG_InputStruct& input : inputsA) texts.push_back(createTemplate(input, recordA));
    return texts;
  }
  // Groups of one modality and instance, in the order they open.
  texts.assign(inputsA.size(), std::string());
  // A vector searched from the front keeps the groups in order of appearance, which a sorted map
  // would not. Samples with the keys A, B, A give the groups {0, 2} and {1}.
  std::vector<std::pair<std::pair<int, int>, std::vector<std::size_t>>> groups;
  for (std::size_t i = 0; i < inputsA.size(); ++i) {
    const std::pair<int, int> key(inputsA[i].modalityM, inputsA[i].instanceM);
    auto found = std::find_if(groups.begin(), groups.end(), [&](const auto& groupA) { return groupA.first == key; });
    if (found == groups.end()) groups.push_back({key, {i}});
    else found->second.push_back(i);
  }
  for (const auto& [key, members] : groups) {
    std::vector<MBTG_InputStruct*> group;
    for (std::size_t index : members) group.push_back(&inputsA[index]);
    // The group gets one text, which is copied to each member's position, so one bad sample marks
    // its whole group as failed.
    const std::string text = createTemplateBestShot(group, recordA);
    for (std::size_t index : members) texts[index] = text;
  }
  return texts;
}

// Two or more iris samples are compared by the iris module in one call. A single iris sample goes
// the general way and so through createTemplate.
std::string MultibiometricTemplateGenerator::createTemplateBestShot(std::vector<MBTG_InputStruct*>& groupA,
                                                                    wtidy::IdRecordImp& recordA) {
  if (groupA.size() >= 2 && groupA.front()->modalityM == wtidy::iris) return selectBestIris(groupA, recordA);
  return selectByOverallQuality(groupA, recordA);
}

// The first sample speaks for the group: its instance, ISO image type and creation type are used
// for all members. Those of the others are not compared with it.
std::string MultibiometricTemplateGenerator::selectBestIris(std::vector<MBTG_InputStruct*>& groupA,
                                                            wtidy::IdRecordImp& recordA) {
  const MBTG_InputStruct& first = *groupA.front();
  if (!isIrisInstance(first.instanceM)) return invalidIrisInstanceText(first.instanceM);
  if (!irisLocatorPtrM) return "Iris locator is not initialized.";
  std::vector<wtimg::Image*> images;
  for (MBTG_InputStruct* input : groupA) {
    // The iris module reads every image of the group.
    if (input->imagePtrM == nullptr) return "Input Image missing";
    images.push_back(input->imagePtrM);
  }
  BioDescriptorList list;
  // Stays at -1 unless the locator chooses an image, and the range test below treats that as a
  // failed analysis.
  int bestIndex = -1;
  // The list is read by image position afterwards, so descriptor i must belong to image i of the
  // group.
  irisLocatorPtrM->locateIrisBestShot(images, first.instanceM, list, first.irisIsoImageTypeM,
                                      first.templateCreationTypeM == TemplateCreationTypeProbe, bestIndex);
  std::string text;
  int errorCode = 0;
  // A failed choice does not return here. The loop below still runs, so that each sample gets code
  // 103 and its own quality result.
  if (bestIndex < 0 || static_cast<std::size_t>(bestIndex) >= groupA.size()) {
    text = "Iris best shot analysis failed.";
    errorCode = 103;
  } else {
    MBTG_InputStruct& best = *groupA[static_cast<std::size_t>(bestIndex)];
    IrisDescriptor& descriptor = *list.getIrisDescriptor(static_cast<unsigned>(bestIndex));
    descriptor.setSampleId(best.sampleIdM);
    // Returns ahead of the loop below, so in this case no sample receives a quality result or
    // landmarks.
    if (!irisTemplateGeneratorPtrM) return "Iris template creator is not initialized.";
    // Data and sizes are cleared together, so the dummy template is made from a descriptor that
    // holds neither probe nor gallery data.
    if (first.templateCreationTypeM == TemplateCreationTypeLocateOnly) {
      descriptor.setProbeData(nullptr);
      descriptor.setProbeDataSize(0);
      descriptor.setGalleryData(nullptr);
      descriptor.setGalleryDataSize(0);
      irisTemplateGeneratorPtrM->createDummyTemplate(descriptor, recordA);
    } else {
      irisTemplateGeneratorPtrM->createTemplate(descriptor, recordA);
    }
    if (descriptor.isoOutputImage() != nullptr) {
      // Only the winning sample gets an ISO image; the others keep what they had.
      delete best.irisIsoImagePtrM;
      best.irisIsoImagePtrM = descriptor.isoOutputImage()->copy();
    }
  }
  // Runs over losers as well as the winner, so a caller can compare the quality of all samples. It
  // stops at the first unsupported profile, and later members are then left without results.
  for (std::size_t i = 0; i < groupA.size(); ++i) {
    MBTG_InputStruct& input = *groupA[i];
    input.errorCodeM = errorCode;
    input.qualityResultPtrM = new QualityResultStruct();
    if (!isIrisProfile(input.qualityProfileM)) return text + unsupportedProfileText(input.qualityProfileM);
    const IrisDescriptor& descriptor = *list.getIrisDescriptor(static_cast<unsigned>(i));
    backendsM->addIrisQualityResults(*input.qualityResultPtrM, descriptor.irisQcheckResult());
    input.foundLandmarksPtrM = newIrisLandmarks(descriptor);
  }
  return text;
}

// Each sample writes into a scratch record, and only the winner's is merged, so the caller's
// record stays untouched if any sample fails. On equal quality the earlier sample wins: 0.6, 0.8,
// 0.8 selects the second.
std::string MultibiometricTemplateGenerator::selectByOverallQuality(std::vector<MBTG_InputStruct*>& groupA,
                                                                    wtidy::IdRecordImp& recordA) {
  std::unique_ptr<wtidy::IdRecordImp> best;
  // Starts at the lowest float, so that a sample with quality 0, as a failed verdict can give, may
  // still be chosen.
  float bestQuality = -std::numeric_limits<float>::max();
  for (MBTG_InputStruct* input : groupA) {
    auto candidate = std::make_unique<wtidy::IdRecordImp>();
    const std::string text = createTemplate(*input, *candidate);
    if (!text.empty()) return text;
    // The pointer needs no test, because an empty text from createTemplate means a quality result
    // was allocated.
    if (input->qualityResultPtrM->overallQualityM > bestQuality) {
      bestQuality = input->qualityResultPtrM->overallQualityM;
      best = std::move(candidate);
    }
  }
  // Empty when the group has no samples; the record is then left as it is and the call still
  // succeeds.
  if (best) recordA.merge(std::move(best));
  return "";
}

// One generator writes the whole template, chosen by the algorithm of its first block, so the
// blocks are expected to share a modality. Every failure found here is thrown with the no-code
// value.
void MultibiometricTemplateGenerator::exportToVersion(const wtidy::TemplateImp& templateA, int versionA,
                                                      KQuint8*& bufferA, int& lengthA) {
  constexpr unsigned code = kqxcp::Exception::noCodeC;
  // Without blocks there is no algorithm to choose a generator by.
  if (templateA.numberOfTemplateBlocks() == 0) kqxcp::throwCodedError("Incoming sample is empty.", revisionC, code);
  // Reading the first map entry is valid only because the block count was tested above.
  const wtidy::Algorithm algorithm = templateA.templateBlockMap().begin()->first;
  const wtidy::Modality modality = wtidy::Types::modalityFromAlgorithm(algorithm);
  switch (modality) {
    case wtidy::face:
      if (!faceTemplateGeneratorPtrM)
        kqxcp::throwCodedError("Face template creation is not initialized", revisionC, code);
      faceTemplateGeneratorPtrM->exportToVersion(templateA, versionA, bufferA, lengthA);
      return;
    case wtidy::fingerprint:
      if (fingerprintTemplateGeneratorsM.empty() || !fingerprintTemplateGeneratorsM.front())
        kqxcp::throwCodedError("Fingerprint template creation is not initialized", revisionC, code);
      fingerprintTemplateGeneratorsM.front()->exportToVersion(templateA, versionA, bufferA, lengthA);
      return;
    case wtidy::iris:
      if (!irisTemplateGeneratorPtrM)
        kqxcp::throwCodedError("Iris template creation is not initialized", revisionC, code);
      irisTemplateGeneratorPtrM->exportToVersion(templateA, versionA, bufferA, lengthA);
      return;
    // Names the algorithm, since that is what could not be mapped to a modality; the default case
    // names the modality instead.
    case wtidy::unknownModality:
      kqxcp::throwCodedError("Unsupported algorithm: " + std::to_string(static_cast<int>(algorithm)), revisionC, code);
    default:
      kqxcp::throwCodedError("Unsupported modality: " + std::to_string(static_cast<int>(modality)), revisionC, code);
  }
}

// Uses the first generator of the pool whatever the thread count is. Record, instance and id are
// passed on unchecked, and the result goes to the caller's stream.
void MultibiometricTemplateGenerator::convertFingerTemplate(wtidy::IdRecordImp* recordA, wtidy::Instance instanceA,
                                                            KQuint128 sampleIdA, int templateTypeA,
                                                            std::ostream& streamA) {
  if (fingerprintTemplateGeneratorsM.empty() || !fingerprintTemplateGeneratorsM.front())
    kqxcp::throwError("Fingerprint template creation is not initialized", revisionC);
  fingerprintTemplateGeneratorsM.front()->convertTemplate(recordA, instanceA, sampleIdA, templateTypeA, streamA);
}

}  // namespace wtcva
