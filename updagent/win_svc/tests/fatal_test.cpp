#include "updagent/win_svc/fatal.h"

#include <stdlib.h>

#include <gtest/gtest.h>

namespace updagent {
namespace {

TEST(FatalTest, LocalDateTimePrefixAndOneLineEnd) {
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  std::time_t when = 1790000000;  // 2026/09/21 14:13:20 UTC
  EXPECT_EQ(FormatFatal("failed to remove tesvc: boom", when), "2026/09/21 14:13:20 failed to remove tesvc: boom\n");
  EXPECT_EQ(FormatFatal("Error in decrypting distribution key x\n", when),
            "2026/09/21 14:13:20 Error in decrypting distribution key x\n");
}

TEST(FatalTest, EndsTheProcessWithCode1) {
  EXPECT_EXIT(Fatal("bye"), ::testing::ExitedWithCode(1), "^[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9:]{8} bye\n$");
}

}  // namespace
}  // namespace updagent
