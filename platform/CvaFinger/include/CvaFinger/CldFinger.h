// The finger module's objects: RqM matching (CldFinger), RqFi matching over
// the FG5 form (FingerRqFi) and the template conversions between RqM, RqF
// and FG5. The algorithms behind them come from a FingerModule that the host
// registers, else from the default module over the finger engine Fylgor7
// (loaded on first use); an object keeps the module it was created with.
// Operations a module does not offer throw std::runtime_error naming them;
// the default module offers RqM extraction, matching and the RqM template
// operations, RpB creation, the conversions to standard templates and the
// older envelope, prepared rqm galleries, FG5 (engine type 7) matching, standard-to-FG5 conversion
// and RqM-to-RqF conversion (FylRqF7's converter), and neither RpV nor RqV
// creation nor the other RqF conversions. Template
// lengths travel with the templates. Registration is thread-safe; one
// object serves one thread at a time.
#pragma once

#include "CvaFinger/FingerprintTemplate.h"

#include <iosfwd>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace kqutl {
class IniFile;
}
namespace wtimg {
class Image;
}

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

// A per-finger rqm extraction setting: (impression type, instance) to value.
using RqMSettingMap = std::map<std::pair<int, int>, unsigned>;

// An 8-bit image as the module reads it: height rows of rowBytes bytes,
// top to bottom, channels interleaved per pixel; width and height may be
// less than the rows hold.
struct FingerImage {
  const unsigned char* pixels = nullptr;
  unsigned width = 0;
  unsigned height = 0;
  unsigned channels = 1;
  unsigned rowBytes = 0;
};

// What an rpv run finds besides its template: the rotation angle and four
// classification letters with confidences, best first.
struct RpvFindings {
  int angle = 0;
  int letters[4] = {'U', 'U', 'U', 'U'};
  float confidences[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

// The classification an rqm template carries; count 0 when it carries none.
struct RqMClassification {
  int algorithm = 0;
  int count = 0;
  unsigned char letter = 'U';
  float confidence = 0.0f;
};

class FingerModule;

// An rqm gallery template in a module's decoded form, made once for many
// comparisons (FingerModule::prepareRqMGallery). Not changed once made: any
// number of threads may match against one at once. It keeps what it needs
// of its module alive.
class PreparedRqMGallery {
public:
  explicit PreparedRqMGallery(const FingerModule& makerA) : makerM(&makerA) {}
  PreparedRqMGallery(const PreparedRqMGallery&) = delete;
  PreparedRqMGallery& operator=(const PreparedRqMGallery&) = delete;
  virtual ~PreparedRqMGallery();
  bool madeBy(const FingerModule& moduleA) const { return makerM == &moduleA; }

private:
  const FingerModule* makerM;
};

class FingerModule {
public:
  virtual ~FingerModule();
  virtual float matchRqM(const unsigned char* probeA, unsigned probeSizeA, const unsigned char* galleryA,
                         unsigned gallerySizeA, const FingerMatchParameters& parametersA);
  // The gallery template decoded once for matchPreparedRqM, which then scores
  // as matchRqM scores the bytes; null when the module has no prepared form.
  // A template the engine refuses throws std::runtime_error with its answer.
  virtual std::shared_ptr<const PreparedRqMGallery> prepareRqMGallery(const unsigned char* dataA, unsigned sizeA);
  // REQUIRES: galleryA.madeBy(*this).
  virtual float matchPreparedRqM(const unsigned char* probeA, unsigned probeSizeA, const PreparedRqMGallery& galleryA,
                                 const FingerMatchParameters& parametersA);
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

  // Template creation and the conversions of stored templates. Failures are
  // raised; the conversions to RqF give false when nothing came out.
  virtual void prepareRqm(const RqMSettingMap& extractorVersionsA, const RqMSettingMap& sizeFactorsA);
  virtual void prepareRpb();
  virtual void prepareRpv();
  virtual void prepareRqv();
  // RqF needs nothing beyond the module unless the module says otherwise.
  virtual void prepareRqf() {}
  virtual void extractRqM(const FingerImage& imageA, FingerprintTemplate& outA, unsigned char& qualityA, int angleA,
                          int angleConfidenceA, int toleranceA, unsigned xResolutionA, unsigned yResolutionA,
                          int unitA, int instanceA, int impressionTypeA);
  virtual void createRpv(const FingerImage& imageA, unsigned xResolutionA, unsigned yResolutionA, int unitA,
                         int instanceA, FingerprintTemplate& outA, RpvFindings& findingsA);
  virtual void createRpb(const FingerImage& imageA, unsigned xResolutionA, unsigned yResolutionA, int unitA,
                         FingerprintTemplate& outA);
  virtual void createRqv(const unsigned char* rqmA, unsigned sizeA, unsigned widthA, unsigned heightA,
                         unsigned angleA, FingerprintTemplate& outA);
  virtual void storeAngleInfoInRqM(FingerprintTemplate& rqmA, int angleA, int angleConfidenceA, int toleranceA);
  virtual void rpbInfoFromRqM(const unsigned char* dataA, unsigned sizeA, RqMClassification& outA);
  virtual void setRpbInfoInRqM(FingerprintTemplate& rqmA, const RqMClassification& classificationA);
  virtual bool convertStandardToFG5(const unsigned char* dataA, unsigned sizeA, int templateTypeA,
                                    FingerprintTemplate& outA, int& widthA, int& heightA);
  virtual bool convertFG5ToRqF(const FingerprintTemplate& fg5A, FingerprintTemplate& outA, bool probeFormA,
                               int widthA, int heightA, int angleA, int toleranceA, int reservedA, int flavourA);
  virtual void convertRqMToStandard(const unsigned char* dataA, unsigned sizeA, int instanceA, int impressionTypeA,
                                    int templateTypeA, std::ostream& outA);
  virtual void convertRqMToOlderEnvelope(const FingerprintTemplate& rqmA, FingerprintTemplate& outA);
};

// A null module removes the registration, restoring the default.
void registerFingerModule(std::shared_ptr<FingerModule> moduleA);
// The registered module, else the default, made once. Without the engine
// library or one of its exports the default throws std::runtime_error
// "Finger engine not available: libFylgor7.so: " and the loader's text, and
// loading is tried again on the next call.
std::shared_ptr<FingerModule> registeredFingerModule();

class CldFinger {
public:
  // Throws std::runtime_error when no module is registered and the default
  // cannot be made.
  CldFinger();
  // The settings are the module's; an empty IniFile leaves its defaults.
  explicit CldFinger(const kqutl::IniFile& settingsA);
  virtual ~CldFinger();

  // Prepares RqF conversion; nothing to prepare beyond the module.
  void initRqf() { moduleM->prepareRqf(); }
  void setMatchParameters(int angleToleranceA, int displacementA, int angleConfidenceThresholdA);
  const FingerMatchParameters& matchParameters() const { return parametersM; }

  // An identification run: identifyStart keeps a copy of the probe, each
  // identifyNext scores one gallery template against it, given as bytes or
  // prepared (REQUIRES: canMatch of it).
  void identifyStart(const unsigned char* probeA, unsigned sizeA);
  float identifyNext(const unsigned char* galleryA, unsigned sizeA);
  float identifyNext(const PreparedRqMGallery& galleryA);
  bool canMatch(const PreparedRqMGallery& galleryA) const { return galleryA.madeBy(*moduleM); }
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

  // Template creation. The image arguments must lie inside the image
  // (std::invalid_argument otherwise); widthA and heightA name the part
  // from the top left that is read.
  void initRqm(const RqMSettingMap& extractorVersionsA, const RqMSettingMap& sizeFactorsA);
  void initRpb();
  void initRpv();
  void initRqv();
  void extractFeatures(const wtimg::Image& imageA, FingerprintTemplate& outA, unsigned char& qualityA, short angleA,
                       int angleConfidenceA, unsigned char toleranceA, unsigned xResolutionA, unsigned yResolutionA,
                       int unitA, int instanceA, int impressionTypeA);
  // lettersA and confidencesA have four entries each; entries the module
  // does not fill keep their values.
  void createRpvTemplate(const wtimg::Image& imageA, unsigned widthA, unsigned heightA, unsigned xResolutionA,
                         unsigned yResolutionA, int unitA, int instanceA, FingerprintTemplate& outA, int& angleA,
                         int* lettersA, float* confidencesA);
  // Byte 0 of the template is the classification letter, byte 1 the
  // confidence times 100.
  void createRpbTemplate(const wtimg::Image& imageA, unsigned widthA, unsigned heightA, unsigned xResolutionA,
                         unsigned yResolutionA, int unitA, FingerprintTemplate& outA);
  void createRqvTemplate(const FingerprintTemplate& rqmA, unsigned widthA, unsigned heightA, unsigned short angleA,
                         FingerprintTemplate& outA);
  void storeAngleInfoToRqM(FingerprintTemplate& rqmA, int angleA, int angleConfidenceA, int toleranceA);
  void getRpbInfoFromRqMTemplate(const unsigned char* dataA, unsigned sizeA, int& countA, unsigned char& letterA,
                                 float& confidenceA);
  void setRpbInfoInRqMTemplate(FingerprintTemplate& rqmA, int algorithmA, int countA, unsigned char letterA,
                               float confidenceA);
  // Gives also the image size the standard template states.
  bool convertStandardTemplateToFG5(const unsigned char* dataA, unsigned sizeA, int templateTypeA,
                                    FingerprintTemplate& outA, int& widthA, int& heightA);
  bool convertFG5TemplateToRqF(const FingerprintTemplate& fg5A, FingerprintTemplate& outA, bool probeFormA,
                               int widthA, int heightA, int angleA, int toleranceA, int reservedA, int flavourA);
  // Writes the rqm template converted into a standard template type: 0 ANSI
  // 378, 1 ANSI 378 with extended data, 2 ISO/IEC 19794-2, 3 ISO/IEC 19794-2
  // with extended data (the default module's engine types 2, 3, 16 and 10;
  // the same numbers name the source of convertStandardTemplateToFG5).
  void convertTemplate(const unsigned char* rqmA, unsigned sizeA, int instanceA, int impressionTypeA,
                       int templateTypeA, std::ostream& outA);
  // The rqm template in the older envelope.
  void convertRqMTemplate_FG63toFG62(const FingerprintTemplate& rqmA, FingerprintTemplate& outA);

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
