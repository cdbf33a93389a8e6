#pragma once
// The seven window networks of the face detector: 52 hidden units over 26
// fixed rectangles of a 20 x 20 window and one output unit. Each network is
// held in three layouts: plain (2,905 int16), SSE2 (9,106 bytes) and level 4
// (7,826 bytes), the vector layouts built from the plain one; networks 4 and 5
// are the mirror images of networks 2 and 1. Read-only once built; any thread
// may read them.
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace Calder {

inline constexpr int32_t kWindowNetCount = 7;
inline constexpr int32_t kWindowNetUnits = 52;
inline constexpr size_t kWindowNetValues = 2905;
inline constexpr size_t kWindowNetSse2Values = 4553;    // 9,106 bytes
inline constexpr size_t kWindowNetLevel4Values = 3913;  // 7,826 bytes
// Networks stored in the table file; 4 and 5 are built from 2 and 1.
inline constexpr std::array<int32_t, 5> kStoredWindowNets = {0, 1, 2, 3, 6};

// Rectangle of a hidden unit: first column and row, end column and row
// (exclusive).
struct WindowNetRect {
  int32_t x0, y0, x1, y1;
};

// One record per unit, in unit order (each rectangle twice).
const std::array<WindowNetRect, kWindowNetUnits>& WindowNetRectangles();
// Offset of a unit's first weight in the plain layout; its bias follows its
// weights.
size_t PlainUnitOffset(int32_t unit);
inline constexpr size_t kPlainOutputWeights = 2852;
inline constexpr size_t kPlainOutputBias = 2904;
// The unit of the same copy whose rectangle is this unit's mirror image.
int32_t MirroredUnit(int32_t unit);

// REQUIRES: plain.size() == kWindowNetValues.
std::vector<int16_t> MirrorWindowNet(std::span<const int16_t> plain);
std::vector<int16_t> BuildSse2Layout(std::span<const int16_t> plain);
std::vector<int16_t> BuildLevel4Layout(std::span<const int16_t> plain);

// The five stored networks (0, 1, 2, 3, 6), plain layout.
struct WindowNetData {
  std::array<std::vector<int16_t>, kStoredWindowNets.size()> plain;
};

// Payload: per stored network i32 index, 2,905 x i16. Throws TableError naming
// the file, network, unit and value when a count or range is off.
WindowNetData ReadWindowNets(const std::string& name, std::span<const uint8_t> file);
std::vector<uint8_t> WriteWindowNets(const WindowNetData& data);
// Empty when every value lies in its range, else what is out of range.
std::string CheckWindowNetRanges(std::span<const int16_t> plain);

class WindowNetworks {
 public:
  explicit WindowNetworks(const WindowNetData& data);
  WindowNetworks(const WindowNetworks&) = delete;
  WindowNetworks& operator=(const WindowNetworks&) = delete;

  // `net` 0..6; the vector layouts start on a 16-byte boundary.
  const int16_t* Plain(int32_t net) const { return plain_[static_cast<size_t>(net)].data(); }
  const int16_t* Sse2(int32_t net) const { return Aligned(sse2_[static_cast<size_t>(net)]); }
  const int16_t* Level4(int32_t net) const { return Aligned(level4_[static_cast<size_t>(net)]); }

 private:
  struct alignas(16) Block {
    int16_t v[8];
  };
  static const int16_t* Aligned(const std::vector<Block>& b) { return reinterpret_cast<const int16_t*>(b.data()); }
  static std::vector<Block> Store(const std::vector<int16_t>& values);

  std::array<std::vector<int16_t>, kWindowNetCount> plain_;
  std::array<std::vector<Block>, kWindowNetCount> sse2_;
  std::array<std::vector<Block>, kWindowNetCount> level4_;
};

}  // namespace Calder
