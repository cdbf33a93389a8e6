/*
 * Converts a probe or gallery template back into a record format with sixteen sector neighbours
 * per minutia. ReverseSourceMinutiae checks the count and finds the unrotated minutiae; the
 * conversion then makes two passes over them. The first writes positions, directions and qualities
 * and sums the positions, and the second needs the resulting centre for its relative fields. The
 * neighbour search runs last, on the filled records.
 */
#include "rqf/ReverseConversion.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "rqf/Fg5Format.h"
#include "rqf/RqFFormat.h"

namespace rqf {

namespace {

constexpr std::uint8_t kReverseKind = 15, kGoodQuality = 31, kPoorQuality = 138;

// Decides whether the source is read at sample 0 or at the unrotated one, so it must agree with
// the flavors for which a probe is laid out as many samples.
bool MultiSampleFlavor(int f) { return (f >= 2 && f <= 7) || (f >= 10 && f <= 12); }

}  // namespace

// Every sample of a 45-sample probe has the stride sample 0's count gives,
// so the unrotated sample can hold no more minutiae than sample 0.
const std::uint8_t* ReverseSourceMinutiae(const std::uint8_t* rqf, int flavor, bool probe, int& n) {
  const std::uint8_t* sample = rqf;
  const int first = ReadU16(rqf + kMntCountAt);
  RequireMinutiaCount(probe ? "RqF probe sample 0" : "RqF gallery", first, kMaxRqFMinutiae);
  if (probe && MultiSampleFlavor(flavor)) {
    sample = rqf + std::size_t(kUnrotatedSample) * std::size_t(12 * first + 796);
    RequireMinutiaCount("RqF probe sample 22, in samples sized for sample 0's count", ReadU16(sample + kMntCountAt),
                        first);
  }
  n = ReadU16(sample + kMntCountAt);
  return sample + (probe ? kProbeHeaderSize : kGalleryHeaderSize);
}

int FG5_from_RqF_16Nbrs_16BitNbrIndices(const std::uint8_t* rqf, int flavor, bool probe, std::uint8_t* out,
                                         std::uint32_t* size) {
  int n = 0;
  const std::uint8_t* minutiae = ReverseSourceMinutiae(rqf, flavor, probe, n);
  // The output must have room for the header and n records; bytes not set below stay zero.
  std::memset(out, 0, kFg5HeaderSize);
  std::int64_t sumX = 0, sumY = 0;
  std::vector<int> directions(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    const std::uint8_t* m = minutiae + 4 * i;
    std::uint8_t* r = out + kFg5HeaderSize + std::size_t(i) * kFg5Record16;
    std::memset(r, 0, kFg5Record16);
    int x = 0, y = 0;
    UnpackPair(m, x, y);
    WriteU16(r + kFg5XAt, unsigned(x));
    WriteU16(r + kFg5YAt, unsigned(y));
    r[kFg5KindAt] = kReverseKind;
    // Rescales 90 codes to 80 steps and reverses the sense of rotation: code 10 gives 3380 / 360 =
    // 9, stored as 80 - 9 = 71. The test for 0 keeps the result below 80.
    const int e = ((m[3] & 0x7F) * 320 + 180) / 360 % 80;
    directions[std::size_t(i)] = e == 0 ? 0 : 80 - e;
    r[kFg5QualityAt] = (m[3] & 0x80) ? kGoodQuality : kPoorQuality;
    sumX += x, sumY += y;
  }
  // An empty template gets the centre (0, 0) instead of a division by zero.
  const int cx = n > 0 ? int(sumX / n) : 0, cy = n > 0 ? int(sumY / n) : 0;
  WriteU16(out + kFg5CentreXAt, unsigned(cx));
  WriteU16(out + kFg5CentreYAt, unsigned(cy));
  out[kFg5AngleTolAt] = rqf[kAngleTolAt];
  out[kFg5AngleOffsetAt] = rqf[kAngleOffsetAt];
  WriteU16(out + kFg5CountAt, unsigned(n));
  for (int i = 0; i < n; ++i) {
    std::uint8_t* r = out + kFg5HeaderSize + std::size_t(i) * kFg5Record16;
    const int x = ReadI16(r + kFg5XAt), y = ReadI16(r + kFg5YAt);
    const int f = QuantisedBearing(x, y, cx, cy);
    int q = directions[std::size_t(i)] - f;
    // Directions reach 79 and bearings 81, so one correction is enough to land in -39 to 40:
    // direction 5 with bearing 70 gives -65, then 15.
    if (q > 40) {
      q -= 80;
    } else if (q <= -40) {
      q += 80;
    }
    r[kFg5RelativeAt] = std::uint8_t(std::int8_t(q));
    // The modulo folds the bearing 80 to 0, and the 81 of a minutia on the centre to 1.
    r[kFg5RadialAt] = std::uint8_t(f % 80);
    const float dx = float(x - cx), dy = float(y - cy);
    // Rounded first, then halved downwards: offsets 3 and 4 give 5, stored as 2.
    WriteU16(r + kFg5HalfDistanceAt, unsigned(int(std::sqrt(dx * dx + dy * dy) + 0.5f) / 2));
  }
  FindFg5SectorNeighbours(out + kFg5HeaderSize, n, kFg5Record16, kSixteenSectors, 0);
  *size = std::uint32_t(kFg5HeaderSize + kFg5Record16 * n);
  return 0;
}

}  // namespace rqf
