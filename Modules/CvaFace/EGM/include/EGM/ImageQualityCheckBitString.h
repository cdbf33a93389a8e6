// The bit string of the portrait checks applied, or of those that did not
// pass: 128 bits for full-frontal and token portraits, none for other types.
// Stored form: version 1001, type, word count, words (little-endian); read
// accepts versions 1000 and 1001. A value; not safe for concurrent
// modification. Refusals throw kqxcp::Exception.
#pragma once

#include "EGM/IsoImageDataType.h"
#include "core/KQtypes.h"

#include <iosfwd>
#include <memory>
#include <string>

namespace kqegm {

class ImageQualityCheckBitString {
public:
  explicit ImageQualityCheckBitString(IsoImageDataType typeA = fullFrontalC);
  explicit ImageQualityCheckBitString(std::istream& inA);
  ImageQualityCheckBitString(const ImageQualityCheckBitString& otherA);
  // Refuses a source of another type and then leaves this one unchanged.
  ImageQualityCheckBitString& operator=(const ImageQualityCheckBitString& otherA);
  virtual ~ImageQualityCheckBitString();

  void reset();
  bool allChecksPassed() const;
  void setBit(FfIqcBitPos bitPosA);
  bool getBit(FfIqcBitPos bitPosA) const;
  void setBit(TokenIqcBitPos bitPosA);
  bool getBit(TokenIqcBitPos bitPosA) const;
  bool getBit(unsigned bitPosA) const;
  void clearBit(unsigned bitPosA);

  IsoImageDataType type() const { return typeM; }
  void setType(IsoImageDataType typeA);
  unsigned length() const { return static_cast<unsigned>(countM) * 32u; }
  // Null when there are no words.
  const KQuint32* getBitStringPtr() const { return countM > 0 ? wordsM.get() : nullptr; }
  KQint32 lengthOfBitStringPtr() const { return countM; }

  std::ostream& write(std::ostream& outA) const;
  // Throws kqxcp::IOException for an unknown version, a word count outside
  // 0..4 or a record cut short; the object is unchanged then.
  std::istream& read(std::istream& inA);
  unsigned size() const { return 12u + 4u * static_cast<unsigned>(countM); }
  std::string toString() const;

private:
  bool bitAt(unsigned bitPosA) const { return (wordsM[bitPosA / 32] >> (bitPosA % 32)) & 1u; }
  void setBitAt(unsigned bitPosA) { wordsM[bitPosA / 32] |= KQuint32(1) << (bitPosA % 32); }
  void clearBitAt(unsigned bitPosA) { wordsM[bitPosA / 32] &= ~(KQuint32(1) << (bitPosA % 32)); }

  std::unique_ptr<KQuint32[]> wordsM;
  KQint32 countM = 0;
  IsoImageDataType typeM = fullFrontalC;
};

std::ostream& operator<<(std::ostream& outA, const ImageQualityCheckBitString& bitsA);

}  // namespace kqegm
