// The portrait check facade: binds one command engine that runs a
// portrait-check script, lends the caller's image, feature points, check bit
// strings and log data to the engine's registry for one run, runs named
// sections and copies the face quality result back. After every run,
// successful or not, the registry holds no "inputImage" and no lent
// reference. One run at a time; not safe for concurrent use.
#pragma once

#include "CvaImage/IsoImageFacialData.h"

#include <cstdint>
#include <string>
#include <vector>

namespace wtimg {
class Image;
class FacialFeaturePoints;
}
namespace kqcmd {
class CommandData;
class CommandParser;
}
namespace kqegm {
class ImageQualityCheckBitString;
class ImageQualityCheckLogData;
class VultanQcheckResult;
}

namespace kqfrc {

class ImageQuality {
public:
  static const char* const inputImageIdC;            // "inputImage"
  static const char* const ffpIdC;                   // "ffpInputImage"
  static const char* const tokenSectionC;            // "isTokenImage"
  static const char* const potentialTokenSectionC;   // "isPotentialTokenImage"
  static const char* const fullFrontalSectionC;      // "isFullFrontalImage"
  static const char* const potentialFullFrontalSectionC;
  static const char* const findEyesFastSectionC;
  static const char* const findEyesAdvancedSectionC;
  static const char* const qualityMeasureSectionC;   // "qCheckWithGivenEyePositions"

  // A borrowed engine; it is neither parsed, started nor shut down here.
  explicit ImageQuality(kqcmd::CommandParser* engineA);
  // An own engine under the given id.
  explicit ImageQuality(std::uint64_t engineIdA);
  ImageQuality(const ImageQuality&) = delete;
  ImageQuality& operator=(const ImageQuality&) = delete;
  virtual ~ImageQuality();

  void init(const std::string& scriptFileA);
  std::vector<std::string> requiredFiles() const;
  void setResultPath(const std::string& pathA);
  kqcmd::CommandData* registry() const { return dataM; }
  kqcmd::CommandParser* engine() const { return engineM; }

  // typeA 1 lends the full-frontal references, any other the token ones.
  void performChecks(const std::string& sectionA, const wtimg::Image* imageA, const wtimg::FacialFeaturePoints& pointsA,
                     kqiso::ImageType typeA, kqegm::ImageQualityCheckBitString& appliedA,
                     kqegm::ImageQualityCheckBitString& passedA, kqegm::ImageQualityCheckLogData& logA,
                     kqegm::VultanQcheckResult& resultA);

  void isTokenImage(const wtimg::Image* imageA, kqegm::ImageQualityCheckBitString& appliedA,
                    kqegm::ImageQualityCheckBitString& passedA, kqegm::ImageQualityCheckLogData& logA,
                    kqegm::VultanQcheckResult& resultA);
  void isTokenImage(const wtimg::Image* imageA, const wtimg::FacialFeaturePoints& pointsA,
                    kqegm::ImageQualityCheckBitString& appliedA, kqegm::ImageQualityCheckBitString& passedA,
                    kqegm::ImageQualityCheckLogData& logA, kqegm::VultanQcheckResult& resultA);
  void isPotentialTokenImage(const wtimg::Image* imageA, kqegm::ImageQualityCheckBitString& appliedA,
                             kqegm::ImageQualityCheckBitString& passedA, kqegm::ImageQualityCheckLogData& logA,
                             kqegm::VultanQcheckResult& resultA);
  void isPotentialTokenImage(const wtimg::Image* imageA, const wtimg::FacialFeaturePoints& pointsA,
                             kqegm::ImageQualityCheckBitString& appliedA, kqegm::ImageQualityCheckBitString& passedA,
                             kqegm::ImageQualityCheckLogData& logA, kqegm::VultanQcheckResult& resultA);
  void isFullFrontalImage(const wtimg::Image* imageA, kqegm::ImageQualityCheckBitString& appliedA,
                          kqegm::ImageQualityCheckBitString& passedA, kqegm::ImageQualityCheckLogData& logA,
                          kqegm::VultanQcheckResult& resultA);
  void isFullFrontalImage(const wtimg::Image* imageA, const wtimg::FacialFeaturePoints& pointsA,
                          kqegm::ImageQualityCheckBitString& appliedA, kqegm::ImageQualityCheckBitString& passedA,
                          kqegm::ImageQualityCheckLogData& logA, kqegm::VultanQcheckResult& resultA);
  void isPotentialFullFrontalImage(const wtimg::Image* imageA, kqegm::ImageQualityCheckBitString& appliedA,
                                   kqegm::ImageQualityCheckBitString& passedA, kqegm::ImageQualityCheckLogData& logA,
                                   kqegm::VultanQcheckResult& resultA);
  // A missing mouth point (9) is completed below the eyes on a copy.
  void isPotentialFullFrontalImage(const wtimg::Image* imageA, const wtimg::FacialFeaturePoints& pointsA,
                                   kqegm::ImageQualityCheckBitString& appliedA,
                                   kqegm::ImageQualityCheckBitString& passedA, kqegm::ImageQualityCheckLogData& logA,
                                   kqegm::VultanQcheckResult& resultA);

  // The mouth one eye distance below the eyes' midpoint, at right angles to
  // the eye line, whichever eye is given first.
  static wtimg::FacialFeaturePoints withMouthCompleted(const wtimg::FacialFeaturePoints& pointsA);

private:
  struct Step {
    const char* section;  // null: give the caller's points
  };
  static constexpr Step givePointsC{nullptr};
  struct Lent {
    kqegm::ImageQualityCheckBitString* applied;
    kqegm::ImageQualityCheckBitString* passed;
    kqegm::ImageQualityCheckLogData* log;
  };
  // One run: registers, lends, runs the steps, copies the result, clears.
  void run(const wtimg::Image* imageA, bool fullFrontalA, const Lent& lentA, const wtimg::FacialFeaturePoints* pointsA,
           const std::vector<Step>& stepsA, kqegm::VultanQcheckResult& resultA);
  void lend(bool fullFrontalA, const Lent& lentA);
  void giveThePoints(const wtimg::FacialFeaturePoints& pointsA);
  void checkedRun(const char* operationA, const char* nullTextA, const wtimg::Image* imageA, bool fullFrontalA,
                  const Lent& lentA, const wtimg::FacialFeaturePoints* pointsA, const std::vector<Step>& stepsA,
                  kqegm::VultanQcheckResult& resultA);

  kqcmd::CommandData* dataM = nullptr;
  kqcmd::CommandParser* engineM = nullptr;
  bool ownsEngineM = false;
};

}  // namespace kqfrc
