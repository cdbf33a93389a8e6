#include "updagent/tq_enrollment_sync/ps/eid.h"

#include <gtest/gtest.h>

namespace updagent::tq_enrollment_sync::ps {
namespace {

TEST(EidTest, DateCompareLooksAtTheStampAlone) {
  const Eid real("1234567890123420261216101500");
  struct Case {
    std::string other;
    int want;
  };
  const Case cases[] = {
      {"", 1},
      {"12345678901234", 1},                          // 14 characters: no stamp
      {std::string(kZeroEid), 1},
      {"9999999999999920261216101500", 0},            // same stamp, other identity
      {"0000000000000020261216101501", -1},
      {"9999999999999920261216101459", 1},
      {"1234567890123420271216101500", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(real.DateCompare(Eid(c.other)), c.want) << c.other;
  EXPECT_EQ(ZeroEid().DateCompare(ZeroEid()), 0);
}

TEST(EidTest, TheStoreOrderBreaksStampTiesByTheWholeEid) {
  const Eid a("1111111111111120261216101500"), b("2222222222222220261216101500");
  EXPECT_EQ(a.OrderCompare(b), -1);
  EXPECT_EQ(b.OrderCompare(a), 1);
  EXPECT_TRUE(b.IsAfter(a));
  EXPECT_FALSE(a.IsAfter(a));
  EXPECT_TRUE(a.IsAfter(ZeroEid()));
  EXPECT_TRUE(a.IsAfter(Eid("")));
  EXPECT_FALSE(Eid("9999999999999920261216101459").IsAfter(a));
}

TEST(EidTest, OnlyTwentyEightAsciiDigitsAreAnEid) {
  EXPECT_TRUE(IsValidEid("1234567890123420261216101500"));
  for (const char* text : {"123456789012342026121610150", "12345678901234202612161015000",
                           "12345678901234202612161015a0", "tmp", "", "+234567890123420261216101500"}) {
    EXPECT_FALSE(IsValidEid(text)) << text;
  }
}

TEST(EidTest, ThePacketRootIsUnderDataPacketsAuto) {
  EXPECT_EQ(GetPacketAutoPath("/client"), "/client/data/packets-auto");
  EXPECT_EQ(GetPacketAutoPath("/client/"), "/client/data/packets-auto");
  EXPECT_EQ(GetPacketAutoPath("/client//x/../"), "/client/data/packets-auto");
}

}  // namespace
}  // namespace updagent::tq_enrollment_sync::ps
