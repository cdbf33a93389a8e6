// The portrait generator: turns a face image with its eye positions into a
// token or full-frontal portrait through the sections of its check script
// ("generateTokenImage", "generateFullFrontalImage",
// "calculateTokenFrontalCropRoi", "calculateFullFrontalCropRoi"), optionally
// JPEG-compressed within a byte budget and wrapped in a face image record.
// The script registers "ffpInputImage" and "ffpOutputImage" and writes
// "outputImage" and "cropRoi". One run at a time; not safe for concurrent use.
#pragma once

#include "CvaImage/Geometry.h"
#include "CvaImage/IsoImageFacialData.h"
#include "Vultan/ImageQuality.h"

#include <memory>
#include <sstream>
#include <string>

namespace wtimg {
class Image;
}
namespace kqioi {
class IOImage;
}
namespace wtcva {
class ImageQualityCheckResult;
}

namespace kqfrc {

class ISOImageGenerator : public ImageQuality {
public:
  // The framework's age class; 1 is a child.
  using AgeClass = int;

  // An own engine (id: this object's address), parsed and started with the
  // script.
  ISOImageGenerator(const std::string& scriptFileA, const kqiso::Standard& standardA, const kqiso::ImageType& typeA);
  // A borrowed engine, neither parsed nor started here.
  ISOImageGenerator(kqcmd::CommandParser* engineA, const kqiso::Standard& standardA, const kqiso::ImageType& typeA);
  ~ISOImageGenerator() override;

  // Type 3 is refused before anything changes; an unknown standard after
  // the type took effect.
  void setCreationMode(kqiso::Standard standardA, kqiso::ImageType typeA);
  kqiso::Standard standard() const { return standardM; }
  kqiso::ImageType imageType() const { return typeM; }
  void setImageDataType(const kqiso::ImageDataType& dataTypeA) { dataTypeM = dataTypeA; }
  void setAgeClass(AgeClass ageClassA);
  void setFullFrontalAspectratio(float ratioA);
  float fullFrontalAspectratio() const { return aspectRatioM; }
  void setFullFrontalImageTargetWidth(unsigned widthA);
  unsigned fullFrontalTargetWidth() const { return targetWidthM; }
  void setFullFrontalMaxDestWidthToEyeDistRatio(float ratioA);
  float fullFrontalMaxDestWidthToEyeDistRatio() const { return maxWidthToEyeDistanceM; }
  // A multiple of 60; the token width becomes 4 times it.
  void setTokenImageEyeDistance(unsigned distanceA);
  // JPEG byte budget; 0: none.
  void setMaxImageSize(unsigned bytesA) { maxImageSizeM = bytesA; }

  // The script's "photoMask": where the photo lies in the image the next
  // checks look at (see PhotoArea.h), or null for a photo itself. The mask
  // is borrowed until the next call.
  void setPhotoMask(const wtimg::Image* maskA);

  const wtcva::ImageQualityCheckResult* preChecks() const { return preChecksM.get(); }
  const wtcva::ImageQualityCheckResult* postChecks() const { return postChecksM.get(); }

  // The caller owns the new image.
  wtimg::Image* createImage(const wtimg::Image& imageA, wtimg::FacialFeaturePoints pointsA,
                            wtimg::FacialFeaturePoints& outputPointsA);
  wtimg::Roi calculateCropCoordinates(const wtimg::Image& imageA, wtimg::FacialFeaturePoints pointsA,
                                      wtimg::FacialFeaturePoints& outputPointsA);
  // The caller owns the new record.
  kqiso::IsoImageFacialData* createIsoImage(const wtimg::Image* imageA, const wtimg::FacialFeaturePoints& pointsA,
                                            AgeClass ageClassA);

  // The steps of createIsoImage.
  void writeJpeg(kqioi::IOImage& imageA, std::ostringstream& outA, unsigned maxSizeA) const;
  kqiso::IsoImageFacialData* kqimageToIsoImageFacialData(const wtimg::Image* imageA) const;
  static wtimg::Image* isoImageFacialDataToKqimage(const kqiso::IsoImageFacialData* recordA);
  static kqiso::ImageColorSpace mapToIsoImageColorSpace(const wtimg::Image* imageA);

private:
  void setUp(const kqiso::Standard& standardA, const kqiso::ImageType& typeA);
  void replaceFloat(const char* idA, double valueA);
  void replaceParameter(const char* nameA, const std::string& valueA);
  void lendPostChecks(bool fullFrontalA, bool onA);
  void assignPoints(const wtimg::FacialFeaturePoints& pointsA);
  void clearChecks();

  std::unique_ptr<wtcva::ImageQualityCheckResult> preChecksM, postChecksM;
  std::unique_ptr<wtimg::Image> noPhotoMaskM;  // a 1 x 1 mask no image matches
  kqiso::Standard standardM = kqiso::iso19794_5C;
  kqiso::ImageType typeM = kqiso::noImageTypeC;
  kqiso::ImageDataType dataTypeM = kqiso::jpegC;
  float aspectRatioM = 0.75f;
  float maxWidthToEyeDistanceM = 5.0f;
  unsigned targetWidthM = 0;
  unsigned tokenWidthM = 240;
  unsigned tokenEyeDistanceM = 60;
  unsigned maxImageSizeM = 0;
  AgeClass ageClassM = 0;
};

}  // namespace kqfrc
