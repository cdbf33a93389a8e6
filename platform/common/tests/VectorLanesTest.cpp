#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <limits>

#include "platform/common/VectorLanes.h"

namespace {

namespace lanes = platform::lanes;

TEST(VectorLanesTest, TransposeSwapsRowsAndColumns) {
  __m128i rows[16];
  std::uint8_t bytes[16][16];
  for (int i = 0; i < 16; ++i)
    for (int j = 0; j < 16; ++j) bytes[i][j] = static_cast<std::uint8_t>(16 * i + j);
  for (int i = 0; i < 16; ++i) rows[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes[i]));
  lanes::transposeSixteenBytes(rows);
  for (int j = 0; j < 16; ++j) {
    std::uint8_t column[16];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(column), rows[j]);
    for (int i = 0; i < 16; ++i) ASSERT_EQ(column[i], bytes[i][j]) << "row " << i << " byte " << j;
  }
}

// Half away from 0 at every rounding edge, both signs, up to the largest
// magnitude the lanes take.
TEST(VectorLanesTest, Round8192RoundsHalfAwayFromZero) {
  constexpr std::int32_t kLargest = std::numeric_limits<std::int32_t>::max() - 4096;
  const std::int32_t values[] = {0, 1, 4095, 4096, 8191, 8192, 12287, 12288, 20480, 1 << 24, kLargest};
  for (const std::int32_t magnitude : values)
    for (const std::int32_t v : {magnitude, -magnitude}) {
      const std::int64_t rounded = (std::abs(std::int64_t{v}) + 4096) / 8192;
      const std::int32_t want = static_cast<std::int32_t>(v < 0 ? -rounded : rounded);
      alignas(16) std::int32_t in[4] = {v, -v, 0, v}, out[4];
      _mm_store_si128(reinterpret_cast<__m128i*>(out), lanes::round8192(lanes::loadLanes(in)));
      EXPECT_EQ(out[0], want) << v;
      EXPECT_EQ(out[1], -want) << v;
      EXPECT_EQ(out[2], 0);
      EXPECT_EQ(out[3], want) << v;
    }
}

}  // namespace
