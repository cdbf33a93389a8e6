// The iris quality result of the iris module: the overall quality, the mapped
// quality measures with the raw measure and the configured limit behind each,
// an error code, the eye geometry and the engine's drawn output image; and
// its versioned 142-byte record (written as version 1004, read from 1000 to
// 1004). A value that owns its output image; not safe for concurrent
// modification.
#pragma once

#include <iosfwd>

#include "Orlec2007.h"

namespace kqegm {

class IrisQcheckResult {
public:
  static constexpr unsigned noErrorC = 0;
  static constexpr unsigned notGreyC = 4;
  static constexpr unsigned rescaleFailedC = 8;
  static constexpr unsigned enrolmentFailedC = 16;
  static constexpr unsigned qualityFailedC = 32;
  static constexpr unsigned transformFailedC = 64;
  static constexpr unsigned bestShotDissimilarC = 128;

  IrisQcheckResult();
  IrisQcheckResult(const IrisQcheckResult& otherA);
  IrisQcheckResult& operator=(const IrisQcheckResult& otherA);
  ~IrisQcheckResult();

  // Zeroes the size, the error code, the mapped measures, the summaries,
  // quality and the first 64 bytes of the eye record; drops the output image.
  void reset();

  // The record's length, 142 bytes.
  static unsigned size() { return 142; }
  // Writes the record, version 1004.
  std::ostream& write(std::ostream& outA) const;
  // Reads a record of version 1000 to 1004; fields the version does not
  // carry keep their values. Throws kqxcp::IOException for other versions.
  // A record cut short changes nothing and leaves the stream failed.
  std::istream& read(std::istream& inA);

  int imageWidth() const { return imageWidthM; }
  void setImageWidth(int valueA) { imageWidthM = static_cast<short>(valueA); }
  int imageHeight() const { return imageHeightM; }
  void setImageHeight(int valueA) { imageHeightM = static_cast<short>(valueA); }
  unsigned errorCode() const { return errorCodeM; }
  void setErrorCode(unsigned valueA) { errorCodeM = valueA; }

#define KQEGM_FLOAT_FIELD(getter, setter, member) \
  float getter() const { return member; }         \
  void setter(float valueA) { member = valueA; }
#define KQEGM_INT_FIELD(getter, setter, member) \
  int getter() const { return member; }         \
  void setter(int valueA) { member = valueA; }

  KQEGM_FLOAT_FIELD(texture, setTexture, measuresM.texture)
  KQEGM_FLOAT_FIELD(imageFocus2006, setImageFocus2006, imageFocus2006M)
  KQEGM_FLOAT_FIELD(imageFocus, setImageFocus, measuresM.imageFocus)
  KQEGM_FLOAT_FIELD(irisContrast, setIrisContrast, measuresM.irisContrast)
  KQEGM_FLOAT_FIELD(pupilContrast, setPupilContrast, measuresM.pupilContrast)
  KQEGM_FLOAT_FIELD(imageExposure, setImageExposure, measuresM.imageExposure)
  KQEGM_FLOAT_FIELD(irisVisibility, setIrisVisibility, measuresM.irisVisibility)
  KQEGM_FLOAT_FIELD(pupilConstriction, setPupilConstriction, measuresM.pupilConstriction)
  KQEGM_FLOAT_FIELD(gazeAlignment, setGazeAlignment, measuresM.gazeAlignment)
  KQEGM_FLOAT_FIELD(scanCoherence, setScanCoherence, measuresM.scanCoherence)
  KQEGM_FLOAT_FIELD(irisResolution, setIrisResolution, measuresM.irisResolution)
  KQEGM_FLOAT_FIELD(irisFlatness, setIrisFlatness, measuresM.irisFlatness)
  KQEGM_FLOAT_FIELD(irisCircularity, setIrisCircularity, measuresM.irisCircularity)
  KQEGM_FLOAT_FIELD(irisConfidence, setIrisConfidence, measuresM.irisConfidence)
  KQEGM_FLOAT_FIELD(pupilCircularity, setPupilCircularity, measuresM.pupilCircularity)
  KQEGM_FLOAT_FIELD(irisness, setIrisness, irisnessM)
  KQEGM_FLOAT_FIELD(irisFidelity, setFidelity, fidelityM)
  KQEGM_FLOAT_FIELD(irisCharacter, setCharacter, characterM)
  KQEGM_INT_FIELD(isOverExposed, setIsOverExposed, measuresM.isOverExposed)
  KQEGM_INT_FIELD(pupilDeviationWidth, setPupilDeviationWidth, pupilDeviationWidthM)
  KQEGM_INT_FIELD(pupilDeviationHeight, setPupilDeviationHeight, pupilDeviationHeightM)
  KQEGM_FLOAT_FIELD(irisMatchability, setIrisMatchability, measuresM.irisMatchability)
  // 0 whenever the error code is not 0.
  float quality() const { return errorCodeM != 0 ? 0.0f : measuresM.quality; }
  void setQuality(float valueA) { measuresM.quality = valueA; }

  KQEGM_FLOAT_FIELD(rawTexture, setRawTexture, rawM.texture)
  KQEGM_FLOAT_FIELD(rawImageFocus, setRawImageFocus, rawM.imageFocus)
  KQEGM_FLOAT_FIELD(rawIrisContrast, setRawIrisContrast, rawM.irisContrast)
  KQEGM_FLOAT_FIELD(rawPupilContrast, setRawPupilContrast, rawM.pupilContrast)
  KQEGM_FLOAT_FIELD(rawImageExposure, setRawImageExposure, rawM.imageExposure)
  KQEGM_FLOAT_FIELD(rawIrisVisibility, setRawIrisVisibility, rawM.irisVisibility)
  KQEGM_FLOAT_FIELD(rawPupilConstriction, setRawPupilConstriction, rawM.pupilConstriction)
  KQEGM_FLOAT_FIELD(rawGazeAlignment, setRawGazeAlignment, rawM.gazeAlignment)
  KQEGM_FLOAT_FIELD(rawScanCoherence, setRawScanCoherence, rawM.scanCoherence)
  KQEGM_FLOAT_FIELD(rawIrisResolution, setRawIrisResolution, rawM.irisResolution)
  KQEGM_FLOAT_FIELD(rawIrisFlatness, setRawIrisFlatness, rawM.irisFlatness)
  KQEGM_FLOAT_FIELD(rawIrisCircularity, setRawIrisCircularity, rawM.irisCircularity)
  KQEGM_FLOAT_FIELD(rawPupilCircularity, setRawPupilCircularity, rawM.pupilCircularity)
  KQEGM_INT_FIELD(rawIsOverExposed, setRawIsOverExposed, rawM.isOverExposed)

  KQEGM_FLOAT_FIELD(minTexture, setMinTexture, limitsM.texture)
  KQEGM_FLOAT_FIELD(minImageFocus, setMinImageFocus, limitsM.imageFocus)
  KQEGM_FLOAT_FIELD(minIrisContrast, setMinIrisContrast, limitsM.irisContrast)
  KQEGM_FLOAT_FIELD(minPupilContrast, setMinPupilContrast, limitsM.pupilContrast)
  KQEGM_FLOAT_FIELD(minImageExposure, setMinImageExposure, limitsM.imageExposure)
  KQEGM_FLOAT_FIELD(minIrisVisibility, setMinIrisVisibility, limitsM.irisVisibility)
  KQEGM_FLOAT_FIELD(minPupilConstriction, setMinPupilConstriction, limitsM.pupilConstriction)
  KQEGM_FLOAT_FIELD(minGazeAlignment, setMinGazeAlignment, limitsM.gazeAlignment)
  KQEGM_FLOAT_FIELD(minScanCoherence, setMinScanCoherence, limitsM.scanCoherence)
  KQEGM_FLOAT_FIELD(minIrisResolution, setMinIrisResolution, limitsM.irisResolution)
  KQEGM_FLOAT_FIELD(minIrisFlatness, setMinIrisFlatness, limitsM.irisFlatness)
  KQEGM_FLOAT_FIELD(minIrisCircularity, setMinIrisCircularity, limitsM.irisCircularity)
  KQEGM_FLOAT_FIELD(minIrisConfidence, setMinIrisConfidence, limitsM.irisConfidence)
  KQEGM_FLOAT_FIELD(minPupilCircularity, setMinPupilCircularity, limitsM.pupilCircularity)
  KQEGM_INT_FIELD(minIsOverExposed, setMinIsOverExposed, limitsM.isOverExposed)
  KQEGM_INT_FIELD(maxPupilDeviationWidth, setMaxPupilDeviationWidth, maxPupilDeviationWidthM)
  KQEGM_INT_FIELD(maxPupilDeviationHeight, setMaxPupilDeviationHeight, maxPupilDeviationHeightM)
  KQEGM_FLOAT_FIELD(minIrisMatchability, setMinIrisMatchability, limitsM.irisMatchability)
  KQEGM_FLOAT_FIELD(minQuality, setMinQuality, limitsM.quality)

#undef KQEGM_FLOAT_FIELD
#undef KQEGM_INT_FIELD

  // Image width x image height bytes, or null.
  const unsigned char* outputImage() const { return outputImageM; }
  // Releases the held image and takes ownership of imageA (may be null).
  // REQUIRES: imageA was allocated with new[].
  void setOutputImage(unsigned char* imageA);

  const HalvekEye* eyeInfo() const { return &eyeM; }
  void setEyeInfo(const HalvekEye& eyeA) { eyeM = eyeA; }

private:
  // One set of the measures the result carries in three roles.
  struct Measures {
    float texture = 0.0f, imageFocus = 0.0f, irisContrast = 0.0f, pupilContrast = 0.0f, imageExposure = 0.0f;
    float irisVisibility = 0.0f, pupilConstriction = 0.0f, gazeAlignment = 0.0f, scanCoherence = 0.0f;
    float irisResolution = 0.0f, irisFlatness = 0.0f, irisCircularity = 0.0f, irisConfidence = 0.0f;
    float pupilCircularity = 0.0f, irisMatchability = 0.0f, quality = 0.0f;
    int isOverExposed = 0;
  };

  void copyOutputImage(const IrisQcheckResult& otherA);

  short imageWidthM = 0;
  short imageHeightM = 0;
  unsigned errorCodeM = 0;
  Measures measuresM;
  Measures rawM;
  Measures limitsM;
  float imageFocus2006M = 0.0f;
  float irisnessM = 0.0f;
  float fidelityM = 0.0f;
  float characterM = 0.0f;
  int pupilDeviationWidthM = 0;
  int pupilDeviationHeightM = 0;
  int maxPupilDeviationWidthM = 0;
  int maxPupilDeviationHeightM = 0;
  unsigned char* outputImageM = nullptr;
  HalvekEye eyeM{};
};

}  // namespace kqegm
