// The parts every conversion into an RqF template shares: the header of a
// gallery template or probe sample 0, and the finishing steps once the
// minutia and neighbour records are in place (extra neighbour record, palm
// gallery codes, angle indexes, checksum, pre-rotated samples).
#pragma once

#include <cstdint>

#include "rqf/RqFFormat.h"

namespace rqf {

// Gallery layout unless a probe is asked or the flavour is the palm's.
struct TemplateLayout {
  int flavor = 0;
  bool probe = false;
  int n = 0;  // minutia records

  bool Palm() const { return flavor == kPalmFlavor; }
  bool ProbeLayout() const { return probe || Palm(); }
  int Base() const { return ProbeLayout() ? kProbeHeaderSize : kGalleryHeaderSize; }
  int Pad() const { return NeighbourPad(Base() + 4 * n); }
  std::uint8_t* Neighbours(std::uint8_t* out) const { return out + Base() + 4 * n + Pad(); }
};

struct HeaderFields {
  std::uint8_t angleTol = 0, angleOffset = 0;
  int width = 0, height = 0;
  char classLetter = 'U';
  int classConfidence = 0;
};

// Clears the header and writes version, count, angle bytes, image size,
// pad and class; fills the pad bytes with 0xFF.
void WriteTemplateHeader(std::uint8_t* out, const TemplateLayout& layout, const HeaderFields& fields);

// With the n minutia and neighbour records in place: the extra neighbour
// record (a copy of the first; empty without minutiae), gallery codes for a
// palm gallery, the angle indexes in the probe layout, the checksum (probe
// rule when probeChecksum) and, for a 45-sample probe flavour, the
// pre-rotated samples. Returns the template's size.
int FinishTemplate(std::uint8_t* out, const TemplateLayout& layout, bool probeChecksum);

}  // namespace rqf
