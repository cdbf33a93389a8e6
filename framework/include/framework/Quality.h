// The quality result of one sample: the checks applied, passed and failed,
// each check's value and named raw measurements, the overall verdict and
// value, and the image quality was measured on. Plain record; one holder at
// a time.
#pragma once

#include <iosfwd>
#include <map>
#include <string>
#include <vector>

namespace wtimg {
class Image;
}

namespace wtcva {

enum QualityProfile : int {
  qualityProfileNoChecks = 0,
  qualityProfileMinChecks = 1,
  qualityProfileBestPracticeChecks = 2,
  qualityProfileAllChecks = 3,
  qualityProfileNuvxA = 4,
  qualityProfileNuvxB = 5,
  qualityProfileTokenChecks = 20,
  qualityProfileTokenGeometryChecks = 21,
  qualityProfileTokenCandidateChecks = 22,
  qualityProfileTokenCandidateBasicChecks = 23,
  qualityProfileFullfrontalChecks = 30,
  qualityProfileFullfrontalGeometryChecks = 31,
  qualityProfileFullfrontalCandidateChecks = 32,
  qualityProfileFullfrontalCandidateBasicChecks = 33,
  qualityProfileFullFrontalWenzA = 34,
  qualityProfileIrisDefaultChecks = 100,
  qualityProfileFingerChecksA = 200,
  qualityProfileFingerSlapChecks = 201,
};

// Any 32-bit value may be held; the named members are listed in Quality.cpp.
enum QualityCheckType : int {
  qualityCheckTypeImageDimensions = 1,
  qualityCheckTypePoseYaw = 8,
  qualityCheckTypeSharpness = 11,
  qualityCheckTypeFaceDetectionConfidence = 45,
  qualityCheckTypeFingerQualityClass = 100,
  qualityCheckTypeIrisImageFocus = 207,
  qualityCheckTypeIrisImageFocus2006 = 217,
};

struct QualityResultStruct {
  struct SingleQcheckResult {
    bool passedM = false;
    float valueM = 0.0f;
    std::vector<float> rawValuesM;
    std::vector<std::string> rawNamesM;
  };

  std::vector<QualityCheckType> appliedChecksM;
  std::vector<QualityCheckType> passedChecksM;
  std::vector<QualityCheckType> failedChecksM;
  std::map<QualityCheckType, SingleQcheckResult> qualityResultsM;
  wtimg::Image* qualityImageM = nullptr;  // owned; a copy clones it
  float overallQualityM = 0.0f;
  bool overallPassedM = false;

  QualityResultStruct() = default;
  QualityResultStruct(const QualityResultStruct& otherA);
  QualityResultStruct& operator=(const QualityResultStruct& otherA);
  ~QualityResultStruct();

  // Throws kqxcp::Exception when typeA is recorded already.
  void addQualityResult(QualityCheckType typeA, bool passedA, float valueA);
  // Throws kqxcp::Exception when typeA is not recorded.
  void addRawQualityData(QualityCheckType typeA, const std::string& nameA, float valueA);
  bool isApplied(QualityCheckType typeA) const { return qualityResultsM.count(typeA) != 0; }
  // Throws kqxcp::Exception when typeA is not recorded.
  const SingleQcheckResult& getQualityResult(QualityCheckType typeA) const;

  // The result as one XML element.
  void info(std::ostream& outA) const;
  // One comma-separated line per applied check, raw measurements on request.
  void infoCsv(std::ostream& outA, bool withRawDataA) const;
};

struct QualityTypes {
  static std::string qualityProfile2Text(QualityProfile profileA);
  static std::string qualityCheckType2Text(QualityCheckType typeA);
  // qualityProfileNoChecks for a text that names no profile.
  static QualityProfile text2QualityProfile(const char* textA);
};

}  // namespace wtcva
