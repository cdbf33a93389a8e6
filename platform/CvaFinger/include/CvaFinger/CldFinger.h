// The finger module's objects: RqM matching (CldFinger), RqFi matching over
// the FG5 form (FingerRqFi) and the template conversions between RqM, RqF
// and FG5. The algorithms behind them come from a FingerModule that the host
// registers; an object keeps the module it was created with. Operations a
// module does not offer throw std::runtime_error naming them. Template
// lengths travel with the templates. Registration is thread-safe; one
// object serves one thread at a time.
#pragma once

#include "CvaFinger/FingerprintTemplate.h"

#include <memory>
#include <vector>

namespace wtfpt {

struct FingerMatchParameters {
  int angleTolerance = 0;
  int displacement = 0;
  int angleConfidenceThreshold = 0;
};

struct RqMAngleInfo {
  int angle = 0;
  int angleConfidence = 0;
  int rotationTolerance = 181;
};

struct RqMQuality {
  int quality = 0;
  int minutiaCount = 0;
  int impressionType = 12345678;
};

class FingerModule {
public:
  virtual ~FingerModule();
  virtual float matchRqM(const unsigned char* probeA, unsigned probeSizeA, const unsigned char* galleryA,
                         unsigned gallerySizeA, const FingerMatchParameters& parametersA);
  virtual bool qualityFromRqM(const unsigned char* dataA, unsigned sizeA, RqMQuality& outA);
  virtual bool angleInfoFromRqM(const unsigned char* dataA, unsigned sizeA, RqMAngleInfo& outA);
  virtual float matchFG5(const FingerprintTemplate& probeA, const FingerprintTemplate& galleryA,
                         const FingerMatchParameters& parametersA);
  // Conversions: true with outA filled, false when the data cannot be converted.
  virtual bool convertRqMToRqF(const unsigned char* dataA, unsigned sizeA, FingerprintTemplate& outA, bool probeFormA,
                               int imageWidthA, int imageHeightA, int maxMinutiaeA, int flavourA);
  virtual bool convertRqFGalleryToRqFProbe(const unsigned char* dataA, unsigned sizeA, FingerprintTemplate& outA,
                                           int flavourA);
  virtual bool convertRqMToFG5(const unsigned char* dataA, unsigned sizeA, FingerprintTemplate& outA);
  virtual bool convertRqFToFG5(const unsigned char* dataA, unsigned sizeA, FingerprintTemplate& outA, bool probeFormA,
                               int flavourA);
  virtual bool trimRqF(const unsigned char* dataA, unsigned sizeA, FingerprintTemplate& outA, int maxMinutiaeA,
                       int flavourA, bool probeFormA);
};

// A null module removes the registration.
void registerFingerModule(std::shared_ptr<FingerModule> moduleA);
std::shared_ptr<FingerModule> registeredFingerModule();

class CldFinger {
public:
  // Throws std::runtime_error when no finger module is registered.
  CldFinger();
  virtual ~CldFinger();

  // Prepares RqF conversion; nothing to prepare beyond the module.
  void initRqf() {}
  void setMatchParameters(int angleToleranceA, int displacementA, int angleConfidenceThresholdA);
  const FingerMatchParameters& matchParameters() const { return parametersM; }

  // An identification run: identifyStart keeps a copy of the probe, each
  // identifyNext scores one gallery template against it.
  void identifyStart(const unsigned char* probeA, unsigned sizeA);
  float identifyNext(const unsigned char* galleryA, unsigned sizeA);
  float verify(const unsigned char* probeA, unsigned probeSizeA, const unsigned char* galleryA,
               unsigned gallerySizeA);

  bool getQualityFromRqMTemplate(const unsigned char* dataA, unsigned sizeA, RqMQuality& outA);
  bool getAngleAndToleranceInfoFromRqMTemplate(const unsigned char* dataA, unsigned sizeA, RqMAngleInfo& outA);
  bool convertRqMTemplateToRqF(const unsigned char* dataA, unsigned sizeA, FingerprintTemplate& outA, bool probeFormA,
                               int imageWidthA, int imageHeightA, int maxMinutiaeA, int flavourA);
  bool convertRqFGalleryToRqFProbe(const unsigned char* dataA, unsigned sizeA, FingerprintTemplate& outA,
                                   int flavourA);
  bool convertRqMTemplateToFG5(const unsigned char* dataA, unsigned sizeA, FingerprintTemplate& outA);
  bool convertRqFTemplateToFG5(const unsigned char* dataA, unsigned sizeA, FingerprintTemplate& outA,
                               bool probeFormA, int flavourA);
  bool trimRqFTemplate(const unsigned char* dataA, unsigned sizeA, FingerprintTemplate& outA, int maxMinutiaeA,
                       int flavourA, bool probeFormA);

protected:
  FingerModule& module() const { return *moduleM; }

private:
  std::shared_ptr<FingerModule> moduleM;
  FingerMatchParameters parametersM;
  std::vector<unsigned char> probeM;
};

// RqFi matching: both sides in the FG5 form.
class FingerRqFi : public CldFinger {
public:
  void identifyStart(const FingerprintTemplate& probeA);
  float identifyNext(const FingerprintTemplate& galleryA);

private:
  FingerprintTemplate probeM;
};

}  // namespace wtfpt
