#pragma once
// The leaf checks applied after a leaf's chain: per leaf a weighted sum of the
// stage sums along the path from the root, compared with a threshold. Leaves
// 0..7 own a record; leaf k of 8..14 uses the record of leaf 14 - k.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace Calder {

struct LinearCheck {
  const int16_t* weights = nullptr;
  int32_t count = 0;      // path sums used
  int32_t shift = 0;      // right shift of every product
  int32_t threshold = 0;
};

inline constexpr int32_t kStoredLinearChecks = 8;

// Stages on the path from the root's first stage to the leaf's last.
int32_t LeafPathLength(int32_t leaf);
// 11 for leaves 0..5 and their twins, 13 for leaves 6..8.
int32_t LinearCheckShift(int32_t leaf);

// Payload: for leaves 0..7, i32 leaf, i32 count, i32 shift, i32 threshold,
// count x i16 weights.
struct LinearCheckData {
  std::array<int32_t, kStoredLinearChecks> thresholds{};
  std::array<std::vector<int16_t>, kStoredLinearChecks> weights;
};

// Throws TableError naming the file, the record and the value.
LinearCheckData ReadLinearChecks(const std::string& name, std::span<const uint8_t> file);
std::vector<uint8_t> WriteLinearChecks(const LinearCheckData& data);

// The 15 leaves' records over `data` (which must outlive the result).
std::array<LinearCheck, 15> LeafLinearChecks(const LinearCheckData& data);

}  // namespace Calder
