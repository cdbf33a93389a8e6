// Metadata of a template block made of an image size and one quality value
// (face and iris: "MD", version 1; 14 bytes). The kinds differ in modality and
// in the names their errors carry. Not safe for concurrent use of one object.
#pragma once

#include "framework/TemplateMetaDataBase.h"

namespace wtidy {

class TemplateMetaDataImageQuality : public TemplateMetaDataBase {
public:
  static const KQuint16 versionS;

  std::istream& read(std::istream& inA) override;
  std::ostream& write(std::ostream& outA) const override;
  void setData(const unsigned char* dataA, unsigned sizeA) override;
  void createData(unsigned char*& dataA, unsigned& sizeA) override;

  KQuint16 imageWidth() const { return imageWidthM; }
  KQuint16 imageHeight() const { return imageHeightM; }
  float quality() const { return qualityM; }
  void setImageWidth(KQuint16 widthA) { imageWidthM = widthA; }
  void setImageHeight(KQuint16 heightA) { imageHeightM = heightA; }
  void setQuality(float qualityA) { qualityM = qualityA; }

protected:
  // Names of one kind in its error texts.
  struct Names {
    const char* readFunction;   // "wtidy::TemplateMetaDataFace::read"
    const char* writeFunction;  // "wtidy::TemplateMetaDataFace::write"
    const char* versionKind;    // "face" in "Invalid face meta data version"
  };
  virtual const Names& names() const = 0;

private:
  KQuint16 imageWidthM = 0;
  KQuint16 imageHeightM = 0;
  float qualityM = 0.0f;
};

}  // namespace wtidy
