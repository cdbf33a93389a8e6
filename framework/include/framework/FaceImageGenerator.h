// Turns a face image with known eye positions into a standard portrait
// (token or full-frontal), computes its crop rectangle and runs the portrait
// checks of a quality profile, all through the face module's ISO image
// generator. This build has no face module: init always fails with the
// face-not-available text and every other operation finds the generator
// uninitialised. One caller at a time; not copyable.
#pragma once

#include "framework/Quality.h"

namespace kqiso {
// The ISO image generator's enumerations (face module), passed through as they are.
enum ImageType : int;
enum Standard : int;
enum ImageDataType : int;
}  // namespace kqiso

namespace kqfrc {
class ISOImageGenerator;
}

namespace wtimg {
class Image;
class LandmarkList;
class Roi;
}  // namespace wtimg

namespace wtcva {

// One request to the generator and its results. The record owns nothing:
// the caller takes every out member over.
struct SIC_InputStruct {
  wtimg::Image* inputImagePtrM = nullptr;                  // in, borrowed
  wtimg::Image* outputImagePtrM = nullptr;                 // out
  wtimg::LandmarkList* inputLandmarksPtrM = nullptr;       // in, borrowed
  wtimg::LandmarkList* outputLandmarksPtrM = nullptr;      // out
  QualityProfile inputQualityProfileM = qualityProfileNoChecks;
  QualityResultStruct* inputQualityResultPtrM = nullptr;   // out
  QualityProfile outputQualityProfileM = qualityProfileNoChecks;
  QualityResultStruct* outputQualityResultPtrM = nullptr;  // out
};

class FaceImageGenerator {
public:
  FaceImageGenerator() = default;
  FaceImageGenerator(const FaceImageGenerator&) = delete;
  FaceImageGenerator& operator=(const FaceImageGenerator&) = delete;
  virtual ~FaceImageGenerator();

  // Throws kqxcp::Exception "kqxcp caught: <cause>" (code -1) when the ISO
  // image generator cannot be made; here always, the face module missing.
  bool init();

  // REQUIRES: a successful init; otherwise each throws kqxcp::Exception
  // "Object is not Initialized" (code 11001).
  void performImageChecks(SIC_InputStruct& recordA);
  void createStandardImage(SIC_InputStruct& recordA, kqiso::ImageType typeA);
  void calculateCropCoordinates(SIC_InputStruct& recordA, kqiso::ImageType typeA, wtimg::Roi& regionA);
  void setImageTypeAndStandard(kqiso::ImageType typeA, kqiso::Standard standardA);
  kqiso::Standard standard() const;
  void setImageDataType(kqiso::ImageDataType typeA);
  void setFullFrontalAspectratio(float ratioA);
  float fullFrontalAspectratio() const;
  void setFullFrontalMaxDestWidthToEyeDistRatio(float ratioA);
  float fullFrontalMaxDestWidthToEyeDistRatio() const;
  void setFullFrontalImageTargetWidth(unsigned widthA);
  unsigned fullFrontalImageTargetWidth() const;
  void setTokenImageEyeDistance(unsigned distanceA);
  void setMaxImageSize(unsigned sizeA);

private:
  // Throws "Object is not Initialized" unless the ISO image generator exists.
  kqfrc::ISOImageGenerator& isoImageGenerator(const char* functionA) const;

  kqfrc::ISOImageGenerator* isoImageGeneratorPtrM = nullptr;
};

}  // namespace wtcva
