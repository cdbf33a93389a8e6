// Turns a face image with known eye positions into a standard portrait
// (token or full-frontal), computes its crop rectangle and runs the portrait
// checks of a quality profile, all through the face module's ISO image
// generator, which init creates from the configured script. The processing
// operations pass the ISO image generator's exceptions on unchanged.
// One caller at a time; not copyable.
#pragma once

#include "framework/Quality.h"

#include <memory>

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
class FacialFeaturePoints;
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
  FaceImageGenerator();
  FaceImageGenerator(const FaceImageGenerator&) = delete;
  FaceImageGenerator& operator=(const FaceImageGenerator&) = delete;
  virtual ~FaceImageGenerator();

  // Reads "XmlFile" of block "ISO_IMAGE_GENERATION" and makes a new ISO
  // image generator (token image, first standard, default settings).
  // Throws kqxcp::Exception "kqxcp caught: <cause>" (code -1); a failed
  // configuration read keeps the earlier generator, a failed creation
  // leaves none.
  bool init();

  // REQUIRES: a successful init; otherwise each throws kqxcp::Exception
  // "Object is not Initialized" (code 11001). The processing operations
  // replace the record's out members (deleting the landmarks and quality
  // results they held, never the output image) and read the landmarks
  // 193 (right eye), 194 (left eye) and 197 (mouth; placed one eye
  // distance below the eyes' midpoint when missing).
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

protected:
  // The checks of profiles 20-23 and 30-34 on imageA, recorded into resultA;
  // other profiles record nothing and read no landmarks.
  void performImageChecks_internal(const wtimg::Image* imageA, QualityProfile profileA,
                                   const wtimg::LandmarkList* landmarksA, QualityResultStruct* resultA);

private:
  // The input checks of the record, then its feature points, with the ISO
  // image generator set to typeA: the common start of creation and crops.
  wtimg::FacialFeaturePoints checkedInputPoints(SIC_InputStruct& recordA, kqiso::ImageType typeA,
                                                const char* functionA);
  // Throws "Object is not Initialized" unless the ISO image generator exists.
  kqfrc::ISOImageGenerator& isoImageGenerator(const char* functionA) const;

  std::unique_ptr<kqfrc::ISOImageGenerator> isoImageGeneratorPtrM;
};

}  // namespace wtcva
