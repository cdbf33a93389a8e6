/*
 * Serialises minutiae into an FMR record: a 30-byte header, six bytes per minutia and two closing
 * zero bytes. Minutiae go out by their angle about the centroid, through an index array that
 * leaves the caller's span untouched. Bytes not written keep the zero of the buffer's initial
 * fill.
 */
#include "finger7/AnsiRecordWriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "finger7/ByteFields.h"
#include "finger7/FingerRecords.h"

namespace finger7 {

std::vector<std::uint8_t> WriteAnsiRecord(std::span<const FeatureRecord> minutiae, const AnsiView& a) {
  std::vector<std::size_t> order(minutiae.size());
  for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
  const std::size_t written = std::min(minutiae.size(), kMaxAnsiMinutiae);
  if (!minutiae.empty()) {
    double sx = 0, sy = 0;
    for (const auto& m : minutiae) sx += m.x, sy += m.y;
    const double cx = std::round(sx / double(minutiae.size())), cy = std::round(sy / double(minutiae.size()));
    std::vector<int> angle(minutiae.size());
    for (std::size_t k = 0; k < minutiae.size(); ++k)
      angle[k] = int(std::atan2(cy - minutiae[k].y, cx - minutiae[k].x) * 180 / 3.1415 + 0.5);
    // The sort covers the whole input, so beyond the cap the minutiae with the largest angles are
    // dropped; equal angles keep input order.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t l, std::size_t r) { return angle[l] < angle[r]; });
  }
  // Ten minutiae give 92 bytes, none gives 32.
  const std::size_t length = 32 + 6 * written;
  std::vector<std::uint8_t> r(length, 0);
  std::memcpy(r.data(), "FMR\0 20\0", 8);
  WriteU16BE(r.data() + 8, std::uint16_t(length));
  WriteU16BE(r.data() + 10, kProductOwner);
  WriteU16BE(r.data() + 12, kProductType);
  WriteU16BE(r.data() + 14, 0);
  WriteU16BE(r.data() + 16, std::uint16_t(a.width));
  WriteU16BE(r.data() + 18, std::uint16_t(a.height));
  WriteU16BE(r.data() + 20, 197);
  WriteU16BE(r.data() + 22, 197);
  r[24] = 1;
  r[26] = std::uint8_t(a.fingerPosition >= 1 && a.fingerPosition <= 10 ? a.fingerPosition : 0);
  r[27] = std::uint8_t(a.impressionType >= 0 && a.impressionType <= 2 ? a.impressionType : 3);
  r[28] = a.quality;
  r[29] = std::uint8_t(written);
  for (std::size_t k = 0; k < written; ++k) {
    const FeatureRecord& m = minutiae[order[k]];
    std::uint8_t* p = r.data() + 30 + 6 * k;
    // The kind takes the top two bits, so x is cut to 14: a ridge ending at x = 300 becomes
    // 0x412C.
    const std::uint16_t kind = m.b[0] != 0 ? 0x4000 : 0x8000;
    WriteU16BE(p, std::uint16_t((m.x & 0x3FFF) | kind));
    WriteU16BE(p + 2, std::uint16_t(m.y & 0x3FFF));
    p[4] = std::uint8_t(ANSIAngleOfDirection(m.b[3]));
  }
  return r;
}

}  // namespace finger7
