// The metadata part of a template block: capture facts and quality of the
// sample a template was made from, encoded as an "MD" byte layout. The
// kinds (face, finger, iris) derive from this interface. Not safe for
// concurrent use of one object.
#pragma once

#include "framework/Types.h"

#include <iosfwd>
#include <string>

namespace wtidy {

class TemplateMetaDataBase {
public:
  TemplateMetaDataBase() = default;
  TemplateMetaDataBase(const TemplateMetaDataBase&) = default;
  TemplateMetaDataBase& operator=(const TemplateMetaDataBase&) = default;
  virtual ~TemplateMetaDataBase();

  virtual std::istream& read(std::istream& inA) = 0;
  virtual std::ostream& write(std::ostream& outA) const = 0;
  // Decodes exactly sizeA bytes; a buffer shorter than its layout is refused.
  virtual void setData(const unsigned char* dataA, unsigned sizeA) = 0;
  // A new array (the caller frees it with delete[]) and its size.
  virtual void createData(unsigned char*& dataA, unsigned& sizeA) = 0;
  virtual Modality modality() const = 0;

  // A new metadata object of the modality; only fingerprint is supported.
  static TemplateMetaDataBase* createMetaData(Modality modalityA);
  // A new metadata object decoded from the bytes; only fingerprint is supported.
  static TemplateMetaDataBase* createMetaData(const unsigned char* dataA, unsigned sizeA);

protected:
  // Helpers of the kinds: decode through read, encode through write.
  void decodeWith(const unsigned char* dataA, unsigned sizeA);
  void encodeWith(unsigned char*& dataA, unsigned& sizeA) const;
  // Hands out written bytes as a new array.
  static void toArray(const std::string& bytesA, unsigned char*& dataA, unsigned& sizeA);
};

}  // namespace wtidy
