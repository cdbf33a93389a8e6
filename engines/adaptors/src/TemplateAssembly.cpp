/*
 * Writes a template's header and later completes the template around the minutiae and neighbour
 * records stored behind it. WriteTemplateHeader has to come first, because it clears the header
 * that FinishTemplate adds the checksum and probe indexes to. FinishTemplate returns the number of
 * bytes used, or the result of the pre-rotation.
 */
#include "rqf/TemplateAssembly.h"

#include <algorithm>
#include <cstring>

#include "rqf/Neighbourhoods.h"
#include "rqf/ProbeSamples.h"

namespace rqf {

void WriteTemplateHeader(std::uint8_t* out, const TemplateLayout& layout, const HeaderFields& fields) {
  const int base = layout.Base(), pad = layout.Pad();
  std::fill_n(out, base, 0);
  out[kVersionAt] = std::uint8_t(layout.flavor << 4 | (layout.ProbeLayout() ? kVersionProbe : 0) |
                                 (layout.Palm() ? kVersionPalm : 0));
  WriteU16(out + kMntCountAt, unsigned(layout.n));
  out[kAngleTolAt] = fields.angleTol;
  out[kAngleOffsetAt] = fields.angleOffset;
  PackPair(out + kImageSizeAt, fields.width, fields.height);
  out[kExtraOffsetAt] = std::uint8_t(pad);
  WriteU16(out + kPatternClassAt, std::uint8_t(fields.classLetter));
  WriteU16(out + kClassConfidenceAt, unsigned(fields.classConfidence));
  std::fill_n(out + base + 4 * layout.n, pad, 0xFF);
}

int FinishTemplate(std::uint8_t* out, const TemplateLayout& layout, bool probeChecksum) {
  const int n = layout.n;
  std::uint8_t* neighbours = layout.Neighbours(out);
  // Record n repeats record 0, so there are n + 1 records; an empty template gets one filler
  // record.
  if (n > 0)
    std::memcpy(neighbours + 8 * n, neighbours, 8);
  else
    std::fill_n(neighbours, 8, layout.probe ? kProbeEmpty : kGalleryEmpty);
  // Runs after the copy so that the extra record is recoded too.
  if (layout.Palm() && !layout.probe)
    for (int i = 0; i < 8 * (n + 1); ++i) neighbours[i] = GalleryNeighbourCode(neighbours[i]);

  int narrow = 16, wide = 16, samples = 1;
  AngThresholdsAndPreRotSamplesFromFlavor(layout.flavor, narrow, wide, samples);
  if (layout.ProbeLayout()) WriteProbeIndexes(out, n, neighbours, narrow, wide);
  // Records and indexes must be final before the checksum is taken.
  out[kCheckSumAt] = probeChecksum ? CalculateProbeChecksum(out) : CalculateGalleryChecksum(out);
  if (layout.probe && samples == kPreRotatedSamples) return PreRotateProbe(out, n, narrow, wide);
  return layout.Base() + 4 * n + layout.Pad() + 8 * (n + 1);
}

}  // namespace rqf
