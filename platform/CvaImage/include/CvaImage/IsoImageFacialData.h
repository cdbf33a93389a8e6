// The face image record of ISO/IEC 19794-5:2005 (ANSI 385-2004 has the same
// layout): a record header, one facial information block with its feature
// points, and the image information with the image bytes. All numbers are
// big-endian. One record holds one image.
//
// Values are checked when they are set: a value that does not fit its field
// (a width, height or coordinate beyond 16 bits, image data beyond the 32-bit
// record length) throws IsoRecordException and changes nothing. `read`
// checks every length against the bytes present before it takes anything.
// A value; not safe for concurrent modification.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <stdexcept>
#include <vector>

namespace kqiso {

enum Standard : int { iso19794_5C = 0, ansi385_2004C = 1 };
enum ImageType : int { basicC = 0, fullFrontalC = 1, tokenFrontalC = 2, noImageTypeC = 3 };
enum ImageDataType : int { jpegC = 0, jpeg2000C = 1 };
enum ImageColorSpace : int {
  colorSpaceUnspecifiedC = 0,
  rgb24C = 1,
  yuv422C = 2,
  grey8C = 3,
  otherColorSpaceC = 4
};

class IsoRecordException : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

struct IsoImageFeature {
  std::uint8_t featureType = 1;
  std::uint8_t majorCode = 0;  // 4 bits
  std::uint8_t minorCode = 0;  // 4 bits
  std::uint16_t x = 0;
  std::uint16_t y = 0;
};

class IsoImageFacialData {
public:
  explicit IsoImageFacialData(Standard standardA = iso19794_5C);

  Standard standard() const { return standardM; }

  // REQUIRES: bytesA holds byteCountA bytes.
  void setImageData(ImageType typeA, ImageDataType dataTypeA, unsigned widthA, unsigned heightA,
                    ImageColorSpace colorSpaceA, unsigned sourceTypeA, std::uint64_t byteCountA,
                    const std::uint8_t* bytesA, unsigned deviceTypeA, unsigned qualityA);
  // Codes of 4 bits each; coordinates of 16 bits.
  void addFeature(unsigned featureTypeA, unsigned majorCodeA, unsigned minorCodeA, unsigned xA, unsigned yA);

  ImageType imageType() const { return imageTypeM; }
  ImageDataType imageDataType() const { return dataTypeM; }
  unsigned width() const { return widthM; }
  unsigned height() const { return heightM; }
  ImageColorSpace colorSpace() const { return colorSpaceM; }
  unsigned sourceType() const { return sourceTypeM; }
  unsigned deviceType() const { return deviceTypeM; }
  unsigned quality() const { return qualityM; }
  const std::vector<std::uint8_t>& imageBytes() const { return imageM; }
  const std::vector<IsoImageFeature>& features() const { return featuresM; }

  // Facial information fields, 0 (unspecified) unless set.
  std::uint8_t genderM = 0, eyeColourM = 0, hairColourM = 0;
  std::uint32_t featureMaskM = 0;  // 24 bits
  std::uint16_t expressionM = 0;
  std::uint8_t poseAnglesM[3] = {0, 0, 0};
  std::uint8_t poseUncertaintiesM[3] = {0, 0, 0};

  std::uint32_t size() const;
  std::ostream& write(std::ostream& outA) const;
  // Reads one record with one image; throws IsoRecordException naming the
  // field at fault, and leaves this object unchanged then.
  std::istream& read(std::istream& inA);

private:
  Standard standardM;
  ImageType imageTypeM = basicC;
  ImageDataType dataTypeM = jpegC;
  std::uint16_t widthM = 0, heightM = 0;
  ImageColorSpace colorSpaceM = colorSpaceUnspecifiedC;
  std::uint8_t sourceTypeM = 0;
  std::uint16_t deviceTypeM = 0, qualityM = 0;
  std::vector<std::uint8_t> imageM;
  std::vector<IsoImageFeature> featuresM;
};

}  // namespace kqiso
