/*
 * Decodes a sample WSQ record with DecodeWsq, compares it pixel for pixel with wsq::decode, then
 * passes in broken streams and checks that the earlier image survives.
 */
#include "finger7/WsqImage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "wsq/Wsq.h"
#include "platform/testsupport.h"

namespace finger7::wsqtest {
namespace {

namespace fs = std::filesystem;

// The real 256 x 256 record decodes; cut or damaged streams fail and leave the image.
TEST(Finger7Wsq, RealStreamDecodesAndDamagedOnesFail) {
  const fs::path file = platform::testsupport::sampleData("fingerprint/libbiomeval_records/img.wsq");
  SKIP_WITHOUT_SAMPLE_DATA(file);
  std::ifstream in(file, std::ios::binary);
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  GreyImage image;
  ASSERT_TRUE(DecodeWsq(bytes, image));
  EXPECT_EQ(image.width, 256);
  EXPECT_EQ(image.height, 256);
  EXPECT_EQ(image.pixels, wsq::decode(bytes).pixels);

  // Taken after the good decode, so a failing call that cleared or partly filled the pixels would
  // show in the last check.
  const GreyImage kept = image;
  const std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + 40);
  EXPECT_FALSE(DecodeWsq(cut, image));
  // The start-of-image marker with nothing after it.
  EXPECT_FALSE(DecodeWsq(std::vector<std::uint8_t>{0xFF, 0xA0}, image));
  EXPECT_FALSE(DecodeWsq({}, image));
  EXPECT_EQ(image.pixels, kept.pixels);
}

}  // namespace
}  // namespace finger7::wsqtest
