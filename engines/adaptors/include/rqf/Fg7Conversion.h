// Engine-7 minutiae to an RqF gallery template or probe (one sample or 45
// pre-rotated samples), from the parts of an unpacked engine template and
// what the engine's envelope records. The work buffers are the caller's, so
// a converter allocates them once. One Fg7Work serves one call at a time.
#pragma once

#include <cstdint>
#include <vector>

#include "rqf/VuntaPruning.h"
#include "rqf/VuntaRecords.h"

namespace rqf {

// What the envelope itself records (the engine's angle, crop and class
// readers); the defaults are what those readers give when nothing is stored.
struct EnvelopeFacts {
  std::uint8_t angleUsed = 0;
  std::int16_t angleOffset = 0;     // degrees
  std::uint8_t angleTolerance = 0;  // degrees
  std::uint8_t angleConfidence = 0;
  bool hasCrop = false;
  int cropX = 0, cropY = 0;
  int classCount = 0;  // 0: no class recorded
  char classLetter = 'U';
  float classConfidence = 0.0f;
};

struct Fg7Request {
  int flavor = 0;
  bool probe = false;
  int maxMinutiae = 3;        // already brought into 3..the flavour's limit
  int width = 0, height = 0;  // 0 or less: from the quality map
};

struct Fg7Work {
  Fg7Work();
  std::vector<std::uint8_t> sortedMinutiae;  // 2,550 engine records
  std::vector<std::uint8_t> neighbourCodes;  // 8 per engine minutia
  std::vector<std::uint32_t> descriptors;    // 8 per engine minutia
};

// Direction code of an engine direction byte (2-degree units): 4-degree
// units of the opposite sense, 0..89 (358 degrees gives 0, not 90).
int RqFDirectionCode(int engineDirection);
// Pattern class confidence in percent, truncated.
int ClassConfidencePercent(float confidence);

// Writes the template into out and its size into *size. Returns 0, -102 (no
// minutiae) or -105 (none kept).
// REQUIRES: out holds the template's size for the flavour and maxMinutiae
// (GetProbeTemplateSize or GetGalleryTemplateSize); view.minutiaCount <= 2,550.
int WriteRqFFromVunta(const VuntaView& view, const EnvelopeFacts& facts, const Fg7Request& request,
                      const PruningSettings& pruning, Fg7Work& work, std::uint8_t* out, int* size);

}  // namespace rqf
