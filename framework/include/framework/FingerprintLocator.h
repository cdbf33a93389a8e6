// Prepares fingerprint images for template creation. A single finger image
// becomes one fingerprint descriptor: resolution normalised to 500 pixels per
// inch, grey, optionally cut out by the imaging toolkit's finger segmenter,
// rated (NFIQ) and carrying the quality minima of the configuration. Slap
// images (several fingers) go to the finger module's slap segmentation,
// whose verdicts become quality results. A locator is used by one thread at
// a time.
#pragma once

#include "framework/Quality.h"
#include "framework/TemplateCreationMode.h"
#include "framework/Types.h"

#include "CvaImage/Geometry.h"
#include "CvaImage/Image.h"

#include <array>
#include <memory>
#include <string>

namespace wtimg {
class ByteImage;
}

namespace wtfpt {
class NFIQWrapper;
enum FingerSlapSegmenterType : int;
}  // namespace wtfpt

namespace wtcva {

class BioDescriptorList;

// The four corner points of one finger's box in a slap image.
using FingerCorners = std::array<wtimg::Point2DT<int>, 4>;

class FingerprintLocator {
public:
  static const char* const revisionS;

  // The resolutions, in pixels per inch, a finger image may have; the
  // finger engine extracts from no other.
  static constexpr long long minResolutionC = 100;
  static constexpr long long maxResolutionC = 1000;
  static bool usableResolution(long long ppiA) { return ppiA >= minResolutionC && ppiA <= maxResolutionC; }
  // The one text for a resolution outside that range.
  static std::string unusableResolutionText(long long ppiA);

  FingerprintLocator();
  // Copies the resolution defaults and the minima; the copy makes its own
  // NFIQ rater when it needs one.
  FingerprintLocator(const FingerprintLocator& otherA);
  FingerprintLocator& operator=(const FingerprintLocator& otherA);
  virtual ~FingerprintLocator();

  // Accepts only accurate creation; reads the quality minima from the INI
  // file that FINGERPRINT_TEMPLATE_GENERATION/QualityIniFile names. Throws
  // kqxcp::Exception "Failed to initialize Template Generation. ...".
  void init(KQuint64 engineIdA, TemplateCreationMode modeA);

  // Replaces listA's content with one fingerprint descriptor of imageA.
  // Throws kqxcp::Exception.
  // How many fingerprints the slap segmentation finds side by side in the
  // image (1 for a single finger, 4 for a four-finger slap); 1 for an image
  // the segmentation cannot take.
  int fingersSideBySide(const wtimg::Image& imageA);
  void locateFingerprints(const wtimg::Image& imageA, BioDescriptorList& listA, bool segmentA,
                          QualityProfile profileA);

  // The slap operations never throw: they return a report, empty on success.
  // Every array has four entries; the finger images put into fingerImagesA
  // are the caller's. For profile qualityProfileFingerSlapChecks the quality
  // result in qualityResultA (owned by the caller) is replaced by the slap
  // verdicts.
  std::string segmentFingerprintAuto(const wtimg::ByteImage& imageA, int rotationToleranceA,
                                     wtidy::Instance instanceA, wtfpt::FingerSlapSegmenterType segmenterTypeA,
                                     wtidy::FingerImpressionType impressionTypeA, int* fingerCountA,
                                     FingerCorners* fingerBoxesA, wtimg::ByteImage* imageBuffersA,
                                     wtimg::ByteImage** fingerImagesA, wtidy::Instance* fingerInstancesA,
                                     unsigned xResolutionA, unsigned yResolutionA, wtimg::UnitResolution unitA,
                                     int* fingerValuesA, int* outValueA, QualityProfile profileA,
                                     QualityResultStruct*& qualityResultA, int* outValue2A, int* angleA,
                                     int missingCountA, const wtidy::Instance* missingFingersA);
  std::string segmentFingerprintManual(const wtimg::ByteImage& imageA, int rotationToleranceA,
                                       wtidy::Instance instanceA, int fingerCountA, FingerCorners* fingerBoxesA,
                                       wtimg::ByteImage* imageBuffersA, wtimg::ByteImage** fingerImagesA,
                                       wtidy::Instance* fingerInstancesA, unsigned xResolutionA,
                                       unsigned yResolutionA, wtimg::UnitResolution unitA);
  std::string checkFingerprintQuality(const wtimg::ByteImage& imageA, QualityProfile profileA,
                                      QualityResultStruct*& qualityResultA);

  unsigned xResolutionDefault() const { return xResolutionDefaultM; }
  unsigned yResolutionDefault() const { return yResolutionDefaultM; }
  wtimg::UnitResolution unitResolutionDefault() const { return unitResolutionDefaultM; }
  void setXResolutionDefault(unsigned valueA) { xResolutionDefaultM = valueA; }
  void setYResolutionDefault(unsigned valueA) { yResolutionDefaultM = valueA; }
  void setUnitResolutionDefault(wtimg::UnitResolution valueA) { unitResolutionDefaultM = valueA; }

private:
  void copySettings(const FingerprintLocator& otherA);

  KQuint32 xResolutionDefaultM = 0;
  KQuint32 yResolutionDefaultM = 0;
  wtimg::UnitResolution unitResolutionDefaultM = wtimg::unitNone;
  KQuint32 minContactAreaM = 0;
  KQuint32 minGoodAreaM = 0;
  KQuint32 minRqmQualityM = 0;
  KQuint32 minMinutiaCountM = 0;
  KQint32 minOverallQualityM = 0;
  std::unique_ptr<wtfpt::NFIQWrapper> nfiqWrapperPtrM;
};

}  // namespace wtcva
