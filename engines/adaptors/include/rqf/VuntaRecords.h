// The engine-7 records the adaptors read from an unpacked template: 14-byte
// integral records and 527-byte minutia records, as the engine's finders
// return them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace rqf {

inline constexpr std::size_t kVuntaMinutiaSize = 527;
inline constexpr std::size_t kVuntaIntegralSize = 14;
inline constexpr int kVuntaMaxMinutiae = 2550;
// Fields of both records: int32 x at 0, int32 y at 4; integral kind at 8;
// minutia quality at 10; direction byte (2-degree units) at 11.
inline constexpr int kVuntaKindAt = 8, kVuntaQualityAt = 10, kVuntaDirectionAt = 11;
// Integral kinds.
inline constexpr int kVuntaWhorl = 1, kVuntaCore = 2, kVuntaDelta = 8, kVuntaReference = 16;

// The parts of an unpacked engine template the conversion reads.
struct VuntaView {
  const std::uint8_t* integrals = nullptr;
  int integralCount = 0;
  const std::uint8_t* minutiae = nullptr;
  int minutiaCount = 0;
  int mapColumns = 0, mapRows = 0;  // quality-map blocks of 8 x 8 pixels
};

}  // namespace rqf
