/*
 * Expands one finished probe sample into a series of samples rotated in steps of 8 degrees, and
 * writes the direction index tables a sample carries. PreRotateProbe copies the input, then for
 * each step lays out a sample, turns it, rebuilds its indexes and computes its checksum last.
 * WriteProbeIndexes also sorts the minutiae and neighbour records in place. Two small functions
 * translate the special neighbour codes between probe and gallery.
 */
#include "rqf/ProbeSamples.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <utility>
#include <vector>

#include "rqf/Neighbourhoods.h"
#include "rqf/ProbeIndex.h"
#include "rqf/RqFFormat.h"

namespace rqf {

void WriteProbeIndexes(std::uint8_t* sample, int n, std::uint8_t* neighbours, int narrow, int wide) {
  std::uint16_t first[kIndexBins], last[kIndexBins];
  const std::pair<int, int> pairs[2] = {{narrow, kNarrowFirstAt}, {wide, kWideFirstAt}};
  for (auto [tolerance, at] : pairs) {
    // The first call sorts; the second finds the order already right and changes only the tables.
    SortAndBuildProbeIndexFields(sample + kProbeHeaderSize, n, neighbours, first, last, tolerance);
    for (int b = 0; b < kIndexBins; ++b) {
      WriteU16(sample + at + 2 * b, first[b]);
      WriteU16(sample + at + 2 * kIndexBins + 2 * b, last[b]);
    }
  }
}

namespace {

int WrapDegrees(int d) { return ((d % 360) + 360) % 360; }

// Rotates a sample's minutiae and used singular point slots by r degrees
// about its core position.
void RotateSample(std::uint8_t* sample, int n, int r) {
  const int c = int(std::cos(r * std::numbers::pi / 180) * 1024 + 0.5),
            s = int(std::sin(r * std::numbers::pi / 180) * 1024 + 0.5);
  int cx = 0, cy = 0;
  UnpackPair(sample + kCorePositionAt, cx, cy);
  const auto turn = [&](std::uint8_t* p) {
    int x = 0, y = 0;
    UnpackPair(p, x, y);
    const int dx = x - cx, dy = y - cy;
    // Clamped because PackPair keeps 12 bits; a coordinate of -1 would otherwise wrap to 4095.
    PackPair(p, std::clamp((c * dx + s * dy) / 1024 + cx, 0, 4095), std::clamp((c * dy - s * dx) / 1024 + cy, 0, 4095));
  };
  for (int slot = 0; slot < 4; ++slot) {
    std::uint8_t* p = sample + kSingularPointsAt + 4 * slot;
    if (p[3] == kSlotUnused) continue;
    turn(p);
    // A whorl slot has its position turned but its last byte left alone.
    if (p[3] == kSlotWhorl) continue;
    const std::uint8_t core = p[3] & kSlotCore;
    p[3] = std::uint8_t(core | WrapDegrees(4 * (p[3] & 0x7F) + r) / 4);
  }
  for (int i = 0; i < n; ++i) {
    std::uint8_t* p = sample + kProbeHeaderSize + 4 * i;
    turn(p);
    // The top bit is kept apart from the code. Code 5 turned by -176 gives (5 - 44) * 4 = -156,
    // wrapped to 204, so code 51.
    p[3] = std::uint8_t((p[3] & 0x80) | WrapDegrees(((p[3] & 0x7F) + r / 4) * 4) / 4);
  }
}

}  // namespace

int PreRotateProbe(std::uint8_t* out, int n, int narrow, int wide) {
  const int stride = 12 * n + 796;
  const int recordsEnd = kProbeHeaderSize + 4 * n;
  const int keptPad = out[kExtraOffsetAt];
  // Sample 0 overwrites the input, so later samples must be built from this copy. The caller's
  // buffer must hold kPreRotatedSamples strides.
  const std::vector<std::uint8_t> kept(out, out + stride);
  const std::uint8_t* keptNeighbours = kept.data() + recordsEnd + keptPad;
  const int neighbourBytes = kNeighbourRecordSize * (n + 1);
  for (int k = 0; k < kPreRotatedSamples; ++k) {
    const int r = -176 + 8 * k;
    std::uint8_t* sample = out + std::size_t(k) * std::size_t(stride);
    std::memcpy(sample, kept.data(), std::size_t(recordsEnd));
    WriteU16(sample + kPreRotDegsAt, unsigned(r));
    WriteU16(sample + kSampleCountdownAt, unsigned(kPreRotatedSamples - k));
    // Padding depends on where the records end in the whole buffer, so it is worked out anew for
    // each sample and the neighbours move with it.
    const int pad = NeighbourPad(std::int64_t(k) * stride + recordsEnd);
    sample[kExtraOffsetAt] = std::uint8_t(pad);
    std::fill_n(sample + recordsEnd, pad, 0xFF);
    std::memcpy(sample + recordsEnd + pad, keptNeighbours, std::size_t(neighbourBytes));
    std::fill(sample + recordsEnd + pad + neighbourBytes, sample + stride, 0);
    // Turning changes the codes and hence their order, so the indexes are rebuilt. The unturned
    // sample keeps the input's order and tables.
    if (r != 0) {
      RotateSample(sample, n, r);
      WriteProbeIndexes(sample, n, sample + recordsEnd + pad, narrow, wide);
    }
    // Last, since the sum covers fields written above.
    sample[kCheckSumAt] = CalculateProbeChecksum(sample);
  }
  return kPreRotatedSamples * stride;
}
std::uint8_t ProbeNeighbourCode(std::uint8_t code) {
  return code == kGalleryEmpty ? kProbeEmpty : code == kGalleryTooFar ? kProbeTooFar : code;
}

std::uint8_t GalleryNeighbourCode(std::uint8_t code) {
  return code == kProbeEmpty ? kGalleryEmpty : code == kProbeTooFar ? kGalleryTooFar : code;
}

}  // namespace rqf
