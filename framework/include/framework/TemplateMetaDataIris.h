// Iris metadata of a template block: image size and iris matchability
// ("MD", modality 3, version 1; 14 bytes). Not safe for concurrent use of
// one object.
#pragma once

#include "framework/TemplateMetaDataBase.h"

namespace wtidy {

class TemplateMetaDataIris : public TemplateMetaDataBase {
public:
  static const KQuint16 versionS;

  TemplateMetaDataIris() = default;

  std::istream& read(std::istream& inA) override;
  std::ostream& write(std::ostream& outA) const override;
  void setData(const unsigned char* dataA, unsigned sizeA) override;
  void createData(unsigned char*& dataA, unsigned& sizeA) override;
  Modality modality() const override { return iris; }

  KQuint16 imageWidth() const { return imageWidthM; }
  KQuint16 imageHeight() const { return imageHeightM; }
  float quality() const { return qualityM; }
  void setImageWidth(KQuint16 widthA) { imageWidthM = widthA; }
  void setImageHeight(KQuint16 heightA) { imageHeightM = heightA; }
  void setQuality(float qualityA) { qualityM = qualityA; }

private:
  KQuint16 imageWidthM = 0;
  KQuint16 imageHeightM = 0;
  float qualityM = 0.0f;
};

}  // namespace wtidy
