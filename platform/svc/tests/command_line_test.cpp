#include <gtest/gtest.h>

#include "platform/svc/service.h"

namespace platform::svc {
namespace {

TEST(CommandLineTest, QuotesOnlyWordsThatNeedIt) {
  struct Case {
    std::string word, quoted;
  } cases[] = {
      {"/opt/station/bin/updagent", "/opt/station/bin/updagent"},
      {"/opt/my station/updagent", "\"/opt/my station/updagent\""},
      {"", "\"\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"a\\b", "\"a\\\\b\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(QuoteArgument(c.word), c.quoted);
    EXPECT_EQ(SplitCommandLine(QuoteArgument(c.word) + " daemon"), (std::vector<std::string>{c.word, "daemon"}));
  }
}

TEST(CommandLineTest, QuotesAlwaysWhenAsked) {
  EXPECT_EQ(QuoteArgument("/opt/updagent", true), "\"/opt/updagent\"");
  EXPECT_EQ(SplitCommandLine(QuoteArgument("/opt/updagent", true) + " start"),
            (std::vector<std::string>{"/opt/updagent", "start"}));
}

TEST(CommandLineTest, SplitsOnBlanksOutsideQuotes) {
  EXPECT_EQ(SplitCommandLine("  \"/a b/c\"  start\tx "), (std::vector<std::string>{"/a b/c", "start", "x"}));
  EXPECT_EQ(SplitCommandLine("x\"y z\"w"), (std::vector<std::string>{"xy zw"}));
  EXPECT_TRUE(SplitCommandLine("   ").empty());
}

}  // namespace
}  // namespace platform::svc
