// Finger metadata of a template block: impression, rotation, minutia limit,
// data source, image size and quality ("MD", modality 2). The current layout
// (version 3, 24 bytes) and the older 8.5.3 layout (version 2, 22 bytes,
// without the data source). Not safe for concurrent use of one object.
#pragma once

#include "framework/TemplateMetaDataBase.h"

namespace wtidy {

// Holds the capture facts as plain values, filled by the setters or decoded by read and setData,
// and turned back into bytes by write and createData. It owns no memory, so copies are
// independent. Two encodings exist side by side, and the older one cannot carry every field.
class TemplateMetaDataFinger : public TemplateMetaDataBase {
public:
  static const KQuint16 versionS;

  TemplateMetaDataFinger() = default;

  std::istream& read(std::istream& inA) override;
  std::ostream& write(std::ostream& outA) const override;
  std::ostream& write_8_5_3(std::ostream& outA) const;
  void setData(const unsigned char* dataA, unsigned sizeA) override;
  void createData(unsigned char*& dataA, unsigned& sizeA) override;
  // Not virtual and not in the base interface: a caller holding only a TemplateMetaDataBase must
  // get at the finger type to export the older layout.
  void createData_8_5_3(unsigned char*& dataA, unsigned& sizeA);
  Modality modality() const override { return fingerprint; }

  FingerImpressionType impressionType() const { return impressionTypeM; }
  KQint16 rotationAngle() const { return rotationAngleM; }
  KQuint8 rotationAngleConfidence() const { return rotationAngleConfidenceM; }
  KQuint8 rotationTolerance() const { return rotationToleranceM; }
  KQuint16 maxMinutiaCount() const { return maxMinutiaCountM; }
  KQint32 dataSource() const { return dataSourceM; }
  KQuint16 imageWidth() const { return imageWidthM; }
  KQuint16 imageHeight() const { return imageHeightM; }
  float quality() const { return qualityM; }

  // The setters store their argument unchecked; only the parameter's type bounds it.
  void setImpressionType(FingerImpressionType typeA) { impressionTypeM = typeA; }
  void setRotationAngle(KQint16 angleA) { rotationAngleM = angleA; }
  void setRotationAngleConfidence(KQuint8 confidenceA) { rotationAngleConfidenceM = confidenceA; }
  void setRotationTolerance(KQuint8 toleranceA) { rotationToleranceM = toleranceA; }
  void setMaxMinutiaCount(KQuint16 countA) { maxMinutiaCountM = countA; }
  void setDataSource(KQint32 sourceA) { dataSourceM = sourceA; }
  void setImageWidth(KQuint16 widthA) { imageWidthM = widthA; }
  void setImageHeight(KQuint16 heightA) { imageHeightM = heightA; }
  void setQuality(float qualityA) { qualityM = qualityA; }

private:
  // The version is a parameter, so one routine can serve both layouts: 3 gives 24 bytes, 2 gives
  // 22.
  std::ostream& writeLayout(std::ostream& outA, KQuint16 versionA) const;

  // Starts as latentImpression (4), so an impression never set looks the same as a latent one.
  FingerImpressionType impressionTypeM = latentImpression;
  KQint16 rotationAngleM = 0;
  KQuint8 rotationAngleConfidenceM = 0;
  KQuint8 rotationToleranceM = 181;
  KQuint16 maxMinutiaCountM = 250;
  // Accounts for the two bytes between the layouts (24 - 22); a value set here is lost in an 8.5.3
  // export.
  KQint32 dataSourceM = 0;
  KQuint16 imageWidthM = 0;
  KQuint16 imageHeightM = 0;
  float qualityM = 0.0f;
};

}  // namespace wtidy
