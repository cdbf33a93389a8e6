#include "launcher/text.h"

#include <gtest/gtest.h>

namespace {

TEST(DebugForm, QuotesAndEscapes) {
  struct Case {
    std::string text;
    std::string expected;
  };
  for (const Case& c : {Case{"plain", "\"plain\""}, Case{"", "\"\""},
                        Case{"say \"hi\"", "\"say \\\"hi\\\"\""}, Case{".\\jre\\bin", "\".\\\\jre\\\\bin\""},
                        Case{"a\r\nb\tc", "\"a\\r\\nb\\tc\""}, Case{std::string("n\0l", 3), "\"n\\0l\""},
                        Case{"\x1b", "\"\\u{1b}\""}, Case{"it's", "\"it's\""}}) {
    EXPECT_EQ(launcher::debugForm(c.text), c.expected) << c.text;
  }
}

TEST(DebugForm, NestedTwiceEscapesTwice) {
  std::string inner = launcher::debugForm("x\"y");
  EXPECT_EQ(launcher::debugForm("outer: " + inner), "\"outer: \\\"x\\\\\\\"y\\\"\"");
}

}  // namespace
