#include "updagent/encrypter/base64.h"

#include <gtest/gtest.h>

namespace updagent::encrypter {
namespace {

TEST(Base64Test, EncodesWithStandardAlphabetAndFill) {
  EXPECT_EQ(Base64Encode(""), "");
  EXPECT_EQ(Base64Encode("f"), "Zg==");
  EXPECT_EQ(Base64Encode("fo"), "Zm8=");
  EXPECT_EQ(Base64Encode("foo"), "Zm9v");
  EXPECT_EQ(Base64Encode(std::string("\xfb\xff\xbf", 3)), "+/+/");
}

TEST(Base64Test, DecodesWhatItEncodes) {
  std::string all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  for (std::size_t n = 0; n < 8; ++n) {
    auto decoded = Base64Decode(Base64Encode(all.substr(n)));
    ASSERT_TRUE(decoded.ok()) << decoded.error().Text();
    EXPECT_EQ(*decoded, all.substr(n));
  }
}

TEST(Base64Test, RefusesMalformedTextWithThePlaceOfTheFault) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"Zg=", "illegal base64 data at input byte 0"},
      {"Z", "illegal base64 data at input byte 0"},
      {"Zm9vZ", "illegal base64 data at input byte 4"},
      {"Zm=v", "illegal base64 data at input byte 2"},
      {"Z===", "illegal base64 data at input byte 1"},
      {"Zm9v\r\n", "illegal base64 data at input byte 4"},
      {"Zm-_", "illegal base64 data at input byte 2"},
  };
  for (const auto& c : cases) {
    auto decoded = Base64Decode(c.text);
    ASSERT_FALSE(decoded.ok()) << c.text;
    EXPECT_EQ(decoded.error().Text(), c.error) << c.text;
  }
}

}  // namespace
}  // namespace updagent::encrypter
