#include "CvaFinger/CldFinger.h"
#include "Registry.h"

#include <stdexcept>
#include <string>

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";

using RegisteredFingerModule = wtfpt::detail::Registry<wtfpt::FingerModule>;

[[noreturn]] void notOffered(const char* operationA) {
  throw std::runtime_error(std::string("The registered finger module does not offer ") + operationA);
}
}  // namespace

namespace wtfpt {

FingerModule::~FingerModule() = default;

float FingerModule::matchRqM(const unsigned char*, unsigned, const unsigned char*, unsigned,
                             const FingerMatchParameters&) {
  notOffered("RqM matching");
}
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

void registerFingerModule(std::shared_ptr<FingerModule> moduleA) { RegisteredFingerModule::set(std::move(moduleA)); }

std::shared_ptr<FingerModule> registeredFingerModule() { return RegisteredFingerModule::get(); }

CldFinger::CldFinger() : moduleM(registeredFingerModule()) {
  if (!moduleM) throw std::runtime_error("No finger module is registered");
}

CldFinger::~CldFinger() = default;

void CldFinger::setMatchParameters(int angleToleranceA, int displacementA, int angleConfidenceThresholdA) {
  parametersM = {angleToleranceA, displacementA, angleConfidenceThresholdA};
}

void CldFinger::identifyStart(const unsigned char* probeA, unsigned sizeA) {
  if (probeA == nullptr) sizeA = 0;
  probeM.assign(probeA, probeA + sizeA);
}

float CldFinger::identifyNext(const unsigned char* galleryA, unsigned sizeA) {
  return moduleM->matchRqM(probeM.data(), static_cast<unsigned>(probeM.size()), galleryA,
                           galleryA == nullptr ? 0 : sizeA, parametersM);
}

float CldFinger::verify(const unsigned char* probeA, unsigned probeSizeA, const unsigned char* galleryA,
                        unsigned gallerySizeA) {
  return moduleM->matchRqM(probeA, probeA == nullptr ? 0 : probeSizeA, galleryA,
                           galleryA == nullptr ? 0 : gallerySizeA, parametersM);
}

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

bool CldFinger::trimRqFTemplate(const unsigned char* dataA, unsigned sizeA, FingerprintTemplate& outA,
                                int maxMinutiaeA, int flavourA, bool probeFormA) {
  return moduleM->trimRqF(dataA, dataA == nullptr ? 0 : sizeA, outA, maxMinutiaeA, flavourA, probeFormA);
}

void FingerRqFi::identifyStart(const FingerprintTemplate& probeA) { probeM = probeA; }

float FingerRqFi::identifyNext(const FingerprintTemplate& galleryA) {
  return module().matchFG5(probeM, galleryA, matchParameters());
}

}  // namespace wtfpt
