#include "rqf/GalleryOperations.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "rqf/Neighbourhoods.h"
#include "rqf/ProbeSamples.h"
#include "rqf/RqFFormat.h"

namespace rqf {

namespace {

const std::uint8_t* GalleryNeighbours(const std::uint8_t* gallery) {
  return gallery + kGalleryHeaderSize + 4 * ReadU16(gallery + kMntCountAt) + gallery[kExtraOffsetAt];
}

}  // namespace

int ConvertGalleryToProbe(const std::uint8_t* gallery, int flavor, std::uint8_t* probe, int* size) {
  if (gallery[kVersionAt] & kVersionProbe) return -106;
  const int n = ReadU16(gallery + kMntCountAt);
  RequireMinutiaCount("RqF gallery to probe", n, kMaxRqFMinutiae);
  const int clearSize = GetProbeTemplateSize(flavor, n);
  if (clearSize > 0) std::memset(probe, 0, std::size_t(clearSize));
  int narrow = 16, wide = 16, samples = 1;
  AngThresholdsAndPreRotSamplesFromFlavor(flavor, narrow, wide, samples);

  std::fill_n(probe, kProbeHeaderSize, 0);
  probe[kVersionAt] = std::uint8_t(unsigned(flavor) << 4 | kVersionProbe | (gallery[kVersionAt] & kVersionPalm));
  WriteU16(probe + kMntCountAt, unsigned(n));
  std::memcpy(probe + kAngleTolAt, gallery + kAngleTolAt, kExtraOffsetAt - kAngleTolAt);
  std::memcpy(probe + kPatternClassAt, gallery + kPatternClassAt, 4);
  const int recordsEnd = kProbeHeaderSize + 4 * n;
  const int pad = NeighbourPad(recordsEnd);
  probe[kExtraOffsetAt] = std::uint8_t(pad);
  std::memcpy(probe + kProbeHeaderSize, gallery + kGalleryHeaderSize, std::size_t(4 * n));
  std::fill_n(probe + recordsEnd, pad, 0xFF);
  std::uint8_t* neighbours = probe + recordsEnd + pad;
  std::transform(GalleryNeighbours(gallery), GalleryNeighbours(gallery) + 8 * (n + 1), neighbours, ProbeNeighbourCode);

  WriteProbeIndexes(probe, n, neighbours, narrow, wide);
  probe[kCheckSumAt] = CalculateProbeChecksum(probe);
  *size = recordsEnd + pad + 8 * (n + 1);
  if (samples == kPreRotatedSamples) *size = PreRotateProbe(probe, n, narrow, wide);
  return 0;
}

int TrimRqFTemplate(const std::uint8_t* gallery, int maxMinutiae, std::uint8_t* out, int* size) {
  if (gallery[kVersionAt] & kVersionProbe) return -3;
  const int n = ReadU16(gallery + kMntCountAt);
  RequireMinutiaCount("RqF gallery trim", n, kMaxRqFMinutiae);
  const int k = std::clamp(maxMinutiae, 0, n);
  const std::uint8_t* neighbours = GalleryNeighbours(gallery);
  std::memmove(out, gallery, kGalleryHeaderSize);
  // Records move forward only, and the kept neighbour records are copied
  // aside first, so out may be the gallery itself.
  std::memmove(out + kGalleryHeaderSize, gallery + kGalleryHeaderSize, std::size_t(4 * k));
  const int recordsEnd = kGalleryHeaderSize + 4 * k;
  const int pad = NeighbourPad(recordsEnd);
  std::vector<std::uint8_t> kept(neighbours, neighbours + 8 * k);
  // The extra record repeats the first; with none kept it is empty.
  if (k > 0)
    kept.insert(kept.end(), neighbours, neighbours + 8);
  else
    kept.assign(8, kGalleryEmpty);
  WriteU16(out + kMntCountAt, unsigned(k));
  out[kExtraOffsetAt] = std::uint8_t(pad);
  std::fill_n(out + recordsEnd, pad, 0xFF);
  std::memcpy(out + recordsEnd + pad, kept.data(), kept.size());
  out[kCheckSumAt] = CalculateGalleryChecksum(out);
  *size = 44 + 12 * k + pad;
  return 0;
}

}  // namespace rqf
