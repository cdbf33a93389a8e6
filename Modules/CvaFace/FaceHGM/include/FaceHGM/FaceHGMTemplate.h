// One face's HGM template in all its forms: the raw jet vector and the
// float, signed-byte, sign-bit and LDA parts derived from it. Copies share
// storage (copy on write). A blob holds the parts the engine's mode selects
// in fixed-size slots; its layout depends on the engine, never on the
// template. Not locked: one thread per object.
#pragma once

#include "rd/BVector.h"

namespace RD {

class FaceHGM;

class FaceHGMTemplate {
 public:
  FaceHGMTemplate() = default;
  // Throws when length is not the engine's blob size.
  FaceHGMTemplate(const unsigned char* blob, unsigned length, const FaceHGM* engine);

  int getSize(const FaceHGM* engine) const;
  // Writes getSize(engine) bytes: each present part at the start of its
  // slot, zeros after it.
  void getData(const FaceHGM* engine, unsigned char* blob) const;
  // Replaces the parts of the present slots by the whole slots. A length
  // other than the blob size throws and changes nothing.
  void setData(const unsigned char* blob, unsigned length, const FaceHGM* engine);
  void setBitTemplates();
  void clearFloatTemplates();

  BVector<float> auxVectorA;
  BVector<float> rawFeatures;
  BVector<float> floatTemplate;
  BVector<signed char> byteTemplate;
  BVector<unsigned char> bitTemplate;
  BVector<signed char> ldaTemplate;
  BVector<float> auxVectorB;
};

// Sign bits of n floats, 8 per byte from bit 0 (1 for values above 0), in
// ceil(n / 8) bytes rounded up to an even count.
BVector<unsigned char> packSignBits(const float* values, int n);

}  // namespace RD
