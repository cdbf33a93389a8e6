#pragma once
// The window test's tables: 13 prepared face templates, the yaw net
// (9 hidden units of 13 weights and a bias, 7 outputs of 9 weights and a
// bias) and the quick face check's 8 response tables of 64 values.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "face/finding/WindowKernels.h"

namespace Calder {

inline constexpr size_t kFaceTemplates = 13;
inline constexpr size_t kYawNetValues = 196;
inline constexpr size_t kQuickCheckTables = 8;
inline constexpr size_t kQuickCheckBins = 64;

struct YawSet {
  std::vector<WindowPatch> templates;  // kFaceTemplates, values -127..127
  std::array<int16_t, kYawNetValues> yawNet{};
  std::array<std::array<int16_t, kQuickCheckBins>, kQuickCheckTables> quickCheck{};
};

// Payload: 13 x 400 i16 templates, 196 i16 yaw net, 8 x 64 i16 quick-check
// tables. Throws TableError naming the file, entry and value.
YawSet ReadYawSet(const std::string& name, std::span<const uint8_t> file);
std::vector<uint8_t> WriteYawSet(const YawSet& set);

}  // namespace Calder
