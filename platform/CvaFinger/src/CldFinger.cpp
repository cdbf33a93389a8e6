/*
 * Passes finger operations on to a FingerModule, which is the one the host registered or else the
 * engine-backed default. A CldFinger picks its module on construction and keeps it, so a later
 * registration reaches only objects made afterwards. On the way through, a null template pointer
 * gets size 0, an image becomes a FingerImage view, and matching gets the parameters stored in the
 * object. Identification has an order: identifyStart stores the probe that later identifyNext
 * calls compare with one gallery at a time. The base versions in FingerModule nearly all throw
 * std::runtime_error naming the operation, so a module overrides what it supports.
 */
#include "CvaFinger/CldFinger.h"
#include "EngineFingerModule.h"
#include "Registry.h"

#include "CvaImage/Image.h"

#include <stdexcept>
#include <string>

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";

using RegisteredFingerModule = wtfpt::detail::Registry<wtfpt::FingerModule>;

// The registered module, else the default (bound inside this library).
std::shared_ptr<wtfpt::FingerModule> currentFingerModule() {
  // The default is asked for only when nothing is registered, so a host with its own module does
  // not cause the engine library to be loaded here.
  std::shared_ptr<wtfpt::FingerModule> registered = RegisteredFingerModule::get();
  return registered ? registered : wtfpt::detail::engineFingerModule();
}

// Since this does not return, the bodies below that have a result type need no return statement
// after calling it.
[[noreturn]] void notOffered(const char* operationA) {
  throw std::runtime_error(std::string("The finger module does not offer ") + operationA);
}

// The top left widthA x heightA part of the image, refused when the image
// is smaller.
wtfpt::FingerImage viewOf(const wtimg::Image& imageA, unsigned widthA, unsigned heightA, const char* operationA) {
  // Equal sizes pass, so a caller may ask for the whole image; a width or height of 0 passes too
  // and gives an empty view.
  if (widthA > imageA.width() || heightA > imageA.height()) {
    throw std::invalid_argument(std::string(operationA) + ": " + std::to_string(widthA) + " x " +
                                std::to_string(heightA) + " exceeds the image of " + std::to_string(imageA.width()) +
                                " x " + std::to_string(imageA.height()));
  }
  wtfpt::FingerImage view;
  // The view borrows the image's pixels and may be used only while the image lives. The methods
  // here build it as a call argument, so it ends with that call.
  view.pixels = imageA.bytePixelPtr();
  view.width = widthA;
  view.height = heightA;
  view.channels = imageA.channels();
  // The row step comes from the image's full width, not from widthA. For a view 500 wide on an
  // image 800 wide with 3 channels, rows lie 2400 bytes apart although 1500 bytes of each belong
  // to the view.
  view.rowBytes = imageA.width() * imageA.channels();
  return view;
}
}  // namespace

namespace wtfpt {

PreparedRqMGallery::~PreparedRqMGallery() = default;

FingerModule::~FingerModule() = default;

// Null, and not an exception, tells the caller that the module has no prepared form; the raw
// gallery can then go to matchRqM instead.
std::shared_ptr<const PreparedRqMGallery> FingerModule::prepareRqMGallery(const unsigned char*, unsigned) {
  return nullptr;
}

// A module that overrides prepareRqMGallery must override this as well, otherwise matching against
// its own prepared galleries throws.
float FingerModule::matchPreparedRqM(const unsigned char*, unsigned, const PreparedRqMGallery&,
                                     const FingerMatchParameters&) {
  notOffered("prepared RqM matching");
}

float FingerModule::matchRqM(const unsigned char*, unsigned, const unsigned char*, unsigned,
                             const FingerMatchParameters&) {
  notOffered("RqM matching");
}
// The operations with a bool result throw here and do not answer false, because the engine module
// uses false for a template it cannot read or convert.
bool FingerModule::qualityFromRqM(const unsigned char*, unsigned, RqMQuality&) { notOffered("RqM quality"); }
bool FingerModule::angleInfoFromRqM(const unsigned char*, unsigned, RqMAngleInfo&) { notOffered("RqM angle info"); }
float FingerModule::matchFG5(const FingerprintTemplate&, const FingerprintTemplate&, const FingerMatchParameters&) {
  notOffered("FG5 matching");
}
bool FingerModule::convertRqMToRqF(const unsigned char*, unsigned, FingerprintTemplate&, bool, int, int, int, int) {
  notOffered("RqM to RqF conversion");
}
bool FingerModule::convertRqFGalleryToRqFProbe(const unsigned char*, unsigned, FingerprintTemplate&, int) {
  notOffered("RqF gallery to probe conversion");
}
bool FingerModule::convertRqMToFG5(const unsigned char*, unsigned, FingerprintTemplate&) {
  notOffered("RqM to FG5 conversion");
}
bool FingerModule::convertRqFToFG5(const unsigned char*, unsigned, FingerprintTemplate&, bool, int) {
  notOffered("RqF to FG5 conversion");
}
bool FingerModule::trimRqF(const unsigned char*, unsigned, FingerprintTemplate&, int, int, bool) {
  notOffered("RqF trimming");
}

// The prepare operations throw like the others, so a module that needs no preparation must still
// override them with an empty body before initRqm and its siblings can be called on it.
void FingerModule::prepareRqm(const RqMSettingMap&, const RqMSettingMap&) { notOffered("RqM extraction"); }
void FingerModule::prepareRpb() { notOffered("RpB templates"); }
void FingerModule::prepareRpv() { notOffered("RpV templates"); }
void FingerModule::prepareRqv() { notOffered("RqV templates"); }
void FingerModule::extractRqM(const FingerImage&, FingerprintTemplate&, unsigned char&, int, int, int, unsigned,
                              unsigned, int, int, int) {
  notOffered("RqM extraction");
}
void FingerModule::createRpv(const FingerImage&, unsigned, unsigned, int, int, FingerprintTemplate&, RpvFindings&) {
  notOffered("RpV templates");
}
void FingerModule::createRpb(const FingerImage&, unsigned, unsigned, int, FingerprintTemplate&) {
  notOffered("RpB templates");
}
void FingerModule::createRqv(const unsigned char*, unsigned, unsigned, unsigned, unsigned, FingerprintTemplate&) {
  notOffered("RqV templates");
}
void FingerModule::storeAngleInfoInRqM(FingerprintTemplate&, int, int, int) { notOffered("RqM angle storing"); }
void FingerModule::rpbInfoFromRqM(const unsigned char*, unsigned, RqMClassification&) {
  notOffered("RqM classification info");
}
void FingerModule::setRpbInfoInRqM(FingerprintTemplate&, const RqMClassification&) {
  notOffered("RqM classification storing");
}
bool FingerModule::convertStandardToFG5(const unsigned char*, unsigned, int, FingerprintTemplate&, int&, int&) {
  notOffered("standard template to FG5 conversion");
}
bool FingerModule::convertFG5ToRqF(const FingerprintTemplate&, FingerprintTemplate&, bool, int, int, int, int, int,
                                   int) {
  notOffered("FG5 to RqF conversion");
}
void FingerModule::convertRqMToStandard(const unsigned char*, unsigned, int, int, int, std::ostream&) {
  notOffered("RqM to standard template conversion");
}
void FingerModule::convertRqMToOlderEnvelope(const FingerprintTemplate&, FingerprintTemplate&) {
  notOffered("RqM older envelope conversion");
}

void registerFingerModule(std::shared_ptr<FingerModule> moduleA) { RegisteredFingerModule::set(std::move(moduleA)); }

// Answers the default module when none is registered, unlike registeredFingerImageModule, which
// answers null. The call may therefore load the engine library and throws when that fails.
std::shared_ptr<FingerModule> registeredFingerModule() { return currentFingerModule(); }

// Throws when no module is registered and the engine cannot be loaded. An object that exists thus
// has a module, and the methods below use moduleM without a null test.
CldFinger::CldFinger() : moduleM(currentFingerModule()) {}

// The configuration is not read; the object equals a default-constructed one.
CldFinger::CldFinger(const kqutl::IniFile&) : CldFinger() {}

CldFinger::~CldFinger() = default;

// The braces fill the parameters by position, so their order must stay that of
// FingerMatchParameters. The values apply to the identifyNext and verify calls that follow; the
// engine module takes no account of them in its matches.
void CldFinger::setMatchParameters(int angleToleranceA, int displacementA, int angleConfidenceThresholdA) {
  parametersM = {angleToleranceA, displacementA, angleConfidenceThresholdA};
}

void CldFinger::identifyStart(const unsigned char* probeA, unsigned sizeA) {
  // The size has to be 0 before the range is formed, since only null + 0 is a valid range end. A
  // null probe thus clears the stored one. The bytes are copied, so the caller's buffer may go
  // after this call.
  if (probeA == nullptr) sizeA = 0;
  probeM.assign(probeA, probeA + sizeA);
}

// Leaves the stored probe as it is, so one identifyStart serves a whole run of galleries. Without
// a stored probe the size passed is 0, for which the engine module answers the score 0.
float CldFinger::identifyNext(const unsigned char* galleryA, unsigned sizeA) {
  return moduleM->matchRqM(probeM.data(), static_cast<unsigned>(probeM.size()), galleryA,
                           galleryA == nullptr ? 0 : sizeA, parametersM);
}

// Saves preparing the same gallery again for each probe. The gallery must come from the module in
// use: the engine module refuses one of another module's type with std::invalid_argument.
float CldFinger::identifyNext(const PreparedRqMGallery& galleryA) {
  return moduleM->matchPreparedRqM(probeM.data(), static_cast<unsigned>(probeM.size()), galleryA, parametersM);
}

// A one-to-one match beside a running identification: the probe stored by identifyStart is neither
// used nor changed, but the same match parameters apply.
float CldFinger::verify(const unsigned char* probeA, unsigned probeSizeA, const unsigned char* galleryA,
                        unsigned gallerySizeA) {
  return moduleM->matchRqM(probeA, probeA == nullptr ? 0 : probeSizeA, galleryA,
                           galleryA == nullptr ? 0 : gallerySizeA, parametersM);
}

// A null pointer turns the size into 0, so a module has to test just the size before it reads. The
// raw-template methods below keep the same rule.
bool CldFinger::getQualityFromRqMTemplate(const unsigned char* dataA, unsigned sizeA, RqMQuality& outA) {
  return moduleM->qualityFromRqM(dataA, dataA == nullptr ? 0 : sizeA, outA);
}

bool CldFinger::getAngleAndToleranceInfoFromRqMTemplate(const unsigned char* dataA, unsigned sizeA,
                                                        RqMAngleInfo& outA) {
  return moduleM->angleInfoFromRqM(dataA, dataA == nullptr ? 0 : sizeA, outA);
}

bool CldFinger::convertRqMTemplateToRqF(const unsigned char* dataA, unsigned sizeA, FingerprintTemplate& outA,
                                        bool probeFormA, int imageWidthA, int imageHeightA, int maxMinutiaeA,
                                        int flavourA) {
  return moduleM->convertRqMToRqF(dataA, dataA == nullptr ? 0 : sizeA, outA, probeFormA, imageWidthA, imageHeightA,
                                  maxMinutiaeA, flavourA);
}

bool CldFinger::convertRqFGalleryToRqFProbe(const unsigned char* dataA, unsigned sizeA, FingerprintTemplate& outA,
                                            int flavourA) {
  return moduleM->convertRqFGalleryToRqFProbe(dataA, dataA == nullptr ? 0 : sizeA, outA, flavourA);
}

bool CldFinger::convertRqMTemplateToFG5(const unsigned char* dataA, unsigned sizeA, FingerprintTemplate& outA) {
  return moduleM->convertRqMToFG5(dataA, dataA == nullptr ? 0 : sizeA, outA);
}

bool CldFinger::convertRqFTemplateToFG5(const unsigned char* dataA, unsigned sizeA, FingerprintTemplate& outA,
                                        bool probeFormA, int flavourA) {
  return moduleM->convertRqFToFG5(dataA, dataA == nullptr ? 0 : sizeA, outA, probeFormA, flavourA);
}

// The flavour comes before the probe flag here, while convertRqFTemplateToFG5 takes the flag
// first. Int and bool convert into each other silently, so a swapped pair would still compile.
bool CldFinger::trimRqFTemplate(const unsigned char* dataA, unsigned sizeA, FingerprintTemplate& outA,
                                int maxMinutiaeA, int flavourA, bool probeFormA) {
  return moduleM->trimRqF(dataA, dataA == nullptr ? 0 : sizeA, outA, maxMinutiaeA, flavourA, probeFormA);
}

// The default module is one shared instance, so with it these settings replace those that another
// CldFinger has set.
void CldFinger::initRqm(const RqMSettingMap& extractorVersionsA, const RqMSettingMap& sizeFactorsA) {
  moduleM->prepareRqm(extractorVersionsA, sizeFactorsA);
}

void CldFinger::initRpb() { moduleM->prepareRpb(); }

void CldFinger::initRpv() { moduleM->prepareRpv(); }

// The engine module refuses this call with an exception, whereas it accepts initRpb and initRpv
// and does nothing for them.
void CldFinger::initRqv() { moduleM->prepareRqv(); }

// The view has the image's own size, so the size check in viewOf cannot refuse it.
void CldFinger::extractFeatures(const wtimg::Image& imageA, FingerprintTemplate& outA, unsigned char& qualityA,
                                short angleA, int angleConfidenceA, unsigned char toleranceA, unsigned xResolutionA,
                                unsigned yResolutionA, int unitA, int instanceA, int impressionTypeA) {
  moduleM->extractRqM(viewOf(imageA, imageA.width(), imageA.height(), "extractFeatures"), outA, qualityA, angleA,
                      angleConfidenceA, toleranceA, xResolutionA, yResolutionA, unitA, instanceA, impressionTypeA);
}

void CldFinger::createRpvTemplate(const wtimg::Image& imageA, unsigned widthA, unsigned heightA,
                                  unsigned xResolutionA, unsigned yResolutionA, int unitA, int instanceA,
                                  FingerprintTemplate& outA, int& angleA, int* lettersA, float* confidencesA) {
  // The findings travel both ways: they start with the caller's angle, letters and confidences, so
  // a module that leaves an entry alone hands the caller's own value back. Both arrays must hold
  // four readable and writable entries.
  RpvFindings findings;
  findings.angle = angleA;
  for (int i = 0; i < 4; ++i) {
    findings.letters[i] = lettersA[i];
    findings.confidences[i] = confidencesA[i];
  }
  moduleM->createRpv(viewOf(imageA, widthA, heightA, "createRpvTemplate"), xResolutionA, yResolutionA, unitA,
                     instanceA, outA, findings);
  // Reached only when createRpv returned; after an exception the caller's angle and arrays are as
  // they were.
  angleA = findings.angle;
  for (int i = 0; i < 4; ++i) {
    lettersA[i] = findings.letters[i];
    confidencesA[i] = findings.confidences[i];
  }
}

// The size may be smaller than the image's, in which case the top left part is used; a larger one
// is refused before the module is called.
void CldFinger::createRpbTemplate(const wtimg::Image& imageA, unsigned widthA, unsigned heightA,
                                  unsigned xResolutionA, unsigned yResolutionA, int unitA, FingerprintTemplate& outA) {
  moduleM->createRpb(viewOf(imageA, widthA, heightA, "createRpbTemplate"), xResolutionA, yResolutionA, unitA, outA);
}

// Starts from an RqM template and not from an image, so there is no size check here and the width
// and height go on as given.
void CldFinger::createRqvTemplate(const FingerprintTemplate& rqmA, unsigned widthA, unsigned heightA,
                                  unsigned short angleA, FingerprintTemplate& outA) {
  moduleM->createRqv(rqmA.featurePtr(), rqmA.featureSize(), widthA, heightA, angleA, outA);
}

void CldFinger::storeAngleInfoToRqM(FingerprintTemplate& rqmA, int angleA, int angleConfidenceA, int toleranceA) {
  moduleM->storeAngleInfoInRqM(rqmA, angleA, angleConfidenceA, toleranceA);
}

void CldFinger::getRpbInfoFromRqMTemplate(const unsigned char* dataA, unsigned sizeA, int& countA,
                                          unsigned char& letterA, float& confidenceA) {
  // The local result keeps the caller's three values untouched when the module throws.
  RqMClassification classification;
  moduleM->rpbInfoFromRqM(dataA, dataA == nullptr ? 0 : sizeA, classification);
  countA = classification.count;
  letterA = classification.letter;
  confidenceA = classification.confidence;
}

void CldFinger::setRpbInfoInRqMTemplate(FingerprintTemplate& rqmA, int algorithmA, int countA, unsigned char letterA,
                                        float confidenceA) {
  // Filled by position: algorithm, count, letter, confidence. The order must stay that of
  // RqMClassification.
  moduleM->setRpbInfoInRqM(rqmA, {algorithmA, countA, letterA, confidenceA});
}

// The width and height are results; the engine module writes them only when it answers true.
bool CldFinger::convertStandardTemplateToFG5(const unsigned char* dataA, unsigned sizeA, int templateTypeA,
                                             FingerprintTemplate& outA, int& widthA, int& heightA) {
  return moduleM->convertStandardToFG5(dataA, dataA == nullptr ? 0 : sizeA, templateTypeA, outA, widthA, heightA);
}

bool CldFinger::convertFG5TemplateToRqF(const FingerprintTemplate& fg5A, FingerprintTemplate& outA, bool probeFormA,
                                        int widthA, int heightA, int angleA, int toleranceA, int reservedA,
                                        int flavourA) {
  return moduleM->convertFG5ToRqF(fg5A, outA, probeFormA, widthA, heightA, angleA, toleranceA, reservedA, flavourA);
}

// There is no result to test, so the engine module reports a failure by throwing, and it does so
// before it has written to the stream.
void CldFinger::convertTemplate(const unsigned char* rqmA, unsigned sizeA, int instanceA, int impressionTypeA,
                                int templateTypeA, std::ostream& outA) {
  moduleM->convertRqMToStandard(rqmA, rqmA == nullptr ? 0 : sizeA, instanceA, impressionTypeA, templateTypeA, outA);
}

void CldFinger::convertRqMTemplate_FG63toFG62(const FingerprintTemplate& rqmA, FingerprintTemplate& outA) {
  moduleM->convertRqMToOlderEnvelope(rqmA, outA);
}

// Keeps a copy of the probe. It must be an FG5 template, and so must the galleries, because
// identifyNext matches them with matchFG5.
void FingerRqFi::identifyStart(const FingerprintTemplate& probeA) { probeM = probeA; }

float FingerRqFi::identifyNext(const FingerprintTemplate& galleryA) {
  return module().matchFG5(probeM, galleryA, matchParameters());
}

}  // namespace wtfpt
