// What one algorithm made from one sample: a gallery part, a probe part and
// a metadata part, each an opaque byte array with a stored checksum. The
// interface through which the framework handles template blocks;
// createTemplateBlock makes them. Not safe for concurrent use of one block.
#pragma once

#include "framework/Types.h"

#include <iosfwd>
#include <string>

namespace wtidy {

class TemplateBlockImp {
public:
  TemplateBlockImp() = default;
  TemplateBlockImp(const TemplateBlockImp&) = default;
  TemplateBlockImp& operator=(const TemplateBlockImp&) = default;
  virtual ~TemplateBlockImp();

  // Appends the block's dump to outA; true when every stored checksum holds.
  virtual bool validate(std::string& outA) const = 0;
  virtual bool isSymmetric() const = 0;
  // Empties the parts; algorithm and algorithm version stay.
  virtual void reset() = 0;
  virtual Algorithm algorithm() const = 0;
  virtual KQuint16 algorithmVersion() const = 0;
  virtual KQuint16 version() const = 0;
  virtual float getQuality() const = 0;
  virtual FingerImpressionType getImpressionType() const = 0;
  virtual void setData(const unsigned char* probeA, unsigned probeSizeA, const unsigned char* galleryA,
                       unsigned gallerySizeA, bool symmetricA) = 0;
  virtual void setMetaData(const unsigned char* dataA, unsigned sizeA) = 0;
  virtual std::istream& read(std::istream& inA) = 0;
  virtual std::ostream& write(std::ostream& outA) const = 0;
  virtual std::ostream& write_8_5_3(std::ostream& outA) const = 0;
  virtual std::ostream& writeGalleryTB(std::ostream& outA) const = 0;
  // A deep copy; the caller owns it.
  virtual TemplateBlockImp* copy() const = 0;
  virtual void removeProbeTemplatePart() = 0;
  virtual void removeGalleryTemplatePart() = 0;
  virtual void removeMetaDataTemplatePart() = 0;
  virtual KQuint32 checkSum() const = 0;
  virtual const unsigned char* galleryDataPtr() const = 0;
  virtual unsigned gallerySize() const = 0;
  virtual const unsigned char* probeDataPtr() const = 0;
  virtual unsigned probeSize() const = 0;
  virtual const unsigned char* metaDataPtr() const = 0;
  virtual unsigned metaDataSize() const = 0;
  virtual void randomizeFeatures() = 0;
  virtual void convertToGalleryAndProbe() = 0;

  // A new empty block of any algorithm code; the caller owns it.
  static TemplateBlockImp* createTemplateBlock(Algorithm algorithmA);
};

}  // namespace wtidy
