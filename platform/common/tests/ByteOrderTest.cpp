#include <gtest/gtest.h>

#include "platform/common/ByteOrder.h"

namespace {

namespace bytes = platform::bytes;

TEST(ByteOrderTest, ReadsAndWritesFieldsInBothOrders) {
  const std::uint8_t b[4] = {0x01, 0x80, 0xFE, 0xFF};
  EXPECT_EQ(bytes::readU16(b), 0x8001);
  EXPECT_EQ(bytes::readI16(b + 2), -2);
  EXPECT_EQ(bytes::readU32(b), 0xFFFE8001U);
  EXPECT_EQ(bytes::readI32(b), std::int32_t(0xFFFE8001U));
  EXPECT_EQ(bytes::readU16BE(b), 0x0180);
  EXPECT_EQ(bytes::readU32BE(b), 0x0180FEFFU);
  std::uint8_t out[4] = {};
  bytes::writeU32(out, 0x0180FEFFU);
  EXPECT_EQ((std::vector<int>(out, out + 4)), (std::vector<int>{0xFF, 0xFE, 0x80, 0x01}));
  bytes::writeU32BE(out, 0x0180FEFFU);
  EXPECT_EQ((std::vector<int>(out, out + 4)), (std::vector<int>{0x01, 0x80, 0xFE, 0xFF}));
  bytes::writeU16(out, 0x12345);  // the low 16 bits
  EXPECT_EQ(bytes::readU16(out), 0x2345);
  bytes::writeU16BE(out + 2, 0xABCD);
  EXPECT_EQ(bytes::readU16BE(out + 2), 0xABCD);
}

}  // namespace
