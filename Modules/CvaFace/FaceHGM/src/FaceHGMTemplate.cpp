/*
 * Stores a template as a flat blob and reads it back. slotsOf derives the part sizes from the
 * engine's mode, and getData and setData walk the same sequence of bit, float, LDA and byte slots.
 * The blob has no header, so it can only be read with an engine of the same mode. Raw features are
 * not stored.
 */
#include "FaceHGM/FaceHGMTemplate.h"

#include "FaceHGM/FaceHGM.h"
#include "rd/BError.h"

#include <algorithm>
#include <cstring>

namespace RD {

namespace {

constexpr int bitSlotC = 1920;
constexpr int floatSlotC = 61440;
constexpr int ldaSlotC = 1500;

struct Slots {
  int bit = 0, floats = 0, lda = 0, bytes = 0;
  int total() const { return bit + floats + lda + bytes; }
};

// Bit mode with LDA gives 1920 + 1500 = 3420 bytes, float mode with LDA 61440 + 1500 = 62940. Byte
// mode has one slot, which includes the LDA bytes.
Slots slotsOf(const FaceHGM* engine) {
  Slots s;
  if (engine->isBitMode()) s.bit = bitSlotC;
  if (!engine->isBitMode() && !engine->isByteMode()) s.floats = floatSlotC;
  if (engine->ldaEnabled() && !engine->isByteMode()) s.lda = ldaSlotC;
  if (engine->isByteMode()) s.bytes = engine->getByteTemplateSize();
  return s;
}

// At most `slot` bytes of the part; the rest of the slot stays zero.
template <class T>
void putPart(const BVector<T>& part, unsigned char* slotStart, int slot) {
  const int64_t bytes = std::min<int64_t>(int64_t{part.length()} * int64_t(sizeof(T)), slot);
  if (bytes > 0) std::memcpy(slotStart, part.data(), size_t(bytes));
}

template <class T>
BVector<T> slotPart(const unsigned char* slotStart, int slot) {
  // A part always comes back with the full slot length, even if a shorter one was stored. The slot
  // must be a multiple of sizeof(T), or the copy would run past the part.
  BVector<T> part(slot / int(sizeof(T)));
  if (slot > 0) std::memcpy(part.data(), slotStart, size_t(slot));
  return part;
}

}  // namespace

FaceHGMTemplate::FaceHGMTemplate(const unsigned char* blob, unsigned length, const FaceHGM* engine) {
  setData(blob, length, engine);
}

int FaceHGMTemplate::getSize(const FaceHGM* engine) const { return slotsOf(engine).total(); }

void FaceHGMTemplate::getData(const FaceHGM* engine, unsigned char* blob) const {
  const Slots s = slotsOf(engine);
  // blob must have room for getSize(engine) bytes. Clearing it first gives missing or short parts
  // zeros.
  std::memset(blob, 0, size_t(s.total()));
  unsigned char* p = blob;
  putPart(bitTemplate, p, s.bit);
  p += s.bit;
  putPart(floatTemplate, p, s.floats);
  p += s.floats;
  putPart(ldaTemplate, p, s.lda);
  p += s.lda;
  putPart(byteTemplate, p, s.bytes);
}

void FaceHGMTemplate::setData(const unsigned char* blob, unsigned length, const FaceHGM* engine) {
  const Slots s = slotsOf(engine);
  if (blob == nullptr || length != unsigned(s.total()))
    throwText("Wrong blob size %u in FaceHGMTemplate::setData (%d expected)\n", length, s.total());
  const unsigned char* p = blob;
  // Parts without a slot in this mode keep what they held before.
  if (s.bit > 0) bitTemplate = slotPart<unsigned char>(p, s.bit);
  p += s.bit;
  if (s.floats > 0) floatTemplate = slotPart<float>(p, s.floats);
  p += s.floats;
  if (s.lda > 0) ldaTemplate = slotPart<signed char>(p, s.lda);
  p += s.lda;
  if (s.bytes > 0) byteTemplate = slotPart<signed char>(p, s.bytes);
}

void FaceHGMTemplate::setBitTemplates() { bitTemplate = packSignBits(floatTemplate.data(), floatTemplate.length()); }

// Call after setBitTemplates, which packs the signs of the float part and would otherwise produce
// an empty bit part.
void FaceHGMTemplate::clearFloatTemplates() {
  floatTemplate = BVector<float>();
  rawFeatures = BVector<float>();
}

BVector<unsigned char> packSignBits(const float* values, int n) {
  if (n < 0) n = 0;
  int bytes = (n + 7) / 8;
  // Keeps the length even for matching in 16-bit words: 17 values need 3 bytes and get 4.
  bytes += bytes % 2;
  BVector<unsigned char> out(bytes);
  out.fill(0);
  unsigned char* o = out.data();
  for (int i = 0; i < n; ++i)
    if (values[i] > 0.0f) o[i / 8] = static_cast<unsigned char>(o[i / 8] | (1u << (i % 8)));
  return out;
}

}  // namespace RD
