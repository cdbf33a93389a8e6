#include "rqf/Fg5Conversion.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "rqf/Fg5Format.h"
#include "rqf/Neighbourhoods.h"
#include "rqf/TemplateAssembly.h"
#include "rqf/RqFFormat.h"

namespace rqf {

namespace {

constexpr int kTrimmedCapacity = 15320;  // 255 minutiae
constexpr int kTrustedLow = 25, kTrustedHigh = 487;
constexpr std::uint8_t kNoAngleData = 0xDF;

std::uint8_t* Record(std::uint8_t* templ, int i) { return templ + kFg5HeaderSize + std::size_t(i) * kFg5Record8; }
const std::uint8_t* Record(const std::uint8_t* templ, int i) {
  return templ + kFg5HeaderSize + std::size_t(i) * kFg5Record8;
}

void SwapRecords(std::uint8_t* templ, int i, int j) {
  std::swap_ranges(Record(templ, i), Record(templ, i) + kFg5Record8, Record(templ, j));
}

// Moves the record with the best key among i..n-1 into i for the first
// `keep` positions; the earliest wins ties. Keys travel with the records.
template <class Better>
void PartialSelection(std::uint8_t* templ, int n, int keep, std::vector<std::int64_t>& keys, Better better) {
  for (int i = 0; i < keep && i < n; ++i) {
    int j = i;
    for (int k = i + 1; k < n; ++k)
      if (better(keys[std::size_t(k)], keys[std::size_t(j)])) j = k;
    if (j == i) continue;
    SwapRecords(templ, i, j);
    std::swap(keys[std::size_t(i)], keys[std::size_t(j)]);
  }
}

// The working copy: header and the first 12 bytes of every record, fresh
// 8-sector descriptors and indices.
void BuildWorkingCopy(const std::uint8_t* fg5, int n, std::uint8_t* working) {
  std::memcpy(working, fg5, kFg5HeaderSize);
  for (int i = 0; i < n; ++i) {
    std::uint8_t* r = Record(working, i);
    std::memcpy(r, fg5 + kFg5HeaderSize + std::size_t(i) * kFg5Record16, kFg5DescriptorsAt);
    std::fill(r + kFg5DescriptorsAt, r + kFg5Record8, 0);
  }
  FindFg5SectorNeighbours(working + kFg5HeaderSize, n, kFg5Record8, kEightSectors, ReadI16(fg5 + kFg5RotationAt));
}

std::uint8_t DirectionByte(const std::uint8_t* record, int rotation) {
  float d = 4.5f * float(rotation - int(std::int8_t(record[kFg5RelativeAt])) - int(record[kFg5RadialAt]) + 80);
  if (d >= 360.0f) {
    d -= 360.0f;
  } else if (d < 0.0f) {
    d += 360.0f;
  }
  const int code = int((d + 2.0f) * 0.25f) & 0x7F;
  return std::uint8_t(code | ((record[kFg5QualityAt] & 63) >= 30 ? 0x80 : 0));
}

}  // namespace

Fg5Work::Fg5Work()
    : working(std::size_t(kFg5HeaderSize) + std::size_t(kFg5MaxMinutiae) * kFg5Record8), trimmed(kTrimmedCapacity) {}

int CalculateFg5Quality(const std::uint8_t* templ, std::int64_t* spacing) {
  const int n = ReadI16(templ + kFg5CountAt);
  RequireMinutiaCount("FG5 template quality", n, kFg5MaxMinutiae);
  for (int i = 0; i < n; ++i) {
    const std::uint8_t* a = Record(templ, i);
    std::uint32_t best[3] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    int found = 0;
    for (int j = 0; j < n; ++j) {
      if (j == i) continue;
      const std::uint8_t* b = Record(templ, j);
      const std::uint32_t d = std::uint32_t(std::max(std::abs(ReadI16(a + kFg5XAt) - ReadI16(b + kFg5XAt)),
                                                     std::abs(ReadI16(a + kFg5YAt) - ReadI16(b + kFg5YAt))));
      int at = 0;
      while (at < 3 && best[at] < d) ++at;
      if (at == 3) continue;
      for (int k = 2; k > at; --k) best[k] = best[k - 1];
      best[at] = d;
      found = std::min(found + 1, 3);
    }
    std::int64_t sum = 0;
    for (int k = 0; k < found; ++k) sum += best[k];
    spacing[i] = sum;
  }
  return 0;
}

void TrimFG5(const std::uint8_t* in, std::uint8_t* out, int dx, int dy, int maxMinutiae, int method, bool palm) {
  const int n = ReadI16(in + kFg5CountAt);
  RequireMinutiaCount("FG5 template trim", n, kFg5MaxMinutiae);
  if (in != out) std::memmove(out, in, std::size_t(kFg5HeaderSize) + std::size_t(std::max(n, 0)) * kFg5Record8);
  if (n < 1) return;
  if (maxMinutiae < 1) maxMinutiae = palm ? 2550 : 250;

  int cx = ReadI16(out + kFg5CentreXAt) + dx, cy = ReadI16(out + kFg5CentreYAt) + dy;
  if (cx < kTrustedLow || cy < kTrustedLow || cx > kTrustedHigh || cy > kTrustedHigh) {
    std::int64_t sx = 0, sy = 0;
    for (int i = 0; i < n; ++i) sx += ReadI16(Record(out, i) + kFg5XAt), sy += ReadI16(Record(out, i) + kFg5YAt);
    cx = int(sx / n), cy = int(sy / n);
  }
  const auto offset = [&](int i, std::int64_t& ex, std::int64_t& ey) {
    ex = ReadI16(Record(out, i) + kFg5XAt) - cx, ey = ReadI16(Record(out, i) + kFg5YAt) - cy;
  };

  std::vector<std::int64_t> keys(std::size_t(n), 0);
  int count = n;
  switch (method) {
    case kFg5ByCentre:
      for (int i = 0; i < n; ++i) {
        std::int64_t ex = 0, ey = 0;
        offset(i, ex, ey);
        keys[std::size_t(i)] = ex * ex + ey * ey;
      }
      PartialSelection(out, n, maxMinutiae, keys, std::less<>());
      count = std::min(n, maxMinutiae);
      break;
    case kFg5BySpacing:
    case kFg5ByScore:
      CalculateFg5Quality(out, keys.data());
      if (method == kFg5ByScore)
        for (int i = 0; i < n; ++i) {
          std::int64_t ex = 0, ey = 0;
          offset(i, ex, ey);
          keys[std::size_t(i)] = 4 * keys[std::size_t(i)] - std::int64_t(std::sqrt(float(ex * ex + ey * ey))) + 400;
        }
      PartialSelection(out, n, maxMinutiae, keys, std::greater<>());
      count = std::min(n, maxMinutiae);
      break;
    case kFg5Subsample:
      if (n > maxMinutiae) {
        const float ratio = float(n) / float(maxMinutiae);
        count = 0;
        for (int k = 0; k < maxMinutiae; ++k) {
          const int j = int(float(k) * ratio + 0.5f);
          if (j >= n) break;
          if (j != k) std::memmove(Record(out, k), Record(out, j), kFg5Record8);
          count = k + 1;
        }
      }
      break;
    default:
      break;
  }
  WriteU16(out + kFg5CountAt, unsigned(count));
}

void TrimmedFG5Centre(const std::uint8_t* templ, int& x, int& y) {
  x = kFg5NoCentreX, y = kFg5NoCentreY;
  const int n = ReadI16(templ + kFg5CountAt);
  if (n < 1) return;
  int loX = ReadI16(Record(templ, 0) + kFg5XAt), hiX = loX, loY = ReadI16(Record(templ, 0) + kFg5YAt), hiY = loY;
  for (int i = 1; i < n; ++i) {
    const int px = ReadI16(Record(templ, i) + kFg5XAt), py = ReadI16(Record(templ, i) + kFg5YAt);
    if (px > hiX) {
      hiX = px;
    } else if (px < loX) {
      loX = px;
    }
    if (py > hiY) {
      hiY = py;
    } else if (py < loY) {
      loY = py;
    }
  }
  const int mx = (hiX - loX + 10) * 5 / 100, my = (hiY - loY + 10) * 5 / 100;
  std::int64_t sx = 0, sy = 0, k = 0;
  for (int i = 0; i < n; ++i) {
    const int px = ReadI16(Record(templ, i) + kFg5XAt), py = ReadI16(Record(templ, i) + kFg5YAt);
    if (px < loX + mx || px > hiX - mx || py < loY + my || py > hiY - my) continue;
    sx += px, sy += py, ++k;
  }
  if (k > 0) x = int((sx + k / 2) / k), y = int((sy + k / 2) / k);
}

int TemplateFromFG5(const std::uint8_t* fg5, const Fg5Request& request, Fg5Work& work, std::uint8_t* out, int* size) {
  if (!fg5 || !out || !size) return -1;
  const int count = ReadI16(fg5 + kFg5CountAt);
  if (count < 0 || count > kFg5MaxMinutiae || request.flavor < 0 || request.flavor > 15) return -1;
  BuildWorkingCopy(fg5, count, work.working.data());

  const bool palm = request.flavor == kPalmFlavor;
  const int limit = GetMinutiaLimitForFlavor(request.flavor);
  const int maxMinutiae = std::clamp(request.maxMinutiae == 0 ? 250 : request.maxMinutiae, 3, limit);
  const std::size_t needed = std::size_t(kFg5HeaderSize) + std::size_t(count) * kFg5Record8;
  if (work.trimmed.size() < needed) {
    try {
      std::vector<std::uint8_t>(needed).swap(work.trimmed);
    } catch (const std::bad_alloc&) {
      return -2;
    }
  }
  const int clearSize = request.probe ? GetProbeTemplateSize(request.flavor, maxMinutiae)
                                      : GetGalleryTemplateSize(request.flavor, maxMinutiae);
  if (clearSize > 0) std::memset(out, 0, std::size_t(clearSize));

  std::uint8_t* trimmed = work.trimmed.data();
  TrimFG5(work.working.data(), trimmed, 0, 0, maxMinutiae, kFg5ByScore, palm);
  const int n = ReadI16(trimmed + kFg5CountAt);
  std::uint8_t angleTol = kNoAngleData;
  const unsigned a = request.angleOffset >= 0 ? unsigned(request.angleOffset) : std::uint16_t(180 - request.angleOffset);
  std::uint8_t angleOffset = std::uint8_t(std::min(a / 2, 179u));
  if (request.angleOffset == 255 && request.angleMark == 255) {
    angleTol = fg5[kFg5AngleTolAt];
    angleOffset = std::min<std::uint8_t>(fg5[kFg5AngleOffsetAt], 179);
  }
  int cx = 0, cy = 0;
  TrimmedFG5Centre(trimmed, cx, cy);

  const TemplateLayout layout{request.flavor, request.probe, n};
  const int base = layout.Base();
  WriteTemplateHeader(out, layout, {angleTol, angleOffset, request.width, request.height, 'U', 0});
  for (int slot = 0; slot < 4; ++slot) out[kSingularPointsAt + 4 * slot + 3] = kSlotUnused;

  const int rotation = ReadI16(trimmed + kFg5RotationAt);
  std::uint8_t* neighbours = layout.Neighbours(out);
  int loX = 0, hiX = 0, loY = 0, hiY = 0;
  for (int i = 0; i < n; ++i) {
    const std::uint8_t* r = Record(trimmed, i);
    const int x = ReadI16(r + kFg5XAt), y = ReadI16(r + kFg5YAt);
    std::uint8_t* p = out + base + 4 * i;
    PackPair(p, x, y);
    p[3] = DirectionByte(r, rotation);
    if (i == 0) loX = hiX = x, loY = hiY = y;
    loX = std::min(loX, x), hiX = std::max(hiX, x), loY = std::min(loY, y), hiY = std::max(hiY, y);
    std::uint32_t descriptors[8];
    for (int k = 0; k < 8; ++k) descriptors[k] = std::uint32_t(ReadI32(r + kFg5DescriptorsAt + 4 * k));
    std::uint8_t mask = 0;
    BuildRqFNeighborhood(descriptors, neighbours + 8 * i, mask, request.probe);
  }
  PackPair(out + kCorePositionAt, cx, cy);
  PackPair(out + kExtentsAt, std::max(std::abs(cx - hiX), std::abs(cx - loX)),
           std::max(std::abs(cy - hiY), std::abs(cy - loY)));
  // The palm gallery takes the probe checksum rule here.
  *size = FinishTemplate(out, layout, layout.ProbeLayout());
  return 0;
}

}  // namespace rqf
