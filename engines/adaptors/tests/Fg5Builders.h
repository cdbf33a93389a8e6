// Small builders of generation-5 templates and engine envelopes for the
// generation-5 tests: a 16-neighbour FG5 template from minutia fields, and
// an FG envelope (version 6) holding a bit-packed minutia section.
#pragma once

#include <zlib.h>

#include <array>
#include <cstdint>
#include <vector>

#include "rqf/Fg5Format.h"
#include "rqf/RqFFormat.h"

namespace rqftest {

using Bytes = std::vector<std::uint8_t>;

struct Fg5Minutia {
  int x = 0, y = 0, radial = 0, relative = 0, quality = 0;
};

struct Fg5Header {
  int cx = 0, cy = 0, rotation = 0, angleTol = 0, angleOffset = 0;
};

inline Bytes Fg5Template16(const Fg5Header& h, const std::vector<Fg5Minutia>& minutiae) {
  Bytes t(std::size_t(rqf::kFg5HeaderSize) + minutiae.size() * rqf::kFg5Record16, 0);
  rqf::WriteU16(&t[0], unsigned(h.cx));
  rqf::WriteU16(&t[2], unsigned(h.cy));
  rqf::WriteU16(&t[4], unsigned(h.rotation));
  t[16] = std::uint8_t(h.angleTol), t[17] = std::uint8_t(h.angleOffset);
  rqf::WriteU16(&t[18], unsigned(minutiae.size()));
  for (std::size_t i = 0; i < minutiae.size(); ++i) {
    std::uint8_t* r = &t[rqf::kFg5HeaderSize + i * rqf::kFg5Record16];
    rqf::WriteU16(r, unsigned(minutiae[i].x));
    rqf::WriteU16(r + 2, unsigned(minutiae[i].y));
    r[4] = std::uint8_t(minutiae[i].radial), r[5] = std::uint8_t(minutiae[i].relative);
    r[10] = std::uint8_t(minutiae[i].quality);
    // Neighbour fields the conversion must not read: junk.
    for (int k = 12; k < rqf::kFg5Record16; ++k) r[k] = std::uint8_t(0xA5 ^ k);
  }
  return t;
}

// An engine minutia as section 177 packs it.
struct PackedMinutia {
  int x = 0, y = 0, b8 = 0, b9 = 0, b10 = 0, b11 = 0;
};

class BitWriter {
 public:
  void Put(std::uint32_t value, int bits) {
    for (int i = 0; i < bits; ++i, ++bit_) {
      if (bit_ / 8 >= bytes_.size()) bytes_.push_back(0);
      if (value >> i & 1) bytes_[bit_ / 8] = std::uint8_t(bytes_[bit_ / 8] | 1 << (bit_ % 8));
    }
  }
  const Bytes& bytes() const { return bytes_; }

 private:
  Bytes bytes_;
  std::size_t bit_ = 0;
};

// widths: x, y, b8, b9, b10, b11 (b12 and b13 0).
inline Bytes MinutiaSection(const std::vector<PackedMinutia>& minutiae, const std::array<int, 6>& widths) {
  BitWriter w;
  std::uint32_t word = 0;
  for (int f = 0; f < 6; ++f) word |= std::uint32_t(widths[std::size_t(f)]) << (4 * f);
  w.Put(word, 32);
  for (const PackedMinutia& m : minutiae) {
    const int fields[6] = {m.x, m.y, m.b8, m.b9, m.b10, m.b11};
    for (int f = 0; f < 6; ++f) w.Put(std::uint32_t(fields[f]), widths[std::size_t(f)]);
  }
  return w.bytes();
}

struct EnvelopeParts {
  int subVersion = 3;
  int headerCount = -1;  // -1: the number of minutiae
  Bytes integralSection;
  Bytes minutiaSection;
  int extra = 0;      // bytes between the sections' end and the template length
  Bytes table;        // sub-versions 0 and 1: 16 bytes per minutia behind the template
};

inline Bytes Envelope(const EnvelopeParts& p, int minutiae) {
  Bytes t(88, 0);
  t.insert(t.end(), p.integralSection.begin(), p.integralSection.end());
  t.insert(t.end(), p.minutiaSection.begin(), p.minutiaSection.end());
  t.resize(t.size() + std::size_t(p.extra), 0);
  rqf::WriteU32(&t[0], std::uint32_t(t.size()));
  rqf::WriteU16(&t[11], unsigned(p.headerCount < 0 ? minutiae : p.headerCount));
  t[13] = 'F';
  t[39] = std::uint8_t(p.integralSection.size());
  rqf::WriteU16(&t[40], unsigned(p.minutiaSection.size()));
  t.insert(t.end(), p.table.begin(), p.table.end());
  Bytes e = {'F', 'G', 6, std::uint8_t(p.subVersion), 0, 0, 0, 0};
  rqf::WriteU32(&e[4], std::uint32_t(crc32(0L, t.data(), 21)));
  e.insert(e.end(), t.begin(), t.end());
  return e;
}

}  // namespace rqftest
