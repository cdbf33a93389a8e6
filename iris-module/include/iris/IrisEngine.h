// The iris module's template engine: brings a grey eye image of any size to
// the iris engine's 640 x 480 frame, has the engine segment, encode and
// measure it, and hands back the template bytes (plain order), an
// IrisQcheckResult with the mapped measures and the configured limits, and
// on request an ISO iris image; for up to eight images of one eye it also
// takes the engine's best shot and checks that the shots are alike.
// One engine serves one caller at a time; engines share nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Orlec2007.h"
#include "iris/IrisIsoImageType.h"

namespace wtimg {
class Image;
}

namespace kqegm {

class IrisQcheckResult;

// The iris engine functions the template engine calls; tests replace them.
struct IrisEngineCalls {
  int32_t (*enrollImageOutputIso)(HalvekImage*, HalvekSegmentParams*, HalvekEye*, HalvekEye*, HalvekIrisCode*,
                                  HalvekEnrolState*, int32_t, int32_t*, int32_t*, uint8_t*);
  double (*quality)(const HalvekImage*, const HalvekEye*, const HalvekIrisCode*, const HalvekEnrolState*,
                    HalvekQualityMeasures*);
  float (*mapQualityScores)(const HalvekQualityMeasures*, HalvekQualityMeasures*);
  int32_t (*transformCode)(HalvekIrisCode*);
  int32_t (*untransformCode)(HalvekIrisCode*);

  // The engine library's own functions.
  static IrisEngineCalls library();
};

// The limits of block "Thresholds" of the quality file.
struct IrisThresholds {
  float overallQuality = 0.0f, texture = 0.0f, imageFocus = 0.0f, irisContrast = 0.0f, pupilContrast = 0.0f;
  float imageExposure = 0.0f, irisVisibility = 0.0f, pupilConstriction = 0.0f, gazeAlignment = 0.0f;
  float scanCoherence = 0.0f, irisResolution = 0.0f, irisFlatness = 0.0f, irisCircularity = 0.0f;
  float irisConfidence = 0.0f, pupilCircularity = 0.0f;
  int isOverExposed = 0, maxPupilDeviationWidth = 0, maxPupilDeviationHeight = 0;
  int irisMatchability = 0;  // whole number

  // A missing key is 0. Throws kqxcp::Exception when the file cannot be read.
  static IrisThresholds read(const std::string& qualityFileA);
};

class IrisEngine {
public:
  static constexpr int workingWidthC = 640;
  static constexpr int workingHeightC = 480;
  static constexpr size_t maxImagesC = 8;

  explicit IrisEngine(IrisEngineCalls callsA = IrisEngineCalls::library());
  IrisEngine(const IrisEngine&) = delete;
  IrisEngine& operator=(const IrisEngine&) = delete;
  ~IrisEngine();

  // Reads block "IRIS" and the quality file's thresholds; makes the working
  // images. Throws kqxcp::Exception for a missing key or file.
  void init();
  void setExpectedIrisRadius(int radiusA) { expectedIrisRadiusM = radiusA; }
  int expectedIrisRadius() const { return expectedIrisRadiusM; }
  const IrisThresholds& thresholds() const { return thresholdsM; }

  // One image: a 1024-byte code (twoHalves) or a 512-byte one. The caller
  // owns the template (array new), the result (set before any step can
  // fail) and the ISO image. progressA names each step as it starts.
  void createTemplate(const wtimg::Image* imageA, unsigned char*& templateBytesA, unsigned int& templateSizeA,
                      IrisQcheckResult*& resultA, bool twoHalvesA, wtcva::IrisIsoImageType isoTypeA,
                      wtimg::Image*& isoImageA, std::string& progressA);
  // Up to eight images of one eye; the vectors get one slot per image. Each
  // image keeps its own code and measures; bestIndex is the engine's choice,
  // or -1 when the shots are too unlike (error 128 in every result).
  void createTemplates(std::vector<const wtimg::Image*>& imagesA, std::vector<unsigned char*>& templatesA,
                       std::vector<unsigned int>& sizesA, std::vector<IrisQcheckResult*>& resultsA,
                       bool twoHalvesA, wtcva::IrisIsoImageType isoTypeA, wtimg::Image*& isoImageA,
                       int& bestIndexA, std::string& progressA);

private:
  struct Shot;
  struct Fit {
    float factor = 1.0f;
    int dx = 0;
    int dy = 0;
  };

  void requireWorkingImages(const char* messageA, const char* functionA) const;
  Fit fitImage(const wtimg::Image& imageA);
  void fixImageResolution(const wtimg::Image* imageA, int& dxA, int& dyA);
  void scaleImageRD(const wtimg::Image* imageA, float factorA);
  void scaleImage(const wtimg::Image* imageA);
  IrisQcheckResult* newResult() const;
  void enrolShot(Shot& shotA);
  // Steps of enrolShot.
  HalvekSegmentParams segmentParams(const Shot& shotA, bool standardSearchOnlyA) const;
  void enrolImage(Shot& shotA, HalvekImage& imagesA, HalvekSegmentParams& paramsA, HalvekEye& eyeA,
                  HalvekEye& shiftedEyeA, HalvekIrisCode& codeA, HalvekEnrolState& stateA);
  void placeEye(Shot& shotA, const Fit& fitA, bool standardSearchOnlyA, HalvekEye& eyeA) const;
  void rateQuality(Shot& shotA, const HalvekImage& imagesA, const HalvekEye& eyeA, const HalvekEye& shiftedEyeA,
                   const HalvekIrisCode& codeA, const HalvekEnrolState& stateA);
  void fillResult(Shot& shotA, const HalvekQualityMeasures& rawA, const HalvekQualityMeasures& mappedA, float overallA);

  IrisEngineCalls callsM;
  std::unique_ptr<uint8_t[]> scaledM;
  int scaledWidthM = 0;
  int scaledHeightM = 0;
  std::unique_ptr<uint8_t[]> eyeImageM;
  std::unique_ptr<uint8_t[]> maskImageM;
  uint8_t* overlayImageM = nullptr;  // handed to each result
  int searchBoxWidthM = 24;
  int searchBoxHeightM = 16;
  float similarityCheckThresholdM = 0.0f;
  int expectedIrisRadiusM = 120;
  IrisThresholds thresholdsM;
};

}  // namespace kqegm
