// Finds faces and their two eye centres in a face image through the face
// module's command script: candidates from the configured face detector
// (a process-wide tevlib detector per configuration, or the face engine's
// finders, one worker thread each), re-examined by the script, ranked by face
// classifier residual, finished with quality checks. Not copyable; one caller
// at a time.
#pragma once

#include "framework/Quality.h"
#include "framework/TemplateCreationMode.h"

#include "core/KQtypes.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kqcmd {
class CommandParser;
class CommandData;
}  // namespace kqcmd
namespace kqegm {
class DepthImage;
class VultanQcheckResult;
}  // namespace kqegm
namespace kqutl {
class Observer;
}
namespace wtimg {
class Image;
class ByteImage;
class FacialFeaturePoints;
}  // namespace wtimg

namespace wtcva {
namespace eyelocator {
struct SharedDetector;
}

class BioDescriptorList;
class EyeDescriptor;
class FaceDescriptor;
class VoltraFaceFinder;

class EyeLocator {
public:
  enum EyeLocationParameter : int {
    voltraModeC = 1,
    voltraMaxFacesToFindC = 3,
    voltraAllowFaceFindingAtRollC,
    voltraMinEyeSpacingRatioC,
    voltraMaxEyeSpacingRatioC,
    voltraLandmarksFindingModeC,
    voltraMinAllowedFaceFindingRollC,
    voltraMaxAllowedFaceFindingRollC,
    voltraFaceFindingConfidenceThresholdC,
    voltraAllowFaceFindingAtYawC,
    voltraMinAllowedFaceFindingYawC,
    voltraMaxAllowedFaceFindingYawC,
    voltraYawEstimationConfidenceThresholdC,
    voltraAllowImageROIC,
    voltraImageROILeftRatioC,
    voltraImageROITopRatioC,
    voltraImageROIRightRatioC,
    voltraImageROIBottomRatioC,
    voltraUseInterFrameRelationshipC,
    voltraAllowMultipleSearchTrialsC,
    voltraProgressiveModeLevelsC,
  };

  struct FaceFinderParameter {
    int minValueM = 0;
    int maxValueM = 0;
    int valueM = 0;
    int settingIdM = 0;
  };

  struct FaceFinderStruct {
    unsigned finderIndexM = 0;
    std::unique_ptr<VoltraFaceFinder> faceFinderPtrM;
    std::map<EyeLocationParameter, FaceFinderParameter> parameterMapM;
  };

  static constexpr int defaultValueC = -2147483647 - 1;

  EyeLocator();
  virtual ~EyeLocator();
  EyeLocator(const EyeLocator&) = delete;
  EyeLocator& operator=(const EyeLocator&) = delete;

  // Reads the configuration block, the command script and its external
  // parameters and builds the face detector. Every failure leaves as one
  // kqxcp::Exception "Failed to initialize Template Generation." + cause.
  void init(const char* nameA, const char* customInitKeyA, KQuint64 engineIdA, bool frontalA,
            TemplateCreationMode modeA);

  void setParameter(EyeLocationParameter idA, int valueA, FaceFinderStruct& finderA);
  // Always throws "Not Supported: <id>.".
  int getParameter(EyeLocationParameter idA) const;

  void addObserver(kqutl::Observer* observerA);
  void deleteObserver(kqutl::Observer* observerA);
  void destroyXmlEngine();

  // Face descriptors, best residual first, at most maxFacesA (0 counts as
  // 1); one invalid descriptor (residual 10000) when no face survives; none
  // when preprocessing rejects the image. Asked for more than one face, the
  // detector searches with the script's settings for several faces when it
  // has them (see groupSearch).
  void locateEyes(const wtimg::Image& imageA, BioDescriptorList& listA, QualityProfile profileA,
                  const kqegm::DepthImage* depthA, unsigned maxFacesA);
  // The detector's eye descriptors only; the search as in locateEyes.
  void locateEyesFast(const wtimg::Image& imageA, BioDescriptorList& listA, unsigned maxFacesA);
  // One face descriptor at the given eyes (swapped when given right to left).
  void predefineEyes(const wtimg::Image& imageA, const wtimg::FacialFeaturePoints& eyesA, BioDescriptorList& listA,
                     QualityProfile profileA, bool improveA, const kqegm::DepthImage* depthA);
  // A copy of "workingImage256"; the caller owns it.
  wtimg::Image* createLandMarkImage();
  const kqegm::VultanQcheckResult* vultanQcheckResults();

  // Read-only views for diagnosis and tests.
  int faceDetectorType() const { return faceDetectorTypeM; }
  bool useObjectGrabber() const { return useObjectGrabberM; }
  bool improveEyePos() const { return improveEyePosM; }
  float faceBoxWidth() const { return fhgFWidthM; }
  const std::vector<FaceFinderStruct>& faceFinders() const { return faceFinderVecM; }
  kqcmd::CommandData* commandData() const { return commandDataPtrM; }
  // True when the script sets a search for several faces up: its external
  // parameters "groupWorkingWidth", "groupWorkingHeight",
  // "groupMinRelEyeDistance", "groupMaxRelEyeDistance" and
  // "groupConfirmFaces" ("true" or "false") and its section
  // "createGroupFaceFinderWorkingImage".
  bool groupSearch() const { return groupSearchM; }

private:
  struct FinderWork;
  struct DetectorSearch;

  DetectorSearch detectorSearch(unsigned maxFacesA) const;
  DetectorSearch portraitSearchAtGroupSize() const;

  std::string getExternalParameter(const std::string& nameA) const;
  void readVoltraParameters(FaceFinderStruct& finderA);
  void readSingleVoltraParameter(const std::string& nameA, EyeLocationParameter idA, int minA, int maxA,
                                 FaceFinderStruct& finderA);
  void setVoltraParameters(FaceFinderStruct& finderA);
  void initDetector();
  void readGroupSearch();
  std::string readBlockSettings(const std::string& blockA, int modeA);
  int readScriptParameters();

  std::unique_ptr<wtimg::Image> preprocess(const wtimg::Image& imageA, bool& rejectedA);
  void findCandidates(const wtimg::Image& imageA, std::vector<std::unique_ptr<EyeDescriptor>>& candidatesA,
                      unsigned maxFacesA);
  void internalLocateEyesFast(const wtimg::Image& imageA, std::vector<std::unique_ptr<EyeDescriptor>>& candidatesA,
                              unsigned maxA, const DetectorSearch& searchA);
  void internalLocateEyesFastVOLTRA(const wtimg::Image& imageA,
                                    std::vector<std::unique_ptr<EyeDescriptor>>& candidatesA, unsigned maxA,
                                    const DetectorSearch& searchA);
  [[noreturn]] void internalLocateEyesFastCld();
  int runTevlibDetector(const DetectorSearch& searchA, const wtimg::Image* working, bool& centreEyesA);
  static void VoltraMultiFcn_Face(FinderWork& workA);
  std::unique_ptr<EyeDescriptor> makeCandidate(float axA, float ayA, float bxA, float byA, float confidenceA) const;
  std::unique_ptr<FaceDescriptor> examinedDescriptor(float confidenceA, bool withConfidenceA);
  bool examineCandidates(const std::vector<std::unique_ptr<EyeDescriptor>>& candidatesA,
                         std::vector<std::unique_ptr<FaceDescriptor>>& rankingA, std::string& stepA);
  void grabObject(std::vector<std::unique_ptr<FaceDescriptor>>& rankingA);
  void finaliseRanking(std::vector<std::unique_ptr<FaceDescriptor>>& rankingA, const wtimg::Image& imageA,
                       QualityProfile profileA, const kqegm::DepthImage* depthA, unsigned maxFacesA,
                       BioDescriptorList& listA);
  void runQualityProfile(FaceDescriptor& descriptorA, const wtimg::Image& imageA, QualityProfile profileA,
                         bool profileOneRunsA);
  void notifyObservers();

  std::unique_ptr<kqcmd::CommandParser> commandParserPtrM;
  kqcmd::CommandData* commandDataPtrM = nullptr;
  float minRelEyeDistanceM = 0, maxRelEyeDistanceM = 0;
  float fhgFLeftM = 0, fhgFTopM = 0, fhgFHeightM = 0, fhgFWidthM = 0;
  float fhgScoreThresholdM = 0, fhgMaxEyeYFactorM = 0;
  float tryOgFaceClassThresholdM = 0, tryOgDetectionConfidenceThresholdM = 0;
  float minDetectionConfidenceThresholdM = 0;
  int fhgWorkingWidthM = 0, fhgWorkingHeightM = 0;
  bool improveEyePosM = true;
  bool useObjectGrabberM = true;
  bool useDetectionConfidenceM = false;
  int faceDetectorTypeM = 0;
  // The search for several faces; its values are the single-face ones when
  // the script has none.
  bool groupSearchM = false;
  int groupWorkingWidthM = 0, groupWorkingHeightM = 0;
  float groupMinRelEyeDistanceM = 0, groupMaxRelEyeDistanceM = 0;
  bool groupConfirmFacesM = false;  // tevlib: a second cascade confirms each face
  eyelocator::SharedDetector* detectorM = nullptr;       // tevlib, the single-face search's
  eyelocator::SharedDetector* groupDetectorM = nullptr;  // tevlib, the several-faces search's
  std::vector<unsigned char> detectionBufferM;  // 120-byte records of the tevlib detectors
  std::vector<FaceFinderStruct> faceFinderVecM;
};

}  // namespace wtcva
