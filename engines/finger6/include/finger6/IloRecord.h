// The ILO seafarer record: up to two fingers of at most 52 minutiae each in
// the normal card form, behind fixed words; at most 566 bytes. Stateless.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "finger6/MinutiaRecord.h"

namespace finger6 {

inline constexpr std::size_t kIloMaxSize = 566;
inline constexpr std::size_t kIloMaxMinutiae = 52;

struct IloFinger {
  const MinutiaRecord* record = nullptr;  // null: finger absent
  std::uint8_t quality = 0;
  std::uint8_t position = 0;
};

// Each finger's minutiae nearest its record centre first. 0, or 1 when a
// coordinate does not fit the card form.
int BuildIloRecord(const IloFinger& a, const IloFinger& b, std::vector<std::uint8_t>& out);

struct IloDecoded {
  MinutiaRecord record;
  std::uint8_t quality = 0;
  std::uint8_t position = 0;
};

// `bir` holds at least the stated total length (at most 566 bytes are read).
// 0, or 1 when a fixed field, length, finger position or count is out of
// range or the views do not fit the stated lengths; nothing is written then.
int DecodeIloRecord(std::span<const std::uint8_t> bir, IloDecoded& a, IloDecoded& b);

}  // namespace finger6
