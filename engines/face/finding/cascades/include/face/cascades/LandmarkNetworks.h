#pragma once
// The landmark aligner's 19 patch networks (256-12-4-1), one per visible
// landmark slot: 8 for pose class 2, 6 for class 3, 5 for class 4, in that
// order.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace Calder {

// One network: 3,160 words on a 16-byte boundary.
struct alignas(16) PatchNet {
  static constexpr size_t kLayer1 = 0;        // 12 rows of 256
  static constexpr size_t kLayer2 = 3072;     // 4 rows of 16, entries 12..15 unread
  static constexpr size_t kOutput = 3136;     // 4
  static constexpr size_t kThresholds1 = 3140;  // 12
  static constexpr size_t kThresholds2 = 3152;  // 4
  static constexpr size_t kThreshold3 = 3156;
  static constexpr size_t kPadding = 3157;    // 3 words, zero
  static constexpr size_t kWords = 3160;
  int16_t words[kWords];
};
static_assert(sizeof(PatchNet) == 6320);

inline constexpr size_t kLandmarkNetworks = 19;
// Networks per pose class 2, 3, 4.
inline constexpr std::array<size_t, 3> kLandmarkNetworksPerClass = {8, 6, 5};

// Payload: per network i32 index, 3,160 i16. Throws TableError naming the
// file, network and value.
std::vector<PatchNet> ReadLandmarkNetworks(const std::string& name, std::span<const uint8_t> file);
std::vector<uint8_t> WriteLandmarkNetworks(std::span<const PatchNet> networks);

}  // namespace Calder
