#pragma once
// Response tables of the nested cascade scorer: one table of 64 values for
// each of the 52 Haar-like features of stages 1 to 9 (in the order the stages
// add them) and one of 512 values for each of the 20 census features of
// stage 10.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace Calder {

inline constexpr size_t kNestedHaarFeatures = 52;
inline constexpr size_t kNestedHaarBins = 64;
inline constexpr size_t kNestedCensusFeatures = 20;
inline constexpr size_t kNestedCensusCodes = 512;
// Haar-like features of stages 1..9.
inline constexpr std::array<int32_t, 9> kNestedStageFeatures = {1, 1, 2, 4, 4, 8, 8, 12, 12};

struct NestedSet {
  std::array<std::array<int16_t, kNestedHaarBins>, kNestedHaarFeatures> haar{};
  std::array<std::array<int16_t, kNestedCensusCodes>, kNestedCensusFeatures> census{};
};

// Payload: 52 x 64 i16, then 20 x 512 i16. Throws TableError.
NestedSet ReadNestedSet(const std::string& name, std::span<const uint8_t> file);
std::vector<uint8_t> WriteNestedSet(const NestedSet& set);

}  // namespace Calder
