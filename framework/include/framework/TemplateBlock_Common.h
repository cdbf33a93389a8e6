// The template block implementation: three owned parts with stored
// checksums, the algorithm, the layout version (4, or 3 for blocks read in
// the older layout) and the algorithm version. Serialized as the "TB" level
// of the binary record format. Not safe for concurrent use of one block.
#pragma once

#include "framework/TemplateBlockImp.h"

#include <memory>

namespace wtidy {

class TemplateBlock_Common : public virtual TemplateBlockImp {
public:
  static const KQuint16 currentVersionS;
  static const KQint32 RAND_RANGE_MAX;
  static const KQint32 RAND_RANGE_MIN;

  explicit TemplateBlock_Common(Algorithm algorithmA);
  // Both verify the copied checksums (probe, gallery, metadata) and throw at
  // the first mismatch, leaving the target empty.
  TemplateBlock_Common(const TemplateBlock_Common& otherA);
  TemplateBlock_Common& operator=(const TemplateBlock_Common& otherA);
  ~TemplateBlock_Common() override;

  bool validate(std::string& outA) const override;
  bool isSymmetric() const override { return symmetricM; }
  void reset() override;
  Algorithm algorithm() const override { return algorithmM; }
  KQuint16 algorithmVersion() const override { return algorithmVersionM; }
  KQuint16 version() const override { return versionM; }
  float getQuality() const override;
  FingerImpressionType getImpressionType() const override;
  void setData(const unsigned char* probeA, unsigned probeSizeA, const unsigned char* galleryA,
               unsigned gallerySizeA, bool symmetricA) override;
  void setMetaData(const unsigned char* dataA, unsigned sizeA) override;
  std::istream& read(std::istream& inA) override;
  std::ostream& write(std::ostream& outA) const override;
  std::ostream& write_8_5_3(std::ostream& outA) const override;
  std::ostream& writeGalleryTB(std::ostream& outA) const override;
  TemplateBlockImp* copy() const override;
  void removeProbeTemplatePart() override;
  void removeGalleryTemplatePart() override;
  void removeMetaDataTemplatePart() override;
  KQuint32 checkSum() const override;
  const unsigned char* galleryDataPtr() const override { return galleryM.data.get(); }
  unsigned gallerySize() const override { return galleryM.size; }
  const unsigned char* probeDataPtr() const override;
  unsigned probeSize() const override;
  const unsigned char* metaDataPtr() const override { return metaDataM.data.get(); }
  unsigned metaDataSize() const override { return metaDataM.size; }
  void randomizeFeatures() override;
  void convertToGalleryAndProbe() override;
  // The stored checksum of a part: the sum of its bytes (0 for null data).
  static KQuint32 calculateChecksum(const unsigned char* dataA, unsigned sizeA);

protected:
  static void randomizeFeatureData(unsigned char* dataA, unsigned sizeA);

private:
  struct Part {
    KQuint32 checksum = 0;
    KQuint32 size = 0;
    std::unique_ptr<unsigned char[]> data;

    void clear();
    void assign(const unsigned char* dataA, unsigned sizeA);  // copies, computes the checksum
    void copyFrom(const Part& otherA);                          // copies as stored
    bool holds() const { return data != nullptr; }
    bool checksumHolds() const;
  };

  void readLayout(std::istream& inA);
  void takeOver(TemplateBlock_Common& otherA);
  void copyFieldsAndVerify(const TemplateBlock_Common& otherA, const char* functionA);
  std::ostream& writeLayout(std::ostream& outA, KQuint16 versionA, bool withProbeA) const;

  Part galleryM;
  Part probeM;
  Part metaDataM;
  bool symmetricM = false;
  Algorithm algorithmM;
  KQuint16 versionM;
  KQuint16 algorithmVersionM = 1;
};

}  // namespace wtidy
