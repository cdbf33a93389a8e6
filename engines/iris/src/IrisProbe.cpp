#include "IrisProbe.h"

#include <cstdlib>
#include <cstring>

#include "CodeLayout.h"

namespace orlec {

void* AllocateProbeBuffer(size_t bytesA) { return std::aligned_alloc(16, bytesA); }

int32_t LoadIrisProbe(const HalvekIrisCode& codeA, HalvekIrisProbe& probeA, ProbeAllocator allocateA) {
  auto* plain = static_cast<uint8_t*>(allocateA(kProbeBufferBytes));
  auto* rearranged = plain != nullptr ? static_cast<uint8_t*>(allocateA(kProbeBufferBytes)) : nullptr;
  if (rearranged == nullptr) {
    std::free(plain);
    return HALVEK_NO_MEMORY;
  }
  for (int half = 0; half < 2; ++half) {
    const uint8_t* source = codeA.code + (codeA.length == kFullBytes ? half * kHalfBytes : 0);
    for (int slot = 0; slot < kProbeSlots; ++slot) {
      auto* destination = plain + slot * kSlotBytes + half * kHalfBytes;
      RotateHalf(source, kCentreSlot - slot, destination);
      RearrangeIriscode(destination, rearranged + slot * kSlotBytes + half * kHalfBytes);
    }
  }
  probeA.plain = plain;
  probeA.rearranged = rearranged;
  return HALVEK_OK;
}

void DestroyIrisProbe(HalvekIrisProbe& probeA) {
  if (probeA.plain == nullptr) return;
  std::free(probeA.plain);
  std::free(probeA.rearranged);
  probeA.plain = nullptr;
  probeA.rearranged = nullptr;
}

}  // namespace orlec
