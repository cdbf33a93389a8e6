// Probe preparation: 21 copies of the probe code rotated by +10 .. -10 units
// (slot s rotated by 10 - s), each slot [half 0 code][half 0 mask][half 1
// code][half 1 mask], once in plain and once in matcher order.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Orlec2007.h"

namespace orlec {

inline constexpr int kProbeSlots = 21;
inline constexpr int kCentreSlot = 10;
inline constexpr int kSlotBytes = 1024;
inline constexpr size_t kProbeBufferBytes = size_t(kProbeSlots) * kSlotBytes;

// Allocates one 16-byte aligned probe buffer; null when out of memory.
using ProbeAllocator = void* (*)(size_t bytesA);

// REQUIRES: a code of 512 or 1024 bytes. 0, or 13 when a buffer cannot be
// allocated (the record is then left unchanged).
int32_t LoadIrisProbe(const HalvekIrisCode& codeA, HalvekIrisProbe& probeA, ProbeAllocator allocateA);
void* AllocateProbeBuffer(size_t bytesA);
// Frees both buffers and clears the record; nothing when the first is null.
void DestroyIrisProbe(HalvekIrisProbe& probeA);

inline const uint8_t* ProbeHalf(const uint8_t* bufferA, int slotA, int halfA) {
  return bufferA + slotA * kSlotBytes + halfA * 512;
}

}  // namespace orlec
