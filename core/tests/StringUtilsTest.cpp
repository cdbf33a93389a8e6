#include "core/StringUtils.h"

#include "core/Exception.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using kqutl::StringUtils;
using Pieces = std::vector<std::string>;

TEST(StringUtils, StripAndSeparate) {
  EXPECT_EQ(kqutl::stripString("   "), "");
  EXPECT_EQ(kqutl::stripString(""), "");
  EXPECT_EQ(kqutl::stripString(" \t a b \r\n"), "a b");
  struct Case {
    const char* text;
    const char* sep;
    Pieces pieces;
  } cases[] = {
      {"a, b ,c", ",", {"a", "b", "c"}},
      {"a,,b,", ",", {"a", "", "b"}},
      {",a", ",", {"", "a"}},
      {"  no comma  ", ",", {"  no comma  "}},
      {"1 :: 2 ::", "::", {"1", "2"}},
      {"", ",", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(kqutl::separateString(c.text, c.sep), c.pieces) << c.text;
  Pieces appended{"x"};
  kqutl::separateString("", ",", appended);
  EXPECT_EQ(appended, (Pieces{"x", ""}));
}

TEST(StringUtils, DecimalConversions) {
  char buffer[21];
  EXPECT_STREQ(kqutl::itoa(-2147483647 - 1, buffer), "-2147483648");
  EXPECT_STREQ(kqutl::ultoa(4294967295ul, buffer), "4294967295");
  EXPECT_STREQ(kqutl::i64toa(-9223372036854775807ll - 1, buffer), "-9223372036854775808");
  EXPECT_STREQ(kqutl::ui64toa(18446744073709551615ull, buffer), "18446744073709551615");
  EXPECT_EQ(kqutl::atoi64("  -42abc"), -42);
  EXPECT_EQ(kqutl::atoi64(std::string("x")), 0);
  struct Case {
    const char* text;
    KQuint64 value;
  } cases[] = {{" 42", 42},    {"\t\f42", 42}, {"42 ", 0}, {"42\n", 0}, {"", 0}, {"  ", 0},
               {"-1", 0},      {"18446744073709551615", 18446744073709551615ull},
               {"18446744073709551616", 0}};
  for (const auto& c : cases) EXPECT_EQ(kqutl::strtoui64(c.text), c.value) << '"' << c.text << '"';
}

TEST(StringUtils, EndianAndRounding) {
  EXPECT_EQ(kqutl::switchEndian2(0x1234), 0x3412);
  EXPECT_EQ(kqutl::switchEndian4(0x12345678u), 0x78563412u);
  EXPECT_EQ(kqutl::switchEndian8(0x0102030405060708ull), 0x0807060504030201ull);
  EXPECT_EQ(kqutl::pixelRound(2.5), 3);
  EXPECT_EQ(kqutl::pixelRound(-2.5), -3);
  EXPECT_EQ(kqutl::pixelRound(-0.4), 0);
  EXPECT_EQ(kqutl::pixelRound(2.49), 2);
}

TEST(StringUtils, RemainingTime) {
  EXPECT_EQ(kqutl::remainingTimeToString(0), "00 s");
  EXPECT_EQ(kqutl::remainingTimeToString(125), "02 m 05 s");
  EXPECT_EQ(kqutl::remainingTimeToString(3725), "01 h 02 m 05 s");
  EXPECT_EQ(kqutl::remainingTimeToString(90061), "1 d 01 h 01 m 01 s");
}

TEST(StringUtils, EditingTexts) {
  std::string s = "dir.d/file.tar.gz";
  StringUtils::removeFileExtension(s);
  EXPECT_EQ(s, "dir.d/file.tar");
  s = "aaab";
  StringUtils::StringReplace(s, "aa", "a");
  EXPECT_EQ(s, "ab");
  s = "a/b/c";
  StringUtils::replaceNonStandardSeparators(s);
  EXPECT_EQ(s, "a\\b\\c");
  s = "a\rb\nc\td\x7f\x01\xc3\xa9";
  StringUtils::replaceNonPrintableCharacters(s);
  EXPECT_EQ(s, "a#b\nc\td##\xc3\xa9");
  s = "a<b & \"c\" > 'd'";
  StringUtils::convertToXml(s);
  EXPECT_EQ(s, "a&lt;b &amp; &quot;c&quot; > 'd'");
  s = "C:\\d/f.txt";
  EXPECT_EQ(StringUtils::getPath(s), "C:\\d/");
  StringUtils::removePath(s);
  EXPECT_EQ(s, "f.txt");
  s = "f.txt";
  EXPECT_EQ(StringUtils::getPath(s), "");
}

TEST(StringUtils, CheckEnvironment) {
  ::setenv("KQ_TEST_DIR", "  /data/x  ", 1);
  ::unsetenv("KQ_TEST_MISSING");
  std::string s = "  $KQ_TEST_DIR ";
  StringUtils::checkEnvironment(s);
  EXPECT_EQ(s, "/data/x");
  s = " plain ";
  StringUtils::checkEnvironment(s);
  EXPECT_EQ(s, "plain");
  struct Case {
    const char* text;
    const char* message;
  } failures[] = {
      {"", "StringUtils::checkEnvironment(...) : empty string\nin kqutl::StringUtils::checkEnvironment[] @ "},
      {"$KQ_TEST_MISSING/sub",
       "StringUtils::checkEnvironment(...)\nEnvironment variable not found : KQ_TEST_MISSING/sub\n"
       "in kqutl::StringUtils::checkEnvironment[] @ "},
  };
  for (const auto& c : failures) {
    std::string text = c.text;
    try {
      StringUtils::checkEnvironment(text);
      ADD_FAILURE() << c.text;
    } catch (const kqxcp::Exception& e) {
      EXPECT_EQ(std::string(e.getMessage()).rfind(c.message, 0), 0u) << e.getMessage();
      EXPECT_EQ(e.errorCode(), 0xFFFFFFFFu);
    }
  }
}

}  // namespace
