#include "rqf/Fg7Conversion.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "rqf/Neighbourhoods.h"
#include "rqf/ProbeIndex.h"
#include "rqf/TemplateAssembly.h"
#include "rqf/RqFFormat.h"

namespace rqf {

namespace {

constexpr int kNeighbourLimit = 255;
constexpr int kCentreLow = 25, kCentreHigh = 487;

int Mod360(int d) { return ((d % 360) + 360) % 360; }

// The 32-bit position (x, y) at r, moved by (ox, oy), packed at p.
void PackMovedPosition(std::uint8_t* p, const std::uint8_t* r, int ox, int oy) {
  PackPair(p, int(std::int64_t(ReadI32(r)) + ox), int(std::int64_t(ReadI32(r + 4)) + oy));
}

void WriteSingularPoints(std::uint8_t* header, const VuntaView& view, int ox, int oy) {
  std::fill_n(header + kSingularPointsAt, 16, 0);
  for (int slot = 0; slot < 4; ++slot) header[kSingularPointsAt + 4 * slot + 3] = kSlotUnused;
  int slot = 0;
  for (int k = 0; k < view.integralCount && slot < 4; ++k) {
    const std::uint8_t* r = view.integrals + std::size_t(k) * kVuntaIntegralSize;
    const int e = Mod360(2 * (180 - r[kVuntaDirectionAt]));
    std::uint8_t kind;
    switch (r[kVuntaKindAt]) {
      case kVuntaWhorl:
        kind = kSlotWhorl;
        break;
      case kVuntaCore:
        kind = std::uint8_t(kSlotCore | e / 4);
        break;
      case kVuntaDelta:
        kind = std::uint8_t(e / 4);
        break;
      default:
        continue;
    }
    std::uint8_t* p = header + kSingularPointsAt + 4 * slot++;
    PackMovedPosition(p, r, ox, oy);
    p[3] = kind;
  }
}

}  // namespace

Fg7Work::Fg7Work()
    : sortedMinutiae(std::size_t(kVuntaMaxMinutiae) * kVuntaMinutiaSize),
      neighbourCodes(std::size_t(kVuntaMaxMinutiae) * kNeighbourRecordSize),
      descriptors(std::size_t(kVuntaMaxMinutiae) * 8) {}

int RqFDirectionCode(int engineDirection) {
  const int d = (360 - (2 * engineDirection) % 360) % 360;
  // 358 degrees rounds to 90 (360 degrees); readers take it as code 0.
  return (d + 2) / 4;
}

int ClassConfidencePercent(float confidence) {
  // The single-precision value times 100 in double: 0.38f gives 37.
  const double percent = double(confidence) * 100.0;
  return percent > 0 ? int(std::min(percent, 65535.0)) : 0;
}

namespace {

// The trimmed minutiae's centre, or their centre of mass where that lies
// outside the centre range; rounded down to a multiple of 4.
void TemplateCentre(const VuntaView& view, int count, int& cx, int& cy) {
  TrimmedMinutiaCentre(view.minutiae, count, cx, cy);
  if (cx < kCentreLow || cx > kCentreHigh || cy < kCentreLow || cy > kCentreHigh) {
    std::uint16_t mx = 0, my = 0;
    FindVuntaCenterOfMass(view.minutiae, count, mx, my);
    cx = mx, cy = my;
  }
  cx &= ~3, cy &= ~3;
}

// The n sorted minutiae as 4-byte records: position moved by (ox, oy),
// direction code, high quality in the top bit.
void WriteMinutiae(std::uint8_t* out, const std::uint8_t* sorted, int n, int ox, int oy) {
  for (int i = 0; i < n; ++i) {
    const std::uint8_t* r = sorted + std::size_t(i) * kVuntaMinutiaSize;
    std::uint8_t* p = out + 4 * i;
    PackMovedPosition(p, r, ox, oy);
    p[3] = std::uint8_t(RqFDirectionCode(r[kVuntaDirectionAt]) | ((r[kVuntaQualityAt] & 63) >= 30 ? 0x80 : 0));
  }
}

// The core (cx, cy) moved by (ox, oy), and the n sorted minutiae's
// farthest distance from it on each axis.
void WriteCoreAndExtents(std::uint8_t* out, const std::uint8_t* sorted, int n, int ox, int oy, int cx, int cy) {
  std::int64_t loX = 0, hiX = 0, loY = 0, hiY = 0;
  for (int i = 0; i < n; ++i) {
    const std::uint8_t* r = sorted + std::size_t(i) * kVuntaMinutiaSize;
    const std::int64_t x = ReadI32(r), y = ReadI32(r + 4);
    if (i == 0) loX = hiX = x, loY = hiY = y;
    loX = std::min(loX, x), hiX = std::max(hiX, x), loY = std::min(loY, y), hiY = std::max(hiY, y);
  }
  PackPair(out + kCorePositionAt, cx + ox, cy + oy);
  PackPair(out + kExtentsAt, int(std::max(std::llabs(cx - hiX), std::llabs(cx - loX))),
           int(std::max(std::llabs(cy - hiY), std::llabs(cy - loY))));
}

}  // namespace

int WriteRqFFromVunta(const VuntaView& view, const EnvelopeFacts& facts, const Fg7Request& request,
                      const PruningSettings& pruning, Fg7Work& work, std::uint8_t* out, int* size) {
  int width = request.width, height = request.height;
  if (width <= 0 || height <= 0) width = 8 * view.mapColumns, height = 8 * view.mapRows;
  const int count = view.minutiaCount;
  if (count <= 0) return -102;
  const bool palm = request.flavor == kPalmFlavor;
  const int m = std::min(count, palm ? kVuntaMaxMinutiae : kNeighbourLimit);

  const int tolerance = facts.angleUsed ? facts.angleTolerance : 181;
  const std::uint8_t angleTol =
      std::uint8_t(facts.angleUsed << 7 | (facts.angleConfidence & 3) << 5 | (tolerance > 180 ? 31 : tolerance / 6));
  const std::uint8_t angleOffset = std::uint8_t(std::min(std::uint16_t(facts.angleOffset) / 2, 179));
  const int ox = facts.hasCrop ? facts.cropX : 0, oy = facts.hasCrop ? facts.cropY : 0;

  FindVuntaSectorNeighbours(view.minutiae, m, work.descriptors.data());
  for (int i = 0; i < m; ++i) {
    std::uint8_t mask = 0;
    BuildRqFNeighborhood(&work.descriptors[std::size_t(8 * i)], &work.neighbourCodes[std::size_t(8 * i)], mask,
                         request.probe);
  }
  // Minutiae past the searched ones carry empty records.
  std::fill(work.neighbourCodes.begin() + 8 * m, work.neighbourCodes.begin() + 8 * count,
            request.probe ? kProbeEmpty : kGalleryEmpty);

  const int n = SortAndTrimVuntaMinutiae(view, work.sortedMinutiae.data(), request.maxMinutiae,
                                         work.neighbourCodes.data(), nullptr, kByCombinedScore, pruning);
  if (n <= 0) return -105;

  int cx = 0, cy = 0;
  TemplateCentre(view, count, cx, cy);

  const bool classed = facts.classCount > 0;
  const TemplateLayout layout{request.flavor, request.probe, n};
  const int base = layout.Base();
  WriteTemplateHeader(out, layout,
                      {angleTol, angleOffset, width, height, classed ? facts.classLetter : 'U',
                       classed ? ClassConfidencePercent(facts.classConfidence) : 0});

  WriteMinutiae(out + base, work.sortedMinutiae.data(), n, ox, oy);
  WriteCoreAndExtents(out, work.sortedMinutiae.data(), n, ox, oy, cx, cy);
  std::memcpy(layout.Neighbours(out), work.neighbourCodes.data(), std::size_t(8 * n));
  WriteSingularPoints(out, view, ox, oy);
  // The palm gallery takes the gallery checksum rule here.
  *size = FinishTemplate(out, layout, layout.ProbeLayout() && request.probe);
  return 0;
}

}  // namespace rqf
