#include <gtest/gtest.h>

#include <algorithm>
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

// The byte, word and sign helpers against their lane-by-lane definitions on
// seeded bytes, with the edge values 0, 127, 128 and 255 mixed in.
TEST(VectorLanesTest, ByteHelpersMatchTheirLaneDefinitions) {
  std::srand(17);
  for (int round = 0; round < 200; ++round) {
    std::uint8_t a[16], b[16];
    for (int k = 0; k < 16; ++k) {
      const std::uint8_t edges[] = {0, 127, 128, 255};
      a[k] = round % 3 == 0 ? edges[std::rand() % 4] : static_cast<std::uint8_t>(std::rand());
      b[k] = static_cast<std::uint8_t>(std::rand());
    }
    const std::uint8_t bits = static_cast<std::uint8_t>(1u << (round % 8) | (round % 5 == 0 ? 3 : 0));
    const lanes::ByteLanes va = lanes::loadBytes(a), vb = lanes::loadBytes(b);
    std::uint8_t least[16], most[16], excess[16];
    lanes::storeBytes(least, lanes::minBytes(va, vb));
    lanes::storeBytes(most, lanes::maxBytes(va, vb));
    lanes::storeBytes(excess, lanes::excessBytes(va, 127));
    std::uint16_t words[16];
    lanes::storeWords(words, va, vb);
    std::uint32_t with = 0, without = 0;
    for (int k = 0; k < 16; ++k) {
      EXPECT_EQ(least[k], std::min(a[k], b[k]));
      EXPECT_EQ(most[k], std::max(a[k], b[k]));
      EXPECT_EQ(excess[k], a[k] > 127 ? a[k] - 127 : 0);
      EXPECT_EQ(words[k], b[k] << 8 | a[k]);
      if ((a[k] & bits) == bits) with |= 1u << k;
      if ((a[k] & bits) == 0) without |= 1u << k;
    }
    EXPECT_EQ(lanes::lanesWith(va, bits), with);
    EXPECT_EQ(lanes::lanesWithout(va, bits), without);
    std::uint8_t atMost[16], doubled[16], first[16];
    lanes::storeBytes(atMost, lanes::bytesAtMost(va, vb));
    lanes::storeBytes(doubled, lanes::doubledBytes(b));
    const std::int32_t count = round % 17;
    lanes::storeBytes(first, lanes::firstLanes(count));
    std::uint8_t any = 0;
    std::uint32_t negative = 0;
    for (int k = 0; k < 16; ++k) {
      EXPECT_EQ(atMost[k], a[k] <= b[k] ? 255 : 0);
      EXPECT_EQ(doubled[k], b[k / 2]);
      EXPECT_EQ(first[k], k < count ? 255 : 0);
      any |= a[k];
      if (a[k] >= 128) negative |= 1u << k;
    }
    EXPECT_EQ(lanes::orOfBytes(va), any);
    EXPECT_EQ(lanes::laneBits(reinterpret_cast<lanes::SignedByteLanes>(va)), negative);
  }
}

TEST(VectorLanesTest, ShortsWithinAndSignsAtTheirEdges) {
  const struct {
    std::int16_t values[8];
    bool within;
  } cases[] = {
      {{0, 1020, -1020, 5, -5, 0, 0, 1}, true},
      {{0, 1021, 0, 0, 0, 0, 0, 0}, false},
      {{0, 0, 0, 0, 0, 0, 0, -1021}, false},
      {{-32768, 0, 0, 0, 0, 0, 0, 0}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(lanes::shortsWithin(c.values, 1020), c.within);
  const lanes::IntLanes magnitude{7, 7, 7, 0}, sign{-3, 0, 9, -1};
  const lanes::IntLanes signed_ = lanes::withSignOf(magnitude, sign);
  EXPECT_EQ(signed_[0], -7);
  EXPECT_EQ(signed_[1], 0);
  EXPECT_EQ(signed_[2], 7);
  EXPECT_EQ(signed_[3], 0);
}

}  // namespace
