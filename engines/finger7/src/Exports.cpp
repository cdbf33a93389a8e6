// The C entry points: length-less arguments become spans of the length that
// the template header states, so no reader goes past it.
#include "Fylgor7.h"

#include <span>

#include "finger7/ByteFields.h"
#include "finger7/Envelope.h"
#include "finger7/VuntaTemplate.h"

namespace {

// Output arguments are checked first, so a bad `size` gives -8 even when `templ` is null. The
// caller must supply readable memory for the whole length stated in the first four bytes.
int DecompressStated(const unsigned char* templ, unsigned char* out, int* size) {
  if (!out || !size || *size < 56) return -8;
  if (!templ) return -3;
  const std::uint32_t length = finger7::ReadU32(templ);
  if (length < 56 || length > finger7::kMaxTemplateLength) return -3;
  return finger7::DecompressVuntaTemplate(std::span(templ, length), out, size);
}

}  // namespace

extern "C" {

int DecompressFG6Template(const unsigned char* envelope, unsigned char* out, int* size) {
  if (!envelope) return -1;
  // Just the bytes FindFG6Payload needs for its check. The caller must provide that many, since
  // the C interface passes no input length.
  const std::span header(envelope, finger7::kEnvelopeSize + finger7::kTemplateHeaderSize);
  if (!finger7::FindFG6Payload(header)) return -1;
  // The template states its own length, so the envelope is stepped over first and the length is
  // read from the template's start.
  return DecompressStated(envelope + finger7::kEnvelopeSize, out, size);
}

int DecompressVuntaTemplate(const unsigned char* templ, unsigned char* out, int* size) {
  return DecompressStated(templ, out, size);
}

unsigned char* FindVuntaTemplateHeader(unsigned char* unpacked) { return unpacked; }
// The finger header follows the 21 bytes of the template header.
unsigned char* FindVuntaFingerHeader(unsigned char* unpacked) { return unpacked + 21; }

unsigned char* FindVuntaIntegrals(unsigned char* unpacked, short* count) {
  return finger7::FindVuntaIntegrals(unpacked, count);
}

unsigned char* FindVuntaMinutiae(unsigned char* unpacked, short* count) {
  return finger7::FindVuntaMinutiae(unpacked, count);
}

unsigned char* FindVuntaQualityMap(unsigned char* unpacked, short* across, short* down) {
  return finger7::FindVuntaQualityMap(unpacked, across, down);
}

}  // extern "C"
