// Engine-7 minutiae and integrals as the unpacked template holds them, built
// by tests, and the conversion run over them.
#pragma once

#include <cstdint>
#include <vector>

#include "rqf/Fg7Conversion.h"
#include "rqf/RqFFormat.h"
#include "rqf/VuntaRecords.h"

namespace rqftest {

struct EngineMinutia {
  int x = 0, y = 0, quality = 0, direction = 0;
};
struct EngineIntegral {
  int x = 0, y = 0, kind = 0, direction = 0;
};

inline void PutI32(std::uint8_t* p, int v) {
  for (int i = 0; i < 4; ++i) p[i] = std::uint8_t(std::uint32_t(v) >> (8 * i));
}

// The records of one engine template; view() points into them.
struct VuntaFixture {
  std::vector<std::uint8_t> integralBytes, minutiaBytes;
  int columns = 0, rows = 0;

  VuntaFixture(const std::vector<EngineMinutia>& minutiae, const std::vector<EngineIntegral>& integrals = {},
               int columnsA = 50, int rowsA = 60)
      : integralBytes(integrals.size() * rqf::kVuntaIntegralSize),
        minutiaBytes(minutiae.size() * rqf::kVuntaMinutiaSize),
        columns(columnsA),
        rows(rowsA) {
    for (std::size_t k = 0; k < integrals.size(); ++k) {
      std::uint8_t* r = &integralBytes[k * rqf::kVuntaIntegralSize];
      PutI32(r, integrals[k].x), PutI32(r + 4, integrals[k].y);
      r[rqf::kVuntaKindAt] = std::uint8_t(integrals[k].kind);
      r[rqf::kVuntaDirectionAt] = std::uint8_t(integrals[k].direction);
    }
    for (std::size_t k = 0; k < minutiae.size(); ++k) {
      std::uint8_t* r = &minutiaBytes[k * rqf::kVuntaMinutiaSize];
      PutI32(r, minutiae[k].x), PutI32(r + 4, minutiae[k].y);
      r[rqf::kVuntaQualityAt] = std::uint8_t(minutiae[k].quality);
      r[rqf::kVuntaDirectionAt] = std::uint8_t(minutiae[k].direction);
    }
  }

  rqf::VuntaView view() const {
    return {integralBytes.data(),
            int(integralBytes.size() / rqf::kVuntaIntegralSize),
            minutiaBytes.data(),
            int(minutiaBytes.size() / rqf::kVuntaMinutiaSize),
            columns,
            rows};
  }
};

struct Converted {
  int result = 0;
  std::vector<std::uint8_t> bytes;  // the size the conversion reported
};

// The conversion as the converter runs it after unpacking: output cleared
// over the flavour's size for maxMinutiae, maxMinutiae brought into 3..limit.
inline Converted Convert(const rqf::VuntaView& view, const rqf::EnvelopeFacts& facts, int flavor, bool probe,
                         int maxMinutiae = 250, int width = 500, int height = 600) {
  static rqf::Fg7Work work;
  const int limit = rqf::GetMinutiaLimitForFlavor(flavor);
  const int clamped = maxMinutiae < 3 ? 3 : maxMinutiae > limit ? limit : maxMinutiae;
  const int capacity =
      probe ? rqf::GetProbeTemplateSize(flavor, clamped) : rqf::GetGalleryTemplateSize(flavor, clamped);
  // Flavour 8 has no size: room for a one-sample probe of the limit.
  std::vector<std::uint8_t> out(std::size_t(capacity > 0 ? capacity : rqf::GetProbeTemplateSize(0, 0)), 0);
  int size = 0;
  Converted c;
  c.result = rqf::WriteRqFFromVunta(view, facts, {flavor, probe, clamped, width, height}, {}, work, out.data(), &size);
  if (c.result == 0) out.resize(std::size_t(size));
  c.bytes = std::move(out);
  return c;
}

}  // namespace rqftest
